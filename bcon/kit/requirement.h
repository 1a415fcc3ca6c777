// SPDX-License-Identifier: MIT
// The requirement string editor: one editor for every "requirements" field of
// the configuration (at most 40 characters). The operator types the string or
// builds it condition by condition; a text longer than 29 characters is
// rewritten into a shorter, equivalent notation so more conditions fit.
// It sits above the menu tables: its own menu is one, and the row that opens
// it in an area's menu is built from their generic row.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "bcon/kit/menu_table.h"

// Longest text a requirement field stores (the field is 41 bytes with its NUL).
constexpr std::size_t REQUIREMENT_MAX = 40;

// Run the menu "<name> Requirements" until ESC, then store the first 40
// characters of the result in dest (which holds at least 41 bytes). Sets
// `changes` when the text is cleared; input fields set it themselves.
void edit_requirement(const char* name, char* dest);

// The rewriting used by the editor: while text is longer than 29 characters,
// apply the six shortening stages in order (each only while still too long).
// Returns the result (which may still exceed 40 characters for typed text).
std::string compact_requirement(const std::string& text);

// A menu line showing an access requirement string (its first `shown`
// characters; 0: all) that opens the editor above under the given title.
menu_row requirement(const char* label, char* field, std::function<std::string()> title, int shown = 0);
