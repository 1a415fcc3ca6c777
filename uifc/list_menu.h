// SPDX-License-Identifier: MIT
// list_menu: the framed, titled, scrollable selection list of the interface
// library. The same call serves as a menu, an editable list (insert, delete,
// get and put items), a Yes/No prompt and a one-button message box.
#pragma once

#include <cstdint>

// Mode flags of list_menu (input_field uses UI_SAVE_UNDER and the centring
// flags as well).
constexpr int UI_BACKDROP = 0x0001;            // repaint the backdrop around the window
constexpr int UI_SAVE_UNDER = 0x0002;          // save the screen under the window in a slot
constexpr int UI_STAY_OPEN = 0x0004;           // after Enter leave the window, inactive
constexpr int UI_CENTER_X = 0x0008;
constexpr int UI_CENTER_Y = 0x0010;
constexpr int UI_ALLOW_INSERT = 0x0020;        // Ins returns RET_INSERT
constexpr int UI_INACTIVE_ON_INSERT = 0x0040;  // repaint inactive before returning for Ins
constexpr int UI_ALLOW_DELETE = 0x0080;        // Del returns RET_DELETE
constexpr int UI_INACTIVE_ON_DELETE = 0x0100;  // repaint inactive before returning for Del
constexpr int UI_KEEP_ON_ESC = 0x0200;         // on ESC leave the window, inactive
constexpr int UI_RIGHT_ALIGN = 0x0400;         // left counts from the right
constexpr int UI_BOTTOM_ALIGN = 0x0800;        // top counts from the bottom
constexpr int UI_ALLOW_GET = 0x1000;           // F5 returns RET_GET
constexpr int UI_ALLOW_PUT = 0x2000;           // F6 returns RET_PUT
constexpr int UI_KEEP_IF_CHANGED = 0x4000;     // on ESC with changes set (no save-under) stay, inactive
constexpr int UI_APPEND_LINE = 0x8000;         // a blank line after the last item (Ins appends)
constexpr int UI_ALLOW_REVIEW = 0x10000;       // F2 returns RET_REVIEW (review the changes)

// Results: -1 for ESC, otherwise the item index plus one action code.
constexpr int RET_INSERT = 0x1000;
constexpr int RET_DELETE = 0x2000;
constexpr int RET_GET = 0x3000;
constexpr int RET_PUT = 0x4000;
constexpr int RET_REVIEW = 0x5000;
constexpr int RET_ACTION_MASK = 0xF000;
constexpr int RET_INDEX_MASK = 0x0FFF;

// A list holds at most this many items; the option list every menu fills
// (opt_list, owned by the program) has this many buffers of OPT_LIST_TEXT_SIZE
// bytes (74 characters and the terminator).
constexpr int LIST_MENU_MAX_ITEMS = 500;
constexpr int OPT_LIST_TEXT_SIZE = 75;

// Show the list and run it until the user leaves it.
//   mode   UI_* flags
//   left   the left border is at screen column left+5 (1-based); from the
//          right with UI_RIGHT_ALIGN; ignored with UI_CENTER_X
//   top    the top border is at screen row top+3; from the bottom with
//          UI_BOTTOM_ALIGN; ignored with UI_CENTER_Y
//   width  outer width; below the title length + 6 means automatic
//   cur    in: item to highlight first; out: item highlighted last
//   bar    may be null; in and out: row of the highlight inside the window,
//          so a list reopens scrolled as it was left
//   items  the item texts; the list ends at the first empty text or after
//          LIST_MENU_MAX_ITEMS entries. Items are not modified.
// Returns -1 for ESC (and for a failed screen save), else *cur plus
// RET_INSERT/RET_DELETE/RET_GET/RET_PUT/RET_REVIEW for Ins/Del/F5/F6/F2
// (nothing for Enter).
int list_menu(int mode, int left, int top, int width, int* cur, int* bar,
              const char* title, const char* const* items);
