// SPDX-License-Identifier: MIT
// The base of the interface library: the console driver, the screen frame
// (title line with clock, backdrop, bottom key line), the pop-up notice, the
// one-button message box, the state that the widgets share (colours, window
// levels and screen-save slots, mouse, help key) and context help.
//
// Everything draws on the virtual cell screen of screen/screen.h. The screen
// services the widgets use directly come from there as well:
//   screen_save_rect / screen_restore_rect   save / restore a rectangle
//                                            (1-based, inclusive, two bytes
//                                            per cell: character, attribute)
//   screen_video_mode                        VIDEO_MODE_MONO for monochrome
//   screen_cursor_shape / cursor_shape()     read / set the cursor shape
//
// Coordinates: functions taking "column, row" from callers use the 1-based
// screen coordinates the widgets compute with; the console state itself is
// 0-based.
#pragma once

#include <cstdint>
#include <string>

#include "screen/screen.h"

// ---- Console layer ----------------------------------------------------------

// Console mode bits (console_state::mode).
constexpr uint8_t CON_LF_RETURNS = 0x01;  // a line feed also returns to column 0
constexpr uint8_t CON_TAB_EXPAND = 0x02;  // TAB expands to blanks up to the next multiple of 8
constexpr uint8_t CON_ANSI = 0x04;        // ANSI escape sequences are interpreted

// con_init's setup word: rows in the low byte (0 = all screen rows), the
// console mode shifted left by one in the high byte.
constexpr uint16_t CON_SETUP_LF_RETURNS = 0x0200;
constexpr uint16_t CON_SETUP_TAB_EXPAND = 0x0400;
constexpr uint16_t CON_SETUP_ANSI = 0x0800;

// lputc code that clears from the cursor to the right edge of the window.
constexpr int CLEAR_EOL = 256;

// The console: a window spanning the full screen width and rows 0..bottom,
// a current attribute and its own cursor. One instance, program-wide.
struct console_state {
    uint8_t right = 79;       // last column of the window (0-based)
    uint8_t bottom = 24;      // last row of the window (0-based)
    uint8_t col = 0;          // cursor, 0-based; col may be right+1 after a
    uint8_t row = 0;          //   character was written in the last column
    uint8_t attr = 7;         // attribute of written characters
    uint8_t page = 0;         // active video page (always 0 here)
    uint8_t mode = 0;         // CON_* bits
    uint8_t key_fn = 0;       // 0x10: enhanced keyboard (always, on this platform)
    uint8_t esc_state = 0;    // 0 normal, 1 ESC seen, 2 inside ESC [
    uint8_t saved_col = 0;    // position stored by ESC [ s
    uint8_t saved_row = 0;
    uint8_t param_index = 0;  // parameter being collected, 0-5
    uint8_t params[6] = {};   // numeric parameters, each modulo 256
};
extern console_state con;

// Set up the console window. setup: see CON_SETUP_*; the rows are clamped to
// the screen. Takes over the screen cursor (moved up to `bottom` when below).
// Returns the number of rows of the window (bottom + 1).
int con_init(uint16_t setup);
// Move the cursor to column, row (1-based). Returns 0.
int con_gotoxy(int column, int row);
int con_wherex();  // col + 1
int con_wherey();  // row + 1
// Values below 256 become the attribute; 256 or more only query. Returns the
// previous attribute.
int con_attr(int value);
// Write one character at the cursor with the console attribute. Handles CR,
// LF, BS, TAB, FF, BEL, CLEAR_EOL, wrapping and scrolling of the window, and
// with CON_ANSI the escape sequences ESC [ ... m H A B C D s u J K (L M @ P
// are accepted and ignored). Returns 0.
int lputc(int c);
// lputc for each byte of text. Returns text.
const char* lputs(const char* text);
// Next key as a BIOS key code (scan code high, character low), 0 when none
// is waiting. With peek the key stays queued. Pasted keys (a bracketed
// paste of the terminal) are dropped here unless an input field is open
// (paste_accepted), so that a paste never drives a menu.
uint16_t con_inkey(bool peek);

// Set while an input field edits: pasted keys reach it as typed characters.
extern bool paste_accepted;
// paste_accepted set or cleared for the life of the scope, restored after.
struct paste_scope {
    bool saved;
    explicit paste_scope(bool accept) : saved(paste_accepted) { paste_accepted = accept; }
    ~paste_scope() { paste_accepted = saved; }
    paste_scope(const paste_scope&) = delete;
    paste_scope& operator=(const paste_scope&) = delete;
};

