// SPDX-License-Identifier: MIT
// MAIN.CNF byte for byte: layout, round trip, corrections, checks, truncation
// and the data directory tree.
#include <gtest/gtest.h>

#include "cnf/tests/test_messages.h"
#include "cnf/cnf_globals.h"
#include "cnf/main_cnf.h"
#include "cnf/tests/cnf_test_util.h"

namespace {

// Builds MAIN.CNF images byte by byte from a main_layout. It checks that read_main_cnf puts every
// field into the global main_cfg, and that write_main_cnf writes the same bytes back after its
// corrections. Each test writes a file through cnf_fixture, reads it, and often saves it and
// compares the result with a second built image. An image is 5489 bytes plus 64 per node directory
// and 111 per shell; levels_offset locates the 100 fixed 32-byte level records. skip_dir_checks,
// set in SetUp, decides whether saving builds the data tree, and TearDown frees main_cfg.
struct shell_fixture {
    std::string name, code, access_req;
    uint32_t misc;
};

// What a test file holds; the other fields get fixed distinctive values.
struct main_layout {
    // Each entry becomes a 64-byte field; the default gives a one-node file.
    std::vector<std::string> node_dirs = {"..\\NODE1\\"};
    std::vector<shell_fixture> shells;
    // Any other value writes a count that disagrees with the directories, such as 65535 with none
    // written.
    int total_nodes = -1;   // -1: the number of node_dirs
    // A count above the shells written, such as 5 over 3, makes the reader run past the end of the
    // file.
    int total_shells = -1;  // -1: the number of shells
    std::string data_dir = "..\\DATA\\";
    std::string exec_dir = "..\\EXEC\\";
    std::string new_sif = "NEWUSER";
    std::string new_sof = "REVIEW";
    uint16_t new_shell = 0;
    uint16_t level_time_per_call = 30;  // of level 5
    uint8_t reserved_junk = 0;          // non-zero: reserved blocks hold this instead
};

// Every reserved block goes through this, including those inside level and shell records, so one
// junk byte marks all of them at once; with zero each block gets its normal fill.
uint8_t fill_or_junk(const main_layout& l, uint8_t fill) {
    return l.reserved_junk ? l.reserved_junk : fill;
}

// Fields go in file order, strings padded to fixed widths. Values are chosen so neighbouring
// fields differ, which lets a shifted offset show up in EveryFieldLandsInItsPlace.
bytes main_bytes(const main_layout& l) {
    byte_builder b;
    // The seven identity strings take 227 bytes, so the node count sits at 227 and the node
    // directories begin at 229.
    b.str("Brindle Test BBS", 41).str("BRINDLE", 9).str("Harbour Town, XY", 41);
    b.str("###-###-####", 13).str("The Sysop", 41).str("spare text kept", 41);
    b.str("SECRET", 41);
    b.u16(static_cast<uint16_t>(l.total_nodes < 0 ? l.node_dirs.size() : l.total_nodes));
    for (const auto& d : l.node_dirs)
        b.str(d, 64);
    b.str(l.data_dir, 64).str(l.exec_dir, 64);
    b.str("LOGON.BAT", 64).str("LOGOFF.BAT", 64).str("DAILY.BAT", 64);
    b.u16(0xC12C);       // time_zone
    b.u32(0x8765432F);   // sys_toggles, bits no menu edits included
    b.u16(4);            // last_node
    b.u16(3);            // first_auto_node
    b.u32(0x0001FFFF);   // new_questions
    b.u16(90);           // pwd_days
    b.u16(30);           // keep_deleted_days
    b.u8(7);             // expire_warn_days
    b.u16(180);          // inactive_days
    b.u8(2);             // default_status_line
    b.str("LEVEL 90", 41);
    b.u16(60);           // minutes_per_100k
    b.u32(10000);        // max_minutes
    b.u32(100000);       // credits_per_dollar
    b.str("NEWPASS", 41).str("MAGIC", 21).str(l.new_sif, 9).str(l.new_sof, 9);
    b.u8(50);            // new_level
    // New-user flags1 to flags4, exemptions and restrictions, each a different single bit so a
    // swapped pair is caught.
    b.u32(0x1).u32(0x2).u32(0x4).u32(0x8).u32(0x10).u32(0x20);
    b.u32(1000000);      // new_credits
    b.u32(120);          // new_minutes
    b.str("FSED", 9);
    b.u16(365);          // new_expire_days
    b.u16(l.new_shell);
    b.u32(0x46B30);      // new_toggles
    b.fill(16, fill_or_junk(l, 0x00));
    b.u8(10);            // expired_level
    b.u32(0x100).u32(0x200).u32(0x400).u32(0x800).u32(0x1000).u32(0x2000);
    b.fill(512, fill_or_junk(l, 0x00));
    // The second 512-byte reserved block is normally 0xFF, so a writer that refilled it with zeros
    // would break every round trip.
    b.fill(512, fill_or_junk(l, 0xFF));
    // Ten quick-validation sets of 47 bytes each. Set k holds level 10k and 30+k days, then flags
    // k shifted by 0 to 3. After those come credits 1000k, exemptions 0x10000+k and restrictions
    // 0x20000+k.
    for (int k = 0; k < 10; ++k) {
        b.u8(static_cast<uint8_t>(10 * k)).u16(static_cast<uint16_t>(30 + k));
        b.u32(k).u32(k << 1).u32(k << 2).u32(k << 3);
        b.u32(1000u * k).u32(0x10000u + k).u32(0x20000u + k);
        b.fill(16, fill_or_junk(l, 0x00));
    }
    // 100 level records of 32 bytes. Level n holds n+10, n+5, n+1, 1024n, n+100, n+2 and n+3.
    // Level 5 instead carries the layout's time_per_call and 600 calls per day, so the caps can be
    // tested.
    for (int n = 0; n < 100; ++n) {
        b.u16(static_cast<uint16_t>(n + 10));
        b.u16(n == 5 ? l.level_time_per_call : static_cast<uint16_t>(n + 5));
        b.u16(static_cast<uint16_t>(n == 5 ? 600 : n + 1));
        b.u32(1024u * n);
        b.u16(static_cast<uint16_t>(n + 100));
        b.u16(static_cast<uint16_t>(n + 2));
        b.u16(static_cast<uint16_t>(n + 3));
        b.fill(16, fill_or_junk(l, 0x00));
    }
    // Only the shells in the layout follow, whatever count is written here.
    b.u16(static_cast<uint16_t>(l.total_shells < 0 ? l.shells.size() : l.total_shells));
    for (const auto& s : l.shells) {
        // Each shell record is 41 + 9 + 41 + 4 + 16 = 111 bytes.
        b.str(s.name, 41).str(s.code, 9).str(s.access_req, 41).u32(s.misc);
        b.fill(16, fill_or_junk(l, 0x00));
    }
    return b.out;
}

// Offset of the first level record and of the shell count in a file.
size_t levels_offset(size_t nodes) {
    // The 2058 bytes run from data_dir through the ten quick-validation sets. With one node the
    // levels start at 229 + 64 + 2058 = 2351, and the shell count follows 3200 bytes later.
    return 229 + 64 * nodes + 2058;
}

class MainCnf : public cnf_fixture {
protected:
    // The test files name a relative data directory, ..\DATA\, and saving
    // must not build its tree next to the test's working directory. The tests
    // of the data tree switch the checks on with a directory of their own.
    void SetUp() override {
        cnf_fixture::SetUp();
        skip_dir_checks = true;
    }
    void TearDown() override {
        // Releases the image read into main_cfg so the next test starts without it.
        free_main_cfg();
        cnf_fixture::TearDown();
    }
    bool read() { return read_main_cnf(test_reader_messages); }
};

}  // namespace

