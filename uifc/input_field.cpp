// SPDX-License-Identifier: MIT
// input_field and edit_line: the one-line entry box and its line editor.
#include "uifc/input_field.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "screen/screen.h"
#include "uifc/uifc.h"

namespace {

constexpr int EDIT_MAX = 255;
// The cells input_field_scrolled gives the next edit_line (0: as many as max).
int next_view = 0;
constexpr uint16_t CURSOR_INSERT = 0x000F;  // a full block while inserting
constexpr uint8_t SHADOW_ATTR = 8;
// Waiting for a key sleeps until input arrives (wait_ms ends early then).
constexpr unsigned IDLE_WAIT_MS = 1000;

constexpr uint8_t CH_TOP_LEFT = 0xC9;      // ╔
constexpr uint8_t CH_TOP_RIGHT = 0xBB;     // ╗
constexpr uint8_t CH_BOTTOM_LEFT = 0xC8;   // ╚
constexpr uint8_t CH_BOTTOM_RIGHT = 0xBC;  // ╝
constexpr uint8_t CH_HORIZONTAL = 0xCD;    // ═
constexpr uint8_t CH_VERTICAL = 0xBA;      // ║

void put_cell(int col, int row, uint8_t ch, uint8_t attr)
{
    if (col >= 0 && col < SCREEN_COLS && row >= 0 && row < screen_rows())
        screen_put(col, row, ch, attr);
}

// The editor of one call: the working text and where it is shown.
struct line_editor {
    char* buf = nullptr;
    int max = 0;
    int kmode = 0;
    std::string text;  // working copy; its size is the text length
    int pos = 0;       // cursor, 0..size
    int view = 0;      // cells shown when fewer than max (the text scrolls sideways), else 0
    int first = 0;     // the first character shown while scrolling
    bool insert = false;
    int col = 0, row = 0;  // screen cell of the first character (0-based)
    uint8_t attr = 0;      // console attribute
    // A value longer than the field opens cut; this is what was shown, so
    // that accepting it as it is keeps the whole value.
    bool opened_cut = false;
    std::string shown_cut;

