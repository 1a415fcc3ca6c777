// SPDX-License-Identifier: MIT
// The services every editor of bcon shares: help keys, the option list, the
// save prompt and leaving an area, Yes/No questions, internal codes, scoped
// guards for `changes` and `window_level`, the error report, the orderly
// exit and a few text conversions.
//
// Editors include this header (and menu_table.h, list_editor.h), never
// bcon.h: the program file includes the editors, not the other way round.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "uifc/list_menu.h"
#include "uifc/uifc.h"

// ---- Help keys -------------------------------------------------------------

// Every menu and input field names its help topic with the module name and
// the number written out literally, either just before the widget opens:
//
//     set_help("BCONSYS", 12);
//
// or where a menu row is declared:
//
//     number("Posts Per Day", l.posts_per_day, help("BCONSYS", 76), ...)
//
// The text of each key lives in bcon/<module>.hlp. A test finds every
// set_help("...", N) and help("...", N) in bcon/ and checks that its key has
// a text that fits the help window, so keys must not be computed or passed
// around as loose strings and numbers.
inline void set_help(const char* module, uint16_t line) {
    help_module = module;
    help_line = line;
}

struct help_key {
    const char* module = nullptr;  // null: no key (the row's action sets its own)
    uint16_t line = 0;
};
constexpr help_key help(const char* module, uint16_t line) { return {module, line}; }
// Make key the current help topic (nothing for an empty key).
void use_help(help_key key);

// ---- Shared option list ------------------------------------------------------

// The option list every menu fills: entries 0..n-1 with its lines, entry n
// made empty, then passed to list_menu. 500 buffers of 75 bytes (74
// characters), set up by setup_option_list and kept for the whole run.
extern char* opt_list[LIST_MENU_MAX_ITEMS];
void setup_option_list();
// printf into option list entry i.
void set_line(int i, const char* format, ...) __attribute__((format(printf, 2, 3)));
// End the option list after n entries.
void end_list(int n);
// printf into a std::string of at most one option-list line.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Scoped guards -------------------------------------------------------------

// A tentative change of `changes`: an input field marks `changes` as soon as
// the typed text differs, but a value that is then refused, or an insert that
// is cancelled, changed nothing. Unless keep() is called, the flag is put
// back as it was when the guard was made.
class changes_guard {
public:
    changes_guard() : before_(changes) {}
    ~changes_guard() {
        if (!kept_) changes = before_;
    }
    void keep() { kept_ = true; }
    changes_guard(const changes_guard&) = delete;
    changes_guard& operator=(const changes_guard&) = delete;

private:
    uint8_t before_;
    bool kept_ = false;
};

// The window level of the windows opened while the guard lives; the previous
// level comes back when it ends. window_level_above() is the level of a window
// that opens over the current one.
class window_level_scope {
public:
    explicit window_level_scope(int level) : before_(window_level) { window_level = static_cast<uint8_t>(level); }
    ~window_level_scope() { window_level = before_; }
    window_level_scope(const window_level_scope&) = delete;
    window_level_scope& operator=(const window_level_scope&) = delete;

private:
    uint8_t before_;
};
inline int window_level_above() { return window_level + 1; }

// ---- Questions ---------------------------------------------------------------------

// Window flags of the input fields and questions that open in the middle of
// the screen over a menu.
constexpr int CENTERED = UI_CENTER_X | UI_CENTER_Y;
constexpr int CENTERED_SAVED = UI_SAVE_UNDER | UI_CENTER_X | UI_CENTER_Y;

// A Yes/No question: 0 Yes, 1 No, -1 ESC. first is the answer highlighted
// first (0 Yes, 1 No); mode places the window (CENTERED_SAVED by default).
int ask_yes_no(const char* question, int first, int mode = CENTERED_SAVED);

const char* yes_no_text(bool yes);

// A pop-up list of names (saved under, centred by default): the index of the
// chosen name, or -1 for ESC. first is highlighted first.
int choose_from(const char* title, const char* const* names, int count, int first, int mode = CENTERED_SAVED,
                int width = 0);

// Set or clear bit in word; `changes` only when the bit really changes.
template <typename Word>
void set_bit(Word& word, uint32_t bit, bool on) {
    Word updated = static_cast<Word>(on ? (word | bit) : (word & ~bit));
    if (updated != word) {
        word = updated;
        changes = 1;
    }
}

// ---- Saving and leaving an area ---------------------------------------------------

// The "Save Changes" prompt. With `changes` clear returns 2 at once (nothing
// drawn); otherwise asks Yes/No (flags: UI_CENTER_X+UI_CENTER_Y, optionally
// with UI_SAVE_UNDER) and returns 0 for Yes, 1 for No (both clear `changes`)
// or -1 for ESC (`changes` stays set). F2 there lists what `write` would
// save (not offered without it).
int save_changes(int flags, const std::function<bool()>& write = {});

// ESC in an area's top menu: asks "Save Changes" when something changed and
// writes on Yes. True when the area may be left; false to stay (ESC on the
// question, or a write that failed: it has been reported and the edits stay
// in memory, marked as changed, so nothing is lost without the operator
// saying so).
bool leave_area(bool (*write)());

// "<label> is not available yet".
void not_available_yet(const char* label);

