// SPDX-License-Identifier: MIT
// NODE.CNF byte for byte: layout, result codes, checks, truncation, the
// shared control directory and where the file is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cnf/tests/test_messages.h"
#include "cnf/cnf_globals.h"
#include "cnf/fingerprint.h"
#include "cnf/main_cnf.h"
#include "cnf/node_cnf.h"
#include "cnf/tests/cnf_test_util.h"

namespace {

// One result-code record as the file stores it: number, rate and cps as 16-bit words, then the
// description in a 9-byte NUL-padded field, 15 bytes in all.
struct result_fixture {
    uint16_t num, rate, cps;
    std::string description;
};

// Settings for node_bytes; the defaults describe a valid file with two result codes, and each test
// changes only the fields it exercises.
struct node_layout {
    uint16_t node_num = 1;
    std::string ctrl_dir = "..\\CTRL\\";
    std::string text_dir = "..\\TEXT\\";
    std::string temp_dir = "TEMP\\";
    std::vector<result_fixture> results = {{5, 2400, 230, "2400"}, {10, 9600, 950, "9600"}};
    // Any other value is written into the count word as it is, so the count can disagree with the
    // records that follow, as in the 10-count row of Corrections.
    int total_results = -1;  // -1: the number of results
    // When non-zero, replaces the fill of both reserved blocks, so a test can see whether the
    // writer regenerates them.
    uint8_t reserved_junk = 0;
};

// The fields before ctrl_dir take 431 bytes, so ctrl_dir, text_dir and temp_dir occupy offsets
// 431, 495 and 559, and temp_dir ends at 622. The fixed part ends with the result count at 3459
// bytes, and each result adds 15.
bytes node_bytes(const node_layout& l) {
    byte_builder b;
    b.u16(l.node_num).str("Node One", 41).str("555-0100", 13).str("Login: ", 64);
    b.u32(0x800000F3);  // node_toggles with a bit no menu edits
    b.u16(0xBEEF);      // spare_word
    b.u8(0x83);         // swap_flags
    b.str("C:\\SWAP\\", 64);
    b.u16(1).u16(2400).str("LEVEL 10", 41).u8(3);
    b.str("EDIT.EXE %f", 64).str("LIST.EXE %f", 64).str("NODEDAY.BAT", 64);
    b.u8(0).u8(5);
    b.str(l.ctrl_dir, 64).str(l.text_dir, 64).str(l.temp_dir, 64);
    // Ten number-key and twelve function-key commands of 64 bytes each; the hangup string after
    // them ends at offset 2095, the length of TruncatedAfterTheFixedPart's shortest row.
    for (int k = 0; k < 10; ++k)
        b.str("KEY" + std::to_string(k) + ".BAT", 64);
    for (int k = 0; k < 12; ++k)
        b.str("F" + std::to_string(k + 1) + ".BAT", 64);
    b.str("+++ATH0|", 64);
    // 448 zero bytes, then 512 bytes of 0xFF; expected output always uses these fills, so junk
    // read from a file must be replaced by them on write.
    b.fill(448, l.reserved_junk ? l.reserved_junk : 0x00);
    b.fill(512, l.reserved_junk ? l.reserved_junk : 0xFF);
    b.u8(2).u16(3).u16(0x2F8).u32(38400).u32(0x23);
    b.str("ATZ|", 64).str("AT&F|", 64).str("AT|", 64).str("ATDT", 64).str("ATH1|", 64);
    b.str("ATA|", 64);
    b.u16(60).u16(2).u8(1);
    // The count word sits at offsets 3457 and 3458, so a 3458-byte file holds only half of it.
    b.u16(static_cast<uint16_t>(l.total_results < 0 ? l.results.size() : l.total_results));
    for (const auto& r : l.results)
        b.u16(r.num).u16(r.rate).u16(r.cps).str(r.description, 9);
    return b.out;
}

class NodeCnf : public cnf_fixture {
protected:
    // The current node directory is the fixture's directory, so read() loads NODE.CNF from there.
    void SetUp() override {
        cnf_fixture::SetUp();
        set_field(current_node_dir, dir().c_str());
    }
    void TearDown() override {
        // Node and main config are both freed, because node_dirs fills main_cfg.node_dirs.
        free_node_cfg();
        free_main_cfg();
        cnf_fixture::TearDown();
    }
    bool read() { return read_node_cnf(test_reader_messages); }
    // A MAIN image whose node directories are the given subdirectories.
    void node_dirs(std::initializer_list<const char*> subdirs) {
        // Emptied first so the list holds only the given subdirectories in order; node n is
        // written into entry n, counting from 1.
        free_main_cfg();
        for (const char* sub : subdirs) {
            ASSERT_EQ(dos_mkdir(path(sub)), 0);
            // Each entry is stored with a trailing backslash, like the other directory fields.
            set_field(list_append(main_cfg.node_dirs)->path, (path(sub) + "\\").c_str());
        }
    }
};

}  // namespace

