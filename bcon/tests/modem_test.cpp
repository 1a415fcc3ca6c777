// SPDX-License-Identifier: MIT
// The modem definition files (reading with INCLUDE, import, export, the
// type index) and the "Modem Configuration" menu with its sub-menus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bcon/modem.h"
#include "bcon/tests/area_screen.h"
#include "cnf/node_cnf.h"
#include "cnf/report.h"
#include "dosfs/dosfs_replace.h"
#include "uifc/uifc.h"

namespace {

// What the file routines reported.
std::vector<std::string> messages;
// Collects one string per error report: module, action, object and access joined by single spaces,
// so a missing index reads ".\\bconmdm opening ..\\CTRL\\MDMS.IXT 1". Like messages, it lives at
// namespace scope and is shared by every test.
std::vector<std::string> errors;

void record_message(const char* text) { messages.push_back(text); }
// The unnamed int argument is dropped, so the expected strings in the tests never carry it.
void record_error(const char* module, int, const char* action, const char* object, unsigned long access) {
    errors.push_back(std::string(module) + " " + action + " " + object + " " + std::to_string(access));
}
void ignore(const char*) {}
// Only the error and message callbacks are kept; the first two callbacks discard their text.
const cnf_reporter recording = {ignore, ignore, record_error, record_message};

class ModemFiles : public AreaScreen {
protected:
    // The order matters: the screen fixture comes first, then the default node configuration the
    // tests compare against. The shared vectors are cleared next, so reports from an earlier test
    // cannot leak in. Installing the recording reporter comes last.
    void SetUp() override {
        AreaScreen::SetUp();
        default_node_cfg();
        messages.clear();
        errors.clear();
        cnf_set_reporter(&recording);
    }
    void TearDown() override {
        // Both free_node_cfg and modem_types.clear() are needed: load_modem_types fills
        // modem_types, and one test pushes an entry into it by hand.
        free_node_cfg();
        modem_types.clear();
        AreaScreen::TearDown();
    }
    void write_mdm(const std::string& name, const std::string& text) {
        // A fatal ASSERT inside a void helper returns only from the helper. The calling test goes
        // on unless it checks for fatal failures itself.
        ASSERT_TRUE(write_text_file(ctrl_file(name + ".MDM"), text));
    }
    // Imports text as TEST.MDM.
    void import_text(const std::string& text) {
        write_mdm("TEST", text);
        // Reads through import_modem_file, so the node's strings and result codes are emptied
        // before the text is read.
        ASSERT_TRUE(import_modem_file("TEST"));
    }
    static const result_code* result(uint16_t num) {
        // A linear search that returns the first entry with that number, or nullptr. ResultLines
        // relies on a repeated code leaving a single entry.
        for (const result_code* r : node_cfg.results)
            if (r->result_num == num) return r;
        return nullptr;
    }
};

TEST_F(ModemFiles, CommentsAndBlankLinesAreIgnoredAndKeywordsAnyCase) {
    // Comment lines, indented comment lines, empty and whitespace-only lines, CRLF line ends, a
    // lower-case keyword and a run of spaces before the value all appear in one file.
    import_text("# a comment\r\n\r\n   \t  \r\n  # indented comment\r\ninit_str      ATZ\r\n");
    EXPECT_STREQ(node_cfg.init_str, "ATZ");
    // gtest evaluates the streamed messages[0] only when the expectation fails, and then the
    // vector is not empty.
    EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST_F(ModemFiles, ImportEmptiesStringsAndResultCodesFirst) {
    // The defaults must have result codes, or the count of zero below would prove nothing about
    // the import emptying them.
    ASSERT_GT(node_cfg.results.count, 0);
    import_text("DIAL_STR ATDP\n");
    EXPECT_STREQ(node_cfg.dial_str, "ATDP");
    for (const char* s : {node_cfg.init_str, node_cfg.special_init_str, node_cfg.terminal_init_str,
                          node_cfg.offhook_str, node_cfg.answer_str, node_cfg.hangup_str})
        EXPECT_STREQ(s, "");
    EXPECT_EQ(node_cfg.results.count, 0);
    // dte_rate and com_base keep their earlier values because no line in the file names them.
    EXPECT_EQ(node_cfg.dte_rate, 38400u) << "not in the file: kept";
    EXPECT_EQ(node_cfg.com_base, 0x3F8);
}

TEST_F(ModemFiles, AFileThatCannotBeOpenedChangesNothing) {
    const uint16_t count = node_cfg.results.count;
    EXPECT_FALSE(import_modem_file("MISSING"));
    EXPECT_FALSE(read_modem_file("MISSING"));
    // A name containing a backslash path is refused like a missing file, and the settings stay as
    // they were.
    EXPECT_FALSE(import_modem_file("..\\CTRL\\TEST")) << "a name with a directory is not a plain file name";
    EXPECT_EQ(node_cfg.results.count, count);
    EXPECT_STREQ(node_cfg.init_str, "AT&FE0V0X4S0=0|");
}

TEST_F(ModemFiles, ReadModemFileAddsToWhatIsThere) {
    // Unlike import_modem_file, read_modem_file does not empty anything first, so the count grows
    // by exactly one and the default init string survives.
    write_mdm("MORE", "RESULT 99 10 110 SLOW\n");
    const uint16_t count = node_cfg.results.count;
    ASSERT_TRUE(read_modem_file("MORE"));
    EXPECT_EQ(node_cfg.results.count, count + 1);
    EXPECT_STREQ(node_cfg.init_str, "AT&FE0V0X4S0=0|");
}

// One row of the flag table: the text of a file line, the flags before the import and the flags
// expected after it.
struct flag_case {
    const char* line;
    uint32_t before;
    uint32_t after;
};
// Lets gtest print a failing case by its file line instead of raw bytes.
void PrintTo(const flag_case& c, std::ostream* os) { *os << c.line; }

class ModemFlags : public ModemFiles, public ::testing::WithParamInterface<flag_case> {};

TEST_P(ModemFlags, WordsSetAndClearBits) {
    // Flags are set before the import because the import leaves bits alone that the line does not
    // name. FLOW_CONTROL NONE, for example, keeps MODEM_DUMB.
    node_cfg.modem_flags = GetParam().before;
    import_text(std::string(GetParam().line) + "\n");
    EXPECT_EQ(node_cfg.modem_flags, GetParam().after);
}

// Examples: "send" gives CTS alone and drops an earlier RTS, while "Receive" and "recv" give RTS
// alone. DROP_DTR works the other way round: "no" or "OFF" sets MODEM_NO_DTR_DROP.
const flag_case FLAG_CASES[] = {
    {"FLOW_CONTROL RTS/CTS", 0, MODEM_CTS | MODEM_RTS},
    {"FLOW_CONTROL send", MODEM_RTS, MODEM_CTS},
    {"FLOW_CONTROL Receive", 0, MODEM_RTS},
    {"FLOW_CONTROL recv", 0, MODEM_RTS},
    {"FLOW_CONTROL both", 0, MODEM_CTS | MODEM_RTS},
    {"FLOW_CONTROL NONE", MODEM_CTS | MODEM_RTS | MODEM_DUMB, MODEM_DUMB},
    {"LOCKED_RATE yes", 0, MODEM_LOCKED_RATE},
    {"LOCKED_RATE 1", 0, MODEM_LOCKED_RATE},
    {"LOCKED_RATE off", MODEM_LOCKED_RATE, 0},
    {"LOCKED_RATE No", MODEM_LOCKED_RATE, 0},
    {"CALLER_ID on", 0, MODEM_CALLER_ID},
    {"CALLER_ID yes", 0, MODEM_CALLER_ID},
    {"CALLER_ID 1", MODEM_CALLER_ID, 0},
    {"DROP_DTR no", 0, MODEM_NO_DTR_DROP},
    {"DROP_DTR OFF", 0, MODEM_NO_DTR_DROP},
    {"DROP_DTR yes", MODEM_NO_DTR_DROP, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, ModemFlags, ::testing::ValuesIn(FLAG_CASES));

TEST_F(ModemFiles, ResultLines) {
    // Spaces and tabs both separate fields, in the order code, cps, rate, description. A second
    // line for code 10 replaces the first, so three codes remain, not four.
    import_text("RESULT 10 230 2400 FIRST\n"
                "RESULT\t10\t1150\t9600\tABCDEFGHIJKLMN\n"
                "RESULT 17 3600 -27136 38400\n"
                "RESULT 20 100\n"
                "COM_RATE 57600\n");
    ASSERT_EQ(node_cfg.results.count, 3);
    const result_code* ten = result(10);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->cps, 1150);
    EXPECT_EQ(ten->rate, 9600);
    // The fourteen letters are cut to the first eight.
    EXPECT_STREQ(ten->description, "ABCDEFGH") << "the second line of the same code, 8 characters";
    ASSERT_NE(result(17), nullptr);
    // A rate of -27136 read into 16 bits comes back as 38400, since 38400 - 65536 = -27136. The
    // trailing "38400" on that line is only the description.
    EXPECT_EQ(result(17)->rate, 38400) << "stored in 16 bits";
    ASSERT_NE(result(20), nullptr);
    EXPECT_EQ(result(20)->cps, 100);
    // "RESULT 20 100" gives no rate or description, so both stay zero and empty.
    EXPECT_EQ(result(20)->rate, 0);
    EXPECT_STREQ(result(20)->description, "");
    EXPECT_EQ(node_cfg.dte_rate, 57600u);
}

TEST_F(ModemFiles, UnknownKeywordsAreReportedAndSkipped) {
    // A keyword is not known unless its value is complete, so a bare RESULT is reported too.
    // Reading goes on, and DIAL_STR on the next line still takes effect.
    import_text("BAUD_RATE_OF_THE_MODEM 2400\nRESULT\nDIAL_STR ATDT\n");
    ASSERT_EQ(messages.size(), 2u);
    // The unknown word is quoted cut to 15 characters: "BAUD_RATE_OF_TH".
    EXPECT_EQ(messages[0], "ERROR: 'BAUD_RATE_OF_TH' in TEST.MDM");
    EXPECT_EQ(messages[1], "ERROR: 'RESULT' in TEST.MDM");
    EXPECT_STREQ(node_cfg.dial_str, "ATDT");
}

TEST_F(ModemFiles, StringsAreCutTo63Characters) {
    // One hundred A's come back as 63.
    import_text("INIT_STR " + std::string(100, 'A') + "\n");
    EXPECT_EQ(std::string(node_cfg.init_str), std::string(63, 'A'));
}

TEST_F(ModemFiles, IncludeIsReadWhereItStands) {
    write_mdm("BASE", "INIT_STR FROM-BASE\nDIAL_STR FROM-BASE\nANSWER_STR FROM-BASE\n");
    // An INCLUDE is read at its place in the file. Its INIT_STR replaces FIRST, and the later
    // DIAL_STR replaces its DIAL_STR.
    import_text("INIT_STR FIRST\nINCLUDE BASE\nDIAL_STR LATER\n");
    EXPECT_STREQ(node_cfg.init_str, "FROM-BASE") << "the include overrides what came before";
    EXPECT_STREQ(node_cfg.dial_str, "LATER") << "and is overridden by what follows";
    EXPECT_STREQ(node_cfg.answer_str, "FROM-BASE");
}

TEST_F(ModemFiles, AMissingIncludeIsSkippedSilently) {
    // An INCLUDE of a file that does not exist adds no message, and the following line is still
    // read.
    import_text("INCLUDE NOWHERE\nINIT_STR ATZ\n");
    EXPECT_STREQ(node_cfg.init_str, "ATZ");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ModemFiles, AFileIncludingItselfEnds) {
    // The name is compared without regard to case, so both "test" and "TEST" are refused and each
    // refusal is reported. The single result code shows that the file was read once. The message
    // names the file as the INCLUDE line wrote it.
    import_text("RESULT 1 2 3 X\nINCLUDE test\nINCLUDE TEST\n");
    EXPECT_EQ(node_cfg.results.count, 1);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "ERROR: test.MDM includes itself (in TEST.MDM)");
}

TEST_F(ModemFiles, ALoopThroughOtherFilesEnds) {
    // Chain TEST → A → B, where B includes A and TEST again. Both refusals name B as the file
    // holding them. B's INIT_STR is still read after them, and A's DIAL_STR is read once B
    // returns.
    write_mdm("A", "INCLUDE B\nDIAL_STR A\n");
    write_mdm("B", "INCLUDE A\nINCLUDE TEST\nINIT_STR B\n");
    import_text("INCLUDE A\n");
    EXPECT_STREQ(node_cfg.init_str, "B");
    EXPECT_STREQ(node_cfg.dial_str, "A");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "ERROR: A.MDM includes itself (in B.MDM)");
    EXPECT_EQ(messages[1], "ERROR: TEST.MDM includes itself (in B.MDM)");
}

