// SPDX-License-Identifier: MIT
// The cell model and the dispatch to the active display backend.
#include <poll.h>

#include <chrono>
#include <cstring>

#include "screen/backend.h"
#include "screen/screen.h"

namespace {

// The blank cell, a space in attribute 7; it fills new and cleared rows and is what screen_get
// returns for a position off the screen.
constexpr screen_cell BLANK = {0x20, 0x07};

// The one model every drawing call writes to. cells has room for SCREEN_MAX_ROWS, but only the
// first rows entries are in use. The cursor position is stored as given, without clamping.
struct screen_model {
    int rows = SCREEN_MIN_ROWS;
    int video_mode = VIDEO_MODE_COLOUR;
    screen_cell cells[SCREEN_MAX_ROWS][SCREEN_COLS];
    int cursor_col = 0;
    int cursor_row = 0;
    uint16_t cursor_shape = CURSOR_NORMAL;
};

// Blanked during static initialisation, so reads made before any screen_attach already see spaces.
screen_model model = [] {
    screen_model m;
    for (auto& row : m.cells)
        for (auto& cell : row) cell = BLANK;
    return m;
}();

// The backend that calls are passed to. While it is null, each dispatcher below falls back to a
// default: model values, 0, a plain sleep or the system clock.
const screen_backend* active = nullptr;

// 0-based, and checked against the model's current rows rather than SCREEN_MAX_ROWS.
bool on_screen(int col, int row) {
    return col >= 0 && col < SCREEN_COLS && row >= 0 && row < model.rows;
}

// A 1-based inclusive rectangle that lies wholly on the screen.
bool valid_rect(int left, int top, int right, int bottom) {
    // No clipping here: on 25 rows, (1,1,80,25) passes, while a left of 0 or a right of 81 fails
    // the whole call.
    return left >= 1 && top >= 1 && left <= right && top <= bottom && right <= SCREEN_COLS &&
           bottom <= model.rows;
}

// Clip a 0-based inclusive rectangle to the screen; false when nothing is left.
bool clip_rect(int* left, int* top, int* right, int* bottom) {
    // Only edges past the screen are pulled in. A rectangle wholly off the screen, such as left
    // 90, keeps left 90 against right 79 and returns false.
    if (*left < 0) *left = 0;
    if (*top < 0) *top = 0;
    if (*right >= SCREEN_COLS) *right = SCREEN_COLS - 1;
    if (*bottom >= model.rows) *bottom = model.rows - 1;
    return *left <= *right && *top <= *bottom;
}

// The caller has already clipped: row and columns must be in range.
void fill_row(int row, int left, int right, uint8_t attr) {
    for (int col = left; col <= right; ++col) model.cells[row][col] = {0x20, attr};
}

}  // namespace

// The previous backend is stopped only when it differs from the new one, so attaching the same
// backend again does not stop it. All SCREEN_MAX_ROWS rows are blanked, not just the first rows,
// and the cursor goes home with the normal shape.
void screen_attach(const screen_backend* backend, int rows, int video_mode) {
    if (active != nullptr && active != backend && active->stop != nullptr) active->stop();
    active = backend;
    if (rows < SCREEN_MIN_ROWS) rows = SCREEN_MIN_ROWS;
    if (rows > SCREEN_MAX_ROWS) rows = SCREEN_MAX_ROWS;
    model.rows = rows;
    model.video_mode = video_mode;
    for (auto& row : model.cells)
        for (auto& cell : row) cell = BLANK;
    model.cursor_col = 0;
    model.cursor_row = 0;
    model.cursor_shape = CURSOR_NORMAL;
}

// Forgets the backend without calling its stop.
void screen_detach() { active = nullptr; }

// No range check: row must lie in 0..SCREEN_MAX_ROWS-1, and the pointer gives SCREEN_COLS cells.
const screen_cell* screen_model_row(int row) { return model.cells[row]; }

// active is cleared before stop runs, so a second screen_stop does nothing, and screen calls made
// from inside stop find no backend.
void screen_stop() {
    const screen_backend* b = active;
    active = nullptr;
    if (b != nullptr && b->stop != nullptr) b->stop();
}

bool screen_started() { return active != nullptr; }

void screen_suspend() {
    if (active != nullptr && active->suspend != nullptr) active->suspend();
}

void screen_resume() {
    if (active != nullptr && active->resume != nullptr) active->resume();
}

int screen_rows() { return model.rows; }

// The backend's count is clamped, so a 24-row terminal yields 25.
int screen_fit_rows() {
    if (active == nullptr || active->fit_rows == nullptr) return model.rows;
    int rows = active->fit_rows();
    if (rows < SCREEN_MIN_ROWS) rows = SCREEN_MIN_ROWS;
    if (rows > SCREEN_MAX_ROWS) rows = SCREEN_MAX_ROWS;
    return rows;
}

void screen_set_rows(int rows) {
    if (rows < SCREEN_MIN_ROWS) rows = SCREEN_MIN_ROWS;
    if (rows > SCREEN_MAX_ROWS) rows = SCREEN_MAX_ROWS;
    if (rows == model.rows) return;
    // Only rows coming into use are blanked. Rows dropped by a shrink therefore come back blank
    // when the model grows again.
    for (int row = model.rows; row < rows; ++row)
        for (auto& cell : model.cells[row]) cell = BLANK;
    model.rows = rows;
    // The backend is told after model.rows holds the new count.
    if (active != nullptr && active->rows_changed != nullptr) active->rows_changed();
}

