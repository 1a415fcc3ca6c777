// The requirement string editor: one editor for every "requirements" field of
// the configuration (at most 40 characters). The operator types the string or
// builds it condition by condition; a text longer than 29 characters is
// rewritten into a shorter, equivalent notation so more conditions fit.
#pragma once

#include <cstddef>
#include <string>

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
