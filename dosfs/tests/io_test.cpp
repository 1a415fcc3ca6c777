// SPDX-License-Identifier: MIT
// Reading, writing, seeking, sizes, flushing, closing, file dates and the
// fault-injection hooks.
#include "dosfs/dosfs.h"
#include "dosfs/tests/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace {

// DOS path used by most tests here. Its host file is c/ctrl/DATA.BIN, in the directory SetUp
// creates.
const char* const file = "C:\\CTRL\\DATA.BIN";

class io_test : public dosfs_test {
protected:
    void SetUp() override {
        dosfs_test::SetUp();
        make_host_dir("c/ctrl");
    }
    // Both fault hooks get 0 before the base teardown, so a failure armed by one test cannot
    // strike a write or close in the next test.
    void TearDown() override {
        dos_test_fail_nth_write(0);
        dos_test_fail_nth_close(0);
        dosfs_test::TearDown();
    }
    // Opens read-write with deny-all sharing, creating the file or emptying it. Returns the
    // handle, or a negative value on failure.
    int create(const char* path = file) {
        return dos_open(path, DOS_O_RDWR | DOS_O_CREAT | DOS_O_TRUNC, DOS_SH_DENY_ALL);
    }
};

// Trace: after 11 bytes the position is 11. Seeking to 6 and reading 5 gives "WORLD". SEEK_END -5
// gives 11-5 = 6. SEEK_CUR -3 from 6 gives 3. Asking for 32 bytes from 3 returns the 8 left, "LO
// WORLD".
TEST_F(io_test, write_seek_read_round_trip) {
    const int h = create();
    ASSERT_GE(h, 0) << dos_last_error_text();
    EXPECT_EQ(dos_write(h, "HELLO WORLD", 11), 11);
    EXPECT_EQ(dos_file_length(h), 11);
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_CUR), 11);
    EXPECT_EQ(dos_seek(h, 6, DOS_SEEK_SET), 6);
    char buf[32] = {};
    EXPECT_EQ(dos_read(h, buf, 5), 5);
    EXPECT_STREQ(buf, "WORLD");
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 0);  // at the end: nothing, no error
    EXPECT_EQ(dos_seek(h, -5, DOS_SEEK_END), 6);
    EXPECT_EQ(dos_seek(h, -3, DOS_SEEK_CUR), 3);
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 8);  // a short read is not an error
    EXPECT_STREQ(buf, "LO WORLD");
    // A seek that would land before the start fails. An origin outside the enum also fails, and it
    // is the case checked to report DOS_ERR_INVALID_FUNCTION.
    EXPECT_EQ(dos_seek(h, -1, DOS_SEEK_SET), -1);
    EXPECT_EQ(dos_seek(h, 0, static_cast<dos_seek_origin>(7)), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_FUNCTION);
    EXPECT_EQ(dos_flush(h), 0);
    EXPECT_EQ(dos_close(h), 0);
    // The new file was created with the name as given.
    EXPECT_EQ(read_host("c/ctrl/DATA.BIN"), "HELLO WORLD");
}

// An existing host file whose name differs only in case is reused. The write lands in data.bin,
// and no second file DATA.BIN appears beside it.
TEST_F(io_test, existing_file_is_found_whatever_the_case) {
    write_host("c/ctrl/data.bin", "old");
    const int h = dos_open(file, DOS_O_WRONLY | DOS_O_CREAT | DOS_O_TRUNC, DOS_SH_DENY_ALL);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "new", 3), 3);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(read_host("c/ctrl/data.bin"), "new");
    EXPECT_FALSE(host_exists("c/ctrl/DATA.BIN"));
}

// DOS_O_APPEND writes after the existing "abc". DOS_O_TRUNC without DOS_O_CREAT empties an
// existing file when it is opened.
TEST_F(io_test, append_and_truncate_flags) {
    write_host("c/ctrl/DATA.BIN", "abc");
    int h = dos_open(file, DOS_O_WRONLY | DOS_O_APPEND, DOS_SH_DENY_ALL);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "def", 3), 3);
    dos_close(h);
    EXPECT_EQ(read_host("c/ctrl/DATA.BIN"), "abcdef");
    h = dos_open(file, DOS_O_WRONLY | DOS_O_TRUNC, DOS_SH_DENY_ALL);
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_EQ(read_host("c/ctrl/DATA.BIN"), "");
}

// Trace: 10 bytes, cut to 4, leave "0123". Growing to 8 appends four zero bytes. A negative length
// is refused with DOS_ERR_INVALID_FUNCTION. The expected string gets an explicit length of 8,
// because a plain literal would stop at the first NUL.
TEST_F(io_test, truncate_shrinks_and_grows_with_zeros) {
    const int h = create();
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "0123456789", 10), 10);
    EXPECT_EQ(dos_truncate(h, 4), 0);
    EXPECT_EQ(dos_file_length(h), 4);
    EXPECT_EQ(dos_truncate(h, 8), 0);
    EXPECT_EQ(dos_file_length(h), 8);
    EXPECT_EQ(dos_truncate(h, -1), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_FUNCTION);
    dos_close(h);
    EXPECT_EQ(read_host("c/ctrl/DATA.BIN"), std::string("0123\0\0\0\0", 8));
}

// With the hook set to 2, only the second write fails. "A" succeeds. "B" fails with
// DOS_ERR_WRITE_FAULT, and the text names the DOS path. "C" succeeds again. The file holding "AC"
// shows the failed write stored nothing.
TEST_F(io_test, nth_write_fails_once) {
    const int h = create();
    ASSERT_GE(h, 0);
    dos_test_fail_nth_write(2);
    EXPECT_EQ(dos_write(h, "A", 1), 1);
    EXPECT_EQ(dos_write(h, "B", 1), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_WRITE_FAULT);
    EXPECT_NE(dos_last_error_text().find(file), std::string::npos) << dos_last_error_text();
    EXPECT_EQ(dos_write(h, "C", 1), 1);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(read_host("c/ctrl/DATA.BIN"), "AC");
}

