// SPDX-License-Identifier: MIT
// DOS path to host path translation.
#include "dosfs/dosfs.h"
#include "dosfs/tests/test_support.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

// The fixture builds a host tree whose names differ in case from the DOS spellings used below
// (BBS/Data, lower-case main.cnf, lower-case d/exec), so each expectation shows whether a name was
// matched against an existing entry or kept as written.
class path_test : public dosfs_test {
protected:
    void SetUp() override {
        dosfs_test::SetUp();
        make_host_dir("c/BBS/CTRL");
        make_host_dir("c/BBS/Data");
        write_host("c/BBS/CTRL/main.cnf", "x");
        make_host_dir("d/exec");
    }

    // A failed translation is recorded as a test failure with the library's error text, but the
    // call still returns, so a loop over cases goes on to the next case.
    std::string translate(const std::string& dos) {
        std::string out;
        EXPECT_TRUE(dos_host_path(dos, &out)) << dos << ": " << dos_last_error_text();
        return out;
    }
};

// One DOS spelling and the host path it must translate to.
struct translation_case {
    const char* dos;
    const char* host;  // under the temporary root
};

// Existing components take the host's spelling, and the first missing component and all after it
// keep the caller's spelling. "." and ".." are folded before any lookup, and ".." never climbs
// above the drive root, so "C:\..\..\ETC" stays under c.
TEST_F(path_test, translates_drive_paths) {
    const translation_case cases[] = {
        {"C:\\BBS\\CTRL\\MAIN.CNF", "c/BBS/CTRL/main.cnf"},       // existing name matched without case
        {"c:/bbs/ctrl/main.cnf", "c/BBS/CTRL/main.cnf"},          // forward slashes, lower case
        {"C:\\BBS/CTRL\\\\MAIN.CNF", "c/BBS/CTRL/main.cnf"},      // mixed and doubled separators
        {"C:\\BBS\\DATA\\NEW.TXT", "c/BBS/Data/NEW.TXT"},         // a new name keeps its case
        {"C:\\BBS\\NEWDIR\\Sub\\X.TXT", "c/BBS/NEWDIR/Sub/X.TXT"},  // everything after a missing part as given
        {"C:\\BBS\\CTRL\\", "c/BBS/CTRL"},                        // trailing separator
        {"C:\\", "c"},
        {"C:", "c"},
        {"C:BBS\\CTRL", "c/BBS/CTRL"},                            // drive-relative: from the drive root
        {"C:\\BBS\\.\\CTRL\\..\\DATA", "c/BBS/Data"},
        {"C:\\..\\..\\ETC\\PASSWD", "c/ETC/PASSWD"},              // ".." stops at the drive root
        {"C:\\BBS\\..\\..\\BBS", "c/BBS"},
        {"D:\\EXEC\\BCON", "d/exec/BCON"},
        {"d:\\Exec", "d/exec"},
    };
    // The expected host path is made absolute under the temporary root before comparing.
    for (const auto& c : cases) EXPECT_EQ(translate(c.dos), host(c.host)) << c.dos;
}

// A path that already starts with '/' is taken as a host path, yet its components are still
// matched without case; "/" comes back unchanged.
TEST_F(path_test, translates_host_absolute_paths) {
    EXPECT_EQ(translate(root + "/c/bbs/ctrl/MAIN.CNF"), host("c/BBS/CTRL/main.cnf"));
    EXPECT_EQ(translate("/"), "/");
}

// With no drive letter the result stays relative to the process's current directory (c/BBS here),
// and ".." is not clamped, so "..\..\c" may leave the drive.
TEST_F(path_test, relative_paths_start_at_the_current_directory) {
    ASSERT_EQ(::chdir(host("c/BBS").c_str()), 0);
    const translation_case cases[] = {
        {"CTRL\\MAIN.CNF", "CTRL/main.cnf"},
        {".\\ctrl", "CTRL"},
        {"DATA\\..\\CTRL\\", "CTRL"},
        {"..\\BBS\\CTRL", "../BBS/CTRL"},
        {"..\\..\\c", "../../c"},
        {".", "."},
        {"NEW\\FILE.TXT", "NEW/FILE.TXT"},
    };
    // These expectations are compared as they stand, not through host(), because relative input
    // yields relative output.
    for (const auto& c : cases) EXPECT_EQ(translate(c.dos), c.host) << c.dos;
}