// Idle wait: ends after wait_ms_ticks(ms) ticks of 55 ms of a tick grid on
// the monotonic clock (so wait_ms(0) lasts until the next tick), or as soon
// as input (a key or a mouse event) is waiting. It sleeps in poll(), never
// spins, so the key loops of the widgets react to a key at once.
void wait_ms(unsigned ms);
// The tick arithmetic of wait_ms: ms capped at 30000; N = (ms - 10) / 55, or
// 0 for 10 ms or less; the wait ends after N + 1 ticks.
unsigned wait_ms_ticks(unsigned ms);
// When a wait of ms that starts at now_ms (monotonic milliseconds) ends:
// at the (N+1)-th 55 ms tick boundary after now_ms.
uint64_t wait_ms_deadline(uint64_t now_ms, unsigned ms);
constexpr unsigned TICK_MS = 55;

// The get-a-key step of the widgets. With peek: the waiting key or 0, the key
// stays queued. Without peek: blocks (sleeping, never spinning) until a key
// is there and takes it; mouse events that arrive meanwhile are left to the
// screen layer's mouse state.
uint16_t ui_getkey(bool peek);

// Kept for the /t# switch of the command line. On a DOS multitasker its bits
// chose the idle calls of wait_ms; here waiting always sleeps in poll(), so
// the value has no effect.
extern uint16_t time_slice_mask;

// ---- Library state --------------------------------------------------------

// Colour scheme, chosen by ui_init: colour screen / monochrome (video mode 7).
extern uint8_t colour_high;      // 14 yellow      / 15 bright white
extern uint8_t colour_text;      // 15 white       / 7 white
extern uint8_t colour_back;      // 1 blue         / 0 black
extern uint8_t colour_inactive;  // 3 cyan         / 7 white

// PC attribute of foreground fg on background bg.
constexpr uint8_t make_attr(uint8_t fg, uint8_t bg) { return uint8_t((bg << 4) | (fg & 0x0F)); }

// Screen rows - 1: row 1 (1-based) is the title line, rows 2..last_row the
// work area, row last_row+1 the bottom key line.
extern uint8_t last_row;

// The backdrop pattern: 80 x 50 cells of 0xB0 in colour_inactive on
// colour_back, two bytes per cell as screen_restore_rect takes them.
constexpr int BACKDROP_CELLS = SCREEN_COLS * SCREEN_MAX_ROWS;
extern uint8_t backdrop[BACKDROP_CELLS * 2];
// Paint the backdrop over the rectangle (1-based, inclusive). Nothing is
// drawn for an empty rectangle or one that leaves the screen.
void paint_backdrop(int left, int top, int right, int bottom);

// Window levels and screen-save slots. A window opened with UI_SAVE_UNDER
// saves the screen under it in the slot of window_level (0-6, set by the
// caller; a new window takes the next free slot, window_level <=
// slots_in_use). The slot keeps its screen while the window stays on screen
// (also inactive), until the window closes.
constexpr int UI_SAVE_SLOTS = 7;
struct save_slot {
    uint8_t left = 0, top = 0, right = 0, bottom = 0;  // 1-based, inclusive
    uint8_t* buf = nullptr;                            // saved cells, or null when free
    uint8_t saved_last_row = 0;                        // last_row when it was saved
};
extern uint8_t window_level;
extern save_slot save_slots[UI_SAVE_SLOTS];
extern uint8_t slots_in_use;  // slots holding a saved screen

// Save the screen under a window of rectangle left, top, right, bottom
// (1-based, inclusive) in the slot of level (levels above 6 use slot 6):
//   - a free slot: allocate, save, record the rectangle, slots_in_use + 1;
//   - a slot holding the same rectangle: keep the saved screen as it is;
//   - a slot holding another rectangle: restore that rectangle from it, free
//     it, then save the new rectangle as for a free slot.
// Only the part of the rectangle that lies on the screen is saved and
// recorded; a rectangle wholly off the screen saves nothing and takes no
// slot. On allocation failure prints "UIFC: error allocating %u bytes." and
// returns false (the caller returns -1); otherwise true.
bool save_window(int level, int left, int top, int right, int bottom);
// Close the window of level: write its saved screen back, free the slot,
// slots_in_use - 1. Nothing happens for a free slot. A screen saved before
// the screen lost rows (ui_follow_screen) is written back only down to
// last_row, so that it does not cover the key line.
void restore_window(int level);

// A mouse answered at start-up (the screen layer reported one).
extern bool mouse_present;
// Cursor shape while editing: 0x0B0C on monochrome, else the shape found at
// start-up.
extern uint16_t cursor_normal;

