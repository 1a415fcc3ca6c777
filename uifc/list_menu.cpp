// SPDX-License-Identifier: MIT
// list_menu: the framed selection list of the interface library.
//
// The window is composed in one cell buffer and written with one rectangle
// write when it opens (or pages). Moving the highlight rewrites only the text
// cells of the old and the new highlight row; stepping past the top or bottom
// edge scrolls the item text area by one line and draws the one new row, so
// a key press in a long list costs two rows on the terminal, not a window.
#include "uifc/list_menu.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "uifc/uifc.h"

namespace {

constexpr uint8_t CH_TOP_LEFT = 0xC9;      // ╔
constexpr uint8_t CH_TOP_RIGHT = 0xBB;     // ╗
constexpr uint8_t CH_BOTTOM_LEFT = 0xC8;   // ╚
constexpr uint8_t CH_BOTTOM_RIGHT = 0xBC;  // ╝
constexpr uint8_t CH_HORIZONTAL = 0xCD;    // ═
constexpr uint8_t CH_VERTICAL = 0xBA;      // ║
constexpr uint8_t CH_TEE_LEFT = 0xCC;      // ╠
constexpr uint8_t CH_TEE_RIGHT = 0xB9;     // ╣
constexpr uint8_t CH_SEPARATOR = 0xB3;     // │ between the mark column and the text
constexpr uint8_t CH_CLOSE_MARK = 0xFE;    // ■ of the [■] mark
constexpr uint8_t CH_MORE_BELOW = 0x1F;    // ▼
constexpr uint8_t CH_MORE_ABOVE = 0x1E;    // ▲

constexpr int MAX_WIDTH = 72;
// The key loop sleeps until input arrives; it wakes once a second without
// input so that the clock in the title line keeps up.
constexpr unsigned IDLE_WAIT_MS = 1000;
constexpr uint8_t SHADOW_ATTR = 8;

// One open list window. Screen positions are kept 0-based here; the window's
// top-left corner is at column left+4, row top+2 (the 1-based left+5, top+3
// of the calling convention).
struct list_window {
    int mode = 0;
    int left = 0, top = 0;
    int width = 0, height = 0;
    int rows = 0;            // item rows inside the window: height - 4
    int count = 0;           // items, the blank append line included
    bool append_line = false;
    const char* title = "";
    const char* const* items = nullptr;
    std::vector<int> length; // each item's length without trailing blanks and controls
    int longest = 0;
    int cur = 0;             // highlighted item
    int first = 0;           // item on the first item row

    uint8_t a_frame = 0, a_text = 0, a_high = 0, a_inactive = 0, a_marked = 0;