// Each size is read, written back and compared whole, so a field the writer drops or moves breaks
// the equality.
TEST_F(MainCnf, SizeFollowsNodesAndShells) {
    struct row {
        size_t nodes, shells;
    } rows[] = {{1, 0}, {2, 0}, {1, 1}, {3, 2}, {250, 5}};
    for (const row& r : rows) {
        main_layout l;
        l.node_dirs.clear();
        for (size_t i = 0; i < r.nodes; ++i)
            l.node_dirs.push_back("..\\NODE" + std::to_string(i + 1) + "\\");
        for (size_t i = 0; i < r.shells; ++i)
            l.shells.push_back({"Shell " + std::to_string(i), "S" + std::to_string(i), "", 0});
        bytes file = main_bytes(l);
        // For 3 nodes and 2 shells: 5489 + 192 + 222 = 5903 bytes.
        ASSERT_EQ(file.size(), 5489 + 64 * r.nodes + 111 * r.shells);
        write_file("MAIN.CNF", file);
        ASSERT_TRUE(read()) << reports().printed;
        ASSERT_TRUE(write_main_cnf());
        EXPECT_EQ(read_file("MAIN.CNF"), file) << r.nodes << " nodes, " << r.shells << " shells";
    }
    EXPECT_EQ(reports().notices.back(), "Writing MAIN.CNF...");
}