// Program-wide switches the widgets read or set; the program's command line
// and editors set and clear them.
extern uint8_t changes;          // an accepted value changed (edit_line sets it)
extern bool show_free_memory;    // list_menu shows free memory instead of the clock

// ---- Frame and services ---------------------------------------------------

// Start the library: colours by video mode, console over the whole screen
// with TAB expansion, screen cleared, mouse pointer on, cursor hidden,
// backdrop filled. Ends the program with exit code 1 on more than 50 rows.
void ui_init();
// Leave the screen as the program found it: mouse hidden, console over the
// full screen, cursor cursor_normal, attribute 7, screen cleared. Frees the
// save slots.
void ui_bail();
// Title line with the title at column 3, backdrop over the work area, empty
// bottom line; the console window ends above the bottom line from now on.
void draw_frame(const char* title);
// Follow the display's size (screen_fit_rows) once the frame is drawn: the
// screen takes the new number of rows, last_row and the console window
// follow, the work area gained is painted with the backdrop and the key line
// is drawn on the new last row with its keys. Windows on the screen stay
// where they are (what lies below the new last row is cut off); each is laid
// out anew when it is opened again. Returns whether the size changed.
// list_menu calls it whenever it opens and while it waits for a key.
bool ui_follow_screen();

// Key set of bottom_line.
constexpr uint8_t BOTTOM_INS = 0x01;
constexpr uint8_t BOTTOM_DEL = 0x02;
constexpr uint8_t BOTTOM_GET = 0x04;  // F5
constexpr uint8_t BOTTOM_PUT = 0x08;  // F6
constexpr uint8_t BOTTOM_REVIEW = 0x10;  // F2
// The bottom key line: F1 Help, then the keys of the set, then ESC Exit.
void bottom_line(uint8_t keys);

// Redraw the clock at column 55 of the title line when the minute shown has
// changed (always on the first call). Cheap to call every key-loop round.
void clock_refresh();
// The clock text for a time: "Wed Dec 16 2026 10:05 pm".
std::string clock_text(time_t t);

// Show a one-line notice (at most 23 characters) in a box in the middle of
// the screen; null removes it, bringing back what was under it. There is one
// save area: a second notice shown before the first is removed is itself
// saved under and comes back on removal.
void popup_notice(const char* text);

// A one-button ("OK") message box with text as its title, centred. Returns
// the list_menu result (0 for OK, -1 for ESC). Returns -1 at once without
// showing anything while another message box is up (e.g. when called from
// its help).
int show_message(const char* text);
// A message of any length: one that fits a title is show_message's box;
// a longer one (a path and its reason) is wrapped at blanks (and at '\n')
// into a framed box in the middle of the screen, shown until a key or a
// mouse button release.
void show_long_message(const std::string& text);

// printf to the console (at most 511 characters). Returns the number of
// characters written.
int lprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Cut text at its first TAB, then remove trailing characters with codes
// 1-32. Returns the new length.
int trim_text(char* text);

// Mouse pointer off / on (no effect without a mouse).
void mouse_hide();
void mouse_show();
// Set the cursor shape (CURSOR_HIDDEN = 0x2100 hides it).
void cursor_shape(uint16_t shape);

// ---- Context help -----------------------------------------------------------

// Help key, set by the caller before each widget: module name and line.
extern const char* help_module;
extern uint16_t help_line;
// Inline help text that overrides the help key while not null.
extern const char* help_text;
// Host paths of the help data and index files, set by the program at
// start-up. The files are opened on each call, so they may be replaced while
// the program runs.
extern std::string help_dat_path;
extern std::string help_ixb_path;

// Whether dir (a host directory ending in '/') holds a help index that can be
// opened, by the same route show_help opens it.
bool help_index_in(const std::string& dir);
// Size of one index record: 12-byte module name, 16-bit line, 32-bit offset.
constexpr int HELP_INDEX_RECORD = 18;
// The help window's text area: 18 lines of 73 characters.
constexpr int HELP_TEXT_ROWS = 18;
constexpr int HELP_TEXT_COLS = 73;

// The full-width help window for the current help key (or help_text), until
// a key (taken) or a mouse button release. Missing files and keys are
// reported inside the window.
void show_help();
// The same for an input field: the window's lower border names the editing
// keys (Ctrl-X, Ctrl-Y, Ins) instead of only "Hit any key to continue".
void show_field_help();
// The text show_help would show, with the error texts for missing files and
// keys (used by show_help and by the tests of the help files).
std::string help_lookup();
// Draw the help window with text at screen columns 3-78, rows 3-23. What
// does not fit the 18 x 73 text area is cut off.
void help_draw_window(const std::string& text);
