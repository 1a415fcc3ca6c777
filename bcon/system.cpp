// SPDX-License-Identifier: MIT
// The "System" area: "System Configuration" over main_cfg with its "Toggle
// Options" and "Advanced Options". The value menus it opens (new users,
// security levels, expired accounts, quick validation) are in system_values.cpp.
// Reports as module "BCONSYS" (help keys; texts in bcon/help/bconsys.hlp).
#include "bcon/system.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bcon/kit/kit.h"
#include "bcon/kit/menu_table.h"
#include "bcon/kit/requirement.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "cnf/field_inputs.h"
#include "uifc/input_field.h"

namespace {

// Remembered highlights; they keep their value for the whole run.
int system_cur = 0;
// Like system_cur, these survive leaving and reopening the menus.
int toggle_cur = 0;
int advanced_cur = 0;

// Used for both password rows, each also shown masked in the menu.
constexpr int PASSWORD_TEXT = FIELD_EDIT | FIELD_UPPER | FIELD_PASSWORD;

// ---- System Configuration ----------------------------------------------------------

// The two password-policy questions of "System Configuration".
void edit_password_policy() {
    // Each question sets its own help text first, so the help key answers the question on screen.
    set_help("BCONSYS", 6);
    int answer = ask_yes_no("Allow Users to Change Their Password", 1);
    // 0 is Yes and 1 is No; escape leaves SYS_USER_PASSWORD_CHANGE unchanged.
    if (answer == 0)
        set_bit(main_cfg.sys_toggles, SYS_USER_PASSWORD_CHANGE, true);
    else if (answer == 1)
        set_bit(main_cfg.sys_toggles, SYS_USER_PASSWORD_CHANGE, false);

    set_help("BCONSYS", 7);
    answer = ask_yes_no("Force Periodic Password Changes", 0);
    // Yes asks for the days; the limit UINT16_MAX keeps the value inside the 16-bit field, and a
    // cancelled input keeps the old number.
    if (answer == 0) {
        set_help("BCONSYS", 8);
        uint64_t days;
        if (number_input("Maximum Days Between Password Changes", field_input_of("MAIN.CNF pwd_days").digits, main_cfg.pwd_days, &days,
                         FIELD_EDIT | FIELD_DIGITS, UINT16_MAX))
            main_cfg.pwd_days = static_cast<uint16_t>(days);
    } else if (answer == 1 && main_cfg.pwd_days != 0) {
        main_cfg.pwd_days = 0;
        changes = 1;
    }
}

// The label is padded or cut to 33 columns to match the menu's label_width of 33.
std::string password_policy_line() {
    char label[40], value[40];
    // Both buffers are 40 bytes, the size password_policy_text writes with snprintf.
    password_policy_text(label, value);
    return format_text("%-33.33s%s", label, value);
}

// ---- Advanced Options ----------------------------------------------------------------

// Data and executables directories: the operator edits only the parent.
void edit_directory_parent(const char* prompt, const char* name, char (&dir)[64]) {
    constexpr size_t PARENT_MAX = 50;
    char parent[PARENT_MAX + 1];
    // "C:\BBS\DATA\" with name "DATA" gives the parent "C:\BBS".
    directory_parent(dir, name, parent, PARENT_MAX);
    int length;
    {
        changes_guard guard;  // the field's own mark; only a new directory counts
        // The block ends the guard before the comparison below, so only a different rebuilt
        // directory marks changes.
        length = input_field(field_mode(), 0, 0, prompt, parent, int(PARENT_MAX), FIELD_EDIT | FIELD_UPPER);
    }
    // A cancel (negative) or an empty parent (0) leaves the directory as it is.
    if (length <= 0) return;
    char made[sizeof dir];
    // The parent "C:\BBS" becomes "C:\BBS\DATA\" again.
    directory_from_parent(parent, name, made, sizeof made);
    if (std::strcmp(made, dir) != 0) {
        std::strcpy(dir, made);
        changes = 1;
    }
}

}  // namespace

