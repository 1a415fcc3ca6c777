// SPDX-License-Identifier: MIT
// The services every editor of bcon shares.
#include "bcon/kit/kit.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bcon/kit/guarded_save.h"
#include "bcon/kit/reader_messages.h"
#include "bcon/kit/save_review.h"
#include "cnf/cnf_io.h"
#include "cnf/force_save.h"
#include "dosfs/dosfs.h"
#include "screen/screen.h"
#include "uifc/error_box.h"
#include "uifc/input_field.h"

// The shared services of bcon's editors: the option-list buffers and the menus built on them,
// Yes/No questions, the save-and-leave path that hands the writing to guarded_save, name and
// internal-code entry, error reports and the exit, and small file and number helpers.
// setup_option_list must run before any list line is set, since opt_list points nowhere until
// then. bail is the single way out: it shows the reason, may run the forced save, calls
// bcon_before_exit, restores the screen and then writes the reason to standard error.
char* opt_list[LIST_MENU_MAX_ITEMS];
// Read by bail on a zero exit: when set, every configuration is written once under the
// configuration lock.
bool force_save = false;
// Called by bail with the exit code before the interface is taken down; left null, nothing is
// called.
void (*bcon_before_exit)(int code) = nullptr;

namespace {

// The buffers behind opt_list; they live for the whole run.
char opt_list_text[LIST_MENU_MAX_ITEMS][OPT_LIST_TEXT_SIZE];

}  // namespace

// A key with no module leaves the current help as it is.
void use_help(help_key key) {
    if (key.module) set_help(key.module, key.line);
}

// ---- Option list -------------------------------------------------------------------

void setup_option_list() {
    // Points each list line at its own buffer and blanks it, so an unset list reads as empty.
    for (int i = 0; i < LIST_MENU_MAX_ITEMS; ++i) {
        opt_list[i] = opt_list_text[i];
        opt_list[i][0] = 0;
    }
}

void set_line(int i, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Text longer than a line is cut to OPT_LIST_TEXT_SIZE - 1 characters; i is not checked
    // against the list size.
    std::vsnprintf(opt_list[i], OPT_LIST_TEXT_SIZE, format, args);
    va_end(args);
}

// Cut to the same length as a list line.
std::string format_text(const char* format, ...) {
    char text[OPT_LIST_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void end_list(int n) {
    // The empty line marks the end of the list for list_menu; when n equals LIST_MENU_MAX_ITEMS no
    // line is blanked.
    if (n < LIST_MENU_MAX_ITEMS) opt_list[n][0] = 0;
}

// ---- Questions -----------------------------------------------------------------------

int choose_from(const char* title, const char* const* names, int count, int first, int mode, int width) {
    // One slot is held back so that end_list always has a line to blank after the names.
    if (count > LIST_MENU_MAX_ITEMS - 1) count = LIST_MENU_MAX_ITEMS - 1;
    for (int i = 0; i < count; ++i) set_line(i, "%s", names[i]);
    end_list(count);
    int cur = first;
    int chosen = list_menu(mode, 0, 0, width, &cur, nullptr, title, opt_list);
    // ESC, or any result outside the names, comes back as -1; for ask_yes_no that gives 0 for Yes,
    // 1 for No, -1 otherwise.
    return chosen >= 0 && chosen < count ? chosen : -1;
}

int ask_yes_no(const char* question, int first, int mode) {
    static const char* const answers[] = {"Yes", "No"};
    return choose_from(question, answers, 2, first, mode);
}

const char* yes_no_text(bool yes) { return yes ? "Yes" : "No"; }

// ---- Saving and leaving ---------------------------------------------------------------

int save_changes(int flags, const std::function<bool()>& write) {
    // With nothing changed the question is not asked and 2 is returned.
    if (!changes) return 2;
    // With UI_SAVE_UNDER and windows open, the question is raised one window level.
    bool raised = (flags & UI_SAVE_UNDER) && slots_in_use != 0;
    window_level_scope level(raised ? window_level_above() : window_level);
    set_help("BCON", 3);
    int answer = ask_save_changes(flags | UI_STAY_OPEN, write);  // F2 there reviews the changes
    // Every answer but ESC clears changes, so after a Yes the caller must write; leave_area sets
    // it back when the save kept the edits.
    if (answer != -1) changes = 0;
    return answer;
}

// False keeps the operator in the area: after ESC, or after Yes when guarded_save kept the edits;
// No, no changes, or a dropped save leave it.
bool leave_area(bool (*write)()) {
    int answer = save_changes(UI_CENTER_X | UI_CENTER_Y, write);
    if (answer == -1) return false;
    if (answer == 0 && guarded_save(write) == save_outcome::kept) {
        changes = 1;
        return false;
    }
    return true;
}

void not_available_yet(const char* label) {
    std::string text = std::string(label) + " is not available yet";
    show_message(text.c_str());
}

// ---- Internal codes ------------------------------------------------------------------

const char* const invalid_code_help =
    "\x01Invalid Internal Code:\x01\n\n"
    "Internal codes can be up to eight characters in length and can only\n"
    "contain valid DOS filename characters. The code you have entered\n"
    "contains one or more invalid characters.";

void report_invalid_code() {
    // The help text is set only while the message is up and cleared afterwards.
    help_text = invalid_code_help;
    show_message("Invalid Code");
    help_text = nullptr;
}

void input_name(const char* prompt, char* field, int size, int mode, int top) {
    // The earlier text is copied at most size - 1 bytes, the length input_field is allowed to
    // fill.
    const std::string before(field, strnlen(field, size_t(size) - 1));
    changes_guard guard;
    input_field(mode, 0, top, prompt, field, size - 1, FIELD_EDIT);
    // An emptied field gets its earlier text back, and guard.keep() is not reached in that case.
    if (!field[0]) {
        std::memcpy(field, before.c_str(), before.size() + 1);
        return;
    }
    guard.keep();
}

void propose_code(const char* name, char* code) {
    int n = 0;
    // The first word of the name, at most eight characters, uppercased: "Main Files" gives "MAIN";
    // code needs room for nine bytes.
    while (n < 8 && name[n] && name[n] != ' ') {
        code[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[n])));
        ++n;
    }
    code[n] = 0;
}

