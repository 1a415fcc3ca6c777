// SPDX-License-Identifier: MIT
// What the cell model needs from a display backend (internal to screen/).
#pragma once

#include <cstdint>
#include <ctime>

#include "screen/screen.h"

struct screen_backend {
    void (*refresh)();
    uint16_t (*key)(bool peek);
    bool (*wait_input)(int timeout_ms);
    bool (*mouse_present)();
    void (*mouse_show)(bool visible);
    screen_mouse_state (*mouse)();
    int (*mouse_releases)(int button, int* col, int* row);
    time_t (*time_now)();
    uint64_t (*ticks_ms)();
    void (*stop)();
    void (*suspend)();  // may be null
    void (*resume)();
    void (*bell)();  // may be null
    int (*fit_rows)() = nullptr;      // the display's rows; null: the model's
    int (*shown_rows)() = nullptr;    // model rows the display shows; null: all
    bool (*key_pasted)() = nullptr;   // the key returned last came from a paste; null: never
    void (*rows_changed)() = nullptr; // the model's rows changed (screen_set_rows); may be null
};

// Make a backend the active one (null: none), stopping the previous one.
// The model is reset to rows x 80 blanks in attribute 7.
void screen_attach(const screen_backend* backend, int rows, int video_mode);
// Forget the active backend without calling its stop (it stopped itself).
void screen_detach();

// Direct access to the model for the backends.
const screen_cell* screen_model_row(int row);
