// SPDX-License-Identifier: MIT
// The headless backend: input from a script, a fake clock, and read-back of
// the cells. Nothing here sleeps: a wait for input takes the next scripted
// event at once, and a wait with nothing scripted advances the fake clock.
#include "screen/headless.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "screen/backend.h"
#include "screen/cp437.h"
#include "screen/input_decode.h"

namespace {

// Kinds of entries in the input script; hl_key only ever returns key entries, while hl_wait_input
// consumes mouse and resize entries and take_snapshots consumes snapshot marks.
enum class event_kind { key, mouse_move, mouse_release, snapshot, resize };

// One queued input; the kind decides which fields count: key and pasted for keys, col, row and
// left_down for moves, button with col and row for releases, and row alone for a resize.
struct scripted_event {
    event_kind kind;
    uint16_t key = 0;
    bool pasted = false;
    int col = 0;
    int row = 0;
    bool left_down = false;
    int button = 0;
};

// Releases of one button counted since hl_mouse_releases last read them, with the place of the
// latest one.
struct release_info {
    int count = 0;
    int col = 0;
    int row = 0;
};

// 2000-01-01 12:00:00 UTC: a fixed start so that screens are reproducible.
constexpr time_t DEFAULT_TIME = 946728000;
// ESC keys fed after the script runs dry before feed_esc_or_abort gives up.
constexpr int DEFAULT_ESC_LIMIT = 100;

// All backend state, replaced as a whole by headless_start; ticks is the fake millisecond clock,
// and base_time with base_ticks anchors wall time to it.
struct headless_state {
    std::deque<scripted_event> script;
    bool mouse_present = true;
    bool mouse_visible = false;
    uint64_t bells = 0;
    screen_mouse_state mouse;
    // Index 0 is the left button and 1 the right; releases of other buttons are not counted.
    release_info releases[2];
    uint64_t ticks = 0;
    time_t base_time = DEFAULT_TIME;
    uint64_t base_ticks = 0;
    int esc_limit = DEFAULT_ESC_LIMIT;
    int esc_fed = 0;
    uint64_t refreshes = 0;
    std::vector<std::string> snapshots;
    int display_rows = 0;  // rows of the pretended display; 0: the model's
    bool last_key_pasted = false;
};

headless_state state;

// A move sets the position and the held state; a release also moves the pointer, clears left_down
// only for button 0, and counts only for buttons 0 and 1.
void apply_mouse_event(const scripted_event& e) {
    state.mouse.col = e.col;
    state.mouse.row = e.row;
    if (e.kind == event_kind::mouse_move) {
        state.mouse.left_down = e.left_down;
        return;
    }
    if (e.button == 0) state.mouse.left_down = false;
    if (e.button == 0 || e.button == 1) {
        release_info& r = state.releases[e.button];
        ++r.count;
        r.col = e.col;
        r.row = e.row;
    }
}

// Called only with an empty script, so the ESC pushed here is the next key; with the default limit
// of 100, the 101st dry wait aborts and prints the screen instead of feeding.
void feed_esc_or_abort() {
    if (state.esc_fed >= state.esc_limit) {
        std::fprintf(stderr,
                     "headless screen: input script exhausted; %d ESC keys fed and the program "
                     "still waits for input. The screen was:\n%s\n",
                     state.esc_fed, headless_dump().c_str());
        std::abort();
    }
    ++state.esc_fed;
    state.script.push_back({event_kind::key, KEY_ESC_CODE});
}

void hl_refresh() { ++state.refreshes; }

// Snapshot marks at the head of the script are taken when the program next
// looks for input.
void take_snapshots() {
    while (!state.script.empty() && state.script.front().kind == event_kind::snapshot) {
        state.snapshots.push_back(headless_dump());
        state.script.pop_front();
    }
}

// Snapshot marks are taken first so that a mark queued before a key does not hide it; a mouse or
// resize entry at the head gives 0 and stays for the next wait, and peek leaves the key queued
// while still recording its pasted flag.
uint16_t hl_key(bool peek) {
    take_snapshots();
    state.last_key_pasted = false;
    if (state.script.empty() || state.script.front().kind != event_kind::key) return 0;
    uint16_t code = state.script.front().key;
    state.last_key_pasted = state.script.front().pasted;
    if (!peek) state.script.pop_front();
    return code;
}

bool hl_key_pasted() { return state.last_key_pasted; }

// A wait ends at once with the next scripted event "arriving": a key is
// left waiting for screen_key, a mouse event updates the mouse state (one
// per wait, so a drag is seen step by step). With nothing scripted the wait
// lasts its whole timeout on the fake clock, then an ESC is fed.
bool hl_wait_input(int timeout_ms) {
    take_snapshots();
    if (state.script.empty()) {
        // The fake clock moves only here, by the full timeout; a zero or negative timeout adds
        // nothing, yet the fed ESC still makes the wait report input.
        if (timeout_ms > 0) state.ticks += static_cast<uint64_t>(timeout_ms);
        feed_esc_or_abort();
        return true;
    }
    const scripted_event& e = state.script.front();
    if (e.kind == event_kind::resize) {
        // A resize entry carries its row count in the row field.
        state.display_rows = e.row;
        state.script.pop_front();
    } else if (e.kind != event_kind::key) {
        apply_mouse_event(e);
        state.script.pop_front();
    }
    return true;
}

bool hl_mouse_present() { return state.mouse_present; }
void hl_mouse_show(bool visible) { state.mouse_visible = visible; }
void hl_bell() { ++state.bells; }
screen_mouse_state hl_mouse() { return state.mouse; }

// Reading clears the count, so each release is reported once; col and row keep the last place even
// when the count is 0.
int hl_mouse_releases(int button, int* col, int* row) {
    if (button < 0 || button > 1) return 0;
    release_info& r = state.releases[button];
    int count = r.count;
    if (col != nullptr) *col = r.col;
    if (row != nullptr) *row = r.row;
    r.count = 0;
    return count;
}

time_t hl_time() {
    // Whole seconds of fake ticks since headless_set_time are added: after 2500 ms the time is
    // base_time plus 2.
    return state.base_time + static_cast<time_t>((state.ticks - state.base_ticks) / 1000);
}

uint64_t hl_ticks() { return state.ticks; }

void hl_stop() {}

// Before any resize display_rows is 0, so both the fit and the shown rows are the model's rows;
// afterwards both follow the last resize.
int hl_fit_rows() { return state.display_rows > 0 ? state.display_rows : screen_rows(); }
int hl_shown_rows() { return state.display_rows > 0 ? state.display_rows : screen_rows(); }

// Positional initialisation in the order of screen_backend's fields: suspend, resume and
// rows_changed are null here.
const screen_backend headless_backend = {
    hl_refresh,        hl_key,   hl_wait_input, hl_mouse_present, hl_mouse_show,
    hl_mouse,          hl_mouse_releases, hl_time, hl_ticks,     hl_stop,
    nullptr,           nullptr,           hl_bell, hl_fit_rows,  hl_shown_rows,
    hl_key_pasted,     nullptr,
};

}  // namespace

