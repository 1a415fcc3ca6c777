// SPDX-License-Identifier: MIT
// "Chat Features": gurus, chat action sets and their actions, channels and
// sysop chat pagers on the headless screen, the references between them, and
// the CHAT.CNF they save.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bcon/chat_features.h"
#include "bcon/tests/area_screen.h"
#include "cnf/chat_cnf.h"
#include "cnf/field_walk.h"
#include "uifc/uifc.h"

namespace {

// Items of the Chat Features menu and of a channel's menu.
enum { GURUS, ACTIONS, CHANNELS, PAGERS };
// Positions of the items in a channel's menu, counted from its top in screen order.
// pick(CHANNEL_GURU) therefore presses Home, six Down keys and Enter, so these values must follow
// the order of the menu.
enum { CHANNEL_NAME, CHANNEL_CODE, CHANNEL_COST, CHANNEL_ACCESS, PASSWORD, GURU_JOINS, CHANNEL_GURU, CHANNEL_SET };

// One 94-byte chat action as CHAT.CNF holds it: the set index in 2 bytes (low byte first), the
// 10-byte command and the 66-byte output text, each filled with NULs, then 16 NULs. 2 + 10 + 66 +
// 16 = 94, the action size given to counted_list_bytes.
std::string action_record(uint16_t set, const std::string& cmd, const std::string& output) {
    return u16_field(set) + str_field(cmd, 10) + str_field(output, 66) + std::string(16, '\0');
}

// One 104-byte channel record: set index, 26-byte name, 9-byte code, a 41-byte field left empty
// here, cost, guru index and flags, then 16 NULs. The guru index sits 2 + 26 + 9 + 41 + 4 = 82
// bytes in, so a test reads it at 2 + 82 of the channel list, past the count.
std::string channel_record(uint16_t set, const std::string& name, const std::string& code, uint32_t cost,
                           uint16_t guru, uint32_t flags) {
    return u16_field(set) + str_field(name, 26) + str_field(code, 9) + str_field("", 41) + u32_field(cost) +
           u16_field(guru) + u32_field(flags) + std::string(16, '\0');
}

// Tests of the Chat Features editors over the default BBS that AreaScreen loads. Records set
// straight in chat_cfg before run() are not counted as changes, so on their own they bring no save
// question.
class ChatFeatures : public AreaScreen {
protected:
    // The default BBS: guru "The Guru", set "Default" with WAVE, SMILE and
    // BOW, channel "Open Chat" (guru 0, set 0), no pagers.
    void SetUp() override {
        // The clipboards are globals that outlive an editor run. Clearing them keeps an F5 copy
        // made by an earlier test out of this one.
        AreaScreen::SetUp();
        guru_clipboard = chat_guru{};
        action_set_clipboard = chat_action_set{};
        chat_action_clipboard = chat_action{};
        channel_clipboard = chat_channel{};
        pager_clipboard = sysop_pager{};
    }
    // Runs the menu on the queued keys. A pending() of zero checks that the editors took every
    // key, so a script that queues a save answer where no question came fails here.
    void run() {
        chat_features_menu();
        EXPECT_EQ(script_screen::pending(), 0u);
    }
    // Out of `depth` lists and menus below the Chat Features menu, then out
    // of it, answering the save prompt.
    void leave(int depth, bool save) {
        // Queues one ESC for each level below, one for the Chat Features menu itself, then Home or
        // End with Enter on the save question. leave(1, true) is ESC, ESC, Home, Enter.
        escapes(depth + 1);
        answer_save(save);
    }
    // Used for runs that change nothing: no save question appears, so only ESC keys are queued.
    // With depth -1 nothing is queued, and the ESC fed once the script is empty closes the menu.
    void leave_unchanged(int depth) { escapes(depth + 1); }
    // Appends a record to any chat list whose records have a name field, and names it. When the
    // append fails, the test is marked failed and nullptr comes back.
    template <typename T>
    T* add(counted_list<T>& list, const char* name) {
        T* record = list_append(list);
        EXPECT_NE(record, nullptr);
        if (record) set_field(record->name, name);
        return record;
    }
    // Appends an action to set `set` with the output "%s does CMD"; the %% gives a literal %s. So
    // add_action(1, "HUG") gives "%s does HUG", as the saved records below expect.
    chat_action* add_action(uint16_t set, const char* cmd) {
        chat_action* a = list_append(chat_cfg.chat_actions);
        EXPECT_NE(a, nullptr);
        if (!a) return nullptr;
        a->action_set = set;
        set_field(a->cmd, cmd);
        std::snprintf(a->output, sizeof a->output, "%%s does %s", cmd);
        return a;
    }
    // Each action as command@set in list order, such as WAVE@0. One comparison then checks both
    // the order of the list and the set of every action.
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const chat_action* a : chat_cfg.chat_actions)
            out.push_back(std::string(a->cmd) + "@" + std::to_string(a->action_set));
        return out;
    }
    // List `which` of CHAT.CNF on disk (0 .. 4), from its count on.
    std::string list_in_file(int which) const {
        // Record sizes of the five lists in file order: gurus 92, action sets 26, actions 94,
        // channels 104, pagers 125. For list 3 the walk skips three counts and their records, then
        // returns the channel count and its records.
        return counted_list_bytes(file_bytes("CHAT.CNF"), {92, 26, 94, 104, 125}, size_t(which));
    }
};

