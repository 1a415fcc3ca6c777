// The terminal backend (ncursesw). Being written; until then it reports that
// no terminal can be used.
#include "screen/screen.h"

bool screen_start_terminal(const char** why) {
    if (why != nullptr) *why = "terminal display not available in this build";
    return false;
}
