// SPDX-License-Identifier: MIT
// The "Command Shells" editor: the list of command shells of MAIN.CNF, each
// with its name, access requirements and internal code.
#pragma once

#include "cnf/main_cnf.h"

// Runs the list until the operator leaves it; on leaving asks "Save Changes"
// and writes MAIN.CNF for Yes. main_cfg is loaded by the caller.
void edit_command_shells();

// The shell held by Get Item for Put Item; empty (name "") at start and kept
// for the whole run.
extern shell_entry shell_clipboard;