TEST_F(ChatFeatures, MenuOpensTheFourEditors) {
    for (int item : {GURUS, ACTIONS, CHANNELS, PAGERS}) {
        pick(item);
        snapshot();
        keys({KEY_ESC_CODE});
    }
    // Nothing is queued here; the ESC fed when the script runs dry leaves the menu without a save
    // question.
    leave_unchanged(-1);
    run();
    ASSERT_EQ(script_screen::shots().size(), 4u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Artificial Gurus")) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[0], "The Guru")) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[1], "Chat Action Sets")) << script_screen::shots()[1];
    EXPECT_TRUE(shows(script_screen::shots()[2], "Multinode Chat Channels")) << script_screen::shots()[2];
    EXPECT_TRUE(shows(script_screen::shots()[2], "Open Chat")) << script_screen::shots()[2];
    EXPECT_TRUE(shows(script_screen::shots()[3], "External Sysop Chat Pagers")) << script_screen::shots()[3];
    EXPECT_EQ(file_bytes("CHAT.CNB"), "") << "nothing changed, nothing written";
}

TEST_F(ChatFeatures, NewChannelProposesOpenAndIsSaved) {
    pick(CHANNELS);
    // End moves to the blank line under the last channel, so Ins adds the new channel after Open
    // Chat.
    keys({KEY_END_CODE, KEY_INS_CODE});
    snapshot();
    keys({KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ENTER_CODE});
    leave(1, true);
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Chat Channel Name: Open")) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[1], "Internal Code: OPEN")) << script_screen::shots()[1];
    // The default channel keeps its password flag. The new one has the proposed name, the code
    // made from it, and cost, guru, set and flags all zero.
    EXPECT_EQ(list_in_file(3), u16_field(2) + channel_record(0, "Open Chat", "OPEN", 0, 0, CHAN_PASSWORD) +
                                   channel_record(0, "Open", "OPEN", 0, 0, 0));
    EXPECT_NE(file_bytes("CHAT.CNB"), "");
}

TEST_F(ChatFeatures, NewPagerProposesTheToneCommandAndTheThirdIsTitledSo) {
    // Two pagers are added in memory, so the one inserted at the end is the third and its menu is
    // titled #3.
    for (const char* cmd : {"ONE.BAT", "TWO.BAT"}) set_field(list_append(chat_cfg.pagers)->cmd, cmd);
    pick(PAGERS);
    keys({KEY_END_CODE, KEY_INS_CODE});
    snapshot();
    keys({KEY_ENTER_CODE});
    // End goes to the blank line and Up to the last pager, the new one; Enter opens its menu.
    keys({KEY_END_CODE, KEY_UP_CODE, KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ESC_CODE});
    leave(1, true);
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Command Line: %!tone +chatpage.ton")) << script_screen::shots()[0];
    const std::string& menu = script_screen::shots()[1];
    EXPECT_TRUE(shows(menu, "Sysop Chat Pager #3")) << menu;
    EXPECT_EQ(line_from(menu, "Command Line", 47), "Command Line               %!tone +chatpage.ton") << menu;
    // 2 + 2 * 125 skips the count and the first two pagers, leaving the third: the proposed
    // command in 64 bytes, an empty 41-byte field, flags 0 and 16 NULs.
    EXPECT_EQ(list_in_file(4).substr(2 + 2 * 125), str_field("%!tone +chatpage.ton", 64) + str_field("", 41) +
                                                        u32_field(0) + std::string(16, '\0'));
}

TEST_F(ChatFeatures, ChoosingAnotherGuruAsksToSave) {
    add(chat_cfg.gurus, "Second Guru");
    pick(CHANNELS);
    // Home, Enter opens Open Chat, whose guru is index 0.
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(CHANNEL_GURU);
    snapshot();
    // Down, Enter picks Second Guru, index 1, in the guru list. Home then moves the channel menu's
    // highlight back to its top for the snapshot.
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE, KEY_HOME_CODE});
    snapshot();
    // These three ESC leave the channel menu, the channel list and the Chat Features menu. The
    // snapshot catches the save question.
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    snapshot();
    // Home, Enter answers Yes.
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 3u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Available Chat Gurus")) << script_screen::shots()[0];
    EXPECT_EQ(line_from(script_screen::shots()[1], "Channel Guru", 38), "Channel Guru               Second Guru")
        << script_screen::shots()[1];
    EXPECT_TRUE(shows(script_screen::shots()[2], "Save Changes")) << script_screen::shots()[2];
    // The two bytes at 2 + 82 are the first channel's guru index, now 1.
    EXPECT_EQ(list_in_file(3).substr(2 + 82, 2), u16_field(1));
}