// When two entries differ only in case, a spelling equal to one of them picks that one, and a
// spelling equal to neither must pick the same entry every time (FOO.TXT here).
TEST_F(path_test, exact_name_wins_and_other_matches_are_stable) {
    write_host("c/BBS/CTRL/Foo.txt", "1");
    write_host("c/BBS/CTRL/FOO.TXT", "2");
    EXPECT_EQ(translate("C:\\BBS\\CTRL\\Foo.txt"), host("c/BBS/CTRL/Foo.txt"));
    EXPECT_EQ(translate("C:\\BBS\\CTRL\\FOO.TXT"), host("c/BBS/CTRL/FOO.TXT"));
    EXPECT_EQ(translate("C:\\BBS\\CTRL\\foo.TXT"), host("c/BBS/CTRL/FOO.TXT"));
}

// A refusal leaves the output string untouched, sets DOS_ERR_INVALID_DRIVE and names the drive,
// the variable BRINDLE_DRIVES and the whole path as given.
TEST_F(path_test, unmapped_drive_is_refused_with_drive_path_and_variable) {
    std::string out = "unchanged";
    EXPECT_FALSE(dos_host_path("Q:\\BBS\\CTRL\\", &out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_DRIVE);
    const std::string& text = dos_last_error_text();
    EXPECT_NE(text.find("Q:"), std::string::npos) << text;
    EXPECT_NE(text.find("BRINDLE_DRIVES"), std::string::npos) << text;
    EXPECT_NE(text.find("Q:\\BBS\\CTRL\\"), std::string::npos) << text;

    // The same through a file operation.
    EXPECT_EQ(dos_open("q:\\MAIN.CNF", DOS_O_RDONLY, DOS_SH_DENY_WRITE), -1);
    // dos_open fails with -1 and the same code for the lower-case letter, so file operations share
    // this translation.
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_DRIVE);
}

// Drive mappings come only from BRINDLE_DRIVES: without it even C: is refused, and the text says
// the variable is not set.
TEST_F(path_test, unset_variable_maps_no_drive) {
    ::unsetenv("BRINDLE_DRIVES");
    std::string out;
    EXPECT_FALSE(dos_host_path("C:\\BBS", &out));
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_DRIVE);
    EXPECT_NE(dos_last_error_text().find("not set"), std::string::npos) << dos_last_error_text();
}

TEST_F(path_test, drive_map_tolerates_blanks_case_and_bad_entries) {
    // Entries are split on ';'. "junk" has no '=', the blank entry and "=x" have no letter, and
    // all three are skipped. Blanks around the letter and path are trimmed, a trailing slash is
    // allowed and a lower-case letter is accepted. E: points at the d directory.
    const std::string map = "junk; ;=x;c = " + root + "/c/ ;E=" + root + "/d";
    ::setenv("BRINDLE_DRIVES", map.c_str(), 1);
    EXPECT_EQ(translate("C:\\BBS"), host("c/BBS"));
    EXPECT_EQ(translate("e:\\exec"), host("d/exec"));
    std::string out;
    // This map has no D entry, so D: is unmapped even though the fixture's d directory exists.
    EXPECT_FALSE(dos_host_path("D:\\EXEC", &out));
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_DRIVE);
}

// Empty paths, network paths in either slash style and paths with an embedded NUL are refused with
// DOS_ERR_PATH_NOT_FOUND, not with a drive error. The last string is built with an explicit length
// of 9 so that its NUL is kept.
TEST_F(path_test, untranslatable_paths_are_refused) {
    const std::string cases[] = {
        "",
        "\\\\SERVER\\SHARE\\FILE",
        "//server/share",
        std::string("C:\\BBS\0\\X", 9),
    };
    for (const auto& c : cases) {
        std::string out = "unchanged";
        EXPECT_FALSE(dos_host_path(c, &out)) << c;
        EXPECT_EQ(out, "unchanged");
        EXPECT_EQ(dos_last_error(), DOS_ERR_PATH_NOT_FOUND) << c;
        EXPECT_FALSE(dos_last_error_text().empty());
    }
}

