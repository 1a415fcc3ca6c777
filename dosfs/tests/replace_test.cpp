// SPDX-License-Identifier: MIT
// The writer that replaces whole files: contents, owner and mode, links,
// refusals, failures, and a crash at every one of its steps.
#include "dosfs/dosfs_replace.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "dosfs/dosfs.h"
#include "dosfs/dosfs_internal.h"
#include "dosfs/tests/test_support.h"

namespace {

// The owner and group given to files by the root-only tests.
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

// These map to c/CTRL/MAIN.CNF and c/CTRL/MAIN.CNB under the temporary root, which SetUp creates.
const char* const FILE_PATH = "C:\\CTRL\\MAIN.CNF";
const char* const BACKUP_PATH = "C:\\CTRL\\MAIN.CNB";

class replace_test : public dosfs_test {
protected:
    void SetUp() override {
        dosfs_test::SetUp();
        make_host_dir("c/CTRL");
    }
    // Every injection and stop hook is set back to 0 or false, so a failure injected by one test
    // cannot reach the next.
    void TearDown() override {
        dos_test_replace_stop_at(0);
        dos_test_fail_nth_write(0);
        dos_test_fail_nth_close(0);
        dos_test_write_failure_errno(0);
        dos_test_replace_no_chown(false);
        dosfs_test::TearDown();
    }

    // Each call replaces the whole file with contents and names where its previous contents are
    // kept; flags such as DOS_REPLACE_PRIVATE pass straight through.
    bool save(const std::string& contents, const char* path = FILE_PATH, const char* backup = BACKUP_PATH,
              unsigned flags = 0) {
        return dos_replace_file(path, contents.data(), contents.size(), backup, flags);
    }

    // stat follows symbolic links, so this reports the file a link points to. On failure it flags
    // the test and returns a zeroed struct.
    struct stat host_stat(const std::string& rel) const {
        struct stat st {};
        EXPECT_EQ(::stat(host(rel).c_str(), &st), 0) << rel;
        return st;
    }

    // Only the target and its backup (and what the test put there) remain.
    int entries(const std::string& rel) const {
        // directory_iterator skips "." and ".." but counts every other entry, so any temporary
        // such as MAIN.CNF.$$$ or MAIN.CNF.$IP left behind raises the count.
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(host(rel))) {
            (void)e;
            ++n;
        }
        return n;
    }
};

// Under umask 022 a plain new file gets 0666 & ~022 = 0644, while DOS_REPLACE_PRIVATE gives 0600
// whatever the umask.
TEST_F(replace_test, NewFileFollowsTheUmaskPrivateFileIsTheOwnersOnly) {
    const mode_t old_mask = ::umask(022);
    ASSERT_TRUE(save("public", "C:\\CTRL\\NODE.CNF", "")) << dos_last_error_text();
    ASSERT_TRUE(save("secret", FILE_PATH, BACKUP_PATH, DOS_REPLACE_PRIVATE)) << dos_last_error_text();
    ::umask(old_mask);
    EXPECT_EQ(read_host("c/CTRL/NODE.CNF"), "public");
    EXPECT_EQ(host_stat("c/CTRL/NODE.CNF").st_mode & 0777, 0644u);
    EXPECT_EQ(host_stat("c/CTRL/MAIN.CNF").st_mode & 0777, 0600u);
    EXPECT_FALSE(host_exists("c/CTRL/MAIN.CNB"));  // nothing to keep at the first save
    // Only NODE.CNF and MAIN.CNF: no backup because no previous file existed, and no temporary.
    EXPECT_EQ(entries("c/CTRL"), 2);
}

// Each save moves the previous contents into the backup and drops the older backup ("zero" is gone
// after the first save).
TEST_F(replace_test, SavesKeepThePreviousContentsAsTheBackup) {
    write_host("c/CTRL/MAIN.CNF", "one");
    write_host("c/CTRL/MAIN.CNB", "zero");
    ASSERT_TRUE(save("two")) << dos_last_error_text();
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNF"), "two");
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNB"), "one");
    // 3u << 20 is 3,145,728 bytes, more than a single write handles.
    ASSERT_TRUE(save(std::string(3u << 20, 'x'))) << dos_last_error_text();  // larger than one write
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNF"), std::string(3u << 20, 'x'));
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNB"), "two");
    EXPECT_EQ(entries("c/CTRL"), 2);
}