bool ask_name_and_code(const char* name_prompt, char* name, int name_max, int name_mode, help_key name_key,
                       const char* code_prompt, char* code, help_key code_key) {
    changes_guard guard;
    use_help(name_key);
    // Below 1 means ESC or an empty name, and nothing more is asked.
    if (input_field(CENTERED_SAVED, 0, 0, name_prompt, name, name_max, name_mode) < 1) return false;
    propose_code(name, code);
    use_help(code_key);
    // Here an empty code cancels, as does ESC or an invalid code.
    return input_code(code_prompt, code, 8, empty_code::cancels);
}

bool ask_new_name(const char* prompt, char* name, int max, help_key key) {
    use_help(key);
    return input_field(CENTERED_SAVED, 0, 0, prompt, name, max, FIELD_EDIT) > 0;
}

bool input_code(const char* prompt, char* code, int max, empty_code empty) {
    changes_guard guard;
    const int length = input_field(CENTERED_SAVED, 0, 0, prompt, code, max, FIELD_EDIT | FIELD_UPPER);
    // A negative length is ESC; an empty code passes only when empty is not empty_code::cancels.
    if (length < 0 || (length == 0 && empty == empty_code::cancels)) return false;
    if (!code_valid(code)) {
        report_invalid_code();
        return false;
    }
    guard.keep();
    return true;
}

// ---- Errors and the exit -----------------------------------------------------------------

const char* error_action_word(int action) {
    // Indexed by the ERR_ action number; any number outside the table gives "UNKNOWN".
    static const char* const words[] = {"opening", "closeing", "fdopen", "reading",
                                        "writing", "removing", "allocating memory",
                                        "checking", "checking length", "executing"};
    if (action < 0 || action >= static_cast<int>(sizeof words / sizeof words[0])) return "UNKNOWN";
    return words[action];
}

void error_report(int line, const char* module, int action, const char* object, unsigned long access) {
    error_report_text(line, module, error_action_word(action), object, access);
}

