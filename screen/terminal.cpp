// SPDX-License-Identifier: MIT
// The terminal display backend.
//
// Output: term_output keeps a shadow of what the terminal shows and sends
// only the cells that changed, with the shortest cursor moves and attribute
// changes, and no reset after an update; this file writes those bytes to the
// tty. The terminal's description (terminfo, through ncurses' setupterm) says
// which strings to use and how many colours there are; ncurses' own screen
// handling is not used. The tty modes (raw input, raw output) are set here.
// Input: the backend reads the tty itself and
// decodes the bytes with input_decode, so that keys and SGR mouse reports
// decode the same in every terminal whatever TERM says, a lone ESC is
// reported after 25 ms, and the decoding is testable on raw bytes.
//
// Locale: LC_CTYPE is taken from the environment. In a UTF-8 locale the
// CP437 bytes are shown as their Unicode characters; in any other locale
// (LANG=C, say) boxes use the terminal's line-drawing set and everything else
// a plain ASCII stand-in, so that nothing shows as garbage.
//
// Size: the model should have the terminal's rows within 25..50
// (term_fit_rows); the interface library takes that count when it can lay
// out its windows anew. The 80 columns are centred in a wider terminal, the
// 50 rows in a higher one. A terminal lower than the model shows the part of
// it around the cursor: on 24 rows, normally rows 1-24, so the bottom key
// line is the row left out. While the terminal is narrower than 80 columns or
// lower than 24 rows, a centred message asks for a larger window and keys are
// not acted on (the message counts them), except ESC and Ctrl-C, which end
// the program there when nothing unsaved would be lost (exit code 1, the
// reason on standard error); a resize that makes room again redraws the
// whole screen.
//
// Pasting: where the terminal offers bracketed paste it is switched on, and
// the characters between the markers are queued as pasted keys through the
// paste filter of input_decode (no line break acts as Enter); the
// interface library decides who takes them.
#include <curses.h>

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <string>
#include <vector>

#include "screen/attr_style.h"
#include "screen/backend.h"
#include "screen/cp437.h"
#include "screen/input_decode.h"
#include "screen/screen.h"
#include "screen/term_output.h"

namespace {

constexpr int ESC_DELAY_MS = 25;
constexpr const char* MOUSE_ON = "\033[?1002h\033[?1006h";
constexpr const char* MOUSE_OFF = "\033[?1006l\033[?1002l";
// Bracketed paste for terminals whose description lacks BE/BD but that speak
// ANSI (a terminal that does not know the mode ignores the sequence).
constexpr const char* PASTE_ON = "\033[?2004h";
constexpr const char* PASTE_OFF = "\033[?2004l";

struct queued_key {
    uint16_t code;
    bool pasted;
};

struct terminal_state {
    bool running = false;
    int term_rows = 0;
    int term_cols = 0;
    bool too_small = false;
    bool size_unseen = false;  // the size changed and no wait has reported it yet
    bool clear_below = false;  // the model lost rows: clear what lies below it at the next update
    bool suspended = false;  // lent to a child program
    int keys_ignored = 0;    // keys typed while the terminal was too small

    term_output out;         // what the terminal shows, and the bytes to send

    input_decoder decoder;
    std::string input;         // bytes read but not yet decoded
    uint64_t input_time = 0;   // when the last bytes came
    bool input_closed = false; // the tty reported hang-up or error
    std::deque<queued_key> keys;
    bool last_key_pasted = false;  // of the key term_key returned last
    paste_filter paste;
    std::string paste_on, paste_off;  // "" when the terminal has no bracketed paste