TEST_F(ModemFiles, IncludesGoAtMostEightDeep) {
    // TEST includes L1, L1 includes L2, ... each sets its own result code.
    for (int i = 1; i <= 10; ++i)
        write_mdm("L" + std::to_string(i),
                  "RESULT " + std::to_string(i) + " 0 0 X\nINCLUDE L" + std::to_string(i + 1) + "\n");
    import_text("INCLUDE L1\n");
    // TEST is level 1, L1 level 2, and so on down to L7 at level 8. L1 to L7 each add one code,
    // seven in all. L7's INCLUDE of L8 would be a ninth level, so it is refused and reported once,
    // naming L7.
    EXPECT_EQ(node_cfg.results.count, MODEM_INCLUDE_DEPTH - 1) << "TEST and seven levels below it";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ERROR: INCLUDE over 8 deep in L7.MDM");
}

TEST_F(ModemFiles, ManyIncludesOfOneFileAreBounded) {
    write_mdm("LEAF", "RESULT 5 1 1 X\n");
    std::string lines;
    // Two hundred INCLUDE lines of one leaf, well over the limit of 64 files.
    for (int i = 0; i < 200; ++i) lines += "INCLUDE LEAF\n";
    import_text(lines);
    // Every read of LEAF sets the same code 5, so the count stays 1 however often it is read. The
    // limit is reported once, not for each refused line.
    EXPECT_EQ(node_cfg.results.count, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ERROR: over 64 INCLUDE files (in TEST.MDM)");
}

TEST_F(ModemFiles, OddBytesAreReadWithoutHarm) {
    // The 3000 Z's are cut to 63 characters. The rest of that long line must not be read as
    // further lines, since only one message is expected in all.
    std::string text = "INIT_STR " + std::string(3000, 'Z') + "\r\n";  // longer than a line
    // The explicit length keeps the embedded NUL; building from a plain C string would stop at it.
    // Only the text before the NUL counts as the line, which is the one unknown line.
    text += std::string("\x01\xff\xfe garbage\0tail\n", 17);  // a NUL ends the text of a line
    // A line that starts with a NUL has no text, so this INIT_STR is never seen and the Z's
    // remain.
    text += std::string("\0INIT_STR NOT-READ\n", 19);
    // A lone CR ends a line. The doubled CR gives an empty line, which is skipped.
    text += "DIAL_STR ATDT\rANSWER_STR ATA\r\rHANGUP_STR ATH\n";  // CR line ends
    // The last line has no line end yet is still read. An overflowing number and non-numeric
    // fields still yield exactly one result code.
    text += "RESULT 99999999999999999999 -1 abc";  // no line end at the end
    import_text(text);
    EXPECT_EQ(std::string(node_cfg.init_str), std::string(63, 'Z'));
    EXPECT_STREQ(node_cfg.dial_str, "ATDT");
    EXPECT_STREQ(node_cfg.answer_str, "ATA");
    EXPECT_STREQ(node_cfg.hangup_str, "ATH");
    EXPECT_EQ(messages.size(), 1u) << "the garbage line";
    EXPECT_EQ(node_cfg.results.count, 1);
}

// The first unknown lines are shown one by one, the rest counted and told
// once; a file with fifty of them is no definition file: its reading stops
// and nothing of it is kept.
TEST_F(ModemFiles, UnknownLinesAreShownAFewAtATimeAndTooManyStopTheRead) {
    std::string text = "INIT_STR KEPT\n";
    // Ten unknown lines stay under the limit of fifty, so the file counts. Three lines are shown
    // one by one, and the fourth message reports the total of 10.
    for (int i = 0; i < 10; ++i) text += "NOISE" + std::to_string(i) + "\n";
    import_text(text);
    EXPECT_STREQ(node_cfg.init_str, "KEPT");
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "ERROR: 'NOISE0' in TEST.MDM");
    EXPECT_EQ(messages[2], "ERROR: 'NOISE2' in TEST.MDM");
    EXPECT_EQ(messages[3], "ERROR: 10 unknown lines in all reading TEST.MDM");

    messages.clear();
    const size_t results_before = node_cfg.results.count;
    text = "INIT_STR TAKEN\nRESULT 77 1 1 X\n";
    // With 500 unknown lines, reading stops at the fiftieth. INIT_STR TAKEN and code 77, read
    // before that point, are dropped along with the rest of the file.
    for (int i = 0; i < 500; ++i) text += "NOISE" + std::to_string(i) + "\n";
    write_mdm("BAD", text);
    EXPECT_FALSE(import_modem_file("BAD"));
    // An empty string from modem_file_open_failure here means the failure has been reported
    // already and needs no second message.
    EXPECT_EQ(modem_file_open_failure(), "") << "reported already";
    EXPECT_STREQ(node_cfg.init_str, "KEPT") << "nothing of the stopped file is kept";
    EXPECT_EQ(node_cfg.results.count, results_before);
    ASSERT_EQ(messages.size(), 4u);
    // Three single lines again, then the stop message in place of the total.
    EXPECT_EQ(messages[3], "ERROR: BAD.MDM: 50 unknown lines, nothing taken from it");
}

