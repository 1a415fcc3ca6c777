// SPDX-License-Identifier: MIT
// The file operations: the copy's pieces and percentages, the copy itself,
// directories, and the archive check before extraction.
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>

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

lzh_member member(const std::string& path, const std::string& data = "x") {
    lzh_member m;
    m.path = path;
    m.data = data;
    return m;
}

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

// lhasa by its own name; "lha" (which may be any archiver) only where lhasa
// is missing; the LHA beside the archives before either.
TEST_F(FileOps, ArchiverProgram) {
    make_dir("both");
    make_dir("lha-only");
    make_dir("none");
    for (const char* path : {"both/lhasa", "both/lha", "lha-only/lha"}) {
        write(path, "#!/bin/sh\n");
        ASSERT_EQ(::chmod(host(path).c_str(), 0755), 0);
    }
    const struct {
        const char* path;
        const char* program;
    } cases[] = {{"both", "lhasa"}, {"lha-only", "lha"}, {"none", "lhasa"}};
    for (const auto& c : cases) {
        ::setenv("PATH", host(c.path).c_str(), 1);
        EXPECT_EQ(archiver_program(source + "/"), c.program) << c.path;
    }
    make_dir("dist/LHA");  // a directory is no program
    EXPECT_EQ(archiver_program(source + "/"), "lhasa");
    ::rmdir(host("dist/LHA").c_str());
    write("dist/lha", "#!/bin/sh\n");
    EXPECT_EQ(archiver_program(source + "/"), source + "/lha");
}