// Two files of one stem in one directory, prepared together and committed
// one after the other, each get their own contents and their own backup.
TEST_F(replace_test, FilesOfOneStemArePreparedTogetherWithoutSharingATemporary) {
    // HELP.IXB and HELP.DAT share the stem HELP. The steps run in the order begin, write, finish,
    // commit, and the two temporaries must have different names or one would overwrite the other.
    write_host("c/CTRL/HELP.IXB", "old index");
    write_host("c/CTRL/HELP.DAT", "old texts");
    dos_replacement index, texts;
    ASSERT_TRUE(dos_replace_begin(index, "C:\\CTRL\\HELP.IXB", "C:\\CTRL\\HELP.IXK", 0)) << dos_last_error_text();
    ASSERT_TRUE(dos_replace_begin(texts, "C:\\CTRL\\HELP.DAT", "C:\\CTRL\\HELP.DAK", 0)) << dos_last_error_text();
    ASSERT_TRUE(dos_replace_write(index, "new index", 9));
    ASSERT_TRUE(dos_replace_write(texts, "new texts", 9));
    ASSERT_TRUE(dos_replace_finish(index) && dos_replace_finish(texts)) << dos_last_error_text();
    EXPECT_NE(dos_replace_temp_path(index), dos_replace_temp_path(texts));
    ASSERT_TRUE(dos_replace_commit(index) && dos_replace_commit(texts)) << dos_last_error_text();
    EXPECT_EQ(read_host("c/CTRL/HELP.IXB"), "new index");
    EXPECT_EQ(read_host("c/CTRL/HELP.DAT"), "new texts");
    EXPECT_EQ(read_host("c/CTRL/HELP.IXK"), "old index");
    EXPECT_EQ(read_host("c/CTRL/HELP.DAK"), "old texts");
}

// 20,000 pieces of "record N;" add up to 248,890 bytes, which are written through many small
// dos_replace_write calls.
TEST_F(replace_test, PiecesAreGatheredIntoLargeWrites) {
    write_host("c/CTRL/MAIN.CNF", "old");
    dos_replacement r;
    ASSERT_TRUE(dos_replace_begin(r, FILE_PATH, BACKUP_PATH, 0)) << dos_last_error_text();
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string piece = "record " + std::to_string(i) + ";";
        expected += piece;
        ASSERT_TRUE(dos_replace_write(r, piece.data(), piece.size()));
    }
    ASSERT_TRUE(dos_replace_finish(r)) << dos_last_error_text();
    // Prepared: nothing visible changed yet; the temporary is complete.
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNF"), "old");
    // The temporary sits beside the target under the target's full name with ".$$$" appended.
    EXPECT_EQ(dos_replace_temp_path(r), host("c/CTRL/MAIN.CNF.$$$"));
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNF.$$$"), expected);
    // Begin and finish count 4 steps; 200 kB in one or two writes.
    EXPECT_LE(dos_test_replace_steps(), 6);
    ASSERT_TRUE(dos_replace_commit(r)) << dos_last_error_text();
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNF"), expected);
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNB"), "old");
}

// Destroying a finished but uncommitted replacement removes its temporary and leaves the target
// alone, so only MAIN.CNF remains.
TEST_F(replace_test, AbandonedReplacementChangesNothing) {
    write_host("c/CTRL/MAIN.CNF", "old");
    {
        dos_replacement r;
        ASSERT_TRUE(dos_replace_begin(r, FILE_PATH, BACKUP_PATH, 0));
        ASSERT_TRUE(dos_replace_write(r, "new", 3));
        ASSERT_TRUE(dos_replace_finish(r));
    }  // destroyed uncommitted
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNF"), "old");
    EXPECT_EQ(entries("c/CTRL"), 1);
}

