// SPDX-License-Identifier: MIT
// The shell's pure services: command line, internal codes, text conversions,
// the error action words and where the help files are looked for.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bcon/bcon.h"
#include "bcon/tests/help_file_io.h"

namespace {

// One row of the parsing table: the argument list after argv[0], the outcome expected, and the
// options expected, which are compared only when that outcome is ok.
struct command_line_case {
    const char* what;
    std::vector<const char*> args;  // argv[1] onward
    command_line_result result;
    bcon_options expected;
};

// Lets gtest name a failing row by its description rather than printing the struct's bytes.
void PrintTo(const command_line_case& k, std::ostream* os) { *os << k.what; }

// Options with only the control directory set, so each row names just the directory and keeps
// every other switch at the bcon_options defaults.
bcon_options with(const char* dir) {
    bcon_options o;
    o.ctrl_dir = dir;
    return o;
}

// Applies a captureless lambda, taken as a plain function pointer, on top of those defaults to set
// the switches a row expects.
bcon_options with(const char* dir, void (*change)(bcon_options&)) {
    bcon_options o = with(dir);
    change(o);
    return o;
}

class CommandLine : public ::testing::TestWithParam<command_line_case> {};

// The program name is put in front as argv[0], and "/home/sysop/ctrl" is passed as the current
// directory, which the no-argument row expects back with a trailing backslash.
TEST_P(CommandLine, SetsTheSwitches) {
    const command_line_case& k = GetParam();
    std::vector<const char*> argv = {"bcon"};
    argv.insert(argv.end(), k.args.begin(), k.args.end());
    bcon_options got;
    command_line_result r = parse_command_line(static_cast<int>(argv.size()), argv.data(), "/home/sysop/ctrl", &got);
    // Compared as int so that gtest can print the enum class values when they differ.
    ASSERT_EQ(static_cast<int>(r), static_cast<int>(k.result));
    // For usage, help, version and bad_option the expected options are default-built, so nothing
    // beyond the result is compared.
    if (r != command_line_result::ok) return;
    EXPECT_EQ(got.ctrl_dir, k.expected.ctrl_dir);
    EXPECT_EQ(got.show_free_memory, k.expected.show_free_memory);
    EXPECT_EQ(got.no_ems, k.expected.no_ems);
    EXPECT_EQ(got.skip_dir_checks, k.expected.skip_dir_checks);
    EXPECT_EQ(got.skip_status_update, k.expected.skip_status_update);
    EXPECT_EQ(got.force_save, k.expected.force_save);
    EXPECT_EQ(got.time_slice_mask, k.expected.time_slice_mask);
}

// The rows show the rules: a missing or trailing '/' or '\' ends up as a single '\', "C:" is kept
// as is, host paths longer than 63 characters are kept whole, switches start with '/' and ignore
// case, and anything starting with '-' is an option, never the directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        command_line_case{"no arguments: the current directory", {}, command_line_result::ok,
                          with("/home/sysop/ctrl\\")},
        command_line_case{"directory without separator", {"C:\\BBS\\CTRL"}, command_line_result::ok,
                          with("C:\\BBS\\CTRL\\")},
        command_line_case{"directory with backslash", {"C:\\BBS\\CTRL\\"}, command_line_result::ok,
                          with("C:\\BBS\\CTRL\\")},
        command_line_case{"drive only", {"C:"}, command_line_result::ok, with("C:")},
        command_line_case{"host directory with slash", {"/srv/bbs/ctrl/"}, command_line_result::ok,
                          with("/srv/bbs/ctrl\\")},
        command_line_case{"host directory without slash", {"/srv/bbs/ctrl"}, command_line_result::ok,
                          with("/srv/bbs/ctrl\\")},
        command_line_case{"/m alone is the directory", {"/m"}, command_line_result::ok, with("/m\\")},
        command_line_case{"every switch, any case", {"ctrl", "/m", "/N", "/s", "/H", "/f"}, command_line_result::ok,
                          with("ctrl\\",
                               [](bcon_options& o) {
                                   // Chained assignments turn on all five boolean switches that
                                   // "/m /N /s /H /f" name.
                                   o.show_free_memory = o.no_ems = o.skip_dir_checks = true;
                                   o.skip_status_update = o.force_save = true;
                               })},
        command_line_case{"/t3", {"ctrl", "/t3"}, command_line_result::ok,
                          with("ctrl\\", [](bcon_options& o) { o.time_slice_mask = 3; })},
        command_line_case{"/T0", {"ctrl", "/T0"}, command_line_result::ok,
                          with("ctrl\\", [](bcon_options& o) { o.time_slice_mask = 0; })},
        command_line_case{"/tx gives 0", {"ctrl", "/tx"}, command_line_result::ok,
                          with("ctrl\\", [](bcon_options& o) { o.time_slice_mask = 0; })},
        command_line_case{"/t alone gives 0", {"ctrl", "/t"}, command_line_result::ok,
                          with("ctrl\\", [](bcon_options& o) { o.time_slice_mask = 0; })},
        command_line_case{"/t-1 sets every bit", {"ctrl", "/t-1"}, command_line_result::ok,
                          with("ctrl\\", [](bcon_options& o) { o.time_slice_mask = 0xFFFF; })},
        command_line_case{"/t+2 gives 2", {"ctrl", "/t+2"}, command_line_result::ok,
                          with("ctrl\\", [](bcon_options& o) { o.time_slice_mask = 2; })},
        command_line_case{"unknown switch", {"ctrl", "/x"}, command_line_result::usage, {}},
        command_line_case{"switch with extra letters", {"ctrl", "/mm"}, command_line_result::usage, {}},
        command_line_case{"second directory", {"ctrl", "other"}, command_line_result::usage, {}},
        command_line_case{"63 characters fit", {"C:\\01234567890123456789012345678901234567890123456789012345679\\"},
                          command_line_result::ok,
                          with("C:\\01234567890123456789012345678901234567890123456789012345679\\")},
        command_line_case{"a long host path is taken whole",
                          {"/srv/a-rather-long-directory-name/and-another-one/and-a-third-one/CTRL"},
                          command_line_result::ok,
                          with("/srv/a-rather-long-directory-name/and-another-one/and-a-third-one/CTRL\\")},
        command_line_case{"--help", {"--help"}, command_line_result::help, {}},
        command_line_case{"-h", {"-h"}, command_line_result::help, {}},
        command_line_case{"--help after the directory", {"ctrl", "--help"}, command_line_result::help, {}},
        command_line_case{"--version", {"--version"}, command_line_result::version, {}},
        command_line_case{"an unknown option is never the directory", {"--x"}, command_line_result::bad_option, {}},
        command_line_case{"-m is not /m", {"ctrl", "-m"}, command_line_result::bad_option, {}},
        command_line_case{"a lone dash", {"-"}, command_line_result::bad_option, {}}),
    [](const ::testing::TestParamInfo<command_line_case>& info) {
        // Builds the case name by turning each character that is not a letter or digit into '_',
        // because gtest names must be identifiers; "/t3" becomes "_t3" and "/T0" becomes "_T0".
        std::string name;
        for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// Usage text and banner use CR LF line ends and start with a blank line.
TEST(CommandLine, UsageAndBannerTexts) {
    EXPECT_STREQ(bcon_usage_text,
                 "\r\nusage: bcon <ctrl_dir> [/m] [/n] [/s] [/h] [/t#] [/f]\r\n"
                 "       bcon --help | --version\r\n\r\n"
                 "/m  =  show free memory\r\n"
                 "/n  =  don't use EMS\r\n"
                 "/s  =  don't check directories\r\n"
                 "/f  =  force save of config files\r\n"
                 "/h  =  don't update message base status headers\r\n"
                 "/t# =  set supported time slice APIs to #\r\n");
    EXPECT_EQ(bcon_banner(), "\r\nBrindlemar Configuration Utility  v2.00C\r\n");
    const std::string version = bcon_version_line();
    // Only the first line of the version text is fixed; anything after its first newline is not
    // checked.
    EXPECT_EQ(version.substr(0, version.find('\n') + 1), "bcon (Brindlemar configuration suite) 2.00C\n");
}

// The second argument is the room left. " - in /srv/bbs" is 14 characters and fits in 20. " - in
// /srv/bbs/a-longer-name" would be 28, so the path is cut from the left: " - in ..." takes 9 and
// the last 11 characters fill it to exactly 20. With room 8, " - in ..." alone already takes 9, so
// the note is empty.
TEST(WorkingInNote, FitsTheRoomLeftInTheTitleLine) {
    EXPECT_EQ(working_in_note("/srv/bbs", 20), " - in /srv/bbs");
    EXPECT_EQ(working_in_note("/srv/bbs/a-longer-name", 20), " - in ...longer-name");
    EXPECT_EQ(working_in_note("/srv/bbs/a-longer-name", 20).size(), 20u);
    EXPECT_EQ(working_in_note("/srv/bbs", 8), "");
}

// Only the empty string and the forbidden characters are rejected; case and length are left to the
// input field.
TEST(CodeValid, AcceptsOnlyCodesWithoutForbiddenCharacters) {
    EXPECT_TRUE(code_valid("MAIN"));
    EXPECT_TRUE(code_valid("A-B_C!1"));
    EXPECT_TRUE(code_valid("lower"));  // the case is the input field's business
    EXPECT_TRUE(code_valid("TOOLONGCODE"));  // and so is the length
    EXPECT_FALSE(code_valid(""));
    EXPECT_FALSE(code_valid("ABC.DEF"));
    // Each forbidden character is placed in the middle of an otherwise valid code, so it alone
    // causes the rejection.
    for (char bad : std::string(" \\/.|<>*?+[]:=\";,")) {
        std::string code = std::string("AB") + bad + "C";
        EXPECT_FALSE(code_valid(code.c_str())) << "character '" << bad << "'";
    }
}

// Reading stops at a NUL or a blank, so "1f A" gives 0x1f = 31, and a leading blank or an empty
// string gives 0. Both cases of the letters are read.
TEST(HexValue, ReadsHexDigitsUpToNulOrBlank) {
    struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"1f A", 31}, {"FF", 255}, {"ff", 255}, {"", 0}, {" 12", 0}, {"DEADBEEF", 0xDEADBEEF},
        {"10", 16},   {"0", 0},    {"7fffffff", 0x7FFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(hex_value(c.text), c.value) << c.text;
}

// Commas go between groups of three digits counted from the right. The buffer of 14 holds the
// longest result, "4,294,967,295" (13 characters), plus its NUL.
TEST(CommaNumber, GroupsOfThreeDigits) {
    struct {
        uint32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},           {999, "999"},           {1000, "1,000"},
        {1234, "1,234"},    {999999, "999,999"},    {1000000, "1,000,000"},
        {12345678, "12,345,678"}, {4294967295u, "4,294,967,295"},
    };
    for (const auto& c : cases) {
        char buf[14];
        EXPECT_STREQ(comma_number(c.value, buf), c.text);
        // The result is the caller's buffer itself, not a copy.
        EXPECT_EQ(comma_number(c.value, buf), buf);
    }
}