menu_row directory_row(const char* label, const char* prompt, const char* name, char (&dir)[64], help_key key) {
    // The row shows at most 40 characters of the directory so a long path stays within the menu;
    // dir is held by reference and must outlive the row.
    return {label, [&dir] { return std::string(dir, strnlen(dir, 40)); },
            [prompt, name, &dir] { edit_directory_parent(prompt, name, dir); }, key, {}, {}};
}

namespace {

// An SIF questionnaire name: empty or a valid internal code.
void edit_sif_name(const char* prompt, char (&field)[9]) {
    // The edit works on a copy so that an invalid name never reaches the field.
    char name[sizeof field];
    std::memcpy(name, field, sizeof name);
    changes_guard guard;
    // A negative length is a cancel; an empty name is accepted and clears the questionnaire.
    if (input_field(field_mode(), 0, 0, prompt, name, int(sizeof field - 1), FIELD_EDIT | FIELD_UPPER) < 0) return;
    if (name[0] && !code_valid(name)) {
        set_help("BCONSYS", 101);
        show_message("Invalid SIF Name");
        return;
    }
    // Only a name that passed the check lets the field's change mark stand.
    guard.keep();
    std::memcpy(field, name, sizeof field);
}

menu_row sif_row(const char* label, const char* prompt, char (&field)[9], help_key key) {
    return {label, [&field] { return std::string(field); }, [prompt, &field] { edit_sif_name(prompt, field); }, key,
            {}, {}};
}

}  // namespace

// ---- Public ------------------------------------------------------------------------------

void password_policy_text(char* label, char* value) {
    const bool may_change = (main_cfg.sys_toggles & SYS_USER_PASSWORD_CHANGE) != 0;
    // pwd_days 0 gives "Users Can Change"; with days set, the password-change toggle chooses
    // between "Must Change" and "Get New Random".
    const char* who = main_cfg.pwd_days == 0 ? "Users Can Change"
                      : may_change          ? "Users Must Change"
                                            : "Users Get New Random";
    std::snprintf(label, 40, "%s Password", who);
    // With pwd_days 90 the value is "Every 90 Days"; with 0 it is Yes or No for the toggle. Both
    // outputs need at least 40 bytes.
    if (main_cfg.pwd_days)
        std::snprintf(value, 40, "Every %u Days", main_cfg.pwd_days);
    else
        std::snprintf(value, 40, "%s", yes_no_text(may_change));
}

// out must hold max + 1 bytes. When "\name\" is not found, the whole directory is kept, cut to max
// characters.
void directory_parent(const char* dir, const char* name, char* out, size_t max) {
    std::string parent = dir;
    std::string marker = std::string("\\") + name + "\\";
    size_t at = parent.find(marker);
    if (at != std::string::npos) parent.resize(at);
    if (parent.size() > max) parent.resize(max);
    std::memcpy(out, parent.c_str(), parent.size() + 1);
}

void directory_from_parent(const char* parent, const char* name, char* dir, size_t size) {
    std::string made = parent;
    // A missing trailing backslash is added first, so "C:\BBS" and "C:\BBS\" both give
    // "C:\BBS\DATA\".
    if (made.empty() || made.back() != '\\') made += '\\';
    made += name;
    made += '\\';
    set_field(dir, size, made.c_str());
}

