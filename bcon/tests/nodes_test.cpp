// SPDX-License-Identifier: MIT
// "Nodes": the node list with its immediate writes (insert, delete, paste),
// the node-number correction, the node menu and its sub-menus, and the
// control directory that, once saved, moves where the files are read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bcon/nodes.h"
#include "bcon/tests/area_screen.h"
#include "cnf/node_cnf.h"
#include "uifc/uifc.h"

namespace {

// Offsets in NODE.CNF.
constexpr size_t NODE_NAME_AT = 2;
// The name is read as 41 bytes from offset 2 (see text_at below), so it ends at 2 + 41 = 43, where
// the 13-byte phone field begins.
constexpr size_t NODE_PHONE_AT = 43;
// A single byte holding the swap bits; the Allow Swapping test compares it with the OR of the
// SWAP_ flags.
constexpr size_t SWAP_FLAGS_AT = 126;

// Each test queues keys, snapshots and failure injections first, then calls run(), which drives
// edit_nodes on the scripted screen against the files that AreaScreen prepares.
class Nodes : public AreaScreen {
protected:
    // node_cfg and last_read_node_num are globals, so both are cleared before AreaScreen's
    // teardown; a node read in one test then cannot carry into the next.
    void TearDown() override {
        free_node_cfg();
        last_read_node_num = 0;
        AreaScreen::TearDown();
    }

    // Adds nodes 2..count to the default BBS, each in ..\NODEk\ with a
    // NODE.CNF of its own number, name "Node k" and phone "555-000k".
    void make_nodes(int count) {
        // Starts at 2 because the default BBS already lists node 1: the one-node test sees "Node
        // 1" with a count of 1.
        for (int k = 2; k <= count; ++k) {
            // The directory must exist before write_node puts a NODE.CNF into it.
            ASSERT_EQ(dos_mkdir(dir.file("BBS/NODE" + std::to_string(k))), 0);
            node_dir* entry = list_append(main_cfg.node_dirs);
            ASSERT_NE(entry, nullptr);
            // Relative, with a trailing backslash, which is the form the list stores for a new
            // node: "..\\NODE4\\".
            set_field(entry->path, ("..\\NODE" + std::to_string(k) + "\\").c_str());
            // The number in each file equals its place in the list, so nothing needs correcting
            // unless a test rewrites it.
            write_node(k, k);
        }
        // MAIN.CNF now lists every node. Its backup is deleted so that a test can take "no
        // MAIN.CNB" to mean the editor wrote nothing.
        ASSERT_TRUE(write_main_cnf());
        dos_delete(ctrl_file("MAIN.CNB"));
    }
    // Writes node k's NODE.CNF holding the node number num.
    void write_node(int k, int num) {
        // Resets the global node_cfg so that no field from an earlier node leaks in; only number,
        // name and phone differ per node.
        default_node_cfg();
        node_cfg.node_num = static_cast<uint16_t>(k);
        std::snprintf(node_cfg.node_name, sizeof node_cfg.node_name, "Node %d", k);
        // Only one digit is kept: node 12 would get "555-0002".
        std::snprintf(node_cfg.node_phone, sizeof node_cfg.node_phone, "555-000%d", k % 10);
        ASSERT_TRUE(write_node_cnf());
        if (num != k) {
            // A file whose number is not its place in the list.
            std::string bytes = node_bytes(k);
            // Byte 0 is the low byte of the little-endian node number (see number_in), so only
            // numbers below 256 can be planted, such as the 7 used below.
            bytes[0] = static_cast<char>(num);
            // Written as raw bytes, past write_node_cnf, so that the file keeps the wrong number.
            ASSERT_TRUE(write_text_file(node_file(k), bytes));
        }
        free_node_cfg();
        // The backup of this set-up write is removed, so any NODE.CNB found later comes from the
        // editor itself.
        dos_delete(dir.file("BBS/NODE" + std::to_string(k) + "/NODE.CNB"));
    }
    // Host path of a file in node k's directory; NODE.CNB is read through the same helper.
    std::string node_file(int k, const char* name = "NODE.CNF") const {
        return dir.file("BBS/NODE" + std::to_string(k) + "/" + name);
    }
    std::string node_bytes(int k, const char* name = "NODE.CNF") const {
        std::string bytes;
        // The result of read_whole_file is not checked; the tests compare the result with "" to
        // mean that no such file was written.
        read_whole_file(node_file(k, name), &bytes);
        return bytes;
    }
    static std::string text_at(const std::string& bytes, size_t at, size_t width) {
        // substr clips to the field width, and the cut at the first NUL drops the padding: "Node
        // 4\0\0..." gives "Node 4". With no NUL, find returns npos and the whole field is kept.
        std::string field = bytes.substr(at, width);
        return field.substr(0, field.find('\0'));
    }
    static unsigned number_in(const std::string& bytes) {
        // Little-endian 16-bit value from the first two bytes: {4, 0} gives 4.
        return static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8;
    }
    // Compared with 5489 plus 64 bytes per node path plus 111.
    size_t main_size() { return file_bytes("MAIN.CNF").size(); }