TEST_F(ModemFiles, TooManyResultCodesAreReportedOnce) {
    std::string text;
    // Six hundred distinct codes, past the cap of MAX_RESULT_CODES, which the message gives as
    // 500.
    for (int i = 0; i < 600; ++i) text += "RESULT " + std::to_string(i) + " 1 1 X\n";
    import_text(text);
    EXPECT_EQ(node_cfg.results.count, MAX_RESULT_CODES);
    ASSERT_EQ(messages.size(), 1u);
    // The overflow is reported once, not for each of the extra lines.
    EXPECT_EQ(messages[0], "ERROR: over 500 result codes in TEST.MDM");
}

TEST_F(ModemFiles, ExportThenImportGivesBackTheSameSettings) {
    node_config& n = node_cfg;
    n.dte_rate = 115200;
    n.modem_flags = MODEM_CTS | MODEM_LOCKED_RATE | MODEM_NO_DTR_DROP;
    // set_field fills the string fields here, and list_append adds one more result code to the
    // defaults.
    set_field(n.special_init_str, "AT+VCID=1|");
    set_field(n.answer_str, "ATA|");
    result_code* r = list_append(n.results);
    r->result_num = 200;
    r->rate = 38400;
    // 40000 cps does not fit in a signed 16-bit field. The export writes it as 40000 - 65536 =
    // -25536, and 38400 likewise as -27136.
    r->cps = 40000;
    set_field(r->description, "HIGH");
    node_config before = n;
    std::vector<result_code> codes_before;
    // Value copies of each entry, taken before the file is written and read back.
    for (const result_code* c : n.results) codes_before.push_back(*c);

    ASSERT_TRUE(export_modem_file("ROUND"));
    std::string text = file_bytes("ROUND.MDM");
    // The header starts at byte 0 and names the BBS and node 1. What follows "on " is not checked.
    EXPECT_EQ(text.find("# Exported from " + std::string(main_cfg.bbs_name) + " Node 1 on "), 0u) << text;
    // A blank line follows the header, lines end in CRLF and a tab separates the keyword from its
    // value.
    EXPECT_NE(text.find("\r\n\r\nCOM_RATE\t115200\r\nINIT_STR\tAT&FE0V0X4S0=0|\r\n"), std::string::npos) << text;
    // CTS alone is written as TRANSMIT, and MODEM_NO_DTR_DROP as DROP_DTR NO.
    EXPECT_NE(text.find("FLOW_CONTROL\tTRANSMIT\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DROP_DTR\tNO\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RESULT\t\t200\t-25536\t-27136\tHIGH\r\n"), std::string::npos) << text;

    // Something else in between, then the import.
    import_text("INIT_STR X\nRESULT 1 1 1 X\nFLOW_CONTROL NONE\nCOM_RATE 300\n");
    // Cleared because the import only changes the bits its lines name. The restored flags must
    // therefore all come from the file.
    n.modem_flags = 0;
    ASSERT_TRUE(import_modem_file("ROUND"));
    EXPECT_EQ(n.dte_rate, before.dte_rate);
    EXPECT_EQ(n.modem_flags, before.modem_flags);
    for (auto field : {&node_config::init_str, &node_config::special_init_str, &node_config::terminal_init_str,
                       &node_config::dial_str, &node_config::offhook_str, &node_config::answer_str,
                       &node_config::hangup_str})
        EXPECT_STREQ(n.*field, before.*field);
    // The order of the codes is kept as well as their values, compared entry by entry.
    ASSERT_EQ(n.results.count, codes_before.size());
    for (size_t i = 0; i < codes_before.size(); ++i) {
        EXPECT_EQ(n.results[i]->result_num, codes_before[i].result_num) << i;
        EXPECT_EQ(n.results[i]->cps, codes_before[i].cps) << i;
        EXPECT_EQ(n.results[i]->rate, codes_before[i].rate) << i;
        EXPECT_STREQ(n.results[i]->description, codes_before[i].description) << i;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(ModemFiles, ExportToAFileThatCannotBeMadeFails) {
    // A name with a directory in it is refused.
    EXPECT_FALSE(export_modem_file("A\\B"));
    // A directory named DIR.MDM cannot be written as a file, so this export fails too.
    ASSERT_EQ(dos_mkdir(ctrl_file("DIR.MDM")), 0);
    EXPECT_FALSE(export_modem_file("DIR"));
}

TEST_F(ModemFiles, TheIndexIsReadInPairs) {
    ASSERT_TRUE(write_text_file(ctrl_file("MDMS.IXT"),
                                "First Modem  \r\nFIRST\r\nSecond\tcut at the TAB\nAVERYLONGNAME\nOdd Line\n"));
    load_modem_types();
    ASSERT_EQ(modem_types.size(), 2u);
    EXPECT_EQ(modem_types[0].name, "First Modem");
    EXPECT_STREQ(modem_types[0].file, "FIRST");
    EXPECT_EQ(modem_types[1].name, "Second");
    EXPECT_STREQ(modem_types[1].file, "AVERYLON");
    EXPECT_TRUE(errors.empty());
}

TEST_F(ModemFiles, AMissingIndexIsReportedAndLeavesTheListEmpty) {
    dos_delete(ctrl_file("MDMS.IXT"));
    // The stale entry shows that a failed load empties the list rather than keeping what was
    // there.
    modem_types.push_back({"Old", "OLD"});
    load_modem_types();
    EXPECT_TRUE(modem_types.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], ".\\bconmdm opening ..\\CTRL\\MDMS.IXT 1");
}

TEST_F(ModemFiles, TheDefaultTypesConfigureThroughTheirIncludes) {
    load_modem_types();
    // The default index lists five types, with the generic 2400 bps entry first.
    ASSERT_EQ(modem_types.size(), 5u);
    EXPECT_EQ(modem_types[0].name, "Generic Hayes Compatible (2400 bps)");
    int v90 = -1;
    for (size_t i = 0; i < modem_types.size(); ++i)
        if (std::string(modem_types[i].file) == "V90") v90 = int(i);
    ASSERT_GE(v90, 0);
    // The V90 file is read together with its includes. Its result count, init string, flags and
    // DTE rate come from that whole chain.
    apply_modem_type(v90);
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(node_cfg.dte_rate, 115200u);
    EXPECT_STREQ(node_cfg.init_str, "AT&FE0V0X4&C1&D2&K3S0=0|");
    EXPECT_STREQ(node_cfg.special_init_str, "AT+VCID=1|");
    EXPECT_STREQ(node_cfg.dial_str, "ATDT");
    EXPECT_EQ(node_cfg.modem_flags, MODEM_CTS | MODEM_RTS | MODEM_LOCKED_RATE | MODEM_CALLER_ID);
    EXPECT_EQ(node_cfg.results.count, 3 + 5 + 8);
    ASSERT_NE(result(84), nullptr);
    EXPECT_EQ(result(84)->rate, 33600);
    // Applying a type leaves the port settings alone.
    EXPECT_EQ(node_cfg.com_base, 0x3F8) << "the port is not part of the file";
    // Every default type reads without a message.
    for (size_t i = 0; i < modem_types.size(); ++i) apply_modem_type(int(i));
    EXPECT_TRUE(messages.empty()) << messages[0];
}

// ---- The menus -------------------------------------------------------------------------------

class ModemMenu : public ModemFiles {
protected:
    void SetUp() override {
        ModemFiles::SetUp();
        // changes counts the edits the menu records. Exports and failed imports must leave it
        // unchanged.
        changes = 0;
    }
    void run() {
        // Runs the menu over the keys queued beforehand. Then no scripted input may be left over,
        // so a script with spare keys fails.
        edit_modem();
        EXPECT_EQ(script_screen::pending(), 0u);
    }
    // at() throws for a snapshot that was never taken, instead of reading past the end.
    const std::string& shot(size_t i) { return script_screen::shots().at(i); }
};

TEST_F(ModemMenu, Com2WithFossilShowsChannelAndType) {
    // The whole script is queued first and runs inside run(). Each snapshot() records the screen
    // at that point in the script.
    pick(0);
    type("2\r");
    snapshot();
    pick(1);  // FOSSIL Int 14h
    snapshot();
    keys({KEY_ESC_CODE});
    run();
    EXPECT_TRUE(shows(shot(0), "COM Port Type")) << shot(0);
    EXPECT_EQ(node_cfg.com_port, 2);
    // With FOSSIL, com_irq holds the channel, port minus one: COM2 gives 1. com_base holds the
    // COM_TYPE_FOSSIL code, not an address.
    EXPECT_EQ(node_cfg.com_irq, 1);
    EXPECT_EQ(node_cfg.com_base, COM_TYPE_FOSSIL);
    EXPECT_EQ(line_from(shot(1), "COM Channel", 28), "COM Channel                1") << shot(1);
    EXPECT_EQ(line_from(shot(1), "COM Type", 33), "COM Type                   FOSSIL") << shot(1);
    EXPECT_EQ(changes, 1);
}

TEST_F(ModemMenu, Com3UartWithTheDefaultsTakesNoAddress) {
    node_cfg.com_port = 3;
    pick(2);
    pick(0);  // UART
    snapshot();
    // HOME then ENTER answers Yes. COM3's defaults are IRQ 4 and address 3E8h, so no hex prompt
    // appears.
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // Yes
    snapshot();
    keys({KEY_ESC_CODE});
    run();
    EXPECT_TRUE(shows(shot(0), "Use Default UART IRQ and I/O Address")) << shot(0);
    EXPECT_EQ(node_cfg.com_irq, 4);
    EXPECT_EQ(node_cfg.com_base, 0x3E8);
    EXPECT_EQ(line_from(shot(1), "UART I/O Address", 31), "UART I/O Address           3E8h") << shot(1);
    EXPECT_FALSE(shows(shot(1), "in Hex")) << shot(1);
}

TEST_F(ModemMenu, Com7UartReplacesADriverCodeAndABadIrq) {
    node_cfg.com_port = 7;
    node_cfg.com_base = COM_TYPE_PC_BIOS;
    node_cfg.com_irq = 1;
    pick(2);
    // COM7 has no default, so no question is asked. The prompt opens on 100 in place of the
    // COM_TYPE_PC_BIOS code, and IRQ 1 becomes 5.
    pick(0);  // UART: no question for COM7
    snapshot();
    type("2E8\r");
    snapshot();
    keys({KEY_ESC_CODE});
    run();
    EXPECT_TRUE(shows(shot(0), "UART I/O Address in Hex: 100")) << shot(0);
    EXPECT_EQ(node_cfg.com_irq, 5);
    EXPECT_EQ(node_cfg.com_base, 0x2E8);
    EXPECT_EQ(line_from(shot(1), "UART IRQ Line", 28), "UART IRQ Line              5") << shot(1);
}

TEST_F(ModemMenu, DecliningTheDefaultsStillLeavesAUart) {
    node_cfg.com_port = 1;
    node_cfg.com_base = COM_TYPE_FOSSIL;
    node_cfg.com_irq = 0;
    pick(2);
    pick(0);
    // END then ENTER answers No. The first ESC leaves the hex prompt, which offered 100, so
    // com_base is 256 (0x100). The second ESC leaves the menu.
    keys({KEY_END_CODE, KEY_ENTER_CODE});  // No
    snapshot();
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    EXPECT_TRUE(shows(shot(0), "UART I/O Address in Hex: 100")) << shot(0);
    EXPECT_EQ(node_cfg.com_base, 256);
    EXPECT_EQ(node_cfg.com_irq, 5);
}

TEST_F(ModemMenu, RateListOpensOn300ForARateNotListed) {
    // 14400 is not in the list, so the list opens on its first entry, 300. DOWN then moves to
    // 1200.
    node_cfg.dte_rate = 14400;
    snapshot();
    pick(3);
    snapshot();
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE, KEY_ESC_CODE});
    run();
    EXPECT_EQ(line_from(shot(0), "DTE Rate", 32), "DTE Rate                   14400") << shot(0);
    EXPECT_TRUE(shows(shot(1), "UART (DTE) Rate")) << shot(1);
    EXPECT_EQ(node_cfg.dte_rate, 1200u) << "one down from 300";
}