    bool mouse_present = false;
    screen_mouse_state mouse;
    int mouse_pressed = 0;  // button of the last press, for reports that do not name it
    struct {
        int count = 0;
        int col = 0;
        int row = 0;
    } releases[2];
    bool mouse_unseen = false;  // a mouse event came that no wait has reported yet
};

terminal_state term;

// Self-pipe written by the SIGWINCH handler so that poll() wakes up.
int wake_pipe[2] = {-1, -1};

// What the fatal-signal handler needs to give the terminal back; prepared at
// start-up because the handler may only call async-signal-safe functions.
struct termios shell_modes;
struct termios program_modes;
bool have_shell_modes = false;
char emergency_restore[512];
size_t emergency_restore_len = 0;

const int handled_signals[] = {SIGWINCH, SIGTSTP, SIGCONT, SIGTERM, SIGINT, SIGHUP, SIGQUIT};
struct sigaction previous_actions[sizeof handled_signals / sizeof handled_signals[0]];

void on_winch(int) {
    int saved = errno;
    if (wake_pipe[1] >= 0) {
        ssize_t ignored = write(wake_pipe[1], "w", 1);
        (void)ignored;
    }
    errno = saved;
}

// Set by the stop handler once the process runs again; the next wait puts
// the terminal back into the program's modes and repaints it.
volatile sig_atomic_t continued_after_stop = 0;

void on_stop_signal(int sig);

// Every continue, whatever stopped the process (SIGTSTP, or a SIGSTOP that
// cannot be caught, after which the shell has put its own modes back):
// the next wait puts the terminal back into the program's modes and
// repaints it.
void on_continue(int) {
    int saved = errno;
    continued_after_stop = 1;
    if (wake_pipe[1] >= 0) {
        ssize_t ignored = write(wake_pipe[1], "c", 1);
        (void)ignored;
    }
    errno = saved;
}

void install_stop_handler() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_stop_signal;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, nullptr);
}

// A stop from outside (kill -TSTP; Ctrl-Z itself arrives as a key in raw
// mode): give the terminal back to the shell, stop, and on SIGCONT take it
// again and let the main loop repaint.
void on_stop_signal(int sig) {
    int saved = errno;
    ssize_t ignored = write(STDOUT_FILENO, emergency_restore, emergency_restore_len);
    (void)ignored;
    if (have_shell_modes) tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
    signal(sig, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);
    // Running again.
    install_stop_handler();
    continued_after_stop = 1;
    if (wake_pipe[1] >= 0) {
        ignored = write(wake_pipe[1], "c", 1);
        (void)ignored;
    }
    errno = saved;
}

void on_fatal_signal(int sig) {
    ssize_t ignored = write(STDOUT_FILENO, emergency_restore, emergency_restore_len);
    (void)ignored;
    if (have_shell_modes) tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
    // The handler was installed with SA_RESETHAND: this ends the process
    // the way the signal would have.
    raise(sig);
}

uint64_t monotonic_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// A terminfo string capability, or null when the terminal lacks it.
const char* capability(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
    return s;
}

void append_restore(const char* s) {
    if (s == nullptr) return;
    size_t n = std::strlen(s);
    if (emergency_restore_len + n >= sizeof emergency_restore) return;
    std::memcpy(emergency_restore + emergency_restore_len, s, n);
    emergency_restore_len += n;
}

void install_signal_handlers() {
    for (size_t i = 0; i < sizeof handled_signals / sizeof handled_signals[0]; ++i) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sigemptyset(&sa.sa_mask);
        if (handled_signals[i] == SIGWINCH) {
            sa.sa_handler = on_winch;
            sa.sa_flags = SA_RESTART;
        } else if (handled_signals[i] == SIGTSTP) {
            sa.sa_handler = on_stop_signal;
            sa.sa_flags = SA_RESTART;
        } else if (handled_signals[i] == SIGCONT) {
            sa.sa_handler = on_continue;
            sa.sa_flags = SA_RESTART;
        } else {
            sa.sa_handler = on_fatal_signal;
            sa.sa_flags = SA_RESETHAND;
        }
        sigaction(handled_signals[i], &sa, &previous_actions[i]);
    }
}