TEST_F(ChatFeatures, ChannelMenuLinesAndAnIndexNamingNoRecordShowsNothing) {
    // Both fields are set in memory, so no change is counted and leave_unchanged needs no save
    // answer. Set 7 names no record, as there is one set.
    chat_cfg.channels[0]->cost = 1234;
    chat_cfg.channels[0]->action_set = 7;  // a damaged file
    pick(CHANNELS);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_HOME_CODE});
    snapshot();
    leave_unchanged(2);
    run();
    const std::string& shot = only_shot();
    EXPECT_TRUE(shows(shot, "Open Chat Chat Channel")) << shot;
    EXPECT_EQ(line_from(shot, "Cost in Credits", 31), "Cost in Credits            1234") << shot;
    EXPECT_EQ(line_from(shot, "Password Protection", 30), "Password Protection        Yes") << shot;
    EXPECT_EQ(line_from(shot, "Guru Joins When Empty", 29), "Guru Joins When Empty      No") << shot;
    EXPECT_EQ(line_from(shot, "Channel Guru", 35), "Channel Guru               The Guru") << shot;
    // The set index past the end shows as blanks after the label; the line is still 35 characters
    // wide.
    EXPECT_EQ(line_from(shot, "Channel Action Set", 35), "Channel Action Set                 ") << shot;
}

TEST_F(ChatFeatures, GuruInsertAndDeleteKeepChannelsOnTheirGuru) {
    // Before the edits: the gurus are The Guru and Second; Open Chat is on guru 0 and Second Chat
    // on guru 1.
    add(chat_cfg.gurus, "Second");
    chat_channel* second = add(chat_cfg.channels, "Second Chat");
    second->guru = 1;
    pick(GURUS);
    keys({KEY_HOME_CODE, KEY_INS_CODE});
    // "First" is the name, and the second Enter keeps the proposed code. The gurus become First,
    // The Guru, Second, and the channels' indexes shift to 1 and 2.
    type("First\r\r");
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_DEL_CODE});  // "The Guru"
    leave(1, true);
    run();
    // After the delete, Second Chat's index went from 2 to 1. Open Chat's index, 1, named the
    // deleted guru.
    ASSERT_EQ(chat_cfg.gurus.count, 2);
    EXPECT_STREQ(chat_cfg.gurus[0]->name, "First");
    EXPECT_STREQ(chat_cfg.gurus[1]->name, "Second");
    EXPECT_EQ(chat_cfg.channels[1]->guru, 1) << "still Second";
    EXPECT_EQ(chat_cfg.channels[0]->guru, INDEX_NAMES_NONE) << "its guru was deleted: it names none";
}

