// SPDX-License-Identifier: MIT
// XTRN.CNF byte for byte: the five lists, start-up directories, grouping of
// programs by section, truncation.
#include <gtest/gtest.h>

#include "cnf/tests/test_messages.h"
#include "cnf/cnf_globals.h"
#include "cnf/tests/cnf_test_util.h"
#include "cnf/xtrn_cnf.h"

namespace {

// One program for xtrn_layout; start_dir defaults to a path without a trailing backslash, the form
// the writer produces.
struct program_fixture {
    uint16_t section;
    std::string name;
    std::string start_dir = "C:\\DOORS\\GAME";
};

// The five lists in file order are swaps, editors, sections, programs and timed events, each
// preceded by a 16-bit count.
struct xtrn_layout {
    std::vector<std::string> swaps = {"PKZIP.EXE", "GAME.EXE"};
    int editors = 1;
    int sections = 2;
    std::vector<program_fixture> programs = {{0, "Trade Wars"}, {1, "Legend"}};
    int events = 1;
    int program_count = -1;  // -1: the number of programs
    // When non-zero, fills the reserved block of every editor, section, program and event; swap
    // entries have none.
    uint8_t reserved_junk = 0;
};

// One 352-byte program record: 2 + 41 + 9 + 41 + 41 + 1 + 4 + 1 + 4, three 64-byte commands and 16
// reserved bytes. The code is "P" plus the section number, so programs of one section share it.
bytes program_bytes(const program_fixture& p, uint8_t reserved) {
    return byte_builder{}
        .u16(p.section)
        .str(p.name, 41)
        .str("P" + std::to_string(p.section), 9)
        .str("LEVEL 20", 41)
        .str("LEVEL 30", 41)
        .u8(DROP_GAP)
        .u32(0x80000000 | XTRN_MULTIUSER | XTRN_SWAP_BBS)
        .u8(XEVENT_LOGON)
        .u32(25)
        .str("GAME.BAT %n", 64)
        .str("CLEAN.BAT", 64)
        .str(p.start_dir, 64)
        .fill(16, reserved)
        .out;
}

// Editors take 239 bytes, sections 107 and events 162; with every count zero the file is 10 bytes.
bytes xtrn_bytes(const xtrn_layout& l) {
    byte_builder b;
    uint8_t junk = l.reserved_junk;
    b.u16(static_cast<uint16_t>(l.swaps.size()));
    for (const auto& s : l.swaps)
        b.str(s, 64);
    b.u16(static_cast<uint16_t>(l.editors));
    for (int i = 0; i < l.editors; ++i) {
        b.str("Full Screen Editor " + std::to_string(i), 41).str("FSED" + std::to_string(i), 9);
        b.str("FSED.EXE %f", 64).str("FSED.EXE /R %f", 64);
        b.u32(XTRN_INTERCEPT_IO | XTRN_WWIV_COLOR).str("ANSI", 41).fill(16, junk);
    }
    b.u16(static_cast<uint16_t>(l.sections));
    for (int i = 0; i < l.sections; ++i)
        b.str("Section " + std::to_string(i), 41).str("SEC" + std::to_string(i), 9).str("", 41).fill(16, junk);
    // A count larger than the programs appended lets a test describe a file that ends before its
    // programs do.
    b.u16(static_cast<uint16_t>(l.program_count < 0 ? l.programs.size() : l.program_count));
    for (const auto& p : l.programs)
        b.raw(program_bytes(p, junk));
    b.u16(static_cast<uint16_t>(l.events));
    for (int i = 0; i < l.events; ++i) {
        b.str("NIGHTLY", 9).str("MAINT.BAT", 64).u8(0x7F).u16(180).u16(1);
        b.u32(TEVENT_EXCLUSIVE | TEVENT_FORCE_OFFLINE).str("C:\\BBS\\", 64).fill(16, junk);
    }
    return b.out;
}

class XtrnCnf : public cnf_fixture {
protected:
    void TearDown() override {
        free_xtrn_cfg();
        cnf_fixture::TearDown();
    }
    bool read() { return read_xtrn_cnf(test_reader_messages); }
    // Writes the bytes, reads them and writes XTRN.CNF back; the write runs only when the read
    // succeeds.
    bool round_trip(const bytes& in) {
        write_file("XTRN.CNF", in);
        return read() && write_xtrn_cnf();
    }
};

}  // namespace

