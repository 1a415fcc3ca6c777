// SPDX-License-Identifier: MIT
// The value menus of the System area: "New User Values" (with its two toggle
// menus), "Security Level Values", "Expired Account Values" and
// "Quick-Validation Values".
// Reports as module "BCONSYS" (help keys; texts in bcon/help/bconsys.hlp).
#include "bcon/system_values.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bcon/kit/kit.h"
#include "bcon/kit/list_editor.h"
#include "bcon/kit/menu_table.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "cnf/field_inputs.h"
#include "cnf/xtrn_cnf.h"

namespace {

// Highlight of "New User Values", kept at namespace scope and passed as .cur so the menu reopens
// on the line last used; the other menus here use a local cursor that starts at 0 on each call.
int new_user_cur = 0;

// ---- New User Values -------------------------------------------------------------------

// The shell new users start with, or "" when new_shell names none.
const char* new_shell_code() {
    // new_shell is an index into main_cfg.shells, so any value at or past count gives an empty
    // value; with 3 shells, new_shell 3 shows "".
    if (main_cfg.new_shell < main_cfg.shells.count) return main_cfg.shells[main_cfg.new_shell]->code;
    return "";
}

void choose_new_user_editor() {
    const counted_list<xtrn_editor>& editors = xtrn_cfg.editors;
    // With no external editors the operator gets a message instead of a menu, and new_editor and
    // changes stay as they were.
    if (editors.count == 0) {
        set_help("BCONSYS", 102);
        show_message("No External Editors Configured");
        return;
    }
    set_line(0, "Internal");
    int n = 1;
    // n counts "Internal" too, so at most LIST_MENU_MAX_ITEMS - 1 lines are filled and any editors
    // beyond that are not offered.
    for (int k = 0; k < editors.count && n < LIST_MENU_MAX_ITEMS - 1; ++k) set_line(n++, "%s", editors[k]->code);
    end_list(n);
    int cur = 0;
    set_help("BCONSYS", 61);
    int choice = list_menu(CENTERED_SAVED, 0, 0, 50, &cur, nullptr, "Editors", opt_list);
    // A negative choice, or one past the filled lines, returns before anything is stored, so
    // changes is not set.
    if (choice < 0 || choice >= n) return;
    // Picking "Internal" empties new_editor; any other line copies that editor's code, at most 8
    // characters and never more than the field holds.
    if (choice == 0)
        main_cfg.new_editor[0] = 0;
    else
        std::snprintf(main_cfg.new_editor, sizeof main_cfg.new_editor, "%-.8s", editors[choice - 1]->code);
    // Marks main_cfg as edited, which is what makes leaving "System Configuration" ask "Save
    // Changes".
    changes = 1;
}

// Unlike the editor menu there is no extra first line: menu line k is shells[k], so the choice is
// stored as the index new_shell_code reads back.
void choose_new_user_shell() {
    const counted_list<shell_entry>& shells = main_cfg.shells;
    int n = 0;
    for (int k = 0; k < shells.count && n < LIST_MENU_MAX_ITEMS - 1; ++k) set_line(n++, "%-25s", shells[k]->code);
    end_list(n);
    int cur = 0;
    set_help("BCONSYS", 62);
    int choice = list_menu(CENTERED_SAVED, 0, 0, 50, &cur, nullptr, "Command Shells", opt_list);
    if (choice < 0 || choice >= n) return;
    main_cfg.new_shell = static_cast<uint16_t>(choice);
    changes = 1;
}

// "Default Toggle Options" and "New User Questions": Enter inverts the bit
// under the highlight.
menu_spec default_toggles_menu() {
    // The base layout of both toggle menus; new_user_questions_menu copies it and changes only
    // title, mode and help key.
    return {.title = "Default Toggle Options",
            .mode = UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
            .left = 2,
            .top = 1,
            .label_width = 28,
            .value_width = 3,
            .key = help("BCONSYS", 63)};
}

// Each row holds a reference to main_cfg.new_toggles, so inverting a row changes the configuration
// at once, with no separate store step.
std::vector<menu_row> default_toggle_rows() {
    uint32_t& word = main_cfg.new_toggles;
    return {
        toggle("Expert Menu Mode", word, UT_EXPERT, {}),
        toggle("Screen Pause", word, UT_PAUSE, {}),
        toggle("Spinning Cursor", word, UT_SPIN, {}),
        toggle("Clear Screen", word, UT_CLEAR_SCREEN, {}),
        toggle("Ask For New Scan", word, UT_ASK_NEW_SCAN, {}),
        toggle("Ask For Your Msg Scan", word, UT_ASK_OWN_SCAN, {}),
        toggle("Automatic New File Scan", word, UT_AUTO_FILE_SCAN, {}),
        toggle("Remember Current Sub-board", word, UT_REMEMBER_SUB, {}),
        toggle("Batch Download File Flag", word, UT_BATCH_FLAG, {}),
        toggle("Hot Keys", word, UT_NO_HOT_KEYS, {}, true),
    };
}

// Shares position and widths with "Default Toggle Options" and adds UI_SAVE_UNDER to the mode.
menu_spec new_user_questions_menu() {
    menu_spec menu = default_toggles_menu();
    menu.title = "New User Questions";
    menu.mode |= UI_SAVE_UNDER;
    menu.key = help("BCONSYS", 64);
    return menu;
}

// Rows bound by reference to main_cfg.new_questions, one bit each, edited in place like the
// default toggles.
std::vector<menu_row> new_user_question_rows() {
    uint32_t& word = main_cfg.new_questions;
    return {
        toggle("Real Name", word, NQ_ASK_REAL_NAME, {}),
        toggle("Force Unique Real Name", word, NQ_UNIQUE_REAL_NAME, {}),
        toggle("Company Name", word, NQ_ASK_COMPANY, {}),
        toggle("Multinode Chat Handle", word, NQ_ASK_HANDLE, {}),
        toggle("Force Unique Chat Handle", word, NQ_UNIQUE_HANDLE, {}),
        toggle("Sex (Gender)", word, NQ_ASK_GENDER, {}),
        toggle("Birthday", word, NQ_ASK_BIRTHDAY, {}),
        toggle("Address and Zip Code", word, NQ_ASK_ADDRESS, {}),
        toggle("Location", word, NQ_ASK_LOCATION, {}),
        toggle("Phone Number", word, NQ_ASK_PHONE, {}),
        toggle("Computer Type", word, NQ_ASK_COMPUTER, {}),
        toggle("Multiple Choice Computer", word, NQ_COMPUTER_CHOICES, {}),
        toggle("Allow EX-ASCII in Answers", word, NQ_NO_HIGH_ASCII, {}, true),
        toggle("External Editor", word, NQ_ASK_EDITOR, {}),
        toggle("Command Shell", word, NQ_ASK_SHELL, {}),
        toggle("Default Settings", word, NQ_SKIP_DEFAULTS, {}, true),
    };
}

// ---- Security Level Values ---------------------------------------------------------

menu_spec level_menu(int level) {
    // The title carries the level: level 10 gives "Security Level 10 Values"; the value column is
    // 5 wide to fit the limits.
    return {.title = format_text("Security Level %d Values", level),
            .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN,
            .left = 2,
            .top = 1,
            .label_width = 22,
            .value_width = 5,
            .key = help("BCONSYS", 71),
            .field_mode = CENTERED_SAVED};
}

// The input shows and takes whole kilobytes, at most UINT32_MAX / 1024 = 4194303, and an accepted
// entry is stored as bytes: typing 1500 stores 1536000.
void edit_level_free_credits(uint32_t& field) {
    uint64_t typed;
    if (number_input("Free Credits Per Day (in Kilobytes)",
                     field_input_of("MAIN.CNF levels/free_credits_per_day").digits, field / 1024, &typed, FIELD_EDIT | FIELD_UPPER,
                     UINT32_MAX / 1024))
        field = kilobytes_to_bytes(typed);
}

// The seven limits of one level. Minutes per day and per call: more than 500
// is stored as 500; lines per message: more than 500 is refused.
std::vector<menu_row> level_rows(level_limits& l) {
    // Prompts for the two time limits, kept as named options so the rows below stay readable.
    const number_options per_day = {.prompt = "Total Time Allowed Per Day", .field = "MAIN.CNF levels/time_per_day"};
    const number_options per_call = {.prompt = "Time Allowed Per Call", .field = "MAIN.CNF levels/time_per_call"};
    return {
        number("Time Per Day", l.time_per_day, help("BCONSYS", 72), per_day),
        number("Time Per Call", l.time_per_call, help("BCONSYS", 73), per_call),
        number("Calls Per Day", l.calls_per_day, help("BCONSYS", 74), {.prompt = "Calls Allowed Per Day", .field = "MAIN.CNF levels/calls_per_day"}),
        number("Email Per Day", l.email_per_day, help("BCONSYS", 75), {.prompt = "Email Allowed Per Day", .field = "MAIN.CNF levels/email_per_day"}),
        number("Posts Per Day", l.posts_per_day, help("BCONSYS", 76), {.prompt = "Posts Allowed Per Day", .field = "MAIN.CNF levels/posts_per_day"}),
        number("Lines Per Message", l.lines_per_msg, help("BCONSYS", 77),
               {.prompt = "Lines Allowed Per Message (Post/E-mail)",
                .field = "MAIN.CNF levels/lines_per_msg",
                .over = over_most::refuse,
                .too_big = "Maximum Messages Lines is %u",
                .too_big_key = help("BCONSYS", 103)}),
        {"Free Credits Per Day",
         [&l] {
             // 14 bytes is what kilobyte_text writes into; "%-6s" pads the text so the value
             // column keeps its width.
             char kilobytes[14];
             return format_text("%-6s", kilobyte_text(l.free_credits_per_day, kilobytes));
         },
         [&l] { edit_level_free_credits(l.free_credits_per_day); }, help("BCONSYS", 78), {}, {}},
    };
}

// ---- Quick-Validation Values -----------------------------------------------------------

menu_spec quick_validation_set_menu(int k) {
    // Same placement as a level menu but with no value_width, leaving the value column to the
    // menu's default.
    return {.title = format_text("Quick-Validation Set %d", k),
            .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN,
            .left = 2,
            .top = 1,
            .label_width = 22,
            .key = help("BCONSYS", 91),
            .field_mode = CENTERED_SAVED};
}

// The rows reference the fields of the given set, so edits land straight in
// main_cfg.quick_valid[k].
std::vector<menu_row> quick_validation_set_rows(quick_valid_set& set) {
    return {
        number("Level", set.level, help("BCONSYS", 92), {.field = "MAIN.CNF quick_valid/level"}),
        flag_set("Flag Set #1", set.flags1, help("BCONSYS", 93)),
        flag_set("Flag Set #2", set.flags2, help("BCONSYS", 94)),
        flag_set("Flag Set #3", set.flags3, help("BCONSYS", 95)),
        flag_set("Flag Set #4", set.flags4, help("BCONSYS", 96)),
        flag_set("Exemptions", set.exemptions, help("BCONSYS", 97), "Exemption Flags"),
        flag_set("Restrictions", set.restrictions, help("BCONSYS", 98), "Restriction Flags"),
        number("Extend Expiration", set.expire_extend_days, help("BCONSYS", 99),
               {.prompt = "Days to Extend Expiration", .field = "MAIN.CNF quick_valid/expire_extend_days", .unit = " days"}),
        number("Additional Credits", set.credits, help("BCONSYS", 100), {.field = "MAIN.CNF quick_valid/credits"}),
    };
}

// One list line per set: its index, its level padded to two columns, and Flag Set #1 as letters
// from flags_to_string.
std::string quick_validation_line(int k) {
    char letters[27];
    const quick_valid_set& set = main_cfg.quick_valid[k];
    return format_text("%d  SL: %-2d  F1: %s", k, set.level, flags_to_string(set.flags1, letters));
}

}  // namespace