// A channel whose guru or action set was deleted names no record, shows an
// empty value, and still names none after gurus and sets are inserted
// anywhere, the end of the list included.
TEST_F(ChatFeatures, AChannelWhoseGuruOrSetWasDeletedNamesNoneAfterLaterInserts) {
    pick(GURUS);
    keys({KEY_HOME_CODE, KEY_DEL_CODE});  // "The Guru", the only one
    keys({KEY_HOME_CODE, KEY_INS_CODE});
    type("New Guru\r\r");
    keys({KEY_END_CODE, KEY_INS_CODE});
    // Gurus go in at the top and at the end; neither insert moves the channel's none.
    type("Last Guru\r\r");
    keys({KEY_ESC_CODE});
    pick(ACTIONS);
    keys({KEY_HOME_CODE, KEY_DEL_CODE});  // "Default", the only one
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // Yes, with its three actions
    keys({KEY_HOME_CODE, KEY_INS_CODE});
    // Action sets take a name only, so one Enter ends each insert.
    type("Polite\r");
    keys({KEY_END_CODE, KEY_INS_CODE});
    type("Rude\r");
    keys({KEY_ESC_CODE});
    pick(CHANNELS);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ESC_CODE});
    leave(1, true);
    run();
    ASSERT_EQ(chat_cfg.gurus.count, 2);
    ASSERT_EQ(chat_cfg.action_sets.count, 2);
    EXPECT_EQ(chat_cfg.channels[0]->guru, INDEX_NAMES_NONE);
    EXPECT_EQ(chat_cfg.channels[0]->action_set, INDEX_NAMES_NONE);
    const std::string& shot = only_shot();
    EXPECT_EQ(line_from(shot, "Channel Guru", 35), "Channel Guru                       ") << shot;
    EXPECT_EQ(line_from(shot, "Channel Action Set", 35), "Channel Action Set                 ") << shot;
}

TEST_F(ChatFeatures, ACopiedChannelKeepsItsGuruAcrossAnInsert) {
    // Before the edits: the gurus are The Guru and Other; Open Chat is on guru 0 and Second Chat
    // on guru 1.
    add(chat_cfg.gurus, "Other");
    chat_channel* second = add(chat_cfg.channels, "Second Chat");
    second->guru = 1;
    pick(CHANNELS);
    keys({KEY_HOME_CODE, KEY_F5, KEY_ESC_CODE});  // "Open Chat" with "The Guru"
    pick(GURUS);
    // Inserting New at the top moves The Guru to index 1, both for the channels and for the copy
    // on the clipboard.
    keys({KEY_HOME_CODE, KEY_INS_CODE});
    type("New\r\r");
    keys({KEY_ESC_CODE});
    pick(CHANNELS);
    // F6 on Second Chat replaces it with the clipboard's Open Chat.
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_F6});
    // No writes nothing, but the checks read chat_cfg, which keeps the edits.
    leave(1, false);
    run();
    EXPECT_STREQ(chat_cfg.channels[1]->name, "Open Chat");
    EXPECT_EQ(chat_cfg.channels[1]->guru, 1) << "The Guru, now second";
    EXPECT_EQ(chat_cfg.channels[0]->guru, 1);
}

