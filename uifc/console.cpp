// SPDX-License-Identifier: MIT
// The console driver: characters straight onto the cell screen with the
// console attribute, its own cursor, a scrolling window, a few control
// characters and a subset of ANSI escape sequences; keys as BIOS key codes
// and the idle wait.
#include <algorithm>

#include "uifc/uifc.h"

console_state con;
uint16_t time_slice_mask = 1;

namespace {

// ANSI colour number (0-7) to PC colour number.
constexpr uint8_t ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void place_cursor()
{
    if (con.col <= con.right)
        screen_set_cursor(con.col, con.row);
}

int last_screen_row() { return screen_rows() - 1; }

void clear_window()
{
    screen_scroll_up(0, 0, con.right, con.bottom, 0, con.attr);
    con.col = 0;
    con.row = 0;
}

void clear_to_eol()
{
    for (int c = con.col; c <= con.right; c++)
        screen_put(c, con.row, ' ', con.attr);
}

void line_feed()
{
    if (con.mode & CON_LF_RETURNS)
        con.col = 0;
    if (con.row < con.bottom)
        con.row++;
    else if (con.row == con.bottom)
        screen_scroll_up(0, 0, con.right, con.bottom, 1, con.attr);
}

void put_printable(uint8_t c)
{
    if (con.col > con.right) {
        con.col = 0;
        line_feed();
    }
    screen_put(con.col, con.row, c, con.attr);
    con.col++;
    place_cursor();
}

// Ring the terminal bell. The cell screen has no sound; the bell is left to
// the terminal backend when it offers one, otherwise it is silent.
void ring_bell() { screen_bell(); }

void apply_graphic_rendition()
{
    for (int i = 0; i <= con.param_index; i++) {
        const uint8_t p = con.params[i];
        uint8_t& a = con.attr;
        if (p == 0)
            a = 7;
        else if (p == 1)
            a |= 0x08;
        else if (p == 4)
            a = uint8_t((a & 0x88) | 0x01);
        else if (p == 5)
            a |= 0x80;
        else if (p == 7)
            a = uint8_t((a & 0x88) | 0x70);
        else if (p == 8)
            a &= 0x88;
        else if (p >= 30 && p <= 37)
            a = uint8_t((a & 0xF8) | ansi_to_pc[p - 30]);
        else if (p >= 40 && p <= 47)
            a = uint8_t((a & 0x8F) | (ansi_to_pc[p - 40] << 4));
    }
}

// A missing or zero count moves by one.
int move_count() { return con.params[0] ? con.params[0] : 1; }

// Carry out the sequence ended by final. Letters not recognised end the
// sequence without effect.
void run_sequence(uint8_t final)
{
    switch (final) {
    case 'm':
        apply_graphic_rendition();
        return;
    case 'H':
        con.row = uint8_t(std::min(con.params[0] ? con.params[0] - 1 : 0, int(con.bottom)));
        con.col = uint8_t(std::min(con.params[1] ? con.params[1] - 1 : 0, int(con.right)));
        break;
    case 'A':
        con.row = uint8_t(std::max(con.row - move_count(), 0));
        break;
    case 'B':
        if (con.row < con.bottom)
            con.row = uint8_t(std::min(con.row + move_count(), int(con.bottom)));
        break;
    case 'C':
        con.col = uint8_t(std::min(con.col + move_count(), int(con.right)));
        break;
    case 'D':
        con.col = uint8_t(std::max(con.col - move_count(), 0));
        break;
    case 's':
        con.saved_col = con.col;
        con.saved_row = con.row;
        return;
    case 'u':
        con.col = con.saved_col;
        con.row = con.saved_row;
        break;
    case 'J':
        if (con.params[0] != 2)
            return;
        clear_window();
        break;
    case 'K':
        if (con.col <= con.right)
            clear_to_eol();
        return;
    default:  // L, M, @, P and everything else: no effect
        return;
    }
    place_cursor();
}

// One character of an escape sequence. Returns true when the character was
// taken by the sequence, false when it is to be written as usual.
bool escape_step(uint8_t c)
{
    if (con.esc_state == 1) {
        if (c == '[') {
            con.esc_state = 2;
            return true;
        }
        con.esc_state = 0;  // the ESC is dropped, the character shown
        return false;
    }
    if (con.esc_state == 2) {
        if (c < '0')
            return true;
        if (c <= '9') {
            uint8_t& p = con.params[con.param_index];
            p = uint8_t(p * 10 + (c - '0'));
            return true;
        }
        if (c == ';') {
            if (con.param_index < 5)
                con.param_index++;
            return true;
        }
        con.esc_state = 0;
        run_sequence(c);
        return true;
    }
    if (c == 0x1B) {
        con.param_index = 0;
        std::fill(std::begin(con.params), std::end(con.params), 0);
        con.esc_state = 1;
        return true;
    }
    return false;
}

// Control characters up to CR. Returns false for those that are printable.
bool control_step(uint8_t c)
{
    switch (c) {
    case '\r':
        con.col = 0;
        break;
    case '\a':
        ring_bell();
        break;
    case '\t':
        if (!(con.mode & CON_TAB_EXPAND))
            return false;
        for (int n = 8 - (con.col & 7); n > 0 && con.col <= con.right; n--)
            put_printable(' ');
        break;
    case '\b':
        if (con.col > 0)
            con.col--;
        break;
    case '\f':
        clear_window();
        break;
    case '\n':
        line_feed();
        break;
    default:
        return false;
    }
    place_cursor();
    return true;
}

}  // namespace

