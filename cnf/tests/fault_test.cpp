// SPDX-License-Identifier: MIT
// Saving under failure: a write, flush or close that fails at any point
// leaves the previous file and its backup exactly as they were and reports
// the error; a file held by another process is reported as access denied
// after the retries and left intact.
#include <gtest/gtest.h>

#include <functional>

#include "cnf/tests/test_messages.h"
#include "cnf/chat_cnf.h"
#include "cnf/cnf_globals.h"
#include "cnf/main_cnf.h"
#include "cnf/node_cnf.h"
#include "cnf/tests/cnf_test_util.h"
#include "cnf/xtrn_cnf.h"

namespace {

// One writer with a file to start from and a change to save.
struct writer_case {
    // Runs each configuration writer under injected write and close failures and while another
    // holder has the file open. writer_cases gives four writers, each with a load step that fills
    // its shared global image, the writer itself and a free step. SaveFaults::prepare saves twice
    // so that a previous file and a backup both exist. run then fails the first, second, …
    // operation until a save gets through, and after each failure checks that the file, its backup
    // and the directory listing are untouched and that exactly one error was recorded. HeldFiles
    // opens the file through a file_holder to stand in for another program.
    const char* file;
    const char* backup;
    std::function<void(const std::string& dir)> load;  // fills the image
    std::function<bool()> write;
    std::function<void()> free;
};

std::vector<writer_case> writer_cases() {
    return {
        {"MAIN.CNF", "MAIN.CNB",
         [](const std::string& dir) {
             free_main_cfg();
             // Resets the image to value-initialised fields after freeing, so nothing from an
             // earlier case or test remains.
             main_cfg = main_config{};
             set_field(main_cfg.bbs_name, "Fault Test BBS");
             set_field(main_cfg.data_dir, (dir + "DATA\\").c_str());
             set_field(list_append(main_cfg.node_dirs)->path, (dir + "NODE1\\").c_str());
             // Adds list records so the writer has more than the fixed fields to write.
             for (int i = 0; i < 3; ++i)
                 set_field(list_append(main_cfg.shells)->name, "Shell");
         },
         write_main_cnf, free_main_cfg},
        {"NODE.CNF", "NODE.CNB",
         [](const std::string& dir) {
             free_node_cfg();
             free_main_cfg();
             // The node directory goes into main_cfg's node list, so this case fills MAIN's image
             // too; its free step releases both images.
             set_field(list_append(main_cfg.node_dirs)->path, dir.c_str());
             node_cfg.node_num = 1;
             set_field(node_cfg.temp_dir, "TEMP\\");
             for (int i = 0; i < 5; ++i)
                 list_append(node_cfg.results)->rate = 2400;
         },
         write_node_cnf,
         [] {
             free_node_cfg();
             free_main_cfg();
         }},
        {"XTRN.CNF", "XTRN.CNB",
         [](const std::string&) {
             free_xtrn_cfg();
             for (int i = 0; i < 12; ++i)
                 set_field(list_append(xtrn_cfg.programs)->name, "Door");
         },
         write_xtrn_cnf, free_xtrn_cfg},
        {"CHAT.CNF", "CHAT.CNB",
         [](const std::string&) {
             free_chat_cfg();
             for (int i = 0; i < 30; ++i)
                 set_field(list_append(chat_cfg.chat_actions)->cmd, "WAVE");
         },
         write_chat_cnf, free_chat_cfg},
    };
}

class SaveFaults : public cnf_fixture {
protected:
    void TearDown() override {
        // Frees the images of all four writers whichever one the test used; writer_cases builds a
        // fresh set of functions on each call.
        for (const writer_case& w : writer_cases())
            w.free();
        cnf_fixture::TearDown();
    }

    // Saves once for real (the previous file) and once more (the backup
    // before it), so that both exist with known, different contents.
    void prepare(const writer_case& w, bytes* previous, bytes* backup) {
        w.load(dir());
        ASSERT_TRUE(w.write());
        // The second save makes the first file its backup.
        ASSERT_TRUE(w.write());
        // Replaces the backup with three distinct bytes so it differs from the file; a failed save
        // that rotated or copied files would then show.
        write_file(w.backup, {'o', 'l', 'd'});
        *backup = read_file(w.backup);
        *previous = read_file(w.file);
    }

    // Fails the n-th operation for n = 1, 2, ... until the save succeeds,
    // checking the files after each failure.
    void run(const writer_case& w, void (*fail_nth)(int), const char* hook) {
        bytes previous, backup;
        prepare(w, &previous, &backup);
        const auto files_before = list_dir();
        int failures = 0;
        // The cap of 50 ends the loop if the save never succeeds; the check after the loop
        // requires at least one injected failure, so a hook that never fires fails the test.
        for (int n = 1; n < 50; ++n) {
            reports().errors.clear();
            // fail_nth(n) arms the hook for the n-th operation, and fail_nth(0) disarms it before
            // the checks so they run undisturbed.
            fail_nth(n);
            bool ok = w.write();
            fail_nth(0);
            if (ok) {
                EXPECT_TRUE(reports().errors.empty()) << w.file << " " << hook << " " << n;
                // On the first successful save the previous file moves into the backup; comparing
                // the size of the new file is enough because the image did not change.
                EXPECT_EQ(read_file(w.backup), previous) << w.file;
                EXPECT_EQ(read_file(w.file).size(), previous.size()) << w.file;
                break;
            }
            ++failures;
            EXPECT_EQ(read_file(w.file), previous) << w.file << " " << hook << " " << n;
            EXPECT_EQ(read_file(w.backup), backup) << w.file << " " << hook << " " << n;
            // A failure must leave no extra file in the directory, e.g. a temporary copy.
            EXPECT_EQ(list_dir(), files_before) << w.file << " " << hook << " " << n;
            ASSERT_EQ(reports().errors.size(), 1u) << w.file << " " << hook << " " << n;
            const auto& e = reports().errors[0];
            EXPECT_EQ(e.module, "BCONMISC");
            EXPECT_TRUE(e.action == "writing" || e.action == "closeing") << e.action;
            EXPECT_EQ(e.object, path(w.file));
            EXPECT_EQ(e.access, 770u);
        }
        EXPECT_GE(failures, 1) << w.file << " " << hook;
    }
};

}  // namespace

