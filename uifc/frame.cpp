// SPDX-License-Identifier: MIT
// Start and end of the interface library, the screen frame (title line with
// clock, backdrop, bottom key line), the pop-up notice, the screen-save slots
// of the windows and small console services.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "uifc/uifc.h"
#include "dosfs/dosfs.h"

uint8_t colour_high = 14;
uint8_t colour_text = 15;
uint8_t colour_back = 1;
uint8_t colour_inactive = 3;
uint8_t last_row = 24;
uint8_t backdrop[BACKDROP_CELLS * 2];
uint8_t window_level = 0;
save_slot save_slots[UI_SAVE_SLOTS];
uint8_t slots_in_use = 0;
bool mouse_present = false;
uint16_t cursor_normal = CURSOR_NORMAL;
uint8_t changes = 0;
bool show_free_memory = false;

namespace {

bool clock_drawn = false;
time_t clock_last = 0;
bool frame_drawn = false;
uint8_t key_line_keys = 0;  // the key set the key line shows

constexpr int NOTICE_LEFT = 28, NOTICE_TOP = 12, NOTICE_RIGHT = 53, NOTICE_BOTTOM = 14;
constexpr int NOTICE_WIDTH = NOTICE_RIGHT - NOTICE_LEFT + 1;
constexpr int NOTICE_TEXT_MAX = 23;
uint8_t notice_save[NOTICE_WIDTH * 3 * 2];
bool notice_saved = false;

uint8_t title_attr() { return make_attr(colour_back, colour_inactive); }

// Write text at 0-based col, row in one attribute, cut at the right edge of
// the screen. Returns the column after the text.
int put_text(int col, int row, const char* text, uint8_t attr)
{
    for (; *text && col < SCREEN_COLS; text++, col++)
        screen_put(col, row, uint8_t(*text), attr);
    return col;
}

void clear_row(int row, int from_col, uint8_t attr)
{
    for (int c = from_col; c < SCREEN_COLS; c++)
        screen_put(c, row, ' ', attr);
}

void fill_backdrop()
{
    const uint8_t attr = make_attr(colour_inactive, colour_back);
    for (int i = 0; i < BACKDROP_CELLS; i++) {
        backdrop[2 * i] = 0xB0;
        backdrop[2 * i + 1] = attr;
    }
}

void choose_colours()
{
    if (screen_video_mode() == VIDEO_MODE_MONO) {
        colour_back = 0;
        colour_high = 15;
        colour_text = 7;
        colour_inactive = 7;
    } else {
        colour_back = 1;
        colour_high = 14;
        colour_text = 15;
        colour_inactive = 3;
    }
}

// The part of a 1-based rectangle that lies on the screen; false when none.
bool clip_to_screen(int& left, int& top, int& right, int& bottom)
{
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, SCREEN_COLS);
    bottom = std::min(bottom, screen_rows());
    return left <= right && top <= bottom;
}

// Write a slot's saved screen back; down to last_row at most when the screen
// has lost rows since it was saved.
void restore_slot(const save_slot& slot)
{
    int bottom = std::min(int(slot.bottom), screen_rows());
    if (slot.saved_last_row > last_row)
        bottom = std::min(bottom, int(last_row));
    if (bottom >= slot.top)
        screen_restore_rect(slot.left, slot.top, slot.right, bottom, slot.buf);
}

void free_slot(save_slot& slot)
{
    delete[] slot.buf;
    slot = save_slot{};
}

}  // namespace

// ---- Start and end ---------------------------------------------------------

void ui_init()
{
    if (screen_video_mode() == VIDEO_MODE_MONO) {
        cursor_normal = 0x0B0C;
    } else {
        cursor_normal = screen_cursor_shape();
        // Started with the cursor hidden (a restart of the library): the
        // editing cursor must still show.
        if (cursor_normal == CURSOR_HIDDEN)
            cursor_normal = CURSOR_NORMAL;
    }

    const int rows = con_init(CON_SETUP_TAB_EXPAND);  // all rows
    last_row = uint8_t(rows - 1);
    lputc('\f');
    if (rows > SCREEN_MAX_ROWS) {
        static const char message[] = "\aUIFC: Can't operate in video modes beyond 80x50\r\n";
        lputs(message);
        screen_stop();
        std::fputs(message + 1, stderr);
        std::exit(1);
    }

    // A terminal too small to show the screen may be left with ESC only
    // while no edit waits to be saved.
    screen_set_quit_check([] { return changes == 0; });
    mouse_present = screen_mouse_present();
    mouse_show();
    cursor_shape(CURSOR_HIDDEN);
    choose_colours();
    fill_backdrop();
    clock_drawn = false;
}

