// SPDX-License-Identifier: MIT
// Text of the configuration files as UTF-8 and back. The files hold CP437:
// 0x20-0x7E are ASCII, 0x80-0xFF the PC's letters, signs and box pieces,
// and 0x01-0x1F and 0x7F stay the control characters they are (Ctrl-A codes
// in chat texts), which JSON writes as \u escapes. So every byte 0x01-0xFF
// has its own character and a round trip loses nothing.
#pragma once

#include <cstddef>
#include <string>

// The text of a fixed field (up to its first NUL, at most size bytes) as UTF-8.
std::string field_to_utf8(const char* field, size_t size);

// The CP437 bytes of a UTF-8 text (valid UTF-8, as the JSON parser delivers
// it). False with *why set when a character has no CP437 byte or is NUL.
bool utf8_to_cp437(const std::string& text, std::string* bytes, std::string* why);