void headless_start(int rows, bool colour) {
    // A fresh state drops the script, clock, counters and snapshots of an earlier run.
    state = headless_state();
    screen_attach(&headless_backend, rows, colour ? VIDEO_MODE_COLOUR : VIDEO_MODE_MONO);
}

void headless_key(uint16_t code) { state.script.push_back({event_kind::key, code}); }

void headless_type(const std::string& text) {
    for (char c : text) headless_key(bios_key_for_byte(static_cast<uint8_t>(c)));
}

void headless_paste(const std::string& text) {
    // The bytes a terminal sends for a bracketed paste, decoded as the
    // terminal backend decodes them.
    const std::string bytes = "\x1b[200~" + text + "\x1b[201~";
    // A decoder with no extra sequences; once the begin marker is seen the filter is active and
    // the remaining bytes go through decode_pasted.
    input_decoder decoder;
    paste_filter filter;
    size_t pos = 0;
    while (pos < bytes.size()) {
        input_event ev;
        const std::string rest = bytes.substr(pos);
        size_t used = filter.active ? decode_pasted(rest, true, &ev) : decode_input(decoder, rest, true, &ev);
        // Every call passes timed_out true, and this check ends the loop rather than spinning if
        // nothing is consumed.
        if (used == 0) break;
        pos += used;
        uint16_t keys[2];
        // Up to two keys: a space standing for a pending line break or TAB, then the key itself.
        const int n = paste_keys(filter, ev, keys);
        for (int i = 0; i < n; ++i) {
            scripted_event e{event_kind::key, keys[i]};
            e.pasted = true;
            state.script.push_back(e);
        }
    }
}