// Shows whole kilobytes, dropping the remainder: 1500 bytes give "1k", 1536000 give "1500k". The
// largest value, 4194303k, fits the 14 bytes.
char* kilobyte_text(uint32_t bytes, char* text) {
    std::snprintf(text, 14, "%luk", static_cast<unsigned long>(bytes / 1024));
    return text;
}

uint32_t kilobytes_to_bytes(uint64_t kilobytes) {
    // Clamping before multiplying keeps the product within 32 bits: 5000000 typed becomes 4194303
    // * 1024 = 4294966272, while 5000000 * 1024 would not fit when cast.
    constexpr uint64_t MOST_KILOBYTES = UINT32_MAX / 1024;  // 4194303
    return static_cast<uint32_t>((kilobytes > MOST_KILOBYTES ? MOST_KILOBYTES : kilobytes) * 1024);
}

// Each fill_* passes the same spec and rows the interactive menu uses to fill_menu, so the lines
// built in opt_list match what the operator sees.
void fill_default_toggles() { fill_menu(default_toggles_menu(), default_toggle_rows()); }
void fill_new_user_questions() { fill_menu(new_user_questions_menu(), new_user_question_rows()); }
void fill_level_menu(int level) { fill_menu(level_menu(level), level_rows(main_cfg.levels[level])); }
// Line k is quick_validation_line(k), the same text edit_quick_validation shows.
void fill_quick_validation_list() {
    for (int k = 0; k < int(QUICK_VALID_SETS); ++k) set_line(k, "%s", quick_validation_line(k).c_str());
    end_list(int(QUICK_VALID_SETS));
}
void fill_quick_validation_set(int k) {
    fill_menu(quick_validation_set_menu(k), quick_validation_set_rows(main_cfg.quick_valid[k]));
}

