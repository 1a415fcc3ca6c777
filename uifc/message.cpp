// The one-button message box.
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