void restore_signal_handlers() {
    for (size_t i = 0; i < sizeof handled_signals / sizeof handled_signals[0]; ++i)
        sigaction(handled_signals[i], &previous_actions[i], nullptr);
}

void close_wake_pipe() {
    for (int& fd : wake_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

// ---- Output ------------------------------------------------------------

// Writes what the differ has collected, all of it (a full tty is waited for).
void flush_output() {
    std::string& buf = term.out.buf;
    size_t done = 0;
    while (done < buf.size()) {
        ssize_t n = write(STDOUT_FILENO, buf.data() + done, buf.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            struct pollfd p = {STDOUT_FILENO, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            break;  // the terminal is gone: nothing more can be shown
        }
    }
    buf.clear();
}

// The cursor: hidden (start line bit 5, or off the screen), a block when it
// covers half the cell or more (0x0007, 0x000F), otherwise the underline
// cursor.
void place_cursor() {
    int col = 0, row = 0;
    screen_get_cursor(&col, &row);
    uint16_t shape = screen_cursor_shape();
    int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
    bool hidden = (shape & 0x2000) != 0 || col < 0 || row < term.out.row_offset || row >= screen_rows() ||
                  row - term.out.row_offset >= term.term_rows || col > SCREEN_COLS || term.too_small;
    output_cursor(term.out, hidden, start * 2 <= end, row, col);
}

// Whether the view moved so that the old picture is not covered by the new
// one (a centred screen moved up or down): the terminal is cleared first.
bool view_leaves_old_rows(int old_top, int new_top) { return old_top != new_top && (old_top < 0 || new_top < 0); }

// The first model row the terminal shows. A terminal at least as high as the
// model shows all of it. A lower one shows the top (on 24 rows everything but
// the bottom key line), unless the editing cursor lies below that: then the
// rows up to the one under the cursor (an input box's lower border), so that
// an edit stays in view while the model waits to follow a shrunk terminal.
int view_top() {
    const int rows = screen_rows();
    // Higher than any screen: the screen's rows centred, as its columns are
    // (a negative first row: model row 0 lies that far down the terminal).
    if (term.term_rows > SCREEN_MAX_ROWS) return -((term.term_rows - SCREEN_MAX_ROWS) / 2);
    if (term.term_rows >= rows) return 0;
    int col = 0, row = 0;
    screen_get_cursor(&col, &row);
    if ((screen_cursor_shape() & 0x2000) != 0 || row < 0 || row >= rows) return 0;
    int top = (row + 2 < rows ? row + 2 : rows) - term.term_rows;
    return top > 0 ? top : 0;
}

int shown_model_rows() {
    const int rows = screen_rows() - term.out.row_offset;
    return rows < term.term_rows ? rows : term.term_rows;
}

// Whether ESC may end the program from the "Terminal too small" message:
// only when nothing unsaved would be lost (set by the interface library).
bool (*nothing_unsaved)() = nullptr;

bool may_quit_while_too_small() { return nothing_unsaved == nullptr || nothing_unsaved(); }

// The lines of the message, each broken at blanks to fit the terminal.
std::vector<std::string> fit_lines(const std::vector<std::string>& texts, int cols) {
    std::vector<std::string> lines;
    for (std::string rest : texts) {
        while (static_cast<int>(rest.size()) > cols && cols > 0) {
            size_t cut = rest.rfind(' ', static_cast<size_t>(cols));
            if (cut == std::string::npos || cut == 0) cut = static_cast<size_t>(cols);
            lines.push_back(rest.substr(0, cut));
            rest.erase(0, cut);
            while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        }
        lines.push_back(rest);
    }
    return lines;
}

void show_too_small_message() {
    output_clear(term.out);
    char size[96];
    std::snprintf(size, sizeof size, "Terminal too small: need %dx%d, have %dx%d", SCREEN_COLS,
                  SCREEN_MIN_TERMINAL_ROWS, term.term_cols, term.term_rows);
    // Keys typed here are not acted on (the screen they would act on is not
    // seen); the message says so and counts them.
    std::string ignored = "Keys are ignored until it is larger";
    if (term.keys_ignored > 0)
        ignored += " (" + std::to_string(term.keys_ignored) + " so far)";
    std::vector<std::string> texts;
    if (may_quit_while_too_small())
        texts = {size, "ESC quits", ignored};
    else
        texts = {size, "Edits not saved yet are kept:", "make the terminal larger to go on.", ignored};
    const std::vector<std::string> lines = fit_lines(texts, term.term_cols);
    const int count = static_cast<int>(lines.size());
    int top = (term.term_rows - count) / 2;
    for (int i = 0; i < count; ++i) {
        int width = static_cast<int>(lines[i].size());
        int left = (term.term_cols - width) / 2;
        if (left < 0) left = 0;
        if (top + i >= 0 && top + i < term.term_rows)
            output_text(term.out, top + i, left, lines[i].substr(0, static_cast<size_t>(term.term_cols - left)));
    }
}

void repaint_model() {
    term.out.shown_valid = false;
    for (int row = 0; row < screen_rows(); ++row) output_row(term.out, row, screen_model_row(row));
    term.out.shown_valid = true;
}

void term_refresh() {
    if (!term.running || term.suspended) return;
    if (!term.too_small) {
        const int top = view_top();
        if (top != term.out.row_offset) {
            // The view moved: every row the terminal shows is another one.
            if (view_leaves_old_rows(term.out.row_offset, top)) output_clear(term.out);
            term.out.row_offset = top;
            repaint_model();
        } else {
            for (int row = 0; row < screen_rows(); ++row) output_row(term.out, row, screen_model_row(row));
            term.out.shown_valid = true;
        }
        if (term.clear_below) output_clear_outside(term.out, shown_model_rows());
        term.clear_below = false;
    }
    place_cursor();
    flush_output();
}

// After a size change (or when the terminal shows something else): take the
// new size, then either the message or the whole model again. The screen is
// rewritten over what is there, without clearing it first, so that it does
// not flicker; only what lies outside it is cleared.
void apply_terminal_size(int rows, int cols, bool clear_first) {
    const bool was_too_small = term.too_small;
    const int old_offset = term.out.col_offset;
    const int old_top = term.out.row_offset;
    if (rows != term.term_rows || cols != term.term_cols) term.size_unseen = true;
    term.term_rows = rows;
    term.term_cols = cols;
    term.out.term_rows = rows;
    term.out.term_cols = cols;
    term.out.row = term.out.col = -1;
    term.too_small = cols < SCREEN_COLS || rows < SCREEN_MIN_TERMINAL_ROWS;
    if (!term.too_small) term.keys_ignored = 0;
    if (term.too_small) {
        term.out.col_offset = term.out.row_offset = 0;
        show_too_small_message();
    } else {
        term.out.col_offset = (cols - SCREEN_COLS) / 2;
        term.out.row_offset = view_top();
        // What lies left of the screen is only cleared by clearing it all.
        if (clear_first || was_too_small || term.out.col_offset != old_offset ||
            view_leaves_old_rows(old_top, term.out.row_offset)) {
            clear_first = true;
            output_clear(term.out);
        }
        repaint_model();
        if (!clear_first) output_clear_outside(term.out, shown_model_rows());
    }
    term_refresh();
}

// The model's rows changed (the interface library took the terminal's new
// size and is drawing its frame for it): the next update sends the whole
// screen as it is then.
void term_rows_changed() {
    if (!term.running || term.suspended || term.too_small) return;
    term.out.shown_valid = false;
    term.clear_below = true;
}

int term_fit_rows() {
    if (!term.running || term.term_rows <= 0) return screen_rows();
    return term.term_rows;  // screen_fit_rows keeps it within 25..50
}

int term_shown_rows() {
    if (!term.running || term.too_small) return screen_rows();
    return term.out.row_offset + shown_model_rows();
}

bool terminal_size(int* rows, int* cols) {
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return true;
}

void enter_program_modes();

void check_resize() {
    if (wake_pipe[0] < 0 || term.suspended) return;
    char buf[64];
    bool signalled = false;
    while (read(wake_pipe[0], buf, sizeof buf) > 0) signalled = true;
    if (!signalled) return;
    bool repaint_all = false;
    if (continued_after_stop) {
        continued_after_stop = 0;
        // The stop handler reset the terminal behind the output's back:
        // forget what it believes the terminal shows.
        output_leave(term.out);
        enter_program_modes();
        repaint_all = true;
    }
    int rows = term.term_rows, cols = term.term_cols;
    if (terminal_size(&rows, &cols) || repaint_all) apply_terminal_size(rows, cols, repaint_all);
}

// ---- Input -------------------------------------------------------------

void handle_mouse(const mouse_report& m) {
    if (term.too_small || m.wheel) return;
    // Terminal cells to model cells; a click beside the screen counts at its
    // edge.
    int col = m.col - term.out.col_offset;
    int row = m.row + term.out.row_offset;
    col = col < 0 ? 0 : (col < SCREEN_COLS ? col : SCREEN_COLS - 1);
    row = row < 0 ? 0 : (row < screen_rows() ? row : screen_rows() - 1);
    term.mouse.col = col;
    term.mouse.row = row;
    term.mouse_unseen = true;
    if (m.release) {
        int button = m.button == 3 ? term.mouse_pressed : m.button;
        if (button == 0) term.mouse.left_down = false;
        int slot = button == 0 ? 0 : (button == 2 ? 1 : -1);
        if (slot >= 0) {
            ++term.releases[slot].count;
            term.releases[slot].col = col;
            term.releases[slot].row = row;
        }
    } else if (m.motion) {
        term.mouse.left_down = m.button == 0;
    } else {
        term.mouse_pressed = m.button;
        if (m.button == 0) term.mouse.left_down = true;
    }
}

// ESC or Ctrl-C on the "Terminal too small" screen ends the program when
// nothing unsaved would be lost: the terminal is restored, the reason goes to
// standard error, exit code 1. Other keys, and ESC while edits are unsaved,
// are counted on the message and not acted on.
void leave_if_asked_while_too_small(uint16_t key) {
    const bool ctrl_c = (key & 0xFF) == 0x03;
    if ((key != KEY_ESC_CODE && !ctrl_c) || !may_quit_while_too_small()) {
        ++term.keys_ignored;
        if (key == KEY_ESC_CODE || ctrl_c) term.out.buf += '\a';
        show_too_small_message();
        flush_output();
        return;
    }
    char reason[160];
    std::snprintf(reason, sizeof reason, "terminal too small (need %dx%d, have %dx%d)", SCREEN_COLS,
                  SCREEN_MIN_TERMINAL_ROWS, term.term_cols, term.term_rows);
    screen_stop();
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, reason);
    std::exit(1);
}

void decode_pending(uint64_t now) {
    while (!term.input.empty()) {
        bool timed_out = now - term.input_time >= ESC_DELAY_MS;
        input_event ev;
        size_t used = term.paste.active ? decode_pasted(term.input, timed_out, &ev)
                                        : decode_input(term.decoder, term.input, timed_out, &ev);
        if (used == 0) break;  // the rest of a sequence has not come yet
        term.input.erase(0, used);
        if (term.paste.active || ev.kind == input_kind::paste_begin || ev.kind == input_kind::paste_end) {
            uint16_t pasted[2];
            int n = paste_keys(term.paste, ev, pasted);
            for (int i = 0; i < n && !term.too_small; ++i) term.keys.push_back({pasted[i], true});
        } else if (ev.kind == input_kind::key) {
            // The queue grows with a burst (a paste): no key is lost.
            if (term.too_small)
                leave_if_asked_while_too_small(ev.key);
            else
                term.keys.push_back({ev.key, false});
        } else if (ev.kind == input_kind::mouse) {
            handle_mouse(ev.mouse);
        }
    }
}

// Read whatever the tty has (without blocking) and decode it.
void pump_input() {
    if (!term.running || term.suspended) return;
    if (!term.input_closed) {
        for (;;) {
            struct pollfd p = {STDIN_FILENO, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) break;
            if ((p.revents & POLLIN) == 0) {
                if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) term.input_closed = true;
                break;
            }
            char buf[1024];
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                term.input_closed = true;
                break;
            }
            term.input.append(buf, static_cast<size_t>(n));
            term.input_time = monotonic_ms();
            if (n < static_cast<ssize_t>(sizeof buf)) break;
        }
    }
    decode_pending(monotonic_ms());
}