TEST_F(XtrnCnf, FiveZeroCountsAreAnEmptyConfiguration) {
    // Five zero count words and nothing else.
    const bytes empty(10, 0);
    ASSERT_TRUE(round_trip(empty));
    EXPECT_EQ(xtrn_cfg.swap_list.count, 0);
    EXPECT_EQ(xtrn_cfg.timed_events.count, 0);
    EXPECT_EQ(read_file("XTRN.CNF"), empty);
    EXPECT_EQ(reports().notices.back(), "Writing XTRN.CNF...");
}

TEST_F(XtrnCnf, RecordSizes) {
    xtrn_layout one;
    one.swaps = {"A"};
    one.sections = 1;
    one.programs = {{0, "P"}};
    // 10 bytes of counts plus one record of each kind: 64 for the swap entry, 239 editor, 107
    // section, 352 program and 162 event, 934 bytes in all.
    EXPECT_EQ(xtrn_bytes(one).size(), 10u + 64 + 239 + 107 + 352 + 162);
    ASSERT_TRUE(round_trip(xtrn_bytes(one)));
    EXPECT_EQ(read_file("XTRN.CNF"), xtrn_bytes(one));
}

TEST_F(XtrnCnf, EveryFieldLandsInItsPlace) {
    write_file("XTRN.CNF", xtrn_bytes({}));
    ASSERT_TRUE(read());
    const xtrn_config& x = xtrn_cfg;
    ASSERT_EQ(x.swap_list.count, 2);
    EXPECT_STREQ(x.swap_list[1]->name, "GAME.EXE");
    ASSERT_EQ(x.editors.count, 1);
    const xtrn_editor& e = *x.editors[0];
    EXPECT_STREQ(e.name, "Full Screen Editor 0");
    EXPECT_STREQ(e.code, "FSED0");
    EXPECT_STREQ(e.local_cmd, "FSED.EXE %f");
    EXPECT_STREQ(e.remote_cmd, "FSED.EXE /R %f");
    EXPECT_EQ(e.flags, XTRN_INTERCEPT_IO | XTRN_WWIV_COLOR);
    EXPECT_STREQ(e.access_req, "ANSI");
    ASSERT_EQ(x.sections.count, 2);
    EXPECT_STREQ(x.sections[1]->code, "SEC1");
    ASSERT_EQ(x.programs.count, 2);
    const xtrn_program& p = *x.programs[1];
    EXPECT_EQ(p.section, 1);
    EXPECT_STREQ(p.name, "Legend");
    EXPECT_STREQ(p.code, "P1");
    EXPECT_STREQ(p.access_req, "LEVEL 20");
    EXPECT_STREQ(p.run_req, "LEVEL 30");
    EXPECT_EQ(p.drop_type, DROP_GAP);
    EXPECT_EQ(p.flags, 0x80000000u | XTRN_MULTIUSER | XTRN_SWAP_BBS);
    EXPECT_EQ(p.event, XEVENT_LOGON);
    EXPECT_EQ(p.cost, 25u);
    EXPECT_STREQ(p.cmd, "GAME.BAT %n");
    EXPECT_STREQ(p.clean_cmd, "CLEAN.BAT");
    EXPECT_STREQ(p.start_dir, "C:\\DOORS\\GAME");
    ASSERT_EQ(x.timed_events.count, 1);
    const timed_event& t = *x.timed_events[0];
    EXPECT_STREQ(t.code, "NIGHTLY");
    EXPECT_STREQ(t.cmd, "MAINT.BAT");
    EXPECT_EQ(t.days, 0x7F);
    EXPECT_EQ(t.time, 180);
    EXPECT_EQ(t.node, 1);
    EXPECT_EQ(t.flags, TEVENT_EXCLUSIVE | TEVENT_FORCE_OFFLINE);
    EXPECT_STREQ(t.start_dir, "C:\\BBS\\");  // events keep their backslash
}