// Words are indexed by the action code 0 to 9; any other value, negative or above 9, gives
// "UNKNOWN".
TEST(ErrorReport, ActionWords) {
    const char* words[] = {"opening", "closeing", "fdopen", "reading", "writing", "removing",
                           "allocating memory", "checking", "checking length", "executing"};
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(error_action_word(i), words[i]);
    EXPECT_STREQ(error_action_word(10), "UNKNOWN");
    EXPECT_STREQ(error_action_word(-1), "UNKNOWN");
    EXPECT_STREQ(error_action_word(255), "UNKNOWN");
}

// A help directory is chosen by finding BCONHELP.IXB: first beside the program, then in
// ../share/brindlemar relative to its directory, and otherwise the build-time
// BCON_INSTALLED_HELP_DIR. Each result ends with '/'.
TEST(HelpFiles, FoundBesideTheProgramThenInTheInstallation) {
    temp_dir dir;
    std::string bin = dir.file("bin");
    std::string share = dir.file("share/brindlemar");
    std::string output;
    // run_command gives the command's exit status and fills output, which is printed if the
    // directories could not be made.
    ASSERT_EQ(run_command("mkdir -p " + bin + " " + share, &output), 0) << output;
    std::string program = bin + "/bcon";

    // Nothing anywhere: the data directory chosen at build time.
    EXPECT_EQ(find_help_dir(program), std::string(BCON_INSTALLED_HELP_DIR) + "/");

    // An index in the share directory alone makes that directory the choice, reached through bin's
    // "..".
    ASSERT_TRUE(write_text_file(share + "/BCONHELP.IXB", ""));
    EXPECT_EQ(find_help_dir(program), bin + "/../share/brindlemar/");

    // Once an index is also beside the program, that copy is chosen over the installation's.
    ASSERT_TRUE(write_text_file(bin + "/BCONHELP.IXB", ""));
    EXPECT_EQ(find_help_dir(program), bin + "/");
}

}  // namespace
