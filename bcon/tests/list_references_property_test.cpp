// SPDX-License-Identifier: MIT
// Whatever the list editors leave in the records, the whole suite takes it:
// random inserts, deletes, copies, pastes and reference choices through the
// lists on the headless screen (seeded and bounded), then the files are
// saved as bcon saves them, and bcon-text checks, exports and imports them
// with no problem and no byte changed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <random>
#include <string>

#include "bcon/chat_features.h"
#include "bcon/command_shells.h"
#include "bcon/file_areas.h"
#include "bcon/message_areas.h"
#include "bcon/program_sections.h"
#include "bcon/tests/area_screen.h"
#include "cnf/chat_cnf.h"

namespace {

// The keys of one random session in one list, given as the program asks
// for them. A question the keys cannot foresee (deleting an action set
// with actions) is answered as it comes; once the planned keys are used
// up, ESC leaves the list (and whatever window a key opened). Bounded: past
// the ESC keys a list needs to close, the test ends in failure.
class random_session {
public:
    random_session(std::mt19937& rng, int operations, bool choose_references) : rng_(rng) {
        for (int i = 0; i < operations; ++i) plan_operation(choose_references);
    }
    bool next(uint16_t* code) {
        if (++calls_ > 3000) return false;  // the script screen then ends the test
        if (answer_.empty()) answer_question();
        if (!answer_.empty()) {
            *code = answer_.front();
            answer_.pop_front();
            return true;
        }
        if (planned_.empty()) {
            if (++escapes_ > 60) return false;  // the script screen then ends the test
            *code = KEY_ESC_CODE;
            return true;
        }
        *code = planned_.front();
        planned_.pop_front();
        return true;
    }

private:
    void add(uint16_t code) { planned_.push_back(code); }
    void type_text(const std::string& text) {
        for (char c : text) add(static_cast<uint16_t>(static_cast<unsigned char>(c)));
        add(KEY_ENTER_CODE);
    }
    void plan_operation(bool choose_references) {
        add(KEY_HOME_CODE);
        for (unsigned d = rng_() % 6; d > 0; --d) add(KEY_DOWN_CODE);
        switch (rng_() % (choose_references ? 6 : 4)) {
        case 0:  // insert: a name, then a second text for whatever comes next (a code, an action's text)
            add(KEY_INS_CODE);
            type_text("R" + std::to_string(rng_() % 100));
            type_text("X" + std::to_string(rng_() % 10));
            break;
        case 1: add(KEY_DEL_CODE); break;
        case 2: add(KEY_F5); break;
        case 3: add(KEY_F6); break;
        default: {  // a channel's guru or action set, chosen from its list
            add(KEY_ENTER_CODE);
            add(KEY_HOME_CODE);
            for (int d = rng_() % 2 ? 6 : 7; d > 0; --d) add(KEY_DOWN_CODE);
            add(KEY_ENTER_CODE);
            add(KEY_HOME_CODE);
            for (unsigned d = rng_() % 4; d > 0; --d) add(KEY_DOWN_CODE);
            add(KEY_ENTER_CODE);
            add(KEY_ESC_CODE);
            break;
        }
        }
    }

    std::mt19937& rng_;
    // A question on the screen: deleting an action set with its actions is
    // answered either way; data on disk is kept; "Save Changes" is answered
    // No (the test saves what is in memory through the writers itself).
    void answer_question() {
        const std::string screen = script_screen::dump();
        if (screen == answered_screen_) return;  // the text is a menu's, not a question's
        answered_screen_ = screen;
        if (screen.find("Delete the set and its") != std::string::npos)
            answer_ = {rng_() % 2 ? KEY_HOME_CODE : KEY_END_CODE, KEY_ENTER_CODE};
        else if (screen.find("Delete Data") != std::string::npos || screen.find("Delete All Data") != std::string::npos ||
                 screen.find("Clone Options") != std::string::npos || screen.find("Save Changes") != std::string::npos)
            answer_ = {KEY_END_CODE, KEY_ENTER_CODE};
    }

