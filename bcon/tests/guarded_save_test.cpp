// SPDX-License-Identifier: MIT
// Saving while other programs change the configuration: a file changed
// since the area was read is named and the sysop chooses; an area that
// writes two files writes both or neither; a held lock is named and keeps
// the edits; a file system without locks is named once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "bcon/kit/guarded_save.h"
#include "bcon/kit/kit.h"
#include "bcon/nodes.h"
#include "bcon/tests/area_screen.h"
#include "cnf/node_cnf.h"
#include "cnf/save_set.h"
#include "dosfs/dosfs_config_lock.h"
#include "dosfs/dosfs_journal.h"
#include "uifc/uifc.h"

namespace {

constexpr const char* CHANGED_MAIN = "MAIN.CNF was changed by another program since this area was opened";

class GuardedSave : public AreaScreen {
protected:
    void TearDown() override {
        dos_test_config_lock_unsupported(false);
        free_node_cfg();
        last_read_node_num = 0;
        AreaScreen::TearDown();
    }
    // Another program replaces a file: MAIN.CNF's first byte (the first
    // character of the BBS name) becomes first; another file grows by a byte
    // that no reader looks at.
    void change_behind(const std::string& name, char first) {
        std::string bytes = file_bytes(name);
        ASSERT_FALSE(bytes.empty());
        if (name == "MAIN.CNF")
            bytes[0] = first;
        else
            bytes += first;
        ASSERT_TRUE(write_text_file(ctrl_file(name), bytes));
    }
    static bool save_both() { return write_xtrn_cnf() && write_main_cnf(); }
};

TEST_F(GuardedSave, AChangedFileIsNamedAndNoDropsTheEditsAndKeepsTheOtherChange) {
    change_behind("MAIN.CNF", 'Z');
    const std::string theirs = file_bytes("MAIN.CNF");
    set_field(main_cfg.location, "Mine");
    changes = 1;
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // Save Changes: Yes
    snapshot();
    keys({KEY_ENTER_CODE});                 // the message
    snapshot();
    keys({KEY_END_CODE, KEY_ENTER_CODE});   // Save Anyway: No
    EXPECT_TRUE(leave_area(write_main_cnf));
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], CHANGED_MAIN)) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[1], "Save Anyway")) << script_screen::shots()[1];
    EXPECT_EQ(file_bytes("MAIN.CNF"), theirs);
    EXPECT_EQ(changes, 0);
}

TEST_F(GuardedSave, SaveAnywayOverwritesAndKeepsTheOtherChangeInTheBackup) {
    change_behind("MAIN.CNF", 'Z');
    const std::string theirs = file_bytes("MAIN.CNF");
    set_field(main_cfg.location, "Mine");
    changes = 1;
    keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE, KEY_HOME_CODE, KEY_ENTER_CODE});
    EXPECT_TRUE(leave_area(write_main_cnf));
    EXPECT_EQ(file_bytes("MAIN.CNB"), theirs);
    EXPECT_NE(file_bytes("MAIN.CNF").find("Mine"), std::string::npos);
    // Saved: the next save of the same images asks nothing.
    changes = 1;
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    EXPECT_TRUE(leave_area(write_main_cnf));
    EXPECT_EQ(script_screen::pending(), 0u);
}

// A third program's change made while "Save Anyway" is open is not the
// version the sysop agreed to overwrite: it is named again, and either kept
// (No) or kept in the backup (Yes).
TEST_F(GuardedSave, AChangeMadeWhileTheQuestionIsOpenIsNamedAgain) {
    for (const bool second_yes : {false, true}) {
        SCOPED_TRACE(second_yes ? "second answer Yes" : "second answer No");
        reload();
        change_behind("MAIN.CNF", 'Z');
        std::string third;
        set_field(main_cfg.location, "Mine");
        changes = 1;
        keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});  // Save Changes: Yes; the message
        script_screen::action([&] {
            change_behind("MAIN.CNF", 'Q');
            third = file_bytes("MAIN.CNF");
        });
        keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // Save Anyway: Yes
        snapshot();
        keys({KEY_ENTER_CODE});
        answer_save(second_yes);  // Save Anyway, once more
        EXPECT_TRUE(leave_area(write_main_cnf));
        ASSERT_EQ(script_screen::shots().size(), 1u);
        EXPECT_TRUE(shows(script_screen::shots()[0], CHANGED_MAIN)) << script_screen::shots()[0];
        ASSERT_FALSE(third.empty());
        if (second_yes) {
            EXPECT_EQ(file_bytes("MAIN.CNB"), third) << "the version seen last is the backup";
            EXPECT_NE(file_bytes("MAIN.CNF").find("Mine"), std::string::npos);
        } else {
            EXPECT_EQ(file_bytes("MAIN.CNF"), third);
        }
        EXPECT_EQ(script_screen::pending(), 0u);
        script_screen::start(40);
    }
}

