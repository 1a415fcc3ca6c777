// SPDX-License-Identifier: MIT
// input_field: a one-line framed box with a prompt in which the user types or
// edits one value; edit_line: the line editor it runs, usable on its own at
// the console cursor.
#pragma once

#include <cstdint>

#include "uifc/list_menu.h"  // UI_SAVE_UNDER, UI_CENTER_X, UI_CENTER_Y

// Editor flags (kmode).
constexpr int FIELD_UPPER = 0x0001;    // letters are stored and shown in upper case
constexpr int FIELD_DIGITS = 0x0004;   // only 0-9
constexpr int FIELD_CTRL_A = 0x0010;   // Ctrl-A (0x01) is accepted as a character
constexpr int FIELD_EDIT = 0x0080;     // open on the current value; first printable key replaces it
constexpr int FIELD_LETTERS = 0x0400;  // only A-Z and a-z
constexpr int FIELD_PASSWORD = 0x8000; // echo an asterisk for each character; the value is kept as typed

// Edit buf (at least max+1 bytes) in a box at left+5, top+3 (as list_menu
// places windows; UI_CENTER_X/UI_CENTER_Y centre it, UI_SAVE_UNDER restores
// the screen afterwards). Returns the length of the accepted text, -1 when
// cancelled (buf unchanged). Sets `changes` when an accepted value differs.
int input_field(int mode, int left, int top, const char* prompt, char* buf, int max, int kmode);
// The same for a value longer than the box may be: the box shows `shown`
// characters, and the text scrolls sideways to keep the cursor in view.
int input_field_scrolled(int mode, int left, int top, const char* prompt, char* buf, int max, int shown,
                         int kmode);

// Edit buf at the console cursor in the console attribute. Same result and
// `changes` rules as input_field. max is at most 255.
int edit_line(char* buf, int max, int kmode);