TEST_F(MainCnf, EveryFieldLandsInItsPlace) {
    main_layout l;
    l.node_dirs = {"..\\NODE1\\", "D:\\BBS\\NODE2\\"};
    l.shells = {{"Default", "DEFAULT", "", 0x12345678}, {"Expert", "EXPERT", "LEVEL 60", 0}};
    l.new_shell = 1;
    write_file("MAIN.CNF", main_bytes(l));
    ASSERT_TRUE(read());
    const main_config& m = main_cfg;
    EXPECT_STREQ(m.bbs_name, "Brindle Test BBS");
    EXPECT_STREQ(m.qwk_id, "BRINDLE");
    EXPECT_STREQ(m.location, "Harbour Town, XY");
    EXPECT_STREQ(m.phone_format, "###-###-####");
    EXPECT_STREQ(m.sysop_name, "The Sysop");
    EXPECT_STREQ(m.spare_text, "spare text kept");
    EXPECT_STREQ(m.sys_password, "SECRET");
    ASSERT_EQ(m.node_dirs.count, 2);
    EXPECT_STREQ(m.node_dirs[1]->path, "D:\\BBS\\NODE2\\");
    EXPECT_STREQ(m.data_dir, "..\\DATA\\");
    EXPECT_STREQ(m.exec_dir, "..\\EXEC\\");
    EXPECT_STREQ(m.logon_event, "LOGON.BAT");
    EXPECT_STREQ(m.logoff_event, "LOGOFF.BAT");
    EXPECT_STREQ(m.daily_event, "DAILY.BAT");
    EXPECT_EQ(m.time_zone, 0xC12C);
    EXPECT_EQ(m.sys_toggles, 0x8765432Fu);
    EXPECT_EQ(m.last_node, 4);
    EXPECT_EQ(m.first_auto_node, 3);
    EXPECT_EQ(m.new_questions, 0x1FFFFu);
    EXPECT_EQ(m.pwd_days, 90);
    EXPECT_EQ(m.keep_deleted_days, 30);
    EXPECT_EQ(m.expire_warn_days, 7);
    EXPECT_EQ(m.inactive_days, 180);
    EXPECT_EQ(m.default_status_line, 2);
    EXPECT_STREQ(m.sysop_chat_req, "LEVEL 90");
    EXPECT_EQ(m.minutes_per_100k, 60);
    EXPECT_EQ(m.max_minutes, 10000u);
    EXPECT_EQ(m.credits_per_dollar, 100000u);
    EXPECT_STREQ(m.new_password, "NEWPASS");
    EXPECT_STREQ(m.new_magic_word, "MAGIC");
    EXPECT_STREQ(m.new_sif, "NEWUSER");
    EXPECT_STREQ(m.new_sof, "REVIEW");
    EXPECT_EQ(m.new_level, 50);
    EXPECT_EQ(m.new_flags1, 0x1u);
    EXPECT_EQ(m.new_flags2, 0x2u);
    EXPECT_EQ(m.new_flags3, 0x4u);
    EXPECT_EQ(m.new_flags4, 0x8u);
    EXPECT_EQ(m.new_exemptions, 0x10u);
    EXPECT_EQ(m.new_restrictions, 0x20u);
    EXPECT_EQ(m.new_credits, 1000000u);
    EXPECT_EQ(m.new_minutes, 120u);
    EXPECT_STREQ(m.new_editor, "FSED");
    EXPECT_EQ(m.new_expire_days, 365);
    EXPECT_EQ(m.new_shell, 1);
    EXPECT_EQ(m.new_toggles, 0x46B30u);
    EXPECT_EQ(m.expired_level, 10);
    EXPECT_EQ(m.expired_flags1, 0x100u);
    EXPECT_EQ(m.expired_flags2, 0x200u);
    EXPECT_EQ(m.expired_flags3, 0x400u);
    EXPECT_EQ(m.expired_flags4, 0x800u);
    EXPECT_EQ(m.expired_exemptions, 0x1000u);
    EXPECT_EQ(m.expired_restrictions, 0x2000u);
    // Set 3 of the builder: level 30, 33 days, flags 3, 6, 12 and 24, credits 3000, then
    // exemptions and restrictions.
    const quick_valid_set& q = m.quick_valid[3];
    EXPECT_EQ(q.level, 30);
    EXPECT_EQ(q.expire_extend_days, 33);
    EXPECT_EQ(q.flags1, 3u);
    EXPECT_EQ(q.flags2, 6u);
    EXPECT_EQ(q.flags3, 12u);
    EXPECT_EQ(q.flags4, 24u);
    EXPECT_EQ(q.credits, 3000u);  // before the exemptions in the file
    EXPECT_EQ(q.exemptions, 0x10003u);
    EXPECT_EQ(q.restrictions, 0x20003u);
    // Level 42 of the builder: 42+10, 42+5, 42+1, 42 * 1024, 142, 44 and 45.
    const level_limits& lv = m.levels[42];
    EXPECT_EQ(lv.time_per_day, 52);
    EXPECT_EQ(lv.time_per_call, 47);
    EXPECT_EQ(lv.calls_per_day, 43);
    EXPECT_EQ(lv.free_credits_per_day, 42u * 1024);
    EXPECT_EQ(lv.lines_per_msg, 142);
    EXPECT_EQ(lv.posts_per_day, 44);
    EXPECT_EQ(lv.email_per_day, 45);
    ASSERT_EQ(m.shells.count, 2);
    EXPECT_STREQ(m.shells[1]->name, "Expert");
    EXPECT_STREQ(m.shells[1]->code, "EXPERT");
    EXPECT_STREQ(m.shells[1]->access_req, "LEVEL 60");
    EXPECT_EQ(m.shells[0]->misc, 0x12345678u);
}

