// SPDX-License-Identifier: MIT
// "External Program Sections": the program sections of XTRN.CNF, each with
// its list of external programs (doors) and the menu of one program.
#pragma once

#include <cstdint>

#include "bcon/kit/menu_table.h"
#include "cnf/xtrn_cnf.h"

// The sections list; xtrn_cfg and main_cfg are loaded by the caller.
void edit_program_sections();

// The programs of section `section` (an index into xtrn_cfg.sections).
void edit_section_programs(int section);

// The records held by Get Item for Put Item; zero at start and kept for the
// whole run, also across re-reading XTRN.CNF. Put Item is offered while the
// name is not empty.
extern xtrn_section section_clipboard;
extern xtrn_program program_clipboard;

// "Intercept I/O Interrupts" of a program or an external editor: shows
// Yes/No followed by ", WWIV" when XTRN_WWIV_COLOR is set. Enter asks the
// question; "No" clears XTRN_WWIV_COLOR with it; with the interception on,
// wwiv_question asks for XTRN_WWIV_COLOR.
menu_row intercept_io(uint32_t& flags, const char* wwiv_question, help_key key, help_key wwiv_key);
