// SPDX-License-Identifier: MIT
// Directory search with wildcards and attribute filters.
#include "dosfs/dosfs.h"
#include "dosfs/tests/test_support.h"

#include <sys/stat.h>

#include <vector>

namespace {

// Fixture that fills C:\BBS\CTRL on the host with names of mixed case, a subdirectory, a dot-file
// and a named pipe, so each wildcard or attribute case has entries to include or to leave out.
class find_test : public dosfs_test {
protected:
    void SetUp() override {
        dosfs_test::SetUp();
        make_host_dir("c/BBS/Ctrl/SUBDIR");
        write_host("c/BBS/Ctrl/A.TXT", "12345");
        write_host("c/BBS/Ctrl/b.cnf", "");
        write_host("c/BBS/Ctrl/Main.CNF", "");
        write_host("c/BBS/Ctrl/README", "");
        write_host("c/BBS/Ctrl/x.tar.gz", "");
        write_host("c/BBS/Ctrl/.hidden", "");
        ::mkfifo(host("c/BBS/Ctrl/PIPE").c_str(), 0600);
    }

    // Returns the names of one whole search in the order the search hands them out. A failing
    // first call must report DOS_ERR_FILE_NOT_FOUND and gives an empty list. A search that ends in
    // any error other than DOS_ERR_NO_MORE_FILES fails the calling test.
    std::vector<std::string> find_all(const std::string& pattern, uint8_t attrib) {
        std::vector<std::string> names;
        dos_find f;
        if (dos_find_first(pattern, attrib, &f) != 0) {
            EXPECT_EQ(dos_last_error(), DOS_ERR_FILE_NOT_FOUND) << pattern;
            return names;
        }
        // dos_find_first has already put the first match in f, so it is recorded before the first
        // dos_find_next call.
        do names.push_back(f.name);
        while (dos_find_next(&f) == 0);
        EXPECT_EQ(dos_last_error(), DOS_ERR_NO_MORE_FILES);
        return names;
    }
};

using names = std::vector<std::string>;

// One row of the table: the pattern inside the directory, the attribute mask passed to the search,
// and the names expected in search order.
struct find_case {
    const char* pattern;  // in C:\BBS\CTRL
    uint8_t attrib;
    names expected;
};

TEST_F(find_test, wildcards_and_attribute_filters) {
    // The five regular files. SUBDIR, .hidden and PIPE show up only when the mask asks for their
    // attribute bit.
    const names plain = {"A.TXT", "b.cnf", "Main.CNF", "README", "x.tar.gz"};
    const find_case cases[] = {
        {"*.*", 0, plain},
        {"*", 0, plain},
        {"*.CNF", 0, {"b.cnf", "Main.CNF"}},
        {"*.", 0, {"README"}},
        {"?.TXT", 0, {"A.TXT"}},
        {"????????.???", 0, {"A.TXT", "b.cnf", "Main.CNF", "README", "x.tar.gz"}},
        {"MAIN.CNF", 0, {"Main.CNF"}},
        {"*.XYZ", 0, {}},
        {"SUBDIR", 0, {}},
        {"SUBDIR", DOS_A_SUBDIR, {"SUBDIR"}},
        {"*.*", DOS_A_SUBDIR, {"A.TXT", "b.cnf", "Main.CNF", "README", "SUBDIR", "x.tar.gz"}},
        {"*.*", DOS_A_HIDDEN, {".hidden", "A.TXT", "b.cnf", "Main.CNF", "README", "x.tar.gz"}},
        {"*.*", DOS_A_SYSTEM, {"A.TXT", "b.cnf", "Main.CNF", "PIPE", "README", "x.tar.gz"}},
        {"*.*", DOS_A_RDONLY | DOS_A_ARCH, plain},
    };
    // The directory is given as CTRL while the host holds Ctrl, so the directory part is also
    // matched without regard to case.
    for (const auto& c : cases)
        EXPECT_EQ(find_all(std::string("C:\\BBS\\CTRL\\") + c.pattern, c.attrib), c.expected)
            << c.pattern << " attrib " << int(c.attrib);
}

// A lower-case path with forward slashes finds A.TXT. The record carries the name as the host
// stores it, the size 5 from "12345", the archive bit alone, and the same date and time that
// dos_get_ftime_path reports.
TEST_F(find_test, fills_the_record) {
    dos_find f;
    ASSERT_EQ(dos_find_first("c:/bbs/ctrl/a.txt", 0, &f), 0) << dos_last_error_text();
    EXPECT_EQ(f.name, "A.TXT");
    EXPECT_EQ(f.size, 5u);
    EXPECT_EQ(f.attrib, DOS_A_ARCH);
    dos_ftime by_path{};
    ASSERT_EQ(dos_get_ftime_path("C:\\BBS\\CTRL\\A.TXT", &by_path), 0);
    EXPECT_EQ(f.ftime.date, by_path.date);
    EXPECT_EQ(f.ftime.time, by_path.time);
    // A pattern without wildcards matches one entry, so the next call returns -1 with
    // DOS_ERR_NO_MORE_FILES.
    EXPECT_EQ(dos_find_next(&f), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_NO_MORE_FILES);

    // A directory found with DOS_A_SUBDIR reports that bit alone, without the archive bit.
    ASSERT_EQ(dos_find_first("C:\\BBS\\CTRL\\SUBDIR", DOS_A_SUBDIR, &f), 0);
    EXPECT_EQ(f.attrib, DOS_A_SUBDIR);
}

// A missing directory and a regular file used as a directory both give DOS_ERR_PATH_NOT_FOUND. An
// existing directory without a match gives DOS_ERR_FILE_NOT_FOUND, and its message contains the
// pattern. An unknown drive letter gives DOS_ERR_INVALID_DRIVE.
TEST_F(find_test, failures) {
    dos_find f;
    EXPECT_EQ(dos_find_first("C:\\BBS\\NODIR\\*.*", 0, &f), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_find_first("C:\\BBS\\CTRL\\A.TXT\\*.*", 0, &f), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_find_first("C:\\BBS\\CTRL\\*.XYZ", 0, &f), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_FILE_NOT_FOUND);
    EXPECT_NE(dos_last_error_text().find("*.XYZ"), std::string::npos);
    EXPECT_EQ(dos_find_first("Q:\\*.*", 0, &f), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_DRIVE);
    // A search without a file name part finds nothing.
    EXPECT_EQ(dos_find_first("C:\\BBS\\CTRL\\", DOS_A_SUBDIR, &f), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_FILE_NOT_FOUND);
}

// B.CNF (host name b.cnf) is deleted after the first result. The next call skips it and returns
// Main.CNF, so the search does not return an entry that is no longer there.
TEST_F(find_test, entries_removed_during_the_search_are_skipped) {
    dos_find f;
    ASSERT_EQ(dos_find_first("C:\\BBS\\CTRL\\*.*", 0, &f), 0);
    EXPECT_EQ(f.name, "A.TXT");
    ASSERT_EQ(dos_delete("C:\\BBS\\CTRL\\B.CNF"), 0);
    ASSERT_EQ(dos_find_next(&f), 0);
    EXPECT_EQ(f.name, "Main.CNF");
}

}  // namespace
