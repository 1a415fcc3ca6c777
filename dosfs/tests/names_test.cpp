// SPDX-License-Identifier: MIT
// Rename, delete, directories, links and attributes.
#include "dosfs/dosfs.h"
#include "dosfs/tests/test_support.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture with the host file in lower case (main.cnf), so every upper-case DOS path exercises
// lookup without regard to case.
class names_test : public dosfs_test {
protected:
    void SetUp() override {
        dosfs_test::SetUp();
        make_host_dir("c/BBS/CTRL");
        write_host("c/BBS/CTRL/main.cnf", "new");
    }
    // The stat result is not checked; for a missing path the zeroed struct gives mode 0.
    mode_t host_mode(const std::string& rel) {
        struct stat st {};
        ::stat(host(rel).c_str(), &st);
        return st.st_mode;
    }
};

// The first rename creates MAIN.CNB with the case given. The second is given main.cnb but reuses
// the existing MAIN.CNB: the content is replaced and no main.cnb appears.
TEST_F(names_test, rename_moves_and_replaces) {
    EXPECT_EQ(dos_rename("C:\\BBS\\CTRL\\MAIN.CNF", "C:\\BBS\\CTRL\\MAIN.CNB"), 0) << dos_last_error_text();
    EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNB"), "new");
    EXPECT_FALSE(host_exists("c/BBS/CTRL/main.cnf"));

    // Renaming over an existing file replaces it in one step (the safe save
    // relies on this), and an existing name of other case is reused.
    write_host("c/BBS/CTRL/main.tmp", "newer");
    EXPECT_EQ(dos_rename("C:\\BBS\\CTRL\\MAIN.TMP", "c:\\bbs\\ctrl\\main.cnb"), 0) << dos_last_error_text();
    EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNB"), "newer");
    EXPECT_FALSE(host_exists("c/BBS/CTRL/main.cnb"));
}

// The source resolves to host main.cnf, and the target spelling renames it to MAIN.CNF, so a
// rename can change only the case.
TEST_F(names_test, rename_can_change_case_only) {
    EXPECT_EQ(dos_rename("C:\\BBS\\CTRL\\MAIN.CNF", "C:\\BBS\\CTRL\\MAIN.CNF"), 0) << dos_last_error_text();
    EXPECT_TRUE(host_exists("c/BBS/CTRL/MAIN.CNF"));
    EXPECT_FALSE(host_exists("c/BBS/CTRL/main.cnf"));
}

// All three names are hard links to one file. POSIX rename does nothing when both names refer to
// the same file, so here success also requires the name MAIN.$CB to be gone.
TEST_F(names_test, rename_onto_another_name_of_the_same_file) {
    ASSERT_EQ(dos_link("C:\\BBS\\CTRL\\MAIN.CNF", "C:\\BBS\\CTRL\\MAIN.$CB"), 0);
    ASSERT_EQ(dos_link("C:\\BBS\\CTRL\\MAIN.CNF", "C:\\BBS\\CTRL\\MAIN.CNB"), 0);
    EXPECT_EQ(dos_rename("C:\\BBS\\CTRL\\MAIN.$CB", "C:\\BBS\\CTRL\\MAIN.CNB"), 0) << dos_last_error_text();
    EXPECT_FALSE(host_exists("c/BBS/CTRL/MAIN.$CB"));
    EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNB"), "new");
    // Renaming a file to its own name changes nothing.
    EXPECT_EQ(dos_rename("C:\\BBS\\CTRL\\main.cnf", "C:\\BBS\\CTRL\\main.cnf"), 0);
    EXPECT_EQ(read_host("c/BBS/CTRL/main.cnf"), "new");
}