TEST_F(ModemMenu, ZeroRingsIsStoredAsOne) {
    pick(6);
    // A typed 0 is stored as 1. The screen then shows "1 ring " in the singular with a trailing
    // space, and 2 seconds in the plural.
    type("0\r");
    snapshot();
    pick(7);
    type("2\r");
    snapshot();
    keys({KEY_ESC_CODE});
    run();
    EXPECT_EQ(node_cfg.answer_rings, 1);
    EXPECT_EQ(line_from(shot(0), "Answer After", 34), "Answer After               1 ring ") << shot(0);
    EXPECT_EQ(line_from(shot(1), "Answer Delay", 36), "Answer Delay               2 seconds") << shot(1);
}

TEST_F(ModemMenu, FlowControlChoices) {
    pick(5);
    // Choice 1 keeps CTS and clears RTS.
    pick(1);  // CTS Only
    snapshot();
    keys({KEY_ESC_CODE});
    run();
    EXPECT_EQ(node_cfg.modem_flags & (MODEM_CTS | MODEM_RTS), MODEM_CTS);
    EXPECT_EQ(line_from(shot(0), "Hardware Flow Control", 30), "Hardware Flow Control      CTS") << shot(0);
}

TEST_F(ModemMenu, ResultCodeListLimits) {
    while (node_cfg.results.count > 1) list_remove(node_cfg.results, 1);
    pick(9);
    snapshot();
    keys({KEY_DEL_CODE, KEY_ESC_CODE});
    run();
    EXPECT_FALSE(shows(shot(0), "DEL Delete Item")) << shot(0);
    EXPECT_TRUE(shows(shot(0), "  1   300bps   25cps 300")) << shot(0);
    EXPECT_EQ(node_cfg.results.count, 1);
}