// The Editor and Command Shell rows show the current value through a getter and change it only
// through the choosers above; the two submenus run the toggle menus over the same rows
// fill_default_toggles and fill_new_user_questions build.
void edit_new_user_values() {
    run_menu({.title = "New User Values",
              .mode = UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
              .width = 60,
              .cur = &new_user_cur,
              .label_width = 27,
              .key = help("BCONSYS", 50),
              .field_mode = CENTERED_SAVED},
             {
                 number("Level", main_cfg.new_level, help("BCONSYS", 51), {.prompt = "Security Level", .field = "MAIN.CNF new_level"}),
                 flag_set("Flag Set #1", main_cfg.new_flags1, help("BCONSYS", 52)),
                 flag_set("Flag Set #2", main_cfg.new_flags2, help("BCONSYS", 53)),
                 flag_set("Flag Set #3", main_cfg.new_flags3, help("BCONSYS", 54)),
                 flag_set("Flag Set #4", main_cfg.new_flags4, help("BCONSYS", 55)),
                 flag_set("Exemptions", main_cfg.new_exemptions, help("BCONSYS", 56), "Exemption Flags"),
                 flag_set("Restrictions", main_cfg.new_restrictions, help("BCONSYS", 57), "Restriction Flags"),
                 number("Expiration Days", main_cfg.new_expire_days, help("BCONSYS", 58), {.field = "MAIN.CNF new_expire_days"}),
                 number("Credits", main_cfg.new_credits, help("BCONSYS", 59), {.field = "MAIN.CNF new_credits", .commas = true}),
                 number("Minutes", main_cfg.new_minutes, help("BCONSYS", 60),
                        {.prompt = "Minutes (Time Credit)", .field = "MAIN.CNF new_minutes", .commas = true}),
                 {"Editor", [] { return std::string(main_cfg.new_editor); }, choose_new_user_editor, {}, {}, {}},
                 {"Command Shell", [] { return std::string(new_shell_code()); }, choose_new_user_shell, {}, {}, {}},
                 submenu("Default Toggles...", [] { run_menu(default_toggles_menu(), default_toggle_rows()); }),
                 submenu("Question Toggles...",
                         [] { run_menu(new_user_questions_menu(), new_user_question_rows()); }),
             });
}