// LOCKED.CNF is made read-only, so it is a target that rename refuses. After all the failures,
// both files still hold their contents.
TEST_F(names_test, rename_failures) {
    write_host("c/BBS/CTRL/LOCKED.CNF", "keep");
    ASSERT_EQ(dos_set_attr("C:\\BBS\\CTRL\\LOCKED.CNF", DOS_A_RDONLY), 0);
    struct failure_case {
        const char* from;
        const char* to;
        int error;
    };
    // Cases in order: missing source file, missing source directory, missing target directory,
    // read-only target, unknown target drive.
    const failure_case cases[] = {
        {"C:\\BBS\\CTRL\\NONE.CNF", "C:\\BBS\\CTRL\\X.CNF", DOS_ERR_FILE_NOT_FOUND},
        {"C:\\BBS\\NODIR\\MAIN.CNF", "C:\\BBS\\CTRL\\X.CNF", DOS_ERR_PATH_NOT_FOUND},
        {"C:\\BBS\\CTRL\\MAIN.CNF", "C:\\BBS\\NODIR\\X.CNF", DOS_ERR_PATH_NOT_FOUND},
        {"C:\\BBS\\CTRL\\MAIN.CNF", "C:\\BBS\\CTRL\\LOCKED.CNF", DOS_ERR_ACCESS_DENIED},
        {"C:\\BBS\\CTRL\\MAIN.CNF", "Q:\\X.CNF", DOS_ERR_INVALID_DRIVE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos_rename(c.from, c.to), -1) << c.from << " -> " << c.to;
        EXPECT_EQ(dos_last_error(), c.error) << dos_last_error_text();
    }
    EXPECT_EQ(read_host("c/BBS/CTRL/LOCKED.CNF"), "keep");
    EXPECT_EQ(read_host("c/BBS/CTRL/main.cnf"), "new");
}