TEST_F(ChatFeatures, DeletingAnActionSetTakesItsActionsAndKeepsTheOthersOnTheirSet) {
    // Sets are Default (0) and Second (1). WAVE, SMILE, BOW and NOD are on set 0, HUG on set 1,
    // and Second Chat on set 1.
    add(chat_cfg.action_sets, "Second");
    add_action(1, "HUG");
    add_action(0, "NOD");
    chat_channel* second = add(chat_cfg.channels, "Second Chat");
    second->action_set = 1;
    pick(ACTIONS);
    keys({KEY_HOME_CODE, KEY_DEL_CODE});
    snapshot();
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // Yes
    leave(1, true);
    run();
    // Four actions: the three default ones and NOD.
    EXPECT_TRUE(shows(only_shot(), "Delete the set and its 4 chat actions?")) << only_shot();
    ASSERT_EQ(chat_cfg.action_sets.count, 1);
    EXPECT_STREQ(chat_cfg.action_sets[0]->name, "Second");
    EXPECT_EQ(actions(), (std::vector<std::string>{"HUG@0"}));
    EXPECT_EQ(chat_cfg.channels[1]->action_set, 0) << "still Second";
    EXPECT_EQ(chat_cfg.channels[0]->action_set, INDEX_NAMES_NONE) << "its set was deleted: it names none";
    // The file holds one set and one action: HUG, moved from set 1 to set 0.
    EXPECT_EQ(list_in_file(1), u16_field(1) + str_field("Second", 26));
    EXPECT_EQ(list_in_file(2), u16_field(1) + action_record(0, "HUG", "%s does HUG"));
}

// The question before a set goes with its actions starts on No; No and ESC
// keep everything as it was.
TEST_F(ChatFeatures, DeletingASetWithActionsIsAskedFirstNoFirst) {
    // Two passes in one test: first Enter on the question's first answer, then ESC. SetUp runs
    // once, so the second pass starts from what the first left behind.
    for (const std::vector<uint16_t>& answer : {std::vector<uint16_t>{KEY_ENTER_CODE},
                                                std::vector<uint16_t>{KEY_ESC_CODE}}) {
        pick(ACTIONS);
        keys({KEY_HOME_CODE, KEY_DEL_CODE});
        snapshot();
        for (uint16_t key : answer) keys({key});
        leave_unchanged(1);
        run();
        // shots() gathers the snapshots of both passes; back() is the one from this pass.
        EXPECT_TRUE(shows(script_screen::shots().back(), "Delete the set and its 3 chat actions?"))
            << script_screen::shots().back();
        ASSERT_EQ(chat_cfg.action_sets.count, 1);
        EXPECT_EQ(actions(), (std::vector<std::string>{"WAVE@0", "SMILE@0", "BOW@0"}));
        EXPECT_EQ(chat_cfg.channels[0]->action_set, 0);
        EXPECT_EQ(changes, 0);
    }
}

TEST_F(ChatFeatures, InsertingAnActionSetKeepsActionsAndChannelsOnTheirSet) {
    pick(ACTIONS);
    // Polite at index 0 moves Default to 1, and every action and the channel move with it.
    keys({KEY_HOME_CODE, KEY_INS_CODE});
    type("Polite\r");
    leave(1, true);
    run();
    ASSERT_EQ(chat_cfg.action_sets.count, 2);
    EXPECT_STREQ(chat_cfg.action_sets[0]->name, "Polite");
    EXPECT_EQ(actions(), (std::vector<std::string>{"WAVE@1", "SMILE@1", "BOW@1"}));
    EXPECT_EQ(chat_cfg.channels[0]->action_set, 1);
}

TEST_F(ChatFeatures, AnActionOfNoSetDoesNotJoinAnAppendedSet) {
    add_action(1, "STRAY");  // from a damaged file: there is one set
    pick(ACTIONS);
    keys({KEY_END_CODE, KEY_INS_CODE});
    type("Polite\r");
    leave(1, true);
    run();
    ASSERT_EQ(chat_cfg.action_sets.count, 2);
    // STRAY named no set before. Appending Polite as index 1 moves STRAY to 2 rather than making
    // it a Polite action.
    EXPECT_EQ(actions(), (std::vector<std::string>{"WAVE@0", "SMILE@0", "BOW@0", "STRAY@2"}));
}

