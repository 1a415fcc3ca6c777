// SPDX-License-Identifier: MIT
// Sets of replacements through the journal: all or nothing when the program
// is killed at any step, and what the next program does and says.
#include "dosfs/dosfs_journal.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dosfs/dosfs.h"
#include "dosfs/tests/test_support.h"

namespace {

// Directory given to dos_set_begin, dos_journal_pending and dos_journal_recover as the place of
// the journal.
const char* const CTRL = "C:\\CTRL\\";

// Each entry pairs a file with its backup name. The set spans two directories, and CHAT.CNF has no
// old copy, so a committed set must create it.
const std::vector<dos_set_file> FILES = {
    {"C:\\CTRL\\MAIN.CNF", "C:\\CTRL\\MAIN.CNB"},
    {"C:\\CTRL\\MSGS.CNF", "C:\\CTRL\\MSGS.CNB"},
    {"C:\\NODE1\\NODE.CNF", "C:\\NODE1\\NODE.CNB"},
    {"C:\\CTRL\\CHAT.CNF", "C:\\CTRL\\CHAT.CNB"},  // new: did not exist before
};
// Host paths of FILES in the same order. SetUp and state() index both lists by position, so the
// two must stay aligned.
const char* const HOST_FILES[] = {"c/CTRL/MAIN.CNF", "c/CTRL/MSGS.CNF", "c/NODE1/NODE.CNF", "c/CTRL/CHAT.CNF"};

class journal_test : public dosfs_test {
protected:
    // Only the first three files get old text; CHAT.CNF stays absent, which is what state() treats
    // as old.
    void SetUp() override {
        dosfs_test::SetUp();
        make_host_dir("c/CTRL");
        make_host_dir("c/NODE1");
        for (int i = 0; i < 3; ++i) write_host(HOST_FILES[i], old_text(i));
    }
    // Both stop hooks get 0, so a stop armed in this process does not reach the next test.
    void TearDown() override {
        dos_test_set_stop_at(0);
        dos_test_replace_stop_at(0);
        dosfs_test::TearDown();
    }
    // The new text is longer than the old and differs from it, so neither a stale nor a partly
    // written file can pass as either one.
    static std::string old_text(int i) { return "old contents of file " + std::to_string(i); }
    static std::string new_text(int i) { return "the new, longer contents of file " + std::to_string(i); }

    // The whole set in this process: true when committed.
    static bool save_set() {
        // Prepares each file in FILES order with begin, write and finish, hands it to the set
        // under its index, and commits only after all four are ready. Any failing step returns
        // false before the commit.
        dos_replace_set set;
        if (!dos_set_begin(set, CTRL, FILES)) return false;
        for (size_t i = 0; i < FILES.size(); ++i) {
            dos_replacement r;
            const std::string text = new_text(int(i));
            if (!dos_replace_begin(r, FILES[i].path, FILES[i].backup, 0) ||
                !dos_replace_write(r, text.data(), text.size()) || !dos_replace_finish(r))
                return false;
            // The prepared replacement moves into the set. Slot i belongs to FILES[i].
            dos_set_prepared(set, i, std::move(r));
        }
        return dos_set_commit(set);
    }

    // 0: every file old (the new one missing), 1: every file new, -1: a mix.
    int state() const {
        // An absent CHAT.CNF counts as old and is required to be absent for old. For new it must
        // exist. For example, three new files with CHAT.CNF still absent give -1.
        bool all_old = !host_exists(HOST_FILES[3]), all_new = host_exists(HOST_FILES[3]);
        for (int i = 0; i < 3; ++i) {
            const std::string text = read_host(HOST_FILES[i]);
            all_old = all_old && text == old_text(i);
            all_new = all_new && text == new_text(i);
        }
        // For all new, CHAT.CNF must also hold its new text, not merely exist.
        if (all_new && read_host(HOST_FILES[3]) != new_text(3)) all_new = false;
        return all_old ? 0 : all_new ? 1 : -1;
    }

