// SPDX-License-Identifier: MIT
// The help compiler: byte layout of the files it writes, and the mistakes in
// help sources that must stop the build.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bcon/tests/help_file_io.h"

namespace {

struct compiled {
    int status = -1;
    std::string output;
    std::string index;
    std::string data;
    bool wrote_index = false;
};

// Writes the given sources (name, text) into a fresh directory and runs
// helpc over them in the given order.
compiled compile(const temp_dir& dir, const std::vector<std::pair<std::string, std::string>>& sources) {
    compiled result;
    // helpc takes the index path, then the data path, then the sources; the source order fixes the
    // record and data order.
    std::string command = std::string(HELPC_PATH) + " " + dir.file("OUT.IXB") + " " + dir.file("OUT.DAT");
    for (const auto& [name, text] : sources) {
        EXPECT_TRUE(write_text_file(dir.file(name), text));
        command += " " + dir.file(name);
    }
    result.status = run_command(command, &result.output);
    result.wrote_index = read_whole_file(dir.file("OUT.IXB"), &result.index);
    // The result is not needed: a missing OUT.DAT leaves data empty, and the reject test checks
    // the file with path_exists.
    read_whole_file(dir.file("OUT.DAT"), &result.data);
    return result;
}

// Builds one index record as parse_help_index reads it: the name NUL-padded to 12 bytes (resize
// also cuts longer names), the line low byte first, then the offset in four little-endian bytes.
// For example, record("BCON", 1, 5) is "BCON", eight NULs, 01 00, then 05 00 00 00.
std::string record(const char* name, unsigned line, uint32_t offset) {
    std::string r(name);
    r.resize(12, '\0');
    r += static_cast<char>(line & 0xFF);
    r += static_cast<char>(line >> 8);
    for (int i = 0; i < 4; ++i) r += static_cast<char>((offset >> (8 * i)) & 0xFF);
    return r;
}

// The expected bytes show these rules. Text before the first @@ and a "#" remark after the number
// are dropped. ~ and ^ become 0x01 and 0x02, while ~~ and ^^ become one literal character.
// Trailing spaces, blank edge lines and the CR of CRLF go. A key without a module takes the file
// name, upper-cased and without its extension, and given module names are upper-cased.
TEST(HelpCompiler, WritesIndexAndDataByteForByte) {
    temp_dir dir;
    compiled c = compile(dir, {
        {"bconsys.hlp",
         "Preamble lines are ignored.\n"
         "@@ 12   # the system menu\n"
         "\n"
         "~System:~\n"
         "Path C:\\BBS\\CTRL\\ and ^ERROR^ here.   \n"
         "\n"
         "@@ 300\n"
         "Tilde ~~ and caret ^^.\r\n"},
        {"other.hlp",
         "@@ LONGMODULE12 65535\n"
         "x\n"
         "@@ bcon 1\n"
         "y\n"},
    });
    ASSERT_EQ(c.status, 0) << c.output;

    // The literal is split after \x02 because E is a hex digit, and "\x02E" would be read as one
    // escape.
    std::string text1 = "\x01System:\x01\nPath C:\\BBS\\CTRL\\ and \x02" "ERROR\x02 here.";
    std::string text2 = "Tilde ~ and caret ^.";
    std::string expected_data = text1 + '\0' + text2 + '\0' + "x" + '\0' + "y" + '\0';
    EXPECT_EQ(c.data, expected_data);

    // Each text is followed by its NUL, so off2 is text1's length plus one. "x" and its NUL take
    // two bytes, which puts BCON 1 at off3 + 2.
    uint32_t off2 = static_cast<uint32_t>(text1.size() + 1);
    uint32_t off3 = off2 + static_cast<uint32_t>(text2.size() + 1);
    std::string expected_index = record("BCONSYS", 12, 0) + record("BCONSYS", 300, off2) +
                                 record("LONGMODULE12", 65535, off3) + record("BCON", 1, off3 + 2);
    ASSERT_EQ(c.index.size(), 4u * 18u);
    EXPECT_EQ(c.index, expected_index);
}

// Eighteen lines of 73 cells are exactly the limit.
TEST(HelpCompiler, ATextOfEighteenFullLinesFits) {
    temp_dir dir;
    std::string text = "@@ 1\n";
    std::string full(73, 'x');
    for (int i = 0; i < 18; ++i) text += full + "\n";
    // Toggles and doubled characters do not widen a line beyond its cells.
    text += "@@ 2\n~" + std::string(71, 'y') + "~^^\n";
    compiled c = compile(dir, {{"m.hlp", text}});
    ASSERT_EQ(c.status, 0) << c.output;
    std::vector<help_record> index;
    ASSERT_TRUE(parse_help_index(c.index, &index));
    std::string t;
    ASSERT_TRUE(find_help_text(index, c.data, "m", 1, &t));
    EXPECT_EQ(help_text_fit_problem(t), "");
    // 17 newlines separate the 18 lines; the newline after the last line is not stored.
    EXPECT_EQ(t.size(), 18u * 73u + 17u);
    // The lookup is case-insensitive, so "M" finds the module taken from m.hlp.
    ASSERT_TRUE(find_help_text(index, c.data, "M", 2, &t));
    EXPECT_EQ(t, "\x01" + std::string(71, 'y') + "\x01^");
}

struct bad_source_case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> sources;
    // The file:line prefix is the location where the compiler reports the problem.
    const char* message;  // expected in the output, with the file name and line
};