TEST_F(ChatFeatures, ActionPastedIntoAnotherSetTakesThatSet) {
    // Sets are Default and Second; HUG is Second's only action.
    add(chat_cfg.action_sets, "Second");
    add_action(1, "HUG");
    pick(ACTIONS);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(1);  // Configure Chat Actions...
    // Home, F5 copies WAVE from Default's actions; two ESC go back to the set list.
    keys({KEY_HOME_CODE, KEY_F5, KEY_ESC_CODE, KEY_ESC_CODE});
    // Down, Enter opens Second; its action list shows HUG at the top.
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE});
    pick(1);
    keys({KEY_HOME_CODE});
    snapshot();
    // F6 replaces HUG with the copy of WAVE, which takes set 1.
    keys({KEY_F6});
    // Four ESC leave the action list, the set menu, the set list and the Chat Features menu; then
    // Yes is answered.
    leave(3, true);
    run();
    EXPECT_TRUE(shows(only_shot(), "Second Chat Actions")) << only_shot();
    EXPECT_TRUE(shows(only_shot(), "HUG       %s does HUG")) << only_shot();
    EXPECT_EQ(actions(), (std::vector<std::string>{"WAVE@0", "SMILE@0", "BOW@0", "WAVE@1"}));
    // 2 + 3 * 94 skips the count and Default's three actions to reach the pasted one.
    EXPECT_EQ(list_in_file(2).substr(2 + 3 * 94), action_record(1, "WAVE", "%s waves to %s."));
}

TEST_F(ChatFeatures, ActionInsertedOnTheBlankLineOfASetGoesToTheEnd) {
    add(chat_cfg.action_sets, "Second");
    add_action(1, "HUG");
    pick(ACTIONS);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(1);
    // End, Ins on the blank line under Default's actions; the command grin follows, then its text.
    keys({KEY_END_CODE, KEY_INS_CODE});
    type("grin\r");
    type("%s grins.\r");
    // Home, Ins before WAVE puts yawn at the front of the whole list.
    keys({KEY_HOME_CODE, KEY_INS_CODE});
    type("yawn\r%s yawns.\r");
    leave(3, true);
    run();
    // Commands are saved in upper case. GRIN keeps set 0 but lands at the end of the whole list,
    // after HUG.
    EXPECT_EQ(actions(), (std::vector<std::string>{"YAWN@0", "WAVE@0", "SMILE@0", "BOW@0", "HUG@1", "GRIN@0"}));
    // 2 + 5 * 94 is the sixth record, GRIN.
    EXPECT_EQ(list_in_file(2).substr(2 + 5 * 94), action_record(0, "GRIN", "%s grins."));
}

TEST_F(ChatFeatures, ClearingAnActionCommandKeepsItAndSkipsTheText) {
    pick(ACTIONS);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(1);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    // \x18 (Ctrl-X) empties the command field. Enter on the empty field ends the edit without
    // asking for the text.
    type("\x18\r");
    snapshot();
    leave_unchanged(3);
    run();
    EXPECT_STREQ(chat_cfg.chat_actions[0]->cmd, "WAVE");
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(shows(only_shot(), "Default Chat Actions")) << "back in the list\n" << only_shot();
}

TEST_F(ChatFeatures, EditingAnActionChangesCommandAndText) {
    pick(ACTIONS);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(1);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    // This is the new command. The snapshot then shows the text question with the old text
    // proposed.
    type("salute\r");
    snapshot();
    type("%s salutes %s.\r");
    keys({KEY_ENTER_CODE});
    type("\x18\r");  // an emptied text keeps the old one
    leave(3, true);
    run();
    EXPECT_TRUE(shows(only_shot(), "%s waves to %s.")) << "the text follows the command\n" << only_shot();
    // substr(2, 94) is the first action after the count.
    EXPECT_EQ(list_in_file(2).substr(2, 94), action_record(0, "SALUTE", "%s salutes %s."));
}

