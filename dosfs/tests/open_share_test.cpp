// SPDX-License-Identifier: MIT
// Opening with sharing modes, and record locks, within one process and
// against a second process.
#include "dosfs/dosfs.h"
#include "dosfs/tests/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// DOS path used by every test here. Its host file c/BBS/MAIN.CNF holds the ten digits written by
// SetUp.
const char* const file = "C:\\BBS\\MAIN.CNF";

class share_test : public dosfs_test {
protected:
    void SetUp() override {
        dosfs_test::SetUp();
        make_host_dir("c/BBS");
        write_host("c/BBS/MAIN.CNF", "0123456789");
    }
};

// Access flags and sharing mode for one dos_open call.
struct open_mode {
    unsigned access;
    dos_share share;
};

// Two opens of the same file, the first still held while the second is tried, and whether the
// second must succeed.
struct share_case {
    const char* what;
    open_mode first;
    open_mode second;
    bool second_opens;
};

// reader opens read-only and denies writers. writer creates and truncates with deny-all. base_user
// opens read-write and denies nobody.
const open_mode reader{DOS_O_RDONLY, DOS_SH_DENY_WRITE};
const open_mode writer{DOS_O_WRONLY | DOS_O_CREAT | DOS_O_TRUNC, DOS_SH_DENY_ALL};
const open_mode base_user{DOS_O_RDWR, DOS_SH_DENY_NONE};

// Readers can share. A writer conflicts with any reader or writer. Deny-none users can share. A
// deny-read handle keeps a reader out. A write-only deny-write handle and a read-only deny-all
// handle both keep the later open out.
const share_case share_cases[] = {
    {"two readers", reader, reader, true},
    {"writer while reading", reader, writer, false},
    {"reader while writing", writer, reader, false},
    {"two writers", writer, writer, false},
    {"two deny-none users", base_user, base_user, true},
    {"deny-read, then reader", {DOS_O_RDONLY, DOS_SH_DENY_READ}, reader, false},
    {"write-only deny-write, then writer", {DOS_O_WRONLY, DOS_SH_DENY_WRITE}, writer, false},
    {"read-only deny-all, then reader", {DOS_O_RDONLY, DOS_SH_DENY_ALL}, reader, false},
};

// Within one process, a refused open gives DOS_ERR_ACCESS_DENIED with the path in its text. Once
// the first handle is closed, the same second open must succeed.
TEST_F(share_test, two_handles_in_one_process) {
    for (const auto& c : share_cases) {
        SCOPED_TRACE(c.what);
        const int first = dos_open(file, c.first.access, c.first.share);
        ASSERT_GE(first, 0) << dos_last_error_text();
        const int second = dos_open(file, c.second.access, c.second.share);
        if (c.second_opens) {
            EXPECT_GE(second, 0) << dos_last_error_text();
        } else {
            EXPECT_EQ(second, -1);
            EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
            EXPECT_NE(dos_last_error_text().find(file), std::string::npos) << dos_last_error_text();
        }
        if (second >= 0) {
            EXPECT_EQ(dos_close(second), 0);
        }
        EXPECT_EQ(dos_close(first), 0);
        // Once the first handle is closed, the second open always works.
        const int again = dos_open(file, c.second.access, c.second.share);
        EXPECT_GE(again, 0) << dos_last_error_text();
        if (again >= 0) dos_close(again);
        // A writer case truncates the file, so the ten digits are written back before the next
        // case.
        write_host("c/BBS/MAIN.CNF", "0123456789");
    }
}