TEST_F(ModemMenu, InsertIntoAnEmptyListGivesAZeroEntry) {
    // Inserting into an empty list gives an all-zero entry and counts as one change.
    list_free(node_cfg.results);
    pick(9);
    keys({KEY_INS_CODE});
    snapshot();
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    ASSERT_EQ(node_cfg.results.count, 1);
    EXPECT_EQ(node_cfg.results[0]->result_num, 0);
    EXPECT_EQ(node_cfg.results[0]->rate, 0);
    EXPECT_TRUE(shows(shot(0), "  0     0bps    0cps")) << shot(0);
    EXPECT_EQ(changes, 1);
}

TEST_F(ModemMenu, InsertCopiesTheHighlightedEntryAndEditFollows) {
    pick(9);
    // HOME and DOWN highlight index 1, code 5. INS puts a copy there, and the original moves to
    // index 2.
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_INS_CODE});  // a copy of code 5 at index 1
    keys({KEY_ENTER_CODE});
    pick(0);
    snapshot();
    type("7\r");
    pick(3);
    type("NEW\r");
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    // The number prompt shows three digits, so code 5 appears as 005.
    EXPECT_TRUE(shows(shot(0), "Numeric Result Code: 005")) << shot(0);
    ASSERT_EQ(node_cfg.results.count, 11);
    EXPECT_EQ(node_cfg.results[1]->result_num, 7);
    // The rate was not edited, so the copy keeps 1200 from code 5. The count is 11, one more than
    // before.
    EXPECT_EQ(node_cfg.results[1]->rate, 1200);
    EXPECT_STREQ(node_cfg.results[1]->description, "NEW");
    EXPECT_EQ(node_cfg.results[2]->result_num, 5);
}

