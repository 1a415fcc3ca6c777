// SPDX-License-Identifier: MIT
// The bytes the terminal backend sends: a differ between the cell model and
// a shadow of what the terminal shows.
//
// Only cells that differ from the shadow are sent. The cursor goes to each
// changed run by the shortest of an absolute move, a line feed or carriage
// return with a relative move, or rewriting the few cells in between. The
// terminal's current attributes are tracked, so that an attribute is sent
// only when it changes, as one combined SGR sequence on ANSI terminals, and
// nothing is reset after an update (only when the program stops or lends the
// terminal to a child). Everything is appended to a byte buffer, so the
// differ is tested on the exact bytes without a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "screen/attr_style.h"
#include "screen/screen.h"

// What the output uses of the terminal description: terminfo strings with
// any padding removed ("" where the terminal lacks one); cup, cuf, cub,
// setaf, setab and ss are parameterised.
struct term_caps {
    std::string cup, cuf, cub, cud1;
    std::string clear, el, ed;
    std::string sgr0, bold, blink, rev, smul;
    std::string setaf, setab;
    std::string smacs, rmacs, acsc;
    std::string civis, cnorm, cvvis, ss;
    std::string smcup, rmcup;
    colour_depth depth = colour_depth::mono;
    int colour_pairs = 0;
    bool ansi_sgr = false;     // attributes and colours are ANSI SGR parameters
    bool wrap_glitch = false;  // auto margins without the delayed wrap: the last cell scrolls
};

// What one CP437 byte sends: UTF-8 text, or a character of the terminal's
// line-drawing set (acs), or plain ASCII.
struct out_glyph {
    char bytes[5] = {};
    uint8_t len = 0;
    bool acs = false;
};

// The terminal's current video attributes (known false: not known, the next
// change sends everything).
struct sgr_state {
    bool known = false;
    int fg = 7, bg = 0;
    bool bold = false, blink = false, reverse = false, underline = false;
};

struct term_output {
    term_caps caps;
    out_glyph glyph[256];
    int term_rows = 25, term_cols = SCREEN_COLS;
    // Where the model lies on the terminal: model column c is terminal
    // column c + col_offset (the 80 columns centred in a wider terminal),
    // model row r terminal row r - row_offset (a terminal lower than the
    // model shows the part around the cursor). Terminal coordinates are
    // what row and col below and output_move use.
    int col_offset = 0, row_offset = 0;

    screen_cell shown[SCREEN_MAX_ROWS][SCREEN_COLS] = {};
    bool shown_valid = false;  // false: the next update rewrites every cell
    int row = -1, col = -1;    // where the terminal's cursor is (-1: unknown)
    sgr_state sgr;
    int acs = -1;                // line-drawing set selected: 1, 0, or -1 unknown
    int cursor_visibility = -1;  // 0 hidden, 1 normal, 2 very visible; -1 unknown
    int cursor_style = -1;       // last Ss parameter sent
    std::string buf;             // bytes waiting to be written
};

// A terminfo string without its padding ("$<5>").
std::string strip_padding(const char* s);

// The glyph of every CP437 byte: in a UTF-8 locale its Unicode character when
// the locale shows it one cell wide, otherwise a line-drawing piece from the
// terminal's set (caps.acsc) or an ASCII stand-in.
void output_build_glyphs(term_output& o, bool utf8);

// Whether the colour and attribute strings are plain ANSI SGR sequences that
// may be combined into one.
bool caps_are_ansi(const term_caps& caps);

// Appends what changed in one model row (80 cells) since the last update;
// nothing for a row the terminal does not show.
void output_row(term_output& o, int row, const screen_cell* cells);

// Appends the cursor's visibility, shape and place in model coordinates
// (hidden: not moved).
void output_cursor(term_output& o, bool hidden, bool block, int row, int col);

// Appends text in the terminal's normal attributes at a place (the "Terminal
// too small" message).
void output_text(term_output& o, int row, int col, const std::string& text);

// Appends a cleared terminal in normal attributes; the shadow is forgotten.
void output_clear(term_output& o);

// Appends a clearing of what lies right of and below the screen (after a
// resize; rows: the terminal rows the screen covers), in normal attributes.
// The columns left of a centred screen are not touched.
void output_clear_outside(term_output& o, int rows);

// Appends the terminal's normal attributes and the normal cursor (before
// leaving); afterwards nothing about the terminal is known.
void output_leave(term_output& o);

// Appends a cursor move to terminal row, col (the shortest form).
void output_move(term_output& o, int row, int col);

// The terminal description of TERM for the terminal on fd (false: unknown),
// and its release.
bool terminfo_load(int fd);
void terminfo_free();

// The capabilities of the loaded description.
void caps_from_terminfo(term_caps& caps);