// dos_chdir accepts lower case and a trailing separator. dos_getcwd gives the upper-case drive
// letter and no trailing separator, except at a root ("C:\").
TEST_F(path_test, current_directory_as_a_dos_path) {
    std::string cwd;
    ASSERT_EQ(dos_chdir("c:\\bbs\\ctrl\\"), 0) << dos_last_error_text();
    ASSERT_TRUE(dos_getcwd(&cwd));
    EXPECT_EQ(cwd, "C:\\BBS\\CTRL");
    ASSERT_EQ(dos_chdir(".."), 0);
    ASSERT_TRUE(dos_getcwd(&cwd));
    EXPECT_EQ(cwd, "C:\\BBS");
    ASSERT_EQ(dos_chdir("C:\\"), 0);
    ASSERT_TRUE(dos_getcwd(&cwd));
    EXPECT_EQ(cwd, "C:\\");

    // A drive mapped deeper inside another wins; a root reached through a
    // symbolic link is recognised.
    ASSERT_EQ(::symlink(host("c").c_str(), host("link").c_str()), 0);
    // D: is mapped inside C:'s tree and L: is a symbolic link to C:'s root. The same host
    // directory is reported through the deepest mapping, so c/BBS/CTRL reads as D:\CTRL rather
    // than C:\BBS\CTRL.
    const std::string map = "C=" + root + "/c;D=" + root + "/c/BBS;L=" + root + "/link";
    ::setenv("BRINDLE_DRIVES", map.c_str(), 1);
    ASSERT_EQ(dos_chdir("C:\\BBS\\CTRL"), 0);
    ASSERT_TRUE(dos_getcwd(&cwd));
    EXPECT_EQ(cwd, "D:\\CTRL");
    ::setenv("BRINDLE_DRIVES", ("L=" + root + "/link").c_str(), 1);
    ASSERT_TRUE(dos_getcwd(&cwd));
    EXPECT_EQ(cwd, "L:\\BBS\\CTRL");

    // Outside every drive: the host path, which translates back to itself.
    ::setenv("BRINDLE_DRIVES", "Q=/nonexistent-dosfs-root", 1);
    ASSERT_TRUE(dos_getcwd(&cwd));
    EXPECT_EQ(cwd.find('/'), std::string::npos) << cwd;
    std::string back;
    ASSERT_TRUE(dos_host_path(cwd, &back));
    // realpath gives the canonical form of the directory, which is what the round trip must yield.
    char real[PATH_MAX];
    ASSERT_NE(::realpath(host("c/BBS/CTRL").c_str(), real), nullptr);
    EXPECT_EQ(back, real);
}

// A missing directory and a regular file both fail as DOS_ERR_PATH_NOT_FOUND, with the DOS path in
// the text; an unmapped drive fails as DOS_ERR_INVALID_DRIVE.
TEST_F(path_test, change_to_a_missing_directory) {
    EXPECT_EQ(dos_chdir("C:\\NODIR"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_NE(dos_last_error_text().find("C:\\NODIR"), std::string::npos);
    EXPECT_EQ(dos_chdir("C:\\BBS\\CTRL\\MAIN.CNF"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_chdir("Q:\\"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_DRIVE);
}

}  // namespace

namespace {

// A path beginning with '/' or "../" has its backslashes shown as slashes; a trailing slash is
// kept. Drive paths, paths beginning with "..\", bare names and the empty string are returned
// exactly as stored.
TEST(display_path, host_paths_read_the_hosts_way_and_dos_paths_as_stored) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/srv/bbs/CTRL\\MAIN.CNF", "/srv/bbs/CTRL/MAIN.CNF"},
        {"../CTRL\\MAIN.CNF", "../CTRL/MAIN.CNF"},
        {"/srv/bbs/CTRL/", "/srv/bbs/CTRL/"},
        {"..\\NODE1\\NODE.CNF", "..\\NODE1\\NODE.CNF"},
        {"C:\\BBS\\CTRL\\MAIN.CNF", "C:\\BBS\\CTRL\\MAIN.CNF"},
        {"c:/bbs\\ctrl", "c:/bbs\\ctrl"},
        {"MAIN.CNF", "MAIN.CNF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dos_display_path(c.path), c.shown) << c.path;
}

// The host path ends in a backslash before the file name. The error text must show it with slashes
// only and contain no backslash at all.
TEST_F(path_test, error_texts_name_host_paths_the_hosts_way) {
    const std::string dir = root + "/c/BBS/CTRL\\";
    EXPECT_LT(dos_open(dir + "NONE.CNF", DOS_O_RDONLY, DOS_SH_DENY_WRITE), 0);
    EXPECT_NE(dos_last_error_text().find(root + "/c/BBS/CTRL/NONE.CNF"), std::string::npos)
        << dos_last_error_text();
    EXPECT_EQ(dos_last_error_text().find('\\'), std::string::npos) << dos_last_error_text();
}

}  // namespace