TEST_F(ChatFeatures, GuruMenuAndInsertWithInvalidCode) {
    pick(GURUS);
    keys({KEY_END_CODE, KEY_INS_CODE});
    type("Wise One\r");
    // Ctrl-X empties the proposed code and W.O is typed. The dot makes it invalid: the message is
    // captured, Enter closes it, and the insert is dropped, leaving one guru.
    type("\x18W.O\r");
    snapshot();
    keys({KEY_ENTER_CODE});
    // Home, Enter opens The Guru; pick(1) is its code, set to sage and saved as SAGE.
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(1);
    type("sage\r");
    keys({KEY_HOME_CODE});
    snapshot();
    leave(2, true);
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Invalid Code")) << script_screen::shots()[0];
    EXPECT_EQ(chat_cfg.gurus.count, 1);
    EXPECT_EQ(line_from(script_screen::shots()[1], "Guru Internal Code", 31), "Guru Internal Code         SAGE")
        << script_screen::shots()[1];
    // One guru record: name, code, the empty 41-byte field and 16 NULs, 92 bytes in all.
    EXPECT_EQ(list_in_file(0), u16_field(1) + str_field("The Guru", 26) + str_field("SAGE", 9) + str_field("", 41) +
                                   std::string(16, '\0'));
}

TEST_F(ChatFeatures, PagerInterceptAndChannelFlagsAreSaved) {
    // One pager is set up in memory, PAGE.BAT, with flags 0.
    set_field(list_append(chat_cfg.pagers)->cmd, "PAGE.BAT");
    pick(PAGERS);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(2);
    // Up, Enter changes the answer to the pager's third item, which leaves its flags at 0x04 in
    // the file.
    keys({KEY_UP_CODE, KEY_ENTER_CODE});
    // These leave the pager menu and the pager list, back to the Chat Features menu.
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    pick(CHANNELS);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(PASSWORD);
    keys({KEY_ENTER_CODE});  // No
    pick(GURU_JOINS);
    keys({KEY_UP_CODE, KEY_ENTER_CODE});
    pick(CHANNEL_COST);
    type("50\r");
    // Three ESC leave the channel menu, the channel list and the Chat Features menu; then Yes is
    // answered.
    leave(2, true);
    run();
    EXPECT_EQ(list_in_file(4), u16_field(1) + str_field("PAGE.BAT", 64) + str_field("", 41) +
                                   u32_field(0x04) + std::string(16, '\0'));
    // With password protection cleared and Guru Joins set, the flags are CHAN_GURU_JOINS alone,
    // and the cost is 50.
    EXPECT_EQ(list_in_file(3), u16_field(1) + channel_record(0, "Open Chat", "OPEN", 50, 0, CHAN_GURU_JOINS));
}

TEST_F(ChatFeatures, NoLeavesChatCnfUntouched) {
    // The bytes before the run, compared with the file after No.
    const std::string before = file_bytes("CHAT.CNF");
    pick(GURUS);
    // Deleting the only guru counts as a change, so the save question comes and No answers it.
    keys({KEY_HOME_CODE, KEY_DEL_CODE});
    leave(1, false);
    run();
    EXPECT_EQ(file_bytes("CHAT.CNF"), before);
    EXPECT_EQ(file_bytes("CHAT.CNB"), "");
}

TEST_F(ChatFeatures, F1FindsTheHelpOfTheListsMenusAndFields) {
    // Help is read from the help files built with the tests.
    help_ixb_path = std::string(BCON_HELP_DIR) + "/BCONHELP.IXB";
    help_dat_path = std::string(BCON_HELP_DIR) + "/BCONHELP.DAT";
    // F1 opens the help for what is on screen; the snapshot keeps it and Enter closes it.
    const auto help_here = [] {
        keys({KEY_F1});
        snapshot();
        keys({KEY_ENTER_CODE});
    };
    pick(CHANNELS);
    help_here();
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(CHANNEL_GURU);
    help_here();
    // These leave the guru list, the channel menu and the channel list.
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    pick(ACTIONS);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(1);
    // Ins on the action list opens the command question of a new action. Its help is the third one
    // captured, and the ESC after it cancels the insert.
    keys({KEY_INS_CODE});
    help_here();
    keys({KEY_ESC_CODE});
    leave_unchanged(2);
    run();
    // One title for each F1, in the order the keys were pressed.
    const char* const titles[] = {"Multinode Chat Channels:", "Channel Guru:", "Action Command:"};
    ASSERT_EQ(script_screen::shots().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(shows(script_screen::shots()[i], titles[i])) << script_screen::shots()[i];
        EXPECT_FALSE(shows(script_screen::shots()[i], "ERROR")) << script_screen::shots()[i];
    }
}

}  // namespace