// A handle opened with DOS_SH_DENY_WRITE blocks the save with DOS_ERR_ACCESS_DENIED and an "in
// use" text, and no temporary is left.
TEST_F(replace_test, HeldFileIsRefusedAsInUse) {
    write_host("c/CTRL/MAIN.CNF", "old");
    const int reader = dos_open(FILE_PATH, DOS_O_RDONLY, DOS_SH_DENY_WRITE);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(save("new"));
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    EXPECT_NE(dos_last_error_text().find("in use by another program"), std::string::npos) << dos_last_error_text();
    dos_close(reader);
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNF"), "old");
    EXPECT_EQ(entries("c/CTRL"), 1);
}

// Each target is a directory, a FIFO, a link to a device, a dangling link, a link loop, a 0444
// file or a path in a missing directory. Each must be refused with its own reason before anything
// is created.
TEST_F(replace_test, WhatIsNoRegularFileIsRefusedWithItsReason) {
    make_host_dir("c/CTRL/DIR.CNF");
    ASSERT_EQ(::mkfifo(host("c/CTRL/PIPE.CNF").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/null", host("c/CTRL/DEV.CNF").c_str()), 0);
    ASSERT_EQ(::symlink("NOWHERE.CNF", host("c/CTRL/DANGLE.CNF").c_str()), 0);
    ASSERT_EQ(::symlink("LOOP2.CNF", host("c/CTRL/LOOP1.CNF").c_str()), 0);
    ASSERT_EQ(::symlink("LOOP1.CNF", host("c/CTRL/LOOP2.CNF").c_str()), 0);
    write_host("c/CTRL/RO.CNF", "keep");
    ASSERT_EQ(::chmod(host("c/CTRL/RO.CNF").c_str(), 0444), 0);
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {"C:\\CTRL\\DIR.CNF", "is a directory"},
        {"C:\\CTRL\\PIPE.CNF", "not a regular file"},
        {"C:\\CTRL\\DEV.CNF", "not a regular file"},
        {"C:\\CTRL\\DANGLE.CNF", "symbolic link to a file that does not exist"},
        {"C:\\CTRL\\LOOP1.CNF", "loop of symbolic links"},
        {"C:\\CTRL\\RO.CNF", "read-only"},
        {"C:\\NOSUCH\\X.CNF", "directory does not exist"},
    };
    const int before = entries("c/CTRL");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(save("new", c.path, "C:\\CTRL\\X.CNB"));
        EXPECT_NE(dos_last_error_text().find(c.reason), std::string::npos) << dos_last_error_text();
    }
    // The same count as before shows no temporary and no X.CNB backup were made. NOWHERE.CNF not
    // existing shows the dangling link was not followed to create its target.
    EXPECT_EQ(entries("c/CTRL"), before);
    EXPECT_EQ(read_host("c/CTRL/RO.CNF"), "keep");
    EXPECT_FALSE(host_exists("c/CTRL/NOWHERE.CNF"));
}