// Each row gives the file that is read and the file the writer must produce afterwards; the
// difference between them is the correction.
TEST_F(MainCnf, CorrectionsOnReadAndWrite) {
    struct row {
        const char* what;
        main_layout in;
        main_layout out;
    };
    std::vector<row> rows;
    {
        // A shell is included so the 16 reserved bytes inside a shell record are covered as well.
        row r{"reserved blocks are rewritten with their fill", {}, {}};
        r.in.reserved_junk = 0xA5;
        r.in.shells = r.out.shells = {{"Default", "DEFAULT", "", 0}};
        rows.push_back(r);
    }
    {
        // data_dir and exec_dir also lose their backslash on input, while the output keeps the
        // defaults with one, so all four directory fields are corrected.
        row r{"node directories gain a backslash", {}, {}};
        r.in.node_dirs = {"..\\NODE1", "C:"};
        r.out.node_dirs = {"..\\NODE1\\", "C:\\"};
        r.in.data_dir = "..\\DATA";
        r.in.exec_dir = "..\\EXEC";
        rows.push_back(r);
    }
    {
        row r{"an empty new_sof becomes new_sif", {}, {}};
        r.in.new_sof = "";
        r.out.new_sof = "NEWUSER";
        rows.push_back(r);
    }
    {
        // With two shells only 0 and 1 are valid; 2 is one past the end.
        row r{"new_shell equal to the shell count falls back to 0", {}, {}};
        r.in.shells = r.out.shells = {{"A", "A", "", 0}, {"B", "B", "", 0}};
        r.in.new_shell = 2;
        r.out.new_shell = 0;
        rows.push_back(r);
    }
    {
        row r{"new_shell of a file without shells is 0", {}, {}};
        r.in.new_shell = 7;
        r.out.new_shell = 0;
        rows.push_back(r);
    }
    {
        row r{"time_per_call 600 is capped at 500, calls_per_day 600 stays", {}, {}};
        r.in.level_time_per_call = 600;
        r.out.level_time_per_call = 500;
        rows.push_back(r);
    }
    skip_dir_checks = true;
    for (const row& r : rows) {
        write_file("MAIN.CNF", main_bytes(r.in));
        ASSERT_TRUE(read()) << r.what;
        ASSERT_TRUE(write_main_cnf()) << r.what;
        EXPECT_EQ(read_file("MAIN.CNF"), main_bytes(r.out)) << r.what;
    }
    // main_cfg still holds the last row's image, where level 5 had 600 calls per day; only
    // time_per_call was capped.
    EXPECT_EQ(main_cfg.levels[5].calls_per_day, 600);
}

