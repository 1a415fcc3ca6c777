// SPDX-License-Identifier: MIT
#include "bcon/tests/area_screen.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>

#include "screen/backend.h"

namespace script_screen {
namespace {

// script holds key codes mixed with SNAPSHOT and RUN_ACTION markers, and each RUN_ACTION is paired
// in order with the front of actions. esc_fed counts automatic ESC keys against esc_limit, and
// ticks is a simulated millisecond clock.
struct state_t {
    std::deque<uint16_t> script;
    std::vector<std::string> shots;
    std::deque<std::function<void()>> actions;
    int esc_fed = 0;
    int esc_limit = 0;
    std::function<bool(uint16_t*)> generator;
    uint64_t ticks = 0;
};
// There is one shared state, and start replaces all of it, so keys queued before start are lost.
state_t state;

// This runs before every input read, so a shot records the screen as it was when the program next
// asked for a key. For example, with a script of SNAPSHOT, ENTER, one shot is taken and then ENTER
// is returned.
void take_snapshots() {
    while (!state.script.empty() && (state.script.front() == SNAPSHOT || state.script.front() == RUN_ACTION)) {
        const uint16_t code = state.script.front();
        state.script.pop_front();
        if (code == SNAPSHOT) {
            state.shots.push_back(dump());
        } else if (!state.actions.empty()) {
            // The action is removed before it runs, so any keys or actions it queues go behind
            // what is already waiting.
            const std::function<void()> run = std::move(state.actions.front());
            state.actions.pop_front();
            run();
        }
    }
}

// An empty script feeds ESC so the program under test can leave its menus;
// past the limit the test process ends, instead of hanging.
void feed_esc_or_abort() {
    if (state.esc_fed >= state.esc_limit) {
        std::fprintf(stderr, "script screen: input exhausted after %d ESC keys. The screen was:\n%s\n",
                     state.esc_fed, dump().c_str());
        std::abort();
    }
    ++state.esc_fed;
    state.script.push_back(KEY_ESC_CODE);
}

void refresh() {}
uint16_t next_key(bool peek) {
    take_snapshots();
    // An empty script reads as 0; wait_input is what refills it.
    if (state.script.empty()) return 0;
    uint16_t code = state.script.front();
    if (!peek) state.script.pop_front();
    return code;
}
// This always returns true, so the caller never sees a timeout. On an empty script it advances the
// clock by the timeout, takes a key from the generator, and otherwise feeds ESC.
bool wait_input(int timeout_ms) {
    take_snapshots();
    if (state.script.empty()) {
        if (timeout_ms > 0) state.ticks += static_cast<uint64_t>(timeout_ms);
        uint16_t code;
        if (state.generator && state.generator(&code))
            state.script.push_back(code);
        else
            feed_esc_or_abort();
    }
    return true;
}
bool mouse_present() { return false; }
void mouse_show(bool) {}
screen_mouse_state mouse() { return screen_mouse_state{}; }
int mouse_releases(int, int*, int*) { return 0; }
// The clock advances in whole seconds of ticks; 2500 ticks give the base plus 2.
time_t time_now() { return 1800000000 + static_cast<time_t>(state.ticks / 1000); }
uint64_t ticks_ms() { return state.ticks; }
void stop() {}

const screen_backend backend = {
    refresh, next_key, wait_input, mouse_present, mouse_show, mouse, mouse_releases, time_now, ticks_ms, stop,
    nullptr, nullptr, nullptr,
};

}  // namespace

void start(int esc_limit) {
    state = state_t();
    state.esc_limit = esc_limit;
    screen_attach(&backend, 25, VIDEO_MODE_COLOUR);
}

void key(uint16_t code) { state.script.push_back(code); }

void action(std::function<void()> run) {
    state.actions.push_back(std::move(run));
    state.script.push_back(RUN_ACTION);
}

// Setting a generator drops all pending keys and markers and restarts the ESC count.
void generate(std::function<bool(uint16_t*)> next) {
    state.generator = std::move(next);
    state.script.clear();
    state.esc_fed = 0;
}

void type(const std::string& text) {
    for (char c : text) {
        if (c == '\r')
            key(KEY_ENTER_CODE);
        else if (c == '\x1b')
            key(KEY_ESC_CODE);
        else if (c == '\b')
            key(KEY_BS_CODE);
        else
            key(static_cast<uint8_t>(c));
    }
}

// The count includes SNAPSHOT and RUN_ACTION markers, not just keys.
size_t pending() { return state.script.size(); }

const std::vector<std::string>& shots() { return state.shots; }

// Only characters are captured, not attributes; rows are joined by newlines, with none after the
// last.
std::string dump() {
    std::string out;
    for (int row = 0; row < screen_rows(); ++row) {
        if (row) out += '\n';
        for (int col = 0; col < SCREEN_COLS; ++col) out += static_cast<char>(screen_get(col, row).ch);
    }
    return out;
}

}  // namespace script_screen