// ---- Names ---------------------------------------------------------------------------

// Edit a record's name (field holds size bytes) in an input box placed by
// mode and top. An emptied name would leave the record unnamed in its list:
// the old name stays, and nothing counts as changed.
void input_name(const char* prompt, char* field, int size, int mode = CENTERED_SAVED, int top = 0);

// ---- Internal codes ------------------------------------------------------------------

// An internal code is valid when it is not empty and holds none of
// space \ / . | < > * ? + [ ] : = " ; ,   (length and case are the input
// field's business).
// (The rule is defined with the walks of the files, cnf/config_walks.cpp.)
bool code_valid(const char* text);
// The inline help shown with the "Invalid Code" message.
extern const char* const invalid_code_help;
// What a caller does when code_valid rejects a code: the "Invalid Code"
// message with its inline help.
void report_invalid_code();

// The internal code proposed for a new record: the name's first 8
// characters, cut at the first blank, in upper case. code needs 9 bytes.
void propose_code(const char* name, char* code);

// One name of a new record (saved under, centred, with key as its help): false
// when cancelled or left empty.
bool ask_new_name(const char* prompt, char* name, int max, help_key key);

// How input_code takes an emptied field.
enum class empty_code {
    cancels,  // as ESC: a new record's code, where emptying the field means "never mind"
    invalid,  // "Invalid Code": an existing record's code
};

// Ask for an internal code of at most max characters in code (which holds the
// current or proposed value and at least max+1 bytes), upper case, centred,
// with the current help key. True when a valid code was accepted. ESC is
// false; an invalid code shows "Invalid Code" and is false; either way
// nothing is marked as changed.
bool input_code(const char* prompt, char* code, int max, empty_code empty);

// A new record's name and internal code: asks name_prompt for at most
// name_max characters in name (which holds the proposed name or nothing;
// name_mode: the input-field flags), proposes a code from the name and asks
// code_prompt for it in code (9 bytes). False when either is cancelled or
// emptied, or the code is invalid (reported); nothing is marked as changed.
bool ask_name_and_code(const char* name_prompt, char* name, int name_max, int name_mode, help_key name_key,
                       const char* code_prompt, char* code, help_key code_key);

// Edit an existing record's internal code field in place through
// input_code; the field keeps its value unless a valid code is accepted.
template <size_t N>
void edit_code(const char* prompt, char (&field)[N]) {
    char code[N];
    for (size_t i = 0; i < N; ++i) code[i] = field[i];
    if (input_code(prompt, code, int(N - 1), empty_code::invalid))
        for (size_t i = 0; i < N; ++i) field[i] = code[i];
}

// ---- Errors and the exit ---------------------------------------------------------------

// Action codes of error_report.
enum : int {
    ERR_OPEN = 0,      // "opening"
    ERR_CLOSE = 1,     // "closeing"
    ERR_FDOPEN = 2,    // "fdopen"
    ERR_READ = 3,      // "reading"
    ERR_WRITE = 4,     // "writing"
    ERR_REMOVE = 5,    // "removing"
    ERR_ALLOC = 6,     // "allocating memory"
    ERR_CHECK = 7,     // "checking"
    ERR_LEN = 8,       // "checking length"
    ERR_EXEC = 9,      // "executing"
};
// The word an action code prints ("UNKNOWN" for codes not listed).
const char* error_action_word(int action);

// The error box (see uifc/error_box.h) with the action given as its code.
void error_report(int line, const char* module, int action, const char* object, unsigned long access);

// /f: on a normal exit, read and write back the five shared configuration
// files.
extern bool force_save;

// End the program. A non-zero code first shows "Hit a key..." and waits for
// one; code 0 with /f first re-reads and re-writes the five shared
// configuration files. Then the screen is restored and the process ends.
[[noreturn]] void bail(int code);

// Tests: called by bail just before the screen is shut down, with the exit
// code; lets a test look at the final screen. Null normally.
extern void (*bcon_before_exit)(int code);

// Print "\aError allocating %u bytes of memory.\r\n" and end with code 1.
[[noreturn]] void alloc_fail(unsigned size);

// ---- Files and text ----------------------------------------------------------------------

// Delete the normal files matching pattern in dir (a '\' is put between them
// when dir ends in neither '\' nor ':'). Each failed delete is reported with
// error_report. Returns the number of files deleted.
int delete_files(const char* dir, const char* pattern);

// Hexadecimal value of the text up to its first NUL or blank (no validation).
uint32_t hex_value(const char* text);

// value in decimal with "," between groups of three digits ("1,234"); dest
// needs room for 14 bytes. Returns dest.
char* comma_number(uint32_t value, char* dest);

// The number at the start of text (blanks skipped, digits up to the first
// other character); saturates instead of wrapping.
uint64_t leading_number(const char* text);

// The minutes after midnight a typed time of day "HH:MM" stands for (a
// call-out time, an event's execution time): the number at the start times
// 60, plus the number after the first ':' when there is one. False when the
// text names no time of day (the result would lie outside 0 to 1439
// minutes); the caller then says time_of_day_refusal.
bool parse_time_of_day(const char* text, uint16_t* minutes);
inline constexpr const char* time_of_day_refusal = "Enter a time of day from 00:00 to 23:59";
