// The "System" area: "System Configuration" and its sub-menus over main_cfg.
#include "bcon/bconsys.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "bcon/bcon.h"
#include "bcon/requirement.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "cnf/xtrn_cnf.h"
#include "uifc/input_field.h"
#include "uifc/list_menu.h"
#include "uifc/uifc.h"

namespace {

// Remembered highlights; they keep their value for the whole run.
int system_cur = 0;
// toggle_cur, new_user_cur and advanced_cur are passed by address to list_menu, so each of those
// menus reopens on the item last chosen. The level, expired and quick-validation menus use a local
// cur instead and start again at their first item each time they are entered.
int toggle_cur = 0;
int new_user_cur = 0;
int advanced_cur = 0;

// Inputs of "System Configuration" and "Advanced Options" are centred;
// those of the four value menus also save the screen under them.
constexpr int CENTERED = UI_CENTER_X | UI_CENTER_Y;
// CENTERED_SAVED is the same centring plus UI_SAVE_UNDER. The New User, Expired, Security Level
// and Quick-Validation inputs use it because they open over another window that stays on screen.
constexpr int CENTERED_SAVED = UI_SAVE_UNDER | UI_CENTER_X | UI_CENTER_Y;
// NUMBER_FIELD is the default keyboard mode of number_input. edit_level_free_credits passes
// FIELD_EDIT | FIELD_UPPER instead, and leading_number still reads only the digits at the start of
// what was typed.
constexpr int NUMBER_FIELD = FIELD_EDIT | FIELD_DIGITS;
// FLAG_FIELD is used only by edit_flags. Its letters-only, upper-case mode gives flags_from_string
// the text it reads back into the mask.
constexpr int FLAG_FIELD = FIELD_EDIT | FIELD_LETTERS | FIELD_UPPER;

// Longest number text any field of this area takes.
constexpr int NUMBER_TEXT_MAX = 10;

// ---- Small helpers ---------------------------------------------------------------

// printf into option list entry i.
void set_line(int i, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Output is cut to OPT_LIST_TEXT_SIZE by vsnprintf, so an overlong label or value shortens the
// menu line and never overruns the entry.
void set_line(int i, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(opt_list[i], OPT_LIST_TEXT_SIZE, format, args);
    va_end(args);
}

// list_menu takes the first entry whose text is empty as the end of the list. Every fill function
// therefore ends its lines with end_list at the count it wrote.
void end_list(int n) { opt_list[n][0] = 0; }

// A Yes/No question: 0 Yes, 1 No, -1 ESC. first is the answer highlighted
// first (0 Yes, 1 No).
int ask_yes_no(const char* question, int first) {
    // The two answers are written into opt_list, so a caller must refill its own menu lines
    // afterwards. Every menu loop here does that by calling its fill function at the top of each
    // round.
    std::strcpy(opt_list[0], "Yes");
    std::strcpy(opt_list[1], "No");
    end_list(2);
    // cur is local, so the highlight starts on `first` each time the question is asked. The return
    // value is list_menu's index of the chosen line, which is 0 for Yes, 1 for No and -1 for ESC.
    int cur = first;
    return list_menu(UI_SAVE_UNDER | UI_CENTER_X | UI_CENTER_Y, 0, 0, 0, &cur, nullptr, question, opt_list);
}

const char* yes_no_text(bool yes) { return yes ? "Yes" : "No"; }

// Set or clear bit in word; `changes` only when the bit really changes.
void set_bit(uint32_t& word, uint32_t bit, bool on) {
    // Example: word 0x05 with bit 0x04 and on true gives 0x05 again, so nothing is marked.
    // Switching on 0x02 instead gives 0x07, which is stored and marks `changes`.
    uint32_t updated = on ? (word | bit) : (word & ~bit);
    if (updated != word) {
        word = updated;
        changes = 1;
    }
}

// One asterisk for each character of a password: the menus never show it.
std::string masked(const char* password) { return std::string(std::strlen(password), '*'); }

// The number at the start of text (blanks skipped, digits up to the first
// other character); saturates instead of wrapping.
uint64_t leading_number(const char* text) {
    while (*text == ' ') ++text;
    // Example: "  42x" skips the two blanks and stops at 'x', giving 42. An empty or blank text
    // gives 0.
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        unsigned digit = unsigned(*text - '0');
        // This is the overflow test done before multiplying. If value*10 + digit would pass
        // UINT64_MAX, the result is UINT64_MAX, so a long run of digits can never wrap to a small
        // number.
        if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

// A number field showing current (cut to max characters). True when the
// operator accepted a text; *typed is then its number (empty text: 0).
bool number_input(int mode, const char* prompt, int max, uint64_t current, uint64_t* typed,
                  int kmode = NUMBER_FIELD) {
    // 22 bytes hold the 20 digits of the largest uint64_t plus the terminator, so the snprintf
    // below never cuts the number itself.
    char text[NUMBER_TEXT_MAX + 12];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(current));
    // Only the first max characters are shown. For example, current 123456 with max 5 shows
    // "12345", and accepting that unchanged stores 12345.
    text[max] = 0;
    // A negative result is ESC, which leaves *typed untouched; callers keep their field as it was.
    // An accepted empty text reads as 0.
    if (input_field(mode, 0, 0, prompt, text, max, kmode) < 0) return false;
    *typed = leading_number(text);
    return true;
}

// Stored in the field's width: 8- and 16-bit fields keep the low bits of
// what was typed; a 32-bit field takes at most its largest value (ten
// digits can exceed it).
void edit_u8(int mode, const char* prompt, int max, uint8_t& field) {
    uint64_t typed;
    // Example: typing 300 into an 8-bit field stores 300 mod 256, which is 44.
    if (number_input(mode, prompt, max, field, &typed)) field = static_cast<uint8_t>(typed);
}
void edit_u16(int mode, const char* prompt, int max, uint16_t& field) {
    uint64_t typed;
    // Example: typing 70000 into a 16-bit field stores 70000 mod 65536, which is 4464.
    if (number_input(mode, prompt, max, field, &typed)) field = static_cast<uint16_t>(typed);
}
void edit_u32(int mode, const char* prompt, int max, uint32_t& field) {
    // Unlike the narrower fields, this one is clamped. Typing 5000000000 stores 4294967295 rather
    // than the wrapped low 32 bits.
    uint64_t typed;
    if (number_input(mode, prompt, max, field, &typed))
        field = typed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(typed);
}

// A flag set edited as its letters.
void edit_flags(const char* prompt, uint32_t& mask) {
    // The buffer has room for 26 letters and the terminator, which matches the field length of 26
    // below.
    char letters[27];
    flags_to_string(mask, letters);
    // On ESC (a negative result) the mask keeps its old value. Any accepted text, including an
    // empty one, replaces the whole mask with the set read from the letters.
    if (input_field(CENTERED_SAVED, 0, 0, prompt, letters, 26, FLAG_FIELD) >= 0)
        mask = flags_from_string(letters);
}

// A text field edited in place (input_field leaves it alone on ESC).
template <size_t N>
void edit_text(int mode, const char* prompt, char (&field)[N], int kmode) {
    // The field is edited in its own buffer, and the length given is N - 1 so the terminator
    // always fits.
    input_field(mode, 0, 0, prompt, field, int(N - 1), kmode);
}

// ---- System Configuration ----------------------------------------------------------

// The two password-policy questions of "System Configuration".
void edit_password_policy() {
    set_help("BCONSYS", 6);
    // Yes sets the bit and No clears it. ESC (-1) matches neither branch, so the bit is left as it
    // was; set_bit marks `changes` only on a real change.
    int answer = ask_yes_no("Allow Users to Change Their Password", 1);
    if (answer == 0)
        set_bit(main_cfg.sys_toggles, SYS_USER_PASSWORD_CHANGE, true);
    else if (answer == 1)
        set_bit(main_cfg.sys_toggles, SYS_USER_PASSWORD_CHANGE, false);

    set_help("BCONSYS", 7);
    // Yes leads to the day count. No forces pwd_days to 0, marking `changes` only if it was not 0
    // already. ESC skips both and leaves the days unchanged.
    answer = ask_yes_no("Force Periodic Password Changes", 0);
    if (answer == 0) {
        set_help("BCONSYS", 8);
        edit_u16(CENTERED, "Maximum Days Between Password Changes", 5, main_cfg.pwd_days);
    } else if (answer == 1 && main_cfg.pwd_days != 0) {
        main_cfg.pwd_days = 0;
        changes = 1;
    }
}

void fill_system_config_list() {
    // password_policy_text writes up to 40 bytes into each buffer, which is exactly the size given
    // here.
    char label[40], value[40];
    int n = 0;
    // The order of these lines is the item numbering edit_system_item switches on, cases 0 to 13.
    // Adding, removing or moving a line means changing the cases to match.
    set_line(n++, "%-33.33s%s", "BBS Name", main_cfg.bbs_name);
    set_line(n++, "%-33.33s%s", "Location", main_cfg.location);
    set_line(n++, "%-33.33s%s", "Operator", main_cfg.sysop_name);
    // Only asterisks are shown, one per character, so the menu reveals the password's length but
    // not its text.
    set_line(n++, "%-33.33s%s", "Password", masked(main_cfg.sys_password).c_str());
    password_policy_text(label, value);
    set_line(n++, "%-33.33s%s", label, value);
    set_line(n++, "%-33.33s%u", "Days to Preserve Deleted Users", main_cfg.keep_deleted_days);
    // An inactive_days of 0 is shown as "Unlimited" rather than 0.
    if (main_cfg.inactive_days)
        set_line(n++, "%-33.33s%u", "Maximum Days of Inactivity", main_cfg.inactive_days);
    else
        set_line(n++, "%-33.33s%s", "Maximum Days of Inactivity", "Unlimited");
    set_line(n++, "%-33.33s%s", "New User Password", masked(main_cfg.new_password).c_str());
    set_line(n++, "%s", "Toggle Options...");
    set_line(n++, "%s", "New User Values...");
    set_line(n++, "%s", "Advanced Options...");
    set_line(n++, "%s", "Security Level Values...");
    set_line(n++, "%s", "Expired Account Values...");
    set_line(n++, "%s", "Quick-Validation Values...");
    end_list(n);
}

void edit_system_item(int item) {
    // The item numbers are the lines written by fill_system_config_list. Any other index,
    // including anything past the fourteenth line, falls to default and does nothing.
    switch (item) {
    case 0:
        set_help("BCONSYS", 2);
        edit_text(CENTERED, "BBS Name", main_cfg.bbs_name, FIELD_EDIT);
        break;
    case 1:
        set_help("BCONSYS", 3);
        edit_text(CENTERED, "Location", main_cfg.location, FIELD_EDIT);
        break;
    case 2:
        set_help("BCONSYS", 4);
        edit_text(CENTERED, "System Operator", main_cfg.sysop_name, FIELD_EDIT);
        break;
    case 3:
        set_help("BCONSYS", 5);
        // Both password fields are upper-case with FIELD_PASSWORD input, and the menu shows them
        // only through masked().
        edit_text(CENTERED, "System Password", main_cfg.sys_password, FIELD_EDIT | FIELD_UPPER | FIELD_PASSWORD);
        break;
    case 4:
        edit_password_policy();
        break;
    case 5:
        set_help("BCONSYS", 9);
        edit_u16(CENTERED, "Days Since Last Logon to Preserve Deleted Users", 5, main_cfg.keep_deleted_days);
        break;
    case 6:
        set_help("BCONSYS", 10);
        edit_u16(CENTERED, "Maximum Days of Inactivity Before Auto-Deletion", 5, main_cfg.inactive_days);
        break;
    case 7:
        set_help("BCONSYS", 11);
        edit_text(CENTERED, "New User Password", main_cfg.new_password, FIELD_EDIT | FIELD_UPPER | FIELD_PASSWORD);
        break;
    case 8:
        edit_toggle_options();
        break;
    case 9:
        edit_new_user_values();
        break;
    case 10:
        edit_advanced_options();
        break;
    case 11:
        edit_level_values();
        break;
    case 12:
        edit_expired_values();
        break;
    case 13:
        edit_quick_validation();
        break;
    default:
        break;
    }
}

// ---- Toggle Options ------------------------------------------------------------------

struct toggle_option {
    // label is the line in the Toggle Options list, and question is the Yes/No prompt that opens
    // when the line is chosen.
    const char* label;
    const char* question;
    bool new_questions;  // the bit lives in new_questions, else in sys_toggles
    uint32_t bit;
    // With this set, the stored bit is the opposite of the answer shown. For "Beep Locally", a set
    // SYS_SILENT_LOCAL shows No, and answering Yes clears it.
    bool yes_when_clear;  // "Beep Locally": Yes means the bit is clear
    // This is the answer highlighted when the question opens. It is passed to ask_yes_no as
    // `first`.
    int first_answer;     // 0 Yes, 1 No
};

// The position of each entry is its menu index. It is also the index set_toggle_question_help maps
// to a help topic, so the order of this table and that switch must stay in step.
const toggle_option toggle_options[] = {
    {"Allow Aliases", "Allow Users to Use Aliases", true, NQ_ALLOW_ALIAS, false, 0},
    {"Allow Time Banking", "Allow Users to Depost Time in Minute Bank", false, SYS_TIME_BANKING, false, 0},
    {"Allow Local Sysop Access", "Allow Local Sysop Access", false, SYS_LOCAL_SYSOP, false, 0},
    {"Allow Remote Sysop Access", "Allow Remote Sysop Access", false, SYS_REMOTE_SYSOP, false, 0},
    {"Echo Passwords Locally", "Echo Passwords Locally", false, SYS_ECHO_LOCAL_PASSWORDS, false, 0},
    {"Require Passwords Locally", "Require Passwords Locally", false, SYS_LOCAL_PASSWORDS, false, 0},
    {"Short Sysop Page", "Short Sysop Page", false, SYS_SHORT_PAGE, false, 0},
    {"Beep Locally", "Beep Locally", false, SYS_SILENT_LOCAL, true, 0},
    {"Sound Alarm on Error", "Sound Alarm on Error", false, SYS_ERROR_ALARM, false, 0},
    {"Include Sysop in Statistics", "Include Sysop Activity in System Statistics", false, SYS_COUNT_SYSOP_STATS,
     false, 1},
    {"Closed to New Users", "Closed to New Users", false, SYS_CLOSED_TO_NEW_USERS, false, 1},
    {"Use Location in User Lists", "User Location (Instead of Note) in User Lists", false, SYS_LOCATION_IN_LISTS,
     false, 0},
    {"Military (24 hour) Time Format", "Use Military Time Format", false, SYS_24_HOUR_TIME, false, 1},
    {"European Date Format (DD/MM/YY)", "European Date Format", false, SYS_EUROPEAN_DATES, false, 1},
    {"User Expires When Out-of-time", "User Expires When Out-of-time", false, SYS_EXPIRE_ON_TIMEOUT, false, 1},
    {"Quick Validation Hot-Keys", "Quick Validation Hot-Keys", false, SYS_QUICK_VALIDATION_KEYS, false, 1},
};
// The count comes from the table itself, 16 entries, so both the menu fill and the range check in
// edit_toggle_options follow the table.
constexpr int TOGGLE_OPTIONS = sizeof toggle_options / sizeof toggle_options[0];

// The result is a reference, so set_bit changes main_cfg directly. Only "Allow Aliases" lives in
// new_questions; every other entry is in sys_toggles.
uint32_t& toggle_word(const toggle_option& t) { return t.new_questions ? main_cfg.new_questions : main_cfg.sys_toggles; }

bool toggle_shows_yes(const toggle_option& t) {
    bool set = (toggle_word(t) & t.bit) != 0;
    // For an ordinary toggle, Yes means the bit is set. For a yes_when_clear toggle, the result is
    // inverted.
    return t.yes_when_clear ? !set : set;
}

// Each question has its own help topic.
void set_toggle_question_help(int item) {
    switch (item) {
    // Items 0 to 14 get topics 13 to 27, one higher for each item. Item 15 ("Quick Validation
    // Hot-Keys"), and any index past it, gets topic 28.
    case 0: set_help("BCONSYS", 13); break;
    case 1: set_help("BCONSYS", 14); break;
    case 2: set_help("BCONSYS", 15); break;
    case 3: set_help("BCONSYS", 16); break;
    case 4: set_help("BCONSYS", 17); break;
    case 5: set_help("BCONSYS", 18); break;
    case 6: set_help("BCONSYS", 19); break;
    case 7: set_help("BCONSYS", 20); break;
    case 8: set_help("BCONSYS", 21); break;
    case 9: set_help("BCONSYS", 22); break;
    case 10: set_help("BCONSYS", 23); break;
    case 11: set_help("BCONSYS", 24); break;
    case 12: set_help("BCONSYS", 25); break;
    case 13: set_help("BCONSYS", 26); break;
    case 14: set_help("BCONSYS", 27); break;
    default: set_help("BCONSYS", 28); break;
    }
}

// ---- Advanced Options ----------------------------------------------------------------

// Data and executables directories: the operator edits only the parent.
void edit_directory_parent(const char* prompt, const char* name, char (&dir)[64]) {
    // The parent is limited to 50 characters, so "\NAME\" can still be added and fit the 64-byte
    // directory field.
    constexpr size_t PARENT_MAX = 50;
    char parent[PARENT_MAX + 1];
    // Example: dir "C:\BBS\DATA\" with name "DATA" finds "\DATA\" at offset 6 and offers "C:\BBS".
    // If the marker is not found, the whole directory, cut to 50 characters, is offered as the
    // parent.
    directory_parent(dir, name, parent, PARENT_MAX);
    uint8_t changes_before = changes;
    int length = input_field(CENTERED, 0, 0, prompt, parent, int(PARENT_MAX), FIELD_EDIT | FIELD_UPPER);
    // Whatever input_field did to `changes` is undone. Only a rebuilt directory that differs from
    // the stored one, tested below, counts as a change.
    changes = changes_before;
    // ESC and an emptied parent both leave the directory alone, so the field can never be reduced
    // to just "\DATA\".
    if (length <= 0) return;
    char made[sizeof dir];
    // "C:\BBS" becomes "C:\BBS\DATA\". A parent that already ends in '\' gets no second separator.
    directory_from_parent(parent, name, made, sizeof made);
    if (std::strcmp(made, dir) != 0) {
        std::strcpy(dir, made);
        changes = 1;
    }
}

// An SIF questionnaire name: empty or a valid internal code.
void edit_sif_name(const char* prompt, char (&field)[9]) {
    // The edit works on a copy, so a refused name never reaches main_cfg. The field holds 8
    // characters plus the terminator.
    char name[sizeof field];
    std::memcpy(name, field, sizeof name);
    uint8_t changes_before = changes;
    if (input_field(CENTERED, 0, 0, prompt, name, int(sizeof field - 1), FIELD_EDIT | FIELD_UPPER) < 0) return;
    // An empty name is accepted and clears the questionnaire. A non-empty name must pass
    // code_valid, or it is refused with a message and `changes` is put back as it was before the
    // input.
    if (name[0] && !code_valid(name)) {
        changes = changes_before;
        set_help("BCONSYS", 101);
        show_message("Invalid SIF Name");
        return;
    }
    std::memcpy(field, name, sizeof field);
}

// The lines are in the item order edit_advanced_item switches on, 0 to 13.
void fill_advanced_list() {
    char number[14];
    int n = 0;
    set_line(n++, "%-27.27s%s", "New User Magic Word", main_cfg.new_magic_word);
    // The %.40s conversions show at most 40 characters of the directory and requirement texts, so
    // long values do not push past the menu's width of 60.
    set_line(n++, "%-27.27s%.40s", "Data Directory", main_cfg.data_dir);
    set_line(n++, "%-27.27s%.40s", "Executables Directory", main_cfg.exec_dir);
    set_line(n++, "%-27.27s%s", "Input SIF Questionnaire", main_cfg.new_sif);
    set_line(n++, "%-27.27s%s", "Output SIF Questionnaire", main_cfg.new_sof);
    set_line(n++, "%-27.27s%s", "Credits Per Dollar", comma_number(main_cfg.credits_per_dollar, number));
    set_line(n++, "%-27.27s%u", "Minutes Per 100k Credits", main_cfg.minutes_per_100k);
    // A max_minutes of 0 is shown as "Unlimited", matching the "0=No Limit" prompt of item 7.
    if (main_cfg.max_minutes)
        set_line(n++, "%-27.27s%lu", "Maximum Number of Minutes", static_cast<unsigned long>(main_cfg.max_minutes));
    else
        set_line(n++, "%-27.27s%s", "Maximum Number of Minutes", "Unlimited");
    set_line(n++, "%-27.27s%u", "Warning Days Till Expire", main_cfg.expire_warn_days);
    set_line(n++, "%-27.27s%u", "Default Status Line", main_cfg.default_status_line);
    set_line(n++, "%-27.27s%u", "Last Displayable Node", main_cfg.last_node);
    set_line(n++, "%-27.27s%u", "First Local Auto-Node", main_cfg.first_auto_node);
    set_line(n++, "%-27.27s%s", "Phone Number Format", main_cfg.phone_format);
    set_line(n++, "%-27.27s%.40s", "Sysop Chat Requirements", main_cfg.sysop_chat_req);
    end_list(n);
}

void edit_advanced_item(int item) {
    // A case number is the line index written by fill_advanced_list. Cases 8 and 9 store into
    // 8-bit fields, so a typed value above 255 keeps only its low 8 bits.
    switch (item) {
    case 0:
        set_help("BCONSYS", 31);
        edit_text(CENTERED, "New User Magic Word", main_cfg.new_magic_word, FIELD_EDIT | FIELD_UPPER);
        break;
    case 1:
        set_help("BCONSYS", 32);
        edit_directory_parent("Data Dir Parent", "DATA", main_cfg.data_dir);
        break;
    case 2:
        set_help("BCONSYS", 33);
        edit_directory_parent("Exec Dir Parent", "EXEC", main_cfg.exec_dir);
        break;
    case 3:
        set_help("BCONSYS", 34);
        edit_sif_name("SIF Questionnaire for User Input", main_cfg.new_sif);
        break;
    case 4:
        set_help("BCONSYS", 35);
        edit_sif_name("SIF Questionnaire for Reviewing User Input", main_cfg.new_sof);
        break;
    case 5:
        set_help("BCONSYS", 36);
        edit_u32(CENTERED, "Credits Per Dollar", 10, main_cfg.credits_per_dollar);
        break;
    case 6:
        set_help("BCONSYS", 37);
        edit_u16(CENTERED, "Minutes Per 100K Credits", 5, main_cfg.minutes_per_100k);
        break;
    case 7:
        set_help("BCONSYS", 38);
        edit_u32(CENTERED, "Maximum Number of Minutes a User Can Have (0=No Limit)", 10, main_cfg.max_minutes);
        break;
    case 8:
        set_help("BCONSYS", 39);
        edit_u8(CENTERED, "Warning Days Till Expire", 5, main_cfg.expire_warn_days);
        break;
    case 9:
        set_help("BCONSYS", 40);
        edit_u8(CENTERED, "Default Status Line", 5, main_cfg.default_status_line);
        break;
    case 10:
        set_help("BCONSYS", 41);
        edit_u16(CENTERED, "Last Displayed Node", 5, main_cfg.last_node);
        break;
    case 11:
        set_help("BCONSYS", 42);
        edit_u16(CENTERED, "First Local Auto-Node", 5, main_cfg.first_auto_node);
        break;
    case 12:
        set_help("BCONSYS", 43);
        edit_text(CENTERED, "Phone Number Format", main_cfg.phone_format, FIELD_EDIT | FIELD_UPPER);
        break;
    case 13:
        // No set_help is called here, unlike the other items, so the help topic is whatever
        // edit_requirement or the last call left.
        edit_requirement("Sysop Chat", main_cfg.sysop_chat_req);
        break;
    default:
        break;
    }
}

// ---- New User Values -------------------------------------------------------------------

// The shell new users start with, or "" when new_shell names none.
const char* new_shell_code() {
    // new_shell is an index into the shells list. An index at or past the count shows an empty
    // code instead of reading past the list.
    if (main_cfg.new_shell < main_cfg.shells.count) return main_cfg.shells[main_cfg.new_shell]->code;
    return "";
}

void choose_new_user_editor() {
    const counted_list<xtrn_editor>& editors = xtrn_cfg.editors;
    if (editors.count == 0) {
        set_help("BCONSYS", 102);
        show_message("No External Editors Configured");
        return;
    }
    std::strcpy(opt_list[0], "Internal");
    int n = 1;
    for (int k = 0; k < editors.count && n < LIST_MENU_MAX_ITEMS - 1; ++k) set_line(n++, "%s", editors[k]->code);
    end_list(n);
    int cur = 0;
    set_help("BCONSYS", 61);
    int choice = list_menu(CENTERED_SAVED, 0, 0, 50, &cur, nullptr, "Editors", opt_list);
    // ESC and any index without a line leave the editor as it was.
    if (choice < 0 || choice >= n) return;
    // "Internal" is stored as an empty editor code. Any other choice stores at most 8 characters
    // of the editor's code. `changes` is marked even when the same entry is chosen again.
    if (choice == 0)
        main_cfg.new_editor[0] = 0;
    else
        std::snprintf(main_cfg.new_editor, sizeof main_cfg.new_editor, "%-.8s", editors[choice - 1]->code);
    changes = 1;
}

void choose_new_user_shell() {
    const counted_list<shell_entry>& shells = main_cfg.shells;
    int n = 0;
    // Line k is shells[k] here, as no entry is placed before the shells, so the chosen index is
    // stored directly as new_shell. With no shells the list is empty, and list_menu's result is
    // refused by the range check below.
    for (int k = 0; k < shells.count && n < LIST_MENU_MAX_ITEMS - 1; ++k) set_line(n++, "%-25s", shells[k]->code);
    end_list(n);
    int cur = 0;
    set_help("BCONSYS", 62);
    int choice = list_menu(CENTERED_SAVED, 0, 0, 50, &cur, nullptr, "Command Shells", opt_list);
    if (choice < 0 || choice >= n) return;
    main_cfg.new_shell = static_cast<uint16_t>(choice);
    changes = 1;
}

struct bit_option {
    const char* label;
    uint32_t bit;
    // When set, Yes is shown while the bit is clear. "Hot Keys" shows Yes when UT_NO_HOT_KEYS is
    // clear; the same holds for the EX-ASCII and Default Settings questions.
    bool yes_when_clear;
};

const bit_option default_toggle_options[] = {
    {"Expert Menu Mode", UT_EXPERT, false},
    {"Screen Pause", UT_PAUSE, false},
    {"Spinning Cursor", UT_SPIN, false},
    {"Clear Screen", UT_CLEAR_SCREEN, false},
    {"Ask For New Scan", UT_ASK_NEW_SCAN, false},
    {"Ask For Your Msg Scan", UT_ASK_OWN_SCAN, false},
    {"Automatic New File Scan", UT_AUTO_FILE_SCAN, false},
    {"Remember Current Sub-board", UT_REMEMBER_SUB, false},
    {"Batch Download File Flag", UT_BATCH_FLAG, false},
    {"Hot Keys", UT_NO_HOT_KEYS, true},
};

const bit_option new_question_options[] = {
    {"Real Name", NQ_ASK_REAL_NAME, false},
    {"Force Unique Real Name", NQ_UNIQUE_REAL_NAME, false},
    {"Company Name", NQ_ASK_COMPANY, false},
    {"Multinode Chat Handle", NQ_ASK_HANDLE, false},
    {"Force Unique Chat Handle", NQ_UNIQUE_HANDLE, false},
    {"Sex (Gender)", NQ_ASK_GENDER, false},
    {"Birthday", NQ_ASK_BIRTHDAY, false},
    {"Address and Zip Code", NQ_ASK_ADDRESS, false},
    {"Location", NQ_ASK_LOCATION, false},
    {"Phone Number", NQ_ASK_PHONE, false},
    {"Computer Type", NQ_ASK_COMPUTER, false},
    {"Multiple Choice Computer", NQ_COMPUTER_CHOICES, false},
    {"Allow EX-ASCII in Answers", NQ_NO_HIGH_ASCII, true},
    {"External Editor", NQ_ASK_EDITOR, false},
    {"Command Shell", NQ_ASK_SHELL, false},
    {"Default Settings", NQ_SKIP_DEFAULTS, true},
};

template <size_t N>
void fill_bit_list(const bit_option (&options)[N], uint32_t word) {
    for (size_t i = 0; i < N; ++i) {
        bool set = (word & options[i].bit) != 0;
        set_line(int(i), "%-27.27s %-3.3s", options[i].label, yes_no_text(options[i].yes_when_clear ? !set : set));
    }
    end_list(int(N));
}

// "Default Toggle Options": Enter inverts the bit under the highlight.
void edit_default_toggles() {
    int cur = 0;
    for (;;) {
        fill_default_toggles();
        set_help("BCONSYS", 63);
        int i = list_menu(UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN, 2, 1, 0, &cur, nullptr, "Default Toggle Options", opt_list);
        // Any negative result, not only -1, closes the menu.
        if (i < 0) return;
        if (i >= int(std::size(default_toggle_options))) continue;
        // XOR flips only the chosen bit. Where yes_when_clear is set, Yes and No swap on the next
        // fill, so each Enter still reverses the answer shown.
        main_cfg.new_toggles ^= default_toggle_options[i].bit;
        changes = 1;
    }
}

// "New User Questions": Enter inverts the bit under the highlight.
void edit_new_user_questions() {
    int cur = 0;
    for (;;) {
        fill_new_user_questions();
        set_help("BCONSYS", 64);
        int i = list_menu(UI_SAVE_UNDER | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN, 2, 1, 0, &cur, nullptr,
                          "New User Questions", opt_list);
        if (i < 0) return;
        if (i >= int(std::size(new_question_options))) continue;
        // XOR flips only the chosen question's bit, and the next round of fill_new_user_questions
        // shows the new answer.
        main_cfg.new_questions ^= new_question_options[i].bit;
        changes = 1;
    }
}

void fill_new_user_list() {
    // The letters and number buffers are reused for each line. set_line copies the text into
    // opt_list before the next call overwrites the buffer.
    char letters[27], number[14];
    int n = 0;
    // These lines follow the case order of edit_new_user_item, 0 to 13.
    set_line(n++, "%-27.27s%u", "Level", main_cfg.new_level);
    set_line(n++, "%-27.27s%s", "Flag Set #1", flags_to_string(main_cfg.new_flags1, letters));
    set_line(n++, "%-27.27s%s", "Flag Set #2", flags_to_string(main_cfg.new_flags2, letters));
    set_line(n++, "%-27.27s%s", "Flag Set #3", flags_to_string(main_cfg.new_flags3, letters));
    set_line(n++, "%-27.27s%s", "Flag Set #4", flags_to_string(main_cfg.new_flags4, letters));
    set_line(n++, "%-27.27s%s", "Exemptions", flags_to_string(main_cfg.new_exemptions, letters));
    set_line(n++, "%-27.27s%s", "Restrictions", flags_to_string(main_cfg.new_restrictions, letters));
    set_line(n++, "%-27.27s%u", "Expiration Days", main_cfg.new_expire_days);
    set_line(n++, "%-27.27s%s", "Credits", comma_number(main_cfg.new_credits, number));
    set_line(n++, "%-27.27s%s", "Minutes", comma_number(main_cfg.new_minutes, number));
    set_line(n++, "%-27.27s%s", "Editor", main_cfg.new_editor);
    set_line(n++, "%-27.27s%s", "Command Shell", new_shell_code());
    set_line(n++, "%s", "Default Toggles...");
    set_line(n++, "%s", "Question Toggles...");
    end_list(n);
}

void edit_new_user_item(int item) {
    switch (item) {
    case 0:
        set_help("BCONSYS", 51);
        // The security level field takes two digits, so at most 99 can be typed.
        edit_u8(CENTERED_SAVED, "Security Level", 2, main_cfg.new_level);
        break;
    case 1:
        set_help("BCONSYS", 52);
        edit_flags("Flag Set #1", main_cfg.new_flags1);
        break;
    case 2:
        set_help("BCONSYS", 53);
        edit_flags("Flag Set #2", main_cfg.new_flags2);
        break;
    case 3:
        set_help("BCONSYS", 54);
        edit_flags("Flag Set #3", main_cfg.new_flags3);
        break;
    case 4:
        set_help("BCONSYS", 55);
        edit_flags("Flag Set #4", main_cfg.new_flags4);
        break;
    case 5:
        set_help("BCONSYS", 56);
        edit_flags("Exemption Flags", main_cfg.new_exemptions);
        break;
    case 6:
        set_help("BCONSYS", 57);
        edit_flags("Restriction Flags", main_cfg.new_restrictions);
        break;
    case 7:
        set_help("BCONSYS", 58);
        // Four digits allow up to 9999 days.
        edit_u16(CENTERED_SAVED, "Expiration Days", 4, main_cfg.new_expire_days);
        break;
    case 8:
        set_help("BCONSYS", 59);
        edit_u32(CENTERED_SAVED, "Credits", 10, main_cfg.new_credits);
        break;
    case 9:
        set_help("BCONSYS", 60);
        edit_u32(CENTERED_SAVED, "Minutes (Time Credit)", 10, main_cfg.new_minutes);
        break;
    case 10:
        choose_new_user_editor();
        break;
    case 11:
        choose_new_user_shell();
        break;
    case 12:
        edit_default_toggles();
        break;
    case 13:
        edit_new_user_questions();
        break;
    default:
        break;
    }
}

// ---- Security Level Values ---------------------------------------------------------

void fill_level_list() {
    char kilobytes[14];
    for (int n = 0; n < int(SECURITY_LEVELS); ++n) {
        const level_limits& l = main_cfg.levels[n];
        // The columns follow the list title "Level T/D T/C C/D E/D P/D L/M F/D". The last column
        // is free credits shown in whole kilobytes by kilobyte_text.
        set_line(n, "%-2d    %5d %5d %5d %5d %5d %5d %6s", n, l.time_per_day, l.time_per_call, l.calls_per_day,
                 l.email_per_day, l.posts_per_day, l.lines_per_msg, kilobyte_text(l.free_credits_per_day, kilobytes));
    }
    end_list(int(SECURITY_LEVELS));
}

void fill_level_menu_of(const level_limits& l) {
    char kilobytes[14];
    set_line(0, "%-22.22s%-5u", "Time Per Day", l.time_per_day);
    set_line(1, "%-22.22s%-5u", "Time Per Call", l.time_per_call);
    set_line(2, "%-22.22s%-5u", "Calls Per Day", l.calls_per_day);
    set_line(3, "%-22.22s%-5u", "Email Per Day", l.email_per_day);
    set_line(4, "%-22.22s%-5u", "Posts Per Day", l.posts_per_day);
    set_line(5, "%-22.22s%-5u", "Lines Per Message", l.lines_per_msg);
    set_line(6, "%-22.22s%-6s", "Free Credits Per Day", kilobyte_text(l.free_credits_per_day, kilobytes));
    end_list(7);
}

// Minutes per day and per call: more than 500 is stored as 500.
void edit_level_minutes(const char* prompt, uint16_t& field) {
    uint64_t typed;
    // Three digits can be typed here. A larger value is stored as MAX_LEVEL_MINUTES rather than
    // refused.
    if (!number_input(CENTERED_SAVED, prompt, 3, field, &typed)) return;
    field = static_cast<uint16_t>(typed > MAX_LEVEL_MINUTES ? MAX_LEVEL_MINUTES : typed);
}

// Lines per message: more than 500 is refused and the old value kept.
void edit_level_lines(uint16_t& field) {
    // `changes` is saved before the input because a refused value must leave the flag as it was.
    // The input field itself may have marked a change.
    uint8_t changes_before = changes;
    uint64_t typed;
    if (!number_input(CENTERED_SAVED, "Lines Allowed Per Message (Post/E-mail)", 5, field, &typed)) return;
    // A value above MAX_LEVEL_MINUTES is refused. The old count stays and the limit is named in
    // the message.
    if (typed > MAX_LEVEL_MINUTES) {
        changes = changes_before;
        char message[40];
        std::snprintf(message, sizeof message, "Maximum Messages Lines is %u", MAX_LEVEL_MINUTES);
        set_help("BCONSYS", 103);
        show_message(message);
        return;
    }
    field = static_cast<uint16_t>(typed);
}

void edit_level_free_credits(uint32_t& field) {
    uint64_t typed;
    // The field is shown in kilobytes. Example: 2048000 bytes shows 2000, and typing 3 stores
    // 3072. The mode allows letters, but only the leading digits are read, so "12k" stores 12288.
    if (number_input(CENTERED_SAVED, "Free Credits Per Day (in Kilobytes)", 8, field / 1024, &typed,
                     FIELD_EDIT | FIELD_UPPER))
        field = kilobytes_to_bytes(typed);
}

// "Security Level %d Values": the seven limits of one level.
void edit_one_level(int level) {
    // l refers to the level inside main_cfg, so each edit below changes the configuration
    // directly, and the next fill shows it.
    level_limits& l = main_cfg.levels[level];
    char title[40];
    std::snprintf(title, sizeof title, "Security Level %d Values", level);
    int cur = 0;
    for (;;) {
        fill_level_menu_of(l);
        set_help("BCONSYS", 71);
        // cur is local, so the menu starts on "Time Per Day" each time a level is opened.
        int i = list_menu(UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN, 2, 1, 0, &cur, nullptr, title, opt_list);
        switch (i) {
        case -1:
            return;
        case 0:
            set_help("BCONSYS", 72);
            edit_level_minutes("Total Time Allowed Per Day", l.time_per_day);
            break;
        case 1:
            set_help("BCONSYS", 73);
            edit_level_minutes("Time Allowed Per Call", l.time_per_call);
            break;
        case 2:
            set_help("BCONSYS", 74);
            edit_u16(CENTERED_SAVED, "Calls Allowed Per Day", 5, l.calls_per_day);
            break;
        case 3:
            set_help("BCONSYS", 75);
            edit_u16(CENTERED_SAVED, "Email Allowed Per Day", 5, l.email_per_day);
            break;
        case 4:
            set_help("BCONSYS", 76);
            edit_u16(CENTERED_SAVED, "Posts Allowed Per Day", 5, l.posts_per_day);
            break;
        case 5:
            set_help("BCONSYS", 77);
            edit_level_lines(l.lines_per_msg);
            break;
        case 6:
            set_help("BCONSYS", 78);
            edit_level_free_credits(l.free_credits_per_day);
            break;
        default:
            break;
        }
    }
}

// ---- Expired Account Values -----------------------------------------------------------

void fill_expired_list() {
    char letters[27];
    set_line(0, "%-27.27s%u", "Level", main_cfg.expired_level);
    set_line(1, "%-27.27s%s", "Flag Set #1 to Remove", flags_to_string(main_cfg.expired_flags1, letters));
    set_line(2, "%-27.27s%s", "Flag Set #2 to Remove", flags_to_string(main_cfg.expired_flags2, letters));
    set_line(3, "%-27.27s%s", "Flag Set #3 to Remove", flags_to_string(main_cfg.expired_flags3, letters));
    set_line(4, "%-27.27s%s", "Flag Set #4 to Remove", flags_to_string(main_cfg.expired_flags4, letters));
    set_line(5, "%-27.27s%s", "Exemptions to Remove", flags_to_string(main_cfg.expired_exemptions, letters));
    set_line(6, "%-27.27s%s", "Restrictions to Add", flags_to_string(main_cfg.expired_restrictions, letters));
    end_list(7);
}

// ---- Quick-Validation Values -----------------------------------------------------------

void fill_quick_validation_lines() {
    char letters[27];
    for (int k = 0; k < int(QUICK_VALID_SETS); ++k) {
        const quick_valid_set& set = main_cfg.quick_valid[k];
        // Each set gets one summary line with its index, level and flag set #1. Choosing line k
        // opens edit_quick_validation_set(k).
        set_line(k, "%d  SL: %-2d  F1: %s", k, set.level, flags_to_string(set.flags1, letters));
    }
    end_list(int(QUICK_VALID_SETS));
}

void fill_quick_validation_set_of(const quick_valid_set& set) {
    char letters[27];
    set_line(0, "%-22.22s%u", "Level", set.level);
    set_line(1, "%-22.22s%s", "Flag Set #1", flags_to_string(set.flags1, letters));
    set_line(2, "%-22.22s%s", "Flag Set #2", flags_to_string(set.flags2, letters));
    set_line(3, "%-22.22s%s", "Flag Set #3", flags_to_string(set.flags3, letters));
    set_line(4, "%-22.22s%s", "Flag Set #4", flags_to_string(set.flags4, letters));
    set_line(5, "%-22.22s%s", "Exemptions", flags_to_string(set.exemptions, letters));
    set_line(6, "%-22.22s%s", "Restrictions", flags_to_string(set.restrictions, letters));
    set_line(7, "%-22.22s%u days", "Extend Expiration", set.expire_extend_days);
    set_line(8, "%-22.22s%lu", "Additional Credits", static_cast<unsigned long>(set.credits));
    end_list(9);
}

// "Quick-Validation Set %d", one window level above the list of sets.
void edit_quick_validation_set(int k) {
    quick_valid_set& set = main_cfg.quick_valid[k];
    char title[40];
    std::snprintf(title, sizeof title, "Quick-Validation Set %d", k);
    int cur = 0;
    // The set menu is drawn one window level above the list of sets. The loop leaves through
    // break, never return, so the decrement after it always runs and the level is restored.
    ++window_level;
    for (;;) {
        fill_quick_validation_set_of(set);
        set_help("BCONSYS", 91);
        int i = list_menu(UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN, 2, 1, 0, &cur, nullptr, title, opt_list);
        // ESC ends the loop, so the matching --window_level is reached.
        if (i == -1) break;
        switch (i) {
        case 0:
            set_help("BCONSYS", 92);
            edit_u8(CENTERED_SAVED, "Level", 2, set.level);
            break;
        case 1:
            set_help("BCONSYS", 93);
            edit_flags("Flag Set #1", set.flags1);
            break;
        case 2:
            set_help("BCONSYS", 94);
            edit_flags("Flag Set #2", set.flags2);
            break;
        case 3:
            set_help("BCONSYS", 95);
            edit_flags("Flag Set #3", set.flags3);
            break;
        case 4:
            set_help("BCONSYS", 96);
            edit_flags("Flag Set #4", set.flags4);
            break;
        case 5:
            set_help("BCONSYS", 97);
            edit_flags("Exemption Flags", set.exemptions);
            break;
        case 6:
            set_help("BCONSYS", 98);
            edit_flags("Restriction Flags", set.restrictions);
            break;
        case 7:
            set_help("BCONSYS", 99);
            edit_u16(CENTERED_SAVED, "Days to Extend Expiration", 4, set.expire_extend_days);
            break;
        case 8:
            set_help("BCONSYS", 100);
            edit_u32(CENTERED_SAVED, "Additional Credits", 10, set.credits);
            break;
        default:
            break;
        }
    }
    --window_level;
}

}  // namespace

// ---- Public ------------------------------------------------------------------------------

void password_policy_text(char* label, char* value) {
    // Three wordings come from two settings. pwd_days 0 gives "Users Can Change Password" with Yes
    // or No from the toggle. pwd_days 30 gives "Every 30 Days", with "Users Must Change" when
    // users may change it and "Users Get New Random" when not.
    const bool may_change = (main_cfg.sys_toggles & SYS_USER_PASSWORD_CHANGE) != 0;
    const char* who = main_cfg.pwd_days == 0 ? "Users Can Change"
                      : may_change          ? "Users Must Change"
                                            : "Users Get New Random";
    // Both label and value must have room for 40 bytes; snprintf cuts anything longer.
    std::snprintf(label, 40, "%s Password", who);
    if (main_cfg.pwd_days)
        std::snprintf(value, 40, "Every %u Days", main_cfg.pwd_days);
    else
        std::snprintf(value, 40, "%s", yes_no_text(may_change));
}

void directory_parent(const char* dir, const char* name, char* out, size_t max) {
    // The marker is the name between backslashes. Everything from its first occurrence on is
    // dropped.
    std::string parent = dir;
    std::string marker = std::string("\\") + name + "\\";
    size_t at = parent.find(marker);
    if (at != std::string::npos) parent.resize(at);
    // The parent is cut to max characters. out must have max + 1 bytes, since the terminator is
    // copied with the text.
    if (parent.size() > max) parent.resize(max);
    std::memcpy(out, parent.c_str(), parent.size() + 1);
}

void directory_from_parent(const char* parent, const char* name, char* dir, size_t size) {
    std::string made = parent;
    // A separator is added only when missing. An empty parent gives "\NAME\".
    if (made.empty() || made.back() != '\\') made += '\\';
    made += name;
    made += '\\';
    // set_field copies the built directory into dir, within size bytes.
    set_field(dir, size, made.c_str());
}

char* kilobyte_text(uint32_t bytes, char* text) {
    // Bytes are rounded down to whole kilobytes. Example: 1536 bytes gives "1k" and 1023 gives
    // "0k".
    std::snprintf(text, 14, "%luk", static_cast<unsigned long>(bytes / 1024));
    return text;
}

uint32_t kilobytes_to_bytes(uint64_t kilobytes) {
    // Kilobytes are capped at 4194303 before multiplying, so the result fits in 32 bits. Example:
    // 4194304 or more gives 4294966272 bytes.
    constexpr uint64_t MOST_KILOBYTES = UINT32_MAX / 1024;  // 4194303
    return static_cast<uint32_t>((kilobytes > MOST_KILOBYTES ? MOST_KILOBYTES : kilobytes) * 1024);
}

// These public wrappers fill opt_list for main_cfg's own values, using the same builders as the
// menus of this area.
void fill_default_toggles() { fill_bit_list(default_toggle_options, main_cfg.new_toggles); }
void fill_new_user_questions() { fill_bit_list(new_question_options, main_cfg.new_questions); }
void fill_level_menu(int level) { fill_level_menu_of(main_cfg.levels[level]); }
void fill_quick_validation_list() { fill_quick_validation_lines(); }
void fill_quick_validation_set(int k) { fill_quick_validation_set_of(main_cfg.quick_valid[k]); }

// This is the entry of the "System" area. The top menu reads MAIN.CNF and XTRN.CNF before calling
// it and frees them after it returns.
void edit_system_config() {
    for (;;) {
        fill_system_config_list();
        set_help("BCONSYS", 1);
        int i = list_menu(UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED, 0, 0, 72, &system_cur, nullptr,
                          "System Configuration", opt_list);
        if (i == -1) {
            // save_changes answers -1 (stay in the menu), 0 (save) or another value. Any other
            // answer leaves without writing.
            int answer = save_changes(UI_CENTER_X | UI_CENTER_Y);
            if (answer == -1) continue;
            // A failed write has been reported; keep the edits and stay, so
            // that nothing is lost without the operator saying so.
            if (answer == 0 && !write_main_cnf()) {
                changes = 1;
                continue;
            }
            return;
        }
        // Each sub-menu and field works on main_cfg directly. Nothing is written until the save
        // prompt above is answered.
        edit_system_item(i);
    }
}

void edit_toggle_options() {
    for (;;) {
        for (int i = 0; i < TOGGLE_OPTIONS; ++i)
            set_line(i, "%-33.33s%s", toggle_options[i].label, yes_no_text(toggle_shows_yes(toggle_options[i])));
        end_list(TOGGLE_OPTIONS);
        set_help("BCONSYS", 12);
        int i = list_menu(UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN, 0, 0, 41, &toggle_cur, nullptr,
                          "Toggle Options", opt_list);
        if (i == -1) return;
        // An index past the table is ignored, so only real toggles reach the question.
        if (i < 0 || i >= TOGGLE_OPTIONS) continue;
        const toggle_option& t = toggle_options[i];
        set_toggle_question_help(i);
        int answer = ask_yes_no(t.question, t.first_answer);
        // ESC on the question leaves the bit as it was.
        if (answer == -1) continue;
        bool yes = answer == 0;
        // For a yes_when_clear toggle, the stored bit is the opposite of the answer. set_bit marks
        // `changes` only if the bit really changes.
        set_bit(toggle_word(t), t.bit, t.yes_when_clear ? !yes : yes);
    }
}

void edit_advanced_options() {
    for (;;) {
        fill_advanced_list();
        set_help("BCONSYS", 30);
        int i = list_menu(UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN, 0, 0, 60, &advanced_cur, nullptr,
                          "Advanced Options", opt_list);
        if (i == -1) return;
        // Indexes past the fourteen lines fall to the default case of edit_advanced_item and do
        // nothing.
        edit_advanced_item(i);
    }
}

void edit_new_user_values() {
    for (;;) {
        fill_new_user_list();
        set_help("BCONSYS", 50);
        int i = list_menu(UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN, 0, 0, 60, &new_user_cur, nullptr,
                          "New User Values", opt_list);
        if (i == -1) return;
        // The New User list is refilled on the next round, so a chosen editor or shell shows at
        // once.
        edit_new_user_item(i);
    }
}

void edit_level_values() {
    int cur = 0, bar = 0;
    for (;;) {
        fill_level_list();
        set_help("BCONSYS", 70);
        // The title doubles as the column header for the lines of fill_level_list. The offset of 3
        // rows places the list below the top.
        int i = list_menu(UI_STAY_OPEN | UI_RIGHT_ALIGN, 0, 3, 0, &cur, &bar,
                          "Level   T/D   T/C   C/D   E/D   P/D   L/M   F/D", opt_list);
        if (i == -1) return;
        // Only an index that names a level opens its seven limits.
        if (i >= 0 && i < int(SECURITY_LEVELS)) edit_one_level(i);
    }
}

void edit_expired_values() {
    int cur = 0;
    for (;;) {
        fill_expired_list();
        set_help("BCONSYS", 80);
        int i = list_menu(UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN, 0, 0, 60, &cur, nullptr,
                          "Expired Account Values", opt_list);
        // ESC returns at once. Each other case edits one line of fill_expired_list in place in
        // main_cfg.
        switch (i) {
        case -1:
            return;
        case 0:
            set_help("BCONSYS", 81);
            // Two digits cap the typed level at 99.
            edit_u8(CENTERED_SAVED, "Security Level", 2, main_cfg.expired_level);
            break;
        case 1:
            set_help("BCONSYS", 82);
            edit_flags("Flags Set #1", main_cfg.expired_flags1);
            break;
        case 2:
            set_help("BCONSYS", 83);
            edit_flags("Flags Set #2", main_cfg.expired_flags2);
            break;
        case 3:
            set_help("BCONSYS", 84);
            edit_flags("Flags Set #3", main_cfg.expired_flags3);
            break;
        case 4:
            set_help("BCONSYS", 85);
            edit_flags("Flags Set #4", main_cfg.expired_flags4);
            break;
        case 5:
            set_help("BCONSYS", 86);
            edit_flags("Exemption Flags", main_cfg.expired_exemptions);
            break;
        case 6:
            set_help("BCONSYS", 87);
            edit_flags("Restriction Flags", main_cfg.expired_restrictions);
            break;
        default:
            break;
        }
    }
}

void edit_quick_validation() {
    int cur = 0;
    for (;;) {
        fill_quick_validation_lines();
        set_help("BCONSYS", 90);
        int i = list_menu(UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN, 0, 0, 0, &cur, nullptr,
                          "Quick-Validation Values", opt_list);
        if (i == -1) return;
        // Only an index naming one of the QUICK_VALID_SETS sets opens its own menu.
        if (i >= 0 && i < int(QUICK_VALID_SETS)) edit_quick_validation_set(i);
    }
}
