// SPDX-License-Identifier: MIT
// Menus as tables. A menu is declared as a list of rows, one per line of the
// menu: its label, the value shown after it, what Enter does and the help key
// of that action. run_menu fills opt_list from the rows in the menu's column
// format, runs list_menu and dispatches Enter to the row under the highlight,
// until ESC.
//
//     run_menu({.title = "Advanced Options", .mode = UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
//               .width = 60, .cur = &advanced_cur, .label_width = 27, .key = help("BCONSYS", 30)},
//              {text("New User Magic Word", main_cfg.new_magic_word, help("BCONSYS", 31), {.kmode = UPPER_TEXT}),
//               number("Warning Days Till Expire", main_cfg.expire_warn_days, help("BCONSYS", 39)),
//               ...});
//
// The row kinds below cover the field types that recur in the menus: text,
// numbers with a width and limits, flag sets, Yes/No bits (asked or flipped),
// a choice from a list and sub-menus. A row that does something of its own
// is written as a menu_row with its own value and enter functions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bcon/kit/kit.h"
#include "uifc/input_field.h"

struct menu_row {
    std::string label{};
    // The text after the label; null: the line is the label alone.
    std::function<std::string()> value{};
    // What Enter on the line does; null: nothing.
    std::function<void()> enter{};
    // Made the help topic just before enter runs.
    help_key key{};
    // Null: always on the menu; else the line is there while it says true.
    std::function<bool()> shown{};
    // A line whose label changes with the settings: the whole line (label
    // and value) as shown, used instead of label and value.
    std::function<std::string()> line{};
};

struct menu_spec {
    std::string title{};
    // A menu titled by a field its rows edit (a record's name): read anew each
    // time the menu is drawn; null: title.
    const char* live_title = nullptr;
    // A title built from the record's fields (its short name and a word),
    // built anew each time the menu is drawn; null: live_title or title.
    std::function<std::string()> make_title{};
    int mode = UI_STAY_OPEN;  // list_menu flags
    int left = 0, top = 0, width = 0;
    int* cur = nullptr;  // the highlight; a menu that reopens where it was left keeps it in a static
    int* bar = nullptr;
    // A line is the label padded (and cut) to label_width, then the value
    // (padded to value_width).
    int label_width = 27;
    int value_width = 0;
    help_key key{};  // the menu's own help topic
    // The window level the menu opens at; -1 leaves window_level as it is.
    int level = -1;
    // The window flags of the input fields and questions the rows open.
    int field_mode = CENTERED;
    // ESC: true leaves the menu (null: always). An area's top menu asks
    // "Save Changes" here (leave_area).
    std::function<bool()> leave{};
};

// Runs the menu until it is left.
void run_menu(const menu_spec& menu, const std::vector<menu_row>& rows);

// Fill opt_list with the lines of the rows that are shown; returns their number.
int fill_menu(const menu_spec& menu, const std::vector<menu_row>& rows);

// The window flags of the field a row opens (the running menu's field_mode).
int field_mode();

// ---- Row kinds ---------------------------------------------------------------------------

// Common input-field flag sets.
constexpr int PLAIN_TEXT = FIELD_EDIT;
constexpr int UPPER_TEXT = FIELD_EDIT | FIELD_UPPER;

struct text_options {
    const char* prompt = nullptr;  // null: the label
    int kmode = PLAIN_TEXT;
    int shown = 0;       // characters of the value shown on the line; 0: all
    int max = 0;         // characters that can be typed; 0: the field's size - 1
    bool masked = false; // a password: shown as one asterisk per character
    // A field that must not be empty (a record's name): an emptied field puts
    // the previous text back, and nothing counts as changed.
    bool not_empty = false;
};

// A text that must not be empty (a record's name), edited in place in an
// input field placed by mode: an emptied field puts the previous text back
// and nothing counts as changed. False when the field was emptied.
bool edit_not_empty(int mode, const char* prompt, char* field, int size, int max, int kmode);

