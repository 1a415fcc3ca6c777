// SPDX-License-Identifier: MIT
// The CP437 character set: one 256-entry table from the PC's character bytes
// to Unicode, its inverse for keyboard input, and plain ASCII stand-ins for
// terminals whose locale cannot show Unicode.
#pragma once

#include <cstdint>

// The Unicode character shown for a CP437 byte. 0x00 shows as a blank (the
// PC shows nothing there), 0xFF as a no-break space.
char32_t cp437_to_unicode(uint8_t ch);

// The CP437 byte for a typed Unicode character, or -1 when there is none.
// Plain ASCII maps to itself; the glyphs of the control bytes 0x01-0x1F and
// 0x7F are not returned, so that typing one never acts as a control key.
int unicode_to_cp437(char32_t u);

// An ASCII character that approximates the CP437 byte: accented letters
// without their accents, boxes as '+', '-', '|', shading as '#'.
char cp437_to_ascii(uint8_t ch);

// Which arms a box-drawing byte has (single and double lines alike), as a
// mask of the BOX_ARM_* bits; 0 for bytes that are not box-drawing pieces.
constexpr int BOX_ARM_UP = 1;
constexpr int BOX_ARM_DOWN = 2;
constexpr int BOX_ARM_LEFT = 4;
constexpr int BOX_ARM_RIGHT = 8;
int cp437_box_arms(uint8_t ch);