// cur and bar are local, so each call starts the level list at its top.
void edit_level_values() {
    int cur = 0, bar = 0;
    list_editor levels{.title = "Level   T/D   T/C   C/D   E/D   P/D   L/M   F/D",
                       .mode = UI_STAY_OPEN | UI_RIGHT_ALIGN,
                       .top = 3,
                       .cur = &cur,
                       .bar = &bar,
                       .key = help("BCONSYS", 70)};
    // The count is fixed at SECURITY_LEVELS, so every level always has a line.
    levels.count = [] { return int(SECURITY_LEVELS); };
    // Columns follow the title: time per day, time per call, calls, email, posts and lines per
    // message at 5 wide, then free credits in kilobytes at 6.
    levels.line = [](int n) {
        char kilobytes[14];
        const level_limits& l = main_cfg.levels[n];
        return format_text("%-2d    %5d %5d %5d %5d %5d %5d %6s", n, l.time_per_day, l.time_per_call, l.calls_per_day,
                           l.email_per_day, l.posts_per_day, l.lines_per_msg,
                           kilobyte_text(l.free_credits_per_day, kilobytes));
    };
    // Enter on line n opens that level's menu over main_cfg.levels[n], the same rows
    // fill_level_menu builds.
    levels.edit = [](int n) { run_menu(level_menu(n), level_rows(main_cfg.levels[n])); };
    run_list(levels);
}