TEST_F(NodeCnf, SizeAndRoundTrip) {
    // For each count the file must be 3459 + 15 * results bytes, e.g. 7 results give 3564, and
    // reading then writing must reproduce it byte for byte.
    for (size_t results : {0, 1, 2, 7}) {
        node_layout l;
        l.results.clear();
        for (size_t i = 0; i < results; ++i)
            l.results.push_back({static_cast<uint16_t>(i), 300, 30, "R" + std::to_string(i)});
        bytes file = node_bytes(l);
        ASSERT_EQ(file.size(), 3459 + 15 * results);
        write_file("NODE.CNF", file);
        ASSERT_TRUE(read()) << reports().printed;
        ASSERT_TRUE(write_node_cnf_to(dir().c_str()));
        EXPECT_EQ(read_file("NODE.CNF"), file) << results << " results";
    }
    EXPECT_EQ(reports().notices.back(), "Writing NODE.CNF...");
}

TEST_F(NodeCnf, EveryFieldLandsInItsPlace) {
    write_file("NODE.CNF", node_bytes({}));
    ASSERT_TRUE(read());
    const node_config& n = node_cfg;
    EXPECT_EQ(n.node_num, 1);
    EXPECT_STREQ(n.node_name, "Node One");
    EXPECT_STREQ(n.node_phone, "555-0100");
    EXPECT_STREQ(n.logon_prompt, "Login: ");
    EXPECT_EQ(n.node_toggles, 0x800000F3u);
    EXPECT_EQ(n.spare_word, 0xBEEF);
    EXPECT_EQ(n.swap_flags, 0x83);
    EXPECT_STREQ(n.swap_dir, "C:\\SWAP\\");
    EXPECT_EQ(n.validation_user, 1);
    EXPECT_EQ(n.min_connect_rate, 2400);
    EXPECT_STREQ(n.logon_req, "LEVEL 10");
    EXPECT_EQ(n.cost_per_call, 3);
    EXPECT_STREQ(n.text_editor, "EDIT.EXE %f");
    EXPECT_STREQ(n.text_viewer, "LIST.EXE %f");
    EXPECT_STREQ(n.node_daily_event, "NODEDAY.BAT");
    EXPECT_EQ(n.screen_length, 0);
    EXPECT_EQ(n.blank_minutes, 5);
    EXPECT_STREQ(n.ctrl_dir, "..\\CTRL\\");
    EXPECT_STREQ(n.text_dir, "..\\TEXT\\");
    EXPECT_STREQ(n.temp_dir, "TEMP\\");
    EXPECT_STREQ(n.number_keys[9], "KEY9.BAT");
    EXPECT_STREQ(n.function_keys[11], "F12.BAT");
    EXPECT_STREQ(n.hangup_str, "+++ATH0|");
    EXPECT_EQ(n.com_port, 2);
    EXPECT_EQ(n.com_irq, 3);
    EXPECT_EQ(n.com_base, 0x2F8);
    EXPECT_EQ(n.dte_rate, 38400u);
    EXPECT_EQ(n.modem_flags, 0x23u);
    EXPECT_STREQ(n.init_str, "ATZ|");
    EXPECT_STREQ(n.special_init_str, "AT&F|");
    EXPECT_STREQ(n.terminal_init_str, "AT|");
    EXPECT_STREQ(n.dial_str, "ATDT");
    EXPECT_STREQ(n.offhook_str, "ATH1|");
    EXPECT_STREQ(n.answer_str, "ATA|");
    EXPECT_EQ(n.reinit_minutes, 60);
    EXPECT_EQ(n.answer_delay, 2);
    EXPECT_EQ(n.answer_rings, 1);
    ASSERT_EQ(n.results.count, 2);
    // Stored as 5, 2400, 230; in memory the rate follows the cps.
    EXPECT_EQ(n.results[0]->result_num, 5);
    EXPECT_EQ(n.results[0]->rate, 2400);
    EXPECT_EQ(n.results[0]->cps, 230);
    // Checks the in-memory order directly: cps at byte 2 and rate at byte 4, the reverse of the
    // file, so the reader and writer swap them.
    EXPECT_EQ(offsetof(result_code, cps), 2u);
    EXPECT_EQ(offsetof(result_code, rate), 4u);
    EXPECT_STREQ(n.results[1]->description, "9600");
    EXPECT_EQ(last_read_node_num, 1);
}