TEST_F(GuardedSave, EscOnTheQuestionKeepsTheEditsAndWritesNothing) {
    change_behind("MAIN.CNF", 'Z');
    const std::string theirs = file_bytes("MAIN.CNF");
    changes = 1;
    keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE, KEY_ESC_CODE});
    EXPECT_FALSE(leave_area(write_main_cnf));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(file_bytes("MAIN.CNF"), theirs);
}

TEST_F(GuardedSave, AnAreaOfTwoFilesNamesBothAndWritesBothOrNeither) {
    change_behind("MAIN.CNF", 'Z');
    change_behind("XTRN.CNF", 'Y');
    const std::string main_theirs = file_bytes("MAIN.CNF"), xtrn_theirs = file_bytes("XTRN.CNF");
    changes = 1;
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    EXPECT_TRUE(leave_area(save_both));
    EXPECT_TRUE(shows(only_shot(), "XTRN.CNF and MAIN.CNF were changed by another program")) << only_shot();
    EXPECT_EQ(file_bytes("MAIN.CNF"), main_theirs);
    EXPECT_EQ(file_bytes("XTRN.CNF"), xtrn_theirs);

    // Unchanged files: both are written, through the journal, which is gone.
    reload();
    set_field(main_cfg.location, "Mine");
    changes = 1;
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    EXPECT_TRUE(leave_area(save_both));
    EXPECT_EQ(file_bytes("MAIN.CNB"), main_theirs);
    EXPECT_EQ(file_bytes("XTRN.CNB"), xtrn_theirs);
    EXPECT_FALSE(path_exists(ctrl_file("CONFIG.JNL")));
}

TEST_F(GuardedSave, AHeldLockIsNamedAndTheEditsStay) {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dos_config_lock lock;
        const char ok = dos_config_lock_take(lock, ctrl_dir_path(), "bcon-text import", 0) == DOS_LOCK_HELD ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0);
    }
    char ok = 'n';
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    const std::string before = file_bytes("MAIN.CNF");
    set_field(main_cfg.location, "Mine");
    changes = 1;
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ENTER_CODE});
    EXPECT_FALSE(leave_area(write_main_cnf));
    EXPECT_TRUE(shows(only_shot(), "In use by bcon-text import (pid " + std::to_string(pid))) << only_shot();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(file_bytes("MAIN.CNF"), before);
    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(GuardedSave, AFileSystemWithoutLocksIsNamedOnceAndTheSaveGoesOn) {
    dos_test_config_lock_unsupported(true);
    for (int round = 0; round < 2; ++round) {
        set_field(main_cfg.location, round ? "Two" : "One");
        changes = 1;
        keys({KEY_HOME_CODE, KEY_ENTER_CODE});
        if (round == 0) {
            snapshot();
            keys({KEY_ENTER_CODE});
        }
        EXPECT_TRUE(leave_area(write_main_cnf));
        EXPECT_NE(file_bytes("MAIN.CNF").find(round ? "Two" : "One"), std::string::npos);
    }
    EXPECT_TRUE(shows(only_shot(), "No file locks in the control directory")) << only_shot();
    EXPECT_EQ(script_screen::pending(), 0u);
}

TEST_F(GuardedSave, TheNodeListsImmediateWriteAsksTooAndNoLeavesTheListAsTheFileIs) {
    change_behind("MAIN.CNF", 'Z');
    keys({KEY_INS_CODE, KEY_ENTER_CODE});  // node 2 at the path offered
    snapshot();
    keys({KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE, KEY_ESC_CODE});
    edit_nodes();
    EXPECT_TRUE(shows(only_shot(), CHANGED_MAIN)) << only_shot();
    EXPECT_EQ(main_cfg.node_dirs.count, 1);
    EXPECT_EQ(main_cfg.bbs_name[0], 'Z');  // read again: the list shows the file as it is
    EXPECT_EQ(file_bytes("MAIN.CNF")[0], 'Z');
}