// Level 7 begins 7 * 32 = 224 bytes after the first level. Within a record, offsets 0, 10 and 12
// are time_per_day, lines_per_msg and posts_per_day, low byte first.
TEST_F(MainCnf, LevelCapsApplyToTheThreeLimits) {
    bytes file = main_bytes({});
    size_t level7 = levels_offset(1) + 7 * 32;
    file[level7 + 0] = 0xFF, file[level7 + 1] = 0xFF;    // time_per_day 65535
    file[level7 + 10] = 0xF5, file[level7 + 11] = 0x01;  // lines_per_msg 501
    file[level7 + 12] = 0xF5, file[level7 + 13] = 0x01;  // posts_per_day 501
    write_file("MAIN.CNF", file);
    ASSERT_TRUE(read());
    // 65535 and 501 are both cut to 500, while posts_per_day keeps 501: the cap covers chosen
    // fields only.
    EXPECT_EQ(main_cfg.levels[7].time_per_day, 500);
    EXPECT_EQ(main_cfg.levels[7].lines_per_msg, 500);
    EXPECT_EQ(main_cfg.levels[7].posts_per_day, 501);
}

// The total must be between 1 and 250 and must not be below last_read_node_num, the node number
// read from NODE.CNF.
TEST_F(MainCnf, NodeCountChecks) {
    struct row {
        int total_nodes;
        uint16_t last_node_read;
        const char* message;  // null: accepted
    } rows[] = {
        {0, 0, "Total nodes on system must be non-zero.\r\n"},
        {251, 0, "Total nodes exceeds 250.\r\n"},
        {65535, 0, "Total nodes exceeds 250.\r\n"},
        {3, 4, "Total nodes (3) < node number in NODE.CNF (4)\r\n"},
        {3, 3, nullptr},
        {250, 0, nullptr},
    };
    for (const row& r : rows) {
        main_layout l;
        l.node_dirs.clear();
        // Counts above 250 get no directories written; the count alone must be rejected.
        int dirs = r.total_nodes <= 250 ? r.total_nodes : 0;
        for (int i = 0; i < dirs; ++i)
            l.node_dirs.push_back("N" + std::to_string(i) + "\\");
        l.total_nodes = r.total_nodes;
        write_file("MAIN.CNF", main_bytes(l));
        last_read_node_num = r.last_node_read;
        reports().printed.clear();
        bool ok = read();
        if (!r.message) {
            EXPECT_TRUE(ok) << r.total_nodes << ": " << reports().printed;
            EXPECT_EQ(main_cfg.node_dirs.count, r.total_nodes);
            continue;
        }
        EXPECT_FALSE(ok) << r.total_nodes;
        // Every failure names offset 229, just past the two-byte count that starts at 227.
        EXPECT_EQ(reports().printed,
                  "\a\r\nERROR: Offset 229 in MAIN.CNF\r\n\r\n" + std::string(r.message));
        // A rejected count leaves main_cfg with no node directories.
        EXPECT_EQ(main_cfg.node_dirs.count, 0);
    }
}

