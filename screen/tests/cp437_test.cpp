// SPDX-License-Identifier: MIT
// The CP437 table and its ASCII stand-ins.
#include <gtest/gtest.h>

#include <set>

#include "screen/cp437.h"

namespace {

TEST(Cp437, SpotChecksAcrossTheTable) {
    const struct { uint8_t ch; char32_t u; } cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x0D, U'\u266A'},
        {0x1E, U'\u25B2'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},
        {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x82, U'\u00E9'},
        {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB1, U'\u2592'}, {0xB2, U'\u2593'},
        {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'},
        {0xCD, U'\u2550'}, {0xD5, U'\u2552'}, {0xB8, U'\u2555'}, {0xD4, U'\u2558'},
        {0xBE, U'\u255B'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'},
        {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    // Byte 0x00 shows as a blank like 0x20. The mixed single/double corners 0xD5, 0xB8, 0xD4 and
    // 0xBE are checked apart from the all-double ones.
    for (auto c : cases) EXPECT_EQ(cp437_to_unicode(c.ch), c.u) << std::hex << int(c.ch);
}

TEST(Cp437, EveryByteAboveTheBlankHasItsOwnCharacter) {
    std::set<char32_t> seen;
    for (int ch = 0x01; ch < 0x100; ++ch) seen.insert(cp437_to_unicode(static_cast<uint8_t>(ch)));
    // 0x00 is left out because it shares the blank with 0x20, so the 255 bytes from 0x01 up must
    // all differ.
    EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, InputMappingInvertsTheTableAboveAscii) {
    // Below 0x80 only printable ASCII must round-trip, because 0x01 to 0x1F and 0x7F map to
    // pictures that input refuses.
    for (int ch = 0x80; ch < 0x100; ++ch)
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(ch))), ch) << ch;
    for (int ch = 0x20; ch < 0x7F; ++ch) EXPECT_EQ(unicode_to_cp437(static_cast<char32_t>(ch)), ch);
}

TEST(Cp437, ControlGlyphsAndUnknownCharactersAreNotTyped) {
    // A typed smiley or note must not turn into Ctrl-A or Enter.
    EXPECT_EQ(unicode_to_cp437(U'\u263A'), -1);
    EXPECT_EQ(unicode_to_cp437(U'\u266A'), -1);
    EXPECT_EQ(unicode_to_cp437(U'\u2302'), -1);
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), -1);  // euro sign
    EXPECT_EQ(unicode_to_cp437(U'\u4E2D'), -1);
    // A raw line feed is refused as well, so no control code comes through this mapping.
    EXPECT_EQ(unicode_to_cp437(0x0A), -1);
    // Input accepts more than the inverse of the table: beta, which is not the glyph shown for
    // 0xE1, still maps to it.
    EXPECT_EQ(unicode_to_cp437(U'\u03B2'), 0xE1);  // beta typed for the sharp s
}

TEST(Cp437, AsciiStandInsArePrintableAndSensible) {
    for (int ch = 0; ch < 0x100; ++ch) {
        char a = cp437_to_ascii(static_cast<uint8_t>(ch));
        // Every byte, controls included, must yield a character from space to tilde.
        EXPECT_GE(a, 0x20) << ch;
        EXPECT_LT(a, 0x7F) << ch;
    }
    const struct { uint8_t ch; char a; } cases[] = {
        {0x00, ' '}, {'A', 'A'}, {0x82, 'e'}, {0x80, 'C'}, {0x9A, 'U'}, {0xB0, '#'},
        {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '-'}, {0xC9, '+'}, {0xC5, '+'},
        {0xDB, '#'}, {0xE1, 'B'}, {0x1E, '^'}, {0x1F, 'v'}, {0x10, '>'}, {0x11, '<'},
    };
    for (auto c : cases) EXPECT_EQ(cp437_to_ascii(c.ch), c.a) << std::hex << int(c.ch);
}

TEST(Cp437, BoxArmsMatchTheGlyphs) {
    const struct { uint8_t ch; int arms; } cases[] = {
        {0xB3, BOX_ARM_UP | BOX_ARM_DOWN},
        {0xC4, BOX_ARM_LEFT | BOX_ARM_RIGHT},
        {0xCD, BOX_ARM_LEFT | BOX_ARM_RIGHT},
        {0xC9, BOX_ARM_DOWN | BOX_ARM_RIGHT},
        {0xBB, BOX_ARM_DOWN | BOX_ARM_LEFT},
        {0xC8, BOX_ARM_UP | BOX_ARM_RIGHT},
        {0xBC, BOX_ARM_UP | BOX_ARM_LEFT},
        {0xD5, BOX_ARM_DOWN | BOX_ARM_RIGHT},
        {0xCC, BOX_ARM_UP | BOX_ARM_DOWN | BOX_ARM_RIGHT},
        {0xB9, BOX_ARM_UP | BOX_ARM_DOWN | BOX_ARM_LEFT},
        {0xD1, BOX_ARM_LEFT | BOX_ARM_RIGHT | BOX_ARM_DOWN},
        {0xCF, BOX_ARM_LEFT | BOX_ARM_RIGHT | BOX_ARM_UP},
        {0xD8, BOX_ARM_UP | BOX_ARM_DOWN | BOX_ARM_LEFT | BOX_ARM_RIGHT},
        {0xB0, 0}, {0xDB, 0}, {'+', 0},
    };
    // Single and double lines give the same arms, and mixed glyphs such as 0xD5 do too. Shades,
    // solid blocks and plain ASCII give 0.
    for (auto c : cases) EXPECT_EQ(cp437_box_arms(c.ch), c.arms) << std::hex << int(c.ch);
}

}  // namespace
