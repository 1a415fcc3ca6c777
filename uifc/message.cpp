// SPDX-License-Identifier: MIT
// The one-button message box, and a framed box for a longer message.
#include <algorithm>
#include <string>
#include <vector>

#include "uifc/list_menu.h"
#include "uifc/uifc.h"

namespace {
bool message_showing = false;  // a message box is on screen
}

int show_message(const char* text)
{
    // Called again from the help of a message box: nothing to show.
    if (message_showing)
        return -1;
    message_showing = true;
    const uint8_t old_level = window_level;
    if (slots_in_use != 0)
        window_level++;

    static const char* const items[] = {"OK", ""};
    int cur = 0;
    const int result =
        list_menu(UI_SAVE_UNDER | UI_CENTER_X | UI_CENTER_Y, 0, 0, 0, &cur, nullptr, text, items);

    window_level = old_level;
    message_showing = false;
    return result;
}

// ---- A longer message ---------------------------------------------------------

namespace {

// The longest text show_message's title holds whole.
constexpr size_t TITLE_TEXT_MAX = 64;
// Lines of the long box: at most this wide, and this many.
constexpr size_t LONG_LINE_MAX = 70;
constexpr size_t LONG_LINES_MAX = 16;

// The text in lines of at most LONG_LINE_MAX characters, broken at blanks
// (a word longer than a line is cut) and at each '\n'.
std::vector<std::string> wrap_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size() && lines.size() < LONG_LINES_MAX) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string rest = text.substr(start, end - start);
        do {
            size_t cut = rest.size();
            if (cut > LONG_LINE_MAX) {
                cut = rest.rfind(' ', LONG_LINE_MAX);
                if (cut == std::string::npos || cut == 0)
                    cut = LONG_LINE_MAX;
            }
            lines.push_back(rest.substr(0, cut));
            rest.erase(0, cut);
            while (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
        } while (!rest.empty() && lines.size() < LONG_LINES_MAX);
        start = end + 1;
    }
    return lines;
}

}  // namespace

void show_long_message(const std::string& text)
{
    if (text.size() <= TITLE_TEXT_MAX && text.find('\n') == std::string::npos) {
        show_message(text.c_str());
        return;
    }
    const std::vector<std::string> lines = wrap_lines(text);
    size_t longest = 0;
    for (const std::string& line : lines)
        longest = std::max(longest, line.size());
    static const char caption[] = " Hit any key ";
    const int width = int(std::max(longest, sizeof caption)) + 4;
    const int height = int(lines.size()) + 2;
    const int left = (SCREEN_COLS - width) / 2 + 1;  // 1-based, as the rectangles are
    const int top = std::max(2, (int(last_row) + 1 - height) / 2 + 1);
    const int right = left + width - 1, bottom = std::min(top + height - 1, int(last_row));

    std::vector<uint8_t> saved(size_t(width) * size_t(bottom - top + 1) * 2);
    mouse_hide();
    const bool have_saved = screen_save_rect(left, top, right, bottom, saved.data());
    const uint8_t frame = make_attr(colour_high, colour_back);
    const uint8_t body = make_attr(colour_text, colour_back);
    for (int row = top; row <= bottom; ++row) {
        const bool edge = row == top || row == bottom;
        for (int col = left; col <= right; ++col) {
            uint8_t ch = edge ? 0xCD : ' ';
            if (col == left)
                ch = row == top ? 0xC9 : row == bottom ? 0xC8 : 0xBA;
            else if (col == right)
                ch = row == top ? 0xBB : row == bottom ? 0xBC : 0xBA;
            screen_put(col - 1, row - 1, ch, col == left || col == right || edge ? frame : body);
        }
    }
    for (size_t i = 0; i < lines.size() && top + 1 + int(i) < bottom; ++i)
        for (size_t c = 0; c < lines[i].size(); ++c)
            screen_put(left + 1 + int(c), top + int(i), uint8_t(lines[i][c]), body);
    const int caption_at = left - 1 + (width - int(sizeof caption - 1)) / 2;
    for (size_t c = 0; c + 1 < sizeof caption; ++c)
        screen_put(caption_at + int(c), bottom - 1, uint8_t(caption[c]), frame);
    mouse_show();
    screen_refresh();

    // A key (taken) or a mouse button release ends it; a paste does not.
    const paste_scope no_paste(false);
    for (;;) {
        int col = 0, row = 0;
        if (mouse_present && (screen_mouse_releases(0, &col, &row) > 0 || screen_mouse_releases(1, &col, &row) > 0))
            break;
        if (con_inkey(true)) {
            con_inkey(false);
            break;
        }
        screen_refresh();
        screen_wait_input(1000);
    }
    mouse_hide();
    if (have_saved)
        screen_restore_rect(left, top, right, bottom, saved.data());
    mouse_show();
    screen_refresh();
}