    int col0() const { return left + 4; }
    int row0() const { return top + 2; }
    int text_col() const { return col0() + 3; }
    int text_width() const { return width - 4; }
    int item_row(int item) const { return row0() + 3 + (item - first); }
    bool is_append_line(int item) const { return append_line && item == count - 1; }
    const char* text_of(int item) const { return is_append_line(item) ? "" : items[item]; }
};

int visible_length(const char* text)
{
    int n = int(strlen(text));
    while (n > 0 && uint8_t(text[n - 1]) >= 1 && uint8_t(text[n - 1]) <= 32)
        --n;
    return n;
}

void put_cell(int col, int row, uint8_t ch, uint8_t attr)
{
    if (col >= 0 && col < SCREEN_COLS && row >= 0 && row < screen_rows())
        screen_put(col, row, ch, attr);
}

void put_text(int col, int row, const char* text, uint8_t attr)
{
    for (; *text; ++text, ++col)
        put_cell(col, row, uint8_t(*text), attr);
}

// ---- Composition of the window ------------------------------------------

struct cell_buffer {
    int width = 0;
    std::vector<screen_cell> cells;
    cell_buffer(int w, int h) : width(w), cells(size_t(w) * size_t(h), screen_cell{' ', 0}) {}
    screen_cell& at(int col, int row) { return cells[size_t(row) * size_t(width) + size_t(col)]; }
};

void compose_item_row(const list_window& w, cell_buffer& buf, int r)
{
    const int item = w.first + r;
    const int y = 3 + r;
    buf.at(0, y) = {CH_VERTICAL, w.a_frame};
    buf.at(1, y) = {' ', w.a_frame};
    buf.at(2, y) = {CH_SEPARATOR, w.a_text};
    const char* text = w.text_of(item);
    const int len = std::min(w.length[size_t(item)], w.text_width());
    const uint8_t attr = item == w.cur ? w.a_high : w.a_text;
    for (int i = 0; i < w.text_width(); ++i)
        buf.at(3 + i, y) = {i < len ? uint8_t(text[i]) : uint8_t(' '), attr};
    buf.at(w.width - 1, y) = {CH_VERTICAL, w.a_frame};
}

bool more_above(const list_window& w) { return w.first > 0; }
bool more_below(const list_window& w) { return w.first + w.rows < w.count; }

cell_buffer compose_window(const list_window& w)
{
    cell_buffer buf(w.width, w.height);
    const int last = w.width - 1;

    // Top border, with the close and help marks when there is a mouse.
    buf.at(0, 0) = {CH_TOP_LEFT, w.a_frame};
    for (int x = 1; x < last; ++x)
        buf.at(x, 0) = {CH_HORIZONTAL, w.a_frame};
    buf.at(last, 0) = {CH_TOP_RIGHT, w.a_frame};
    if (mouse_present && w.width >= 8) {
        const screen_cell marks[6] = {{'[', w.a_frame}, {CH_CLOSE_MARK, w.a_text}, {']', w.a_frame},
                                      {'[', w.a_frame}, {'?', w.a_text},           {']', w.a_frame}};
        for (int i = 0; i < 6; ++i)
            buf.at(1 + i, 0) = marks[i];
    }

    // Title line, the title centred.
    buf.at(0, 1) = {CH_VERTICAL, w.a_frame};
    for (int x = 1; x < last; ++x)
        buf.at(x, 1) = {' ', w.a_frame};
    buf.at(last, 1) = {CH_VERTICAL, w.a_frame};
    const int title_len = std::min(int(strlen(w.title)), w.width - 2);
    const int title_at = 1 + std::max(0, (w.width - title_len - 1) / 2);
    for (int i = 0; i < title_len && title_at + i < last; ++i)
        buf.at(title_at + i, 1) = {uint8_t(w.title[i]), w.a_frame};

    // Separator.
    buf.at(0, 2) = {CH_TEE_LEFT, w.a_frame};
    for (int x = 1; x < last; ++x)
        buf.at(x, 2) = {CH_HORIZONTAL, w.a_frame};
    buf.at(last, 2) = {CH_TEE_RIGHT, w.a_frame};

    for (int r = 0; r < w.rows; ++r)
        compose_item_row(w, buf, r);
    if (w.rows > 0) {
        if (more_above(w))
            buf.at(1, 3) = {CH_MORE_ABOVE, w.a_text};
        if (more_below(w))
            buf.at(1, 3 + w.rows - 1) = {CH_MORE_BELOW, w.a_text};
    }

    // Bottom border.
    const int y = w.height - 1;
    buf.at(0, y) = {CH_BOTTOM_LEFT, w.a_frame};
    for (int x = 1; x < last; ++x)
        buf.at(x, y) = {CH_HORIZONTAL, w.a_frame};
    buf.at(last, y) = {CH_BOTTOM_RIGHT, w.a_frame};
    return buf;
}

void write_buffer(const list_window& w, const cell_buffer& buf)
{
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) {
            const screen_cell& c = buf.cells[size_t(y) * size_t(w.width) + size_t(x)];
            put_cell(w.col0() + x, w.row0() + y, c.ch, c.attr);
        }
}

void draw_window(const list_window& w) { write_buffer(w, compose_window(w)); }