    std::deque<uint16_t> planned_;
    std::deque<uint16_t> answer_;
    std::string answered_screen_;
    int escapes_ = 0;
    int calls_ = 0;
};

int run_tool(const std::string& args, std::string* out) {
    const std::string command = std::string(BCON_TEXT_BIN) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    out->clear();
    char block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) out->append(block, got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ListReferences : public AreaScreen {
protected:
    void SetUp() override {
        AreaScreen::SetUp();
        guru_clipboard = chat_guru{};
        action_set_clipboard = chat_action_set{};
        chat_action_clipboard = chat_action{};
        channel_clipboard = chat_channel{};
        pager_clipboard = sysop_pager{};
        group_clipboard = msg_group{};
        subboard_clipboard = subboard{};
        xfer_clipboard = xfer_clipboards{};
        section_clipboard = xtrn_section{};
        program_clipboard = xtrn_program{};
        shell_clipboard = shell_entry{};
    }
    void TearDown() override {
        script_screen::generate({});
        AreaScreen::TearDown();
    }
    void session(std::mt19937& rng, void (*list)(), bool choose_references = false) {
        random_session keys(rng, 12, choose_references);
        script_screen::generate([&keys](uint16_t* code) { return keys.next(code); });
        list();
        script_screen::generate({});
    }
};

// Saves the images the way bcon's areas do, then bcon-text checks, exports
// and imports them: no problem, and the round trip keeps every byte.
void expect_taken_by_every_tool(const std::function<std::string()>& bytes_of_files) {
    std::string out;
    EXPECT_EQ(run_tool("check .", &out), 0) << out;
    EXPECT_EQ(out.find(": "), out.rfind(": ")) << "one line, the summary:\n" << out;
    ASSERT_EQ(run_tool("export -o ../../bbs.json .", &out), 0) << out;
    const std::string saved = bytes_of_files();
    EXPECT_EQ(run_tool("import --all . ../../bbs.json", &out), 0) << out;
    EXPECT_EQ(bytes_of_files(), saved) << "the round trip keeps every byte";
}

TEST_F(ListReferences, WhatTheChatListsLeaveIsTakenByCheckExportAndImport) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        for (int round = 0; round < 4; ++round) {
            session(rng, edit_gurus);
            session(rng, edit_action_sets);
            if (chat_cfg.action_sets.count) session(rng, [] { edit_chat_actions(0); });
            session(rng, edit_channels, true);
            session(rng, edit_pagers);
        }
        ASSERT_TRUE(write_chat_cnf());
        expect_taken_by_every_tool([this] { return file_bytes("CHAT.CNF"); });
        reload();
    }
}

// The lists whose records other records name by index: message groups and
// their sub-boards, file libraries and their directories, program sections
// and their programs, command shells (the shell new users get).
TEST_F(ListReferences, WhatTheAreaListsLeaveIsTakenByCheckExportAndImport) {
    skip_dir_checks = true;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        for (int round = 0; round < 3; ++round) {
            session(rng, message_groups_menu);
            if (msgs_cfg.groups.count) session(rng, [] { subboards_menu(0); });
            session(rng, file_libraries_menu);
            if (file_cfg.libs.count) session(rng, [] { file_dirs_menu(0); });
            session(rng, edit_program_sections);
            if (xtrn_cfg.sections.count) session(rng, [] { edit_section_programs(0); });
            session(rng, edit_command_shells);
        }
        ASSERT_TRUE(write_msgs_cnf() && write_file_cnf() && write_xtrn_cnf() && write_main_cnf());
        expect_taken_by_every_tool([this] {
            return file_bytes("MSGS.CNF") + file_bytes("FILE.CNF") + file_bytes("XTRN.CNF") + file_bytes("MAIN.CNF");
        });
        reload();
    }
    skip_dir_checks = false;
}

}  // namespace