uint16_t term_key(bool peek) {
    check_resize();
    pump_input();
    term.last_key_pasted = false;
    if (term.keys.empty()) return 0;
    uint16_t code = term.keys.front().code;
    term.last_key_pasted = term.keys.front().pasted;
    if (!peek) term.keys.pop_front();
    return code;
}

bool term_key_pasted() { return term.last_key_pasted; }

bool term_wait_input(int timeout_ms) {
    if (timeout_ms < 0) timeout_ms = 0;
    if (term.suspended) {
        poll(nullptr, 0, timeout_ms);
        return false;
    }
    uint64_t deadline = monotonic_ms() + static_cast<uint64_t>(timeout_ms);
    for (;;) {
        check_resize();
        pump_input();
        if (!term.keys.empty()) return true;
        if (term.mouse_unseen) {
            term.mouse_unseen = false;
            return true;
        }
        if (term.size_unseen) {
            term.size_unseen = false;
            return true;
        }
        uint64_t now = monotonic_ms();
        if (now >= deadline) return false;
        uint64_t wait = deadline - now;
        if (!term.input.empty()) {
            // Part of an escape sequence is waiting: look again when the rest
            // should have come, so that a lone ESC is reported in time.
            uint64_t esc_due = term.input_time + ESC_DELAY_MS;
            uint64_t until_due = esc_due > now ? esc_due - now : 1;
            if (until_due < wait) wait = until_due;
        }
        struct pollfd fds[2] = {{wake_pipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        nfds_t count = term.input_closed ? 1 : 2;
        int r = poll(fds, count, static_cast<int>(wait));
        if (r < 0 && errno != EINTR) return false;
    }
}

bool term_mouse_present() { return term.mouse_present; }

// The terminal draws its own mouse pointer; there is nothing to show or hide.
void term_mouse_show(bool) {}

void term_bell() {
    if (!term.running || term.suspended) return;
    term.out.buf += '\a';
    flush_output();
}

screen_mouse_state term_mouse() {
    pump_input();
    term.mouse_unseen = false;
    return term.mouse;
}

int term_mouse_releases(int button, int* col, int* row) {
    pump_input();
    if (button < 0 || button > 1) return 0;
    auto& r = term.releases[button];
    int count = r.count;
    if (col != nullptr) *col = r.col;
    if (row != nullptr) *row = r.row;
    r.count = 0;
    return count;
}

time_t term_time() { return time(nullptr); }
uint64_t term_ticks() { return monotonic_ms(); }

void enter_program_modes() {
    if (have_shell_modes) tcsetattr(STDIN_FILENO, TCSANOW, &program_modes);
    term.out.buf += term.out.caps.smcup;
    if (term.mouse_present) term.out.buf += MOUSE_ON;
    term.out.buf += term.paste_on;
    term.paste = paste_filter();
}

// Gives the terminal back as it was: normal attributes and cursor, the
// cursor on the last line, the shell's screen and modes.
void leave_program_modes() {
    if (term.mouse_present) term.out.buf += MOUSE_OFF;
    term.out.buf += term.paste_off;
    output_move(term.out, term.term_rows - 1, 0);
    output_leave(term.out);
    term.out.buf += term.out.caps.rmcup;
    flush_output();
    if (have_shell_modes) tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_modes);
}

void term_stop() {
    if (!term.running) return;
    if (!term.suspended) {
        leave_program_modes();
        restore_signal_handlers();
    }
    terminfo_free();
    term.running = false;
    close_wake_pipe();
    have_shell_modes = false;
    term = terminal_state();
}

void term_suspend() {
    if (!term.running || term.suspended) return;
    leave_program_modes();
    // The child owns the keyboard now: Ctrl-C and the like are its signals.
    restore_signal_handlers();
    term.suspended = true;
}

void term_resume() {
    if (!term.running || !term.suspended) return;
    term.suspended = false;
    install_signal_handlers();
    tcflush(STDIN_FILENO, TCIFLUSH);
    term.input.clear();
    term.keys.clear();
    term.mouse = screen_mouse_state{};
    term.releases[0].count = term.releases[1].count = 0;
    enter_program_modes();
    // The child may have left anything on the terminal, and its size may
    // have changed meanwhile: clear and repaint all of it.
    int rows = term.term_rows, cols = term.term_cols;
    terminal_size(&rows, &cols);
    apply_terminal_size(rows, cols, true);
}

const screen_backend terminal_backend = {
    term_refresh,  term_key,            term_wait_input,  term_mouse_present, term_mouse_show,
    term_mouse,    term_mouse_releases, term_time,        term_ticks,         term_stop,
    term_suspend,  term_resume,         term_bell,        term_fit_rows,      term_shown_rows,
    term_key_pasted, term_rows_changed,
};

// Bracketed paste: the terminal description's BE/BD, or the standard
// sequences on a terminal that speaks ANSI (its cursor addressing is CSI).
void choose_paste_strings() {
    const char* on = capability("BE");
    const char* off = capability("BD");
    if (on != nullptr && off != nullptr) {
        term.paste_on = strip_padding(on);
        term.paste_off = strip_padding(off);
    } else if (term.out.caps.cup.rfind("\033[", 0) == 0) {
        term.paste_on = PASTE_ON;
        term.paste_off = PASTE_OFF;
    } else {
        term.paste_on.clear();
        term.paste_off.clear();
    }
}

// Key strings of the terminal description, as an addition to the built-in
// sequences (terminals whose keys send something unusual).
void learn_terminfo_keys() {
    static const struct {
        const char* cap;
        uint16_t code;
    } keys[] = {
        {"kcuu1", KEY_UP_CODE},   {"kcud1", KEY_DOWN_CODE}, {"kcub1", KEY_LEFT_CODE},
        {"kcuf1", KEY_RIGHT_CODE}, {"khome", KEY_HOME_CODE}, {"kend", KEY_END_CODE},
        {"kpp", KEY_PGUP_CODE},   {"knp", KEY_PGDN_CODE},   {"kich1", KEY_INS_CODE},
        {"kdch1", KEY_DEL_CODE},  {"kcbt", KEY_SHIFT_TAB},  {"kent", KEY_ENTER_CODE},
        {"kfnd", KEY_HOME_CODE},  {"kslt", KEY_END_CODE},   {"ka1", KEY_HOME_CODE},
        {"kc1", KEY_END_CODE},    {"ka3", KEY_PGUP_CODE},   {"kc3", KEY_PGDN_CODE},
        {"kf1", KEY_F1},  {"kf2", KEY_F2},  {"kf3", KEY_F3},   {"kf4", KEY_F4},
        {"kf5", KEY_F5},  {"kf6", KEY_F6},  {"kf7", KEY_F7},   {"kf8", KEY_F8},
        {"kf9", KEY_F9},  {"kf10", KEY_F10}, {"kf11", KEY_F11}, {"kf12", KEY_F12},
    };
    for (const auto& k : keys) {
        const char* s = capability(k.cap);
        if (s != nullptr) decoder_add(term.decoder, s, k.code);
    }
}

void stop_at_exit() {
    if (term.running) screen_stop();
}

}  // namespace