// The whole window in the inactive attribute; with a marked item its text
// cells stand out.
void draw_inactive(const list_window& w, bool mark_current)
{
    cell_buffer buf = compose_window(w);
    for (auto& c : buf.cells)
        c.attr = w.a_inactive;
    if (mark_current && w.count > 0 && w.cur >= w.first && w.cur < w.first + w.rows)
        for (int i = 0; i < w.text_width(); ++i)
            buf.at(3 + i, 3 + w.cur - w.first).attr = w.a_marked;
    write_buffer(w, buf);
}

void draw_shadow(const list_window& w)
{
    if (colour_back != 1)
        return;
    auto darken = [](int col, int row) {
        if (col >= 0 && col < SCREEN_COLS && row >= 0 && row < screen_rows())
            screen_put(col, row, screen_get(col, row).ch, SHADOW_ATTR);
    };
    for (int row = w.row0() + 1; row <= w.row0() + w.height - 1; ++row) {
        darken(w.col0() + w.width, row);
        darken(w.col0() + w.width + 1, row);
    }
    for (int col = w.col0() + 2; col <= w.col0() + w.width + 1; ++col)
        darken(col, w.row0() + w.height);
}

// ---- Updates while the window is open ------------------------------------

void draw_item_text(const list_window& w, int item)
{
    if (item < w.first || item >= w.first + w.rows || item >= w.count)
        return;
    const char* text = w.text_of(item);
    const int len = std::min(w.length[size_t(item)], w.text_width());
    const uint8_t attr = item == w.cur ? w.a_high : w.a_text;
    const int row = w.item_row(item);
    for (int i = 0; i < w.text_width(); ++i)
        put_cell(w.text_col() + i, row, i < len ? uint8_t(text[i]) : uint8_t(' '), attr);
}

void draw_scroll_marks(const list_window& w)
{
    if (w.rows <= 0)
        return;
    const int col = w.col0() + 1;
    const int top_row = w.row0() + 3;
    const int bottom_row = top_row + w.rows - 1;
    const bool above = more_above(w), below = more_below(w);
    // On a one-row list the down mark wins, as in the composed window.
    if (bottom_row != top_row || !below)
        put_cell(col, top_row, above ? CH_MORE_ABOVE : uint8_t(' '), above ? w.a_text : w.a_frame);
    if (below)
        put_cell(col, bottom_row, CH_MORE_BELOW, w.a_text);
    else if (bottom_row != top_row)
        put_cell(col, bottom_row, ' ', w.a_frame);
}

// Redraw only the item rows (and the marks) of the current page.
void draw_page(const list_window& w)
{
    for (int item = w.first; item < w.first + w.rows && item < w.count; ++item)
        draw_item_text(w, item);
    draw_scroll_marks(w);
}

// Highlight `item`, showing it on the window row given by new_first.
// Rewrites the two changed rows when the page stays, scrolls the text area by
// one line when it moves by one, and redraws the page otherwise.
void move_highlight(list_window& w, int item, int new_first)
{
    if (w.count == 0)
        return;
    item = std::clamp(item, 0, w.count - 1);
    new_first = std::clamp(new_first, 0, std::max(0, w.count - w.rows));
    if (item == w.cur && new_first == w.first)
        return;
    const int old = w.cur;
    const int shift = new_first - w.first;
    const int area_left = w.text_col(), area_right = w.text_col() + w.text_width() - 1;
    const int area_top = w.row0() + 3, area_bottom = area_top + w.rows - 1;
    if (shift == 0) {
        w.cur = item;
        draw_item_text(w, old);
        draw_item_text(w, item);
        return;
    }
    if ((shift == 1 || shift == -1) && w.rows > 1) {
        // The old highlight first loses its colour, then the text area moves
        // by one line and the one uncovered row is drawn: every caller that
        // moves the page by one highlights the item entering at the edge.
        w.cur = item;
        draw_item_text(w, old);
        w.first = new_first;
        if (shift == 1) {
            screen_scroll_up(area_left, area_top, area_right, area_bottom, 1, w.a_text);
            draw_item_text(w, w.first + w.rows - 1);
        } else {
            screen_scroll_down(area_left, area_top, area_right, area_bottom, 1, w.a_text);
            draw_item_text(w, w.first);
        }
        draw_scroll_marks(w);
        return;
    }
    w.cur = item;
    w.first = new_first;
    draw_page(w);
}