TEST_F(ModemMenu, ToggleAndStringMenus) {
    pick(10);
    pick(2);  // Drop DTR to Hang Up: Yes first
    // The toggle starts on Yes. END then ENTER picks No, which sets MODEM_NO_DTR_DROP.
    keys({KEY_END_CODE, KEY_ENTER_CODE});
    keys({KEY_ESC_CODE});
    pick(11);
    pick(6);
    type("ath0|\r");
    snapshot();
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    EXPECT_TRUE(node_cfg.modem_flags & MODEM_NO_DTR_DROP);
    // The hang-up string is typed in lower case and stored in upper case.
    EXPECT_STREQ(node_cfg.hangup_str, "ATH0|");
    EXPECT_EQ(line_from(shot(0), "Hang Up String", 32), "Hang Up String             ATH0|") << shot(0);
}

TEST_F(ModemMenu, AutoConfigurationAsksFirstAndConfigures) {
    load_modem_types();
    pick(12);
    snapshot();
    pick(4);  // Virtual Modem / Telnet Bridge
    // The first question is declined with ENTER on the highlighted No, so the type is picked again
    // and HOME and ENTER answer Yes. The last ENTER closes the "configured" box.
    keys({KEY_ENTER_CODE});  // "No" is highlighted first
    pick(4);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ENTER_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    EXPECT_TRUE(shows(shot(0), "Generic Hayes Compatible (2400 bps)")) << shot(0);
    EXPECT_TRUE(shows(shot(1), "Modem configured as Virtual Modem / Telnet Bridge")) << shot(1);
    ASSERT_EQ(node_cfg.results.count, 1);
    EXPECT_EQ(node_cfg.results[0]->rate, 57600);
    EXPECT_STREQ(node_cfg.init_str, "ATZ|~ATE0V0X0S0=0|");
    EXPECT_EQ(changes, 1);
}