TEST_F(NodeCnf, Corrections) {
    struct row {
        const char* what;
        node_layout in, out;
    };
    std::vector<row> rows;
    {
        // Junk 0x5A in both reserved blocks; out keeps the default layout, so the blocks come back
        // as 0x00 and 0xFF.
        row r{"reserved blocks are rewritten with their fill", {}, {}};
        r.in.reserved_junk = 0x5A;
        rows.push_back(r);
    }
    {
        // Only the input loses its backslashes; out keeps the defaults, so each of the three
        // directories is written back with one appended.
        row r{"directories gain a backslash", {}, {}};
        r.in.ctrl_dir = "..\\CTRL";
        r.in.text_dir = "..\\TEXT";
        r.in.temp_dir = "TEMP";
        rows.push_back(r);
    }
    {
        // Only ctrl_dir changes: "C:" reads as it is and is written as "C:\", while text_dir and
        // temp_dir keep their defaults.
        row r{"a drive name is read as it is and written as its root", {}, {}};
        r.in.ctrl_dir = "C:";
        r.out.ctrl_dir = "C:\\";
        rows.push_back(r);
    }
    {
        // The count says 10 but only 6 records follow; the reader takes the 6, begins a seventh at
        // end of file that comes out all zero, and stops there, so 7 records are written back with
        // count 7.
        row r{"a count of 10 with 6 records reads as 7", {}, {}};
        r.in.results.clear();
        for (uint16_t i = 0; i < 6; ++i)
            r.in.results.push_back({i, 1200, 110, "X"});
        r.in.total_results = 10;
        r.out.results = r.in.results;
        r.out.results.push_back({0, 0, 0, ""});
        rows.push_back(r);
    }
    // Each row reads the input, writes it to the same directory and compares the file with bytes
    // built from out.
    for (const row& r : rows) {
        write_file("NODE.CNF", node_bytes(r.in));
        ASSERT_TRUE(read()) << r.what;
        ASSERT_TRUE(write_node_cnf_to(dir().c_str())) << r.what;
        EXPECT_EQ(read_file("NODE.CNF"), node_bytes(r.out)) << r.what;
    }
}

TEST_F(NodeCnf, ReadingLeavesTheProgramsControlDirectory) {
    // ctrl_dir_path is the program's control directory; it must be the same after reading a file
    // whose ctrl_dir differs, and after editing that field.
    const std::string before = ctrl_dir_path();
    node_layout l;
    l.ctrl_dir = "..\\OTHER\\";
    write_file("NODE.CNF", node_bytes(l));
    ASSERT_TRUE(read());
    EXPECT_STREQ(node_cfg.ctrl_dir, "..\\OTHER\\");
    EXPECT_EQ(ctrl_dir_path(), before);
    // Editing the node's field is the node's business only.
    set_field(node_cfg.ctrl_dir, "D:\\CTRL\\");
    EXPECT_EQ(ctrl_dir_path(), before);
}

// What a reader noted of a file is found again under any spelling of it:
// relative or absolute, through "..", through a link to its directory, in
// another case.
TEST_F(NodeCnf, AFingerprintIsFoundUnderEverySpellingOfItsFile) {
    // CTRL is created under the host directory and LINK as a symbolic link to it, so
    // ..\LINK\MAIN.CNF names the same file through another directory.
    ASSERT_EQ(mkdir((host_dir_ + "CTRL").c_str(), 0700), 0);
    ASSERT_EQ(symlink((host_dir_ + "CTRL").c_str(), (host_dir_ + "LINK").c_str()), 0);
    write_file("CTRL\\MAIN.CNF", {1, 2, 3});
    std::string cwd;
    ASSERT_TRUE(dos_getcwd(&cwd));
    ASSERT_EQ(dos_chdir(dir() + "CTRL"), 0);
    // Starts from an empty set and notes the file only under its absolute host path; every
    // spelling below, resolved from inside CTRL, must find that entry.
    forget_fingerprints();
    note_fingerprint(host_dir_ + "CTRL/MAIN.CNF", fingerprint_bytes("\1\2\3", 3));
    for (const char* spelling : {"MAIN.CNF", ".\\MAIN.CNF", "..\\CTRL\\MAIN.CNF", "..\\LINK\\MAIN.CNF",
                                 "..\\CTRL\\..\\CTRL\\main.cnf", "../LINK/./MAIN.CNF"}) {
        file_fingerprint found;
        EXPECT_TRUE(noted_fingerprint(spelling, &found)) << spelling;
        // The noted fingerprint must also equal a fresh fingerprint of the file under that
        // spelling.
        EXPECT_TRUE(found == fingerprint_file(spelling)) << spelling;
    }
    file_fingerprint none;
    // From CTRL this names a file in the parent directory, not the noted one, so nothing must
    // match.
    EXPECT_FALSE(noted_fingerprint("..\\MAIN.CNF", &none)) << "another file";
    // Restores the working directory so later tests resolve relative paths as before.
    ASSERT_EQ(dos_chdir(cwd), 0);
    forget_fingerprints();
}