    void run() {
        // edit_nodes reads the queued keys until its list is left.
        edit_nodes();
        // Every queued key must have been used; a menu that closed early, or a prompt that never
        // came, leaves keys pending and fails here.
        EXPECT_EQ(script_screen::pending(), 0u);
    }
};

// With a single node, DEL and F5 are neither shown nor acted on, and no MAIN.CNB shows that
// MAIN.CNF was not rewritten.
TEST_F(Nodes, OneNodeOffersNeitherDeleteNorGetItem) {
    snapshot();
    keys({KEY_DEL_CODE, KEY_F5, KEY_ESC_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    // The width of 9 takes the padding after the name, so the row must read exactly "Node 1   ".
    EXPECT_EQ(line_from(shot, "Node 1", 9), "Node 1   ") << shot;
    EXPECT_TRUE(shows(shot, "INS Add Item")) << shot;
    EXPECT_FALSE(shows(shot, "DEL Delete Item")) << shot;
    EXPECT_FALSE(shows(shot, "F5 Get Item")) << shot;
    EXPECT_EQ(main_cfg.node_dirs.count, 1);
    EXPECT_FALSE(path_exists(ctrl_file("MAIN.CNB")));
}

TEST_F(Nodes, TwoHundredFiftyNodesOfferNoInsert) {
    // Only the count matters here: 249 more entries that all name NODE1, with no files behind
    // them, bring the list to 250.
    for (int k = 2; k <= 250; ++k) set_field(list_append(main_cfg.node_dirs)->path, "..\\NODE1\\");
    snapshot();
    keys({KEY_INS_CODE, KEY_ESC_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    // At 250 nodes INS is not offered and pressing it adds nothing, while DEL still is.
    EXPECT_FALSE(shows(script_screen::shots()[0], "INS Add Item")) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[0], "DEL Delete Item")) << script_screen::shots()[0];
    EXPECT_EQ(main_cfg.node_dirs.count, 250);
}

// INS always appends: even with the cursor on node 1 the new node is number 4, and its NODE.CNF is
// a copy of node 3's, renumbered and renamed.
TEST_F(Nodes, InsertWithThreeNodesMakesNodeFourFromNodeThree) {
    make_nodes(3);
    keys({KEY_HOME_CODE, KEY_INS_CODE});  // on node 1: the new node is still the last
    snapshot();
    keys({KEY_ENTER_CODE, KEY_ESC_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Node 4 Path: ..\\NODE4\\")) << script_screen::shots()[0];
    ASSERT_EQ(main_cfg.node_dirs.count, 4);
    EXPECT_STREQ(main_cfg.node_dirs[3]->path, "..\\NODE4\\");
    // 5489 + 4 * 64 + 111: one 64-byte path per node, four nodes.
    EXPECT_EQ(main_size(), 5489u + 4 * 64 + 111);
    // The 16-bit node count sits at 227 and the 64-byte paths start at 229, so node 4's path is at
    // 229 + 3 * 64 = 421.
    EXPECT_EQ(file_bytes("MAIN.CNF").substr(227, 2), u16_field(4));
    EXPECT_EQ(file_bytes("MAIN.CNF").substr(229 + 3 * 64, 64), str_field("..\\NODE4\\", 64));
    const std::string node4 = node_bytes(4);
    ASSERT_EQ(node4.size(), node_bytes(3).size());
    EXPECT_EQ(number_in(node4), 4u);
    EXPECT_EQ(text_at(node4, NODE_NAME_AT, 41), "Node 4");
    // The phone is node 3's; only the number and the name are made for the new node.
    EXPECT_EQ(text_at(node4, NODE_PHONE_AT, 13), "555-0003") << "the settings of node 3";
    // The insert writes MAIN.CNF and NODE.CNF at once, so nothing is left for a later save.
    EXPECT_EQ(changes, 0);
}

// What is typed at "Node %d Path".
struct typed_path_case {
    const char* what;
    // The text typed at the path prompt, Enter or ESC included.
    const char* keys;
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const typed_path_case& c, std::ostream* os) { *os << c.what; }

// A typed path is stored upper case, without trailing blanks and with its
// backslash, and the new NODE.CNF goes into that directory.

class InsertNodeTypedPath : public Nodes, public ::testing::WithParamInterface<typed_path_case> {};

// Both cases must end as "..\\LINE2\\": upper case, no trailing blanks, one trailing backslash.
TEST_P(InsertNodeTypedPath, IsStoredAsADirectoryWithTheNewNodeCnf) {
    keys({KEY_INS_CODE});
    type(GetParam().keys);
    keys({KEY_ESC_CODE});
    run();
    ASSERT_EQ(main_cfg.node_dirs.count, 2);
    EXPECT_STREQ(main_cfg.node_dirs[1]->path, "..\\LINE2\\");
    // The second node's path is at 229 + 64.
    EXPECT_EQ(file_bytes("MAIN.CNF").substr(229 + 64, 64), str_field("..\\LINE2\\", 64));
    EXPECT_TRUE(path_exists(dir.file("BBS/LINE2/NODE.CNF")));
    // A path without its backslash must not have NODE.CNF glued onto its last name.
    EXPECT_FALSE(path_exists(dir.file("BBS/LINE2NODE.CNF"))) << "not beside the directory";
}

const typed_path_case TYPED_PATH_CASES[] = {
    {"trailing_blanks", "..\\line2\\   \r"},
    {"no_backslash", "..\\line2\r"},
};
// The case names become the test names, so they must be valid identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, InsertNodeTypedPath, ::testing::ValuesIn(TYPED_PATH_CASES),
                         [](const auto& info) { return std::string(info.param.what); });

class InsertNodeCancelled : public Nodes, public ::testing::WithParamInterface<typed_path_case> {};

// ESC, an emptied path and a one-character path all leave the list, MAIN.CNF and the disk
// untouched.
TEST_P(InsertNodeCancelled, AddsNothingAndWritesNothing) {
    keys({KEY_INS_CODE});
    type(GetParam().keys);
    keys({KEY_ESC_CODE});
    run();
    EXPECT_EQ(main_cfg.node_dirs.count, 1);
    EXPECT_FALSE(path_exists(ctrl_file("MAIN.CNB")));
    EXPECT_FALSE(path_exists(node_file(2)));
    EXPECT_EQ(changes, 0);
}

// "empty" backspaces the offered path away before Enter; "one_character" is refused like an empty
// path.
const typed_path_case CANCEL_CASES[] = {
    {"esc", "\x1b"},
    {"empty", "\b\b\b\b\b\b\b\b\b\b\r"},
    {"one_character", "X\r"},
};
INSTANTIATE_TEST_SUITE_P(Cases, InsertNodeCancelled, ::testing::ValuesIn(CANCEL_CASES),
                         [](const auto& info) { return std::string(info.param.what); });

// If NODE.CNF was written but MAIN.CNF fails, the node taken into the list in memory is dropped
// again and MAIN.CNF keeps its bytes.
TEST_F(Nodes, AFailedMainCnfWriteLeavesTheListAsItWas) {
    const std::string before = file_bytes("MAIN.CNF");
    keys({KEY_INS_CODE, KEY_ENTER_CODE});
    snapshot();  // the error box of the MAIN.CNF write
    keys({KEY_ENTER_CODE, KEY_ESC_CODE});
    // Counting writes from 1: the first write (NODE.CNF) succeeds and the second (MAIN.CNF) fails.
    // Reset to 0 after run so that later writes succeed.
    dos_test_fail_nth_write(2);  // NODE.CNF takes one write, then MAIN.CNF
    run();
    dos_test_fail_nth_write(0);
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "MAIN.CNF")) << script_screen::shots()[0];
    EXPECT_EQ(main_cfg.node_dirs.count, 1);
    EXPECT_EQ(file_bytes("MAIN.CNF"), before);
    // Rereading from disk confirms that the file, and not only memory, still holds one node.
    reload();
    EXPECT_EQ(main_cfg.node_dirs.count, 1);
}

// The directories of this path do not exist, so NODE.CNF cannot be written; after its error box no
// node is added and MAIN.CNF is not rewritten.
TEST_F(Nodes, APathThatCannotBeMadeAddsNoNode) {
    keys({KEY_INS_CODE});
    type("..\\NO\\SUCH\\\r");
    keys({KEY_ENTER_CODE, KEY_ESC_CODE});  // the error box of the NODE.CNF write
    run();
    EXPECT_EQ(main_cfg.node_dirs.count, 1);
    EXPECT_FALSE(path_exists(ctrl_file("MAIN.CNB")));
}

TEST_F(Nodes, AFailedNodeCnfWriteAddsNoNodeAndLeavesMainCnf) {
    // INS, Enter on the offered path, Enter on the error box, then ESC out of the list.
    keys({KEY_INS_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE, KEY_ESC_CODE});
    // The very first write, NODE.CNF, fails, so MAIN.CNF is never reached.
    dos_test_fail_nth_write(1);
    run();
    dos_test_fail_nth_write(0);
    EXPECT_EQ(main_cfg.node_dirs.count, 1);
    EXPECT_FALSE(path_exists(ctrl_file("MAIN.CNB")));
    EXPECT_FALSE(path_exists(node_file(2)));
}

// Deleting always removes the last node, whatever line the cursor is on: the prompt names node 5
// and node 2 stays in place.
TEST_F(Nodes, DeleteOnNodeTwoOfFiveDeletesNodeFive) {
    make_nodes(5);
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_DEL_CODE});
    snapshot();
    // The prompt starts on No (see the next test), so Home moves to Yes before Enter.
    keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_ESC_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Delete Node 5")) << script_screen::shots()[0];
    ASSERT_EQ(main_cfg.node_dirs.count, 4);
    EXPECT_STREQ(main_cfg.node_dirs[1]->path, "..\\NODE2\\");
    EXPECT_EQ(main_size(), 5489u + 4 * 64 + 111);
    // Only the list entry goes; the node's directory and NODE.CNF stay.
    EXPECT_TRUE(path_exists(node_file(5))) << "the node's files stay on disk";
}

