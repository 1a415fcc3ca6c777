// SPDX-License-Identifier: MIT
// PC attributes to terminal colours and video attributes.
#include <gtest/gtest.h>

#include <set>

#include "screen/attr_style.h"

namespace {

// Tests how a PC text attribute byte becomes a terminal cell style. choose_depth picks mono, 8 or
// 16 colours from the terminal's colour and pair counts, and style_for_attr then turns each
// attribute into foreground, background, video flags and a colour-pair number for that depth. The
// cases read an attribute as low nibble foreground, bits 4 to 6 background and bit 7 blink. They
// check that pair numbers stay below the terminal's pair limit and map one-to-one onto colour
// combinations.
TEST(AttrStyle, DepthFollowsColoursAndPairs) {
    EXPECT_EQ(choose_depth(256, 65536), colour_depth::colours16);
    EXPECT_EQ(choose_depth(16, 256), colour_depth::colours16);
    EXPECT_EQ(choose_depth(16, 64), colour_depth::colours8);  // too few pairs for 128
    EXPECT_EQ(choose_depth(8, 64), colour_depth::colours8);
    EXPECT_EQ(choose_depth(0, 0), colour_depth::mono);
    EXPECT_EQ(choose_depth(2, 2), colour_depth::mono);
}

TEST(AttrStyle, SixteenColours) {
    // PC and ANSI colour orders swap the red and blue bits, while the bright bit 8 is kept. So PC
    // foreground 0xE (1110) becomes 11 (1011), PC blue 1 becomes 4 and PC red 4 becomes 1.
    const struct { uint8_t attr; int fg, bg; bool blink; } cases[] = {
        {0x07, 7, 0, false},   // light grey on black
        {0x1E, 11, 4, false},  // yellow on blue: bright ANSI yellow on ANSI blue
        {0x1F, 15, 4, false},
        {0x31, 4, 6, false},   // blue on cyan
        {0x70, 0, 7, false},
        {0x08, 8, 0, false},   // dark grey (shadow)
        {0x4C, 9, 1, false},   // light red on red
        {0x9E, 11, 4, true},   // blinking
    };
    for (auto c : cases) {
        cell_style s = style_for_attr(c.attr, colour_depth::colours16, 256);
        EXPECT_EQ(s.fg, c.fg) << std::hex << int(c.attr);
        EXPECT_EQ(s.bg, c.bg) << std::hex << int(c.attr);
        EXPECT_EQ(s.blink, c.blink);
        EXPECT_FALSE(s.bold);
        // Blink is masked off the pair, so 0x9E shares pair 1 + 0x1E = 31 with 0x1E. The offset of
        // one keeps pair 0, the default pair, out of the 16-colour layout.
        EXPECT_EQ(s.pair, 1 + (c.attr & 0x7F));
    }
}

TEST(AttrStyle, EightColoursUseBoldForBrightForegrounds) {
    // With only eight colours, the bright bit of 0x1E goes into bold. That leaves foreground 0xE &
    // 7 = 6 in PC order, which is ANSI 3.
    cell_style s = style_for_attr(0x1E, colour_depth::colours8, 256);
    EXPECT_EQ(s.fg, 3);
    EXPECT_EQ(s.bg, 4);
    EXPECT_TRUE(s.bold);
    s = style_for_attr(0x17, colour_depth::colours8, 256);
    EXPECT_EQ(s.fg, 7);
    EXPECT_FALSE(s.bold);
    // Because brightness is shown as bold, 0x17 and 0x1F must share a pair.
    EXPECT_EQ(style_for_attr(0x1F, colour_depth::colours8, 256).pair, s.pair);
}

TEST(AttrStyle, PairsAreDistinctAndWithinTheTerminalsLimit) {
    const struct { colour_depth depth; int pairs; size_t distinct; } cases[] = {
        {colour_depth::colours16, 256, 128},
        {colour_depth::colours8, 256, 64},
        {colour_depth::colours8, 64, 64},
    };
    for (auto c : cases) {
        std::set<int> pairs;
        for (int attr = 0; attr < 256; ++attr) {
            cell_style s = style_for_attr(static_cast<uint8_t>(attr), c.depth, c.pairs);
            ASSERT_GE(s.pair, 0);
            ASSERT_LT(s.pair, c.pairs);
            pairs.insert(s.pair);
            // Every pair stands for one colour combination only.
            cell_style first = style_for_attr(static_cast<uint8_t>(attr & 0x77), c.depth, c.pairs);
            // attr & 0x77 drops blink and the bright foreground bit. In 16-colour mode that bit
            // adds exactly 8 to the pair, e.g. 0x1F gives 32 and 0x17 gives 24. In 8-colour mode
            // it adds nothing.
            ASSERT_EQ(s.pair, first.pair + (c.depth == colour_depth::colours16 ? (attr & 8) : 0));
        }
        // The expected counts are 8 backgrounds times 16 foregrounds, or 8 times 8 when bright is
        // shown as bold.
        EXPECT_EQ(pairs.size(), c.distinct);
    }
    // With only 64 pairs, light grey on black is the default pair 0.
    EXPECT_EQ(style_for_attr(0x07, colour_depth::colours8, 64).pair, 0);
    // So the 64-pair layout has to move black on black off pair 0 to make room for grey on black.
    EXPECT_NE(style_for_attr(0x00, colour_depth::colours8, 64).pair, 0);
}

TEST(AttrStyle, MonochromeAdapter) {
    const struct { uint8_t attr; bool bold, reverse, underline, invisible, blink; } cases[] = {
        {0x07, false, false, false, false, false},  // normal
        {0x0F, true, false, false, false, false},   // bright
        {0x70, false, true, false, false, false},   // reverse (title line, highlight)
        {0x78, true, true, false, false, false},
        {0x01, false, false, true, false, false},   // underline
        {0x09, true, false, true, false, false},
        {0x00, false, false, false, true, false},   // invisible
        {0x08, false, false, false, true, false},
        {0x87, false, false, false, false, true},   // blink
        {0x77, false, false, false, false, false},  // inactive window: readable
        {0x7F, true, false, false, false, false},
    };
    for (auto c : cases) {
        // Mono turns colour into cues. Bit 3 gives bold, and a grey background with a black
        // foreground (0x70, 0x78) gives reverse. A blue foreground gives underline, and black on
        // black (0x00, 0x08) is invisible. Grey on grey (0x77) stays readable.
        cell_style s = style_for_attr(c.attr, colour_depth::mono, 0);
        EXPECT_EQ(s.bold, c.bold) << std::hex << int(c.attr);
        EXPECT_EQ(s.reverse, c.reverse) << std::hex << int(c.attr);
        EXPECT_EQ(s.underline, c.underline) << std::hex << int(c.attr);
        EXPECT_EQ(s.invisible, c.invisible) << std::hex << int(c.attr);
        EXPECT_EQ(s.blink, c.blink) << std::hex << int(c.attr);
        EXPECT_EQ(s.pair, 0);
    }
}

}  // namespace
