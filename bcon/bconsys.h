// The "System" area of bcon: the "System Configuration" menu over main_cfg
// and its sub-menus (toggle options, advanced options, new-user values,
// security levels, expired accounts, quick-validation sets).
//
// The caller (the top menu) reads MAIN.CNF and XTRN.CNF before and frees both
// after; XTRN.CNF is needed only for the list of external editors that a new
// user may start with. Every menu and field sets a help key of module
// "BCONSYS" (texts in bcon/bconsys.hlp).
#pragma once

#include <cstddef>
#include <cstdint>

// "System Configuration": runs until the operator leaves it. On leaving with
// changes it asks "Save Changes"; Yes writes MAIN.CNF. A write that fails is
// reported by the writer and the menu stays open with the changes kept, so
// the operator can try again or leave without saving.
void edit_system_config();

// The sub-menus; each runs until ESC and returns to its parent. Nothing is
// written to disk by them.
void edit_toggle_options();
void edit_advanced_options();
void edit_new_user_values();
void edit_level_values();
void edit_expired_values();
void edit_quick_validation();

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

// Free credits per day as the editors show them: whole kilobytes, "1500k".
// text needs 14 bytes.
char* kilobyte_text(uint32_t bytes, char* text);
// Kilobytes typed by the operator as bytes. The largest amount that fits the
// 32-bit field is 4194303k; more is stored as that.
uint32_t kilobytes_to_bytes(uint64_t kilobytes);

// The lines of the menus that close when left (they save the screen under
// them), built in opt_list as the menus show them: the limits of one
// security level, the list of quick-validation sets and one set; and of the
// two toggle menus of the new user values, which the menu under them covers.
void fill_default_toggles();
void fill_new_user_questions();
void fill_level_menu(int level);
void fill_quick_validation_list();
void fill_quick_validation_set(int k);