// An extractor that keeps no modes or times (as some LHA programs do):
// it runs lhasa, then makes every file 0600 and dates everything now.
std::string modeless_extractor(const std::string& lhasa) {
    return "#!/bin/sh\n" + lhasa + " \"$@\" || exit $?\n" +
           "cd \"${1#xfw=}\" && " + program_in_path("find") + " . -type f -exec " + program_in_path("chmod") +
           " 0600 {} + && " + program_in_path("find") + " . -exec " + program_in_path("touch") + " {} +\n";
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

time_t time_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Whatever the extractor does with modes and times, every member ends with
// those its header records: a program stays executable, no set-user-ID bit
// survives, and a member without a Unix mode gets the umask's default
// (executable when it starts as a program does).
TEST_F(FileOps, MembersGetTheModeAndTimeOfTheirHeaders) {
    const std::string lhasa = program_in_path("lhasa");
    if (lhasa.empty()) GTEST_SKIP() << "lhasa (Debian package lhasa) is not installed";
    make_dir("bin");
    write("bin/lha", modeless_extractor(lhasa));
    ASSERT_EQ(::chmod(host("bin/lha").c_str(), 0755), 0);
    ::setenv("PATH", host("bin").c_str(), 1);
    ASSERT_EQ(archiver_program(source + "/"), "lha");

    lzh_member sub;
    sub.path = "SUB";
    sub.is_dir = true;
    sub.mode = 0750;
    sub.mtime = 1500000000;
    lzh_member prog = member("SUB/prog", "#!/bin/sh\nexit 0\n");
    prog.mode = 04755;
    prog.mtime = 1600000000;
    lzh_member text = member("text.txt", "text\n");
    text.mode = 0640;
    text.mtime = 1650000000;
    std::string bytes = lzh_archive_bytes({sub, prog, text});
    bytes.pop_back();  // the end mark: members without a Unix mode follow
    bytes += hand_made_member(1, "PLAIN.TXT", "plain\n") + hand_made_member(1, "SCRIPT", "#!/bin/sh\n");
    bytes += std::string(1, '\0');
    write("a.lzh", bytes);
    make_dir("OUT");
    const mode_t mask = ::umask(022);
    EXPECT_EQ(run_archiver(source + "/", "a.lzh", "OUT\\"), 0) << last_snapshot();
    ::umask(mask);
    EXPECT_EQ(mode_of(host("OUT/SUB/prog")), 0755u);
    EXPECT_EQ(time_of(host("OUT/SUB/prog")), 1600000000);
    EXPECT_EQ(mode_of(host("OUT/text.txt")), 0640u);
    EXPECT_EQ(time_of(host("OUT/text.txt")), 1650000000);
    EXPECT_EQ(mode_of(host("OUT/SUB")), 0750u);
    EXPECT_EQ(time_of(host("OUT/SUB")), 1500000000);
    // lhasa writes names of these headers in lower case.
    const std::string plain = exists("OUT/plain.txt") ? "OUT/plain.txt" : "OUT/PLAIN.TXT";
    const std::string script = exists("OUT/script") ? "OUT/script" : "OUT/SCRIPT";
    EXPECT_EQ(mode_of(host(plain)), 0644u);
    EXPECT_EQ(mode_of(host(script)), 0755u);
    const lzh_scan scan = lzh_scan_file("a.lzh");
    ASSERT_TRUE(scan.ok);
    EXPECT_EQ(time_of(host(plain)), scan.members[3].mtime);
}

// The staging folder's clean-up never follows a link: not the folder
// itself when it is one, not a link inside it, not a directory that became
// a link.
TEST_F(FileOps, RemoveTreeNeverFollowsALink) {
    make_dir("victim/deep");
    write("victim/file", "keep me");
    write("victim/deep/file", "keep me too");
    make_dir("stage/sub");
    write("stage/sub/x", "x");
    ASSERT_EQ(::symlink(host("victim").c_str(), host("stage/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(host("victim/file").c_str(), host("stage/sub/filelink").c_str()), 0);
    ASSERT_EQ(::chmod(host("stage/sub").c_str(), 0500), 0);  // a folder the archive made read-only
    EXPECT_TRUE(remove_tree("stage\\"));
    EXPECT_FALSE(exists("stage"));
    ASSERT_EQ(::symlink(host("victim").c_str(), host("stage").c_str()), 0);
    EXPECT_TRUE(remove_tree("stage"));
    EXPECT_FALSE(exists("stage"));
    EXPECT_TRUE(remove_tree("missing"));  // nothing to remove
    EXPECT_EQ(read("victim/file"), "keep me");
    EXPECT_EQ(read("victim/deep/file"), "keep me too");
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

// The directory extended header: archivers end its last component with
// 0xFF or not; the name follows after a separator either way, at every
// level that has the header, nested directories included.
TEST(LzhScan, DirectoryAndNameAreJoinedWithASeparator) {
    const std::string end(1, '\0');
    for (int level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        for (const char* dir : {"subdir\xFFsubdir2", "subdir\xFFsubdir2\xFF", "subdir/subdir2", "subdir\\subdir2\\"}) {
            const lzh_scan scan = lzh_scan_bytes(hand_made_member(level, "hello.txt", "hello", "-lh0-", dir) +
                                                 hand_made_member(level, "top.txt", "top") + end);
            ASSERT_TRUE(scan.ok) << scan.problem;
            EXPECT_EQ(scan.paths, (std::vector<std::string>{"subdir/subdir2/hello.txt", "top.txt"})) << dir;
        }
        // The separator never makes a climbing name safe, nor a safe one
        // climbing.
        const lzh_scan up = lzh_scan_bytes(hand_made_member(level, "x", "x", "-lh0-", "..") + end);
        EXPECT_FALSE(up.ok);
        EXPECT_EQ(up.problem, "member \"../x\" would be written outside the target");
        EXPECT_TRUE(lzh_scan_bytes(hand_made_member(level, "..x", "x", "-lh0-", "a.") + end).ok);
    }
}

// What the headers record of mode and time.
TEST(LzhScan, ModesAndTimes) {
    lzh_member prog = member("prog", "#!/bin/sh\n");
    prog.mode = 0755;
    prog.mtime = 1700000000;
    lzh_scan scan = lzh_scan_bytes(lzh_archive_bytes({prog}));
    ASSERT_TRUE(scan.ok);
    EXPECT_TRUE(scan.members[0].has_mode);
    EXPECT_EQ(scan.members[0].mode & 0777, 0755);
    EXPECT_EQ(scan.members[0].mtime, 1700000000);
    // A level 0 header: no Unix mode, a DOS date and time (local time).
    scan = lzh_scan_bytes(hand_made_member(0, "A.TXT", "a") + std::string(1, '\0'));
    ASSERT_TRUE(scan.ok);
    EXPECT_FALSE(scan.members[0].has_mode);
    EXPECT_EQ(scan.members[0].dos_attr, 0x20);
    std::tm t{};
    t.tm_year = 80 + (0x5A00 >> 9);
    t.tm_mon = ((0x5A00 >> 5) & 0x0F) - 1;
    t.tm_mday = 0x5A00 & 0x1F;
    t.tm_isdst = -1;
    EXPECT_EQ(scan.members[0].mtime, static_cast<int64_t>(std::mktime(&t)));
}

// A scan of a file reads the headers only; it finds what a scan of the
// bytes finds, also when the file ends inside a member.
TEST_F(FileOps, ScanOfAFileMatchesTheScanOfItsBytes) {
    const std::string good = lzh_archive_bytes({member("a", std::string(100000, 'a')), member("SUB/b", "b")}) ;
    for (size_t cut : {good.size(), good.size() - 1, size_t(50000), size_t(30), size_t(0)}) {
        write("x.lzh", good.substr(0, cut));
        const lzh_scan from_file = lzh_scan_file("x.lzh");
        const lzh_scan from_bytes = lzh_scan_bytes(good.substr(0, cut));
        EXPECT_EQ(from_file.ok, from_bytes.ok) << cut;
        EXPECT_EQ(from_file.problem, from_bytes.problem) << cut;
        EXPECT_EQ(from_file.paths, from_bytes.paths) << cut;
    }
}

// A whole archive with a directory header that does not end in 0xFF and
// nested directories that have no entries of their own: the extractor
// writes subdir/subdir2/hello.txt, and the check finds it there.
TEST_F(FileOps, NestedDirectoriesWithoutTheirOwnEntries) {
    if (!have_program("lhasa")) GTEST_SKIP() << "lhasa (Debian package lhasa) is not installed";
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        const std::string name = "n" + std::to_string(level) + ".lzh";
        write(name, hand_made_member(level, "hello.txt", "hello\n", "-lh0-", "subdir\xFFsubdir2") +
                        std::string(1, '\0'));
        const std::string dir = "N" + std::to_string(level);
        make_dir(dir);
        EXPECT_EQ(run_archiver(source + "/", name, dir + "\\"), 0) << last_snapshot();
        EXPECT_EQ(read(dir + "/subdir/subdir2/hello.txt"), "hello\n");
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
