// SPDX-License-Identifier: MIT
#include "screen/attr_style.h"

namespace {

constexpr int PAIRS_FOR_16 = 128;  // 16 foregrounds x 8 backgrounds
constexpr int PAIRS_FOR_8 = 64;

}  // namespace

// Only the low three bits are used. PC order has blue as bit 0 and red as bit 2, and ANSI order
// swaps them: PC 1 (blue) gives 4, and PC 6 (brown) gives 3.
int ansi_colour(int pc_colour) {
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi[pc_colour & 7];
}

colour_depth choose_depth(int colours, int colour_pairs) {
    // The 16-colour pairs run from 1 to 128, so pair 128 must exist, which means more than 128
    // pairs. The 8-colour fallback at 790 uses only pairs 0 to 63.
    if (colours >= 16 && colour_pairs > PAIRS_FOR_16) return colour_depth::colours16;
    if (colours >= 8 && colour_pairs >= PAIRS_FOR_8) return colour_depth::colours8;
    return colour_depth::mono;
}

cell_style style_for_attr(uint8_t attr, colour_depth depth, int colour_pairs) {
    cell_style s;
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    s.blink = (attr & 0x80) != 0;
    switch (depth) {
        case colour_depth::colours16:
            // The intensity bit adds 8: PC 14 gives 3+8 = 11.
            s.fg = ansi_colour(fg) + (fg & 8);
            s.bg = ansi_colour(bg);
            // Pair 0 is skipped: attribute 0x1E (background 1, foreground 14) gives pair 1+0x1E =
            // 31.
            s.pair = 1 + (bg << 4 | fg);
            break;
        case colour_depth::colours8:
            s.fg = ansi_colour(fg);
            s.bg = ansi_colour(bg);
            s.bold = (fg & 8) != 0;
            if (colour_pairs > PAIRS_FOR_8) {
                s.pair = 1 + (bg << 3 | (fg & 7));
            } else {
                // Light grey on black is pair 0, the terminal's default.
                s.pair = bg << 3 | ((fg & 7) ^ 7);
            }
            break;
        case colour_depth::mono: {
            // The monochrome adapter: black on light grey is reverse video,
            // black on black invisible, blue underlined, intensity bold.
            int fore = fg & 7;
            if (fore == 0 && bg == 0) {
                s.invisible = true;
            } else if (fore == 0) {
                s.reverse = true;
            } else if (fore == 1 && bg == 0) {
                s.underline = true;
            }
            // Invisible text never gets bold, even with the intensity bit set.
            s.bold = (fg & 8) != 0 && !s.invisible;
            s.fg = 7;
            s.bg = 0;
            break;
        }
    }
    return s;
}