int screen_shown_rows() {
    if (active == nullptr || active->shown_rows == nullptr) return model.rows;
    int rows = active->shown_rows();
    // Never more than the model's rows, even on a taller display.
    return rows < model.rows ? rows : model.rows;
}
int screen_video_mode() { return model.video_mode; }

void screen_put(int col, int row, uint8_t ch, uint8_t attr) {
    if (on_screen(col, row)) model.cells[row][col] = {ch, attr};
}

screen_cell screen_get(int col, int row) {
    if (!on_screen(col, row)) return BLANK;
    return model.cells[row][col];
}

// buf needs 2 bytes per cell; the whole 80 by 25 screen takes 4000.
bool screen_save_rect(int left, int top, int right, int bottom, uint8_t* buf) {
    if (!valid_rect(left, top, right, bottom) || buf == nullptr) return false;
    for (int row = top - 1; row < bottom; ++row) {
        for (int col = left - 1; col < right; ++col) {
            *buf++ = model.cells[row][col].ch;
            *buf++ = model.cells[row][col].attr;
        }
    }
    return true;
}

bool screen_restore_rect(int left, int top, int right, int bottom, const uint8_t* buf) {
    if (!valid_rect(left, top, right, bottom) || buf == nullptr) return false;
    for (int row = top - 1; row < bottom; ++row) {
        for (int col = left - 1; col < right; ++col) {
            model.cells[row][col].ch = *buf++;
            model.cells[row][col].attr = *buf++;
        }
    }
    return true;
}

// With 0 lines, or more lines than the height, the whole rectangle is cleared; negative lines do
// nothing. For rows 2..5 and 1 line, rows 3..5 move to 2..4 and row 5 is filled. Copying top-down
// reads each source row before it is overwritten.
void screen_scroll_up(int left, int top, int right, int bottom, int lines, uint8_t fill_attr) {
    if (lines < 0 || !clip_rect(&left, &top, &right, &bottom)) return;
    int height = bottom - top + 1;
    if (lines == 0 || lines > height) lines = height;
    size_t width_bytes = static_cast<size_t>(right - left + 1) * sizeof(screen_cell);
    for (int row = top; row + lines <= bottom; ++row)
        std::memmove(&model.cells[row][left], &model.cells[row + lines][left], width_bytes);
    for (int row = bottom - lines + 1; row <= bottom; ++row) fill_row(row, left, right, fill_attr);
}

// The mirror of screen_scroll_up: copying runs bottom-up, because each source row lies above its
// destination.
void screen_scroll_down(int left, int top, int right, int bottom, int lines, uint8_t fill_attr) {
    if (lines < 0 || !clip_rect(&left, &top, &right, &bottom)) return;
    int height = bottom - top + 1;
    if (lines == 0 || lines > height) lines = height;
    size_t width_bytes = static_cast<size_t>(right - left + 1) * sizeof(screen_cell);
    for (int row = bottom; row - lines >= top; --row)
        std::memmove(&model.cells[row][left], &model.cells[row - lines][left], width_bytes);
    for (int row = top; row < top + lines; ++row) fill_row(row, left, right, fill_attr);
}

void screen_set_cursor(int col, int row) {
    model.cursor_col = col;
    model.cursor_row = row;
}

void screen_get_cursor(int* col, int* row) {
    if (col != nullptr) *col = model.cursor_col;
    if (row != nullptr) *row = model.cursor_row;
}

void screen_set_cursor_shape(uint16_t shape) { model.cursor_shape = shape; }
uint16_t screen_cursor_shape() { return model.cursor_shape; }

void screen_refresh() {
    if (active != nullptr && active->refresh != nullptr) active->refresh();
}

uint16_t screen_key(bool peek) { return active != nullptr ? active->key(peek) : 0; }

bool screen_key_pasted() { return active != nullptr && active->key_pasted != nullptr && active->key_pasted(); }

bool screen_wait_input(int timeout_ms) {
    if (active != nullptr) return active->wait_input(timeout_ms);
    // Nothing to read: just let the time pass, without spinning.
    if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
    return false;
}

bool screen_mouse_present() { return active != nullptr && active->mouse_present(); }

void screen_bell() {
    if (active != nullptr && active->bell != nullptr) active->bell();
}

void screen_mouse_show(bool visible) {
    if (active != nullptr) active->mouse_show(visible);
}

screen_mouse_state screen_mouse() {
    return active != nullptr ? active->mouse() : screen_mouse_state{};
}

int screen_mouse_releases(int button, int* col, int* row) {
    if (active != nullptr) return active->mouse_releases(button, col, row);
    // With no backend there are no releases, and the position reported is 0,0.
    if (col != nullptr) *col = 0;
    if (row != nullptr) *row = 0;
    return 0;
}

time_t screen_time() {
    return active != nullptr ? active->time_now() : time(nullptr);
}

uint64_t screen_ticks_ms() {
    if (active != nullptr) return active->ticks_ms();
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