// A failed close still ends the handle. The host descriptor is gone, later calls get
// DOS_ERR_INVALID_HANDLE, and the deny-all sharing lock is released, so a new deny-all open
// succeeds.
TEST_F(io_test, nth_close_fails_but_releases_the_handle) {
    int h = create();
    ASSERT_GE(h, 0);
    dos_test_fail_nth_close(1);
    EXPECT_EQ(dos_close(h), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_WRITE_FAULT);
    // The handle value is passed to fcntl as a host descriptor. -1 here means no such descriptor
    // is open any more.
    EXPECT_EQ(::fcntl(h, F_GETFD), -1);  // the descriptor is closed all the same
    char c;
    EXPECT_EQ(dos_read(h, &c, 1), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_HANDLE);
    // Its sharing lock went with it.
    h = dos_open(file, DOS_O_RDWR, DOS_SH_DENY_ALL);
    ASSERT_GE(h, 0) << dos_last_error_text();

    // Flushes and closes count together.
    dos_test_fail_nth_close(2);
    EXPECT_EQ(dos_flush(h), 0);
    EXPECT_EQ(dos_flush(h), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_WRITE_FAULT);
    EXPECT_EQ(dos_close(h), 0);
}

// Runs in a child so that the file size limit and the ignored SIGXFSZ stay out of the test
// process. Ignoring the signal makes an over-limit write return an error instead of killing the
// child. Exit codes 1 to 5 name the step that failed, and 0 means every check passed.
TEST_F(io_test, full_disk_is_reported) {
    // A file size limit makes the host refuse the write as a full disk would.
    const int failed = run_in_child([] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The 8192-byte write below is twice this limit, so it cannot complete. It must come back
        // as -1 with DOS_ERR_DISK_FULL and the file named, not as a short count.
        struct rlimit limit = {4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
        const int h = dos_open(file, DOS_O_RDWR | DOS_O_CREAT | DOS_O_TRUNC, DOS_SH_DENY_ALL);
        if (h < 0) return 2;
        static char block[8192];
        if (dos_write(h, block, sizeof block) != -1) return 3;
        if (dos_last_error() != DOS_ERR_DISK_FULL) return 4;
        if (dos_last_error_text().find(file) == std::string::npos) return 5;
        dos_close(h);
        return 0;
    }, 10);
    EXPECT_EQ(failed, 0);
}

// Packs DOS stamps: date = (year-1980)<<9 | month<<5 | day, and time = hour<<11 | minute<<5 |
// second/2, so odd seconds lose one. For example, 2024-02-29 13:45:58 gives date 22528+64+29 =
// 22621 and time 26624+1440+29 = 28093. No range check is made, so invalid fields can be built on
// purpose.
dos_ftime make_ftime(int year, int month, int day, int hour, int minute, int second) {
    return dos_ftime{static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day),
                     static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2))};
}

// The values cover the first DOS day, a leap day, a year end, and 2107, whose year field is 127,
// the largest that 7 bits hold. Each value is read back by handle and also through a path of other
// case.
TEST_F(io_test, file_date_round_trip) {
    const dos_ftime values[] = {
        make_ftime(1980, 1, 1, 0, 0, 0),
        make_ftime(2024, 2, 29, 13, 45, 58),
        make_ftime(1999, 12, 31, 23, 59, 58),
        make_ftime(2107, 12, 31, 23, 59, 58),
    };
    const int h = create();
    ASSERT_GE(h, 0);
    for (const dos_ftime& v : values) {
        ASSERT_EQ(dos_set_ftime(h, v), 0) << dos_last_error_text();
        dos_ftime got{};
        EXPECT_EQ(dos_get_ftime(h, &got), 0);
        EXPECT_EQ(got.date, v.date);
        EXPECT_EQ(got.time, v.time);
        got = {};
        EXPECT_EQ(dos_get_ftime_path("c:\\CTRL\\data.bin", &got), 0);
        EXPECT_EQ(got.date, v.date);
        EXPECT_EQ(got.time, v.time);
    }
    // Month 13, day 0 and hour 24 each fit their bit fields but are out of range, so dos_set_ftime
    // refuses them.
    EXPECT_EQ(dos_set_ftime(h, make_ftime(2000, 13, 1, 0, 0, 0)), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_FUNCTION);
    EXPECT_EQ(dos_set_ftime(h, make_ftime(2000, 1, 0, 0, 0, 0)), -1);
    EXPECT_EQ(dos_set_ftime(h, make_ftime(2000, 1, 1, 24, 0, 0)), -1);
    dos_close(h);
}

// The modification time is set to 365 days after the epoch, which is before the DOS range, so the
// read reports 1980-01-01 with time 0. UTIME_OMIT leaves the access time as it was.
TEST_F(io_test, dates_before_1980_are_clamped) {
    write_host("c/ctrl/OLD.TXT", "x");
    struct timespec times[2] = {{0, UTIME_OMIT}, {86400 * 365, 0}};  // 1971
    ASSERT_EQ(::utimensat(AT_FDCWD, host("c/ctrl/OLD.TXT").c_str(), times, 0), 0);
    dos_ftime got{};
    ASSERT_EQ(dos_get_ftime_path("C:\\CTRL\\OLD.TXT", &got), 0);
    EXPECT_EQ(got.date, make_ftime(1980, 1, 1, 0, 0, 0).date);
    EXPECT_EQ(got.time, 0);
}

}  // namespace