void PrintTo(const bad_source_case& k, std::ostream* os) { *os << k.what; }

class HelpCompilerRejects : public ::testing::TestWithParam<bad_source_case> {};

// A rejected build exits with status 1 and leaves neither output file.
TEST_P(HelpCompilerRejects, FailsWithFileAndLineAndWritesNothing) {
    const bad_source_case& k = GetParam();
    temp_dir dir;
    compiled c = compile(dir, k.sources);
    EXPECT_EQ(c.status, 1) << c.output;
    EXPECT_NE(c.output.find(k.message), std::string::npos) << "output was: " << c.output;
    EXPECT_FALSE(c.wrote_index);
    EXPECT_FALSE(path_exists(dir.file("OUT.DAT")));
}

std::string lines(int count, int width) {
    std::string s;
    for (int i = 0; i < count; ++i) s += std::string(static_cast<size_t>(width), 'a') + "\n";
    return s;
}

// The two toggle cases are reported on the entry's last line, the empty entry on its @@ line, and
// the line number 65536 because it does not fit 16 bits. "@@ A 7" in b.hlp names module A
// explicitly, which is the same key a.hlp got from its file name.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpCompilerRejects,
    ::testing::Values(
        bad_source_case{"line of 74 characters", {{"a.hlp", "@@ 1\nok\n" + std::string(74, 'w') + "\n"}},
                        "a.hlp:3: error: help line is 74 characters wide"},
        bad_source_case{"19 lines", {{"a.hlp", "\n@@ 1\n" + lines(19, 5)}}, "a.hlp:21: error: help text has 19 lines"},
        bad_source_case{"duplicate key in another file",
                        {{"a.hlp", "@@ 7\nfirst\n"}, {"b.hlp", "x\n@@ A 7\nsecond\n"}},
                        "b.hlp:2: error: help key A 7 is already defined at"},
        bad_source_case{"duplicate key differing in case",
                        {{"a.hlp", "@@ bconx 7\nfirst\n@@ BCONX 7\nsecond\n"}},
                        "a.hlp:3: error: help key BCONX 7 is already defined"},
        bad_source_case{"highlight left on", {{"a.hlp", "@@ 1\n~Title\nmore\n"}},
                        "a.hlp:3: error: the highlight (~) toggle is still on"},
        bad_source_case{"inverse left on", {{"a.hlp", "@@ 1\n^Title\n"}},
                        "a.hlp:2: error: the inverse (^) toggle is still on"},
        bad_source_case{"tab character", {{"a.hlp", "@@ 1\na\tb\n"}},
                        "a.hlp:2: error: character 0x09 in column 2"},
        bad_source_case{"non-ASCII character", {{"a.hlp", "@@ 1\n\xc3\xa9t\xc3\xa9\n"}},
                        "a.hlp:2: error: character 0xC3 in column 1"},
        bad_source_case{"entry without text", {{"a.hlp", "@@ 1\n\n\n@@ 2\nx\n"}},
                        "a.hlp:1: error: help entry A 1 has no text"},
        bad_source_case{"line number too big", {{"a.hlp", "@@ 65536\nx\n"}},
                        "a.hlp:1: error: help line \"65536\""},
        bad_source_case{"module name too long", {{"a.hlp", "@@ THIRTEENCHARS 1\nx\n"}},
                        "a.hlp:1: error: module name \"THIRTEENCHARS\""},
        bad_source_case{"three words", {{"a.hlp", "@@ A 1 2\nx\n"}}, "a.hlp:1: error: entry line must be"}),
    [](const ::testing::TestParamInfo<bad_source_case>& info) {
        // Characters that are not alphanumeric become '_' so that each description forms a valid
        // test name, for example "19 lines" becomes "19_lines".
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(HelpCompiler, AMissingSourceFileFailsTheBuild) {
    temp_dir dir;
    ASSERT_TRUE(write_text_file(dir.file("a.hlp"), "@@ 1\nx\n"));
    std::string output;
    int status = run_command(std::string(HELPC_PATH) + " " + dir.file("OUT.IXB") + " " + dir.file("OUT.DAT") +
                                 " " + dir.file("a.hlp") + " " + dir.file("missing.hlp"),
                             &output);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("missing.hlp:0: error: cannot open the file"), std::string::npos) << output;
    EXPECT_FALSE(path_exists(dir.file("OUT.IXB")));
}

}  // namespace