    int len() const { return int(text.size()); }
    bool has(int flag) const { return (kmode & flag) != 0; }
    uint8_t shown(char c) const { return has(FIELD_PASSWORD) ? uint8_t('*') : uint8_t(c); }
};

// While scrolling: moves the shown part so that the cursor is inside it.
// True when it moved.
bool scroll_to_cursor(line_editor& e)
{
    const int first = std::clamp(e.first, std::max(0, e.pos - e.view + 1), e.pos);
    const bool moved = first != e.first;
    e.first = first;
    return moved;
}

// While scrolling: the shown part of the text, blanks after its end.
void show_view(const line_editor& e, uint8_t attr)
{
    for (int i = 0; i < e.view; ++i) {
        const int at = e.first + i;
        put_cell(e.col + i, e.row, at < e.len() ? e.shown(e.text[size_t(at)]) : uint8_t(' '), attr);
    }
}

void place_cursor(line_editor& e)
{
    if (e.view > 0 && scroll_to_cursor(e))
        show_view(e, e.attr);
    con_gotoxy(e.col + e.pos - e.first + 1, e.row + 1);
}

// Show the text from position `from` to the end, then blank `extra` cells
// after it (what a shorter text no longer covers).
void show_from(line_editor& e, int from, int extra, uint8_t attr)
{
    if (e.view > 0) {
        scroll_to_cursor(e);
        show_view(e, attr);
        return;
    }
    for (int i = from; i < e.len(); ++i)
        put_cell(e.col + i, e.row, e.shown(e.text[size_t(i)]), attr);
    for (int i = 0; i < extra; ++i)
        put_cell(e.col + e.len() + i, e.row, ' ', attr);
}

bool character_allowed(const line_editor& e, uint8_t c)
{
    if (e.has(FIELD_DIGITS) && !(c >= '0' && c <= '9'))
        return false;
    if (e.has(FIELD_LETTERS) && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
        return false;
    if (c == 0x01)
        return e.has(FIELD_CTRL_A);
    // 0x7F is what Ctrl-Backspace produces; it is no character of a value.
    return c >= 0x20 && c != 0x7F;
}

void type_character(line_editor& e, uint8_t c)
{
    if (!character_allowed(e, c) || e.pos >= e.max || (e.insert && e.len() >= e.max))
        return;
    if (e.has(FIELD_UPPER) && c >= 'a' && c <= 'z')
        c = uint8_t(c - 'a' + 'A');
    if (e.insert || e.pos == e.len())
        e.text.insert(size_t(e.pos), 1, char(c));
    else
        e.text[size_t(e.pos)] = char(c);
    show_from(e, e.pos, 0, e.attr);
    ++e.pos;
}

void backspace(line_editor& e)
{
    if (e.pos == 0)
        return;
    --e.pos;
    e.text.erase(size_t(e.pos), 1);
    show_from(e, e.pos, 1, e.attr);
}

void delete_at_cursor(line_editor& e)
{
    if (e.pos >= e.len())
        return;
    e.text.erase(size_t(e.pos), 1);
    show_from(e, e.pos, 1, e.attr);
}

void erase_all(line_editor& e)
{
    if (e.text.empty())
        return;
    const int old_len = e.len();
    e.text.clear();
    e.pos = 0;
    show_from(e, 0, old_len, e.attr);
}

void erase_to_end(line_editor& e)
{
    if (e.pos >= e.len())
        return;
    const int cut = e.len() - e.pos;
    e.text.resize(size_t(e.pos));
    show_from(e, e.pos, cut, e.attr);
}

void toggle_insert(line_editor& e)
{
    e.insert = !e.insert;
    cursor_shape(e.insert ? CURSOR_INSERT : cursor_normal);
}

void discard_mouse_releases()
{
    int col = 0, row = 0;
    screen_mouse_releases(0, &col, &row);
    screen_mouse_releases(1, &col, &row);
}

enum class edit_end { none, accept, cancel };

// A left button release accepts, a right one cancels.
edit_end check_mouse()
{
    if (!mouse_present)
        return edit_end::none;
    int col = 0, row = 0;
    if (screen_mouse_releases(0, &col, &row) > 0)
        return edit_end::accept;
    if (screen_mouse_releases(1, &col, &row) > 0)
        return edit_end::cancel;
    return edit_end::none;
}

// Wait for a key without taking it, or for a mouse release. Returns the key
// (0 when the mouse ended the wait, *mouse telling how).
uint16_t wait_first_key(edit_end* mouse)
{
    for (;;) {
        *mouse = check_mouse();
        if (*mouse != edit_end::none)
            return 0;
        if (const uint16_t key = ui_getkey(true))
            return key;
        wait_ms(IDLE_WAIT_MS);
    }
}

int accept(line_editor& e)
{
    if (e.opened_cut && e.text == e.shown_cut) {
        // The value was longer than the field and is left as it was shown:
        // keep all of it rather than store the part that fitted. The result
        // is the length shown, as for any value accepted untouched.
        cursor_shape(CURSOR_HIDDEN);
        return e.len();
    }
    const int typed_len = e.len();
    std::vector<char> result(e.text.begin(), e.text.end());
    result.push_back('\0');
    if (e.has(FIELD_EDIT)) {
        trim_text(result.data());
        if (strcmp(result.data(), e.buf) != 0)
            changes = 1;
    } else if (typed_len != 0) {
        changes = 1;
    }
    memcpy(e.buf, result.data(), strlen(result.data()) + 1);
    cursor_shape(CURSOR_HIDDEN);
    return typed_len;
}

int cancel()
{
    cursor_shape(CURSOR_HIDDEN);
    return -1;
}

bool is_printable_first_key(uint16_t key)
{
    const uint8_t ch = uint8_t(key & 0xFF);
    return (ch >= 0x20 && ch <= 0x7E) || key == KEY_DEL_CODE;
}

}  // namespace

int edit_line(char* buf, int max, int kmode)
{
    line_editor e;
    e.buf = buf;
    e.max = std::clamp(max, 0, EDIT_MAX);
    e.kmode = kmode;
    e.col = con.col;
    e.row = con.row;
    e.attr = con.attr;
    const int view = std::exchange(next_view, 0);
    e.view = view > 0 && view < e.max ? view : 0;

    cursor_shape(cursor_normal);
    discard_mouse_releases();
    // A paste (the terminal's bracketed paste) is typed into this field.
    const paste_scope accept_paste(true);

    if (e.has(FIELD_EDIT)) {
        e.text.assign(buf, strnlen(buf, size_t(e.max)));
        e.opened_cut = buf[e.text.size()] != '\0';
        if (e.opened_cut)
            e.shown_cut = e.text;
        e.pos = e.len();
        show_from(e, 0, 0, make_attr(colour_back, 7));
        place_cursor(e);
        edit_end mouse = edit_end::none;
        const uint16_t key = wait_first_key(&mouse);
        if (mouse == edit_end::accept) {
            cursor_shape(CURSOR_HIDDEN);
            return e.len();
        }
        if (mouse == edit_end::cancel)
            return cancel();
        if (is_printable_first_key(key)) {
            // The first character replaces the old value.
            e.opened_cut = false;
            const int old_len = e.len();
            e.text.clear();
            e.pos = 0;
            show_from(e, 0, old_len, e.attr);
        } else {
            show_from(e, 0, 0, e.attr);
        }
    }
    place_cursor(e);

    for (;;) {
        switch (check_mouse()) {
        case edit_end::accept:
            return accept(e);
        case edit_end::cancel:
            return cancel();
        case edit_end::none:
            break;
        }
        if (!ui_getkey(true)) {
            wait_ms(IDLE_WAIT_MS);
            continue;
        }
        const uint16_t key = ui_getkey(false);
        const uint8_t ch = uint8_t(key & 0xFF);
        if (ch != 0) {
            switch (ch) {
            case 0x0D:  // Enter
                return accept(e);
            case 0x1B:  // ESC
            case 0x03:  // Ctrl-C
                return cancel();
            case 0x08:  // BS
                backspace(e);
                break;
            case 0x18:  // Ctrl-X
                erase_all(e);
                break;
            case 0x19:  // Ctrl-Y
                erase_to_end(e);
                break;
            default:
                type_character(e, ch);
                break;
            }
        } else {
            switch (key >> 8) {
            case 0x53:  // Del
                delete_at_cursor(e);
                break;
            case 0x4B:  // Left
                e.pos = std::max(0, e.pos - 1);
                break;
            case 0x4D:  // Right
                e.pos = std::min(e.len(), e.pos + 1);
                break;
            case 0x47:  // Home
                e.pos = 0;
                break;
            case 0x4F:  // End
                e.pos = e.len();
                break;
            case 0x52:  // Ins
                toggle_insert(e);
                break;
            case 0x3B:  // F1
                show_field_help();
                cursor_shape(e.insert ? CURSOR_INSERT : cursor_normal);
                break;
            default:
                break;
            }
        }
        place_cursor(e);
    }
}

int input_field(int mode, int left, int top, const char* prompt, char* buf, int max, int kmode)
{
    return input_field_scrolled(mode, left, top, prompt, buf, max, max, kmode);
}

int input_field_scrolled(int mode, int left, int top, const char* prompt, char* buf, int max, int shown,
                         int kmode)
{
    if (!prompt)
        prompt = "";
    max = std::clamp(max, 0, EDIT_MAX);
    shown = std::clamp(shown, 1, std::max(1, max));
    const int prompt_len = int(strlen(prompt));
    const int width = (prompt_len ? prompt_len + 6 : 4) + shown;

    mouse_hide();
    if (mode & UI_CENTER_Y)
        top = last_row / 2 - 3;
    if (mode & UI_CENTER_X)
        left = 36 - width / 2;
    // Keep the box and its shadow on the screen where they fit.
    left = std::clamp(left, -4, std::max(-4, SCREEN_COLS - 6 - width));
    top = std::clamp(top, -1, std::max(-1, int(last_row) - 6));

    // Screen under the box and its shadow, 1-based inclusive.
    const int save_left = left + 5, save_top = top + 3;
    const int save_right = std::min(left + width + 6, SCREEN_COLS), save_bottom = top + 6;
    std::vector<uint8_t> saved;
    if (mode & UI_SAVE_UNDER) {
        saved.resize(size_t(save_right - save_left + 1) * size_t(save_bottom - save_top + 1) * 2);
        if (!screen_save_rect(save_left, save_top, save_right, save_bottom, saved.data()))
            saved.clear();
    }

    const uint8_t a_frame = make_attr(colour_high, colour_back);
    const uint8_t a_text = make_attr(colour_text, colour_back);
    const int col0 = left + 4, row0 = top + 2;  // 0-based corner
    const int last = width - 1;
    for (int x = 0; x <= last; ++x) {
        const bool edge = x == 0 || x == last;
        put_cell(col0 + x, row0, edge ? (x == 0 ? CH_TOP_LEFT : CH_TOP_RIGHT) : CH_HORIZONTAL, a_frame);
        put_cell(col0 + x, row0 + 1, edge ? CH_VERTICAL : uint8_t(' '), edge ? a_frame : a_text);
        put_cell(col0 + x, row0 + 2, edge ? (x == 0 ? CH_BOTTOM_LEFT : CH_BOTTOM_RIGHT) : CH_HORIZONTAL,
                 a_frame);
    }
    if (prompt_len) {
        for (int i = 0; i < prompt_len; ++i)
            put_cell(col0 + 2 + i, row0 + 1, uint8_t(prompt[i]), a_text);
        put_cell(col0 + 2 + prompt_len, row0 + 1, ':', a_text);
    }
    if (colour_back == 1) {
        auto darken = [](int col, int row) {
            if (col >= 0 && col < SCREEN_COLS && row >= 0 && row < screen_rows())
                screen_put(col, row, screen_get(col, row).ch, SHADOW_ATTR);
        };
        for (int row = row0 + 1; row <= row0 + 2; ++row) {
            darken(col0 + width, row);
            darken(col0 + width + 1, row);
        }
        for (int col = col0 + 2; col <= col0 + width + 1; ++col)
            darken(col, row0 + 3);
    }

    con_attr(a_text);
    con_gotoxy(prompt_len ? left + prompt_len + 9 : left + 7, top + 4);
    next_view = shown < max ? shown : 0;
    const int result = edit_line(buf, max, kmode);

    if (!saved.empty())
        screen_restore_rect(save_left, save_top, save_right, save_bottom, saved.data());
    mouse_show();
    return result;
}
