// SPDX-License-Identifier: MIT
// A small program for trying the terminal backend by hand or under tmux:
// draws boxes, the whole character set and the colour attributes, and shows
// the BIOS code of every key and the mouse state. F2 runs a child program
// on the terminal, Q (capital) quits.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen/screen.h"

namespace {

void put_text(int col, int row, const char* text, uint8_t attr) {
    // Text is not clipped here; it relies on screen_put dropping cells beyond the edge.
    for (; *text != '\0'; ++text, ++col) screen_put(col, row, static_cast<uint8_t>(*text), attr);
}

void draw_box(int left, int top, int right, int bottom, const uint8_t pieces[6], uint8_t attr) {
    // pieces: top-left, horizontal, top-right, vertical, bottom-left, bottom-right
    for (int col = left + 1; col < right; ++col) {
        screen_put(col, top, pieces[1], attr);
        screen_put(col, bottom, pieces[1], attr);
    }
    for (int row = top + 1; row < bottom; ++row) {
        screen_put(left, row, pieces[3], attr);
        screen_put(right, row, pieces[3], attr);
    }
    screen_put(left, top, pieces[0], attr);
    screen_put(right, top, pieces[2], attr);
    screen_put(left, bottom, pieces[4], attr);
    screen_put(right, bottom, pieces[5], attr);
}

void draw_screen() {
    // A scroll count of 0 blanks the whole window, which clears the screen to attribute 0x17.
    screen_scroll_up(0, 0, 79, screen_rows() - 1, 0, 0x17);
    // Each array follows the piece order that draw_box expects.
    const uint8_t single[6] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
    const uint8_t dbl[6] = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
    const uint8_t mixed[6] = {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE};
    draw_box(0, 0, 79, screen_rows() - 1, dbl, 0x1E);
    put_text(3, 0, " screen demo - press keys, use the mouse, Q quits ", 0x1F);
    draw_box(2, 2, 37, 19, single, 0x1B);
    put_text(4, 2, " CP437 ", 0x1B);
    // The 256 codes are laid out as 8 rows of 32 starting at (4, 3); code 65 lands at column 5,
    // row 5.
    for (int ch = 0; ch < 256; ++ch) screen_put(4 + (ch % 32), 3 + ch / 32, static_cast<uint8_t>(ch), 0x17);
    // Mixed single/double pieces.
    const uint8_t pieces[] = {0xB5, 0xB6, 0xB7, 0xB8, 0xBD, 0xBE, 0xC6, 0xC7, 0xCF, 0xD0,
                              0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8};
    for (size_t i = 0; i < sizeof pieces; ++i) screen_put(4 + static_cast<int>(i), 12, pieces[i], 0x1F);
    draw_box(40, 2, 77, 13, mixed, 0x1E);
    put_text(42, 2, " attributes ", 0x1E);
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            // The background goes in the high nibble and the foreground in the low one, so bg 1
            // with fg 14 gives 0x1E. Each pair of cells shows the foreground as an upper-case
            // letter and the background as a lower-case one.
            uint8_t attr = static_cast<uint8_t>(bg << 4 | fg);
            screen_put(42 + fg * 2, 3 + bg, 'A' + static_cast<uint8_t>(fg), attr);
            screen_put(43 + fg * 2, 3 + bg, 'a' + static_cast<uint8_t>(bg), attr);
        }
    // 0x8E is 0x0E with the top bit set.
    put_text(42, 11, "blinking", 0x8E);
    for (int col = 4; col < 36; ++col) screen_put(col, 14, 0xB0, 0x13);
    put_text(4, 16, "Cursor: Ins toggles block/normal", 0x17);
    char info[64];
    std::snprintf(info, sizeof info, "rows %d, video mode %d, mouse %s", screen_rows(),
                  screen_video_mode(), screen_mouse_present() ? "yes" : "no");
    put_text(42, 15, info, 0x17);
}

}  // namespace

int main() {
    // SCREEN_DEMO_LOG names a file that receives every key code and mouse
    // release, for scripted runs.
    const char* log_name = std::getenv("SCREEN_DEMO_LOG");
    // The log is opened before the terminal starts, so start-up failures still leave it open only
    // until exit.
    FILE* log = log_name != nullptr ? std::fopen(log_name, "w") : nullptr;
    const char* why = nullptr;
    // When the terminal cannot be taken over, the reason it gives is printed and the program ends
    // with status 1.
    if (!screen_start_terminal(&why)) {
        std::fprintf(stderr, "screen_demo: %s\n", why);
        return 1;
    }
    draw_screen();
    bool block = false;
    int count = 0;
    screen_set_cursor(5, 17);
    for (;;) {
        screen_mouse_state m = screen_mouse();
        if (log != nullptr && m.left_down) std::fprintf(log, "D %d %d\n", m.col, m.row);
        if (log != nullptr) std::fflush(log);
        int lc = 0, lr = 0, rc = 0, rr = 0;
        // These return how many releases of button 0 (left) and button 1 (right) happened, along
        // with a column and row for each.
        int left = screen_mouse_releases(0, &lc, &lr);
        int right = screen_mouse_releases(1, &rc, &rr);
        char line[80];
        // The trailing spaces overwrite leftovers from a longer earlier line.
        std::snprintf(line, sizeof line, "Mouse %2d,%2d %s  ", m.col, m.row, m.left_down ? "held" : "up  ");
        put_text(42, 17, line, 0x17);
        if (left || right) {
            std::snprintf(line, sizeof line, "release L%d at %d,%d R%d at %d,%d   ", left, lc, lr, right, rc, rr);
            put_text(42, 18, line, 0x17);
            if (log != nullptr) {
                if (left) std::fprintf(log, "L %d %d %d\n", left, lc, lr);
                if (right) std::fprintf(log, "R %d %d %d\n", right, rc, rr);
            }
        }
        uint16_t key = screen_key(false);
        if (key != 0) {
            ++count;
            std::snprintf(line, sizeof line, "Key %04X (#%d)  ", key, count);
            put_text(42, 16, line, 0x1F);
            if (log != nullptr) std::fprintf(log, "%04X\n", key);
            // Only a low byte of capital 'Q' quits, so 'q' is shown like any other key.
            if ((key & 0xFF) == 'Q') break;
            if (key == KEY_INS_CODE) block = !block;
            if (key == KEY_F2) {
                // Lend the terminal to a child program, then take it back.
                screen_suspend();
                int rc = std::system("printf 'child program running\\n'; sleep 1");
                screen_resume();
                std::snprintf(line, sizeof line, "child exit %d", rc);
                put_text(42, 19, line, 0x17);
            }
        }
        // The cursor shape is set on every pass, and the refresh then sends all changes made
        // during the pass.
        screen_set_cursor_shape(block ? CURSOR_BLOCK : CURSOR_NORMAL);
        screen_refresh();
        // The program waits only when no key arrived, so keys already queued are drained without
        // delay.
        if (key == 0) screen_wait_input(1000);
    }
    // The terminal is stopped first so that the key count is printed to the normal terminal.
    screen_stop();
    if (log != nullptr) std::fclose(log);
    std::printf("screen_demo: %d keys\n", count);
    return 0;
}
