// SPDX-License-Identifier: MIT
// Message base header and status: creation, checks, updates, locks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dosfs/dosfs.h"
#include "xmb/xmb.h"

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

namespace {

// A clock that only moves when the code under test pauses.
uint64_t fake_now = 0;
// Counts pause calls, so a test can tell a wait that pauses from one that spins.
unsigned fake_pauses = 0;
uint64_t fake_now_ms() { return fake_now; }
// Each pause advances fake time by exactly its length, so long waits finish at once while their
// total stays measurable.
void fake_pause_ms(unsigned ms) {
    fake_now += ms;
    ++fake_pauses;
}
// Installed by xmb_set_clock in SetUp; the first member reads the time and the second pauses.
const xmb_clock fake_clock = {fake_now_ms, fake_pause_ms};

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the file or cuts it to the new contents; an empty vector leaves an empty file.
void write_file(const std::string& path, const bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Little-endian, low byte first; for example, le16(0x0110) is {0x10, 0x01}.
bytes le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// a is taken by value, so the result is a new vector and neither operand changes.
bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Header file bytes: signature, version, length, then a status record.
bytes header_bytes(uint16_t version, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t crcs,
                   uint32_t msgs, uint16_t age, uint16_t v4) {
    // A 4-byte signature, a 16-bit version and a 16-bit length of 32 make the first 8 bytes. A
    // 24-byte status follows: v1, v2, v3, crcs and msgs as 32-bit values, then age and v4 as
    // 16-bit values, for 32 bytes in all.
    return bytes{'X', 'M', 'B', 0x1A} + le16(version) + le16(32) + le32(v1) + le32(v2) + le32(v3) +
           le32(crcs) + le32(msgs) + le16(age) + le16(v4);
}

class XmbTest : public ::testing::Test {
protected:
    // Each test gets its own fresh directory. The base path has no extension, and each file is
    // named by appending one. Fake time starts at 1000000, and waits are measured from fake_now.
    void SetUp() override {
        char tmpl[] = "/tmp/xmbtestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        base = dir + "/GENERAL";
        snprintf(xmb_base_path, sizeof xmb_base_path, "%s", base.c_str());
        fake_now = 1000000;
        fake_pauses = 0;
        xmb_set_clock(&fake_clock);
    }
    void TearDown() override {
        // Closing first releases the base's handles and locks before the directory goes. The real
        // clock and normal writes are then restored for the next test.
        xmb_close();
        xmb_set_clock(nullptr);
        dos_test_fail_nth_write(0);
        fs::remove_all(dir);
    }
    std::string file(const char* ext) const { return base + ext; }
    bool exists(const char* ext) const { return fs::exists(file(ext)); }

    std::string dir;
    std::string base;
};

TEST_F(XmbTest, NewBaseIsCreatedWithTheLimits) {
    // Leftovers of an earlier base of the same name that hold no message
    // are removed or emptied.
    write_file(file(".XDT"), bytes());
    write_file(file(".XID"), bytes());
    write_file(file(".XDA"), bytes(10, 1));
    write_file(file(".XHA"), bytes(10, 1));
    write_file(file(".XCH"), bytes(10, 1));

    // crcs 200, msgs 500 and age 60 for a sub-board (only_if_changed true).
    xmb_update_result r = xmb_update_base(200, 500, 60, true);
    EXPECT_EQ(r.action, XMB_ACTION_NONE);
    EXPECT_TRUE(r.created);
    // A new header holds 0 for v1, v2 and v4, 32 for v3, and the given limits.
    EXPECT_EQ(read_file(file(".XHD")), header_bytes(0x0110, 0, 0, 32, 200, 500, 60, 0));
    EXPECT_EQ(fs::file_size(file(".XDT")), 0u);
    EXPECT_EQ(fs::file_size(file(".XID")), 0u);
    EXPECT_FALSE(exists(".XDA"));
    EXPECT_FALSE(exists(".XHA"));
    EXPECT_FALSE(exists(".XCH"));
}

// A base whose header file is missing or empty but whose data or index file
// holds bytes has lost its header, not its messages: making it a new base
// would empty it. It is left exactly as found (no header file is left
// behind where there was none) and the reason names the sizes.
TEST_F(XmbTest, AHeaderlessBaseHoldingMessagesIsLeftAlone) {
    struct headerless_case {
        const char* what;
        bool header_present;  // an empty header file (else none)
        size_t data, index;
    } cases[] = {
        {"missing header, data and index", false, 50000, 4000},
        {"empty header, data and index", true, 50000, 4000},
        {"missing header, data only", false, 50000, 0},
        {"empty header, index only", true, 0, 4000},
    };
    for (const headerless_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty directory, so no file of the previous case remains.
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (c.header_present) write_file(file(".XHD"), bytes());
        write_file(file(".XDT"), bytes(c.data, 0x44));
        write_file(file(".XID"), bytes(c.index, 0x49));
        // This XCH file holds bytes and must survive, unlike the one removed when a base is new.
        write_file(file(".XCH"), bytes(3, 0x33));
        const xmb_update_result r = xmb_update_base(200, 500, 60, true);
        EXPECT_EQ(r.action, XMB_ACTION_CREATE);
        EXPECT_EQ(r.result, XMB_CREATE_DATA_PRESENT);
        EXPECT_FALSE(r.created);
        EXPECT_NE(r.reason.find("data file " + std::to_string(c.data) + " bytes, index file " +
                                std::to_string(c.index) + " bytes"),
                  std::string::npos)
            << r.reason;
        EXPECT_NE(r.reason.find(c.header_present ? "is empty" : "is missing"), std::string::npos) << r.reason;
        EXPECT_EQ(read_file(file(".XDT")), bytes(c.data, 0x44));
        EXPECT_EQ(read_file(file(".XID")), bytes(c.index, 0x49));
        EXPECT_TRUE(exists(".XCH"));
        EXPECT_EQ(exists(".XHD"), c.header_present);
        EXPECT_EQ(dos_last_error(), DOS_OK) << "no older reason is shown with it";
    }
}

TEST_F(XmbTest, OpenCreatesTheThreeFilesOfAMissingBase) {
    ASSERT_EQ(xmb_open(10), XMB_OK);
    // The header file made by this open is empty, so its length reads 0.
    EXPECT_EQ(xmb_header_length(), 0);
    xmb_close();
    EXPECT_TRUE(exists(".XHD"));
    EXPECT_TRUE(exists(".XDT"));
    EXPECT_TRUE(exists(".XID"));
}

struct update_case {
    const char* name;
    // Bytes past the first 32 act as message headers and must survive any rewrite.
    bytes header_before;     // contents of the header file (after its first 32 bytes too)
    bool only_if_changed;    // sub-board (true) or e-mail base (false)
    uint32_t crcs, msgs;
    uint16_t age;
    int action;              // expected report
    int result;
    bool written;
    bytes header_after;      // empty: unchanged
};

class XmbUpdateTest : public XmbTest, public ::testing::WithParamInterface<update_case> {};

TEST_P(XmbUpdateTest, StatusIsBroughtInLine) {
    const update_case& c = GetParam();
    write_file(file(".XHD"), c.header_before);
    // Data and XCH files with bytes are given, so the test can show that an update leaves them
    // untouched.
    write_file(file(".XDT"), bytes(7, 0x33));
    write_file(file(".XCH"), bytes(3, 0x33));

    xmb_update_result r = xmb_update_base(c.crcs, c.msgs, c.age, c.only_if_changed);
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.written, c.written);
    EXPECT_FALSE(r.created);
    // A reason is given exactly when an action failed.
    EXPECT_EQ(r.reason.empty(), c.action == XMB_ACTION_NONE) << "every failure says why: " << r.reason;
    EXPECT_EQ(read_file(file(".XHD")), c.header_after.empty() ? c.header_before : c.header_after);
    // An update never touches the messages.
    EXPECT_EQ(read_file(file(".XDT")), bytes(7, 0x33));
    EXPECT_TRUE(exists(".XCH"));
}

// Bytes after the status record that every rewrite must keep unchanged.
const bytes tail = {9, 8, 7, 6, 5};

// n must not exceed b.size().
bytes first_bytes(const bytes& b, size_t n) { return bytes(b.begin(), b.begin() + n); }  // message headers after the status record

// The name function turns each case's name into its test name, so names must stay valid gtest
// identifiers. The cases cover unchanged limits (no write), changed ones (other values and tail
// kept), mail bases (always written), version 0x0200 (accepted), 0x010F or a bad signature
// (refused when opening), and files shorter than 32 bytes (refused when reading).
INSTANTIATE_TEST_SUITE_P(
    Cases, XmbUpdateTest,
    ::testing::Values(
        update_case{"SameLimitsNoWrite", header_bytes(0x0110, 11, 22, 33, 100, 200, 30, 44) + tail,
                    true, 100, 200, 30, XMB_ACTION_NONE, 0, false, {}},
        update_case{"ChangedLimitsKeepOtherValues",
                    header_bytes(0x0110, 11, 22, 33, 100, 200, 30, 44) + tail, true, 101, 202, 31,
                    XMB_ACTION_NONE, 0, true,
                    header_bytes(0x0110, 11, 22, 33, 101, 202, 31, 44) + tail},
        update_case{"OnlyAgeChanged", header_bytes(0x0110, 1, 2, 3, 100, 200, 30, 4), true, 100,
                    200, 0, XMB_ACTION_NONE, 0, true, header_bytes(0x0110, 1, 2, 3, 100, 200, 0, 4)},
        update_case{"MailBaseAlwaysRewritten", header_bytes(0x0110, 1, 2, 3, 100, 5000, 30, 4),
                    false, 100, 5000, 30, XMB_ACTION_NONE, 0, true,
                    header_bytes(0x0110, 1, 2, 3, 100, 5000, 30, 4)},
        update_case{"NewerVersionAccepted", header_bytes(0x0200, 0, 0, 32, 1, 1, 1, 0), true, 2, 2,
                    2, XMB_ACTION_NONE, 0, true, header_bytes(0x0200, 0, 0, 32, 2, 2, 2, 0)},
        update_case{"BadSignatureUntouched",
                    bytes{'X', 'M', 'C', 0x1A} + le16(0x0110) + le16(32) + bytes(24, 0), true, 5, 5,
                    5, XMB_ACTION_OPEN, XMB_BAD_SIGNATURE, false, {}},
        update_case{"OldVersionUntouched", header_bytes(0x010F, 0, 0, 32, 1, 1, 1, 0), true, 5, 5,
                    5, XMB_ACTION_OPEN, XMB_OLD_VERSION, false, {}},
        // Short header files: accepted by the open without checks, then the
        // status read comes up short.
        update_case{"OneByteHeader", bytes{'X'}, true, 5, 5, 5, XMB_ACTION_READ, 1, false, {}},
        update_case{"SevenByteHeader", bytes{'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'}, true, 5, 5, 5,
                    XMB_ACTION_READ, 1, false, {}},
        update_case{"EightByteHeader", bytes{'X', 'M', 'B', 0x1A} + le16(0x0110) + le16(32), true,
                    5, 5, 5, XMB_ACTION_READ, 1, false, {}},
        update_case{"StatusCutShort", first_bytes(header_bytes(0x0110, 0, 0, 32, 1, 1, 1, 0), 31),
                    false, 5, 5, 5, XMB_ACTION_READ, 1, false, {}}),
    [](const ::testing::TestParamInfo<update_case>& info) { return std::string(info.param.name); });

TEST_F(XmbTest, BadSignatureOpensNoOtherFile) {
    // At 32 bytes the file is long enough to be checked, but its signature is wrong.
    write_file(file(".XHD"), bytes(32, 0));
    EXPECT_EQ(xmb_open(10), XMB_BAD_SIGNATURE);
    EXPECT_FALSE(exists(".XDT"));
    EXPECT_FALSE(exists(".XID"));
    // The lock taken for the check is gone with the handle.
    int h = dos_open(file(".XHD"), DOS_O_RDWR, DOS_SH_DENY_NONE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_lock(h, 0, 32), 0);
    dos_close(h);
}

TEST_F(XmbTest, OpenFailuresCloseWhatWasOpened) {
    // A directory in place of a file cannot be opened as one.
    struct open_case {
        const char* blocked;
        int result;
    };
    for (const open_case& c : {open_case{".XHD", XMB_OPEN_HEADER_FAILED},
                               open_case{".XDT", XMB_OPEN_DATA_FAILED},
                               open_case{".XID", XMB_OPEN_INDEX_FAILED}}) {
        SCOPED_TRACE(c.blocked);
        fs::remove_all(dir);
        // A directory takes the place of one file while the others are absent, so each case fails
        // at a different step.
        fs::create_directories(file(c.blocked));
        EXPECT_EQ(xmb_open(10), c.result);
        // A length of -1 means no header file is held open.
        EXPECT_EQ(xmb_header_length(), -1);  // nothing left open
        xmb_update_result r = xmb_update_base(1, 2, 3, true);
        EXPECT_EQ(r.action, XMB_ACTION_OPEN);
        EXPECT_EQ(r.result, c.result);
        EXPECT_NE(r.reason.find("directory"), std::string::npos) << r.reason;
    }
}

TEST_F(XmbTest, MissingDirectoryIsAnOpeningFailure) {
    snprintf(xmb_base_path, sizeof xmb_base_path, "%s/NOSUCH/GENERAL", dir.c_str());
    xmb_update_result r = xmb_update_base(1, 2, 3, true);
    EXPECT_EQ(r.action, XMB_ACTION_OPEN);
    EXPECT_EQ(r.result, XMB_OPEN_HEADER_FAILED);
}

TEST_F(XmbTest, LockHeldByAnotherNodeTimesOutWhileOpening) {
    const bytes before = header_bytes(0x0110, 0, 0, 32, 1, 1, 1, 0);
    write_file(file(".XHD"), before);
    int other = dos_open(file(".XHD"), DOS_O_RDWR, DOS_SH_DENY_NONE);
    ASSERT_GE(other, 0);
    // The other node's lock on bytes 0-31 makes the open's lock attempts fail until the time-out.
    ASSERT_EQ(dos_lock(other, 0, 32), 0);

    const uint64_t start = fake_now;
    xmb_update_result r = xmb_update_base(5, 5, 5, true);
    EXPECT_EQ(r.action, XMB_ACTION_OPEN);
    EXPECT_EQ(r.result, XMB_LOCK_TIMEOUT);
    // Ten seconds of retries, pausing between attempts rather than spinning.
    EXPECT_GE(fake_now - start, 10000u);
    // The upper bound lets the last pause carry the wait past 10 seconds by less than two retry
    // pauses.
    EXPECT_LT(fake_now - start, 10000u + 2 * XMB_LOCK_RETRY_PAUSE_MS);
    EXPECT_GT(fake_pauses, 0u);
    EXPECT_EQ(read_file(file(".XHD")), before);
    dos_close(other);
}

TEST_F(XmbTest, LockTimeOutAndRelease) {
    write_file(file(".XHD"), header_bytes(0x0110, 0, 0, 32, 1, 1, 1, 0));
    ASSERT_EQ(xmb_open(10), XMB_OK);
    int other = dos_open(file(".XHD"), DOS_O_RDWR, DOS_SH_DENY_NONE);
    ASSERT_GE(other, 0);
    ASSERT_EQ(dos_lock(other, 0, 32), 0);
    const uint64_t start = fake_now;
    // The 30-second wait passes in fake time, checked by the elapsed fake milliseconds.
    EXPECT_EQ(xmb_lock_header(30), -1);
    EXPECT_GE(fake_now - start, 30000u);
    EXPECT_EQ(xmb_lock_header(0), -1);  // a single attempt
    // While the other node holds the lock, creation is refused too.
    EXPECT_EQ(xmb_create(1, 2, 3, 1), XMB_CREATE_LOCK_FAILED);
    ASSERT_EQ(dos_unlock(other, 0, 32), 0);

    EXPECT_EQ(xmb_lock_header(30), 0);
    // Once we hold bytes 0-31, the other handle's lock on them fails.
    EXPECT_NE(dos_lock(other, 0, 32), 0);  // ours now
    xmb_unlock_header();
    EXPECT_EQ(dos_lock(other, 0, 32), 0);
    dos_unlock(other, 0, 32);

    // A lock still held when the base is closed is released.
    EXPECT_EQ(xmb_lock_header(30), 0);
    xmb_close();
    // The other handle can lock the bytes again, so closing released our lock.
    EXPECT_EQ(dos_lock(other, 0, 32), 0);
    dos_close(other);
}

// The header lock covers bytes 0 to 31 and nothing beyond: another node's
// lock on any of those bytes keeps it out, one on byte 32 does not.
TEST_F(XmbTest, HeaderLockCoversBytes0To31) {
    struct range_case {
        long offset, length;
        int expected;
    };
    write_file(file(".XHD"), header_bytes(0x0110, 0, 0, 32, 1, 1, 1, 0) + tail);
    ASSERT_EQ(xmb_open(10), XMB_OK);
    int other = dos_open(file(".XHD"), DOS_O_RDWR, DOS_SH_DENY_NONE);
    ASSERT_GE(other, 0);
    // Ranges that overlap bytes 0-31 at the start, at the end or across the middle must keep the
    // lock out. Ranges from byte 32 onward must not.
    for (const range_case& c : {range_case{0, 1, -1}, range_case{31, 1, -1},
                                range_case{8, 24, -1}, range_case{32, 1, 0},
                                range_case{33, 100, 0}}) {
        SCOPED_TRACE(c.offset);
        ASSERT_EQ(dos_lock(other, c.offset, c.length), 0);
        EXPECT_EQ(xmb_lock_header(1), c.expected);
        // Unlocking after each attempt keeps a lock that was taken from carrying over into the
        // next case.
        xmb_unlock_header();
        ASSERT_EQ(dos_unlock(other, c.offset, c.length), 0);
    }
    dos_close(other);
}

// The update waits 30 seconds for the header lock and reports the time-out
// with its own action code. A header file under 8 bytes is opened without
// the lock, so the update's own wait is the one that runs out.
TEST_F(XmbTest, UpdateWaits30SecondsForTheHeaderLock) {
    // A 3-byte header is under 8 bytes, so the open takes no lock and the update's own 30-second
    // wait runs out.
    write_file(file(".XHD"), bytes{'X', 'M', 'B'});
    int other = dos_open(file(".XHD"), DOS_O_RDWR, DOS_SH_DENY_NONE);
    ASSERT_GE(other, 0);
    ASSERT_EQ(dos_lock(other, 0, 32), 0);
    const uint64_t start = fake_now;
    xmb_update_result r = xmb_update_base(5, 5, 5, true);
    EXPECT_EQ(r.action, XMB_ACTION_LOCK);
    EXPECT_EQ(r.result, -1);
    EXPECT_GE(fake_now - start, 30000u);
    EXPECT_LT(fake_now - start, 30000u + 2 * XMB_LOCK_RETRY_PAUSE_MS);
    // The update closed the base again after the failed lock.
    EXPECT_EQ(xmb_header_length(), -1);  // closed again
    EXPECT_EQ(read_file(file(".XHD")), (bytes{'X', 'M', 'B'}));
    dos_close(other);
}

TEST_F(XmbTest, LockOnTheRealClockWaitsTheWholeTime) {
    // With no fake clock, the one-second wait runs on the real monotonic time rather than on
    // fake_now.
    xmb_set_clock(nullptr);
    write_file(file(".XHD"), header_bytes(0x0110, 0, 0, 32, 1, 1, 1, 0));
    ASSERT_EQ(xmb_open(10), XMB_OK);
    int other = dos_open(file(".XHD"), DOS_O_RDWR, DOS_SH_DENY_NONE);
    ASSERT_GE(other, 0);
    ASSERT_EQ(dos_lock(other, 0, 32), 0);
    EXPECT_EQ(xmb_lock_header(1), -1);
    dos_close(other);
}

TEST_F(XmbTest, GetAndPutStatus) {
    write_file(file(".XHD"), header_bytes(0x0110, 1, 2, 3, 4, 5, 6, 7) + tail);
    ASSERT_EQ(xmb_open(10), XMB_OK);
    xmb_status s{};
    ASSERT_EQ(xmb_get_status(&s), 0);
    EXPECT_EQ(s.status_value_1, 1u);
    EXPECT_EQ(s.status_value_2, 2u);
    EXPECT_EQ(s.status_value_3, 3u);
    EXPECT_EQ(s.max_crcs, 4u);
    EXPECT_EQ(s.max_msgs, 5u);
    EXPECT_EQ(s.max_age, 6u);
    EXPECT_EQ(s.status_value_4, 7u);
    // 0xA1B2C3D4 has four distinct bytes that show their order in the file, and 0xFFFF is the
    // largest 16-bit age.
    s.max_msgs = 0xA1B2C3D4;
    s.max_age = 0xFFFF;
    ASSERT_EQ(xmb_put_status(s), 0);
    // Written at once: another reader sees it before the close.
    EXPECT_EQ(read_file(file(".XHD")),
              header_bytes(0x0110, 1, 2, 3, 4, 0xA1B2C3D4, 0xFFFF, 7) + tail);
    xmb_close();
    EXPECT_EQ(xmb_get_status(&s), 1);  // nothing open
}

TEST_F(XmbTest, FailedStatusWriteIsReported) {
    write_file(file(".XHD"), header_bytes(0x0110, 1, 2, 3, 4, 5, 6, 7));
    // The first write, here the status write, fails; the header must stay as it was.
    dos_test_fail_nth_write(1);
    xmb_update_result r = xmb_update_base(9, 9, 9, true);
    dos_test_fail_nth_write(0);
    EXPECT_EQ(r.action, XMB_ACTION_WRITE);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(read_file(file(".XHD")), header_bytes(0x0110, 1, 2, 3, 4, 5, 6, 7));
}

TEST_F(XmbTest, FailedCreationIsReported) {
    // With no base files present, the update creates a base, and the first write of that creation
    // fails.
    dos_test_fail_nth_write(1);
    xmb_update_result r = xmb_update_base(9, 9, 9, true);
    dos_test_fail_nth_write(0);
    EXPECT_EQ(r.action, XMB_ACTION_CREATE);
    EXPECT_EQ(r.result, XMB_CREATE_WRITE_FAILED);
    EXPECT_FALSE(r.created);
}

TEST_F(XmbTest, CreateOverAnExistingBaseUnderTheLock) {
    write_file(file(".XHD"), header_bytes(0x0110, 7, 7, 7, 7, 7, 7, 7) + tail);
    // An index holding bytes, to show that creation empties it.
    write_file(file(".XID"), bytes(12, 1));
    ASSERT_EQ(xmb_open(10), XMB_OK);
    // The base is open while it is created anew. The header takes the new-base layout with crcs 1,
    // msgs 2 and age 3, and the tail is dropped, so the file is exactly 32 bytes.
    ASSERT_EQ(xmb_create(1, 2, 3, 30), 0);
    xmb_close();
    EXPECT_EQ(read_file(file(".XHD")), header_bytes(0x0110, 0, 0, 32, 1, 2, 3, 0));
    EXPECT_EQ(fs::file_size(file(".XID")), 0u);
}

TEST(XmbActionWord, EveryActionHasItsWord) {
    EXPECT_STREQ(xmb_action_word(XMB_ACTION_OPEN), "opening");
    EXPECT_STREQ(xmb_action_word(XMB_ACTION_READ), "reading");
    EXPECT_STREQ(xmb_action_word(XMB_ACTION_WRITE), "writing");
    EXPECT_STREQ(xmb_action_word(XMB_ACTION_CREATE), "creating");
    EXPECT_STREQ(xmb_action_word(XMB_ACTION_LOCK), "locking");
    // Any code outside the five actions gives "updating".
    EXPECT_STREQ(xmb_action_word(99), "updating");
}

TEST(XmbStatusBytes, LittleEndianLayout) {
    // The field values make byte i of the little-endian output hold i + 1 across all 24 bytes, so
    // both field order and byte order are checked.
    xmb_status s{0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D, 0x14131211, 0x1615, 0x1817};
    uint8_t out[XMB_STATUS_SIZE];
    xmb_status_to_bytes(s, out);
    for (size_t i = 0; i < XMB_STATUS_SIZE; ++i) EXPECT_EQ(out[i], i + 1) << i;
    xmb_status back = xmb_status_from_bytes(out);
    // Reading the bytes back must restore every field.
    EXPECT_EQ(memcmp(&back, &s, sizeof s), 0);
}

}  // namespace
