// SPDX-License-Identifier: MIT
// The value menus of the System area over main_cfg: "New User Values" (with
// "Default Toggle Options" and "New User Questions"), "Security Level
// Values", "Expired Account Values" and "Quick-Validation Values". Each runs
// until ESC and returns to "System Configuration"; nothing is written to disk
// by them. Help keys of module "BCONSYS".
#pragma once

#include <cstdint>

void edit_new_user_values();
void edit_level_values();
void edit_expired_values();
void edit_quick_validation();

// ---- Pieces the menus are built from (also used by the tests) ----------------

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
