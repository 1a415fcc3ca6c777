// SPDX-License-Identifier: MIT
// The virtual PC text screen and the display backends that present it.
//
// The screen is the source of truth: 80 columns by 25..50 rows of cells, each
// a CP437 character byte and a PC attribute byte (bits 0-2 foreground, bit 3
// intensity, bits 4-6 background, bit 7 blink), plus a cursor position and a
// cursor shape. Drawing works on this model exactly as the PC BIOS would;
// screen_refresh() hands the changes to the active backend, which sends only
// what changed. Input (keys as BIOS key codes, mouse, clock) comes from the
// same backend.
//
// Two backends exist: the terminal (ncursesw) and the headless one for tests
// (headless.h). Nothing above this layer knows which one runs.
#pragma once

#include <cstdint>
#include <ctime>

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_MIN_ROWS = 25;
constexpr int SCREEN_MAX_ROWS = 50;
// The lowest terminal the screen is shown in: on 24 rows the model keeps its
// 25 rows and the last one (the bottom key line) is not shown.
constexpr int SCREEN_MIN_TERMINAL_ROWS = 24;

// Cursor shapes (start line in the high byte, end line in the low byte).
constexpr uint16_t CURSOR_HIDDEN = 0x2100;
constexpr uint16_t CURSOR_NORMAL = 0x0607;
constexpr uint16_t CURSOR_BLOCK = 0x0007;

// Video modes: 3 = colour text, 7 = monochrome adapter.
constexpr int VIDEO_MODE_COLOUR = 3;
constexpr int VIDEO_MODE_MONO = 7;

struct screen_cell {
    uint8_t ch;
    uint8_t attr;
};

// ---- Start and stop ----------------------------------------------------

// Start the terminal backend on the controlling terminal. Returns false with
// a one-line reason in *why when there is no usable terminal (not a tty, no
// TERM, or initialisation failed). Rows = the terminal's rows within 25..50.
bool screen_start_terminal(const char** why);
// While the terminal is too small to show the screen, ESC and Ctrl-C end
// the program from the "Terminal too small" message only when this returns
// true (null, the default: always). A program with unsaved edits says false,
// and the message then says that the edits are kept and waits for a larger
// terminal.
void screen_set_quit_check(bool (*nothing_unsaved)());
// Restore the terminal. Safe to call when nothing was started.
void screen_stop();
bool screen_started();
// Lend the terminal to a child program that uses it (mouse off, the shell's
// terminal modes, the normal screen) and take it back afterwards: resume
// drops what was typed meanwhile and redraws the whole screen. No effect
// in the headless backend.
void screen_suspend();
void screen_resume();

// ---- The cell model (coordinates 0-based unless stated) ----------------

int screen_rows();        // 25..50
int screen_video_mode();  // VIDEO_MODE_COLOUR or VIDEO_MODE_MONO

// The rows the display offers now: its rows within 25..50 (a 24-row
// terminal gets 25, the last not shown). The model keeps its rows until the
// interface library takes the new count with screen_set_rows, at a moment
// when it can lay out its windows anew; meanwhile the terminal shows the
// part of the model around the cursor.
int screen_fit_rows();
// Change the model's rows (clamped to 25..50): rows that stay keep their
// cells, new rows are blanks in attribute 7, the cursor stays. The display is
// redrawn at the next refresh.
void screen_set_rows(int rows);
// How many rows of the model the display shows: screen_rows(), or fewer while
// the display is lower (on 24 rows the last row is left out). A full-screen
// console that scrolls (a child program's output) ends at this row so that
// its newest line is seen.
int screen_shown_rows();

void screen_put(int col, int row, uint8_t ch, uint8_t attr);
screen_cell screen_get(int col, int row);
// Rectangles are 1-based and inclusive, as the interface library uses them;
// the buffer holds two bytes per cell, character then attribute, row by row.
// Return false when the rectangle does not lie on the screen.
bool screen_save_rect(int left, int top, int right, int bottom, uint8_t* buf);
bool screen_restore_rect(int left, int top, int right, int bottom, const uint8_t* buf);
// Scroll the 0-based inclusive rectangle by lines (0 clears it), filling the
// freed rows with blanks in fill_attr, like the BIOS scroll functions.
void screen_scroll_up(int left, int top, int right, int bottom, int lines, uint8_t fill_attr);
void screen_scroll_down(int left, int top, int right, int bottom, int lines, uint8_t fill_attr);

void screen_set_cursor(int col, int row);
void screen_get_cursor(int* col, int* row);
void screen_set_cursor_shape(uint16_t shape);
uint16_t screen_cursor_shape();

// Present what changed since the last refresh.
void screen_refresh();

// ---- Input -------------------------------------------------------------

// BIOS key codes the library relies on: scan code high, character low,
// character 0 for function and cursor keys.
enum : uint16_t {
    KEY_ESC_CODE = 0x011B,
    KEY_ENTER_CODE = 0x1C0D,
    KEY_BS_CODE = 0x0E08,
    KEY_TAB_CODE = 0x0F09,
    KEY_SHIFT_TAB = 0x0F00,
    KEY_F1 = 0x3B00, KEY_F2 = 0x3C00, KEY_F3 = 0x3D00, KEY_F4 = 0x3E00,
    KEY_F5 = 0x3F00, KEY_F6 = 0x4000, KEY_F7 = 0x4100, KEY_F8 = 0x4200,
    KEY_F9 = 0x4300, KEY_F10 = 0x4400, KEY_F11 = 0x8500, KEY_F12 = 0x8600,
    KEY_HOME_CODE = 0x4700,
    KEY_UP_CODE = 0x4800,
    KEY_PGUP_CODE = 0x4900,
    KEY_LEFT_CODE = 0x4B00,
    KEY_RIGHT_CODE = 0x4D00,
    KEY_END_CODE = 0x4F00,
    KEY_DOWN_CODE = 0x5000,
    KEY_PGDN_CODE = 0x5100,
    KEY_INS_CODE = 0x5200,
    KEY_DEL_CODE = 0x5300,
};

// A key waiting? With peek the key stays queued. Returns 0 when none.
uint16_t screen_key(bool peek);
// Whether the key screen_key returned last (peeked or taken) came from a
// paste (the terminal's bracketed paste) rather than from typing. A paste arrives as its
// characters; a line break or TAB inside it as one blank, line breaks at its
// start and end and other control characters not at all, so that no pasted
// byte can act as Enter, ESC or an editing key.
bool screen_key_pasted();
// Block until a key or mouse event arrives or timeout_ms passes (poll(),
// never spinning). Returns true when input is waiting, and once after the
// display changed its size (screen_fit_rows may differ from screen_rows), so
// that a waiting widget can follow it. The redraw of a resize is done inside.
bool screen_wait_input(int timeout_ms);

// Sound the terminal's bell (counted, not heard, in headless mode).
void screen_bell();

// Mouse, as a PC mouse driver reports it. Positions are 0-based cells.
bool screen_mouse_present();
void screen_mouse_show(bool visible);
struct screen_mouse_state {
    int col = 0;
    int row = 0;
    bool left_down = false;
};
screen_mouse_state screen_mouse();
// Button releases since the last call for that button, with the position of
// the last release (like the driver's "button release information").
int screen_mouse_releases(int button /*0 left, 1 right*/, int* col, int* row);

// ---- Clock -------------------------------------------------------------

// Local time now (settable in the headless backend).
time_t screen_time();
// Milliseconds from a monotonic clock (advanced by waits in headless mode).
uint64_t screen_ticks_ms();