TEST_F(Nodes, DeleteStartsOnNoAndNoKeepsTheNode) {
    make_nodes(2);
    // Enter right away answers the prompt's starting choice, No.
    keys({KEY_DEL_CODE, KEY_ENTER_CODE, KEY_ESC_CODE});
    run();
    EXPECT_EQ(main_cfg.node_dirs.count, 2);
    EXPECT_FALSE(path_exists(ctrl_file("MAIN.CNB")));
}

TEST_F(Nodes, DeletingANodeReadBeforeLeavesMainCnfReadable) {
    make_nodes(2);
    // Opening node 2's menu reads its NODE.CNF, which leaves node number 2 as the last one read.
    keys({KEY_END_CODE, KEY_ENTER_CODE, KEY_ESC_CODE});  // node 2's menu and back
    keys({KEY_DEL_CODE, KEY_HOME_CODE, KEY_ENTER_CODE, KEY_ESC_CODE});
    run();
    EXPECT_EQ(main_cfg.node_dirs.count, 1);
    free_main_cfg();
    // After the delete there is 1 node, fewer than the node number 2 last read, yet MAIN.CNF must
    // still load.
    EXPECT_TRUE(read_main_cnf(bcon_reader_messages)) << "total nodes 1 < node number 2 of the NODE.CNF read";
}