// Each row cuts the full three-shell image at a length. It states how many levels the error report
// counts, or -1 when reading succeeds along with the shells then found. Rows with an other_message
// fail before the levels.
TEST_F(MainCnf, Truncation) {
    main_layout l;
    l.shells = {{"A", "A", "", 1}, {"B", "B", "", 2}, {"C", "C", "", 3}};
    const bytes full = main_bytes(l);
    const size_t levels = levels_offset(1);
    // The first shell record follows the 3200 bytes of levels and the two-byte count.
    const size_t shells = levels + 3200 + 2;
    struct row {
        const char* what;
        size_t length;
        int levels_read;  // -1: accepted
        const char* other_message;
        int shells;
    } rows[] = {
        {"empty file", 0, -2, "Total nodes on system must be non-zero.\r\n", 0},
        {"inside the identity block", 100, -2, "Total nodes on system must be non-zero.\r\n", 0},
        {"right after the node count", 229, 0, nullptr, 0},
        {"after the node directories", 293, 0, nullptr, 0},
        {"inside the quick-validation sets", levels - 30, 0, nullptr, 0},
        // Ending exactly where the levels begin is not yet end of file: the
        // first level is begun (all zero).
        {"exactly before the levels", levels, 1, nullptr, 0},
        {"after 57 complete levels", levels + 57 * 32, 58, nullptr, 0},
        {"inside level 58", levels + 57 * 32 + 5, 58, nullptr, 0},
        {"after 99 complete levels", levels + 99 * 32, -1, nullptr, 0},
        {"inside level 99", levels + 99 * 32 + 20, -1, nullptr, 0},
        {"after the levels", levels + 3200, -1, nullptr, 0},
        {"inside the shell count", levels + 3201, -1, nullptr, 0},
        {"after the shell count", shells, -1, nullptr, 1},
        {"after one shell", shells + 111, -1, nullptr, 2},
        {"inside the second shell", shells + 150, -1, nullptr, 2},
        {"whole file", full.size(), -1, nullptr, 3},
    };
    for (const row& r : rows) {
        write_file("MAIN.CNF", bytes(full.begin(), full.begin() + static_cast<long>(r.length)));
        reports().printed.clear();
        bool ok = read();
        if (r.levels_read == -1) {
            EXPECT_TRUE(ok) << r.what << ": " << reports().printed;
            // Shells follow the same rule as levels: the record met at end of file is kept, up to
            // the count. A cut right after the count gives 1, and a cut 39 bytes into the second
            // shell gives 2.
            EXPECT_EQ(main_cfg.shells.count, r.shells) << r.what;
            continue;
        }
        EXPECT_FALSE(ok) << r.what;
        if (r.other_message) {
            EXPECT_NE(reports().printed.find(r.other_message), std::string::npos) << r.what;
            continue;
        }
        // A level that is begun when the file ends counts as read. So 57 complete levels report
        // 58, and 99 complete levels reach the 100 needed and are accepted.
        EXPECT_NE(reports().printed.find("Insufficient User Level Information\r\n" +
                                         std::to_string(r.levels_read) +
                                         " user levels read, 100 needed.\r\n"),
                  std::string::npos)
            << r.what << ": " << reports().printed;
    }
}

// The 100th level is begun at end of file, so it is accepted and stays all zero.
TEST_F(MainCnf, NinetyNineLevelsGiveAZeroLastLevel) {
    write_file("MAIN.CNF", [] {
        bytes full = main_bytes({});
        return bytes(full.begin(), full.begin() + static_cast<long>(levels_offset(1) + 99 * 32));
    }());
    ASSERT_TRUE(read());
    const level_limits& last = main_cfg.levels[99];
    EXPECT_EQ(last.time_per_day, 0);
    EXPECT_EQ(last.email_per_day, 0);
    EXPECT_EQ(main_cfg.levels[98].time_per_day, 108);
    EXPECT_EQ(main_cfg.shells.count, 0);
    skip_dir_checks = true;
    ASSERT_TRUE(write_main_cnf());
    // Saving writes a complete one-node file without shells: 5489 + 64 = 5553 bytes.
    EXPECT_EQ(read_file("MAIN.CNF").size(), 5553u);
}

// A count of 5 over three records keeps a fourth, empty shell for the record begun at end of file.
// The save then writes a count of 4 and that empty record.
TEST_F(MainCnf, ShellCountBeyondTheFile) {
    main_layout l;
    l.shells = {{"A", "A", "", 1}, {"B", "B", "", 2}, {"C", "C", "", 3}};
    l.total_shells = 5;
    write_file("MAIN.CNF", main_bytes(l));
    ASSERT_TRUE(read());
    ASSERT_EQ(main_cfg.shells.count, 4);
    EXPECT_STREQ(main_cfg.shells[2]->name, "C");
    EXPECT_STREQ(main_cfg.shells[3]->name, "");
    EXPECT_EQ(main_cfg.shells[3]->misc, 0u);
    skip_dir_checks = true;
    ASSERT_TRUE(write_main_cnf());
    l.shells.push_back({"", "", "", 0});
    l.total_shells = -1;
    EXPECT_EQ(read_file("MAIN.CNF"), main_bytes(l));
}

