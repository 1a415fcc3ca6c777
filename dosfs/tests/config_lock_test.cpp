// SPDX-License-Identifier: MIT
// The configuration lock: exclusive between programs, the holder's line,
// the wait, a killed holder, and a file system without locks.
#include "dosfs/dosfs_config_lock.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "dosfs/dosfs.h"
#include "dosfs/tests/test_support.h"

namespace {

// Written with a trailing backslash; the second test also uses the form without one, and both must
// name the same lock.
const char* const ctrl = "C:\\BBS\\CTRL\\";

class config_lock_test : public dosfs_test {
protected:
    // The directory must exist on the host before any take, since CONFIG.LCK is created inside it.
    void SetUp() override {
        dosfs_test::SetUp();
        make_host_dir("c/BBS/CTRL");
    }
};

TEST_F(config_lock_test, held_lock_is_busy_for_another_program_which_learns_who_holds_it) {
    child_holder other([] {
        // Static so the lock outlives the lambda; a local would be released by its destructor as
        // soon as the lambda returned.
        static dos_config_lock held;
        return dos_config_lock_take(held, ctrl, "bcon-text import", 0) == DOS_LOCK_HELD;
    });
    ASSERT_TRUE(other.started());
    dos_config_lock lock;
    const auto start = std::chrono::steady_clock::now();
    // A 300 ms wait against a holder that never lets go must give BUSY only after the whole wait
    // has passed, as the next line checks.
    EXPECT_EQ(dos_config_lock_take(lock, ctrl, "bcon", 300), DOS_LOCK_BUSY);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_FALSE(dos_config_lock_held(lock));
    // The busy result still fills in the holder's line: its program name, then its pid and user.
    EXPECT_EQ(lock.holder.rfind("bcon-text import (pid ", 0), 0u) << lock.holder;
    EXPECT_NE(lock.holder.find(", user "), std::string::npos);
    EXPECT_NE(dos_config_lock_busy_text(lock).find("is being changed by bcon-text import"), std::string::npos);

    other.release();
    // Once the other holder lets go, a 1000 ms wait is enough to take the lock.
    EXPECT_EQ(dos_config_lock_take(lock, ctrl, "bcon", 1000), DOS_LOCK_HELD);
    EXPECT_TRUE(dos_config_lock_held(lock));
}

TEST_F(config_lock_test, two_takes_in_one_process_exclude_each_other_like_two_programs) {
    dos_config_lock first, second;
    ASSERT_EQ(dos_config_lock_take(first, "C:\\BBS\\CTRL", "first", 0), DOS_LOCK_HELD);
    // A second take in the same process is refused, so the lock cannot be a per-process lock
    // alone.
    EXPECT_EQ(dos_config_lock_take(second, ctrl, "second", 0), DOS_LOCK_BUSY);
    EXPECT_EQ(second.holder.rfind("first (pid ", 0), 0u);
    dos_config_lock_release(first);
    EXPECT_EQ(dos_config_lock_take(second, ctrl, "second", 0), DOS_LOCK_HELD);
    // After the move only the target holds the lock; the moved-from object reports not held.
    dos_config_lock moved = std::move(second);
    EXPECT_TRUE(dos_config_lock_held(moved));
    EXPECT_FALSE(dos_config_lock_held(second));
}

TEST_F(config_lock_test, a_holder_that_finishes_within_the_wait_is_waited_for) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dos_config_lock held;
        const char ok = dos_config_lock_take(held, ctrl, "short", 0) == DOS_LOCK_HELD ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        ::usleep(300 * 1000);
        ::_exit(0);
    }
    char ok = 'n';
    // The parent waits on the pipe so that it asks for the lock only after the child holds it.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    dos_config_lock lock;
    // The child keeps the lock about 300 ms and then exits, well inside the 5000 ms wait.
    EXPECT_EQ(dos_config_lock_take(lock, ctrl, "waiter", 5000), DOS_LOCK_HELD);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(config_lock_test, a_killed_holder_never_blocks) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dos_config_lock held;
        if (dos_config_lock_take(held, ctrl, "doomed", 0) != DOS_LOCK_HELD) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    dos_config_lock lock;
    // Polls for up to 200 × 10 ms = 2 s until the child holds the lock, so the kill below hits a
    // holder and not a child that has not taken it yet.
    for (int i = 0; i < 200 && dos_config_lock_take(lock, ctrl, "probe", 0) == DOS_LOCK_HELD; ++i) {
        dos_config_lock_release(lock);
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child never released the lock; its death alone must free it.
    EXPECT_EQ(dos_config_lock_take(lock, ctrl, "next", 0), DOS_LOCK_HELD);
}

TEST_F(config_lock_test, lock_file_takes_the_directory_permissions) {
    ::chmod(host("c/BBS/CTRL").c_str(), 0770);
    dos_config_lock lock;
    ASSERT_EQ(dos_config_lock_take(lock, ctrl, "bcon", 0), DOS_LOCK_HELD);
    struct stat st {};
    ASSERT_EQ(::stat(host("c/BBS/CTRL/CONFIG.LCK").c_str(), &st), 0);
    // Directory 0770 gives lock file 0660: the same read and write bits, without execute.
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_EQ(read_host("c/BBS/CTRL/CONFIG.LCK").rfind("bcon (pid ", 0), 0u);
}

TEST_F(config_lock_test, failures_and_a_file_system_without_locks) {
    dos_config_lock lock;
    // An unknown drive fails before any file is touched.
    EXPECT_EQ(dos_config_lock_take(lock, "Q:\\CTRL\\", "bcon", 0), DOS_LOCK_FAILED);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_DRIVE);
    EXPECT_EQ(dos_config_lock_take(lock, "C:\\NOWHERE\\", "bcon", 0), DOS_LOCK_FAILED);
    EXPECT_NE(dos_last_error_text().find("CONFIG.LCK"), std::string::npos);

    dos_test_config_lock_unsupported(true);
    // Unsupported is reported at once, even with a 1000 ms wait, and leaves the lock not held.
    EXPECT_EQ(dos_config_lock_take(lock, ctrl, "bcon", 1000), DOS_LOCK_UNSUPPORTED);
    dos_test_config_lock_unsupported(false);
    EXPECT_FALSE(dos_config_lock_held(lock));
    EXPECT_NE(dos_config_lock_unsupported_text(ctrl).find("keeps no locks"), std::string::npos);
}

}  // namespace
