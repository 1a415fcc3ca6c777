// The file operations: the copy's pieces and percentages, the copy itself,
// directories, and the archive check before extraction.
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>

#include "dosfs/dosfs.h"
#include "installer/fileops.h"
#include "installer/lzh_check.h"
#include "installer/placing.h"
#include "installer/tests/install_fixture.h"
#include "uifc/uifc.h"

namespace {

TEST(CopySteps, PiecesAndPercentages) {
    const std::vector<copy_step> expected = {{32768, 0}, {32768, 32}, {32768, 65}, {1696, 98}};
    EXPECT_EQ(copy_steps(100000), expected);
    EXPECT_EQ(copy_steps(32768), (std::vector<copy_step>{{32768, 0}}));
    EXPECT_EQ(copy_steps(65537), (std::vector<copy_step>{{32768, 0}, {32768, 49}, {1, 99}}));
    EXPECT_TRUE(copy_steps(0).empty());
}

class FileOps : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        ui_init();
        draw_frame("test");
    }
    void TearDown() override {
        ui_bail();
        InstallerTest::TearDown();
    }
};

TEST_F(FileOps, CopyKeepsBytesAndDate) {
    std::string data(100000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    write("a.bin", data);
    struct utimbuf when = {1600000000, 1600000000};
    ASSERT_EQ(::utime(host("a.bin").c_str(), &when), 0);
    EXPECT_EQ(copy_file("a.bin", "b.bin"), 0);
    EXPECT_EQ(read("b.bin"), data);
    struct stat st {};
    ASSERT_EQ(::stat(host("b.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1600000000);
    // The screen under the box is back.
    EXPECT_EQ(headless_row_text(13).substr(0, 4), std::string(4, '\xB0'));
}

TEST_F(FileOps, CopyOntoItselfDoesNothing) {
    write("a.bin", "contents");
    EXPECT_EQ(copy_file("a.bin", "a.bin"), 0);
    EXPECT_EQ(copy_file("a.bin", "./A.BIN"), 0);  // the same file by another name
    EXPECT_EQ(read("a.bin"), "contents");
    EXPECT_EQ(headless_pending(), 0u);  // no key was asked for
}

TEST_F(FileOps, CopyFailuresWaitForAKey) {
    write("empty", "");
    const struct {
        const char* src;
        const char* text;
    } cases[] = {
        {"empty", "empty is empty (0 bytes): it is not a distribution archive.  Hit any key to"},
        {"missing", "Cannot open missing: "},
    };
    for (const auto& c : cases) {
        headless_snapshot();
        keys({KEY_ENTER_CODE});
        EXPECT_EQ(copy_file(c.src, "copy"), -1) << c.src;
        EXPECT_TRUE(shows(last_snapshot(), c.text)) << last_snapshot();
        EXPECT_FALSE(exists("copy")) << c.src;
    }
}

TEST_F(FileOps, MkdirIfMissing) {
    EXPECT_EQ(mkdir_if_missing("NEW"), 1);
    EXPECT_TRUE(exists("NEW"));
    EXPECT_EQ(mkdir_if_missing("new"), 1);  // exists (names match without regard to case)
    write("plain", "x");
    headless_snapshot();
    keys({KEY_ENTER_CODE});
    EXPECT_EQ(mkdir_if_missing("plain"), 0);
    EXPECT_TRUE(shows(last_snapshot(), "Unable to Create Directory 'plain'")) << last_snapshot();
}

TEST_F(FileOps, ArchiverProgram) {
    EXPECT_EQ(archiver_program(source + "/"), "lha");
    make_dir("dist/LHA");  // a directory is no program
    EXPECT_EQ(archiver_program(source + "/"), "lha");
    ::rmdir(host("dist/LHA").c_str());
    write("dist/lha", "#!/bin/sh\n");
    EXPECT_EQ(archiver_program(source + "/"), source + "/lha");
}

TEST_F(FileOps, ArchiverExtractsOnACleanScreenAndRestoresIt) {
    write_archive("TEXT", members_of("TEXT"));
    make_dir("T");
    const std::string before = headless_dump();
    EXPECT_EQ(run_archiver(source + "/", "dist/TEXT.LZH", "T\\"), 0);
    EXPECT_EQ(read("T/TEXT/ANSWER.ASC"), "Welcome\r\n");
    EXPECT_EQ(headless_dump(), before);
}

// ---- The archive check ----------------------------------------------------------

lzh_member member(const std::string& path, const std::string& data = "x") {
    lzh_member m;
    m.path = path;
    m.data = data;
    return m;
}

TEST(LzhScan, ReadsMemberPaths) {
    lzh_member dir;
    dir.path = "SUB";
    dir.is_dir = true;
    const lzh_scan scan = lzh_scan_bytes(lzh_archive_bytes({dir, member("SUB/a.txt"), member("b")}));
    ASSERT_TRUE(scan.ok) << scan.problem;
    EXPECT_EQ(scan.paths, (std::vector<std::string>{"SUB", "SUB/a.txt", "b"}));
    EXPECT_TRUE(lzh_scan_bytes(std::string(1, '\0')).ok);  // an empty archive
}

TEST(LzhScan, RefusesMembersOutsideTheTarget) {
    const struct {
        const char* path;
        const char* problem;
    } cases[] = {
        {"../evil", "member \"../evil\" would be written outside the target"},
        {"SUB/../../evil", "member \"SUB/../../evil\" would be written outside the target"},
        {"..\\evil", "member \"..\\evil\" would be written outside the target"},
        {"a/../..", "member \"a/../..\" would be written outside the target"},
        {"/etc/evil", "member \"/etc/evil\" is an absolute path"},
        {"\\EVIL", "member \"\\EVIL\" is an absolute path (it starts with a backslash)"},
        {"C:evil", "member \"C:evil\" names a drive"},
        {"", "member 2 has an empty name"},
    };
    for (const auto& c : cases) {
        const lzh_scan scan = lzh_scan_bytes(lzh_archive_bytes({member("ok"), member(c.path)}));
        EXPECT_FALSE(scan.ok) << c.path;
        EXPECT_EQ(scan.problem, c.problem);
    }
    // A symbolic link (a directory entry "name|target") could lead anywhere.
    for (const char* path : {"evil|..", "SUB/evil|/etc"}) {
        lzh_member link;
        link.path = path;
        link.is_dir = true;
        const lzh_scan scan = lzh_scan_bytes(lzh_archive_bytes({member("ok"), link, member("evil/x")}));
        EXPECT_FALSE(scan.ok) << path;
        EXPECT_NE(scan.problem.find("is a symbolic link"), std::string::npos) << scan.problem;
    }
    // ".." inside a name is just a name.
    EXPECT_TRUE(lzh_scan_bytes(lzh_archive_bytes({member("a..b/c..")})).ok);
}

TEST(LzhScan, RefusesTruncatedAndDamagedArchives) {
    const std::string good = lzh_archive_bytes({member("a", std::string(1000, 'a')), member("b")});
    ASSERT_TRUE(lzh_scan_bytes(good).ok);
    // Cut anywhere: inside a header, inside the data, before the end mark.
    for (size_t cut : {size_t(1), size_t(10), size_t(30), size_t(500), good.size() - 40, good.size() - 1}) {
        const lzh_scan scan = lzh_scan_bytes(good.substr(0, cut));
        EXPECT_FALSE(scan.ok) << cut;
        EXPECT_NE(scan.problem.find("truncated"), std::string::npos) << cut << ": " << scan.problem;
    }
    EXPECT_FALSE(lzh_scan_bytes("").ok);
    EXPECT_FALSE(lzh_scan_bytes("this is not an archive at all, only text\n").ok);
    std::string bad_level = good;
    bad_level[20] = 7;
    EXPECT_FALSE(lzh_scan_bytes(bad_level).ok);
}

// Headers of every level, made by hand: the name is read whole, ends at a
// NUL (a file comment may follow), and the same names are refused.
TEST(LzhScan, HeadersOfEveryLevel) {
    for (int level : {0, 1, 2, 3}) {
        SCOPED_TRACE(level);
        const std::string end(1, '\0');
        lzh_scan scan = lzh_scan_bytes(hand_made_member(level, "DIR\\FILE.TXT", "data") + end);
        ASSERT_TRUE(scan.ok) << scan.problem;
        EXPECT_EQ(scan.paths, (std::vector<std::string>{"DIR/FILE.TXT"}));
        ASSERT_EQ(scan.members.size(), 1u);
        EXPECT_EQ(scan.members[0].size, 4u);
        EXPECT_EQ(scan.members[0].method, "-lh0-");

        scan = lzh_scan_bytes(hand_made_member(level, std::string("NAME.TXT\0a comment", 18), "x") +
                              hand_made_member(level, "B", "yy") + end);
        ASSERT_TRUE(scan.ok) << scan.problem;
        EXPECT_EQ(scan.paths, (std::vector<std::string>{"NAME.TXT", "B"}));

        const struct {
            std::string name;
            const char* problem;
        } refused[] = {
            {"..\\EVIL", "member \"..\\EVIL\" would be written outside the target"},
            {"\\EVIL", "member \"\\EVIL\" is an absolute path (it starts with a backslash)"},
            {std::string("\0comment", 8), "member 1 has an empty name"},
            {std::string("EV\x01L/..\0x", 8), "member \"EV\\x01L/..\" would be written outside the target"},
        };
        for (const auto& r : refused) {
            scan = lzh_scan_bytes(hand_made_member(level, r.name, "x") + end);
            EXPECT_FALSE(scan.ok);
            EXPECT_EQ(scan.problem, r.problem);
        }
        // Cut inside the header or the data.
        const std::string whole = hand_made_member(level, "FILE", "data") + end;
        for (size_t cut = 1; cut < whole.size(); ++cut)
            EXPECT_FALSE(lzh_scan_bytes(whole.substr(0, cut)).ok) << cut;
    }
}

// Archives a real archiver wrote, with compressed members, at each header
// level it writes.
TEST_F(FileOps, ArchivesOfARealArchiver) {
    if (!have_program("jlha")) GTEST_SKIP() << "jlha (Debian package jlha-utils) is not installed";
    // Names in lower case: level 0 names come out of the extractor so.
    make_dir("in/sub");
    std::string numbers;
    for (int i = 0; i < 3000; ++i) numbers += std::to_string(i) + "\n";
    write("in/sub/numbers.txt", numbers);
    write("in/a.txt", "hi\n");
    for (const char* level : {"0", "1", "2"}) {
        SCOPED_TRACE(level);
        const std::string archive = host(std::string("L") + level + ".LZH");
        const std::string command = "cd '" + host("in") + "' && jlha a" + level + "q '" + archive +
                                    "' a.txt sub/numbers.txt >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const lzh_scan scan = lzh_scan_file(std::string("L") + level + ".LZH");
        ASSERT_TRUE(scan.ok) << scan.problem;
        ASSERT_EQ(scan.members.size(), 2u);
        EXPECT_EQ(scan.members[0].path, "a.txt");
        EXPECT_EQ(scan.members[1].path, "sub/numbers.txt");
        EXPECT_EQ(scan.members[1].size, numbers.size());
        EXPECT_NE(scan.members[1].method, "-lh0-");  // compressed
        // The archiver of the installation extracts it, and every member is
        // there with its size.
        const std::string dir = std::string("OUT") + level;
        make_dir(dir);
        EXPECT_EQ(run_archiver(source + "/", std::string("L") + level + ".LZH", dir + "\\"), 0);
        EXPECT_EQ(read(dir + "/sub/numbers.txt"), numbers);
    }
}

}  // namespace

namespace {

TEST(Placing, UserDataIsNeverReplaced) {
    for (const char* path : {"DATA/MAIL.XDT", "DATA/USER/USER.DAT", "DATA/USER/PTRS/0001.IXB", "DATA/LOGS/1217.LOG",
                             "data/subs/general.xhd", "SUBS/GENERAL.XID", "NODE1/NODE.LOG", "XTRN/GUESS/SCORES.DAT",
                             "xtrn\\hello\\callers.dat"})
        EXPECT_TRUE(is_user_data(path)) << path;
    for (const char* path : {"CTRL/MAIN.CNF", "NODE1/NODE.CNF", "TEXT/MENU/MAIN.ASC", "EXEC/BCONHELP.DAT",
                             "XTRN/GUESS/guess", "XTRN/README.TXT", "DATA", "DOCS/README.TXT"})
        EXPECT_FALSE(is_user_data(path)) << path;
}

}  // namespace