TEST_F(ModemMenu, WithoutTypesTheListIsEmptyAndEscLeavesIt) {
    modem_types.clear();
    const std::string before = node_cfg.init_str;
    pick(12);
    snapshot();
    // ENTER on the empty list changes nothing, and two ESCs leave both menus without any change
    // counted.
    keys({KEY_ENTER_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    EXPECT_TRUE(shows(shot(0), "Modem Type")) << shot(0);
    EXPECT_EQ(node_cfg.init_str, before);
    EXPECT_EQ(changes, 0);
}

TEST_F(ModemMenu, ImportMessages) {
    write_mdm("GOOD", "INIT_STR ATZ\n");
    pick(13);
    // A name that is not found gives a box, closed with ENTER, and no change. A good name is then
    // imported and counts once.
    type("nothere\r");
    snapshot();
    keys({KEY_ENTER_CODE});
    EXPECT_EQ(changes, 0);
    pick(13);
    type("good\r");
    snapshot();
    keys({KEY_ENTER_CODE, KEY_ESC_CODE});
    run();
    EXPECT_TRUE(shows(shot(0), "File Not Found")) << shot(0);
    EXPECT_TRUE(shows(shot(1), "Imported")) << shot(1);
    EXPECT_STREQ(node_cfg.init_str, "ATZ");
    EXPECT_EQ(changes, 1);
}

// The file routines' messages shown in message boxes, as bcon shows them.
void show_and_record(const char* text) {
    // Keeps the text for the checks and also puts it in a message box, as the menu would show it.
    messages.push_back(text);
    show_message(text);
}
const cnf_reporter on_screen = {ignore, ignore, record_error, show_and_record};

// A binary file given as a definition file: a few boxes, then the menu
// again, with nothing imported and nothing to save.
TEST_F(ModemMenu, ABinaryFileImportedLeavesTheMenuUsableWithinAFewKeys) {
    // Reports from here on appear as boxes, each of which takes a key to close.
    cnf_set_reporter(&on_screen);
    // The fixed seed gives the same megabyte of bytes on every run.
    std::mt19937 random(23);
    std::string bytes(1 << 20, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    write_mdm("RANDOM", bytes);
    const std::string init_before = node_cfg.init_str;
    pick(13);
    type("random\r");
    keys({KEY_ENTER_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});  // three lines and the count
    snapshot();
    keys({KEY_ESC_CODE});
    run();
    EXPECT_LE(messages.size(), 4u);
    ASSERT_FALSE(messages.empty());
    // At most three lines and one closing message appear, and the last says the file was dropped.
    EXPECT_NE(messages.back().find("nothing taken from it"), std::string::npos) << messages.back();
    EXPECT_TRUE(shows(shot(0), "Modem Configuration")) << shot(0);
    // After the four ENTERs, no error box is left on top of the menu.
    EXPECT_FALSE(shows(shot(0), "ERROR")) << shot(0);
    EXPECT_EQ(node_cfg.init_str, init_before);
    EXPECT_EQ(changes, 0);
}

// Something other than a file under the name says what it is.
TEST_F(ModemMenu, AnImportOfSomethingOtherThanAFileSaysWhatItIs) {
    // A named pipe, a symbolic link to a device and a directory. Each import must name what the
    // object is, and none of them counts as a change.
    ASSERT_EQ(::mkfifo(ctrl_file("PIPE.MDM").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", ctrl_file("ZERO.MDM").c_str()), 0);
    ASSERT_EQ(::mkdir(ctrl_file("DIR.MDM").c_str(), 0700), 0);
    for (const char* name : {"pipe", "zero", "dir"}) {
        pick(13);
        type(std::string(name) + "\r");
        snapshot();
        keys({KEY_ENTER_CODE});
    }
    keys({KEY_ESC_CODE});
    run();
    EXPECT_TRUE(shows(shot(0), "PIPE.MDM is a named pipe, not a regular file")) << shot(0);
    EXPECT_TRUE(shows(shot(1), "ZERO.MDM is a device, not a regular file")) << shot(1);
    EXPECT_TRUE(shows(shot(2), "DIR.MDM is a directory")) << shot(2);
    EXPECT_EQ(changes, 0);
}

TEST_F(ModemMenu, ExportAsksBeforeReplacingAFileAndKeepsItsBackup) {
    write_mdm("MINE", "INIT_STR OLD\n");
    pick(14);
    type("mine\r");
    snapshot();
    // No is highlighted first, so ENTER keeps the existing file. The second attempt replaces it.
    keys({KEY_ENTER_CODE});  // No is highlighted first
    pick(14);
    type("mine\r");
    answer_save(true);
    snapshot();
    keys({KEY_ENTER_CODE, KEY_ESC_CODE});
    run();
    EXPECT_TRUE(shows(shot(0), "Replace Existing File")) << shot(0);
    EXPECT_EQ(line_from(shot(0), "No", 2), "No");
    EXPECT_TRUE(shows(shot(1), "Exported")) << shot(1);
    // The replaced file's old bytes are kept under the .MDB name, and the new file starts with the
    // export header.
    EXPECT_EQ(file_bytes("MINE.MDB"), "INIT_STR OLD\n");
    EXPECT_EQ(file_bytes("MINE.MDM").find("# Exported from "), 0u);
    EXPECT_EQ(changes, 0);
}

TEST_F(ModemMenu, NoToTheQuestionLeavesTheFile) {
    write_mdm("MINE", "INIT_STR OLD\n");
    pick(14);
    type("mine\r");
    keys({KEY_ENTER_CODE, KEY_ESC_CODE});
    run();
    EXPECT_EQ(file_bytes("MINE.MDM"), "INIT_STR OLD\n");
    // Declining leaves the file as it was and makes no backup.
    EXPECT_FALSE(path_exists(ctrl_file("MINE.MDB")));
}

TEST_F(ModemFiles, AFailedExportLeavesTheFileAndItsBackupAsTheyWere) {
    write_mdm("MINE", "INIT_STR OLD\n");
    ASSERT_TRUE(write_text_file(ctrl_file("MINE.MDB"), "INIT_STR OLDER\n"));
    // The first write fails with ENOSPC. Both hooks are reset right after, so later writes in this
    // test and in other tests succeed.
    dos_test_write_failure_errno(ENOSPC);
    dos_test_fail_nth_write(1);
    EXPECT_FALSE(export_modem_file("MINE"));
    dos_test_fail_nth_write(0);
    dos_test_write_failure_errno(0);
    EXPECT_NE(dos_last_error_text().find("No space left on device"), std::string::npos) << dos_last_error_text();
    ASSERT_EQ(errors.size(), 1u);
    // One error report, made while writing.
    EXPECT_NE(errors[0].find(" writing "), std::string::npos) << errors[0];
    EXPECT_EQ(file_bytes("MINE.MDM"), "INIT_STR OLD\n");
    // A failed export neither touches the file nor replaces the older backup already there.
    EXPECT_EQ(file_bytes("MINE.MDB"), "INIT_STR OLDER\n");
}

TEST_F(ModemFiles, ExportOnAFullFileSystemKeepsTheFileThatWasThere) {
    // Mounting needs root, and without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root (the injected ENOSPC test covers it)";
    std::string host;
    ASSERT_TRUE(dos_host_path(ctrl_dir_path(), &host));
    if (::mount("tmpfs", host.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct unmount_at_end {
        std::string at;
        // MNT_DETACH in the destructor unmounts even when an ASSERT ends the test early.
        ~unmount_at_end() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{host};
    write_mdm("MINE", "INIT_STR OLD\n");
    // Fill the file system to its last block.
    const int fill = ::open((host + "/FILL").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fill, 0);
    const std::string block(4096, 'f');
    // Writes 4 KiB blocks until a write fails, leaving the 64 KiB file system full.
    while (::write(fill, block.data(), block.size()) > 0) {
    }
    ::close(fill);
    EXPECT_FALSE(export_modem_file("MINE"));
    EXPECT_NE(dos_last_error_text().find("No space left on device"), std::string::npos) << dos_last_error_text();
    EXPECT_EQ(file_bytes("MINE.MDM"), "INIT_STR OLD\n");
    EXPECT_FALSE(path_exists(ctrl_file("MINE.MDB")));
    // After the failure, neither a backup nor the temporary "$$$" file is left behind.
    EXPECT_FALSE(path_exists(ctrl_file("MINE.MDM.$$$")));
}

TEST_F(ModemMenu, ExportLeavesNothingToSave) {
    pick(14);
    type("mine\r");
    snapshot();
    keys({KEY_ENTER_CODE});
    pick(14);
    // "a:b" cannot be exported, so this attempt shows an error box. Neither attempt counts as a
    // change.
    type("a:b\r");
    snapshot();
    keys({KEY_ENTER_CODE, KEY_ESC_CODE});
    run();
    EXPECT_TRUE(shows(shot(0), "Exported")) << shot(0);
    EXPECT_TRUE(shows(shot(1), "Error Exporting")) << shot(1);
    EXPECT_TRUE(path_exists(ctrl_file("MINE.MDM")));
    EXPECT_EQ(changes, 0);
}

}  // namespace
