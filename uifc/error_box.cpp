// SPDX-License-Identifier: MIT
#include "uifc/error_box.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dosfs/dosfs.h"
#include "uifc/uifc.h"

namespace {

// The box spans columns 5 to 75 and rows 4 to the last work row; a line is
// cut at its right edge so that nothing is written outside the saved part.
constexpr int ERROR_BOX_LEFT = 5;
constexpr int ERROR_BOX_RIGHT = 75;
constexpr int ERROR_BOX_TOP = 4;

void error_line(int row, const std::string& text) {
    con_gotoxy(ERROR_BOX_LEFT, row);
    std::string cut = text.substr(0, ERROR_BOX_RIGHT - ERROR_BOX_LEFT + 1);
    lputs(cut.c_str());
}

// The highest save slot no window holds, or -1. The box takes the highest so
// that the levels the menus count up from 0 stay free.
int free_save_slot() {
    for (int level = UI_SAVE_SLOTS - 1; level >= 0; --level)
        if (!save_slots[level].buf) return level;
    return -1;
}

// The screen under the box: a free save slot, or a buffer of its own when
// every slot is taken (an error can come up at any depth of windows).
class saved_under_box {
public:
    saved_under_box() {
        level_ = free_save_slot();
        if (level_ >= 0) {
            if (save_window(level_, ERROR_BOX_LEFT, ERROR_BOX_TOP, ERROR_BOX_RIGHT, last_row)) return;
            level_ = -1;
        }
        cells_.resize(size_t((ERROR_BOX_RIGHT - ERROR_BOX_LEFT + 1) * (last_row - ERROR_BOX_TOP + 1) * 2));
        have_cells_ = screen_save_rect(ERROR_BOX_LEFT, ERROR_BOX_TOP, ERROR_BOX_RIGHT, last_row, cells_.data());
    }
    ~saved_under_box() {
        if (level_ >= 0)
            restore_window(level_);
        else if (have_cells_)
            screen_restore_rect(ERROR_BOX_LEFT, ERROR_BOX_TOP, ERROR_BOX_RIGHT, last_row, cells_.data());
    }
    saved_under_box(const saved_under_box&) = delete;
    saved_under_box& operator=(const saved_under_box&) = delete;

private:
    int level_ = -1;
    std::vector<uint8_t> cells_;
    bool have_cells_ = false;
};

}  // namespace

void draw_error_report(int line, const char* module, const char* action, const char* object,
                       unsigned long access, const char* reason) {
    access &= 0xFFFFFFFFul;
    char buf[160];
    std::snprintf(buf, sizeof buf, "ERROR -     line: %d", line);
    error_line(5, buf);
    error_line(6, std::string("            file: ") + (module ? module : ""));
    error_line(7, std::string("          action: ") + (action ? action : ""));
    // A host path reads the host's way; a path from the files as stored.
    error_line(8, std::string("          object: ") + dos_display_path(object ? object : ""));
    std::snprintf(buf, sizeof buf, "          access: %lu (%lx)", access, access);
    error_line(9, buf);
    int row = 10;
    if (reason && *reason) error_line(row++, std::string("          reason: ") + reason);
    error_line(row, "<Hit any key>");
}

void error_report_text(int line, const char* module, const char* action, const char* object,
                       unsigned long access, const char* reason) {
    mouse_hide();
    {
        saved_under_box saved;
        draw_error_report(line, module, action, object, access, reason);
        mouse_show();
        screen_refresh();
        ui_getkey(false);
        mouse_hide();
    }
    mouse_show();
    screen_refresh();
}
