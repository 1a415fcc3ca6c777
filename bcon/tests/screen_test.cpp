// SPDX-License-Identifier: MIT
// The shell's screens on the headless backend: title frame, "Configure",
// Chat Features, the exit and save prompts, the error box, and whole runs of
// the program that end through bail.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bcon/bcon.h"
#include "bcon/kit/reader_messages.h"
#include "bcon/tests/help_file_io.h"
#include "cnf/chat_cnf.h"
#include "cnf/cnf_globals.h"
#include "cnf/file_cnf.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "cnf/report.h"
#include "cnf/xtrn_cnf.h"
#include "dosfs/dosfs.h"
#include "screen/headless.h"
#include "uifc/error_box.h"

namespace {

const char* const TOP_LABELS[TOP_MENU_ITEMS] = {
    "Nodes",         "System",          "Networks",       "File Areas",        "File Options",       "Chat Features",
    "Message Areas", "Message Options", "Command Shells", "External Programs", "Text File Sections",
};

bool screen_shows(const std::string& text) { return headless_dump().find(text) != std::string::npos; }

// The row on which text first appears, or -1.
int row_of(const std::string& text) {
    for (int row = 0; row < screen_rows(); ++row)
        if (headless_row_text(row).find(text) != std::string::npos) return row;
    return -1;
}

void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) headless_key(c);
}

// A fresh headless screen with the shell set up, over an empty control
// directory of its own.
class ShellScreen : public ::testing::Test {
protected:
    temp_dir dir;

    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        headless_start(25, true);
        headless_set_exhausted_esc_limit(20);
        bcon_setup_screen(dir.file("bin/bcon"));
        set_ctrl_dir((dir.path + "/"));
        changes = 0;
    }
};

TEST_F(ShellScreen, TitleFrameAndTheElevenItemsOfConfigure) {
    EXPECT_EQ(headless_text(2, 0, 30), "Brindlemar Configuration v2.00");
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    EXPECT_EQ(top_menu_choose(), 0);
    // The menu stays on screen after Enter, its items in this order.
    ASSERT_TRUE(screen_shows("Configure")) << headless_dump();
    int previous = row_of("Configure");
    for (const char* label : TOP_LABELS) {
        int row = row_of(label);
        EXPECT_GT(row, previous) << label << "\n" << headless_dump();
        previous = row;
    }
    for (int i = 0; i < TOP_MENU_ITEMS; ++i) EXPECT_STREQ(top_menu_label(i), TOP_LABELS[i]);
}

TEST_F(ShellScreen, ConfigureKeepsTheHighlightFromRoundToRound) {
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});
    EXPECT_EQ(top_menu_choose(), 2);
    keys({KEY_ENTER_CODE});
    EXPECT_EQ(top_menu_choose(), 2);
    keys({KEY_END_CODE, KEY_ENTER_CODE});
    EXPECT_EQ(top_menu_choose(), TOP_MENU_ITEMS - 1);
    keys({KEY_ESC_CODE});
    EXPECT_EQ(top_menu_choose(), -1);
}

TEST_F(ShellScreen, AnAreaWithoutEditorReadsNoFiles) {
    // The control directory is empty: reading any file would end the program.
    for (int item = 0; item < TOP_MENU_ITEMS; ++item) {
        if (top_menu_item_available(item)) continue;
        keys({KEY_ENTER_CODE});  // OK on the message
        run_top_menu_item(item);
        EXPECT_EQ(headless_pending(), 0u) << TOP_LABELS[item];
    }
}

struct save_case {
    const char* what;
    uint8_t changes_before;
    std::vector<uint16_t> keys;
    int result;
    uint8_t changes_after;
};

void PrintTo(const save_case& k, std::ostream* os) { *os << k.what; }

class SaveChanges : public ShellScreen, public ::testing::WithParamInterface<save_case> {};