namespace {

// The reason a failed read gave on the screen, once more as plain lines on
// standard error after the screen is restored, so that it stays in the
// terminal's scrollback and in logs.
void report_reason_on_stderr(const std::string& text) {
    std::string line, out;
    for (char c : text) {
        if (c == '\n') {
            // Each non-empty line gets the "bcon: " prefix; CR and BEL are dropped and blank lines
            // skipped.
            if (!line.empty()) out += "bcon: " + line + "\n";
            line.clear();
        } else if (c != '\r' && c != '\a') {
            line += c;
        }
    }
    if (!line.empty()) out += "bcon: " + line + "\n";
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
}

// The reason a failed read gave, as plain lines for a box.
std::string plain_lines(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\a') out += c;
    while (!out.empty() && out.front() == '\n') out.erase(0, 1);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

void bail(int code) {
    // On an error exit the reason is shown while the screen still works; without one, the operator
    // is held by a key press.
    if (code != 0) {
        // The reason a reader ended with, in a box where it can be read; the
        // same lines go to standard error once the screen is restored.
        const std::string reason = plain_lines(cnf_reader_report());
        if (!reason.empty()) {
            show_long_message(reason);
        } else {
            lputs("\r\nHit a key...");
            ui_getkey(false);
        }
    } else if (force_save) {
        force_save = false;  // once, even if a write fails and ends up here again
        // Under the configuration lock; skipped (after saying who holds it)
        // while another program is changing the files anyway.
        dos_config_lock lock;
        // A failing forced save calls bail(1), which takes the error path since force_save is
        // already cleared.
        if (lock_for_reading(lock) && !force_save_configs(bcon_reader_messages)) bail(1);
    }
    if (bcon_before_exit) bcon_before_exit(code);
    ui_bail();
    // The screen is restored first, so the stderr lines land in the normal terminal.
    screen_stop();
    if (code != 0) report_reason_on_stderr(cnf_reader_report());
    std::exit(code);
}

void alloc_fail(unsigned size) {
    lprintf("\aError allocating %u bytes of memory.\r\n", size);
    bail(1);
}

// ---- Files and text ----------------------------------------------------------------------

int delete_files(const char* dir, const char* pattern) {
    std::string path = dir ? dir : "";
    // A backslash is added unless the directory ends in one or in a drive colon: "C:\DATA" with
    // "*.TMP" searches "C:\DATA\*.TMP"; an empty or null dir searches the current directory.
    if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
    int count = 0;
    dos_find f;
    // The names are collected first, so that deleting does not disturb the
    // directory search.
    std::vector<std::string> names;
    for (int found = dos_find_first(path + pattern, 0, &f); found == 0; found = dos_find_next(&f))
        names.push_back(f.name);
    for (const std::string& name : names) {
        std::string file = path + name;
        // Each failed delete is reported on its own and not counted.
        if (dos_delete(file) == 0)
            ++count;
        else
            error_report(__LINE__, "BCON", ERR_REMOVE, file.c_str(), static_cast<unsigned long>(dos_last_error()));
    }
    return count;
}

uint32_t hex_value(const char* text) {
    uint32_t value = 0;
    for (; *text && *text != ' '; ++text) {
        unsigned char c = static_cast<unsigned char>(*text);
        // A letter's low four bits plus 9 give its value whatever its case: 'A' (0x41) gives 10,
        // 'f' (0x66) gives 15; other characters are not rejected, and reading stops at a space or
        // the end.
        value = value * 16 + (c & 0x0F) + ((c & 0x40) ? 9 : 0);
    }
    return value;
}

char* comma_number(uint32_t value, char* dest) {
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(value));
    char* out = dest;
    for (int i = 0; i < n; ++i) {
        // A comma goes before a digit when the digits left are a multiple of three: 1234567 has n
        // = 7, commas before i = 1 and i = 4, giving "1,234,567"; dest needs up to 14 bytes.
        if (i > 0 && (n - i) % 3 == 0) *out++ = ',';
        *out++ = digits[i];
    }
    *out = 0;
    return dest;
}

uint64_t leading_number(const char* text) {
    while (*text == ' ') ++text;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        unsigned digit = unsigned(*text - '0');
        // Returns UINT64_MAX instead of wrapping; text without digits gives 0.
        if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

namespace {

// Blanks, an optional sign, digits; saturates far above any time of day.
long long signed_number(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value < 1000000) value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

}  // namespace

bool parse_time_of_day(const char* text, uint16_t* minutes) {
    // Hours times 60 plus the number after the colon: "7:30" gives 420 + 30 = 450, and "23:59"
    // gives 1439.
    long long total = signed_number(text) * 60;
    if (const char* colon = std::strchr(text, ':')) total += signed_number(colon + 1);
    // Only the total is checked, against the 1440 minutes of one day.
    if (total < 0 || total > 1439) return false;
    *minutes = static_cast<uint16_t>(total);
    return true;
}