// A text field edited in place (ESC leaves it as it was).
menu_row text_row(const char* label, char* field, int size, help_key key, const text_options& options);
template <size_t N>
menu_row text(const char* label, char (&field)[N], help_key key, const text_options& options = {}) {
    return text_row(label, field, int(N), key, options);
}

// What a number field does with a typed value above `most`.
enum class over_most {
    clamp,   // stores `most` (never more than the field holds)
    refuse,  // shows too_big (a printf format with %u for `most`), keeps the old value
};

struct number_options {
    const char* prompt = nullptr;  // null: the label
    // The field the row edits, as the walks name it ("MSGS.CNF
    // subs/max_msgs"): digits and most are then the field's input
    // (cnf/field_inputs.h), so that a limit is written once.
    const char* field = nullptr;
    int digits = 5;                // characters that can be typed
    // The largest value stored; 0: what the field holds. A typed value
    // beyond it is refused (over_most::refuse) or, where the setting itself
    // caps it, stored as `most` (over_most::clamp); a value beyond what the
    // field holds is always refused.
    uint32_t most = 0;
    over_most over = over_most::clamp;
    const char* too_big = nullptr;
    help_key too_big_key{};
    const char* zero_text = nullptr;  // shown for 0 ("Unlimited"); null: "0"
    bool commas = false;              // shown with thousands separators
    const char* unit = nullptr;       // shown after the number (" days")
    int kmode = FIELD_EDIT | FIELD_DIGITS;
};

menu_row number(const char* label, uint8_t& field, help_key key, const number_options& options = {});
menu_row number(const char* label, uint16_t& field, help_key key, const number_options& options = {});
menu_row number(const char* label, uint32_t& field, help_key key, const number_options& options = {});

// The one rule for a typed number: a value above the largest its field
// holds (or its own ceiling) is refused with a message naming the largest
// value (too_big: a printf format with %u for it; null: "Maximum is %u"), and
// the caller keeps the old value. True when it fits.
bool number_fits(uint64_t typed, uint32_t largest, const char* too_big = nullptr, help_key key = {});

// A number typed by the operator, as a number field reads it: the field
// showing current (a value wider than digits shows cut and, left untouched,
// is kept). True when a new number was accepted: *typed is then its number
// (empty text: 0). A number above largest is refused (number_fits) and the
// input counts as cancelled, `changes` as it was.
bool number_input(const char* prompt, int digits, uint64_t current, uint64_t* typed,
                  int kmode = FIELD_EDIT | FIELD_DIGITS, uint32_t largest = UINT32_MAX);

// A flag set (letters A-Z) edited as its letters.
menu_row flag_set(const char* label, uint32_t& mask, help_key key, const char* prompt = nullptr);
void edit_flag_set(const char* prompt, uint32_t& mask);

struct yes_no_options {
    const char* question = nullptr;  // null: the label
    int first = 0;                   // the answer highlighted first: 0 Yes, 1 No
    bool inverted = false;           // Yes means the bit is clear
};

// A bit shown as Yes/No; Enter asks the question.
menu_row yes_no(const char* label, uint32_t& word, uint32_t bit, help_key key, const yes_no_options& options = {});
menu_row yes_no(const char* label, uint16_t& word, uint32_t bit, help_key key, const yes_no_options& options = {});
menu_row yes_no(const char* label, uint8_t& word, uint32_t bit, help_key key, const yes_no_options& options = {});

// A bit shown as Yes/No; Enter flips it.
menu_row toggle(const char* label, uint32_t& word, uint32_t bit, help_key key, bool inverted = false);

// A value chosen from a list: the field holds the index of the choice.
struct choice_options {
    const char* title = nullptr;  // null: the label
    int width = 0;                // of the choice window; 0: automatic
};
menu_row choice(const char* label, uint8_t& field, std::vector<const char*> names, help_key key,
                const choice_options& options = {});
menu_row choice(const char* label, uint16_t& field, std::vector<const char*> names, help_key key,
                const choice_options& options = {});

// A text field as a line shows it: at most `shown` characters (0: all).
std::string shown_text(const char* field, int shown);

// A line that opens another menu (which sets its own help topic).
menu_row submenu(const char* label, std::function<void()> open);
