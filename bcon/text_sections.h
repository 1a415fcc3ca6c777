// SPDX-License-Identifier: MIT
// "Text File Sections": the list of text file sections of FILE.CNF (named
// collections of text files callers can browse), each with its name, access
// requirements and internal code.
#pragma once

#include "cnf/file_cnf.h"

// Runs the list until the operator leaves it; on leaving asks "Save Changes"
// and writes FILE.CNF for Yes (which creates each section's directory under
// the data directory). main_cfg and file_cfg are loaded by the caller.
void text_sections_menu();

// The section held by Get Item for Put Item; empty (name "") at start and
// kept for the whole run.
extern text_section text_section_clipboard;