TEST_F(NodeCnf, DamagedContentsChecks) {
    struct row {
        const char* what;
        bytes file;
        const char* printed;
    };
    // The offsets printed are the position just past the faulty field: node_num spans bytes 0 and
    // 1, giving 2, and temp_dir spans 559 to 622, giving 623.
    node_layout zero_node;
    zero_node.node_num = 0;
    node_layout blank_temp;
    blank_temp.temp_dir = "";
    blank_temp.ctrl_dir = "..\\DAMAGED\\";
    bytes short_file = node_bytes({});
    // 540 bytes stop inside text_dir, which spans 495 to 558, so temp_dir is never reached; the
    // empty-file row shows the same for node_num: missing bytes read as zero.
    short_file.resize(540);  // ends inside text_dir: temp_dir is blank
    std::vector<row> rows = {
        {"node number 0", node_bytes(zero_node),
         "\a\r\nERROR: Offset 2 in NODE.CNF\r\n\r\nNode number must be non-zero\r\n"},
        {"empty file", {}, "\a\r\nERROR: Offset 2 in NODE.CNF\r\n\r\nNode number must be non-zero\r\n"},
        {"blank temp directory", node_bytes(blank_temp),
         "\a\r\nERROR: Offset 623 in NODE.CNF\r\n\r\nTemp directory cannot be blank\r\n"},
        {"ends before temp_dir", short_file,
         "\a\r\nERROR: Offset 623 in NODE.CNF\r\n\r\nTemp directory cannot be blank\r\n"},
    };
    for (const row& r : rows) {
        write_file("NODE.CNF", r.file);
        reports().printed.clear();
        EXPECT_FALSE(read()) << r.what;
        EXPECT_EQ(reports().printed, r.printed) << r.what;
        // A refused file leaves no result records behind.
        EXPECT_EQ(node_cfg.results.count, 0) << r.what;
        // A file that was refused does not move the control directory.
        EXPECT_EQ(ctrl_dir_path(), dir()) << r.what;
    }
}

// Files cut at or after offset 2095 are accepted; the number of results depends on how much of the
// record area remains.
TEST_F(NodeCnf, TruncatedAfterTheFixedPart) {
    struct row {
        size_t length;
        uint16_t results;
    } rows[] = {
        {2095, 0},
        {3000, 0},
        {3458, 0},  // half a count
        {3459, 1},  // the count is whole: one zero record is begun
        {3459 + 15, 2},
        {3459 + 16, 2},
    };
    // With the default count of 2: 3459 bytes begin one zero record, 3474 hold one whole record
    // and begin a second, and 3475 hold one whole record plus one byte of the second; the count
    // caps the result at 2.
    for (const row& r : rows) {
        bytes file = node_bytes({});
        file.resize(r.length);
        write_file("NODE.CNF", file);
        ASSERT_TRUE(read()) << r.length;
        EXPECT_EQ(node_cfg.results.count, r.results) << r.length;
    }
}

TEST_F(NodeCnf, WrittenIntoTheDirectoryOfItsNumber) {
    // Three node directories, so node 3 maps to the third entry, NODE3, whatever current_node_dir
    // says.
    node_dirs({"NODE1", "NODE2", "NODE3"});
    write_file("NODE.CNF", node_bytes({}));
    ASSERT_TRUE(read());
    node_cfg.node_num = 3;  // current_node_dir names another directory
    ASSERT_TRUE(write_node_cnf());
    EXPECT_TRUE(exists("NODE3/NODE.CNF"));
    EXPECT_FALSE(exists("NODE1/NODE.CNF"));
    // The first byte of the file is the low byte of node_num, taken from the edited field.
    EXPECT_EQ(read_file("NODE3/NODE.CNF")[0], 3);
}

TEST_F(NodeCnf, NodeNumberWithoutADirectoryIsReported) {
    node_dirs({"NODE1"});
    write_file("NODE.CNF", node_bytes({}));
    ASSERT_TRUE(read());
    // With a single node directory, 0, 2 and 250 all lack an entry; each write fails with exactly
    // one error, raised while opening.
    for (uint16_t num : {0, 2, 250}) {
        node_cfg.node_num = num;
        reports().errors.clear();
        EXPECT_FALSE(write_node_cnf()) << num;
        ASSERT_EQ(reports().errors.size(), 1u);
        EXPECT_EQ(reports().errors[0].action, "opening");
    }
}

TEST_F(NodeCnf, BackupHoldsThePreviousSave) {
    const bytes original = node_bytes({});
    write_file("NODE.CNF", original);
    ASSERT_TRUE(read());
    set_field(node_cfg.node_name, "Changed");
    ASSERT_TRUE(write_node_cnf_to(dir().c_str()));
    // NODE.CNB holds the bytes NODE.CNF had before this write, not the changed name.
    EXPECT_EQ(read_file("NODE.CNB"), original);
}
