// SPDX-License-Identifier: MIT
// The System area on the headless screen: "System Configuration" and its
// sub-menus driven by keys over a default BBS, with the screen lines and the
// bytes of the saved MAIN.CNF checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bcon/bcon.h"
#include "bcon/kit/reader_messages.h"
#include "bcon/system.h"
#include "bcon/tests/area_screen.h"
#include "bcon/tests/help_file_io.h"
#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "cnf/defaults.h"
#include "cnf/main_cnf.h"
#include "cnf/xtrn_cnf.h"
#include "dosfs/dosfs.h"

namespace {

// Queues the key codes in order; the next editor call consumes them.
void press(std::initializer_list<uint16_t> codes) { keys(codes); }

// Answer a Yes/No question.
void answer_yes() { press({KEY_HOME_CODE, KEY_ENTER_CODE}); }
// Home or End moves to the first or last choice before Enter, so the answer does not depend on
// which choice starts highlighted.
void answer_no() { press({KEY_END_CODE, KEY_ENTER_CODE}); }

// Searches the whole current screen dump, so text anywhere on screen counts.
bool screen_shows(const std::string& text) { return shows(script_screen::dump(), text); }

// Offsets in MAIN.CNF of a file with one node.
constexpr size_t B = 229 + 64;  // after the node directories
// The system password lies before the node directories, so its offset is not counted from B.
constexpr size_t OFF_SYS_PASSWORD = 186;
constexpr size_t OFF_DATA_DIR = B + 0;
constexpr size_t OFF_SYS_TOGGLES = B + 322;
constexpr size_t OFF_PWD_DAYS = B + 334;
constexpr size_t OFF_EXPIRE_WARN_DAYS = B + 338;
constexpr size_t OFF_NEW_FLAGS1 = B + 474;
constexpr size_t OFF_NEW_EDITOR = B + 506;
constexpr size_t OFF_NEW_TOGGLES = B + 519;
// Set n starts at OFF_QUICK_VALID + 47 * n; for example, set 3 starts at B + 1729.
constexpr size_t OFF_QUICK_VALID = B + 1588;  // 10 sets of 47 bytes
// Level n starts at OFF_LEVELS + 32 * n; for example, level 57 starts at B + 3882.
constexpr size_t OFF_LEVELS = B + 2058;       // 100 levels of 32 bytes

// Little-endian, low byte first: 45 gives 0x2D, 0x00.
std::string u16_bytes(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
// Also little-endian: 2048 gives 0x00, 0x08, 0x00, 0x00.
std::string u32_bytes(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
    return out;
}
// Pads with NULs up to width or cuts longer text: str_bytes("FSED", 9) is FSED followed by five
// NULs, which matches a fixed-width field on disk.
std::string str_bytes(const std::string& text, size_t width) {
    std::string out = text;
    out.resize(width, '\0');
    return out;
}

// The area fixture, with the directory checks of the save off and MAIN.CNF
// as it was after set-up kept for comparison.
class SystemArea : public AreaScreen {
protected:
    std::string saved_before;  // MAIN.CNF as it was after set-up

    void SetUp() override {
        AreaScreen::SetUp();
        skip_dir_checks = true;
        saved_before = main_bytes();
        // The file holds the fixed part, one node record and one shell-sized record; the offsets
        // above depend on that layout.
        ASSERT_EQ(saved_before.size(), MAIN_CNF_FIXED_SIZE + MAIN_CNF_NODE_SIZE + MAIN_CNF_SHELL_SIZE);
    }

    void TearDown() override {
        AreaScreen::TearDown();
        skip_dir_checks = false;
    }

    // Reads from disk, so the result reflects only what the editor saved, not main_cfg in memory.
    std::string main_bytes() const {
        std::string bytes;
        read_whole_file(dir.file("BBS/CTRL/MAIN.CNF"), &bytes);
        return bytes;
    }

    // MAIN.CNF now equals the file from before with exactly these bytes
    // replaced: nothing was written outside the fields edited.
    void expect_saved(std::vector<std::pair<size_t, std::string>> fields) {
        std::string expected = saved_before;
        // Each replacement is as long as the bytes it replaces, so expected keeps the length of
        // saved_before.
        for (const auto& [offset, bytes] : fields) expected.replace(offset, bytes.size(), bytes);
        std::string got = main_bytes();
        ASSERT_EQ(got.size(), expected.size());
        // Compares byte by byte so that a failure names the first differing offset rather than
        // printing two long binary strings.
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(uint8_t(got[i]), uint8_t(expected[i])) << "MAIN.CNF offset " << i;
    }

    // Run the whole editor with the keys queued, answer Yes to "Save
    // Changes" when asked, and check that every key was used.
    void run_and_save() {
        // These keys follow the test's own keys: ESC leaves System Configuration, and Home then
        // Enter answers Yes to "Save Changes".
        press({KEY_ESC_CODE, KEY_HOME_CODE, KEY_ENTER_CODE});
        edit_system_config();
        // No pending keys proves every queued key was used; changes back at 0 shows the counter is
        // reset once the file is written.
        EXPECT_EQ(script_screen::pending(), 0u) << script_screen::dump();
        EXPECT_EQ(changes, 0);
    }

    // Show "System Configuration" once more and leave it (nothing changed),
    // so that its lines are on the screen without the save prompt over them.
    void show_menu_again() {
        // With nothing changed, one ESC leaves without a prompt.
        press({KEY_ESC_CODE});
        edit_system_config();
    }
};

// ---- System Configuration ---------------------------------------------------------

TEST_F(SystemArea, SystemConfigurationShowsEveryLineWithPasswordsMasked) {
    set_field(main_cfg.bbs_name, "Harbour Light");
    set_field(main_cfg.location, "Brest");
    set_field(main_cfg.sysop_name, "Ann Keeper");
    set_field(main_cfg.sys_password, "SECRET");
    set_field(main_cfg.new_password, "JOIN");
    main_cfg.keep_deleted_days = 60;
    // An inactivity limit of 0 is shown as "Unlimited".
    main_cfg.inactive_days = 0;
    main_cfg.sys_toggles |= SYS_USER_PASSWORD_CHANGE;
    // With the change bit set and pwd_days at 0, the policy line reads "Users Can Change Password
    // Yes".
    main_cfg.pwd_days = 0;
    // The fields are set only in memory, so the file must still equal saved_before at the end.
    edit_system_config();  // ESC at once: nothing changed, nothing asked
    EXPECT_TRUE(screen_shows("System Configuration"));
    for (const std::string& line :
         {std::string("BBS Name                         Harbour Light"), std::string("Location                         Brest"), std::string("Operator                         Ann Keeper"),
          std::string("Password                         ******"), std::string("Users Can Change Password        Yes"),
          std::string("Days to Preserve Deleted Users   60"), std::string("Maximum Days of Inactivity       Unlimited"),
          std::string("New User Password                ****"), std::string("Toggle Options..."), std::string("New User Values..."),
          std::string("Advanced Options..."), std::string("Security Level Values..."),
          std::string("Expired Account Values..."), std::string("Quick-Validation Values...")})
        EXPECT_TRUE(screen_shows(line)) << line << "\n" << script_screen::dump();
    EXPECT_FALSE(screen_shows("SECRET"));
    EXPECT_FALSE(screen_shows("JOIN"));
    EXPECT_FALSE(screen_shows("Save Changes"));
    EXPECT_EQ(main_bytes(), saved_before);
}

// One row gives the toggle bit, the day count and the label and value expected for them.
struct policy_case {
    bool may_change;
    uint16_t days;
    const char* label;
    const char* value;
};

// A nonzero day count chooses between "Must Change" and "Get New Random Password" by the bit and
// shows "Every N Days"; zero days shows "Can Change" with Yes or No from the bit.
TEST(PasswordPolicy, LabelAndValue) {
    const policy_case cases[] = {
        {true, 30, "Users Must Change Password", "Every 30 Days"},
        {false, 30, "Users Get New Random Password", "Every 30 Days"},
        {true, 0, "Users Can Change Password", "Yes"},
        {false, 0, "Users Can Change Password", "No"},
    };
    for (const policy_case& k : cases) {
        main_cfg.sys_toggles = k.may_change ? uint32_t(SYS_USER_PASSWORD_CHANGE) : 0u;
        main_cfg.pwd_days = k.days;
        char label[40], value[40];
        password_policy_text(label, value);
        EXPECT_STREQ(label, k.label);
        EXPECT_STREQ(value, k.value);
    }
    // main_cfg is global and this test has no fixture, so the two fields are reset for the tests
    // that follow.
    main_cfg.sys_toggles = 0;
    main_cfg.pwd_days = 0;
}

TEST_F(SystemArea, NoToForcedChangesClearsTheDaysAndEscStillAsksTheSecondQuestion) {
    main_cfg.sys_toggles |= SYS_USER_PASSWORD_CHANGE;
    main_cfg.pwd_days = 30;
    pick(4);
    // ESC on the first question leaves the bit as it is, yet the second question is still asked.
    press({KEY_ESC_CODE});  // Allow Users to Change: unchanged
    answer_no();            // Force Periodic Password Changes
    run_and_save();
    EXPECT_EQ(main_cfg.pwd_days, 0);
    EXPECT_TRUE(main_cfg.sys_toggles & SYS_USER_PASSWORD_CHANGE);
    show_menu_again();
    EXPECT_TRUE(screen_shows(std::string("Users Can Change Password        Yes"))) << script_screen::dump();
    // Only the two bytes of pwd_days change; the toggle word on disk stays as it was.
    expect_saved({{OFF_PWD_DAYS, u16_bytes(0)}});
}

TEST_F(SystemArea, YesToBothPasswordQuestionsStoresTheDays) {
    main_cfg.sys_toggles &= ~SYS_USER_PASSWORD_CHANGE;
    // The bit is cleared and written first so the baseline file lacks it; toggles keeps the other
    // bits for the expected word.
    uint32_t toggles = main_cfg.sys_toggles;
    ASSERT_TRUE(write_main_cnf());
    saved_before = main_bytes();
    pick(4);
    answer_yes();
    answer_yes();
    // The third input is the number of days between forced changes.
    type("45\r");
    run_and_save();
    EXPECT_EQ(main_cfg.pwd_days, 45);
    show_menu_again();
    EXPECT_TRUE(screen_shows(std::string("Users Must Change Password       Every 45 Days"))) << script_screen::dump();
    expect_saved({{OFF_SYS_TOGGLES, u32_bytes(toggles | SYS_USER_PASSWORD_CHANGE)}, {OFF_PWD_DAYS, u16_bytes(45)}});
}

TEST_F(SystemArea, PasswordIsTypedMaskedStoredInUpperCaseAndNeverShown) {
    pick(3);
    type("hunter2\r");
    run_and_save();
    EXPECT_STREQ(main_cfg.sys_password, "HUNTER2");
    EXPECT_TRUE(screen_shows(std::string("Password                         *******")));
    EXPECT_FALSE(screen_shows("HUNTER")) << script_screen::dump();
    EXPECT_FALSE(screen_shows("hunter")) << script_screen::dump();
    // The password is stored in upper case, NUL-padded in its 41-byte field.
    expect_saved({{OFF_SYS_PASSWORD, str_bytes("HUNTER2", 41)}});
}

TEST_F(SystemArea, NumbersBeyondTheirFieldAreRefusedAndLongTextStaysInItsField) {
    const uint16_t keep_days = main_cfg.keep_deleted_days;
    pick(5);
    // 99999 exceeds 65535, the largest 16-bit value.
    type("99999\r");  // 16-bit field: refused, the old value stays
    // The screen is captured while the refusal message is up, before Enter dismisses it;
    // shots()[0] is checked afterwards.
    snapshot();
    press({KEY_ENTER_CODE});
    pick(0);
    // The input accepts 40 characters, and the other 20 of the 60 typed are dropped.
    type(std::string(60, 'x') + "\r");  // at most 40 characters
    run_and_save();
    EXPECT_TRUE(shows(script_screen::shots()[0], "Maximum is 65535")) << script_screen::shots()[0];
    EXPECT_EQ(main_cfg.keep_deleted_days, keep_days);
    EXPECT_EQ(std::string(main_cfg.bbs_name), std::string(40, 'x'));
    // The BBS name is the first field of the file, at offset 0.
    expect_saved({{0, str_bytes(std::string(40, 'x'), 41)}});
}

// A value wider than its input (written by another program) shows cut;
// Enter on it untouched keeps the value and is no change, while a typed
// value is stored as usual.
TEST_F(SystemArea, EnterOnAValueWiderThanItsInputKeepsIt) {
    // Three digits cannot fit the two-digit input, so the input shows the value cut to "15".
    main_cfg.new_level = 150;  // the level input takes two digits
    ASSERT_TRUE(write_main_cnf());
    saved_before = main_bytes();
    pick(9);  // New User Values
    pick(0);
    press({KEY_ENTER_CODE});
    // Two ESCs leave New User Values and then System Configuration; Enter on the untouched input
    // counted as no change, so no prompt takes keys.
    press({KEY_ESC_CODE, KEY_ESC_CODE});  // no Save Changes prompt follows
    edit_system_config();
    EXPECT_EQ(script_screen::pending(), 0u);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(main_cfg.new_level, 150);
    EXPECT_EQ(main_bytes(), saved_before);

    pick(9);
    pick(0);
    // End then Backspace removes the 5 of the cut "15", and typing 7 makes 17.
    press({KEY_END_CODE, KEY_BS_CODE});  // the cut text "15" edited to "17"
    type("7\r");
    press({KEY_ESC_CODE});
    run_and_save();
    EXPECT_EQ(main_cfg.new_level, 17);
}

TEST_F(SystemArea, EscOnTheSavePromptReturnsToTheMenu) {
    pick(1);
    type("Somewhere\r");
    // ESC on the save prompt returns to the menu, so the keys of run_and_save leave it again and
    // save.
    press({KEY_ESC_CODE, KEY_ESC_CODE});  // leave, then ESC on the prompt
    run_and_save();
    // Location is stored at offset 50.
    expect_saved({{50, str_bytes("Somewhere", 41)}});
}

TEST_F(SystemArea, TheTopMenuItemLoadsEditsAndFrees) {
    // Both configurations are freed so the top menu item has to load them itself.
    free_xtrn_cfg();
    free_main_cfg();
    ASSERT_TRUE(top_menu_item_available(1));
    pick(2);
    type("New Sysop\r");
    press({KEY_ESC_CODE, KEY_HOME_CODE, KEY_ENTER_CODE});
    run_top_menu_item(1);
    EXPECT_EQ(script_screen::pending(), 0u);
    // An empty shell list after the run shows main_cfg was freed once the editor returned.
    EXPECT_EQ(main_cfg.shells.count, 0) << "freed after the editor";
    // Reloaded so the globals hold configuration again after the item freed it.
    ASSERT_TRUE(read_main_cnf(bcon_reader_messages));
    ASSERT_TRUE(read_xtrn_cnf(bcon_reader_messages));
    // The operator name is stored at offset 104.
    expect_saved({{104, str_bytes("New Sysop", 41)}});
}

// ---- Toggle Options -----------------------------------------------------------------

struct toggle_case {
    // The line of the item in Toggle Options.
    int line;
    const char* label;  // as the line shows it: padded to the column of the value
    // True selects new_questions as the word holding the bit; otherwise it is sys_toggles.
    bool new_questions;
    uint32_t bit;
    // True where the shown answer is the inverse of the bit, as for Beep Locally, whose
    // SYS_SILENT_LOCAL bit set means No.
    bool yes_when_clear;
};

const toggle_case toggle_cases[] = {
    {0, "Allow Aliases                    ", true, NQ_ALLOW_ALIAS, false},
    {1, "Allow Time Banking               ", false, SYS_TIME_BANKING, false},
    {2, "Allow Local Sysop Access         ", false, SYS_LOCAL_SYSOP, false},
    {3, "Allow Remote Sysop Access        ", false, SYS_REMOTE_SYSOP, false},
    {4, "Echo Passwords Locally           ", false, SYS_ECHO_LOCAL_PASSWORDS, false},
    {5, "Require Passwords Locally        ", false, SYS_LOCAL_PASSWORDS, false},
    {6, "Short Sysop Page                 ", false, SYS_SHORT_PAGE, false},
    {7, "Beep Locally                     ", false, SYS_SILENT_LOCAL, true},
    {8, "Sound Alarm on Error             ", false, SYS_ERROR_ALARM, false},
    {9, "Include Sysop in Statistics      ", false, SYS_COUNT_SYSOP_STATS, false},
    {10, "Closed to New Users              ", false, SYS_CLOSED_TO_NEW_USERS, false},
    {11, "Use Location in User Lists       ", false, SYS_LOCATION_IN_LISTS, false},
    {12, "Military (24 hour) Time Format   ", false, SYS_24_HOUR_TIME, false},
    {13, "European Date Format (DD/MM/YY)  ", false, SYS_EUROPEAN_DATES, false},
    {14, "User Expires When Out-of-time    ", false, SYS_EXPIRE_ON_TIMEOUT, false},
    {15, "Quick Validation Hot-Keys        ", false, SYS_QUICK_VALIDATION_KEYS, false},
};

TEST_F(SystemArea, EveryToggleLineAnswersYesAndNo) {
    for (const toggle_case& k : toggle_cases) {
        SCOPED_TRACE(k.label);
        // A reference, so the checks see what the editor wrote into the global.
        uint32_t& word = k.new_questions ? main_cfg.new_questions : main_cfg.sys_toggles;
        // The other bits are recorded before both answers, to prove that only k.bit moves.
        const uint32_t other_bits = word & ~k.bit;
        for (bool yes : {true, false}) {
            changes = 0;
            pick(k.line);
            yes ? answer_yes() : answer_no();
            press({KEY_ESC_CODE});
            edit_toggle_options();
            EXPECT_EQ(script_screen::pending(), 0u);
            bool set = (word & k.bit) != 0;
            // For the inverted Beep Locally line, answering Yes clears the bit.
            EXPECT_EQ(set, k.yes_when_clear ? !yes : yes);
            EXPECT_EQ(word & ~k.bit, other_bits) << "no other bit changes";
            // The label is padded to the value column, so the line is the label followed directly
            // by Yes or No.
            EXPECT_TRUE(screen_shows(std::string(k.label) + (yes ? "Yes" : "No"))) << script_screen::dump();
        }
    }
}

TEST_F(SystemArea, BeepLocallyNoSetsSilentLocal) {
    main_cfg.sys_toggles &= ~SYS_SILENT_LOCAL;
    ASSERT_TRUE(write_main_cnf());
    saved_before = main_bytes();
    press({KEY_ESC_CODE});
    edit_toggle_options();
    EXPECT_TRUE(screen_shows(std::string("Beep Locally                     Yes")));
    pick(8);  // Toggle Options
    pick(7);
    answer_no();
    press({KEY_ESC_CODE});
    run_and_save();
    // Answering No to Beep Locally sets SYS_SILENT_LOCAL, and the whole toggle word is saved.
    EXPECT_TRUE(main_cfg.sys_toggles & SYS_SILENT_LOCAL);
    expect_saved({{OFF_SYS_TOGGLES, u32_bytes(main_cfg.sys_toggles)}});
}

TEST_F(SystemArea, AnsweringWithTheCurrentValueWritesNothing) {
    pick(8);  // Toggle Options
    for (const toggle_case& k : toggle_cases) {
        uint32_t word = k.new_questions ? main_cfg.new_questions : main_cfg.sys_toggles;
        // The line shows Yes when the bit is set, unless the row is inverted: a clear
        // SYS_SILENT_LOCAL shows Yes.
        bool shows_yes = ((word & k.bit) != 0) != k.yes_when_clear;
        pick(k.line);
        shows_yes ? answer_yes() : answer_no();
    }
    // Every answer equals the shown value, so nothing counts as a change and no Save Changes
    // prompt appears.
    press({KEY_ESC_CODE, KEY_ESC_CODE});  // no Save Changes prompt follows
    edit_system_config();
    EXPECT_EQ(script_screen::pending(), 0u);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(screen_shows("Save Changes"));
    EXPECT_EQ(main_bytes(), saved_before);
}

// ---- Advanced Options ----------------------------------------------------------------

TEST(DirectoryParent, CutAtTheNameAndMadeBack) {
    struct dir_case {
        const char* dir;
        const char* name;
        const char* parent;
    };
    // A directory whose last or an inner component is exactly name is cut before the first such
    // component: "C:\DATA\X\DATA\" gives "C:". Otherwise it comes back whole, as
    // "C:\BBS\DATABASE\" does, because a longer component does not match.
    const dir_case cases[] = {
        {"C:\\BBS\\DATA\\", "DATA", "C:\\BBS"},    {"..\\DATA\\", "DATA", ".."},
        {"C:\\BBS\\EXEC\\", "EXEC", "C:\\BBS"},    {"C:\\DATA\\X\\DATA\\", "DATA", "C:"},
        {"C:\\FILES\\", "DATA", "C:\\FILES\\"},    {"C:\\BBS\\DATABASE\\", "DATA", "C:\\BBS\\DATABASE\\"},
    };
    for (const dir_case& k : cases) {
        char parent[51];
        directory_parent(k.dir, k.name, parent, 50);
        EXPECT_STREQ(parent, k.parent) << k.dir;
    }
    char parent[51];
    // A 70-character directory without the name is copied and cut to the 50 characters allowed.
    directory_parent(("C:\\" + std::string(70, 'A')).c_str(), "DATA", parent, 50);
    EXPECT_EQ(std::strlen(parent), 50u);

    char dir[64];
    // Adds a backslash only when the parent lacks one, then the name and a closing backslash.
    directory_from_parent("D:\\NEWBBS\\", "DATA", dir, sizeof dir);
    EXPECT_STREQ(dir, "D:\\NEWBBS\\DATA\\");
    directory_from_parent("C:\\BBS", "EXEC", dir, sizeof dir);
    EXPECT_STREQ(dir, "C:\\BBS\\EXEC\\");
    // The result is cut to the buffer size less one for the terminator, 63 characters.
    directory_from_parent(std::string(70, 'P').c_str(), "DATA", dir, sizeof dir);
    EXPECT_EQ(std::strlen(dir), 63u) << "cut to the field";
}

TEST_F(SystemArea, DataDirectoryParentEdit) {
    set_field(main_cfg.data_dir, "C:\\BBS\\DATA\\");
    ASSERT_TRUE(write_main_cnf());
    saved_before = main_bytes();
    // ESC and an empty entry change nothing.
    pick(1);
    press({KEY_ESC_CODE});
    pick(1);
    press({KEY_END_CODE});
    // After End, eight backspaces empty the input, which holds the six-character parent "C:\BBS".
    for (int i = 0; i < 8; ++i) press({KEY_BS_CODE});
    press({KEY_ENTER_CODE});
    press({KEY_ESC_CODE});
    edit_advanced_options();
    EXPECT_EQ(script_screen::pending(), 0u);
    EXPECT_STREQ(main_cfg.data_dir, "C:\\BBS\\DATA\\");
    EXPECT_EQ(changes, 0);
    // The full directory is still shown on the menu line.
    EXPECT_TRUE(screen_shows(std::string("Data Directory             C:\\BBS\\DATA\\")));

    pick(10);  // Advanced Options
    pick(1);
    type("D:\\NEWBBS\\\r");
    press({KEY_ESC_CODE});
    run_and_save();
    // Typing the parent "D:\NEWBBS\" stores the parent with "DATA\" appended.
    EXPECT_STREQ(main_cfg.data_dir, "D:\\NEWBBS\\DATA\\");
    expect_saved({{OFF_DATA_DIR, str_bytes("D:\\NEWBBS\\DATA\\", 64)}});
}

// The screen of "Advanced Options" over "System Configuration" with item
// `item` highlighted, as it is drawn before and after that item's input box
// was opened and cancelled: the box must leave nothing behind.
TEST_F(SystemArea, AdvancedOptionsInputsLeaveNoDrawingBehind) {
    press({KEY_ESC_CODE});
    edit_system_config();  // its window stays on the screen under the sub-menu
    // Items 0 through 13 are the lines of Advanced Options checked here.
    for (int item = 0; item <= 13; ++item) {
        SCOPED_TRACE(item);
        script_screen::key(KEY_HOME_CODE);
        // Home and then item Downs leave that item highlighted, so the dump taken before shows the
        // same highlight as the one taken after the input is cancelled.
        for (int i = 0; i < item; ++i) script_screen::key(KEY_DOWN_CODE);
        press({KEY_ESC_CODE});
        edit_advanced_options();
        const std::string before = script_screen::dump();
        pick(item);
        press({KEY_ESC_CODE, KEY_ESC_CODE});  // cancel the input, leave the menu
        edit_advanced_options();
        EXPECT_EQ(script_screen::pending(), 0u);
        const std::string after = script_screen::dump();
        // Whole dumps are compared, so any stray character of the input box fails the test.
        EXPECT_TRUE(after == before) << "left behind:\n" << after;
    }
}

TEST_F(SystemArea, WarningDaysOf300AreRefusedAndTheOldValueKept) {
    main_cfg.expire_warn_days = 30;
    ASSERT_TRUE(write_main_cnf());
    saved_before = main_bytes();
    pick(10);
    pick(8);
    // 300 exceeds 255, the largest 8-bit value.
    type("300\r");  // an 8-bit field
    snapshot();
    press({KEY_ENTER_CODE});
    press({KEY_ESC_CODE, KEY_ESC_CODE});  // no Save Changes prompt follows
    edit_system_config();
    EXPECT_EQ(script_screen::pending(), 0u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Maximum is 255")) << script_screen::shots()[0];
    EXPECT_EQ(main_cfg.expire_warn_days, 30);
    EXPECT_EQ(changes, 0);
}

TEST_F(SystemArea, AdvancedOptionsLines) {
    // 2097152 is shown with thousands separators, and a maximum of 0 minutes is shown as
    // "Unlimited".
    main_cfg.credits_per_dollar = 2097152;
    main_cfg.max_minutes = 0;
    main_cfg.minutes_per_100k = 10;
    set_field(main_cfg.phone_format, "NNN-NNN-NNNN");
    edit_advanced_options();
    for (const std::string& line :
         {std::string("Credits Per Dollar         2,097,152"), std::string("Maximum Number of Minutes  Unlimited"),
          std::string("Minutes Per 100k Credits   10"), std::string("Phone Number Format        NNN-NNN-NNNN")})
        EXPECT_TRUE(screen_shows(line)) << line << "\n" << script_screen::dump();
}

TEST_F(SystemArea, SysopChatRequirementsAreEditedUnderTheirTitleAndSaved) {
    press({KEY_HOME_CODE});
    for (int i = 0; i < 10; ++i) press({KEY_DOWN_CODE});
    press({KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE});  // Advanced Options, Sysop Chat Requirements
    // The capture shows the requirement editor under its title, with the current string "LEVEL 10"
    // in the heading.
    snapshot();
    // Home and two Downs reach Level, the first Enter opens it and the second picks ">=", before
    // 50 is typed as the value.
    press({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});  // Level, ">="
    type("50\r");
    // OR joins the new term to the existing one, which gives "LEVEL 10 OR LEVEL 50".
    press({KEY_DOWN_CODE, KEY_ENTER_CODE});  // OR
    press({KEY_ESC_CODE, KEY_ESC_CODE});
    run_and_save();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    EXPECT_TRUE(shows(shot, "Sysop Chat Requirements")) << shot;
    EXPECT_TRUE(shows(shot, "Requirement String (LEVEL 10)")) << shot;
    EXPECT_STREQ(main_cfg.sysop_chat_req, "LEVEL 10 OR LEVEL 50");
    // The requirement string is stored at B + 342, NUL-padded in 41 bytes.
    expect_saved({{B + 342, str_bytes("LEVEL 10 OR LEVEL 50", 41)}});
}

TEST_F(SystemArea, AnInvalidSifNameIsRefusedAndAValidOneStored) {
    set_field(main_cfg.new_sif, "NEWUSER");
    pick(3);
    // Refused with an "Invalid SIF Name" message; the Enter that follows dismisses it, and new_sif
    // keeps its value.
    type("BAD.SIF\r");
    press({KEY_ENTER_CODE});  // OK on "Invalid SIF Name"
    press({KEY_ESC_CODE});
    edit_advanced_options();
    EXPECT_EQ(script_screen::pending(), 0u);
    EXPECT_STREQ(main_cfg.new_sif, "NEWUSER");
    EXPECT_EQ(changes, 0);

    pick(4);
    type("review\r");
    press({KEY_ESC_CODE});
    edit_advanced_options();
    EXPECT_STREQ(main_cfg.new_sof, "REVIEW");
    EXPECT_EQ(changes, 1);
}

TEST_F(SystemArea, NumbersTooLargeForA32BitFieldAreRefused) {
    main_cfg.credits_per_dollar = 1000;
    pick(5);
    // 9999999999 exceeds 4294967295, the largest 32-bit value.
    type("9999999999\r");
    snapshot();
    press({KEY_ENTER_CODE});
    press({KEY_ESC_CODE});
    edit_advanced_options();
    EXPECT_TRUE(shows(script_screen::shots()[0], "Maximum is 4294967295")) << script_screen::shots()[0];
    EXPECT_EQ(main_cfg.credits_per_dollar, 1000u);
    EXPECT_EQ(changes, 0);
}

// ---- New User Values -------------------------------------------------------------------

TEST_F(SystemArea, NewUserFlagsCreditsAndLevel) {
    // Flag set 2 is first filled and saved so that emptying it shows in the file.
    main_cfg.new_flags2 = 0xFF;
    ASSERT_TRUE(write_main_cnf());
    saved_before = main_bytes();
    pick(9);  // New User Values
    pick(1);
    // Letters map case-insensitively to bits counted from A: a, c and z set bits 0, 2 and 25.
    type("acz\r");
    pick(2);  // emptied
    press({KEY_END_CODE});
    // Thirty backspaces after End empty the input of flag set 2, which stores 0.
    for (int i = 0; i < 30; ++i) press({KEY_BS_CODE});
    press({KEY_ENTER_CODE});
    pick(8);
    type("1234567\r");
    pick(0);
    // The level input takes only two characters, so "150" becomes 15.
    type("150\r");  // two characters only: 15
    press({KEY_ESC_CODE});
    run_and_save();
    const uint32_t acz = (1u << 0) | (1u << 2) | (1u << 25);
    EXPECT_EQ(main_cfg.new_flags1, acz);
    EXPECT_EQ(main_cfg.new_flags2, 0u);
    EXPECT_EQ(main_cfg.new_credits, 1234567u);
    EXPECT_EQ(main_cfg.new_level, 15);
    // The level byte sits just before new_flags1, so one nine-byte replacement covers the level,
    // flag set 1 and flag set 2; the credits are at B + 498.
    expect_saved({{OFF_NEW_FLAGS1 - 1, std::string(1, char(15)) + u32_bytes(acz) + u32_bytes(0)},
                  {B + 498, u32_bytes(1234567)}});

    press({KEY_ESC_CODE});
    edit_new_user_values();
    // flags_to_string writes 26 positions, a letter where the bit is set and a space elsewhere,
    // plus the terminator.
    char letters[27];
    flags_to_string(main_cfg.new_flags1, letters);
    EXPECT_EQ(std::string(letters), "A C                      Z");
    for (const std::string& line :
         {std::string("Flag Set #1                A C                      Z"), std::string("Credits                    1,234,567"),
          std::string("Level                      15")})
        EXPECT_TRUE(screen_shows(line)) << line << "\n" << script_screen::dump();
}

TEST_F(SystemArea, NoExternalEditorsIsSaidAndChangesNothing) {
    // The default BBS has no external editors.
    ASSERT_EQ(xtrn_cfg.editors.count, 0);
    pick(10);
    press({KEY_ENTER_CODE});  // OK on the message
    press({KEY_ESC_CODE});
    edit_new_user_values();
    EXPECT_EQ(script_screen::pending(), 0u);
    EXPECT_EQ(changes, 0);
}

TEST_F(SystemArea, ChoosingAnEditorAndThenInternal) {
    for (const char* code : {"QEDIT", "FSED"}) set_field(list_append(xtrn_cfg.editors)->code, code);
    pick(9);  // New User Values
    pick(10);
    pick(2);  // FSED
    press({KEY_ESC_CODE});
    run_and_save();
    EXPECT_STREQ(main_cfg.new_editor, "FSED");
    expect_saved({{OFF_NEW_EDITOR, str_bytes("FSED", 9)}});

    // The baseline is refreshed so the second comparison covers only the switch back to Internal.
    saved_before = main_bytes();
    pick(9);
    pick(10);
    pick(0);  // Internal
    press({KEY_ESC_CODE});
    run_and_save();
    EXPECT_STREQ(main_cfg.new_editor, "");
    // Internal is stored as an empty code, nine NULs on disk.
    expect_saved({{OFF_NEW_EDITOR, str_bytes("", 9)}});
}

TEST_F(SystemArea, ShellChoiceShowsTheShellCode) {
    set_field(list_append(main_cfg.shells)->code, "NOVICE");
    pick(11);
    pick(1);
    press({KEY_ESC_CODE});
    edit_new_user_values();
    EXPECT_EQ(main_cfg.new_shell, 1);
    EXPECT_TRUE(screen_shows(std::string("Command Shell              NOVICE"))) << script_screen::dump();

    // Without shells the line is empty and the list offers nothing.
    list_free(main_cfg.shells);
    changes = 0;
    pick(11);
    // Enter does nothing on the empty list, and ESC closes it.
    press({KEY_ENTER_CODE, KEY_ESC_CODE});  // Enter does nothing on the empty list
    press({KEY_ESC_CODE});
    edit_new_user_values();
    EXPECT_EQ(main_cfg.new_shell, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(screen_shows(std::string("Command Shell              ") + "   ")) << script_screen::dump();
}

TEST_F(SystemArea, HotKeysAndDefaultSettingsAreShownInverted) {
    // Both bits are cleared so that the lines show Yes; these lines are inverted, so answering No
    // sets the bit.
    main_cfg.new_toggles &= ~UT_NO_HOT_KEYS;
    main_cfg.new_questions &= ~NQ_SKIP_DEFAULTS;
    pick(9);
    pick(12);
    pick(9);  // Hot Keys: Yes -> No
    press({KEY_ESC_CODE});
    pick(13);
    pick(15);  // Default Settings: Yes -> No
    press({KEY_ESC_CODE, KEY_ESC_CODE});
    // The expected words are taken before the save, from the bits already in memory plus the bit
    // each No should set.
    const uint32_t toggles = main_cfg.new_toggles | UT_NO_HOT_KEYS;
    const uint32_t questions = main_cfg.new_questions | NQ_SKIP_DEFAULTS;
    run_and_save();
    EXPECT_EQ(main_cfg.new_toggles, toggles);
    EXPECT_EQ(main_cfg.new_questions, questions);
    // new_questions is stored at B + 330.
    expect_saved({{OFF_NEW_TOGGLES, u32_bytes(toggles)}, {B + 330, u32_bytes(questions)}});
}

TEST_F(SystemArea, DefaultToggleLines) {
    main_cfg.new_toggles = UT_EXPERT;
    fill_default_toggles();
    EXPECT_STREQ(opt_list[0], "Expert Menu Mode            Yes");
    // Values are padded to three characters, so "No " lines are as long as "Yes" lines; an empty
    // entry ends each list.
    EXPECT_STREQ(opt_list[1], "Screen Pause                No ");
    EXPECT_STREQ(opt_list[9], "Hot Keys                    Yes");
    EXPECT_STREQ(opt_list[10], "");
    main_cfg.new_questions = NQ_ASK_REAL_NAME | NQ_NO_HIGH_ASCII;
    fill_new_user_questions();
    EXPECT_STREQ(opt_list[0], "Real Name                   Yes");
    EXPECT_STREQ(opt_list[12], "Allow EX-ASCII in Answers   No ");
    EXPECT_STREQ(opt_list[15], "Default Settings            Yes");
    EXPECT_STREQ(opt_list[16], "");
}

// ---- Security Level Values ------------------------------------------------------------

TEST_F(SystemArea, LevelCapsRefusalAndKilobytes) {
    // The old record is kept to show that the refused lines-per-message value left its field
    // alone.
    level_limits before = main_cfg.levels[57];
    pick(11);  // Security Level Values
    pick(57);
    pick(0);
    // Time per day above 500 is cut to 500 rather than refused.
    type("750\r");  // stored as 500
    pick(5);
    // 750 lines per message is refused with a message, and the field keeps its value.
    type("750\r");  // refused
    press({KEY_ENTER_CODE});  // OK on the message
    pick(2);
    type("750\r");  // stored as typed
    pick(6);
    // Free credits are typed in kilobytes, so 2 stores 2048 bytes.
    type("2\r");  // kilobytes
    press({KEY_ESC_CODE, KEY_ESC_CODE});  // back to the list, then to the menu
    run_and_save();
    const level_limits& l = main_cfg.levels[57];
    EXPECT_EQ(l.time_per_day, 500);
    EXPECT_EQ(l.lines_per_msg, before.lines_per_msg);
    EXPECT_EQ(l.calls_per_day, 750);
    EXPECT_EQ(l.free_credits_per_day, 2048u);
    const size_t at = OFF_LEVELS + 57 * 32;
    // In a level record, time per day is at +0, calls per day at +4 and free credits at +6.
    expect_saved({{at, u16_bytes(500)}, {at + 4, u16_bytes(750)}, {at + 6, u32_bytes(2048)}});
}

TEST_F(SystemArea, LinesPerMessageRefusalLeavesChangesAlone) {
    pick(0);
    pick(5);
    type("750\r");
    press({KEY_ENTER_CODE});
    press({KEY_ESC_CODE});
    edit_level_values();
    EXPECT_EQ(script_screen::pending(), 0u);
    // A refused value is no change, so the counter stays at 0.
    EXPECT_EQ(changes, 0);
}

TEST_F(SystemArea, LevelListLines) {
    level_limits& l = main_cfg.levels[0];
    // The initializer follows the field order of the struct, not the column order: 1536000 goes to
    // free credits, shown last as 1500k, and 200 goes to lines per message.
    l = level_limits{60, 45, 3, 1536000, 200, 10, 5};
    edit_level_values();
    EXPECT_TRUE(screen_shows("Level   T/D   T/C   C/D   E/D   P/D   L/M   F/D")) << script_screen::dump();
    char line[80];
    // 1536000 / 1024 = 1500, shown as "1500k" in the last column.
    std::snprintf(line, sizeof line, "%-2d    %5d %5d %5d %5d %5d %5d %6s", 0, 60, 45, 3, 5, 10, 200, "1500k");
    EXPECT_TRUE(screen_shows(line)) << line << "\n" << script_screen::dump();

    fill_level_menu(0);
    EXPECT_STREQ(opt_list[0], "Time Per Day          60   ");
    EXPECT_STREQ(opt_list[5], "Lines Per Message     200  ");
    EXPECT_STREQ(opt_list[6], "Free Credits Per Day  1500k ");
    EXPECT_STREQ(opt_list[7], "");
}

TEST(Kilobytes, ShownRoundedDownAndTypedTimes1024) {
    char text[14];
    EXPECT_STREQ(kilobyte_text(1536000, text), "1500k");
    // The division rounds down, so 1023 bytes show as 0k.
    EXPECT_STREQ(kilobyte_text(1023, text), "0k");
    EXPECT_EQ(kilobytes_to_bytes(2), 2048u);
    // 4194303 * 1024 = 4294966272, the largest whole number of kilobytes that fits 32 bits; larger
    // counts stop there.
    EXPECT_EQ(kilobytes_to_bytes(4194303), 4294966272u);
    EXPECT_EQ(kilobytes_to_bytes(99999999), 4294966272u) << "no wrap past 32 bits";
}

TEST_F(SystemArea, FreeCreditsTakeTheLeadingNumber) {
    pick(3);
    pick(6);
    // Only the leading number counts, so "12K" stores 12 * 1024 = 12288.
    type("12K\r");
    press({KEY_ESC_CODE});
    edit_level_values();
    EXPECT_EQ(main_cfg.levels[3].free_credits_per_day, 12u * 1024);
    pick(3);
    pick(6);
    // 99999999 is above 4194303, the largest kilobyte count whose byte value fits 32 bits.
    type("99999999\r");  // more kilobytes than 32 bits of bytes hold: refused
    snapshot();
    press({KEY_ENTER_CODE});
    press({KEY_ESC_CODE});
    edit_level_values();
    EXPECT_TRUE(shows(script_screen::shots()[0], "Maximum is 4194303")) << script_screen::shots()[0];
    EXPECT_EQ(main_cfg.levels[3].free_credits_per_day, 12u * 1024);
}

// ---- Expired Account and Quick-Validation Values ------------------------------------

TEST_F(SystemArea, ExpiredAccountValues) {
    pick(0);
    type("5\r");
    pick(6);
    // Letters set bits counted from A in any order: P sets bit 15 and E sets bit 4.
    type("PE\r");
    press({KEY_ESC_CODE});
    edit_expired_values();
    EXPECT_EQ(main_cfg.expired_level, 5);
    EXPECT_EQ(main_cfg.expired_restrictions, (1u << ('P' - 'A')) | (1u << ('E' - 'A')));
    EXPECT_TRUE(screen_shows(std::string("Level                      5"))) << script_screen::dump();
    // Each restriction letter sits at its own position in the line, with spaces elsewhere.
    EXPECT_TRUE(screen_shows("Restrictions to Add            E          P          ")) << script_screen::dump();
}

TEST_F(SystemArea, QuickValidationSet) {
    pick(13);  // Quick-Validation Values
    pick(3);
    pick(0);
    type("60\r");
    pick(1);
    // "b" sets bit 1, so flags1 becomes 2.
    type("b\r");
    pick(7);
    type("30\r");
    pick(8);
    type("5000\r");
    press({KEY_ESC_CODE, KEY_ESC_CODE});
    run_and_save();
    // The set's window must be closed again, leaving window_level at 0.
    EXPECT_EQ(window_level, 0) << "the set's window level is given back";
    const quick_valid_set& set = main_cfg.quick_valid[3];
    EXPECT_EQ(set.level, 60);
    EXPECT_EQ(set.flags1, 2u);
    EXPECT_EQ(set.expire_extend_days, 30);
    EXPECT_EQ(set.credits, 5000u);
    const size_t at = OFF_QUICK_VALID + 3 * 47;
    // Within a 47-byte set the level byte comes first, then the extension days as 16 bits and flag
    // set 1 as 32 bits; the credits are at +19.
    expect_saved({{at, std::string(1, char(60)) + u16_bytes(30) + u32_bytes(2)}, {at + 19, u32_bytes(5000)}});

    fill_quick_validation_list();
    char letters[27];
    // A list line shows the set number, the level and flag set 1 as letters; an empty entry
    // follows the ten sets.
    EXPECT_EQ(std::string(opt_list[3]), std::string("3  SL: 60  F1: ") + flags_to_string(2, letters));
    EXPECT_STREQ(opt_list[10], "");
    fill_quick_validation_set(3);
    EXPECT_STREQ(opt_list[0], "Level                 60");
    EXPECT_STREQ(opt_list[7], "Extend Expiration     30 days");
    EXPECT_STREQ(opt_list[8], "Additional Credits    5000");
}

}  // namespace
