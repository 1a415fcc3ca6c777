// SPDX-License-Identifier: MIT
// The headless display backend: scripted input, a settable clock and full
// read-back of the cell screen, so that whole screens can be tested without a
// terminal.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "screen/screen.h"

// Start the headless backend with the given rows (25..50), colour or
// monochrome. Replaces any backend that was running; the screen is cleared to
// blanks in attribute 7.
void headless_start(int rows = 25, bool colour = true);

// Queue one BIOS key code.
void headless_key(uint16_t code);
// Queue the characters of a text as keys (printable ASCII and CP437 bytes,
// '\r' as Enter, '\x1b' as ESC, '\b' as backspace, '\t' as TAB).
void headless_type(const std::string& text);
// Queue a bracketed paste of text (UTF-8 or ASCII; line breaks as in the
// text), as the terminal backend turns it into pasted keys.
void headless_paste(const std::string& text);
// Queue a change of the pretended display's rows (24..50 and beyond): taken
// when the program next waits for input, which then reports it; from then on
// screen_fit_rows follows it and screen_shown_rows is at most it.
void headless_resize(int rows);
// Queue mouse events: move (with the left button held or not), and releases.
void headless_mouse_move(int col, int row, bool left_down);
void headless_mouse_release(int button /*0 left, 1 right*/, int col, int row);
void headless_set_mouse_present(bool present);
// Whether the program last showed (true) or hid the mouse pointer.
bool headless_mouse_visible();
// Bells sounded since the backend started.
uint64_t headless_bell_count();
// Number of queued input events not yet consumed.
size_t headless_pending();

// Queue a snapshot mark: when the program next asks for input with the mark
// at the head of the script, the whole screen (as headless_dump gives it) is
// recorded. Lets a test see a window that is closed again before the
// program returns.
void headless_snapshot();
const std::vector<std::string>& headless_snapshots();

// When the script runs dry, the backend feeds ESC keys so that a program under
// test can leave its menus; after this many of them it aborts the process with
// a message, so that a test which loops forever fails instead of hanging.
void headless_set_exhausted_esc_limit(int count);

// Clock.
void headless_set_time(time_t t);
void headless_advance_ms(uint64_t ms);

// Read back: a row's characters as text (CP437 bytes), a cell, the cursor.
std::string headless_row_text(int row);                 // 80 characters
std::string headless_text(int col, int row, int width);
uint8_t headless_attr(int col, int row);
// The whole screen as rows joined with '\n', for failure messages.
std::string headless_dump();
// Number of screen_refresh() calls so far (tests of redraw behaviour).
uint64_t headless_refresh_count();