// A second delete gives DOS_ERR_FILE_NOT_FOUND, a missing directory DOS_ERR_PATH_NOT_FOUND. A
// directory and a read-only file are both refused with DOS_ERR_ACCESS_DENIED and stay on disk.
TEST_F(names_test, delete_files) {
    EXPECT_EQ(dos_delete("C:\\BBS\\CTRL\\MAIN.CNF"), 0);
    EXPECT_FALSE(host_exists("c/BBS/CTRL/main.cnf"));
    EXPECT_EQ(dos_delete("C:\\BBS\\CTRL\\MAIN.CNF"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_delete("C:\\BBS\\NODIR\\MAIN.CNF"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_delete("C:\\BBS\\CTRL"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    EXPECT_TRUE(host_exists("c/BBS/CTRL"));

    write_host("c/BBS/CTRL/RO.TXT", "x");
    ASSERT_EQ(dos_set_attr("C:\\BBS\\CTRL\\RO.TXT", DOS_A_RDONLY), 0);
    EXPECT_EQ(dos_delete("C:\\BBS\\CTRL\\RO.TXT"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    EXPECT_TRUE(host_exists("c/BBS/CTRL/RO.TXT"));
}

// New directories keep the case given (Data). The parent DATA is matched to Data, and a trailing
// separator is accepted. Making an existing directory gives DOS_ERR_ACCESS_DENIED, and a missing
// parent gives DOS_ERR_PATH_NOT_FOUND. A drive root cannot be made. A directory that is not empty
// cannot be removed.
TEST_F(names_test, make_and_remove_directories) {
    EXPECT_EQ(dos_mkdir("C:\\BBS\\Data"), 0);
    EXPECT_TRUE(host_exists("c/BBS/Data"));
    EXPECT_EQ(dos_mkdir("C:\\BBS\\DATA\\SUBS\\"), 0);  // trailing separator, existing parent of other case
    EXPECT_TRUE(host_exists("c/BBS/Data/SUBS"));
    EXPECT_EQ(dos_mkdir("C:\\BBS\\DATA"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_mkdir("C:\\BBS\\NODIR\\SUBS"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_mkdir("C:\\"), -1);

    EXPECT_EQ(dos_rmdir("C:\\BBS\\DATA"), -1);  // not empty
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rmdir("C:\\BBS\\DATA\\SUBS"), 0);
    EXPECT_EQ(dos_rmdir("C:\\BBS\\DATA"), 0);
    EXPECT_FALSE(host_exists("c/BBS/Data"));
}

TEST_F(names_test, make_a_directory_known_to_be_absent) {
    ASSERT_EQ(dos_mkdir("C:\\BBS\\Data"), 0);
    // The parents are matched without regard to case; the new name is kept
    // as given, not looked for again.
    EXPECT_EQ(dos_mkdir_absent("C:\\BBS\\DATA\\Games\\"), 0) << dos_last_error_text();
    EXPECT_TRUE(host_exists("c/BBS/Data/Games"));
    // Games now exists, so making it again is refused with DOS_ERR_ACCESS_DENIED.
    EXPECT_EQ(dos_mkdir_absent("C:\\BBS\\DATA\\Games"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_mkdir_absent("C:\\BBS\\NODIR\\SUBS"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_mkdir_absent("C:\\"), -1);
    EXPECT_EQ(dos_mkdir_absent("Q:\\GAMES"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_DRIVE);
}

// A second link to a name that exists gives DOS_ERR_FILE_EXISTS. A link from a missing file gives
// DOS_ERR_FILE_NOT_FOUND.
TEST_F(names_test, link_keeps_a_second_name) {
    EXPECT_EQ(dos_link("C:\\BBS\\CTRL\\MAIN.CNF", "C:\\BBS\\CTRL\\MAIN.CNB"), 0) << dos_last_error_text();
    EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNB"), "new");
    EXPECT_EQ(dos_link("C:\\BBS\\CTRL\\MAIN.CNF", "C:\\BBS\\CTRL\\MAIN.CNB"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_FILE_EXISTS);
    EXPECT_EQ(dos_link("C:\\BBS\\CTRL\\NONE.CNF", "C:\\BBS\\CTRL\\NONE.CNB"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_FILE_NOT_FOUND);
}

// The path names a file, and the call acts on its directory. NEW.CNF need not exist; only a
// missing directory fails, with DOS_ERR_PATH_NOT_FOUND.
TEST_F(names_test, sync_dir) {
    EXPECT_EQ(dos_sync_dir("C:\\BBS\\CTRL\\MAIN.CNF"), 0) << dos_last_error_text();
    EXPECT_EQ(dos_sync_dir("C:\\BBS\\CTRL\\NEW.CNF"), 0);
    EXPECT_EQ(dos_sync_dir("C:\\NODIR\\MAIN.CNF"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_PATH_NOT_FOUND);
}

// A regular file reports the archive bit. A dot-file, asked for as .HIDDEN, adds the hidden bit. A
// directory reports the subdirectory bit alone, and a named pipe the system bit alone.
TEST_F(names_test, attributes) {
    write_host("c/BBS/CTRL/.hidden", "x");
    ASSERT_EQ(::mkfifo(host("c/BBS/CTRL/PIPE").c_str(), 0600), 0);
    struct attr_case {
        const char* path;
        int attr;
    };
    const attr_case cases[] = {
        {"C:\\BBS\\CTRL\\MAIN.CNF", DOS_A_ARCH},
        {"C:\\BBS\\CTRL\\.HIDDEN", DOS_A_ARCH | DOS_A_HIDDEN},
        {"C:\\BBS\\CTRL", DOS_A_SUBDIR},
        {"C:\\BBS\\CTRL\\PIPE", DOS_A_SYSTEM},
    };
    for (const auto& c : cases) EXPECT_EQ(dos_get_attr(c.path), c.attr) << c.path;
    EXPECT_EQ(dos_get_attr("C:\\BBS\\CTRL\\NONE"), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_FILE_NOT_FOUND);
}

// Setting read-only clears all three host write bits. Clearing it gives back at least the owner's
// write bit. The archive bit is reported either way. A directory's mode is not changed, and a
// missing name gives DOS_ERR_FILE_NOT_FOUND.
TEST_F(names_test, read_only_attribute_is_the_write_permission) {
    const char* path = "C:\\BBS\\CTRL\\MAIN.CNF";
    ASSERT_EQ(dos_set_attr(path, DOS_A_RDONLY | DOS_A_ARCH), 0);
    EXPECT_EQ(dos_get_attr(path), DOS_A_RDONLY | DOS_A_ARCH);
    EXPECT_EQ(host_mode("c/BBS/CTRL/main.cnf") & (S_IWUSR | S_IWGRP | S_IWOTH), 0u);
    ASSERT_EQ(dos_set_attr(path, 0), 0);
    EXPECT_EQ(dos_get_attr(path), DOS_A_ARCH);
    EXPECT_NE(host_mode("c/BBS/CTRL/main.cnf") & S_IWUSR, 0u);
    // Directories keep their permissions.
    const mode_t before = host_mode("c/BBS/CTRL");
    EXPECT_EQ(dos_set_attr("C:\\BBS\\CTRL", DOS_A_RDONLY), 0);
    EXPECT_EQ(host_mode("c/BBS/CTRL"), before);
    EXPECT_EQ(dos_set_attr("C:\\BBS\\NONE", DOS_A_RDONLY), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_FILE_NOT_FOUND);
}

// Runs without privileges because a privileged process may write to a file whatever its mode. The
// directories are opened to all so the unprivileged child can create OWN.CNF. Exit codes 1 to 6
// name the failed step.
TEST_F(names_test, read_only_file_refuses_writers) {
    ASSERT_EQ(::chmod(root.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(host("c").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(host("c/BBS/CTRL").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(host("c/BBS").c_str(), 0777), 0);
    const int failed = run_without_privileges([] {
        const char* own = "C:\\BBS\\CTRL\\OWN.CNF";
        const int created = dos_open(own, DOS_O_WRONLY | DOS_O_CREAT, DOS_SH_DENY_ALL);
        if (created < 0 || dos_close(created) != 0) return 1;
        if (dos_set_attr(own, DOS_A_RDONLY) != 0) return 2;
        // Read-only refuses both a write-only deny-all open and a read-write deny-none open.
        if (dos_open(own, DOS_O_WRONLY, DOS_SH_DENY_ALL) != -1 || dos_last_error() != DOS_ERR_ACCESS_DENIED) return 3;
        if (dos_open(own, DOS_O_RDWR, DOS_SH_DENY_NONE) != -1 || dos_last_error() != DOS_ERR_ACCESS_DENIED) return 4;
        if (dos_set_attr(own, 0) != 0) return 5;
        const int h = dos_open(own, DOS_O_WRONLY, DOS_SH_DENY_ALL);
        if (h < 0) return 6;
        dos_close(h);
        return 0;
    });
    EXPECT_EQ(failed, 0);
}

}  // namespace

namespace {

// Fixture with only the base setup; each test makes its own host entries.
class check_mkdir_test : public dosfs_test {};

// dos_check_mkdir returns 0 for a directory that exists or can be made at once, 1 when a missing
// parent must be made first, and -1 with an error otherwise. A regular file as target gives
// DOS_ERR_ACCESS_DENIED, and as parent DOS_ERR_PATH_NOT_FOUND. The checks afterwards show nothing
// was created.
TEST_F(check_mkdir_test, tells_what_could_be_made_without_making_it) {
    make_host_dir("c/BBS/DATA");
    write_host("c/BBS/FILE", "x");
    struct check_case {
        const char* path;
        int result;
        int error;
    } cases[] = {
        {"C:\\BBS\\DATA", 0, 0},               // exists
        {"C:\\BBS\\DATA\\SUBS\\", 0, 0},       // can be made
        {"C:\\BBS\\NEW\\SUBS", 1, 0},          // only after its parent
        {"Q:\\BBS\\DATA", -1, DOS_ERR_INVALID_DRIVE},
        {"C:\\BBS\\FILE", -1, DOS_ERR_ACCESS_DENIED},
        {"C:\\BBS\\FILE\\SUB", -1, DOS_ERR_PATH_NOT_FOUND},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dos_check_mkdir(c.path), c.result);
        if (c.result < 0) {
            EXPECT_EQ(dos_last_error(), c.error) << dos_last_error_text();
        }
    }
    EXPECT_FALSE(host_exists("c/BBS/DATA/SUBS"));
    EXPECT_FALSE(host_exists("c/BBS/NEW"));
}

// c/RO gets mode 0555, and the check runs without privileges, because a privileged process ignores
// the missing write bit. A parent that may not be written makes the check return -1.
TEST_F(check_mkdir_test, a_parent_that_may_not_be_written_is_refused) {
    make_host_dir("c/RO");
    ::chmod(host("c/RO").c_str(), 0555);
    ::chmod(host("c").c_str(), 0777);
    ::chmod(root.c_str(), 0777);
    const int failed = run_without_privileges([] { return dos_check_mkdir("C:\\RO\\NEW") == -1 ? 0 : 1; });
    EXPECT_EQ(failed, 0);
    ::chmod(host("c/RO").c_str(), 0755);
}

}  // namespace
