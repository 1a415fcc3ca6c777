// SPDX-License-Identifier: MIT
// "External Programs": the entry to the settings of external programs, with
// the fixed events (MAIN.CNF), the timed events, the external editors and the
// global swap list (XTRN.CNF).
#pragma once

#include "cnf/xtrn_cnf.h"

// The External Programs menu; main_cfg and xtrn_cfg are loaded by the
// caller. On leaving asks "Save Changes"; Yes writes XTRN.CNF, then MAIN.CNF.
void external_programs_menu();

// "Fixed Events": the logon, logoff and daily event command lines of main_cfg.
void edit_fixed_events();

// "Timed Events": the list of timed events of xtrn_cfg and each event's menu.
void edit_timed_events();

// "External Editors": the list of external message editors and each
// editor's menu.
void edit_external_editors();

// "Global Swap List": the program names the BBS swaps itself out for.
void edit_swap_list();

// The editor held by Get Item for Put Item; zero at start and kept for the
// whole run. Put Item is offered while its name is not empty.
extern xtrn_editor editor_clipboard;

// The event held by Get Item for Put Item; zero at start and kept for the
// whole run, also across re-reading XTRN.CNF. Put Item is offered while its
// code is not empty.
extern timed_event event_clipboard;