void edit_expired_values() {
    // Edits in place the level and the flag words that the labels describe as removed or, for
    // restrictions, added; each flag row names its flag menu.
    run_menu({.title = "Expired Account Values",
              .mode = UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
              .width = 60,
              .label_width = 27,
              .key = help("BCONSYS", 80),
              .field_mode = CENTERED_SAVED},
             {
                 number("Level", main_cfg.expired_level, help("BCONSYS", 81), {.prompt = "Security Level", .field = "MAIN.CNF expired_level"}),
                 flag_set("Flag Set #1 to Remove", main_cfg.expired_flags1, help("BCONSYS", 82), "Flags Set #1"),
                 flag_set("Flag Set #2 to Remove", main_cfg.expired_flags2, help("BCONSYS", 83), "Flags Set #2"),
                 flag_set("Flag Set #3 to Remove", main_cfg.expired_flags3, help("BCONSYS", 84), "Flags Set #3"),
                 flag_set("Flag Set #4 to Remove", main_cfg.expired_flags4, help("BCONSYS", 85), "Flags Set #4"),
                 flag_set("Exemptions to Remove", main_cfg.expired_exemptions, help("BCONSYS", 86), "Exemption Flags"),
                 flag_set("Restrictions to Add", main_cfg.expired_restrictions, help("BCONSYS", 87),
                          "Restriction Flags"),
             });
}

void edit_quick_validation() {
    int cur = 0;
    list_editor sets{.title = "Quick-Validation Values",
                     .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
                     .cur = &cur,
                     .key = help("BCONSYS", 90)};
    sets.count = [] { return int(QUICK_VALID_SETS); };
    // Uses the same line function as fill_quick_validation_list, so both give identical text for
    // each set.
    sets.line = quick_validation_line;
    // Enter on set k opens its menu, whose rows write into main_cfg.quick_valid[k].
    sets.edit = [](int k) { run_menu(quick_validation_set_menu(k), quick_validation_set_rows(main_cfg.quick_valid[k])); };
    run_list(sets);
}