// child_holder keeps the child's deny-all handle open until release(). While it is held, even a
// reader that only denies writing is refused; after release the reader gets in.
TEST_F(share_test, another_process_holding_deny_all_denies_access) {
    child_holder child([] { return dos_open(file, DOS_O_RDWR, DOS_SH_DENY_ALL) >= 0; });
    ASSERT_TRUE(child.started());
    EXPECT_EQ(dos_open(file, DOS_O_RDONLY, DOS_SH_DENY_WRITE), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_open(file, writer.access, writer.share), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    child.release();
    const int h = dos_open(file, DOS_O_RDONLY, DOS_SH_DENY_WRITE);
    EXPECT_GE(h, 0) << dos_last_error_text();
    dos_close(h);
}

// A reader in another process admits a second reader and refuses the writer. The refused writer
// asked for truncation, so the file holding all ten digits shows the sharing check came before any
// truncation.
TEST_F(share_test, another_process_reading_admits_readers_and_keeps_writers_out) {
    child_holder child([] { return dos_open(file, DOS_O_RDONLY, DOS_SH_DENY_WRITE) >= 0; });
    ASSERT_TRUE(child.started());
    const int r = dos_open(file, DOS_O_RDONLY, DOS_SH_DENY_WRITE);
    EXPECT_GE(r, 0) << dos_last_error_text();
    dos_close(r);
    EXPECT_EQ(dos_open(file, writer.access, writer.share), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    // The refused writer asked for truncation: the file must be untouched.
    EXPECT_EQ(read_host("c/BBS/MAIN.CNF"), "0123456789");
}

// A read-only handle refuses write and truncate with DOS_ERR_ACCESS_DENIED but reads. A write-only
// handle refuses reads and writes. "AB" over the first two bytes leaves "AB23456789".
TEST_F(share_test, caller_access_is_enforced_when_the_lock_needs_more) {
    char buf[4];
    const int ro = dos_open(file, DOS_O_RDONLY, DOS_SH_DENY_ALL);
    ASSERT_GE(ro, 0) << dos_last_error_text();
    EXPECT_EQ(dos_write(ro, "x", 1), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_truncate(ro, 0), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_read(ro, buf, 4), 4);
    dos_close(ro);

    const int wo = dos_open(file, DOS_O_WRONLY, DOS_SH_DENY_WRITE);
    ASSERT_GE(wo, 0) << dos_last_error_text();
    EXPECT_EQ(dos_read(wo, buf, 4), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_write(wo, "AB", 2), 2);
    dos_close(wo);
    EXPECT_EQ(read_host("c/BBS/MAIN.CNF"), "AB23456789");
}

// Exit codes name the step that failed. A write-only open of the read-only file is still refused
// while the read-only deny-all handle is held.
TEST_F(share_test, read_only_file_opened_exclusively_for_reading) {
    // The exclusive lock would need write access, which a read-only file
    // does not give: the shared lock stands in, so the open still works.
    ASSERT_EQ(::chmod(root.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(host("c").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(host("c/BBS").c_str(), 0777), 0);
    const int failed = run_without_privileges([] {
        const char* own = "C:\\BBS\\OWN.CNF";
        const int created = dos_open(own, DOS_O_WRONLY | DOS_O_CREAT, DOS_SH_DENY_ALL);
        if (created < 0 || dos_write(created, "data", 4) != 4 || dos_close(created) != 0) return 1;
        if (dos_set_attr(own, DOS_A_RDONLY) != 0) return 2;
        const int h = dos_open(own, DOS_O_RDONLY, DOS_SH_DENY_ALL);
        if (h < 0) return 3;
        if (dos_open(own, DOS_O_WRONLY, DOS_SH_DENY_ALL) != -1 || dos_last_error() != DOS_ERR_ACCESS_DENIED) return 5;
        char buf[4];
        if (dos_read(h, buf, 4) != 4) return 6;
        dos_close(h);
        return 0;
    });
    EXPECT_EQ(failed, 0);
}

// ---- Record locks ------------------------------------------------------------

TEST_F(share_test, record_locks_between_two_deny_none_handles) {
    // A range covers length bytes from offset. a holds 0..9, so b's 5..14 overlaps and fails,
    // while 10..14 only touches it and succeeds. After a unlocks, b holds 0..9, and a's single
    // byte 9 overlaps it. Closing b frees both of its ranges, so a can lock 0..14.
    const int a = dos_open(file, DOS_O_RDWR, DOS_SH_DENY_NONE);
    const int b = dos_open(file, DOS_O_RDWR, DOS_SH_DENY_NONE);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(dos_lock(a, 0, 10), 0);
    EXPECT_EQ(dos_lock(b, 5, 10), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_LOCK_VIOLATION);
    EXPECT_NE(dos_last_error_text().find(file), std::string::npos) << dos_last_error_text();
    EXPECT_EQ(dos_lock(b, 10, 5), 0);  // the next range is free
    EXPECT_EQ(dos_unlock(a, 0, 10), 0);
    EXPECT_EQ(dos_lock(b, 0, 10), 0);
    EXPECT_EQ(dos_lock(a, 9, 1), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_LOCK_VIOLATION);
    // Closing a handle releases its locks.
    EXPECT_EQ(dos_close(b), 0);
    EXPECT_EQ(dos_lock(a, 0, 15), 0);
    EXPECT_EQ(dos_close(a), 0);
}

// The child holds 0..3. Here 2..5 overlaps and fails, while 4..7 is free. After release the child
// ends, its lock goes with it, and 0..3 can be locked.
TEST_F(share_test, record_lock_held_by_another_process) {
    child_holder child([] {
        const int h = dos_open(file, DOS_O_RDWR, DOS_SH_DENY_NONE);
        return h >= 0 && dos_lock(h, 0, 4) == 0;
    });
    ASSERT_TRUE(child.started());
    const int h = dos_open(file, DOS_O_RDWR, DOS_SH_DENY_NONE);
    ASSERT_GE(h, 0) << dos_last_error_text();
    EXPECT_EQ(dos_lock(h, 2, 4), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_LOCK_VIOLATION);
    EXPECT_EQ(dos_lock(h, 4, 4), 0);
    EXPECT_EQ(dos_unlock(h, 4, 4), 0);
    child.release();  // the child's end releases its lock
    EXPECT_EQ(dos_lock(h, 0, 4), 0);
    dos_close(h);
}

// While the record 0..3 is locked, even a deny-write reader is refused. After unlock, the
// deny-write handle still refuses the writer and admits the reader. The deny-all handle still
// refuses the reader after its unlock.
TEST_F(share_test, unlocking_a_record_keeps_the_sharing_lock) {
    // A writer that denies others writing locks and unlocks a record: the
    // range must return to the sharing lock, not become free.
    const int h = dos_open(file, DOS_O_RDWR, DOS_SH_DENY_WRITE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_lock(h, 0, 4), 0);
    EXPECT_EQ(dos_open(file, DOS_O_RDONLY, DOS_SH_DENY_WRITE), -1);  // the record is held exclusively
    EXPECT_EQ(dos_unlock(h, 0, 4), 0);
    EXPECT_EQ(dos_open(file, writer.access, writer.share), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    const int r = dos_open(file, DOS_O_RDONLY, DOS_SH_DENY_WRITE);
    EXPECT_GE(r, 0) << dos_last_error_text();
    dos_close(r);
    dos_close(h);

    const int x = dos_open(file, DOS_O_RDWR, DOS_SH_DENY_ALL);
    ASSERT_GE(x, 0);
    EXPECT_EQ(dos_lock(x, 0, 4), 0);
    EXPECT_EQ(dos_unlock(x, 0, 4), 0);
    EXPECT_EQ(dos_open(file, DOS_O_RDONLY, DOS_SH_DENY_WRITE), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    dos_close(x);
}

// Zero length, negative offset, negative length, and 1+LONG_MAX, which would overflow the end of
// the range, are all refused; the first is checked to give DOS_ERR_INVALID_FUNCTION. A closed
// handle gives DOS_ERR_INVALID_HANDLE.
TEST_F(share_test, invalid_lock_ranges_are_refused) {
    const int h = dos_open(file, DOS_O_RDWR, DOS_SH_DENY_NONE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_lock(h, 0, 0), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_FUNCTION);
    EXPECT_EQ(dos_lock(h, -1, 4), -1);
    EXPECT_EQ(dos_unlock(h, 0, -4), -1);
    EXPECT_EQ(dos_lock(h, 1, LONG_MAX), -1);
    dos_close(h);
    EXPECT_EQ(dos_lock(h, 0, 4), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_HANDLE);
}

// ---- Open failures -----------------------------------------------------------

TEST_F(share_test, open_failures_name_the_path) {
    // Every error text must contain the path as given, including the lower-case path for
    // DOS_O_EXCL. A directory gives DOS_ERR_NOT_REGULAR_FILE for both read and read-write access.
    struct failure_case {
        const char* path;
        unsigned access;
        int error;
    };
    make_host_dir("c/BBS/DIR");
    const failure_case cases[] = {
        {"C:\\BBS\\NONE.CNF", DOS_O_RDONLY, DOS_ERR_FILE_NOT_FOUND},
        {"C:\\NODIR\\MAIN.CNF", DOS_O_RDONLY, DOS_ERR_PATH_NOT_FOUND},
        {"C:\\NODIR\\MAIN.CNF", DOS_O_WRONLY | DOS_O_CREAT, DOS_ERR_PATH_NOT_FOUND},
        {"C:\\BBS\\DIR", DOS_O_RDONLY, DOS_ERR_NOT_REGULAR_FILE},
        {"C:\\BBS\\DIR", DOS_O_RDWR, DOS_ERR_NOT_REGULAR_FILE},
        {"c:\\bbs\\main.cnf", DOS_O_WRONLY | DOS_O_CREAT | DOS_O_EXCL, DOS_ERR_FILE_EXISTS},
        {"Z:\\MAIN.CNF", DOS_O_RDONLY, DOS_ERR_INVALID_DRIVE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos_open(c.path, c.access, DOS_SH_DENY_NONE), -1) << c.path;
        EXPECT_EQ(dos_last_error(), c.error) << c.path << ": " << dos_last_error_text();
        EXPECT_NE(dos_last_error_text().find(c.path), std::string::npos) << dos_last_error_text();
    }
    // A sharing value outside the enum is refused with DOS_ERR_INVALID_FUNCTION.
    EXPECT_EQ(dos_open(file, DOS_O_RDONLY, static_cast<dos_share>(9)), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_FUNCTION);
}

TEST_F(share_test, special_files_are_refused_without_waiting) {
    // A named pipe would block the open until a writer or reader comes; a
    // device such as /dev/zero reads forever. Neither is a file.
    make_host_dir("c/BBS/DIR");
    ASSERT_EQ(::mkfifo(host("c/BBS/PIPE.CNF").c_str(), 0600), 0);
    // The link points to /dev/zero, and the expected text calls it a device, so the open looks at
    // what the link names, not at the link.
    ASSERT_EQ(::symlink("/dev/zero", host("c/BBS/ZERO.CNF").c_str()), 0);
    struct special_case {
        const char* path;
        const char* why;
    };
    const special_case cases[] = {
        {"C:\\BBS\\PIPE.CNF", "C:\\BBS\\PIPE.CNF is a named pipe, not a regular file"},
        {"C:\\BBS\\ZERO.CNF", "C:\\BBS\\ZERO.CNF is a device, not a regular file"},
        {"C:\\BBS\\DIR", "C:\\BBS\\DIR is a directory"},
    };
    const unsigned accesses[] = {DOS_O_RDONLY, DOS_O_WRONLY, DOS_O_RDWR, DOS_O_WRONLY | DOS_O_CREAT | DOS_O_TRUNC,
                                 DOS_O_RDWR | DOS_O_CREAT};
    const dos_share shares[] = {DOS_SH_DENY_WRITE, DOS_SH_DENY_ALL, DOS_SH_DENY_NONE};
    // 3 paths, 5 access sets and 3 sharing modes give 45 runs. Each runs in its own child and must
    // fail with DOS_ERR_NOT_REGULAR_FILE and exactly the expected text.
    for (const auto& c : cases)
        for (unsigned access : accesses)
            for (dos_share share : shares) {
                SCOPED_TRACE(std::string(c.path) + " access " + std::to_string(access) + " share " +
                             std::to_string(share));
                const int result = run_in_child([&] {
                    if (dos_open(c.path, access, share) != -1) return 1;
                    if (dos_last_error() != DOS_ERR_NOT_REGULAR_FILE) return 2;
                    if (dos_last_error_text() != c.why) return 3;
                    return 0;
                }, 5);
                EXPECT_EQ(result, 0);
            }
}

// dos_same_file tells whether the handle's file is the one now at the path. A path of other case
// matches. After the rename, the old name no longer matches, and neither does a new file created
// under it. The new name does match. A closed handle matches nothing.
TEST_F(share_test, same_file_tells_a_renamed_or_replaced_file) {
    const int h = dos_open(file, DOS_O_RDONLY, DOS_SH_DENY_NONE);
    ASSERT_GE(h, 0) << dos_last_error_text();
    EXPECT_TRUE(dos_same_file(h, file));
    EXPECT_TRUE(dos_same_file(h, "c:\\bbs\\main.cnf"));
    ASSERT_EQ(dos_rename(file, "C:\\BBS\\MAIN.CNB"), 0);
    EXPECT_FALSE(dos_same_file(h, file));  // gone
    write_host("c/BBS/MAIN.CNF", "new");
    EXPECT_FALSE(dos_same_file(h, file));  // another file of that name
    EXPECT_TRUE(dos_same_file(h, "C:\\BBS\\MAIN.CNB"));
    dos_close(h);
    EXPECT_FALSE(dos_same_file(h, file));  // closed
}

TEST_F(share_test, handles_are_closed_on_exec) {
    const int h = dos_open(file, DOS_O_RDONLY, DOS_SH_DENY_WRITE);
    ASSERT_GE(h, 0);
    // FD_CLOEXEC on the handle means a program started by exec does not inherit it.
    EXPECT_NE(::fcntl(h, F_GETFD) & FD_CLOEXEC, 0);
    dos_close(h);
}

// Descriptors 0 and 1 are open in the process but were not opened by dos_open, so they are refused
// as DOS_ERR_INVALID_HANDLE, like -1.
TEST_F(share_test, descriptors_not_opened_here_are_invalid_handles) {
    char c;
    EXPECT_EQ(dos_read(0, &c, 1), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_HANDLE);
    EXPECT_EQ(dos_close(1), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_HANDLE);
    EXPECT_EQ(dos_write(-1, "x", 1), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_HANDLE);
}

}  // namespace
