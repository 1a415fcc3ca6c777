// SPDX-License-Identifier: MIT
// Context help: the full-width help window for the help key in force.
//
// The help files are plain host files (their paths are set by the program at
// start-up from its own location), read with the C library's stdio; anything
// but a regular file under their names counts as missing:
//   index (help_ixb_path): 18-byte records, no header, little-endian:
//     12 bytes module name (NUL-padded; 12 characters have no terminator),
//     16-bit line number, signed 32-bit offset into the data file;
//   data (help_dat_path): NUL-terminated texts at those offsets.
// Text mark-up: 0x01 toggles highlight, 0x02 toggles inverse (over
// highlight), LF continues at the start of the next row, CR takes one blank
// cell; these take no cell themselves.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "uifc/uifc.h"

const char* help_module = nullptr;
uint16_t help_line = 0;
const char* help_text = nullptr;
std::string help_dat_path;
std::string help_ixb_path;

namespace {

constexpr int HELP_LEFT = 3, HELP_TOP = 3, HELP_RIGHT = 78, HELP_BOTTOM = 23;
constexpr int HELP_WIDTH = HELP_RIGHT - HELP_LEFT + 1;    // 76
constexpr int HELP_HEIGHT = HELP_BOTTOM - HELP_TOP + 1;  // 21
constexpr unsigned HELP_WINDOW_BYTES = HELP_WIDTH * HELP_HEIGHT * 2;  // 3192
// The screen under the window: rows 1-25 of any screen, which covers it.
constexpr int SAVED_ROWS = 25;
constexpr unsigned SCREEN_SAVE_BYTES = SCREEN_COLS * SAVED_ROWS * 2;  // 4000
constexpr size_t HELP_TEXT_MAX = 4000;
// The text area inside the window (0-based window coordinates).
constexpr int TEXT_TOP = 2, TEXT_LEFT = 2;
constexpr int TEXT_BOTTOM = TEXT_TOP + HELP_TEXT_ROWS - 1;   // 19
constexpr int TEXT_RIGHT = TEXT_LEFT + HELP_TEXT_COLS - 1;   // 74

struct file_closer {
    void operator()(FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// Opens a help file for reading, or gives null. Only a regular file is
// taken: a named pipe or a device put in its place would otherwise block the
// help key for good (O_NONBLOCK keeps the open itself from waiting).
file_ptr open_help_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE* f = ::fdopen(fd, "rb");
    if (!f)
        ::close(fd);
    return file_ptr(f);
}

std::string error_no_index()
{
    char text[600];
    std::snprintf(text, sizeof text, "\x02 ERROR \x02 Cannot open help index:\r\n          %s",
                  help_ixb_path.c_str());
    return text;
}

std::string error_no_key(const char* module)
{
    char text[600];
    std::snprintf(text, sizeof text, "\x02 ERROR \x02 Cannot locate help key (%s:%u) in:\r\n         %s",
                  module, unsigned(help_line), help_ixb_path.c_str());
    return text;
}

std::string error_no_data()
{
    char text[600];
    std::snprintf(text, sizeof text, "\x02 ERROR \x02 Cannot open help file:\r\n          %s",
                  help_dat_path.c_str());
    return text;
}

// Look the help key up in the index. Returns false when the file cannot be
// opened; *found tells whether a record matched (the first one wins).
bool find_help_offset(const char* module, bool* found, int32_t* offset)
{
    *found = false;
    file_ptr index = open_help_file(help_ixb_path);
    if (!index)
        return false;
    uint8_t record[HELP_INDEX_RECORD];
    while (std::fread(record, 1, sizeof record, index.get()) == sizeof record) {
        char name[13] = {};
        std::memcpy(name, record, 12);
        const unsigned line = record[12] | (record[13] << 8);
        if (line == help_line && strcasecmp(name, module) == 0) {
            *offset = int32_t(uint32_t(record[14]) | (uint32_t(record[15]) << 8) |
                              (uint32_t(record[16]) << 16) | (uint32_t(record[17]) << 24));
            *found = true;
            break;
        }
    }
    return true;
}

// Lay text into the window cells (76 x 21, two bytes per cell) from row 2,
// column 2. Lines are not wrapped; what does not fit the text area is cut.
void lay_out_text(uint8_t* window, const std::string& text)
{
    bool highlight = false, inverse = false;
    int row = TEXT_TOP, col = TEXT_LEFT;
    for (const char ch : text) {
        const uint8_t c = uint8_t(ch);
        if (c == 0x01) {
            highlight = !highlight;
        } else if (c == 0x02) {
            inverse = !inverse;
        } else if (c == '\n') {
            row++;
            col = TEXT_LEFT;
        } else if (c == '\r') {
            col++;
        } else {
            if (row <= TEXT_BOTTOM && col <= TEXT_RIGHT) {
                const uint8_t attr = inverse     ? make_attr(colour_back, colour_inactive)
                                     : highlight ? make_attr(colour_high, colour_back)
                                                 : make_attr(colour_text, colour_back);
                uint8_t* cell = window + (row * HELP_WIDTH + col) * 2;
                cell[0] = c;
                cell[1] = attr;
            }
            col++;
        }
    }
}

void draw_caption_row(uint8_t* row_cells, uint8_t left, int lead, const char* caption, int trail,
                      uint8_t right, uint8_t attr)
{
    int col = 0;
    auto put = [&](uint8_t ch) {
        row_cells[col * 2] = ch;
        row_cells[col * 2 + 1] = attr;
        col++;
    };
    put(left);
    for (int i = 0; i < lead; i++)
        put(0xC4);
    put(0xB4);
    for (const char* p = caption; *p; p++)
        put(uint8_t(*p));
    put(0xC3);
    for (int i = 0; i < trail; i++)
        put(0xC4);
    put(right);
}

// The lower border's caption: what dismisses the window, and in an input
// field the editing keys that are named nowhere else on the screen.
constexpr const char* DISMISS_CAPTION = " Hit any key to continue ";
constexpr const char* FIELD_CAPTION = " Ctrl-X empties  Ctrl-Y cuts  Ins insert/overwrite  Any key goes on ";

void build_window(uint8_t* window, const char* caption = DISMISS_CAPTION)
{
    const uint8_t attr = make_attr(colour_high, colour_back);
    for (int i = 0; i < HELP_WIDTH * HELP_HEIGHT; i++) {
        window[2 * i] = ' ';
        window[2 * i + 1] = attr;
    }
    draw_caption_row(window, 0xDA, 29, " Online Help ", 30, 0xBF, attr);
    for (int row = 1; row < HELP_HEIGHT - 1; row++) {
        window[(row * HELP_WIDTH) * 2] = 0xB3;
        window[(row * HELP_WIDTH + HELP_WIDTH - 1) * 2] = 0xB3;
    }
    const int room = HELP_WIDTH - 4 - int(std::strlen(caption));  // corners and tees
    draw_caption_row(window + (HELP_HEIGHT - 1) * HELP_WIDTH * 2, 0xC0, room / 2, caption, room - room / 2, 0xD9,
                     attr);
}

// Wait for a key (taken) or a left or right mouse button release.
void wait_for_dismissal()
{
    for (;;) {
        int col = 0, row = 0;
        if (mouse_present && (screen_mouse_releases(0, &col, &row) > 0 ||
                              screen_mouse_releases(1, &col, &row) > 0))
            return;
        if (con_inkey(true)) {
            con_inkey(false);
            return;
        }
        wait_ms(1);
    }
}

}  // namespace
bool help_index_in(const std::string& dir)
{
    const file_ptr index = open_help_file(dir + "BCONHELP.IXB");
    return index != nullptr;
}

std::string help_lookup()
{
    if (help_text)
        return help_text;
    const char* module = help_module ? help_module : "";
    bool found = false;
    int32_t offset = 0;
    if (!find_help_offset(module, &found, &offset))
        return error_no_index();
    if (!found)
        return error_no_key(module);

    file_ptr data = open_help_file(help_dat_path);
    if (!data)
        return error_no_data();
    char text[HELP_TEXT_MAX + 1] = {};
    // An offset outside the file gives an empty text.
    if (offset < 0 || std::fseek(data.get(), offset, SEEK_SET) != 0)
        return std::string();
    const size_t n = std::fread(text, 1, HELP_TEXT_MAX, data.get());
    text[n] = '\0';
    return text;  // ends at the first NUL
}

namespace {

void draw_window(const std::string& text, const char* caption)
{
    uint8_t window[HELP_WINDOW_BYTES];
    build_window(window, caption);
    lay_out_text(window, text);
    screen_restore_rect(HELP_LEFT, HELP_TOP, HELP_RIGHT, HELP_BOTTOM, window);
}

void show_help_window(const char* caption)
{
    // A paste neither dismisses the help nor reaches the field under it.
    const paste_scope no_paste(false);
    const uint16_t old_shape = screen_cursor_shape();
    cursor_shape(CURSOR_HIDDEN);

    std::unique_ptr<uint8_t[]> saved(new (std::nothrow) uint8_t[SCREEN_SAVE_BYTES]);
    if (!saved) {
        lprintf("UIFC: error allocating %u bytes\r\n", SCREEN_SAVE_BYTES);
        cursor_shape(old_shape);
        return;
    }

    mouse_hide();
    screen_save_rect(1, 1, SCREEN_COLS, SAVED_ROWS, saved.get());
    draw_window(help_lookup(), caption);
    mouse_show();

    wait_for_dismissal();

    mouse_hide();
    screen_restore_rect(1, 1, SCREEN_COLS, SAVED_ROWS, saved.get());
    mouse_show();
    cursor_shape(old_shape);
}

}  // namespace

void help_draw_window(const std::string& text) { draw_window(text, DISMISS_CAPTION); }

void show_help() { show_help_window(DISMISS_CAPTION); }

void show_field_help() { show_help_window(FIELD_CAPTION); }