// The page start that makes `item` visible: an item below the window goes to
// the last row, one above it to the first row.
int first_showing(const list_window& w, int item)
{
    if (item < w.first)
        return item;
    if (item >= w.first + w.rows)
        return item - w.rows + 1;
    return w.first;
}

void move_up(list_window& w)
{
    if (w.cur == 0)  // wrap to the last page
        move_highlight(w, w.count - 1, w.count - w.rows);
    else
        move_highlight(w, w.cur - 1, first_showing(w, w.cur - 1));
}

void move_down(list_window& w)
{
    if (w.cur >= w.count - 1)  // wrap to the first page
        move_highlight(w, 0, 0);
    else
        move_highlight(w, w.cur + 1, first_showing(w, w.cur + 1));
}

// ---- Typed search ----------------------------------------------------------

// Letters and digits are compared as ASCII, whatever the locale: the texts
// are CP437 bytes.
bool is_search_char(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

uint8_t ascii_lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c; }

bool char_matches(const list_window& w, int item, int pos, char c)
{
    return pos < w.length[size_t(item)] &&
           ascii_lower(uint8_t(w.text_of(item)[pos])) == ascii_lower(uint8_t(c));
}

bool text_matches(const list_window& w, int item, int pos, const std::string& s)
{
    if (pos + int(s.size()) > w.length[size_t(item)])
        return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (ascii_lower(uint8_t(w.text_of(item)[size_t(pos) + i])) != ascii_lower(uint8_t(s[i])))
            return false;
    return true;
}

// Walk the items after the current one, wrapping; every time the walk comes
// round to the current item it looks one character further into the texts,
// up to the length of the longest item of the whole list (not only of the
// page on screen, so that what a letter finds does not depend on how the
// list happens to be scrolled). Returns the matching item or -1.
int search_pass(const list_window& w, const std::string& s, bool whole_text)
{
    int item = w.cur;
    int pos = 0;
    for (;;) {
        item = item + 1 >= w.count ? 0 : item + 1;
        if (item == w.cur) {
            if (++pos >= w.longest)
                return -1;
            continue;
        }
        if (whole_text ? text_matches(w, item, pos, s) : char_matches(w, item, pos, s.back()))
            return item;
    }
}

// A typed letter or digit: extend the search text and move to the next match.
void typed_search(list_window& w, std::string& search, char c)
{
    if (w.count == 0 || w.text_of(0)[0] == '\0')
        return;
    search += c;
    int found = search_pass(w, search, search.size() > 1);
    if (found < 0 && search.size() > 1) {
        found = search_pass(w, std::string(1, c), false);
        search.clear();
    } else if (found < 0) {
        search.clear();
    }
    if (found >= 0)
        move_highlight(w, found, first_showing(w, found));
}

// ---- Opening ----------------------------------------------------------------

void show_free_memory_text()
{
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    const long bytes = pages > 0 && page_size > 0 ? pages * page_size : 0;
    char text[40];
    snprintf(text, sizeof text, "%10ld bytes free", bytes);
    put_text(57, 0, text, make_attr(colour_back, colour_inactive));
}

void paint_backdrop_around(const list_window& w)
{
    const int l = w.left, t = w.top;
    if (t != 0)
        paint_backdrop(5, 3, 78, t + 2);
    if (t + w.height + 3 <= last_row)
        paint_backdrop(5, t + w.height + 3, 78, last_row);
    if (l != 0)
        paint_backdrop(5, t + 3, l + 4, t + w.height + 3);
    if (l + w.width + 5 <= 76)
        paint_backdrop(l + w.width + 5, t + 3, 78, t + w.height + 3);
}