int con_init(uint16_t setup)
{
    con.key_fn = 0x10;  // the key codes always come in the enhanced form
    if (setup >> 8)
        con.mode = uint8_t((setup >> 8) >> 1);
    int rows = setup & 0xFF;
    if (rows == 0)
        rows = screen_rows();
    rows = std::clamp(rows, 1, screen_rows());
    con.bottom = uint8_t(rows - 1);
    con.right = SCREEN_COLS - 1;
    con.page = 0;

    int col = 0, row = 0;
    screen_get_cursor(&col, &row);
    con.col = uint8_t(std::clamp(col, 0, int(con.right)));
    con.row = uint8_t(std::clamp(row, 0, int(con.bottom)));
    screen_set_cursor(con.col, con.row);
    return con.bottom + 1;
}

int con_gotoxy(int column, int row)
{
    // Positions off the screen are held at its edges: the cursor may sit one
    // past the last column (pending wrap) but never below the last row.
    con.col = uint8_t(std::clamp(column - 1, 0, con.right + 1));
    con.row = uint8_t(std::clamp(row - 1, 0, last_screen_row()));
    screen_set_cursor(std::min(con.col, con.right), con.row);
    return 0;
}

int con_wherex() { return con.col + 1; }
int con_wherey() { return con.row + 1; }

int con_attr(int value)
{
    const int previous = con.attr;
    if (value >= 0 && value < 256)
        con.attr = uint8_t(value);
    return previous;
}

int lputc(int code)
{
    if (code == CLEAR_EOL) {
        clear_to_eol();
        return 0;
    }
    const uint8_t c = uint8_t(code);
    if ((con.mode & CON_ANSI) && escape_step(c))
        return 0;
    if (c <= '\r' && control_step(c))
        return 0;
    put_printable(c);
    return 0;
}

const char* lputs(const char* text)
{
    for (const char* p = text; *p; p++)
        lputc(uint8_t(*p));
    return text;
}

bool paste_accepted = false;

uint16_t con_inkey(bool peek)
{
    uint16_t code = screen_key(peek);
    while (code != 0 && !paste_accepted && screen_key_pasted()) {
        if (peek)
            screen_key(false);  // drop the peeked key
        code = screen_key(peek);
    }
    if (code == 0)
        return 0;
    // Grey cursor keys look like the standard extended keys.
    if ((code & 0xFF) == 0xE0 && (code >> 8) != 0)
        code &= 0xFF00;
    return code;
}

unsigned wait_ms_ticks(unsigned ms)
{
    ms = std::min(ms, 30000u);
    const unsigned n = ms <= 10 ? 0 : (ms - 10) / TICK_MS;
    return n + 1;
}

uint64_t wait_ms_deadline(uint64_t now_ms, unsigned ms)
{
    return (now_ms / TICK_MS + wait_ms_ticks(ms)) * TICK_MS;
}

void wait_ms(unsigned ms)
{
    screen_refresh();
    const uint64_t deadline = wait_ms_deadline(screen_ticks_ms(), ms);
    for (;;) {
        const uint64_t now = screen_ticks_ms();
        if (now >= deadline)
            return;
        if (screen_wait_input(int(deadline - now)))
            return;
    }
}

uint16_t ui_getkey(bool peek)
{
    if (peek)
        return con_inkey(true);
    for (;;) {
        if (con_inkey(true))
            return con_inkey(false);
        screen_refresh();
        // Sleeps until input arrives; a mouse event wakes it up but is not
        // a key, so the loop checks and goes back to sleep.
        screen_wait_input(1000);
    }
}