void ui_bail()
{
    mouse_hide();
    con_init(uint16_t(last_row + 1));
    cursor_shape(cursor_normal);
    con_attr(7);
    lputc('\f');
    for (save_slot& slot : save_slots)
        free_slot(slot);
    slots_in_use = 0;
    frame_drawn = false;
    screen_refresh();
}

// ---- The frame -------------------------------------------------------------

void draw_frame(const char* title)
{
    clear_row(0, 0, title_attr());
    put_text(2, 0, title, title_attr());
    clock_drawn = false;  // the title line lost the clock

    con_init(last_row);
    paint_backdrop(1, 2, SCREEN_COLS, last_row);
    clear_row(last_row, 0, title_attr());
    frame_drawn = true;
}

bool ui_follow_screen()
{
    const int rows = screen_fit_rows();
    if (!frame_drawn || rows == screen_rows())
        return false;
    const int old_key_row = last_row;  // 0-based row of the key line
    screen_set_rows(rows);
    last_row = uint8_t(rows - 1);
    // The console window ends above the key line, as draw_frame left it.
    con.bottom = uint8_t(last_row - 1);
    con.row = std::min(con.row, con.bottom);
    if (last_row > old_key_row)
        paint_backdrop(1, old_key_row + 1, SCREEN_COLS, last_row);
    bottom_line(key_line_keys);
    return true;
}

void bottom_line(uint8_t keys)
{
    const uint8_t key_attr = title_attr();
    const uint8_t label_attr = make_attr(0, colour_inactive);
    struct key_label {
        uint8_t bit;  // 0: always shown
        const char* key;
        const char* label;
    };
    static const key_label entries[] = {
        {0, "F1 ", "Help  "},
        {BOTTOM_REVIEW, "F2 ", "Review Changes  "},
        {BOTTOM_GET, "F5 ", "Get Item  "},
        {BOTTOM_PUT, "F6 ", "Put Item  "},
        {BOTTOM_INS, "INS ", "Add Item  "},
        {BOTTOM_DEL, "DEL ", "Delete Item  "},
        {0, "ESC ", "Exit"},
    };
    key_line_keys = keys;
    const int row = last_row;
    int col = 3;
    for (const key_label& e : entries) {
        if (e.bit && !(keys & e.bit))
            continue;
        col = put_text(col, row, e.key, key_attr);
        col = put_text(col, row, e.label, label_attr);
    }
    clear_row(row, col, label_attr);
}

std::string clock_text(time_t t)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm tm {};
    if (!localtime_r(&t, &tm))
        return std::string();
    int hour = tm.tm_hour % 12;
    if (hour == 0)
        hour = 12;
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %4d %02d:%02d %s", DAY_NAMES[tm.tm_wday % 7],
                  months[tm.tm_mon % 12], tm.tm_mday, tm.tm_year + 1900, hour, tm.tm_min,
                  tm.tm_hour < 12 ? "am" : "pm");
    return text;
}

namespace {

constexpr int CLOCK_COL = 54;

// The terminal does not show the bottom key line (a 24-row terminal shows
// the title line and the work area of a 25-row screen).
bool key_line_hidden() { return screen_shown_rows() <= last_row; }

// "12:00 pm": the time alone, beside the keys.
std::string short_clock_text(time_t t)
{
    const std::string full = clock_text(t);
    return full.size() > 8 ? full.substr(full.size() - 8) : full;
}

// Where the key line is not shown, the title line names the two keys that
// always work, F1 and ESC, in the key line's colours, and the time.
void draw_title_keys(time_t now)
{
    const uint8_t key_attr = title_attr();
    const uint8_t label_attr = make_attr(0, colour_inactive);
    int col = put_text(CLOCK_COL, 0, "F1 ", key_attr);
    col = put_text(col, 0, "Help  ", label_attr);
    col = put_text(col, 0, "ESC ", key_attr);
    col = put_text(col, 0, "Exit ", label_attr);
    put_text(col, 0, short_clock_text(now).c_str(), title_attr());
}

bool clock_with_keys = false;  // the title line shows the keys with the time

}  // namespace

void clock_refresh()
{
    // Redrawn when the minute shown changes, so the clock is never a minute
    // behind, and at most once a minute however often it is called; at once
    // when the key line goes out of view or comes back.
    const time_t now = screen_time();
    const bool with_keys = key_line_hidden();
    if (clock_drawn && now / 60 == clock_last / 60 && with_keys == clock_with_keys)
        return;
    clear_row(0, CLOCK_COL, title_attr());
    if (with_keys)
        draw_title_keys(now);
    else
        put_text(CLOCK_COL, 0, clock_text(now).c_str(), title_attr());
    clock_last = now;
    clock_drawn = true;
    clock_with_keys = with_keys;
}

