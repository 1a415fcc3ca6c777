// SPDX-License-Identifier: MIT
// A long list of 40-column items in the real terminal, for measuring what one
// key press costs on the wire (bench/ui_terminal_bench.sh). ESC leaves.
#include <cstdio>

#include "screen/screen.h"
#include "uifc/list_menu.h"
#include "uifc/uifc.h"

int main() {
    const char* why = nullptr;
    if (!screen_start_terminal(&why)) {
        std::fprintf(stderr, "list_demo: cannot use the terminal: %s\n", why);
        return 1;
    }
    ui_init();
    draw_frame("List benchmark");

    static char texts[LIST_MENU_MAX_ITEMS][OPT_LIST_TEXT_SIZE];
    static const char* items[LIST_MENU_MAX_ITEMS + 1];
    const int count = 300;
    for (int i = 0; i < count; i++) {
        std::snprintf(texts[i], sizeof texts[i], "Item %03d %-31s", i, "of a long list of options");
        items[i] = texts[i];
    }
    items[count] = "";

    int cur = 0;
    int bar = 0;
    while (list_menu(UI_CENTER_X | UI_CENTER_Y | UI_SAVE_UNDER, 0, 0, 44, &cur, &bar, "Long List",
                     items) >= 0) {
    }
    ui_bail();
    screen_stop();
    return 0;
}