TEST_F(XtrnCnf, CorrectionsAndGrouping) {
    struct row {
        const char* what;
        xtrn_layout in, out;
    };
    std::vector<row> rows;
    {
        row r{"reserved blocks are rewritten with 0x00", {}, {}};
        // 0xEE in every reserved block; out keeps reserved_junk at 0, so all of them come back as
        // 0x00.
        r.in.reserved_junk = 0xEE;
        rows.push_back(r);
    }
    {
        row r{"a start-up directory loses one trailing backslash", {}, {}};
        // Only one backslash goes: "C:\DOORS\GAME\" loses its last, "C:\" becomes "C:" and a
        // double backslash keeps one.
        r.in.programs = {{0, "A", "C:\\DOORS\\GAME\\"}, {0, "B", "C:\\"}, {1, "C", "\\\\"}};
        r.out.programs = {{0, "A", "C:\\DOORS\\GAME"}, {0, "B", "C:"}, {1, "C", "\\"}};
        rows.push_back(r);
    }
    {
        row r{"programs are written grouped by section", {}, {}};
        r.in.sections = 3;
        // Programs are written in section order, and programs of one section keep their input
        // order: A1 before A2, B1 before B2.
        r.in.programs = {{1, "B1"}, {2, "C1"}, {0, "A1"}, {1, "B2"}, {0, "A2"}};
        r.out.sections = 3;
        r.out.programs = {{0, "A1"}, {0, "A2"}, {1, "B1"}, {1, "B2"}, {2, "C1"}};
        rows.push_back(r);
    }
    {
        row r{"programs of a missing section are kept at the end", {}, {}};
        // With the default two sections only 0 and 1 exist; the programs for 7 and 2 follow them,
        // still in their input order.
        r.in.programs = {{7, "Orphan"}, {1, "B"}, {0, "A"}, {2, "Orphan2"}};
        r.out.programs = {{0, "A"}, {1, "B"}, {7, "Orphan"}, {2, "Orphan2"}};
        rows.push_back(r);
    }
    {
        row r{"a program count beyond the file gives one zero program", {}, {}};
        r.in.programs = {{0, "A"}};
        // Count 4 with one program: the reader takes it, begins a second at end of file and stops,
        // so two programs are written back with count 2 and no events.
        r.in.program_count = 4;
        r.in.events = 0;  // the file ends after the program
        r.out.programs = {{0, "A"}, {0, "", ""}};
        r.out.events = 0;
        rows.push_back(r);
    }
    for (const row& r : rows) {
        ASSERT_TRUE(round_trip(xtrn_bytes(r.in))) << r.what;
        bytes want = xtrn_bytes(r.out);
        // The built second program carries fixture texts such as its code and LEVEL strings, so
        // the tail of want is replaced by 352 zero bytes and a zero event count.
        if (std::string(r.what).find("zero program") != std::string::npos) {
            // The zero program is all zero bytes, not the fixture's texts.
            want.resize(want.size() - 2 - 352);
            want.insert(want.end(), 352, 0);
            want.insert(want.end(), 2, 0);  // event count 0
        }
        EXPECT_EQ(read_file("XTRN.CNF"), want) << r.what;
    }
}