void edit_system_config() {
    // Leaving runs leave_area with write_main_cnf, the writer of MAIN.CNF; the password-policy row
    // has no label because its line function builds both label and value.
    run_menu({.title = "System Configuration",
              .mode = UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED,
              .width = 72,
              .cur = &system_cur,
              .label_width = 33,
              .key = help("BCONSYS", 1),
              .leave = [] { return leave_area(write_main_cnf); }},
             {
                 text("BBS Name", main_cfg.bbs_name, help("BCONSYS", 2)),
                 text("Location", main_cfg.location, help("BCONSYS", 3)),
                 text("Operator", main_cfg.sysop_name, help("BCONSYS", 4), {.prompt = "System Operator"}),
                 text("Password", main_cfg.sys_password, help("BCONSYS", 5),
                      {.prompt = "System Password", .kmode = PASSWORD_TEXT, .masked = true}),
                 {.enter = edit_password_policy, .line = password_policy_line},
                 number("Days to Preserve Deleted Users", main_cfg.keep_deleted_days, help("BCONSYS", 9),
                        {.prompt = "Days Since Last Logon to Preserve Deleted Users", .field = "MAIN.CNF keep_deleted_days"}),
                 number("Maximum Days of Inactivity", main_cfg.inactive_days, help("BCONSYS", 10),
                        {.prompt = "Maximum Days of Inactivity Before Auto-Deletion", .field = "MAIN.CNF inactive_days", .zero_text = "Unlimited"}),
                 text("New User Password", main_cfg.new_password, help("BCONSYS", 11),
                      {.kmode = PASSWORD_TEXT, .masked = true}),
                 submenu("Toggle Options...", edit_toggle_options),
                 submenu("New User Values...", edit_new_user_values),
                 submenu("Advanced Options...", edit_advanced_options),
                 submenu("Security Level Values...", edit_level_values),
                 submenu("Expired Account Values...", edit_expired_values),
                 submenu("Quick-Validation Values...", edit_quick_validation),
             });
}

void edit_toggle_options() {
    // "Beep Locally" is inverted because its bit, SYS_SILENT_LOCAL, means the opposite: Yes clears
    // the bit.
    run_menu({.title = "Toggle Options",
              .mode = UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
              .width = 41,
              .cur = &toggle_cur,
              .label_width = 33,
              .key = help("BCONSYS", 12)},
             {
                 yes_no("Allow Aliases", main_cfg.new_questions, NQ_ALLOW_ALIAS, help("BCONSYS", 13),
                        {.question = "Allow Users to Use Aliases"}),
                 yes_no("Allow Time Banking", main_cfg.sys_toggles, SYS_TIME_BANKING, help("BCONSYS", 14),
                        {.question = "Allow Users to Depost Time in Minute Bank"}),
                 yes_no("Allow Local Sysop Access", main_cfg.sys_toggles, SYS_LOCAL_SYSOP, help("BCONSYS", 15)),
                 yes_no("Allow Remote Sysop Access", main_cfg.sys_toggles, SYS_REMOTE_SYSOP, help("BCONSYS", 16)),
                 yes_no("Echo Passwords Locally", main_cfg.sys_toggles, SYS_ECHO_LOCAL_PASSWORDS, help("BCONSYS", 17)),
                 yes_no("Require Passwords Locally", main_cfg.sys_toggles, SYS_LOCAL_PASSWORDS, help("BCONSYS", 18)),
                 yes_no("Short Sysop Page", main_cfg.sys_toggles, SYS_SHORT_PAGE, help("BCONSYS", 19)),
                 yes_no("Beep Locally", main_cfg.sys_toggles, SYS_SILENT_LOCAL, help("BCONSYS", 20), {.inverted = true}),
                 yes_no("Sound Alarm on Error", main_cfg.sys_toggles, SYS_ERROR_ALARM, help("BCONSYS", 21)),
                 yes_no("Include Sysop in Statistics", main_cfg.sys_toggles, SYS_COUNT_SYSOP_STATS, help("BCONSYS", 22),
                        {.question = "Include Sysop Activity in System Statistics", .first = 1}),
                 yes_no("Closed to New Users", main_cfg.sys_toggles, SYS_CLOSED_TO_NEW_USERS, help("BCONSYS", 23),
                        {.first = 1}),
                 yes_no("Use Location in User Lists", main_cfg.sys_toggles, SYS_LOCATION_IN_LISTS, help("BCONSYS", 24),
                        {.question = "User Location (Instead of Note) in User Lists"}),
                 yes_no("Military (24 hour) Time Format", main_cfg.sys_toggles, SYS_24_HOUR_TIME, help("BCONSYS", 25),
                        {.question = "Use Military Time Format", .first = 1}),
                 yes_no("European Date Format (DD/MM/YY)", main_cfg.sys_toggles, SYS_EUROPEAN_DATES,
                        help("BCONSYS", 26), {.question = "European Date Format", .first = 1}),
                 yes_no("User Expires When Out-of-time", main_cfg.sys_toggles, SYS_EXPIRE_ON_TIMEOUT,
                        help("BCONSYS", 27), {.first = 1}),
                 yes_no("Quick Validation Hot-Keys", main_cfg.sys_toggles, SYS_QUICK_VALIDATION_KEYS,
                        help("BCONSYS", 28), {.first = 1}),
             });
}