// No MAIN.CNF was written, so opening fails; the report gives the shown path and the system's
// error text.
TEST_F(MainCnf, MissingFile) {
    EXPECT_FALSE(read());
    EXPECT_EQ(reports().printed, "\a\r\nError opening " + shown(dir() + "MAIN.CNF") + " for read.\r\n"
              "cannot open " + shown(dir() + "MAIN.CNF") + ": No such file or directory\r\n");
}

TEST_F(MainCnf, DataTreeIsCreatedUnlessSkipped) {
    main_layout l;
    // The path has no trailing backslash, so reading adds one.
    l.data_dir = dir() + "DATA";  // written back with a backslash
    write_file("MAIN.CNF", main_bytes(l));
    skip_dir_checks = true;
    ASSERT_TRUE(read());
    ASSERT_TRUE(write_main_cnf());
    // With the checks skipped, saving builds no directory at all.
    EXPECT_FALSE(exists("DATA"));
    EXPECT_STREQ(main_cfg.data_dir, (dir() + "DATA\\").c_str());

    skip_dir_checks = false;
    ASSERT_TRUE(write_main_cnf());
    // The data directory and its nine subdirectories, with PTRS nested inside USER.
    for (const char* sub : {"DATA", "DATA/SUBS", "DATA/DIRS", "DATA/TEXT", "DATA/MSGS", "DATA/USER",
                            "DATA/USER/PTRS", "DATA/LOGS", "DATA/QNET", "DATA/FILE"})
        EXPECT_TRUE(is_dir(sub)) << sub;
    EXPECT_TRUE(reports().messages.empty());
}

TEST_F(MainCnf, DataTreeFailureIsShownAndSavingGoesOn) {
    skip_dir_checks = false;
    // BLOCK is a plain file, so no directory can be made beneath it and every creation fails.
    write_file("BLOCK", {1});
    main_layout l;
    l.data_dir = dir() + "BLOCK\\DATA\\";
    write_file("MAIN.CNF", main_bytes(l));
    ASSERT_TRUE(read());
    EXPECT_TRUE(write_main_cnf());
    // One message per directory, in the same order as the tree: DATA is first and USER\PTRS
    // seventh. The save still returns true.
    ASSERT_EQ(reports().messages.size(), 10u);
    EXPECT_EQ(reports().messages[0], "Failed to create " + shown(dir() + "BLOCK\\DATA"));
    EXPECT_EQ(reports().messages[6], "Failed to create " + shown(dir() + "BLOCK\\DATA\\USER\\PTRS"));
}

// MAIN.CNB receives what MAIN.CNF held just before each save, not the original file.
TEST_F(MainCnf, BackupHoldsThePreviousSave) {
    skip_dir_checks = true;
    const bytes original = main_bytes({});
    write_file("MAIN.CNF", original);
    ASSERT_TRUE(read());
    set_field(main_cfg.bbs_name, "First Save");
    ASSERT_TRUE(write_main_cnf());
    const bytes first = read_file("MAIN.CNF");
    EXPECT_EQ(read_file("MAIN.CNB"), original);
    set_field(main_cfg.bbs_name, "Second Save");
    ASSERT_TRUE(write_main_cnf());
    EXPECT_EQ(read_file("MAIN.CNB"), first);
    EXPECT_NE(read_file("MAIN.CNF"), first);
}

TEST_F(MainCnf, ReadingAgainReplacesTheImage) {
    main_layout big;
    big.shells = {{"A", "A", "", 1}, {"B", "B", "", 2}};
    write_file("MAIN.CNF", main_bytes(big));
    ASSERT_TRUE(read());
    write_file("MAIN.CNF", main_bytes({}));
    ASSERT_TRUE(read());  // without a free in between: nothing leaks
    // The shell-less second file replaces the first image instead of adding to it.
    EXPECT_EQ(main_cfg.shells.count, 0);
}