uint8_t bottom_keys(int mode)
{
    uint8_t keys = 0;
    if (mode & UI_ALLOW_INSERT)
        keys |= BOTTOM_INS;
    if (mode & UI_ALLOW_DELETE)
        keys |= BOTTOM_DEL;
    if (mode & UI_ALLOW_GET)
        keys |= BOTTOM_GET;
    if (mode & UI_ALLOW_PUT)
        keys |= BOTTOM_PUT;
    if (mode & UI_ALLOW_REVIEW)
        keys |= BOTTOM_REVIEW;
    return keys;
}

void count_items(list_window& w)
{
    int n = 0;
    while (n < LIST_MENU_MAX_ITEMS && w.items && w.items[n] && w.items[n][0])
        ++n;
    w.append_line = (w.mode & UI_APPEND_LINE) && n < LIST_MENU_MAX_ITEMS;
    w.count = n + (w.append_line ? 1 : 0);
    w.length.assign(size_t(w.count), 0);
    for (int i = 0; i < n; ++i) {
        w.length[size_t(i)] = visible_length(w.items[i]);
        w.longest = std::max(w.longest, w.length[size_t(i)]);
    }
}

void size_and_place(list_window& w, int left, int top, int width)
{
    w.height = w.count + 4;
    if (w.height > last_row - 3 - top)
        w.height = last_row - 3 - top;
    w.height = std::clamp(w.height, 4, int(last_row) - 1);

    const int title_len = int(strlen(w.title));
    if (width >= title_len + 6) {
        w.width = width;
    } else {
        w.width = title_len + 6;
        for (int i = 0; i < w.count; ++i)
            w.width = std::max(w.width, w.length[size_t(i)] + 5);
    }
    w.width = std::min(w.width, MAX_WIDTH);
    w.rows = w.height - 4;

    if (w.mode & UI_CENTER_X)
        left = 36 - w.width / 2;
    else if (w.mode & UI_RIGHT_ALIGN)
        left = 72 - w.width - left;
    if (w.mode & UI_CENTER_Y)
        top = last_row / 2 - w.height / 2 - 2;
    else if (w.mode & UI_BOTTOM_ALIGN)
        top = last_row - w.height - 3 - top;
    // Keep the window and its shadow on the screen, below the title line and
    // above the key line.
    w.left = std::clamp(left, -4, SCREEN_COLS - 6 - w.width);
    w.top = std::clamp(top, -1, std::max(-1, int(last_row) - 3 - w.height));
}

// Where the highlight and the page start when the window opens.
void clamp_positions(list_window& w, int cur, int* bar)
{
    if (cur >= w.count)
        cur = w.count - 1;
    const int last_row_index = w.height - 5;
    if (!bar) {
        cur = std::min(cur, last_row_index);
        w.first = 0;
    } else {
        int b = *bar;
        b = std::min(b, w.count - 1);
        b = std::min(b, last_row_index);
        if (cur == w.count - 1)
            b = last_row_index;
        b = std::max(b, 0);
        cur = std::max(cur, b);
        w.first = cur - b;
        // No blank rows at the bottom of a scrolled list: pull the page up
        // and keep the requested item highlighted.
        if (w.count <= w.first + last_row_index)
            w.first = w.count - w.rows;
    }
    w.cur = std::max(cur, 0);
    w.first = std::max(w.first, 0);
    w.cur = std::clamp(w.cur, w.first, std::max(w.first, w.first + w.rows - 1));
    if (w.count > 0)
        w.cur = std::min(w.cur, w.count - 1);
}

// ---- Mouse ------------------------------------------------------------------