TEST_F(XtrnCnf, SwapEntriesHaveNoReservedBlock) {
    xtrn_layout l;
    l.swaps = {"A.EXE", "B.EXE", "C.EXE"};
    l.editors = 0;
    l.sections = 0;
    l.programs = {};
    l.events = 0;
    bytes file = xtrn_bytes(l);
    // A 2-byte count, three bare 64-byte names and four zero counts, 202 bytes.
    ASSERT_EQ(file.size(), 2 + 3 * 64 + 8u);
    write_file("XTRN.CNF", file);
    ASSERT_TRUE(read());
    ASSERT_EQ(xtrn_cfg.swap_list.count, 3);
    EXPECT_STREQ(xtrn_cfg.swap_list[2]->name, "C.EXE");
    EXPECT_EQ(xtrn_cfg.editors.count, 0);
}

TEST_F(XtrnCnf, TruncatedInsideAListEmptiesTheLaterLists) {
    const bytes full = xtrn_bytes({});
    // Ends in the middle of the first editor.
    size_t cut = 2 + 2 * 64 + 2 + 100;
    // cut is 232: the swap list and editor count are whole, and the 100 bytes of the editor cover
    // its name (41), code (9) and 50 of local_cmd's 64 bytes, so remote_cmd is never read.
    write_file("XTRN.CNF", bytes(full.begin(), full.begin() + static_cast<long>(cut)));
    ASSERT_TRUE(read());
    ASSERT_EQ(xtrn_cfg.editors.count, 1);
    EXPECT_STREQ(xtrn_cfg.editors[0]->name, "Full Screen Editor 0");
    EXPECT_STREQ(xtrn_cfg.editors[0]->remote_cmd, "");
    EXPECT_EQ(xtrn_cfg.sections.count, 0);
    EXPECT_EQ(xtrn_cfg.programs.count, 0);
    EXPECT_EQ(xtrn_cfg.timed_events.count, 0);
    ASSERT_TRUE(write_xtrn_cnf());
    // Written back: the swaps and the one editor, then three zero counts for sections, programs
    // and events, 377 bytes.
    EXPECT_EQ(read_file("XTRN.CNF").size(), 2 + 2 * 64 + 2 + 239 + 6u);
}

TEST_F(XtrnCnf, ZeroLengthFileIsEmpty) {
    write_file("XTRN.CNF", {});
    ASSERT_TRUE(read());
    ASSERT_TRUE(write_xtrn_cnf());
    // An empty file reads as five empty lists and is written back as the 10-byte empty
    // configuration.
    EXPECT_EQ(read_file("XTRN.CNF"), bytes(10, 0));
}

TEST_F(XtrnCnf, MissingFileIsAnError) {
    EXPECT_FALSE(read());
    // The open-error form with the full path, followed by a line giving the system's reason.
    EXPECT_EQ(reports().printed, "\a\r\nError opening " + shown(dir() + "XTRN.CNF") + " for read.\r\n"
              "cannot open " + shown(dir() + "XTRN.CNF") + ": No such file or directory\r\n");
}

TEST_F(XtrnCnf, EditorsCanInsertAndDelete) {
    write_file("XTRN.CNF", xtrn_bytes({}));
    ASSERT_TRUE(read());
    // Inserted at index 0 with section 1, ahead of section 0's program in the list.
    xtrn_program* p = list_insert(xtrn_cfg.programs, 0);
    ASSERT_NE(p, nullptr);
    p->section = 1;
    set_field(p->name, "New");
    // Removing entry 0 drops PKZIP.EXE and leaves GAME.EXE.
    list_remove(xtrn_cfg.swap_list, 0);
    ASSERT_TRUE(write_xtrn_cnf());
    free_xtrn_cfg();
    ASSERT_TRUE(read());
    ASSERT_EQ(xtrn_cfg.programs.count, 3);
    // The writer groups by section, so after rereading the new program follows section 0's Trade
    // Wars and still precedes Legend.
    EXPECT_STREQ(xtrn_cfg.programs[1]->name, "New");  // after section 0's program
    ASSERT_EQ(xtrn_cfg.swap_list.count, 1);
    EXPECT_STREQ(xtrn_cfg.swap_list[0]->name, "GAME.EXE");
}