void headless_resize(int rows) {
    scripted_event e{event_kind::resize};
    e.row = rows;
    state.script.push_back(e);
}

void headless_mouse_move(int col, int row, bool left_down) {
    scripted_event e{event_kind::mouse_move};
    e.col = col;
    e.row = row;
    e.left_down = left_down;
    state.script.push_back(e);
}

void headless_mouse_release(int button, int col, int row) {
    scripted_event e{event_kind::mouse_release};
    e.button = button;
    e.col = col;
    e.row = row;
    state.script.push_back(e);
}

void headless_set_mouse_present(bool present) { state.mouse_present = present; }

bool headless_mouse_visible() { return state.mouse_visible; }
uint64_t headless_bell_count() { return state.bells; }

size_t headless_pending() { return state.script.size(); }

void headless_snapshot() { state.script.push_back({event_kind::snapshot}); }
const std::vector<std::string>& headless_snapshots() { return state.snapshots; }

// A negative count is clamped to 0, which makes the first dry wait abort.
void headless_set_exhausted_esc_limit(int count) { state.esc_limit = count < 0 ? 0 : count; }

void headless_set_time(time_t t) {
    state.base_time = t;
    // Re-anchoring means ticks counted so far do not shift the new time, while hl_ticks keeps
    // rising undisturbed.
    state.base_ticks = state.ticks;
}

void headless_advance_ms(uint64_t ms) { state.ticks += ms; }

std::string headless_row_text(int row) { return headless_text(0, row, SCREEN_COLS); }

std::string headless_text(int col, int row, int width) {
    std::string out;
    if (row < 0 || row >= screen_rows()) return out;
    // Columns left of 0 are skipped and those at or past SCREEN_COLS cut off, so the text can be
    // shorter than width; a row out of range gives an empty string.
    for (int c = col; c < col + width && c < SCREEN_COLS; ++c) {
        if (c < 0) continue;
        // The raw CP437 byte, not UTF-8.
        out.push_back(static_cast<char>(screen_get(c, row).ch));
    }
    return out;
}

uint8_t headless_attr(int col, int row) { return screen_get(col, row).attr; }

std::string headless_dump() {
    std::string out;
    for (int row = 0; row < screen_rows(); ++row) {
        if (row > 0) out.push_back('\n');
        for (int col = 0; col < SCREEN_COLS; ++col) {
            // The table holds only characters below 0x10000, so three bytes suffice: 0xC9 gives
            // U+2554, written as E2 95 94.
            char32_t u = cp437_to_unicode(screen_get(col, row).ch);
            // UTF-8, so that a failure message shows the boxes as drawn.
            if (u < 0x80) {
                out.push_back(static_cast<char>(u));
            } else if (u < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (u >> 6)));
                out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            } else {
                out.push_back(static_cast<char>(0xE0 | (u >> 12)));
                out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            }
        }
    }
    return out;
}

uint64_t headless_refresh_count() { return state.refreshes; }