void edit_advanced_options() {
    // The .field names give number rows their input width from field_input_of; a zero_text such as
    // "Unlimited" is shown in place of 0.
    run_menu({.title = "Advanced Options",
              .mode = UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
              .width = 60,
              .cur = &advanced_cur,
              .label_width = 27,
              .key = help("BCONSYS", 30),
              // Its wide boxes reach left of the window, which does not
              // cover them when it is drawn again.
              .field_mode = CENTERED_SAVED},
             {
                 text("New User Magic Word", main_cfg.new_magic_word, help("BCONSYS", 31), {.kmode = UPPER_TEXT}),
                 directory_row("Data Directory", "Data Dir Parent", "DATA", main_cfg.data_dir, help("BCONSYS", 32)),
                 directory_row("Executables Directory", "Exec Dir Parent", "EXEC", main_cfg.exec_dir,
                               help("BCONSYS", 33)),
                 sif_row("Input SIF Questionnaire", "SIF Questionnaire for User Input", main_cfg.new_sif,
                         help("BCONSYS", 34)),
                 sif_row("Output SIF Questionnaire", "SIF Questionnaire for Reviewing User Input", main_cfg.new_sof,
                         help("BCONSYS", 35)),
                 number("Credits Per Dollar", main_cfg.credits_per_dollar, help("BCONSYS", 36),
                        {.field = "MAIN.CNF credits_per_dollar", .commas = true}),
                 number("Minutes Per 100k Credits", main_cfg.minutes_per_100k, help("BCONSYS", 37),
                        {.prompt = "Minutes Per 100K Credits", .field = "MAIN.CNF minutes_per_100k"}),
                 number("Maximum Number of Minutes", main_cfg.max_minutes, help("BCONSYS", 38),
                        {.prompt = "Maximum Number of Minutes a User Can Have (0=No Limit)", .field = "MAIN.CNF max_minutes",
                         .zero_text = "Unlimited"}),
                 number("Warning Days Till Expire", main_cfg.expire_warn_days, help("BCONSYS", 39),
                        {.field = "MAIN.CNF expire_warn_days"}),
                 number("Default Status Line", main_cfg.default_status_line, help("BCONSYS", 40),
                        {.field = "MAIN.CNF default_status_line"}),
                 number("Last Displayable Node", main_cfg.last_node, help("BCONSYS", 41),
                        {.prompt = "Last Displayed Node", .field = "MAIN.CNF last_node"}),
                 number("First Local Auto-Node", main_cfg.first_auto_node, help("BCONSYS", 42),
                        {.field = "MAIN.CNF first_auto_node"}),
                 text("Phone Number Format", main_cfg.phone_format, help("BCONSYS", 43), {.kmode = UPPER_TEXT}),
                 requirement("Sysop Chat Requirements", main_cfg.sysop_chat_req, [] { return "Sysop Chat"; }, 40),
             });
}