// The item under a pointer position (0-based cell), or -1.
int item_at(const list_window& w, int col, int row)
{
    // Columns left+6 .. left+width+6 and the item rows, 1-based.
    const int c1 = col + 1, r1 = row + 1;
    if (c1 < w.left + 6 || c1 > w.left + w.width + 6)
        return -1;
    if (r1 < w.top + 6 || r1 > w.top + w.height + 1)
        return -1;
    const int item = w.first + (r1 - (w.top + 6));
    return item < w.count ? item : -1;
}

bool on_help_mark(const list_window& w, int col, int row)
{
    return row == w.row0() && col >= w.col0() + 4 && col <= w.col0() + 6 && w.width >= 8;
}

void discard_mouse_releases()
{
    int col = 0, row = 0;
    screen_mouse_releases(0, &col, &row);
    screen_mouse_releases(1, &col, &row);
}

enum class mouse_action { none, select, help, cancel };

mouse_action check_mouse(list_window& w)
{
    if (!mouse_present)
        return mouse_action::none;
    const screen_mouse_state m = screen_mouse();
    if (m.left_down) {
        const int item = item_at(w, m.col, m.row);
        if (item >= 0 && item != w.cur)
            move_highlight(w, item, w.first);
    }
    int col = 0, row = 0;
    if (screen_mouse_releases(0, &col, &row) > 0) {
        const int item = item_at(w, col, row);
        if (item >= 0) {
            if (item != w.cur)
                move_highlight(w, item, w.first);
            return mouse_action::select;
        }
        return on_help_mark(w, col, row) ? mouse_action::help : mouse_action::cancel;
    }
    if (screen_mouse_releases(1, &col, &row) > 0)
        return mouse_action::cancel;
    return mouse_action::none;
}

// ---- Leaving ------------------------------------------------------------------

void close_window(const list_window& w)
{
    if (w.mode & UI_SAVE_UNDER)
        restore_window(window_level);
}

int leave_on_enter(const list_window& w)
{
    if (w.mode & UI_STAY_OPEN)
        draw_inactive(w, true);
    else
        close_window(w);
    return w.cur;
}

int leave_on_esc(const list_window& w)
{
    const bool keep = (w.mode & UI_KEEP_ON_ESC) ||
                      ((w.mode & UI_KEEP_IF_CHANGED) && changes && !(w.mode & UI_SAVE_UNDER));
    if (keep)
        draw_inactive(w, false);
    else
        close_window(w);
    return -1;
}

int leave_with_action(const list_window& w, int action, int inactive_flag)
{
    if (w.mode & inactive_flag)
        draw_inactive(w, true);
    return w.cur + action;
}

// Draw the window for the screen as it is now: key line, size and place,
// screen save, backdrop, positions, window and shadow. False when the screen
// under it cannot be saved.
bool open_window(list_window& w, int left, int top, int width, int cur, int* bar)
{
    bottom_line(bottom_keys(w.mode));
    size_and_place(w, left, top, width);
    if (w.mode & UI_SAVE_UNDER) {
        if (!save_window(window_level, w.left + 5, w.top + 3, w.left + w.width + 6,
                         w.top + w.height + 3))
            return false;
    }
    if (show_free_memory)
        show_free_memory_text();
    if (w.mode & UI_BACKDROP)
        paint_backdrop_around(w);

    clamp_positions(w, cur, bar);
    draw_window(w);
    draw_shadow(w);
    return true;
}

// The display changed its size while the window is open: follow it and lay
// the window out anew, on the same item at the same place in the window.
// A window without a saved screen leaves the backdrop where it was.
bool reopen_for_new_size(list_window& w, int left, int top, int width)
{
    const int old_left = w.left + 5, old_top = w.top + 3;
    const int old_right = w.left + w.width + 6, old_bottom = w.top + w.height + 3;
    if (!ui_follow_screen())
        return true;
    if (!(w.mode & UI_SAVE_UNDER))
        paint_backdrop(old_left, old_top, old_right, std::min(old_bottom, int(last_row)));
    int bar = w.cur - w.first;
    mouse_hide();
    const bool ok = open_window(w, left, top, width, w.cur, &bar);
    mouse_show();
    return ok;
}

}  // namespace