TEST_F(Nodes, EnteringANodeWithAnotherNumberRewritesItFirst) {
    make_nodes(3);
    // 7 is wrong for the second entry, and above the 3 nodes as well.
    write_node(2, 7);  // above the node count, too
    // Home, Down and Enter open the menu of the second node.
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Node 2 Configuration")) << script_screen::shots()[0];
    // The number is corrected to 2 on disk before the menu shows, and the old file, holding 7,
    // becomes NODE.CNB.
    EXPECT_EQ(number_in(node_bytes(2)), 2u);
    EXPECT_EQ(number_in(node_bytes(2, "NODE.CNB")), 7u) << "the file as it was is the backup";
    EXPECT_EQ(node_bytes(3, "NODE.CNB"), "") << "nothing written into node 3";
    free_main_cfg();
    // MAIN.CNF reads back, because the file now holds 2 and not 7.
    EXPECT_TRUE(read_main_cnf(bcon_reader_messages)) << "the corrected number counts, not 7";
}

// F5 on node 2 copies, F6 on node 5 pastes: node 5 takes node 2's name and phone but keeps its own
// number, and is written at once.
TEST_F(Nodes, PastingNodeTwoOntoNodeFive) {
    make_nodes(5);
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_F5});
    snapshot();
    keys({KEY_END_CODE, KEY_F6, KEY_ESC_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "F6 Put Item")) << script_screen::shots()[0];
    const std::string node5 = node_bytes(5);
    EXPECT_EQ(number_in(node5), 5u);
    EXPECT_EQ(text_at(node5, NODE_NAME_AT, 41), "Node 2");
    EXPECT_EQ(text_at(node5, NODE_PHONE_AT, 13), "555-0002");
    // The backup is node 5's file from before the paste, which held 5.
    EXPECT_EQ(number_in(node_bytes(5, "NODE.CNB")), 5u);
    EXPECT_EQ(node_bytes(2, "NODE.CNB"), "") << "the copied node is not written";
    EXPECT_EQ(changes, 0) << "nothing is left to save after the node list";
}

