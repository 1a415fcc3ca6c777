// SPDX-License-Identifier: MIT
// lineward's parts one by one: the watch address, INTRBRBS.DAT, the status
// file and the interpreter's argument list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lineward/lineward.h"
#include "lineward/tests/fake_bbs.h"
#include "lineward/tests/lineward_runner.h"

namespace {

// One parse case: the text, and the value parse_watch_address must give for it.
struct address_case {
    const char* text;
    uint32_t value;
};

TEST(LinewardWatchAddress, DecimalValueAsThirtyTwoBits)
{
    // Parsing stops at the first non-digit, so "0x1234" reads only its "0". 4294967297 is 2^32+1
    // and wraps to 1. A sign counts only right before the digits, which is why " - 5" gives 0.
    const address_case cases[] = {
        {"0", 0},
        {"12345", 12345},
        {"  42", 42},
        {"+7", 7},
        {"123abc456", 123},          // digits after a non-digit are ignored
        {"3735928559\r\n", 3735928559u},
        {"-1", 0xFFFFFFFFu},         // taken as signed, kept as its 32 bits
        {"-2147483648", 0x80000000u},
        {"4294967296", 0},           // wraps like a 32-bit number
        {"4294967297", 1},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {" - 5", 0},
        {"0x1234", 0},
    };
    for (const address_case& c : cases) EXPECT_EQ(parse_watch_address(c.text), c.value) << '"' << c.text << '"';
    // A null text gives 0, like an empty one.
    EXPECT_EQ(parse_watch_address(nullptr), 0u);
}

TEST(LinewardWatchAddress, SegmentTimesSixteenPlusOffset)
{
    // The high 16 bits are taken as the segment and the low 16 as the offset: 0x12340005 gives
    // 0x1234*16+5 = 0x12345. 0xFFFFFFFF gives 0xFFFF0+0xFFFF = 0x10FFEF, which is not wrapped to
    // 20 bits.
    EXPECT_EQ(watch_linear_address(0x00000000u), 0u);
    EXPECT_EQ(watch_linear_address(0x00000010u), 0x10u);
    EXPECT_EQ(watch_linear_address(0x00010000u), 0x10u);
    EXPECT_EQ(watch_linear_address(0x12340005u), 0x12345u);
    EXPECT_EQ(watch_linear_address(0xFFFFFFFFu), 0x10FFEFu);
}

// ---- INTRBRBS.DAT ------------------------------------------------------------

class LinewardIntrFile : public ::testing::Test {
protected:
    // Each test gets its own directory, and TearDown removes it even after a failed assertion.
    void SetUp() override
    {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { remove_tree(dir); }
    std::string dir;
};

struct intr_case {
    std::string contents;
    uint32_t value;
};

TEST_F(LinewardIntrFile, FirstLineReplacesTheValueAndTheFileIsDeleted)
{
    // Content that does not parse still counts as a taken file with value 0 and no error. With 80
    // spaces, the first 80 characters hold no digit; with 79, only the "1" of 12345 fits. The
    // embedded NUL ends the number at 12.
    const intr_case cases[] = {
        {"655360\r\n", 655360},
        {"655360", 655360},
        {"0\r\n", 0},
        {"garbage\r\n", 0},
        {"", 0},
        {"\n12345\n", 0},                             // only the first line counts
        {"77 and more\n", 77},
        {"99999\n", 99999},
        {std::string(80, ' ') + "12345\n", 0},       // beyond 80 characters
        {std::string(79, ' ') + "12345\n", 1},       // cut after 80 characters
        {std::string("12\0" "34\n", 6), 12},
    };
    for (const intr_case& c : cases) {
        std::string path = dir + "/INTRBRBS.DAT";
        ASSERT_TRUE(write_whole_file(path, c.contents));
        // Starting at 99 shows that the cases expecting 0 really replaced the value.
        uint32_t value = 99;
        std::string error;
        EXPECT_TRUE(take_intr_file(dir, &value, &error));
        EXPECT_EQ(value, c.value) << '"' << c.contents << '"';
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "file not deleted";
    }
}

TEST_F(LinewardIntrFile, NameIsMatchedWithoutRegardToCase)
{
    // Only a lower-case name exists, so the match must ignore case and must delete the file under
    // its actual name.
    std::string path = dir + "/intrbrbs.dat";
    ASSERT_TRUE(write_whole_file(path, "4660\n"));
    uint32_t value = 0;
    std::string error;
    EXPECT_TRUE(take_intr_file(dir, &value, &error));
    EXPECT_EQ(value, 4660u);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(LinewardIntrFile, NoFileLeavesTheValue)
{
    uint32_t value = 1234;
    std::string error;
    EXPECT_FALSE(take_intr_file(dir, &value, &error));
    EXPECT_EQ(value, 1234u);
    EXPECT_TRUE(error.empty());
}

TEST_F(LinewardIntrFile, ADirectoryOfThatNameIsNotTaken)
{
    // A directory with the file's name counts as no file: false is returned and the value is kept.
    ASSERT_EQ(mkdir((dir + "/INTRBRBS.DAT").c_str(), 0755), 0);
    uint32_t value = 1234;
    std::string error;
    EXPECT_FALSE(take_intr_file(dir, &value, &error));
    EXPECT_EQ(value, 1234u);
}

// ---- Status file -------------------------------------------------------------

class LinewardStatusFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { remove_tree(dir); }
    std::string dir;
};

TEST_F(LinewardStatusFile, PathComesFromTheVariableElseTheDefault)
{
    // The environment is shared by the whole process, so the old value is copied before setenv
    // (which may invalidate the getenv pointer) and restored at the end.
    const char* old = getenv(STATUS_FILE_VARIABLE);
    std::string saved = old != nullptr ? old : "";
    setenv(STATUS_FILE_VARIABLE, "/srv/bbs/status", 1);
    EXPECT_EQ(status_file_path(), "/srv/bbs/status");
    setenv(STATUS_FILE_VARIABLE, "", 1);
    // An empty value counts as unset.
    EXPECT_EQ(status_file_path(), STATUS_FILE_DEFAULT);
    unsetenv(STATUS_FILE_VARIABLE);
    EXPECT_EQ(status_file_path(), STATUS_FILE_DEFAULT);
    if (old != nullptr) setenv(STATUS_FILE_VARIABLE, saved.c_str(), 1);
}

TEST_F(LinewardStatusFile, OnlyBitFifteenOfTheLittleEndianWordCounts)
{
    fake_bbs bbs;
    ASSERT_TRUE(fake_bbs_create(&bbs, dir + "/status", 0x10000));
    // Segment 0x0100 with offset 7 gives byte 0x1007, so the word lies in bytes 0x1007 and 0x1008.
    uint32_t address = fake_bbs_address(0x0100, 0x0007);  // byte 0x1007, odd on purpose
    status_watch watch;
    std::string error;
    ASSERT_TRUE(open_status_watch(bbs.path, address, &watch, &error)) << error;

    const struct {
        uint16_t word;
        carrier_state state;
    } cases[] = {
        {0x8000, CARRIER_PRESENT}, {0xFFFF, CARRIER_PRESENT}, {0x0000, CARRIER_LOST},
        {0x7FFF, CARRIER_LOST},    {0x0080, CARRIER_LOST},    {0x8001, CARRIER_PRESENT},
    };
    for (const auto& c : cases) {
        fake_bbs_set_word(&bbs, address, c.word);
        EXPECT_EQ(read_carrier(&watch), c.state) << std::hex << c.word;
    }
    // The neighbours of the word do not count.
    fake_bbs_set_word(&bbs, address, 0x0000);
    // Bytes 0x1006 and 0x1009 lie just outside the word's two bytes.
    bbs.map[0x1006] = 0xFF;
    bbs.map[0x1009] = 0xFF;
    EXPECT_EQ(read_carrier(&watch), CARRIER_LOST);
}

TEST_F(LinewardStatusFile, MissingShortOrOddFilesAreRefusedWithAReason)
{
    // 0x10*16+2 = 0x102, so the word needs a file of at least 0x104 bytes.
    uint32_t address = fake_bbs_address(0x0010, 0x0002);  // bytes 0x102 and 0x103
    status_watch watch;
    std::string error;

    EXPECT_FALSE(open_status_watch(dir + "/missing", address, &watch, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    // The error names both the missing path and the variable it came from.
    EXPECT_NE(error.find(STATUS_FILE_VARIABLE), std::string::npos) << error;

    {
        fake_bbs bbs;
        // At 0x103 bytes the word's second byte lies past the end; at 0x104 it just fits.
        ASSERT_TRUE(fake_bbs_create(&bbs, dir + "/short", 0x103));
        error.clear();
        EXPECT_FALSE(open_status_watch(bbs.path, address, &watch, &error));
        EXPECT_NE(error.find("too short"), std::string::npos) << error;
    }
    {
        fake_bbs bbs;
        ASSERT_TRUE(fake_bbs_create(&bbs, dir + "/fits", 0x104));
        error.clear();
        EXPECT_TRUE(open_status_watch(bbs.path, address, &watch, &error)) << error;
    }
    ASSERT_EQ(mkdir((dir + "/adir").c_str(), 0755), 0);
    error.clear();
    status_watch other;
    EXPECT_FALSE(open_status_watch(dir + "/adir", address, &other, &error));
    EXPECT_FALSE(error.empty());
    // A refused open leaves the watch's fd at -1.
    EXPECT_EQ(other.fd, -1);
}

TEST_F(LinewardStatusFile, ATruncatedFileIsUnknownNotLost)
{
    fake_bbs bbs;
    ASSERT_TRUE(fake_bbs_create(&bbs, dir + "/status", 4096));
    uint32_t address = fake_bbs_address(0, 0x200);
    fake_bbs_set_carrier(&bbs, address, true);
    status_watch watch;
    std::string error;
    ASSERT_TRUE(open_status_watch(bbs.path, address, &watch, &error)) << error;
    EXPECT_EQ(read_carrier(&watch), CARRIER_PRESENT);
    // Truncating to 0x100 puts the word at 0x200 past the end of the file.
    ASSERT_EQ(truncate(bbs.path.c_str(), 0x100), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_carrier(&watch), CARRIER_UNKNOWN);
    EXPECT_EQ(read_carrier(&watch), CARRIER_UNKNOWN);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("lineward:"), 0u) << said;
    // Both reads after the shrink give unknown, but only one line is written to stderr.
    EXPECT_EQ(said.find("lineward:", 1), std::string::npos) << "reported more than once: " << said;
}

// ---- Interpreter arguments ---------------------------------------------------

std::vector<std::string> numbered_args(int count)
{
    // "door" followed by a1 to aN, so the last argument passed shows where the cut was made.
    std::vector<std::string> args{"door"};
    for (int i = 1; i <= count; ++i) args.push_back("a" + std::to_string(i));
    return args;
}

TEST(LinewardInterpreterArgs, ComspecElseShellThenScriptProgramAndArguments)
{
    // Arguments containing a space or a $ stay separate elements and are passed unchanged after
    // the script.
    std::vector<std::string> want{"/bin/sh", "-c", INTERPRETER_SCRIPT, "door", "x y", "$HOME"};
    EXPECT_EQ(build_interpreter_args(nullptr, {"door", "x y", "$HOME"}), want);
    // An empty COMSPEC falls back to /bin/sh, the same as a null one.
    EXPECT_EQ(build_interpreter_args("", {"door", "x y", "$HOME"}), want);
    want[0] = "/usr/bin/bash";
    EXPECT_EQ(build_interpreter_args("/usr/bin/bash", {"door", "x y", "$HOME"}), want);
}

TEST(LinewardInterpreterArgs, AtMostTheProgramAndTwentySixArguments)
{
    const struct {
        int given;
        int passed;
    } cases[] = {{0, 0}, {1, 1}, {25, 25}, {26, 26}, {27, 26}, {40, 26}};
    for (const auto& c : cases) {
        std::vector<std::string> args = build_interpreter_args(nullptr, numbered_args(c.given));
        // Three fixed entries, then the program, then the arguments kept: 40 given gives 3+1+26 =
        // 30 elements, the last being "a26".
        ASSERT_EQ(args.size(), static_cast<size_t>(3 + 1 + c.passed)) << c.given;
        EXPECT_EQ(args[3], "door");
        if (c.passed > 0) {
            EXPECT_EQ(args.back(), "a" + std::to_string(c.passed));
        }
    }
}

}  // namespace