int list_menu(int mode, int left, int top, int width, int* cur, int* bar, const char* title,
              const char* const* items)
{
    list_window w;
    w.mode = mode;
    w.title = title ? title : "";
    w.items = items;
    w.a_frame = make_attr(colour_high, colour_back);
    w.a_text = make_attr(colour_text, colour_back);
    w.a_high = make_attr(colour_back, 7);
    w.a_inactive = make_attr(colour_text, colour_inactive);
    w.a_marked = make_attr(colour_high, colour_inactive);

    mouse_hide();
    discard_mouse_releases();
    if ((mode & UI_SAVE_UNDER) && window_level >= 6)
        lputc(7);
    ui_follow_screen();

    count_items(w);
    if (!open_window(w, left, top, width, cur ? *cur : 0, bar)) {
        mouse_show();
        return -1;
    }
    mouse_show();

    std::string search;  // typed-search text of this call
    auto report = [&](int result) {
        if (cur)
            *cur = w.cur;
        if (bar)
            *bar = w.cur - w.first;
        return result;
    };
    const bool empty = w.count == 0;
    auto on_item = [&] { return !empty && !w.is_append_line(w.cur); };

    for (;;) {
        if (!reopen_for_new_size(w, left, top, width))
            return report(-1);
        if (!show_free_memory)
            clock_refresh();
        switch (check_mouse(w)) {
        case mouse_action::select:
            search.clear();
            if (on_item())
                return report(leave_on_enter(w));
            break;
        case mouse_action::help:
            search.clear();
            show_help();
            break;
        case mouse_action::cancel:
            return report(leave_on_esc(w));
        case mouse_action::none:
            break;
        }
        if (!ui_getkey(true)) {
            wait_ms(IDLE_WAIT_MS);
            continue;
        }
        const uint16_t key = ui_getkey(false);
        const uint8_t ch = uint8_t(key & 0xFF);
        if (ch != 0) {
            if (ch == 0x0D) {
                search.clear();
                if (on_item())
                    return report(leave_on_enter(w));
            } else if (ch == 0x1B || ch == 0x03) {
                // Ctrl-C is ESC here, as in an input field: it leaves the
                // way ESC does, through the "Save Changes" question.
                return report(leave_on_esc(w));
            } else if (is_search_char(ch)) {
                typed_search(w, search, char(ch));
            }
            continue;
        }
        // Function and cursor keys end a typed search.
        search.clear();
        switch (key >> 8) {
        case 0x48:  // Up
            move_up(w);
            break;
        case 0x50:  // Down
            move_down(w);
            break;
        case 0x47:  // Home
            move_highlight(w, 0, 0);
            break;
        case 0x4F:  // End
            move_highlight(w, w.count - 1, w.count - w.rows);
            break;
        case 0x3B:  // F1
            show_help();
            break;
        case 0x3C:  // F2
            if (mode & UI_ALLOW_REVIEW)
                return report(leave_with_action(w, RET_REVIEW, 0));
            break;
        case 0x3F:  // F5
            if ((mode & UI_ALLOW_GET) && on_item())
                return report(leave_with_action(w, RET_GET, 0));
            break;
        case 0x40:  // F6
            if ((mode & UI_ALLOW_PUT) && on_item())
                return report(leave_with_action(w, RET_PUT, 0));
            break;
        case 0x52:  // Ins
            if (mode & UI_ALLOW_INSERT)
                return report(leave_with_action(w, RET_INSERT, UI_INACTIVE_ON_INSERT));
            break;
        case 0x53:  // Del
            if ((mode & UI_ALLOW_DELETE) && on_item())
                return report(leave_with_action(w, RET_DELETE, UI_INACTIVE_ON_DELETE));
            break;
        default:
            break;
        }
    }
}
