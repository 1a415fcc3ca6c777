// SPDX-License-Identifier: MIT
#include "screen/term_output.h"

#include <cwchar>

#include "screen/cp437.h"

// Last: its capability macros (lines, columns...) would clash with names above.
#include <curses.h>
#include <term.h>

namespace {

// Rewriting at most this many unchanged cells is tried as a way to move right.
constexpr int MAX_REWRITE = 8;

// A parameterised terminfo string filled in ("" when the terminal lacks it).
std::string expand(const std::string& tmpl, int a, int b = 0) {
    // An empty template returns "" without calling tiparm. The expanded string has its padding
    // removed.
    if (tmpl.empty()) return {};
    const char* s = tiparm(tmpl.c_str(), a, b);
    return s != nullptr ? strip_padding(s) : std::string();
}

// Appends to whatever g already holds. For example, U+2500 gives E2 (0x2500>>12 = 2), then 94
// ((0x2500>>6)&0x3F = 0x14), then 80.
void append_utf8(out_glyph& g, char32_t u) {
    auto put = [&](unsigned v) { g.bytes[g.len++] = static_cast<char>(v); };
    if (u < 0x80) {
        put(u);
    } else if (u < 0x800) {
        put(0xC0 | (u >> 6));
        put(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        put(0xE0 | (u >> 12));
        put(0x80 | ((u >> 6) & 0x3F));
        put(0x80 | (u & 0x3F));
    } else {
        put(0xF0 | (u >> 18));
        put(0x80 | ((u >> 12) & 0x3F));
        put(0x80 | ((u >> 6) & 0x3F));
        put(0x80 | (u & 0x3F));
    }
}

// The piece of the VT100 line-drawing set for a box-drawing byte (its letter
// in terminfo's acsc), or 0.
char line_drawing_letter(uint8_t b) {
    // The three shading bytes all become 'a'. Any other non-zero set of arms, the four-way
    // crossing among them, falls to 'n'.
    if (b >= 0xB0 && b <= 0xB2) return 'a';  // shading: the checkerboard
    switch (cp437_box_arms(b)) {
        case 0: return 0;
        case BOX_ARM_UP | BOX_ARM_DOWN: return 'x';
        case BOX_ARM_LEFT | BOX_ARM_RIGHT: return 'q';
        case BOX_ARM_DOWN | BOX_ARM_RIGHT: return 'l';
        case BOX_ARM_DOWN | BOX_ARM_LEFT: return 'k';
        case BOX_ARM_UP | BOX_ARM_RIGHT: return 'm';
        case BOX_ARM_UP | BOX_ARM_LEFT: return 'j';
        case BOX_ARM_UP | BOX_ARM_DOWN | BOX_ARM_RIGHT: return 't';
        case BOX_ARM_UP | BOX_ARM_DOWN | BOX_ARM_LEFT: return 'u';
        case BOX_ARM_LEFT | BOX_ARM_RIGHT | BOX_ARM_DOWN: return 'w';
        case BOX_ARM_LEFT | BOX_ARM_RIGHT | BOX_ARM_UP: return 'v';
        default: return 'n';
    }
}

// The terminal character that acsc gives for a line-drawing letter, or 0.
char acs_char(const std::string& acsc, char letter) {
    // acsc is a list of letter and character pairs; an odd byte left at the end is ignored.
    for (size_t i = 0; i + 1 < acsc.size(); i += 2)
        if (acsc[i] == letter) return acsc[i + 1];
    return 0;
}

// On a mono terminal fg and bg keep their defaults, so colour never makes two states differ. An
// invisible style keeps only the colours, and glyph_for draws such a cell as a space.
sgr_state sgr_for(const term_output& o, uint8_t attr) {
    cell_style s = style_for_attr(attr, o.caps.depth, o.caps.colour_pairs);
    sgr_state g;
    g.known = true;
    if (o.caps.depth != colour_depth::mono) {
        g.fg = s.fg;
        g.bg = s.bg;
    }
    if (!s.invisible) {
        g.bold = s.bold;
        g.blink = s.blink;
        g.reverse = s.reverse;
        g.underline = s.underline;
    }
    return g;
}

bool same_sgr(const sgr_state& a, const sgr_state& b) {
    // A state that is not known never matches, so after a reset the next set_sgr always sends
    // something.
    return a.known && b.known && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.blink == b.blink &&
           a.reverse == b.reverse && a.underline == b.underline;
}

const out_glyph& glyph_for(const term_output& o, screen_cell c) {
    cell_style s = style_for_attr(c.attr, o.caps.depth, o.caps.colour_pairs);
    return o.glyph[s.invisible ? 0x20 : c.ch];
}

// Sends the terminal's reset string: attributes off, colours the terminal's
// default (so the current state is not one of ours).
void send_sgr0(term_output& o) {
    o.buf += o.caps.sgr0;
    o.sgr = sgr_state{};
    // o.acs becomes 0 only when sgr0 itself contains rmacs; otherwise the charset state is left as
    // it was.
    if (!o.caps.rmacs.empty() && o.caps.sgr0.find(o.caps.rmacs) != std::string::npos) o.acs = 0;
}

void set_sgr(term_output& o, const sgr_state& want) {
    const sgr_state& have = o.sgr;
    if (same_sgr(have, want)) return;
    // Attributes can only be switched off all together.
    bool reset = !have.known || (have.bold && !want.bold) || (have.blink && !want.blink) ||
                 (have.reverse && !want.reverse) || (have.underline && !want.underline);
    bool colours = o.caps.depth != colour_depth::mono;
    bool fg = colours && (reset || have.fg != want.fg);
    bool bg = colours && (reset || have.bg != want.bg);
    // An attribute is sent when it is wanted, is either not on yet or was just reset, and the
    // terminal has the capability.
    auto turns_on = [&](bool h, bool w, const std::string& cap) { return w && (reset || !h) && !cap.empty(); };
    // One combined SGR sequence. For example, going from bold red to plain red gives reset, then
    // foreground 1, so ESC[0;31m. Foreground 9 maps to 91; the background is always 40 plus 0..7.
    if (o.caps.ansi_sgr) {
        std::string p = reset ? "0" : "";
        auto add = [&](int n) {
            if (!p.empty()) p += ';';
            p += std::to_string(n);
        };
        if (turns_on(have.bold, want.bold, o.caps.bold)) add(1);
        if (turns_on(have.underline, want.underline, o.caps.smul)) add(4);
        if (turns_on(have.blink, want.blink, o.caps.blink)) add(5);
        if (turns_on(have.reverse, want.reverse, o.caps.rev)) add(7);
        if (fg) add(want.fg < 8 ? 30 + want.fg : 90 + want.fg - 8);
        if (bg) add(40 + want.bg);
        o.buf += "\033[" + p + "m";
    } else {
        // Without ANSI strings each capability is sent on its own, with sgr0 first when a reset is
        // needed.
        if (reset) send_sgr0(o);
        if (turns_on(have.bold, want.bold, o.caps.bold)) o.buf += o.caps.bold;
        if (turns_on(have.underline, want.underline, o.caps.smul)) o.buf += o.caps.smul;
        if (turns_on(have.blink, want.blink, o.caps.blink)) o.buf += o.caps.blink;
        if (turns_on(have.reverse, want.reverse, o.caps.rev)) o.buf += o.caps.rev;
        if (fg) o.buf += expand(o.caps.setaf, want.fg);
        if (bg) o.buf += expand(o.caps.setab, want.bg);
    }
    // want is recorded even when some capabilities were missing and never sent.
    o.sgr = want;
}

void put_glyph(term_output& o, const out_glyph& g) {
    int want = g.acs ? 1 : 0;
    // The charset switch is sent only when it changes.
    if (o.acs != want) {
        o.buf += g.acs ? o.caps.smacs : o.caps.rmacs;
        o.acs = want;
    }
    o.buf.append(g.bytes, g.len);
    ++o.col;
    // After the last column the cursor waits to wrap: its place is unsure.
    if (o.col >= o.term_cols) o.row = o.col = -1;
}

// The bytes of the unchanged cells between the cursor and col on its row,
// when rewriting them moves the cursor without any attribute change; false
// when that does not work.
bool rewrite_gap(const term_output& o, int col, std::string* out) {
    // The gap can be rewritten only when what the terminal shows is known, the row lies in the
    // model, the gap falls within the 80 columns and is at most MAX_REWRITE cells, and the
    // attributes are known. Each cell must already match the current SGR and charset, so writing
    // it again leaves the screen as it is.
    const int model_row = o.row + o.row_offset;
    if (!o.shown_valid || model_row < 0 || model_row >= SCREEN_MAX_ROWS || o.col < o.col_offset ||
        col > o.col_offset + SCREEN_COLS || col - o.col > MAX_REWRITE || !o.sgr.known)
        return false;
    for (int c = o.col; c < col; ++c) {
        screen_cell cell = o.shown[model_row][c - o.col_offset];
        const out_glyph& g = glyph_for(o, cell);
        if (!same_sgr(sgr_for(o, cell.attr), o.sgr) || o.acs != (g.acs ? 1 : 0)) return false;
        out->append(g.bytes, g.len);
    }
    return true;
}

void keep_shorter(std::string& best, std::string candidate) {
    // On a tie the earlier candidate stays.
    if (candidate.size() < best.size()) best = std::move(candidate);
}

}  // namespace

// Removes terminfo $<...> delays; for example, ESC[H$<5> becomes ESC[H. A "$<" without a closing
// '>' is kept as it is.
std::string strip_padding(const char* s) {
    std::string out;
    if (s == nullptr) return out;
    for (const char* p = s; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = p + 2;
            while (*end != '\0' && *end != '>') ++end;
            if (*end == '>') {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

void output_build_glyphs(term_output& o, bool utf8) {
    bool have_acs = !o.caps.smacs.empty() && !o.caps.rmacs.empty();
    for (int ch = 0; ch < 256; ++ch) {
        uint8_t b = static_cast<uint8_t>(ch);
        out_glyph g;
        char32_t u = cp437_to_unicode(b);
        char letter = line_drawing_letter(b);
        char piece = have_acs && letter != 0 ? acs_char(o.caps.acsc, letter) : 0;
        // A character the terminal would show two cells wide (or not at all)
        // would shift the rest of the row: use the stand-in instead.
        if (utf8 && wcwidth(static_cast<wchar_t>(u)) == 1) {
            append_utf8(g, u);
        } else if (piece != 0) {
            g.bytes[g.len++] = piece;
            g.acs = true;
        } else {
            g.bytes[g.len++] = cp437_to_ascii(b);
        }
        o.glyph[ch] = g;
    }
}

bool caps_are_ansi(const term_caps& caps) {
    // True only when sgr0 contains ESC[m or ESC[0m, and each attribute string present is the plain
    // SGR. With colour, setaf 1 and setab 1 must also expand to 31 and 41, and for 16 colours
    // setaf 9 must give 91. That lets set_sgr join everything into one sequence.
    auto is = [](const std::string& s, const char* want) { return s.empty() || s == want; };
    if (caps.sgr0.find("\033[m") == std::string::npos && caps.sgr0.find("\033[0m") == std::string::npos)
        return false;
    if (!is(caps.bold, "\033[1m") || !is(caps.smul, "\033[4m") || !is(caps.blink, "\033[5m") ||
        !is(caps.rev, "\033[7m"))
        return false;
    if (caps.depth == colour_depth::mono) return true;
    if (expand(caps.setaf, 1) != "\033[31m" || expand(caps.setab, 1) != "\033[41m") return false;
    return caps.depth != colour_depth::colours16 || expand(caps.setaf, 9) == "\033[91m";
}

void output_move(term_output& o, int row, int col) {
    if (o.row == row && o.col == col) return;
    // cup is the fallback. Relative moves are tried only from a known row (o.row >= 0), at most 3
    // rows down, when cud1 exists. The candidates are cud1 steps plus cuf or cub, cud1 plus CR
    // plus cuf, or a rewrite of the gap on the same row. The shortest wins; for example, if cuf
    // expands to 4 bytes and the gap is 2 plain cells, the 2-byte rewrite is used.
    std::string best = expand(o.caps.cup, row, col);
    if (o.row >= 0 && row >= o.row && row - o.row <= 3 && !o.caps.cud1.empty()) {
        std::string down;
        for (int i = o.row; i < row; ++i) down += o.caps.cud1;
        if (col == o.col) keep_shorter(best, down);
        if (col > o.col) keep_shorter(best, down + expand(o.caps.cuf, col - o.col));
        if (col < o.col) keep_shorter(best, down + expand(o.caps.cub, o.col - col));
        keep_shorter(best, down + "\r" + (col > 0 ? expand(o.caps.cuf, col) : std::string()));
        std::string gap;
        if (row == o.row && col > o.col && rewrite_gap(o, col, &gap)) keep_shorter(best, gap);
    }
    o.buf += best;
    // The target becomes the known position whatever string was sent.
    o.row = row;
    o.col = col;
}

void output_row(term_output& o, int row, const screen_cell* cells) {
    // Model rows map to terminal rows by row_offset. Rows outside the terminal are skipped without
    // touching shown, so they are drawn fresh once they come into view.
    const int term_row = row - o.row_offset;
    if (term_row < 0 || term_row >= o.term_rows) return;
    for (int col = 0; col < SCREEN_COLS; ++col) {
        screen_cell c = cells[col];
        screen_cell& old = o.shown[row][col];
        // Unchanged cells are skipped only while shown is valid; after output_clear, every cell is
        // sent.
        if (o.shown_valid && c.ch == old.ch && c.attr == old.attr) continue;
        old = c;
        const int term_col = col + o.col_offset;
        // Without the delayed wrap the last cell would scroll the terminal.
        if (o.caps.wrap_glitch && term_row == o.term_rows - 1 && term_col == o.term_cols - 1) continue;
        output_move(o, term_row, term_col);
        set_sgr(o, sgr_for(o, c.attr));
        put_glyph(o, glyph_for(o, c));
    }
}

void output_cursor(term_output& o, bool hidden, bool block, int row, int col) {
    // Visibility 0 is civis and 1 is cnorm. 2 adds cvvis after cnorm, used for a block cursor only
    // when Ss cannot set the style.
    int visibility = hidden ? 0 : (block && o.caps.ss.empty() ? 2 : 1);
    if (visibility != o.cursor_visibility) {
        if (visibility == 0) o.buf += o.caps.civis;
        if (visibility >= 1) o.buf += o.caps.cnorm;
        if (visibility == 2) o.buf += o.caps.cvvis;
        o.cursor_visibility = visibility;
    }
    if (hidden) return;
    if (!o.caps.ss.empty()) {
        // Ss is sent only when the style changes; the last style sent is kept in cursor_style.
        int style = block ? 1 : 3;  // blinking block / blinking underline
        if (style != o.cursor_style) {
            o.buf += expand(o.caps.ss, style);
            o.cursor_style = style;
        }
    }
    // A cursor after the last column (pending wrap) stays on that column.
    output_move(o, row - o.row_offset, (col >= SCREEN_COLS ? SCREEN_COLS - 1 : col) + o.col_offset);
}

void output_text(term_output& o, int row, int col, const std::string& text) {
    // row and col are terminal coordinates. The text is drawn in the terminal's default
    // attributes, each byte taken as CP437 through the glyph table.
    output_move(o, row, col);
    if (o.sgr.known) send_sgr0(o);
    for (char ch : text) put_glyph(o, o.glyph[static_cast<uint8_t>(ch)]);
}

void output_clear(term_output& o) {
    send_sgr0(o);
    o.buf += o.caps.clear;
    // shown_valid goes false so that the next output_row sends every cell.
    o.row = o.col = 0;
    o.shown_valid = false;
}

void output_clear_outside(term_output& o, int rows) {
    send_sgr0(o);
    // With el, the columns right of the 80-column area are erased on each of the first rows. With
    // ed, everything from row rows down is erased.
    if (o.term_cols > o.col_offset + SCREEN_COLS && !o.caps.el.empty()) {
        for (int row = 0; row < rows && row < o.term_rows; ++row) {
            output_move(o, row, o.col_offset + SCREEN_COLS);
            o.buf += o.caps.el;
        }
    }
    if (o.term_rows > rows && !o.caps.ed.empty()) {
        output_move(o, rows, 0);
        o.buf += o.caps.ed;
    }
}

void output_leave(term_output& o) {
    send_sgr0(o);
    if (!o.caps.ss.empty()) o.buf += expand(o.caps.ss, 0);
    if (o.cursor_visibility != 1) o.buf += o.caps.cnorm;
    // Every tracked state becomes unknown (-1), so the next use sends position, charset,
    // attributes and cursor afresh.
    o.row = o.col = -1;
    o.acs = -1;
    o.cursor_visibility = -1;
    o.cursor_style = -1;
    o.shown_valid = false;
}

// A terminfo string capability without padding, "" when the terminal lacks it.
static std::string cap_string(const char* name) {
    const char* s = tigetstr(name);
    // tigetstr returns null for an absent capability and (char*)-1 for a name that is not a string
    // capability; both become "".
    return s != nullptr && s != reinterpret_cast<char*>(-1) ? strip_padding(s) : std::string();
}

void caps_from_terminfo(term_caps& c) {
    c.cup = cap_string("cup");
    c.cuf = cap_string("cuf");
    c.cub = cap_string("cub");
    c.cud1 = cap_string("cud1");
    c.clear = cap_string("clear");
    c.el = cap_string("el");
    c.ed = cap_string("ed");
    c.sgr0 = cap_string("sgr0");
    c.bold = cap_string("bold");
    c.blink = cap_string("blink");
    c.rev = cap_string("rev");
    c.smul = cap_string("smul");
    c.setaf = cap_string("setaf");
    c.setab = cap_string("setab");
    c.smacs = cap_string("smacs");
    c.rmacs = cap_string("rmacs");
    c.acsc = cap_string("acsc");
    c.civis = cap_string("civis");
    c.cnorm = cap_string("cnorm");
    c.cvvis = cap_string("cvvis");
    c.ss = cap_string("Ss");
    int colours = tigetnum("colors");
    int pairs = tigetnum("pairs");
    // Colour needs positive colors and pairs and both setaf and setab; otherwise the terminal is
    // treated as mono with 0 pairs.
    bool has_colour = colours > 0 && pairs > 0 && !c.setaf.empty() && !c.setab.empty();
    c.colour_pairs = has_colour ? pairs : 0;
    c.depth = has_colour ? choose_depth(colours, pairs) : colour_depth::mono;
    c.ansi_sgr = caps_are_ansi(c);
    // Auto-margins without xenl: writing the last cell wraps at once, which is why output_row
    // skips the bottom-right cell.
    c.wrap_glitch = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    c.smcup = cap_string("smcup");
    c.rmcup = cap_string("rmcup");
}

bool terminfo_load(int fd) {
    int error = 0;
    // A null name makes setupterm use TERM from the environment. Passing &error makes it report a
    // failure instead of exiting.
    return setupterm(nullptr, fd, &error) == OK;
}

void terminfo_free() {
    // Frees the description that terminfo_load loaded, if one is loaded.
    if (cur_term != nullptr) del_curterm(cur_term);
}