TEST_P(SaveChanges, AnswersAndTheChangesFlag) {
    const save_case& k = GetParam();
    changes = k.changes_before;
    for (uint16_t c : k.keys) headless_key(c);
    std::string before = headless_dump();
    uint64_t refreshes = headless_refresh_count();
    EXPECT_EQ(save_changes(UI_CENTER_X | UI_CENTER_Y), k.result);
    EXPECT_EQ(changes, k.changes_after);
    EXPECT_EQ(headless_pending(), 0u);
    if (k.result == 2) {
        EXPECT_EQ(headless_dump(), before) << "nothing is drawn without changes";
        EXPECT_EQ(headless_refresh_count(), refreshes);
    } else {
        EXPECT_TRUE(screen_shows("Save Changes")) << headless_dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveChanges,
                         ::testing::Values(save_case{"Yes", 1, {KEY_ENTER_CODE}, 0, 0},
                                           save_case{"No", 1, {KEY_DOWN_CODE, KEY_ENTER_CODE}, 1, 0},
                                           save_case{"ESC", 1, {KEY_ESC_CODE}, -1, 1},
                                           save_case{"nothing changed", 0, {}, 2, 0}),
                         [](const ::testing::TestParamInfo<save_case>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST_F(ShellScreen, SaveChangesOverSavedWindowsRaisesTheLevelForItsDuration) {
    changes = 1;
    ASSERT_TRUE(save_window(0, 10, 5, 30, 10));
    window_level = 0;
    keys({KEY_ENTER_CODE});
    EXPECT_EQ(save_changes(UI_SAVE_UNDER | UI_CENTER_X | UI_CENTER_Y), 0);
    EXPECT_EQ(window_level, 0);
    // The prompt took the next slot and stays on screen (inactive) until the
    // caller's next window replaces it.
    EXPECT_EQ(slots_in_use, 2);
    restore_window(1);
    restore_window(0);
}

TEST_F(ShellScreen, ExitPromptStartsOnYesEveryTime) {
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE});
    EXPECT_FALSE(confirm_exit());
    EXPECT_TRUE(screen_shows("Exit BCON")) << headless_dump();
    keys({KEY_ENTER_CODE});
    EXPECT_TRUE(confirm_exit());
    keys({KEY_ESC_CODE});
    EXPECT_FALSE(confirm_exit());
}

TEST_F(ShellScreen, ChatFeaturesLeavesWithoutPromptWhenNothingChanged) {
    keys({KEY_ESC_CODE});
    chat_features_menu();
    EXPECT_EQ(headless_pending(), 0u);
    EXPECT_FALSE(path_exists(dir.file("CHAT.CNF")));
}

TEST_F(ShellScreen, ChatFeaturesShowsItsFourItems) {
    changes = 1;  // keeps the menu on screen under the save prompt
    keys({KEY_ESC_CODE});
    keys({KEY_ESC_CODE});  // ESC on the prompt: back to the menu, still changed
    keys({KEY_ESC_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});  // leave, answer No
    chat_features_menu();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(headless_pending(), 0u);
    int previous = row_of("Chat Features");
    ASSERT_GE(previous, 0) << headless_dump();
    for (const char* label : {"Artificial Gurus", "Multinode Chat Actions", "Multinode Chat Channels",
                              "External Sysop Chat Pagers"}) {
        int row = row_of(label);
        EXPECT_GT(row, previous) << label << "\n" << headless_dump();
        previous = row;
    }
    EXPECT_FALSE(path_exists(dir.file("CHAT.CNF")));
}

TEST_F(ShellScreen, ChatFeaturesEscOnThePromptKeepsTheChanges) {
    changes = 1;
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    // Then: Enter on the first item (not available yet, or its editor) is
    // not tested here; leave again and save.
    keys({KEY_ESC_CODE, KEY_ENTER_CODE});
    chat_features_menu();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(path_exists(dir.file("CHAT.CNF"))) << "Yes writes CHAT.CNF";
    free_chat_cfg();
}

TEST_F(ShellScreen, ChatFeaturesFailedSaveKeepsTheChangesAndStays) {
    changes = 1;
    keys({KEY_ESC_CODE, KEY_ENTER_CODE});  // leave, answer Yes: the write fails
    keys({KEY_ENTER_CODE});                // the error box
    // Still in the menu with the edits marked: leave again and save.
    keys({KEY_ESC_CODE, KEY_ENTER_CODE});
    dos_test_fail_nth_write(1);
    chat_features_menu();
    dos_test_fail_nth_write(0);
    EXPECT_EQ(headless_pending(), 0u) << "the second save was asked for";
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(path_exists(dir.file("CHAT.CNF"))) << "the second Yes writes CHAT.CNF";
    free_chat_cfg();
}

TEST_F(ShellScreen, ChatFeaturesItemReadsChatCnfRunsTheMenuAndFreesIt) {
    ASSERT_TRUE(list_append(chat_cfg.gurus));
    set_field(chat_cfg.gurus[0]->name, "Guru");
    ASSERT_TRUE(write_chat_cnf());
    free_chat_cfg();
    keys({KEY_ESC_CODE});  // leave Chat Features: nothing changed, no prompt
    run_top_menu_item(5);
    EXPECT_EQ(headless_pending(), 0u);
    EXPECT_EQ(chat_cfg.gurus.count, 0) << "CHAT.CNF is freed after the menu";
    EXPECT_FALSE(path_exists(dir.file("CHAT.CNB"))) << "nothing was written";
}

TEST_F(ShellScreen, TheFileCodeReportsThroughTheScreen) {
    // Console text is not written over the screen at the cursor: a failed
    // read's text is shown by bail in a box, a failed save has its error box.
    con_gotoxy(1, 3);
    std::string before = headless_dump();
    cnf_report().print("\a\r\nNOPEN: ACCESS DENIED\r\n\a");
    EXPECT_EQ(headless_dump(), before);
    cnf_report().notice("Reading MAIN.CNF...");
    EXPECT_TRUE(screen_shows("Reading MAIN.CNF...")) << headless_dump();
    cnf_report().notice(nullptr);
    EXPECT_EQ(headless_dump(), before);
}

TEST_F(ShellScreen, ErrorBoxLines) {
    draw_error_report(1234, "BCONMISC", error_action_word(ERR_WRITE), "C:\\BBS\\CTRL\\MAIN.CNF", 0xFFFFFFFFul);
    EXPECT_EQ(headless_text(4, 4, 20), "ERROR -     line: 12");
    EXPECT_EQ(headless_text(4, 4, 22), "ERROR -     line: 1234");
    EXPECT_EQ(headless_text(4, 5, 26), "            file: BCONMISC");
    EXPECT_EQ(headless_text(4, 6, 25), "          action: writing");
    EXPECT_EQ(headless_text(4, 7, 38), "          object: C:\\BBS\\CTRL\\MAIN.CNF");
    EXPECT_EQ(headless_text(4, 8, 39), "          access: 4294967295 (ffffffff)");
    EXPECT_EQ(headless_text(4, 9, 13), "<Hit any key>");
}

TEST_F(ShellScreen, ErrorBoxShowsTheReasonOnALineOfItsOwn) {
    draw_error_report(1234, "BCONMISC", "writing", "C:\\BBS\\CTRL\\MAIN.CNF", 770, "No space left on device");
    EXPECT_EQ(headless_text(4, 8, 27), "          access: 770 (302)");
    EXPECT_EQ(headless_text(4, 9, 41), "          reason: No space left on device");
    EXPECT_EQ(headless_text(4, 10, 13), "<Hit any key>");
}

TEST_F(ShellScreen, ErrorBoxKeepsLongObjectsInsideItsColumns) {
    std::string before_right = headless_text(75, 7, 5);
    std::string before_next = headless_text(0, 8, 80);
    std::string object(120, 'x');
    draw_error_report(1, "BCON", "opening", object.c_str(), 0);
    EXPECT_EQ(headless_text(4, 7, 71), "          object: " + std::string(53, 'x'));
    EXPECT_EQ(headless_text(75, 7, 5), before_right);
}

TEST_F(ShellScreen, ErrorReportWaitsForAKeyAndRestoresTheScreen) {
    std::string before = headless_dump();
    keys({'a'});
    error_report(77, "BCON", ERR_REMOVE, "X", 5);
    EXPECT_EQ(headless_pending(), 0u);
    EXPECT_EQ(headless_dump(), before);
}

TEST_F(ShellScreen, DeleteFilesRemovesTheMatchingFiles) {
    ASSERT_TRUE(write_text_file(dir.file("A.TMP"), "a"));
    ASSERT_TRUE(write_text_file(dir.file("B.TMP"), "b"));
    ASSERT_TRUE(write_text_file(dir.file("C.DAT"), "c"));
    EXPECT_EQ(delete_files(dir.path.c_str(), "*.TMP"), 2);
    EXPECT_FALSE(path_exists(dir.file("A.TMP")));
    EXPECT_FALSE(path_exists(dir.file("B.TMP")));
    EXPECT_TRUE(path_exists(dir.file("C.DAT")));
    EXPECT_EQ(delete_files((dir.path + "\\").c_str(), "*.TMP"), 0);
}

// ---- Whole runs of the program ----------------------------------------------

std::vector<uint16_t> script;
bool screen_was_started = false;

bool start_headless(const char**) {
    screen_was_started = true;
    headless_start(25, true);
    headless_set_exhausted_esc_limit(10);
    for (uint16_t c : script) headless_key(c);
    return true;
}

bool no_terminal(const char** why) {
    *why = "not a terminal";
    return false;
}

int run_bcon(std::vector<const char*> args, bool (*starter)(const char**) = start_headless) {
    std::vector<const char*> argv = {"bcon"};
    argv.insert(argv.end(), args.begin(), args.end());
    bcon_start start;
    start.start_screen = starter;
    start.program_path = "/nonexistent/bin/bcon";
    return bcon_main(static_cast<int>(argv.size()), argv.data(), start);
}

// Checks made on the last screen before the program ends; the exit code
// becomes 3 when one fails.
std::vector<std::string> expected_on_exit;
void check_final_screen(int code) {
    for (const std::string& text : expected_on_exit) {
        if (!screen_shows(text)) {
            std::fprintf(stderr, "missing on the final screen: %s\n%s\n", text.c_str(), headless_dump().c_str());
            std::_Exit(3);
        }
    }
    // Shown in the test's output when the exit code is not the expected one.
    if (code != 0) std::fprintf(stderr, "final screen:\n%s\n", headless_dump().c_str());
}

class WholeProgram : public ::testing::Test {
protected:
    temp_dir dir;
    std::string ctrl;
    void SetUp() override {
        ctrl = dir.path + "/";
        script.clear();
        expected_on_exit.clear();
        screen_was_started = false;
        bcon_before_exit = check_final_screen;
        // An empty modem type index, so that start-up reports nothing.
        ASSERT_TRUE(write_text_file(dir.file("MDMS.IXT"), ""));
    }
    void TearDown() override { bcon_before_exit = nullptr; }

    // Writes the five shared configuration files as empty images.
    void write_empty_configs() {
        set_ctrl_dir(ctrl);
        // The empty images name no data directory: without these switches
        // directories and the e-mail base would be made in the current one.
        skip_dir_checks = true;
        skip_status_update = true;
        // MAIN.CNF must name at least one node to be readable.
        ASSERT_TRUE(list_append(main_cfg.node_dirs));
        set_field(main_cfg.node_dirs[0]->path, "NODE1\\");
        ASSERT_TRUE(write_main_cnf());
        free_main_cfg();
        ASSERT_TRUE(write_msgs_cnf());
        ASSERT_TRUE(write_file_cnf());
        ASSERT_TRUE(write_chat_cnf());
        ASSERT_TRUE(write_xtrn_cnf());
        skip_dir_checks = false;
        skip_status_update = false;
        set_ctrl_dir("");
    }
};

TEST_F(WholeProgram, UsageExitSetsNothingUp) {
    EXPECT_EQ(run_bcon({ctrl.c_str(), "/q"}), 0);
    EXPECT_FALSE(screen_was_started);
}

TEST_F(WholeProgram, NoTerminalIsAnErrorNotACrash) {
    write_empty_configs();
    EXPECT_EQ(run_bcon({ctrl.c_str()}, no_terminal), 1);
}

TEST_F(WholeProgram, OptionsAreNeverTheControlDirectory) {
    EXPECT_EQ(run_bcon({"--help"}), 0);
    EXPECT_EQ(run_bcon({"--version"}), 0);
    EXPECT_EQ(run_bcon({"--frobnicate"}), 2);
    EXPECT_EQ(run_bcon({ctrl.c_str(), "-m"}), 2);
    EXPECT_FALSE(screen_was_started);
}

TEST_F(WholeProgram, AControlDirectoryOfAnyLengthIsRead) {
    // A control directory far longer than the 63 characters the files
    // hold for one; Command Shells reads MAIN.CNF from it.
    std::string deep = dir.path;
    while (deep.size() < dir.path.size() + 120) deep += "/a-deeper-directory";
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    ctrl = deep + "/";
    write_empty_configs();
    ASSERT_TRUE(write_text_file(deep + "/MDMS.IXT", ""));
    script = {KEY_HOME_CODE};
    for (int i = 0; i < 8; ++i) script.push_back(KEY_DOWN_CODE);
    script.push_back(KEY_ENTER_CODE);
    script.push_back(KEY_ESC_CODE);
    script.push_back(KEY_ESC_CODE);
    script.push_back(KEY_ENTER_CODE);
    expected_on_exit = {"Exit BCON"};
    EXPECT_EXIT(run_bcon({deep.c_str()}), ::testing::ExitedWithCode(0), "");
}

TEST_F(WholeProgram, AControlDirectoryWithoutMainCnfIsNamedBeforeAnyScreen) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_bcon({ctrl.c_str()}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "bcon: " + dir.path + ": no MAIN.CNF here; give the BBS's control directory, e.g. bcon /srv/bbs/CTRL\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_bcon({(dir.path + "/NOSUCH").c_str()}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "bcon: " + dir.path + "/NOSUCH: no such directory\n");
    EXPECT_FALSE(screen_was_started);
}

TEST_F(WholeProgram, ExitBconEndsWithCodeZero) {
    write_empty_configs();
    script = {KEY_ESC_CODE, KEY_ENTER_CODE};
    expected_on_exit = {"Brindlemar Configuration v2.00", "Configure", "Exit BCON"};
    EXPECT_EXIT(run_bcon({ctrl.c_str()}), ::testing::ExitedWithCode(0), "");
}

TEST_F(WholeProgram, ExitBconAnsweredNoGoesBackToConfigure) {
    write_empty_configs();
    script = {KEY_ESC_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE, KEY_ESC_CODE, KEY_ENTER_CODE};
    EXPECT_EXIT(run_bcon({ctrl.c_str()}), ::testing::ExitedWithCode(0), "");
}

TEST_F(WholeProgram, AFileThatCannotBeReadEndsWithCodeOne) {
    // Chat Features reads CHAT.CNF, which this control directory lacks. Its
    // reason is shown in a box (closed by the key) and nothing of it is
    // left printed over the screen.
    write_empty_configs();
    std::filesystem::remove(dir.file("CHAT.CNF"));
    script = {KEY_HOME_CODE};
    for (int i = 0; i < 5; ++i) script.push_back(KEY_DOWN_CODE);
    script.push_back(KEY_ENTER_CODE);
    script.push_back(' ');  // the key that closes the box
    expected_on_exit = {"Configure"};
    bcon_before_exit = [](int code) {
        if (screen_shows("Error opening") || screen_shows("CHAT.CNF")) {
            std::fprintf(stderr, "left on the screen:\n%s\n", headless_dump().c_str());
            std::_Exit(3);
        }
        check_final_screen(code);
    };
    EXPECT_EXIT(run_bcon({ctrl.c_str()}), ::testing::ExitedWithCode(1), "");
}

TEST_F(WholeProgram, TheReasonOfAFailedReadIsLeftOnStandardError) {
    // After the box the screen is restored; the same reason follows on
    // standard error as plain lines, after the final screen's dump.
    write_empty_configs();
    std::filesystem::remove(dir.file("CHAT.CNF"));
    script = {KEY_HOME_CODE};
    for (int i = 0; i < 5; ++i) script.push_back(KEY_DOWN_CODE);
    script.push_back(KEY_ENTER_CODE);
    script.push_back(' ');
    EXPECT_EXIT(run_bcon({ctrl.c_str()}), ::testing::ExitedWithCode(1),
                "final screen:.*\nbcon: Error opening [^\n]*CHAT\\.CNF for read\\.\n"
                "bcon: cannot open [^\n]*CHAT\\.CNF: No such file or directory\n$");
}

TEST_F(WholeProgram, TheDamageAFailedReadFoundIsLeftOnStandardError) {
    write_empty_configs();
    // MAIN.CNF that names no node at all.
    set_ctrl_dir(ctrl);
    ASSERT_TRUE(read_main_cnf(bcon_reader_messages));
    list_free(main_cfg.node_dirs);
    skip_dir_checks = true;
    ASSERT_TRUE(write_main_cnf());
    skip_dir_checks = false;
    free_main_cfg();
    set_ctrl_dir("");
    script = {KEY_HOME_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE, ' '};  // System reads MAIN.CNF
    EXPECT_EXIT(run_bcon({ctrl.c_str()}), ::testing::ExitedWithCode(1),
                "\nbcon: ERROR: Offset [0-9]+ in MAIN\\.CNF\n"
                "bcon: Total nodes on system must be non-zero\\.\n$");
}

TEST_F(WholeProgram, ForcedSaveRewritesTheFiveSharedFiles) {
    write_empty_configs();
    for (const char* name : {"MAIN.CNB", "MSGS.CNB", "FILE.CNB", "CHAT.CNB", "XTRN.CNB"})
        ASSERT_FALSE(path_exists(dir.file(name))) << name;
    script = {KEY_ESC_CODE, KEY_ENTER_CODE};
    // /s and /h for the same reason as in write_empty_configs.
    EXPECT_EXIT(run_bcon({ctrl.c_str(), "/f", "/s", "/h"}), ::testing::ExitedWithCode(0), "");
    // Every file was written once: its previous contents are the backup.
    for (const char* name : {"MAIN", "MSGS", "FILE", "CHAT", "XTRN"}) {
        std::string cnf, cnb;
        EXPECT_TRUE(read_whole_file(dir.file(std::string(name) + ".CNF"), &cnf)) << name;
        EXPECT_TRUE(read_whole_file(dir.file(std::string(name) + ".CNB"), &cnb)) << name;
        EXPECT_TRUE(cnf == cnb) << name << ": " << cnf.size() << " bytes, backup " << cnb.size();
    }
    EXPECT_FALSE(path_exists(dir.file("NODE.CNF")));
}

TEST_F(WholeProgram, ForcedSaveWithoutTheFilesEndsWithCodeOne) {
    write_empty_configs();
    std::filesystem::remove(dir.file("MSGS.CNF"));
    script = {KEY_ESC_CODE, KEY_ENTER_CODE, ' '};
    EXPECT_EXIT(run_bcon({ctrl.c_str(), "/f"}), ::testing::ExitedWithCode(1), "");
}

}  // namespace