void screen_set_quit_check(bool (*nothing_unsaved_now)()) { nothing_unsaved = nothing_unsaved_now; }

bool screen_start_terminal(const char** why) {
    static const char* ignored_reason;
    if (why == nullptr) why = &ignored_reason;
    if (term.running) return true;

    setlocale(LC_CTYPE, "");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *why = "standard input and output must be a terminal";
        return false;
    }
    const char* term_name = getenv("TERM");
    if (term_name == nullptr || *term_name == '\0') {
        *why = "TERM is not set; cannot tell what the terminal understands";
        return false;
    }
    if (!terminfo_load(STDOUT_FILENO)) {
        static char reason[160];
        std::snprintf(reason, sizeof reason, "unknown terminal type \"%.80s\" (TERM)", term_name);
        *why = reason;
        return false;
    }
    if (capability("cup") == nullptr) {
        // A terminal that cannot place the cursor (TERM=dumb) would get
        // every cell in one long line.
        terminfo_free();
        static char reason[160];
        std::snprintf(reason, sizeof reason, "terminal type \"%.80s\" cannot place the cursor", term_name);
        *why = reason;
        return false;
    }
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        terminfo_free();
        *why = "cannot create the resize notification pipe";
        return false;
    }
    // Raw input (Enter arrives as CR, Ctrl-C/S/Q as keys, no byte swallowed
    // by flow control) and raw output (a line feed only moves down).
    have_shell_modes = tcgetattr(STDIN_FILENO, &shell_modes) == 0;
    if (have_shell_modes) {
        program_modes = shell_modes;
        program_modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT |
                                                         PARMRK);
        program_modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        program_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
        program_modes.c_cc[VMIN] = 1;
        program_modes.c_cc[VTIME] = 0;
    }
    install_signal_handlers();

    const char* codeset = nl_langinfo(CODESET);
    caps_from_terminfo(term.out.caps);
    // NO_COLOR set and not empty (the common convention): the monochrome
    // look, as on a terminal without colour.
    const char* no_color = getenv("NO_COLOR");
    if (no_color != nullptr && *no_color != '\0') term.out.caps.depth = colour_depth::mono;
    output_build_glyphs(term.out, codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0);
    term.mouse_present = capability("kmous") != nullptr;
    learn_terminfo_keys();
    choose_paste_strings();

    emergency_restore_len = 0;
    if (term.mouse_present) append_restore(MOUSE_OFF);
    append_restore(term.paste_off.c_str());
    append_restore(term.out.caps.sgr0.c_str());
    append_restore(term.out.caps.cnorm.c_str());
    append_restore(term.out.caps.rmcup.c_str());
    append_restore("\r\n");

    int rows = 0, cols = 0;
    if (!terminal_size(&rows, &cols)) {
        rows = tigetnum("lines") > 0 ? tigetnum("lines") : 24;
        cols = tigetnum("cols") > 0 ? tigetnum("cols") : 80;
    }
    int model_rows = rows > SCREEN_MAX_ROWS ? SCREEN_MAX_ROWS : rows;  // at least 25: screen_attach
    screen_attach(&terminal_backend, model_rows,
                  term.out.caps.depth == colour_depth::mono ? VIDEO_MODE_MONO : VIDEO_MODE_COLOUR);
    term.running = true;
    static bool exit_hook = false;
    if (!exit_hook) {
        std::atexit(stop_at_exit);
        exit_hook = true;
    }
    enter_program_modes();
    apply_terminal_size(rows, cols, true);
    return true;
}
