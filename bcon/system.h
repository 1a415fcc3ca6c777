// SPDX-License-Identifier: MIT
// The "System" area of bcon: the "System Configuration" menu over main_cfg
// and its sub-menus "Toggle Options" and "Advanced Options"; the value menus
// it opens are declared in bcon/system_values.h.
//
// The caller (the top menu) reads MAIN.CNF and XTRN.CNF before and frees both
// after; XTRN.CNF is needed only for the list of external editors that a new
// user may start with. Every menu and field sets a help key of module
// "BCONSYS" (texts in bcon/help/bconsys.hlp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bcon/kit/menu_table.h"
#include "bcon/system_values.h"

// "System Configuration": runs until the operator leaves it. On leaving with
// changes it asks "Save Changes"; Yes writes MAIN.CNF. A write that fails is
// reported by the writer and the menu stays open with the changes kept, so
// the operator can try again or leave without saving.
void edit_system_config();

// The sub-menus; each runs until ESC and returns to its parent. Nothing is
// written to disk by them.
void edit_toggle_options();
void edit_advanced_options();

// ---- Pieces the menus are built from (also used by the tests) ----------------

// Label and value of the password policy line of "System Configuration"
// ("Users Must Change Password" / "Every 30 Days", ...). label and value
// need 40 bytes each.
void password_policy_text(char* label, char* value);

// The part of a data or executables directory the operator edits: the
// directory cut at the backslash in front of the first "\<name>\" (name is
// "DATA" or "EXEC"), at most max characters. out needs max+1 bytes.
void directory_parent(const char* dir, const char* name, char* out, size_t max);
// The directory made from an edited parent: parent, a backslash unless it
// ends in one, name and a backslash; cut to fit a field of size bytes.
void directory_from_parent(const char* parent, const char* name, char* dir, size_t size);

// A directory row that edits only the parent of "\<name>\" (the data,
// executables, control and text directories); shows 40 characters.
menu_row directory_row(const char* label, const char* prompt, const char* name, char (&dir)[64], help_key key);