    // Names left in the directories besides the files, backups and the lock.
    std::vector<std::string> leftovers() const {
        // Any host name not ending in .CNF or .CNB, such as a temporary file or a journal, is
        // reported. A name shorter than four characters is reported as well.
        std::vector<std::string> names;
        for (const char* dir : {"c/CTRL", "c/NODE1"})
            for (const auto& e : std::filesystem::directory_iterator(host(dir))) {
                const std::string name = e.path().filename().string();
                if (name.size() < 4 || (name.substr(name.size() - 4) != ".CNF" && name.substr(name.size() - 4) != ".CNB"))
                    names.push_back(name);
            }
        return names;
    }
};

// After a commit, every file is new, the backups hold the old texts, no other names remain, no
// journal is pending, and recovery has nothing to say.
TEST_F(journal_test, a_set_replaces_every_file_keeps_the_backups_and_removes_its_journal) {
    ASSERT_TRUE(save_set()) << dos_last_error_text();
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNB"), old_text(0));
    EXPECT_EQ(read_host("c/NODE1/NODE.CNB"), old_text(2));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_FALSE(dos_journal_pending(CTRL));
    EXPECT_EQ(dos_journal_recover(CTRL), "");
}

// The set is destroyed at the end of the block without a commit. The journal is pending while it
// lives, yet afterwards every file is old and nothing is left behind.
TEST_F(journal_test, a_set_let_go_before_commit_changes_nothing) {
    {
        dos_replace_set set;
        ASSERT_TRUE(dos_set_begin(set, CTRL, FILES));
        EXPECT_TRUE(dos_journal_pending(CTRL));
        dos_replacement r;
        ASSERT_TRUE(dos_replace_begin(r, FILES[0].path, FILES[0].backup, 0));
        ASSERT_TRUE(dos_replace_write(r, "x", 1) && dos_replace_finish(r));
        dos_set_prepared(set, 0, std::move(r));
    }
    EXPECT_EQ(state(), 0);
    EXPECT_TRUE(leftovers().empty());
}

// A journal directory that does not exist makes dos_set_begin fail with a message naming the
// journal. A file on unknown drive Q fails with DOS_ERR_INVALID_DRIVE. Neither failure changes a
// file.
TEST_F(journal_test, a_journal_that_cannot_be_written_stops_the_set_before_anything) {
    dos_replace_set set;
    EXPECT_FALSE(dos_set_begin(set, "C:\\MISSING\\", FILES));
    EXPECT_NE(dos_last_error_text().find("journal"), std::string::npos) << dos_last_error_text();
    EXPECT_FALSE(dos_set_begin(set, CTRL, {{"Q:\\MAIN.CNF", ""}}));
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_DRIVE);
    EXPECT_EQ(state(), 0);
}

// Killed at every step of the set and of the writer: the next program's
// recovery leaves the old set or the new one, never a mix, and no stray file.
TEST_F(journal_test, killed_at_any_step_the_next_program_finds_the_old_set_or_the_new_one) {
    // set_step stops the child at a step of the set, and replace_step at a step inside a writer. 0
    // leaves that hook unset. The loops below give FILES.size()+1 = 5 set stops plus 30 writer
    // stops, so 35 runs.
    struct stop {
        int set_step, replace_step;
    };
    std::vector<stop> stops;
    for (int s = 1; s <= int(FILES.size()) + 1; ++s) stops.push_back({s, 0});
    for (int s = 1; s <= 30; ++s) stops.push_back({0, s});
    int saw_old = 0, saw_new = 0;
    // Each run rebuilds the fixture, lets a forked child save with one stop armed, then recovers
    // in the parent and checks the result before TearDown.
    for (const stop& at : stops) {
        SCOPED_TRACE("set step " + std::to_string(at.set_step) + ", writer step " + std::to_string(at.replace_step));
        SetUp();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // _exit ends the forked child without running atexit handlers or static destructors. It
        // exits 0 after a commit and 1 when save_set fails; a stop hook exits with
        // DOS_TEST_STOP_EXIT.
        if (pid == 0) {
            dos_test_set_stop_at(at.set_step);
            dos_test_replace_stop_at(at.replace_step);
            ::_exit(save_set() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        const int exit_code = WEXITSTATUS(status);
        // Only a full commit or a stop is an acceptable end. A save that failed on its own, exit
        // 1, fails the test.
        ASSERT_TRUE(exit_code == 0 || exit_code == DOS_TEST_STOP_EXIT) << exit_code;
        const std::string said = dos_journal_recover(CTRL);
        // The next read of each file runs the single-file clean-up too.
        for (const dos_set_file& f : FILES) dos_replace_recover(f.path, f.backup);
        const int now = state();
        ASSERT_NE(now, -1) << said;
        (now == 0 ? saw_old : saw_new)++;
        // A child that stopped yet left the new set means recovery completed the save, and its
        // message must name all four files.
        if (now == 1 && exit_code != 0) {
            EXPECT_EQ(said, "An interrupted save was completed: MAIN.CNF, MSGS.CNF, NODE.CNF, CHAT.CNF written.");
        }
        EXPECT_TRUE(leftovers().empty()) << leftovers().front();
        EXPECT_FALSE(dos_journal_pending(CTRL));
        TearDown();
    }
    // Both outcomes must occur across the runs, so the stops have to fall both before and after
    // the point of commit.
    EXPECT_GT(saw_old, 0);
    EXPECT_GT(saw_new, 0);
}

// The child stops inside the first file's preparation. The journal is still pending, recovery
// undoes the set and names all four files, and nothing is left over.
TEST_F(journal_test, a_set_killed_while_preparing_is_undone_and_named) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dos_test_replace_stop_at(4);  // inside the first file's preparation
        ::_exit(save_set() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), DOS_TEST_STOP_EXIT);
    EXPECT_TRUE(dos_journal_pending(CTRL));
    EXPECT_EQ(dos_journal_recover(CTRL),
              "An interrupted save was undone: MAIN.CNF, MSGS.CNF, NODE.CNF, CHAT.CNF kept as they were.");
    EXPECT_EQ(state(), 0);
    EXPECT_TRUE(leftovers().empty());
}

// A CONFIG.JNL in the journal directory whose content is not a journal is reported by recovery,
// and the file is kept.
TEST_F(journal_test, a_file_that_is_not_a_journal_is_left_alone) {
    write_host("c/CTRL/CONFIG.JNL", "something else\n");
    EXPECT_NE(dos_journal_recover(CTRL).find("is not a journal of this suite"), std::string::npos);
    EXPECT_TRUE(host_exists("c/CTRL/CONFIG.JNL"));
}

}  // namespace