void paint_backdrop(int left, int top, int right, int bottom)
{
    if (!clip_to_screen(left, top, right, bottom))
        return;
    screen_restore_rect(left, top, right, bottom, backdrop);
}

// ---- Pop-up notice ---------------------------------------------------------

void popup_notice(const char* text)
{
    if (!text) {
        if (notice_saved)
            screen_restore_rect(NOTICE_LEFT, NOTICE_TOP, NOTICE_RIGHT, NOTICE_BOTTOM, notice_save);
        notice_saved = false;
        return;
    }
    mouse_hide();
    notice_saved =
        screen_save_rect(NOTICE_LEFT, NOTICE_TOP, NOTICE_RIGHT, NOTICE_BOTTOM, notice_save);

    const uint8_t attr = make_attr(colour_high, colour_back);
    uint8_t box[NOTICE_WIDTH * 3 * 2];
    auto put = [&](int col, int row, uint8_t ch, uint8_t a) {
        box[(row * NOTICE_WIDTH + col) * 2] = ch;
        box[(row * NOTICE_WIDTH + col) * 2 + 1] = a;
    };
    for (int col = 0; col < NOTICE_WIDTH; col++) {
        put(col, 0, 0xC4, attr);
        put(col, 1, ' ', attr);
        put(col, 2, 0xC4, attr);
    }
    put(0, 0, 0xDA, attr);
    put(NOTICE_WIDTH - 1, 0, 0xBF, attr);
    put(0, 1, 0xB3, attr);
    put(NOTICE_WIDTH - 1, 1, 0xB3, attr);
    put(0, 2, 0xC0, attr);
    put(NOTICE_WIDTH - 1, 2, 0xD9, attr);

    // Longer texts are cut so that they stay inside the box.
    const int len = int(std::min(std::strlen(text), size_t(NOTICE_TEXT_MAX)));
    const int start = 30 + (NOTICE_TEXT_MAX - len) / 2 - NOTICE_LEFT;
    for (int i = 0; i < len; i++)
        put(start + i, 1, uint8_t(text[i]), uint8_t(attr | 0x80));

    screen_restore_rect(NOTICE_LEFT, NOTICE_TOP, NOTICE_RIGHT, NOTICE_BOTTOM, box);
    mouse_show();
}

// ---- Screen-save slots -----------------------------------------------------

bool save_window(int level, int left, int top, int right, int bottom)
{
    level = std::clamp(level, 0, UI_SAVE_SLOTS - 1);
    if (!clip_to_screen(left, top, right, bottom))
        return true;  // nothing of the window is on the screen
    save_slot& slot = save_slots[level];
    if (slot.buf) {
        if (slot.left == left && slot.top == top && slot.right == right && slot.bottom == bottom)
            return true;
        restore_slot(slot);
        free_slot(slot);
        slots_in_use--;
    }
    const unsigned size = unsigned((right - left + 1) * (bottom - top + 1) * 2);
    uint8_t* buf = new (std::nothrow) uint8_t[size];
    if (!buf) {
        lprintf("UIFC: error allocating %u bytes.", size);
        return false;
    }
    screen_save_rect(left, top, right, bottom, buf);
    slot.left = uint8_t(left);
    slot.top = uint8_t(top);
    slot.right = uint8_t(right);
    slot.bottom = uint8_t(bottom);
    slot.buf = buf;
    slot.saved_last_row = last_row;
    slots_in_use++;
    return true;
}

void restore_window(int level)
{
    level = std::clamp(level, 0, UI_SAVE_SLOTS - 1);
    save_slot& slot = save_slots[level];
    if (!slot.buf)
        return;
    restore_slot(slot);
    free_slot(slot);
    slots_in_use--;
}

// ---- Small services --------------------------------------------------------

int lprintf(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return 0;
    lputs(text);
    return std::min(n, int(sizeof text) - 1);
}

int trim_text(char* text)
{
    if (char* tab = std::strchr(text, '\t'))
        *tab = '\0';
    size_t len = std::strlen(text);
    while (len > 0 && uint8_t(text[len - 1]) <= ' ')
        text[--len] = '\0';
    return int(len);
}

void mouse_hide()
{
    if (mouse_present)
        screen_mouse_show(false);
}

void mouse_show()
{
    if (mouse_present)
        screen_mouse_show(true);
}

void cursor_shape(uint16_t shape) { screen_set_cursor_shape(shape); }
