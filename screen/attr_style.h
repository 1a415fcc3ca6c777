// SPDX-License-Identifier: MIT
// PC text attributes to terminal colours and video attributes.
//
// Colour terminals get one colour pair per combination of foreground and
// background, set up once at start-up. With 16 colours the bright
// foregrounds 8-15 are the terminal's bright colours; with 8 colours they are
// the normal colour in bold. Without colour the screen is a monochrome
// adapter: attributes become normal, bold, underline, reverse or invisible.
#pragma once

#include <cstdint>

enum class colour_depth : uint8_t { mono, colours8, colours16 };

struct cell_style {
    int pair = 0;  // colour pair number (0 = the terminal's default pair)
    int fg = 0;    // terminal colour numbers of that pair
    int bg = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool invisible = false;  // shown as blank cells
};

// The terminal colour (ANSI order) of a PC colour 0-7.
int ansi_colour(int pc_colour);

// The depth to use for a terminal with the given number of colours and
// colour pairs (has_colors() false: colours = 0).
colour_depth choose_depth(int colours, int colour_pairs);

// How the terminal shows a PC attribute. colour_pairs is the terminal's
// number of pairs: with 8 colours and only 64 pairs, white on black uses the
// default pair 0 so that the other 63 combinations all get their own.
cell_style style_for_attr(uint8_t attr, colour_depth depth, int colour_pairs);