// However the control directory was named, reading a NODE.CNF (whose own
// control directory reads "..\\CTRL\\") must not hide another program's
// change of MAIN.CNF from the node list's immediate writes.
struct node_list_write_case {
    const char* what;
    const char* spelling;  // the control directory as named, from BBS/CTRL ("" for the absolute path)
    bool insert;           // else delete, after entering node 1
};
void PrintTo(const node_list_write_case& c, std::ostream* os) { *os << c.what; }

class NodeListLostUpdate : public GuardedSave, public ::testing::WithParamInterface<node_list_write_case> {};

TEST_P(NodeListLostUpdate, AsksSaveAnywayAndNoKeepsTheOtherChange) {
    const node_list_write_case& c = GetParam();
    ASSERT_EQ(dos_mkdir(dir.file("BBS/NODE2")), 0);
    set_field(list_append(main_cfg.node_dirs)->path, "..\\NODE2\\");
    ASSERT_TRUE(write_main_cnf());
    default_node_cfg();
    node_cfg.node_num = 2;
    ASSERT_TRUE(write_node_cnf());
    free_node_cfg();
    ASSERT_EQ(::symlink(dir.file("BBS").c_str(), dir.file("LINKED").c_str()), 0);
    set_ctrl_dir(c.spelling[0] ? std::string(c.spelling) : dir.file("BBS/CTRL"));
    reload();
    ASSERT_EQ(main_cfg.node_dirs.count, 2);
    change_behind("MAIN.CNF", 'Z');
    if (c.insert) {
        keys({KEY_INS_CODE, KEY_ENTER_CODE});  // node 3 at the path offered
    } else {
        keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_ESC_CODE});  // node 1's menu reads its NODE.CNF
        keys({KEY_DEL_CODE, KEY_HOME_CODE, KEY_ENTER_CODE});  // Delete Node 2: Yes
    }
    snapshot();
    keys({KEY_ENTER_CODE});
    snapshot();
    keys({KEY_END_CODE, KEY_ENTER_CODE, KEY_ESC_CODE});  // Save Anyway: No
    edit_nodes();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], CHANGED_MAIN)) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[1], "Save Anyway")) << script_screen::shots()[1];
    EXPECT_EQ(file_bytes("MAIN.CNF")[0], 'Z');
    EXPECT_EQ(main_cfg.node_dirs.count, 2);
    EXPECT_EQ(main_cfg.bbs_name[0], 'Z');
    EXPECT_EQ(script_screen::pending(), 0u);
}

const node_list_write_case NODE_LIST_WRITE_CASES[] = {
    {"insert_absolute", "", true},
    {"delete_absolute", "", false},
    {"insert_dot", ".", true},
    {"delete_dot", ".", false},
    {"insert_through_a_link", "../../LINKED/CTRL/", true},
    {"delete_through_a_link", "../../LINKED/CTRL/", false},
};
INSTANTIATE_TEST_SUITE_P(Cases, NodeListLostUpdate, ::testing::ValuesIn(NODE_LIST_WRITE_CASES),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace

namespace {

// A save of two files killed after its journal said "commit": the next save
// (or area read) of bcon finishes it first, says so, and then finds the
// files changed since they were read.
TEST_F(GuardedSave, AJournalLeftByAKilledSaveIsCompletedAndNamed) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        set_field(main_cfg.location, "Killed");
        dos_test_set_stop_at(2);  // the journal says commit, XTRN.CNF is in place
        cnf_save_set set;
        if (write_xtrn_cnf() && write_main_cnf()) set.commit();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), DOS_TEST_STOP_EXIT);
    ASSERT_TRUE(path_exists(ctrl_file("CONFIG.JNL")));
    changes = 1;
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    snapshot();  // what was done
    keys({KEY_ENTER_CODE});
    snapshot();  // the files changed since the area read them
    keys({KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    EXPECT_TRUE(leave_area(save_both));
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "An interrupted save was completed: XTRN.CNF, MAIN.CNF written."))
        << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[1], "MAIN.CNF was changed by another program")) << script_screen::shots()[1];
    EXPECT_FALSE(path_exists(ctrl_file("CONFIG.JNL")));
    EXPECT_NE(file_bytes("MAIN.CNF").find("Killed"), std::string::npos);
}

}  // namespace