TEST_F(SaveFaults, FailedWriteKeepsThePreviousFile) {
    // With skip_dir_checks set, the writers make no directories, so only the configuration file
    // itself is exercised.
    skip_dir_checks = true;
    for (const writer_case& w : writer_cases())
        run(w, dos_test_fail_nth_write, "write");
}

TEST_F(SaveFaults, FailedFlushOrCloseKeepsThePreviousFile) {
    skip_dir_checks = true;
    for (const writer_case& w : writer_cases())
        run(w, dos_test_fail_nth_close, "close");
}

TEST_F(SaveFaults, LargeFileFailsAtEveryWrite) {
    // MAIN.CNF of 250 nodes is written in several pieces; each one can fail.
    skip_dir_checks = true;
    // Copies the MAIN.CNF case and wraps its load step so the image ends with 250 node
    // directories.
    writer_case w = writer_cases()[0];
    auto load = w.load;
    w.load = [load](const std::string& dir) {
        load(dir);
        while (main_cfg.node_dirs.count < 250)
            set_field(list_append(main_cfg.node_dirs)->path, "..\\NODEX\\");
    };
    bytes previous, backup;
    prepare(w, &previous, &backup);
    // Guarantees the file needs more than three buffer-sized writes, so run fails each of them in
    // turn.
    ASSERT_GT(previous.size(), 3 * CNF_WRITE_BUFFER);
    run(w, dos_test_fail_nth_write, "write");
}

class HeldFiles : public cnf_fixture {
protected:
    void TearDown() override {
        for (const writer_case& w : writer_cases())
            w.free();
        cnf_fixture::TearDown();
    }
};

TEST_F(HeldFiles, WriterReportsAccessDeniedAndLeavesTheFile) {
    skip_dir_checks = true;
    for (const writer_case& w : writer_cases()) {
        // Each case first saves normally so there is a file to hold.
        w.load(dir());
        ASSERT_TRUE(w.write());
        const bytes before = read_file(w.file);
        // A single save may leave no backup, so its presence is recorded and the held save is
        // shown neither to add nor to remove one.
        const bool had_backup = exists(w.backup);
        reports().printed.clear();
        reports().errors.clear();
        {
            // Another program reads the file (deny-write) the whole time.
            file_holder holder(path(w.file), DOS_O_RDONLY, DOS_SH_DENY_WRITE, -1);
            EXPECT_FALSE(w.write()) << w.file;
        }
        // The access-denied alert is printed once the writer stops retrying.
        EXPECT_EQ(reports().printed, "\a\r\nNOPEN: ACCESS DENIED\r\n\a") << w.file;
        ASSERT_EQ(reports().errors.size(), 1u) << w.file;
        EXPECT_EQ(reports().errors[0].action, "opening");
        EXPECT_EQ(reports().errors[0].object, path(w.file));
        EXPECT_EQ(read_file(w.file), before) << w.file;
        EXPECT_EQ(exists(w.backup), had_backup) << w.file;
        // No file with the .$$$ suffix is left behind.
        EXPECT_FALSE(exists(std::string(w.file) + ".$$$"));
    }
}

TEST_F(HeldFiles, WriterBridgesAShortCollision) {
    skip_dir_checks = true;
    // Index 2 is the XTRN.CNF case.
    writer_case w = writer_cases()[2];
    w.load(dir());
    ASSERT_TRUE(w.write());
    {
        // This holder denies all access only briefly, so the writer's retries outlast it and the
        // save succeeds without any error.
        file_holder holder(path(w.file), DOS_O_RDWR, DOS_SH_DENY_ALL, 200);
        EXPECT_TRUE(w.write());
    }
    EXPECT_TRUE(reports().errors.empty());
}

TEST_F(HeldFiles, ReaderReportsAccessDeniedThenTheOpenError) {
    // The content does not matter because the open itself is refused.
    write_file("CHAT.CNF", bytes(10, 0));
    file_holder holder(path("CHAT.CNF"), DOS_O_RDWR, DOS_SH_DENY_ALL, -1);
    EXPECT_FALSE(read_chat_cnf(test_reader_messages));
    // The reader prints the access-denied alert first, then the general open error, then the
    // sharing-conflict cause.
    EXPECT_EQ(reports().printed, "\a\r\nNOPEN: ACCESS DENIED\r\n\a"
                                 "\a\r\nError opening " + shown(path("CHAT.CNF")) + " for read.\r\n" +
                                 "cannot open " + shown(path("CHAT.CNF")) +
                                 ": it is in use by another program (sharing conflict)\r\n");
}