// Put Item counts as a change: Enter on a node afterwards, then ESC in its
// menu, asks "Save Changes".
TEST_F(Nodes, PutItemThenEnterOnANodeAsksSaveChanges) {
    make_nodes(3);
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_F5});
    // Pastes node 2 over node 3, as in the test above.
    keys({KEY_END_CODE, KEY_F6});  // onto node 3
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // Node 1
    keys({KEY_ESC_CODE});
    snapshot();
    // End moves to No in the Save Changes prompt, so node 1's file is not written.
    keys({KEY_END_CODE, KEY_ENTER_CODE});  // No
    keys({KEY_ESC_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Save Changes")) << script_screen::shots()[0];
    // The paste had already written node 3 before node 1's menu was opened.
    EXPECT_EQ(text_at(node_bytes(3), NODE_NAME_AT, 41), "Node 2");
    EXPECT_EQ(changes, 0) << "nothing is left to save after the node list";
}

// The node menu of node 1: Enter on the list, then keys in the menu.
class NodeMenu : public Nodes {
protected:
    // Home makes the first entry, node 1, the one that Enter opens.
    void open_node_menu() { keys({KEY_HOME_CODE, KEY_ENTER_CODE}); }
    // ESC leaves the menu and brings up the save prompt, where Home picks Yes and Home then Down
    // picks No; Enter answers and the final ESC leaves the node list.
    void leave_menu_and_list(bool save) {
        keys({KEY_ESC_CODE, KEY_HOME_CODE});
        if (!save) keys({KEY_DOWN_CODE});
        keys({KEY_ENTER_CODE, KEY_ESC_CODE});
    }
};

TEST_F(NodeMenu, LinesAndTitle) {
    open_node_menu();
    snapshot();
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    EXPECT_TRUE(shows(shot, "Node 1 Configuration")) << shot;
    EXPECT_EQ(line_from(shot, "Name", 33), "Name                       Node 1") << shot;
    // A zero rate is shown with its unit, "0bps".
    EXPECT_EQ(line_from(shot, "Minimum Connect", 31), "Minimum Connect Rate       0bps") << shot;
    EXPECT_TRUE(shows(shot, "Wait for Call Function Keys...")) << shot;
}

TEST_F(NodeMenu, RenameAndSaveWritesNodeCnf) {
    open_node_menu();
    // Row 0 of the node menu is Name.
    pick(0);
    type("Fast Line\r");
    leave_menu_and_list(true);
    run();
    EXPECT_EQ(text_at(node_bytes(1), NODE_NAME_AT, 41), "Fast Line");
    // The answer Yes writes NODE.CNF at once, so nothing is left to save.
    EXPECT_EQ(changes, 0);
}

TEST_F(NodeMenu, AnsweringNoWritesNothing) {
    open_node_menu();
    pick(0);
    type("Fast Line\r");
    leave_menu_and_list(false);
    run();
    EXPECT_EQ(text_at(node_bytes(1), NODE_NAME_AT, 41), "Node 1");
    // No NODE.CNB means NODE.CNF was not rewritten at all.
    EXPECT_EQ(node_bytes(1, "NODE.CNB"), "");
}

TEST_F(NodeMenu, AllowSwappingNoSetsTheDisabledBit) {
    open_node_menu();
    pick(7);  // Toggle Options...
    snapshot();
    // Row 4 of the Toggle Options menu (row 7 of the node menu); End selects No.
    pick(4);  // Allow Swapping
    keys({KEY_END_CODE, KEY_ENTER_CODE});  // No
    snapshot();
    keys({KEY_ESC_CODE});
    leave_menu_and_list(true);
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_EQ(line_from(script_screen::shots()[0], "Allow Swapping", 30), "Allow Swapping             Yes");
    EXPECT_EQ(line_from(script_screen::shots()[1], "Allow Swapping", 30), "Allow Swapping             No ");
    // The other swap bits are kept and the disabled bit is added.
    EXPECT_EQ(static_cast<uint8_t>(node_bytes(1)[SWAP_FLAGS_AT]), SWAP_XMS | SWAP_EMS | SWAP_EXTENDED | SWAP_DISABLED);
}

TEST_F(NodeMenu, AdvancedOptionsShowTheirZeroTexts) {
    open_node_menu();
    // Row 8 is the advanced options; row 0 there is Validation User.
    pick(8);
    snapshot();
    pick(0);
    // Typing 0 makes the row show its text for zero, "Nobody".
    type("0\r");
    snapshot();
    keys({KEY_ESC_CODE});
    leave_menu_and_list(true);
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    const std::string& before = script_screen::shots()[0];
    EXPECT_EQ(line_from(before, "Validation User", 28), "Validation User            1") << before;
    EXPECT_EQ(line_from(before, "Screen Length", 38), "Screen Length              Auto-Detect") << before;
    EXPECT_EQ(line_from(before, "Screen Blanker", 35), "Screen Blanker             Disabled") << before;
    EXPECT_EQ(line_from(before, "Cost Per Call", 32), "Cost Per Call              $0.00") << before;
    // Before the edit the row showed 1, after it "Nobody".
    EXPECT_EQ(line_from(script_screen::shots()[1], "Validation User", 33), "Validation User            Nobody");
}

TEST_F(NodeMenu, ABlankTempDirectoryIsRefused) {
    open_node_menu();
    pick(8);
    pick(7);  // Temporary Directory
    // Five backspaces, then Enter, to submit an empty directory.
    type("\b\b\b\b\b\r");
    snapshot();
    // Enter closes the message and three ESCs leave; with nothing changed no save prompt comes,
    // which the absent NODE.CNB confirms.
    keys({KEY_ENTER_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Temp directory cannot be blank")) << script_screen::shots()[0];
    EXPECT_EQ(node_bytes(1, "NODE.CNB"), "") << "nothing changed, no save prompt";
}

TEST_F(NodeMenu, ControlDirectoryMovesWhereTheFilesAreRead) {
    // A second tree whose MAIN.CNF names another BBS.
    ASSERT_EQ(dos_mkdir(dir.file("BBS/ALT")), 0);
    ASSERT_EQ(dos_mkdir(dir.file("BBS/ALT/CTRL")), 0);
    // A MAIN.CNF naming "Alternative" is written into ..\ALT\CTRL\, then the control directory is
    // set back and reloaded, so the test starts with the first tree in memory.
    set_field(main_cfg.bbs_name, "Alternative");
    set_ctrl_dir("..\\ALT\\CTRL\\");
    ASSERT_TRUE(write_main_cnf());
    set_ctrl_dir("..\\CTRL\\");
    reload();

    open_node_menu();
    pick(8);
    // Row 5 of the advanced menu. The prompt asks for the parent of CTRL, so typing "..\\ALT"
    // gives "..\\ALT\\CTRL\\".
    pick(5);  // Control Directory: the parent of CTRL is offered
    snapshot();
    type("..\\ALT\r");
    keys({KEY_ESC_CODE});
    leave_menu_and_list(true);
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Control Dir Parent: ..")) << script_screen::shots()[0];
    EXPECT_EQ(ctrl_dir_path(), "..\\ALT\\CTRL\\");
    // Once saved, MAIN.CNF is read from the new directory at once.
    EXPECT_STREQ(main_cfg.bbs_name, "Alternative") << "the list shows the MAIN.CNF found there";
    // The control directory is stored as a 64-byte field at offset 431 of NODE.CNF.
    EXPECT_EQ(text_at(node_bytes(1), 431, 64), "..\\ALT\\CTRL\\");
    // Both configurations are freed before the reread, so the check uses only what is on disk in
    // the new directory.
    free_xtrn_cfg();
    free_main_cfg();
    ASSERT_TRUE(read_main_cnf(bcon_reader_messages));
    EXPECT_STREQ(main_cfg.bbs_name, "Alternative");
}

TEST_F(NodeMenu, AControlDirectoryNotSavedDoesNotMoveTheFiles) {
    set_ctrl_dir("..\\CTRL\\");
    reload();
    open_node_menu();
    pick(8);
    pick(5);
    type("..\\NOWHERE\r");
    keys({KEY_ESC_CODE});
    leave_menu_and_list(false);
    // Taken before run(), so this is the control directory the test starts with.
    const std::string before = ctrl_dir_path();
    run();
    EXPECT_EQ(ctrl_dir_path(), before);
    EXPECT_FALSE(path_exists(node_file(1, "NODE.CNB"))) << "nothing written";
    free_xtrn_cfg();
    free_main_cfg();
    // MAIN.CNF is still read from the old directory.
    EXPECT_TRUE(read_main_cnf(bcon_reader_messages));
}

TEST_F(NodeMenu, NumberAndFunctionKeyCommands) {
    open_node_menu();
    // Row 10 holds the number key commands, and their row 3 is key 3.
    pick(10);
    pick(3);
    snapshot();
    type("DOOR.BAT\r");
    keys({KEY_ESC_CODE});
    pick(11);
    // Row 11 holds the function keys; End selects the last one, F12.
    keys({KEY_END_CODE, KEY_ENTER_CODE});
    snapshot();
    type("SHELL\r");
    snapshot();
    keys({KEY_ESC_CODE});
    leave_menu_and_list(true);
    run();
    ASSERT_EQ(script_screen::shots().size(), 3u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "3 Key Command Line")) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[1], "F12 Key Command Line")) << script_screen::shots()[1];
    EXPECT_TRUE(shows(script_screen::shots()[2], "Function Key (Shrinking) Commands")) << script_screen::shots()[2];
    EXPECT_TRUE(shows(script_screen::shots()[2], "F12  SHELL")) << script_screen::shots()[2];
    const std::string bytes = node_bytes(1);
    // Number key commands are 64-byte fields from 623; F12 is entry 11 of the function keys at
    // 1263, so F1 is entry 0.
    EXPECT_EQ(text_at(bytes, 623 + 3 * 64, 64), "DOOR.BAT");
    EXPECT_EQ(text_at(bytes, 1263 + 11 * 64, 64), "SHELL");
}

}  // namespace