// The target is an absolute symbolic link into shared/. The new contents go into the file it
// points to and the link itself stays a link.
TEST_F(replace_test, LinkedFileIsUpdatedWhereItPointsAndTheLinkStays) {
    make_host_dir("shared");
    write_host("shared/main-v3.cnf", "old");
    ASSERT_EQ(::symlink(host("shared/main-v3.cnf").c_str(), host("c/CTRL/MAIN.CNF").c_str()), 0);
    ASSERT_TRUE(save("new")) << dos_last_error_text();
    struct stat lst {};
    ASSERT_EQ(::lstat(host("c/CTRL/MAIN.CNF").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(read_host("shared/main-v3.cnf"), "new");
    // The backup is a new regular file beside the link, holding the old contents of the linked
    // file, not a copy of the link.
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNB"), "old");
    ASSERT_EQ(::lstat(host("c/CTRL/MAIN.CNB").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISREG(lst.st_mode));
    EXPECT_EQ(entries("shared"), 1);  // no temporary left beside the real file
}

// Writes fail with ENOSPC. The first write fails for sizes of n << 21 bytes (2 MiB, then 4 MiB),
// and then the first close fails for a short save. Both report the error text, and the target, the
// backup and the entry count stay as they were.
TEST_F(replace_test, FailedWritesLeaveTargetAndBackupAsTheyWereWithTheReason) {
    write_host("c/CTRL/MAIN.CNF", "old");
    write_host("c/CTRL/MAIN.CNB", "older");
    dos_test_write_failure_errno(ENOSPC);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        dos_test_fail_nth_write(1);
        EXPECT_FALSE(save(std::string(size_t(n) << 21, 'n')));
        EXPECT_EQ(dos_last_error(), DOS_ERR_DISK_FULL);
        // The exact text names the DOS path, not the host path, followed by strerror(ENOSPC).
        EXPECT_EQ(dos_last_error_text(), std::string("cannot write ") + FILE_PATH + ": No space left on device");
        dos_test_fail_nth_close(1);
        EXPECT_FALSE(save("new"));
        EXPECT_NE(dos_last_error_text().find("No space left on device"), std::string::npos);
        EXPECT_EQ(read_host("c/CTRL/MAIN.CNF"), "old");
        EXPECT_EQ(read_host("c/CTRL/MAIN.CNB"), "older");
        EXPECT_EQ(entries("c/CTRL"), 2);
    }
}

// ---- Owner, group and mode -----------------------------------------------

bool running_as_root() { return ::geteuid() == 0; }

// Root only. The owner nobody:nogroup and mode 0640 of the replaced file must appear on both the
// new target and the backup; the 07777 mask also checks that no setuid, setgid or sticky bit
// appeared.
TEST_F(replace_test, OwnerGroupAndModeCarryOver) {
    if (!running_as_root()) GTEST_SKIP() << "giving a file another owner needs root";
    write_host("c/CTRL/MAIN.CNF", "old");
    ASSERT_EQ(::chown(host("c/CTRL/MAIN.CNF").c_str(), NOBODY, NOGROUP), 0);
    ASSERT_EQ(::chmod(host("c/CTRL/MAIN.CNF").c_str(), 0640), 0);
    ASSERT_TRUE(save("new")) << dos_last_error_text();
    const struct stat st = host_stat("c/CTRL/MAIN.CNF");
    EXPECT_EQ(st.st_uid, NOBODY);
    EXPECT_EQ(st.st_gid, NOGROUP);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const struct stat backup = host_stat("c/CTRL/MAIN.CNB");
    EXPECT_EQ(backup.st_uid, NOBODY);
    EXPECT_EQ(backup.st_mode & 07777, 0640u);
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNF"), "new");
}

// The directories are opened to everyone and the file belongs to uid 4321 with mode 0666. An
// unprivileged saver can write the file but cannot chown a new one to 4321, so the contents must
// be rewritten into the existing inode to keep its owner.
TEST_F(replace_test, OwnerThatCannotBeGivenIsKeptByRewritingInPlace) {
    if (!running_as_root()) GTEST_SKIP() << "a file of another owner needs root to set up";
    // The file belongs to someone else; the saver (nobody) may write it but
    // may not give a new file that owner.
    ASSERT_EQ(::chmod(host("c").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(host("c/CTRL").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    write_host("c/CTRL/MAIN.CNF", "old contents");
    ASSERT_EQ(::chown(host("c/CTRL/MAIN.CNF").c_str(), 4321, 4321), 0);
    ASSERT_EQ(::chmod(host("c/CTRL/MAIN.CNF").c_str(), 0666), 0);
    // The lambda runs with privileges dropped, and a nonzero return marks a failed save.
    const int rc = run_without_privileges([] {
        const std::string text = "new";
        if (!dos_replace_file(FILE_PATH, text.data(), text.size(), BACKUP_PATH, 0)) return 1;
        return 0;
    });
    ASSERT_EQ(rc, 0);
    const struct stat st = host_stat("c/CTRL/MAIN.CNF");
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNF"), "new");
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNB"), "old contents");
    // The copy belongs to the saver; its group lost access, as the group
    // is no longer the file's.
    EXPECT_EQ(host_stat("c/CTRL/MAIN.CNB").st_mode & 07777, 0606u);
    EXPECT_EQ(entries("c/CTRL"), 2);
}

// ---- Crashes ---------------------------------------------------------------

// Runs `body` in a child that is stopped at `step`. Returns the child's exit
// status (DOS_TEST_STOP_EXIT when the stop was reached).
int run_stopped_at(int step, const std::function<bool()>& body) {
    // The child sets the stop step and runs the body. _exit ends it without running the parent's
    // atexit handlers or flushing stdio buffers it inherited. The parent decodes the status the
    // way a shell does: an exit code, or 128 plus the signal number.
    const pid_t pid = ::fork();
    if (pid == 0) {
        dos_test_replace_stop_at(step);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// PLAIN: target and old backup exist. FIRST_BACKUP: no backup yet. THROUGH_A_LINK: the target is a
// link to shared/real.cnf.
enum crash_setup { PLAIN, FIRST_BACKUP, THROUGH_A_LINK };

struct crash_case {
    const char* name;
    crash_setup setup;
    const char* target;  // where the contents are read (a link's target)
    bool no_chown;       // the fallback for an owner that cannot be given
};

class replace_crash_test : public replace_test {
protected:
    // Unlinking rather than overwriting matters: if MAIN.CNB were a hard link to the old target,
    // writing "old contents" into one name would change both.
    void prepare(crash_setup setup) {
        // Fresh files: a backup may be a second name of the old target.
        ::unlink(host("c/CTRL/MAIN.CNF").c_str());
        ::unlink(host("c/CTRL/MAIN.CNB").c_str());
        ::unlink(host("shared/real.cnf").c_str());
        if (setup == THROUGH_A_LINK) {
            make_host_dir("shared");
            write_host("shared/real.cnf", "old contents");
            ASSERT_EQ(::symlink(host("shared/real.cnf").c_str(), host("c/CTRL/MAIN.CNF").c_str()), 0);
        } else {
            write_host("c/CTRL/MAIN.CNF", "old contents");
        }
        // FIRST_BACKUP leaves MAIN.CNB absent, so the save must create the first backup.
        if (setup != FIRST_BACKUP) write_host("c/CTRL/MAIN.CNB", "older contents");
    }

    // Stops a save at every step in turn, runs the clean-up of the next read
    // and checks: the target is the old file (and the backup unchanged or
    // already the old file), or the new one with the old contents in the
    // backup; nothing else is left.
    void crash_at_every_step(const crash_case& c) {
        // Each run starts from fresh files and stops one step later than the last, until a run
        // completes with status 0. The cap of 100 steps ends the loop if the stop hook never lets
        // a run finish.
        const std::string old_contents = "old contents";
        int step = 1;
        for (;; ++step) {
            SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
            ASSERT_LT(step, 100);
            prepare(c.setup);
            const std::string old_backup = host_exists("c/CTRL/MAIN.CNB") ? read_host("c/CTRL/MAIN.CNB") : "";
            const int status = run_stopped_at(step, [&] {
                dos_test_replace_no_chown(c.no_chown);
                const std::string text = "new contents";
                return dos_replace_file(FILE_PATH, text.data(), text.size(), BACKUP_PATH, 0);
            });
            // Only a stop at the hook or a completed save is accepted; a failed save (1) or a
            // signal fails the case.
            ASSERT_TRUE(status == DOS_TEST_STOP_EXIT || status == 0) << status;
            // The parent runs the clean-up that the next reader would run, before checking what is
            // on disk.
            dos_replace_recover(FILE_PATH, BACKUP_PATH);
            const std::string now = read_host(c.target);
            const std::string backup = host_exists("c/CTRL/MAIN.CNB") ? read_host("c/CTRL/MAIN.CNB") : "";
            // If the old contents survived, the run must have been interrupted. The backup is then
            // either untouched or already holds the old contents. Otherwise the new contents must
            // be in place with exactly the old contents as backup.
            if (now == old_contents) {
                EXPECT_NE(status, 0);
                EXPECT_TRUE(backup == old_backup || backup == old_contents) << backup;
            } else {
                EXPECT_EQ(now, "new contents");
                EXPECT_EQ(backup, old_contents);
            }
            // Only the target and its backup may remain after clean-up: no temporary, no in-place
            // journal.
            for (const auto& e : std::filesystem::directory_iterator(host("c/CTRL"))) {
                const std::string name = e.path().filename().string();
                EXPECT_TRUE(name == "MAIN.CNF" || name == "MAIN.CNB") << name << " left behind";
            }
            if (c.setup == THROUGH_A_LINK) {
                EXPECT_EQ(entries("shared"), 1);
            }
            if (status == 0) break;
        }
        // step is the run that completed, so a value above 5 means at least five separate steps
        // were interrupted and recovered.
        EXPECT_GT(step, 5);
    }
};

// The cases cover both commit paths: by rename, and in place when no_chown forces the fallback
// used for an owner that cannot be given. Each is tested with and without an earlier backup and
// through a link.
TEST_F(replace_crash_test, EveryStepLeavesTheOldOrTheNewFileWithTheOldAsBackup) {
    const crash_case cases[] = {
        {"by rename", PLAIN, "c/CTRL/MAIN.CNF", false},
        {"first backup", FIRST_BACKUP, "c/CTRL/MAIN.CNF", false},
        {"in place", PLAIN, "c/CTRL/MAIN.CNF", true},
        {"in place, first backup", FIRST_BACKUP, "c/CTRL/MAIN.CNF", true},
        {"through a link", THROUGH_A_LINK, "shared/real.cnf", false},
    };
    for (const auto& c : cases) crash_at_every_step(c);
}

// MAIN.CNF holds 8 bytes of a torn rewrite. MAIN.CNF.$IP holds the full new contents followed by a
// trailer of the mark's size and hash as 16 hex digits each; the whole trailer is 52 characters,
// which fits in the 64-byte buffer. Recovery must complete the target from it, keep the backup and
// remove the journal.
TEST_F(replace_crash_test, InterruptedRewriteInPlaceIsFinishedAtTheNextRead) {
    // The rewrite in place stopped half-way: "X.$IP" holds the complete new
    // contents, with their size and checksum, and the clean-up finishes the
    // rewrite.
    write_host("c/CTRL/MAIN.CNF", "new cont");  // torn: part new, part old
    write_host("c/CTRL/MAIN.CNB", "old contents");
    const dosfs_detail::content_mark m = dosfs_detail::mark_of("new contents");
    char trailer[64];
    std::snprintf(trailer, sizeof trailer, "\nbrindle-in-place %016llx %016llx\n",
                  static_cast<unsigned long long>(m.size), static_cast<unsigned long long>(m.hash));
    write_host("c/CTRL/MAIN.CNF.$IP", std::string("new contents") + trailer);
    dos_replace_recover(FILE_PATH, BACKUP_PATH);
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNF"), "new contents");
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNB"), "old contents");
    EXPECT_FALSE(host_exists("c/CTRL/MAIN.CNF.$IP"));
}

// Setting state to 0 makes the replacement forget its temporary, so the destructor leaves
// MAIN.CNF.$$$ on disk as a killed process would.
TEST_F(replace_crash_test, PreparedTemporaryIsResumed) {
    write_host("c/CTRL/MAIN.CNF", "old");
    std::string temp;
    {
        dos_replacement r;
        ASSERT_TRUE(dos_replace_begin(r, FILE_PATH, BACKUP_PATH, 0));
        ASSERT_TRUE(dos_replace_write(r, "new", 3));
        ASSERT_TRUE(dos_replace_finish(r));
        temp = dos_replace_temp_path(r);
        // A journal would have noted temp here; the process dies before commit.
        r.state = 0;  // forget it, as a killed process would
    }
    ASSERT_TRUE(host_exists("c/CTRL/MAIN.CNF.$$$"));
    // dos_replace_resume commits a known temporary. A second call with the temporary gone and the
    // new contents in place still succeeds and changes nothing.
    ASSERT_TRUE(dos_replace_resume(FILE_PATH, temp, BACKUP_PATH)) << dos_last_error_text();
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNF"), "new");
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNB"), "old");
    EXPECT_TRUE(dos_replace_resume(FILE_PATH, temp, BACKUP_PATH));  // done already
    EXPECT_EQ(read_host("c/CTRL/MAIN.CNF"), "new");
}

// ---- A full file system --------------------------------------------------------

TEST_F(replace_test, FullDiskLeavesTargetAndBackupAsTheyWere) {
    // Root only. On a 256 KiB tmpfs the 512 KiB replacement cannot fit beside the 64 KiB target
    // and 32 KiB backup. The real ENOSPC must leave both files and no temporary.
    if (!running_as_root()) GTEST_SKIP() << "mounting a small file system needs root (the injected ENOSPC tests cover it)";
    make_host_dir("small");
    if (::mount("tmpfs", host("small").c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    ::setenv("BRINDLE_DRIVES", ("C=" + host("small")).c_str(), 1);
    write_host("small/MAIN.CNF", std::string(64 << 10, 'o'));
    write_host("small/MAIN.CNB", std::string(32 << 10, 'b'));
    const std::string big(512 << 10, 'n');
    EXPECT_FALSE(dos_replace_file("C:\\MAIN.CNF", big.data(), big.size(), "C:\\MAIN.CNB", 0));
    EXPECT_EQ(dos_last_error(), DOS_ERR_DISK_FULL);
    EXPECT_NE(dos_last_error_text().find("No space left on device"), std::string::npos) << dos_last_error_text();
    EXPECT_EQ(read_host("small/MAIN.CNF"), std::string(64 << 10, 'o'));
    EXPECT_EQ(read_host("small/MAIN.CNB"), std::string(32 << 10, 'b'));
    EXPECT_EQ(entries("small"), 2);
    EXPECT_EQ(::umount(host("small").c_str()), 0);
}

// The files are written first, then the tmpfs is remounted read-only, so the save fails at its
// first change and reports strerror(EROFS).
TEST_F(replace_test, ReadOnlyFileSystemIsReportedAndNothingChanges) {
    if (!running_as_root()) GTEST_SKIP() << "mounting a file system needs root";
    make_host_dir("ro");
    if (::mount("tmpfs", host("ro").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    write_host("ro/MAIN.CNF", "old");
    write_host("ro/MAIN.CNB", "older");
    ASSERT_EQ(::mount(nullptr, host("ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    ::setenv("BRINDLE_DRIVES", ("C=" + host("ro")).c_str(), 1);
    EXPECT_FALSE(dos_replace_file("C:\\MAIN.CNF", "new", 3, "C:\\MAIN.CNB", 0));
    EXPECT_NE(dos_last_error_text().find("Read-only file system"), std::string::npos) << dos_last_error_text();
    EXPECT_EQ(read_host("ro/MAIN.CNF"), "old");
    EXPECT_EQ(read_host("ro/MAIN.CNB"), "older");
    EXPECT_EQ(::umount(host("ro").c_str()), 0);
}

// In a child, with the file size limit at 64 KiB, a 256 KiB save must fail with "File too large"
// rather than kill the child; by default, going past RLIMIT_FSIZE raises SIGXFSZ, which ends the
// process. Returns 2, 3 and 4 tell setup failure, unexpected success and wrong text apart.
TEST_F(replace_test, FileSizeLimitIsAnErrorNotADeath) {
    const int status = run_in_child(
        [&] {
            dos_ignore_file_size_signal();
            struct rlimit limit {
                64 << 10, 64 << 10
            };
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
            const std::string big(256 << 10, 'n');
            if (dos_replace_file(FILE_PATH, big.data(), big.size(), BACKUP_PATH, 0)) return 3;
            return dos_last_error_text().find("File too large") != std::string::npos ? 0 : 4;
        },
        20);
    EXPECT_EQ(status, 0);
    // No MAIN.CNF existed before, so no target, backup or temporary may remain.
    EXPECT_EQ(entries("c/CTRL"), 0);
}

}  // namespace
