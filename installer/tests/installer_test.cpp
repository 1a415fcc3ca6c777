// SPDX-License-Identifier: MIT
// The installer on the headless screen: the target argument, the main menu
// and disk menus, the installation over a small distribution set, the disk
// prompt, and the failures that return to the main menu.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dosfs/dosfs.h"
#include "dosfs/dosfs_config_lock.h"
#include "dosfs/dosfs_journal.h"
#include "installer/installer.h"
#include "installer/tests/install_fixture.h"

namespace {

TEST(TargetArgument, FollowsTheRules) {
    const struct {
        const char* arg;
        const char* target;
    } cases[] = {
        {"D", "D:\\BRBS\\"},
        {"d", "D:\\BRBS\\"},
        {"D:", "D:\\BRBS\\"},
        {"D:\\", "D:\\BRBS\\"},
        {"D:\\BBS", "D:\\BBS\\"},
        {"c:\\bbs\\", "C:\\BBS\\"},
        {"C:\\ABCDEFGHIJKLMNOPQ", "C:\\ABCDEFGHIJKLMNOPQ\\"},    // 20 characters, the most
        {"C:\\ABCDEFGHIJKLMNOPQ\\", "C:\\ABCDEFGHIJKLMNOPQ\\"},  // the same with its backslash
        {"/srv/bbs", "/srv/bbs/"},
        {"bbs", "bbs\\"},
    };
    for (const auto& c : cases) {
        std::string target;
        ASSERT_TRUE(target_from_argument(c.arg, &target)) << c.arg;
        EXPECT_EQ(target, c.target) << c.arg;
    }
    // A host path of any length is taken whole.
    const std::string long_host = "/srv/" + std::string(95, 'b');
    std::string target;
    ASSERT_TRUE(target_from_argument(long_host.c_str(), &target));
    EXPECT_EQ(target, long_host + "/");
    // Nothing is cut: what cannot be used is refused, with the reason.
    const struct {
        const char* arg;
        const char* why;
    } refused[] = {
        {"1", "not a drive letter"},
        {"\\", "not a drive letter"},
        {"", "no path"},
        {"C:\\ABCDEFGHIJKLMNOPQRSTUVW", "a path with a drive letter holds at most 20 characters"},
    };
    for (const auto& r : refused) {
        target = "unchanged";
        std::string why;
        EXPECT_FALSE(target_from_argument(r.arg, &target, &why)) << r.arg;
        EXPECT_EQ(why, r.why) << r.arg;
        EXPECT_EQ(target, "unchanged");
    }
}

TEST(DiskSelection, AllNoneAndSelected) {
    settings = installer_settings{};
    EXPECT_EQ(disk_selection_text(1), "All");
    EXPECT_EQ(disk_selection_text(2), "All");
    for (int i = 0; i < 4; ++i) settings.selected[i] = false;
    EXPECT_EQ(disk_selection_text(1), "None");
    settings.selected[0] = settings.selected[3] = true;  // EXEC and DOCS
    EXPECT_EQ(disk_selection_text(1), "Selected: EXEC DOCS ");
    settings.selected[5] = false;  // XTRN
    EXPECT_EQ(disk_selection_text(2), "Selected: UTIL XSDK ");
    settings = installer_settings{};
}

// The message shows in the terminal, on a new line, until a key is pressed;
// a copy stays on standard error.
TEST_F(InstallerTest, InvalidTargetArgumentWaitsForAKeyAndEndsWithCode1) {
    const struct {
        const char* arg;
        const char* shown;
    } cases[] = {
        {"7", "Invalid install path - '7'"},
        {"C:\\A-PATH-OF-24-CHARACTERS",
         "Invalid install path - 'C:\\A-PATH-OF-24-CHARACTERS' (a path with a drive letter holds at most 20 "
         "characters)"},
    };
    for (const auto& c : cases) {
        headless_start(25);
        headless_snapshot();
        keys({'x'});
        testing::internal::CaptureStderr();
        EXPECT_EQ(run({c.arg}), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("\a") + c.shown + "\n");
        EXPECT_EQ(headless_pending(), 0u) << "the key was not waited for";
        const std::string screen = last_snapshot();
        // The row the cursor was on stays; the message starts on the next.
        EXPECT_TRUE(shows(screen, "\n" + std::string(c.shown).substr(0, 80))) << screen;
        EXPECT_FALSE(shows(screen, "Brindlemar Multinode BBS Installation")) << screen;
        EXPECT_FALSE(exists("A-PATH-OF-24-CHARACTERS"));
    }
}

TEST_F(InstallerTest, MainMenuShowsTheSettings) {
    headless_snapshot();
    abort_installation();
    EXPECT_EQ(run({"D:\\BBS"}), 0);
    const std::string screen = last_snapshot();
    EXPECT_TRUE(shows(screen, "Brindlemar Installation Utility  Version 2.0")) << screen;
    EXPECT_TRUE(shows(screen, "Brindlemar Multinode BBS Installation")) << screen;
    EXPECT_TRUE(shows(screen, "Install Distribution Disk 1   All")) << screen;
    EXPECT_TRUE(shows(screen, "Install Distribution Disk 2   All")) << screen;
    EXPECT_TRUE(shows(screen, "Target Path                   D:\\BBS\\")) << screen;
    EXPECT_TRUE(shows(screen, "Start Installation")) << screen;
    // The default source is the installer's own directory; a long one is
    // shown by its end.
    EXPECT_EQ(settings.source_path, source + "/");
    EXPECT_TRUE(shows(screen, "Source Path                   ..." + source.substr(source.size() - 22) + "/"))
        << screen;
}

TEST_F(InstallerTest, AbortAnsweredNoStaysInTheMenu) {
    ::setenv("BRINDLE_DRIVES", ("C=" + root).c_str(), 1);
    keys({KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    headless_snapshot();
    abort_installation();
    EXPECT_EQ(run({}), 0);
    EXPECT_TRUE(shows(last_snapshot(), "Brindlemar Multinode BBS Installation")) << last_snapshot();
    EXPECT_EQ(settings.target_path, "C:\\BRBS\\");
}

// Where the default drive C: is not mapped, the main menu proposes the
// folder bbs where the installer was started, before anything is done.
TEST_F(InstallerTest, DefaultTargetWhereTheDefaultDriveIsNotMapped) {
    headless_snapshot();
    abort_installation();
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(settings.target_path, root + "/bbs/");
    const std::string shown = root + "/bbs/";
    EXPECT_TRUE(shows(last_snapshot(), "Target Path                   ..." + shown.substr(shown.size() - 23)))
        << last_snapshot();
    EXPECT_FALSE(exists("bbs"));
    ::setenv("BRINDLE_DRIVES", ("C=" + root).c_str(), 1);
    EXPECT_EQ(default_target(), "C:\\BRBS\\");
}

TEST_F(InstallerTest, DiskMenusToggleSets) {
    pick(0);     // Install Distribution Disk 1
    pick(1);     // CFGS off
    pick(2);     // TEXT off
    headless_snapshot();
    keys({KEY_ESC_CODE});
    headless_snapshot();
    pick(0);
    pick(5);     // None
    keys({KEY_ESC_CODE});
    headless_snapshot();
    pick(1);     // Install Distribution Disk 2
    pick(1);     // XTRN off
    keys({KEY_ESC_CODE});
    headless_snapshot();
    abort_installation();
    EXPECT_EQ(run({}), 0);
    const auto& shots = headless_snapshots();
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_TRUE(shows(shots[0], "Distribution Disk 1")) << shots[0];
    EXPECT_TRUE(shows(shots[0], "Main Executables              Yes")) << shots[0];
    EXPECT_TRUE(shows(shots[0], "Default Configuration          No")) << shots[0];
    EXPECT_TRUE(shows(shots[1], "Install Distribution Disk 1   Selected: EXEC DOCS")) << shots[1];
    EXPECT_TRUE(shows(shots[2], "Install Distribution Disk 1   None")) << shots[2];
    EXPECT_TRUE(shows(shots[3], "Install Distribution Disk 2   Selected: UTIL XSDK")) << shots[3];
}

TEST_F(InstallerTest, HelpOnTheMainMenu) {
    keys({KEY_F1});
    headless_snapshot();
    keys({KEY_ESC_CODE});
    abort_installation();
    EXPECT_EQ(run({}), 0);
    const std::string screen = last_snapshot();
    EXPECT_TRUE(shows(screen, "Brindlemar Installation")) << screen;
    EXPECT_TRUE(shows(screen, "select Start Installation to continue")) << screen;
}

// ---- The installation ------------------------------------------------------

class Installation : public InstallerTest {
protected:
    void expect_installed(const std::string& t) {
        for (const char* f : {"EXEC/bcon", "EXEC/lineward", "EXEC/BCONHELP.IXB", "CTRL/MAIN.CNF",
                              "NODE1/NODE.CNF", "DATA/SUBS", "TEXT/ANSWER.ASC", "DOCS/README.TXT", "EXEC/mkbbs",
                              "XTRN/HELLO/hello", "XTRN/SDK/brstatus.h"})
            EXPECT_TRUE(exists(t + f)) << f;
        // The copies of the archives are gone.
        for (const char* f : {"EXEC/EXEC.LZH", "CFGS.LZH", "TEXT.LZH", "DOCS/DOCS.LZH", "EXEC/UTIL.LZH",
                              "XTRN.LZH", "XTRN/XSDK.LZH"})
            EXPECT_FALSE(exists(t + f)) << f;
        // The programs of EXEC are read-only and still executable.
        for (const char* f : {"EXEC/bcon", "EXEC/lineward"}) {
            struct stat st {};
            ASSERT_EQ(::stat(host(t + f).c_str(), &st), 0) << f;
            EXPECT_EQ(st.st_mode & 0222, 0u) << f;
            EXPECT_NE(st.st_mode & 0100, 0u) << f;
        }
    }
};

TEST_F(Installation, EverySetOnAMappedDrive) {
    write_all_archives();
    ::setenv("BRINDLE_DRIVES", ("C=" + root).c_str(), 1);
    pick(4);  // Start Installation
    EXPECT_EQ(run({"C:\\BBS"}), 0);
    expect_installed("BBS/");
    // bcon ran from NODE1 on ..\CTRL, with /F after a default configuration.
    EXPECT_EQ(read("BBS/BCON.RAN"), root + "/BBS/NODE1\n..\\CTRL /F\n");
    EXPECT_NE(output.find("Start the BBS from its node directory: C:\\BBS\\NODE1"), std::string::npos) << output;
}

TEST_F(Installation, OverAnInstalledTreeWithoutTheDefaultConfiguration) {
    write_all_archives();
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    ASSERT_EQ(::chdir(root.c_str()), 0);
    write("BBS/CTRL/MAIN.CNF", "edited by the sysop");
    ::unlink(host("BBS/BCON.RAN").c_str());

    // Again: the target holds a BBS, so the sysop is told and the default
    // configuration is off; the programs are replaced (they were read-only),
    // the configuration stays, and bcon runs without /F.
    // Two files of one name stem are replaced each with its own contents.
    write("BBS/EXEC/BCONHELP.IXB", "old index");
    write("BBS/EXEC/BCONHELP.DAT", "old help");
    headless_start(25);
    headless_snapshot();
    keys({KEY_ENTER_CODE});
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    expect_installed("BBS/");
    EXPECT_EQ(read("BBS/CTRL/MAIN.CNF"), "edited by the sysop");
    EXPECT_EQ(read("BBS/BCON.RAN"), root + "/BBS/NODE1\n..\\CTRL\n");
    EXPECT_EQ(read("BBS/EXEC/BCONHELP.IXB"), std::string("BCON\0\0\0\0", 8));
    EXPECT_EQ(read("BBS/EXEC/BCONHELP.DAT"), "help texts");
    EXPECT_TRUE(shows(last_snapshot(), "The target BBS\\ already holds a BBS")) << last_snapshot();
    EXPECT_FALSE(settings.selected[1]);
}

TEST_F(Installation, SkipThisDiskLeavesOutTheRestOfDisk1) {
    for (const char* set : {"UTIL", "XTRN", "XSDK"}) write_archive(set, members_of(set));
    pick(4);
    headless_snapshot();
    keys({KEY_ENTER_CODE});  // "Skip This Disk" is preselected
    EXPECT_EQ(run({"BBS"}), 0);
    const std::string prompt = last_snapshot();
    EXPECT_TRUE(shows(prompt, "Insert Distribution Disk 1")) << prompt;
    EXPECT_TRUE(shows(prompt, "Skip This Disk")) << prompt;
    EXPECT_TRUE(shows(prompt, "Okay, Try Again")) << prompt;
    EXPECT_TRUE(shows(prompt, "Change Source Path...")) << prompt;
    ASSERT_EQ(headless_snapshots().size(), 1u);  // one prompt for all of disk 1
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(settings.selected[i]) << file_sets[i].name;
    for (int i = 4; i < 7; ++i) EXPECT_TRUE(settings.selected[i]) << file_sets[i].name;
    EXPECT_TRUE(exists("BBS/EXEC/mkbbs"));
    EXPECT_TRUE(exists("BBS/XTRN/HELLO/hello"));
    EXPECT_TRUE(exists("BBS/XTRN/SDK/brstatus.h"));
    EXPECT_FALSE(exists("BBS/CTRL/MAIN.CNF"));
}

TEST_F(Installation, Disk2PromptNamesTheUtilitiesDisk) {
    for (const char* set : {"EXEC", "CFGS", "TEXT", "DOCS"}) write_archive(set, members_of(set));
    pick(4);
    headless_snapshot();
    keys({KEY_ENTER_CODE});
    EXPECT_EQ(run({"BBS"}), 0);
    EXPECT_TRUE(shows(last_snapshot(), "Insert Distribution Disk 2 (Utilities Disk)")) << last_snapshot();
    EXPECT_TRUE(exists("BBS/CTRL/MAIN.CNF"));
    EXPECT_EQ(read("BBS/BCON.RAN"), root + "/BBS/NODE1\n..\\CTRL /F\n");
}

TEST_F(Installation, EscAtTheDiskPromptReturnsToTheMenu) {
    pick(4);
    keys({KEY_ESC_CODE});
    headless_snapshot();
    abort_installation();
    EXPECT_EQ(run({"BBS"}), 0);
    EXPECT_TRUE(shows(last_snapshot(), "Brindlemar Multinode BBS Installation")) << last_snapshot();
    for (bool selected : settings.selected) EXPECT_TRUE(selected);
    EXPECT_EQ(settings.target_path, "BBS\\");
    // Nothing was made before an archive was found.
    EXPECT_FALSE(exists("BBS"));
    EXPECT_EQ(output, "");
}

// Every disk skipped: nothing was installed, so bcon is not started and the
// main menu comes back; nothing was made in the target.
TEST_F(Installation, EveryDiskSkippedInstallsNothing) {
    pick(4);
    keys({KEY_ENTER_CODE});  // Skip This Disk (1)
    keys({KEY_ENTER_CODE});  // Skip This Disk (2)
    headless_snapshot();
    keys({KEY_ENTER_CODE});
    headless_snapshot();
    abort_installation();
    EXPECT_EQ(run({"BBS"}), 0);
    const auto& shots = headless_snapshots();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shows(shots[0], "No file set was installed")) << shots[0];
    EXPECT_TRUE(shows(shots[1], "Brindlemar Multinode BBS Installation")) << shots[1];
    EXPECT_FALSE(exists("BBS"));
    EXPECT_EQ(output, "");
}

TEST_F(Installation, ChangeSourcePathAtTheDiskPrompt) {
    make_dir("other");
    for (const char* set : {"EXEC", "CFGS", "TEXT", "DOCS", "UTIL", "XTRN", "XSDK"}) {
        write_archive(set, members_of(set));
        ASSERT_EQ(::rename(host("dist/" + std::string(set) + ".LZH").c_str(),
                           host("other/" + std::string(set) + ".LZH").c_str()),
                  0);
    }
    pick(4);
    pick(2);  // Change Source Path...
    type_text(root + "/other\r");
    EXPECT_EQ(run({"BBS"}), 0);
    EXPECT_EQ(settings.source_path, root + "/other/");
    expect_installed("BBS/");
}

// ---- Failures return to the main menu --------------------------------------

class InstallFailure : public InstallerTest {
protected:
    // Start the installation, record the screen when it waits for a key,
    // answer it, record the main menu, and leave.
    std::string failure_screen(std::initializer_list<std::string> args) {
        pick(4);
        headless_snapshot();
        keys({KEY_ENTER_CODE});
        headless_snapshot();
        abort_installation();
        EXPECT_EQ(run(args), 0);
        const auto& shots = headless_snapshots();
        EXPECT_EQ(shots.size(), 2u);
        if (shots.size() != 2) return "";
        EXPECT_TRUE(shows(shots[1], "Brindlemar Multinode BBS Installation")) << shots[1];
        EXPECT_FALSE(exists("BBS/BCON.RAN"));
        EXPECT_EQ(output, "");
        return shots[0];
    }
};

TEST_F(InstallFailure, TargetIsAFile) {
    write_all_archives();
    write("BBS", "a file");
    const std::string screen = failure_screen({"BBS"});
    EXPECT_TRUE(shows(screen, "Unable to Create Directory 'BBS'")) << screen;
    EXPECT_EQ(settings.target_path, "BBS\\");
}

TEST_F(InstallFailure, TargetOnAnUnmappedDrive) {
    write_all_archives();
    const std::string screen = failure_screen({"Q:\\BBS"});
    EXPECT_TRUE(shows(screen, "Unable to Create Directory 'Q:\\BBS': Q: is not in BRINDLE_DRIVES")) << screen;
}

TEST_F(InstallFailure, TruncatedArchive) {
    write_all_archives();
    const std::string bytes = read("dist/EXEC.LZH");
    write("dist/EXEC.LZH", bytes.substr(0, bytes.size() - 10));
    const std::string screen = failure_screen({"BBS"});
    EXPECT_TRUE(shows(screen, "cannot be extracted: the archive is truncated")) << screen;
    EXPECT_FALSE(exists("BBS/EXEC/EXEC.LZH"));
    EXPECT_FALSE(exists("BBS/EXEC/bcon"));
}

TEST_F(InstallFailure, MemberOutsideTheTarget) {
    write_all_archives();
    lzh_member evil;
    evil.path = "../../evil";
    evil.data = "x";
    write_archive("EXEC", {members_of("EXEC")[0], evil});
    const std::string screen = failure_screen({"BBS"});
    EXPECT_TRUE(shows_text(screen, "cannot be extracted: member \"../../evil\" would be written outside the target.  Hit any key")) << screen;
    EXPECT_FALSE(exists("evil"));
    EXPECT_FALSE(exists("BBS/evil"));
    EXPECT_FALSE(exists("BBS/EXEC/bcon"));
}

TEST_F(InstallFailure, DamagedMemberReportedByTheArchiver) {
    write_all_archives();
    std::string bytes = read("dist/EXEC.LZH");
    const size_t at = bytes.find("exit 0");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'E';  // the data no longer matches its CRC
    write("dist/EXEC.LZH", bytes);
    const std::string screen = failure_screen({"BBS"});
    EXPECT_TRUE(shows(screen, "lhasa returned error level 1.  Hit any key to continue.")) << screen;
    EXPECT_FALSE(exists("BBS/EXEC/EXEC.LZH"));
}

TEST_F(InstallFailure, ArchiverMissing) {
    write_all_archives();
    make_dir("empty");
    ::setenv("PATH", host("empty").c_str(), 1);
    const std::string screen = failure_screen({"BBS"});
    EXPECT_TRUE(shows(screen, "Cannot execute lhasa.  Hit any key to continue.")) << screen;
    EXPECT_FALSE(exists("BBS/EXEC/EXEC.LZH"));
}

TEST_F(InstallFailure, ArchiverOfTheSourceDirectoryIsUsedAndFails) {
    write_all_archives();
    write("dist/LHA", "#!/bin/sh\necho \"extracting $2 into ${1#xfw=}\"\nexit 3\n");
    ASSERT_EQ(::chmod(host("dist/LHA").c_str(), 0755), 0);
    const std::string screen = failure_screen({"BBS"});
    // Its output shows on the cleared screen, above the message. It runs in
    // the staging folder.
    EXPECT_TRUE(shows_text(screen, "extracting " + root + "/BBS/EXEC/EXEC.LZH into .")) << screen;
    EXPECT_TRUE(shows_text(screen, root + "/dist/LHA returned error level 3.  Hit any key to continue.")) << screen;
    EXPECT_FALSE(shows(screen, "Brindlemar Multinode BBS Installation")) << screen;
}

TEST_F(InstallFailure, EmptyArchive) {
    write_all_archives();
    write("dist/EXEC.LZH", "");
    const std::string screen = failure_screen({"BBS"});
    EXPECT_TRUE(shows_text(screen, "/EXEC.LZH is empty (0 bytes): it is not a distribution archive.  Hit any key to "
                                   "continue."))
        << screen;
    EXPECT_FALSE(exists("BBS/EXEC/EXEC.LZH"));
}

TEST_F(InstallFailure, DiskFullDuringTheCopy) {
    write_all_archives();
    dos_test_fail_nth_write(1);
    const std::string screen = failure_screen({"BBS"});
    dos_test_fail_nth_write(0);
    EXPECT_TRUE(shows(screen, "Cannot write BBS\\EXEC\\EXEC.LZH: ")) << screen;
    EXPECT_TRUE(shows(screen, "Hit any key to continue.")) << screen;
    EXPECT_FALSE(exists("BBS/EXEC/EXEC.LZH"));
}

}  // namespace

namespace {

// Each text fits the help window: at most 18 lines of at most 73 cells
// (0x01 and 0x02 switch the colour and take no cell).
TEST(InstallerHelp, EveryTextFitsTheWindow) {
    for (const char* text : installer_help_texts()) {
        int lines = 1, cells = 0;
        for (const char* p = text; *p; ++p) {
            if (*p == '\r') continue;
            if (*p == '\n') {
                ++lines;
                cells = 0;
            } else if (*p != '\x01' && *p != '\x02') {
                ++cells;
                EXPECT_LE(cells, 73) << text;
            }
        }
        EXPECT_LE(lines, 18) << text;
    }
}

}  // namespace

namespace {

TEST_F(Installation, TryAgainLooksForTheArchiveAgain) {
    pick(4);
    headless_snapshot();
    pick(1);  // Okay, Try Again: still missing, the prompt comes back
    headless_snapshot();
    keys({KEY_ESC_CODE});
    abort_installation();
    EXPECT_EQ(run({"BBS"}), 0);
    ASSERT_EQ(headless_snapshots().size(), 2u);
    for (const std::string& shot : headless_snapshots())
        EXPECT_TRUE(shows(shot, "Insert Distribution Disk 1")) << shot;
    EXPECT_FALSE(exists("BBS/BCON.RAN"));
}

TEST_F(Installation, SourceInsideTheTargetKeepsItsArchives) {
    // The archives already lie where the installation copies them to: the
    // copy is left out, and the archives stay.
    make_dir("BBS/EXEC");
    write_all_archives();
    ::rename(host("dist/EXEC.LZH").c_str(), host("BBS/EXEC/EXEC.LZH").c_str());
    pick(0);
    pick(5);  // disk 1: None
    pick(0);  // EXEC on
    keys({KEY_ESC_CODE});
    pick(1);
    pick(4);  // disk 2: None
    keys({KEY_ESC_CODE});
    pick(2);  // Source Path
    type_text("BBS\\EXEC\r");
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    EXPECT_TRUE(exists("BBS/EXEC/EXEC.LZH"));
    EXPECT_TRUE(exists("BBS/EXEC/bcon"));
}

}  // namespace

namespace {

TEST_F(InstallerTest, EditedPathsEndInASeparator) {
    pick(2);  // Source Path
    type_text("/srv/dist\r");
    pick(3);  // Target Path
    type_text("c:\\new\r");
    headless_snapshot();
    pick(3);  // an emptied field keeps the path it had
    for (int i = 0; i < 25; ++i) keys({KEY_BS_CODE});
    keys({KEY_ENTER_CODE});
    abort_installation();
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(settings.source_path, "/srv/dist/");
    EXPECT_EQ(settings.target_path, "C:\\NEW\\");
    // The fields left nothing behind on the backdrop.
    const std::vector<std::string> rows = [] {
        std::vector<std::string> out;
        std::string shot = last_snapshot();
        size_t pos = 0, end;
        while ((end = shot.find('\n', pos)) != std::string::npos) {
            out.push_back(shot.substr(pos, end - pos));
            pos = end + 1;
        }
        return out;
    }();
    ASSERT_EQ(rows.size(), 24u);
    const std::string backdrop = "\xE2\x96\x91";  // the shaded block, as the dump writes it
    for (size_t r = 17; r < 23; ++r) {
        std::string all;
        for (int c = 0; c < 80; ++c) all += backdrop;
        EXPECT_EQ(rows[r], all) << r;
    }
}

}  // namespace

// ---- Sets that fail leave nothing half-written ------------------------------

namespace {

const std::string END_MARK(1, '\0');

// Only the EXEC set, into BBS (disk 1 None then EXEC, disk 2 None).
void only_exec_set() {
    pick(0);
    pick(5);  // None
    pick(0);  // EXEC
    keys({KEY_ESC_CODE});
    pick(1);
    pick(4);  // None
    keys({KEY_ESC_CODE});
}

// Files left of a staging directory or a writer's temporary under dir.
std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.find('$') != std::string::npos || name.find(".LZH") != std::string::npos)
            found.push_back(e.path().string());
    }
    return found;
}

}  // namespace

TEST_F(InstallFailure, MemberOfAnUnknownMethod) {
    write_all_archives();
    // The archiver skips the member and ends with success.
    write("dist/EXEC.LZH", hand_made_member(2, "lineward", "new lineward", "-zz9-") + END_MARK);
    const std::string screen = failure_screen({"BBS"});
    EXPECT_TRUE(shows_text(screen, "BBS\\EXEC\\EXEC.LZH: \"lineward\" was not extracted (method -zz9-).  Nothing of "
                                   "this set was installed.  Hit any key to continue."))
        << screen;
    EXPECT_FALSE(exists("BBS/EXEC/lineward"));
    EXPECT_EQ(leftovers(host("BBS")), std::vector<std::string>{});
}

// A full disk while the archiver writes: the set fails, and the files it
// would have replaced are as they were (no file of zero size).
TEST_F(Installation, FullDiskDuringTheExtractionKeepsTheOldFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    make_dir("BBS");
    if (::mount("tmpfs", host("BBS").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    struct unmount_at_end {
        std::string dir;
        ~unmount_at_end() { ::umount2(dir.c_str(), MNT_DETACH); }
    } unmount{host("BBS")};
    make_dir("BBS/EXEC");
    write("BBS/EXEC/bcon", "old bcon\n");
    write("BBS/EXEC/lineward", "old lineward\n");
    // 300 KB fit as the archive's copy; with the 600 KB extracted they do not.
    std::vector<lzh_member> big = members_of("EXEC");
    big[0].data = "#!/bin/sh\n" + std::string(300000, '#');
    big[1].data = "#!/bin/sh\n" + std::string(300000, '#');
    write_archive("EXEC", big);
    only_exec_set();
    pick(4);
    headless_snapshot();
    keys({KEY_ENTER_CODE});
    abort_installation();
    EXPECT_EQ(run({"BBS"}), 0);
    EXPECT_TRUE(shows(last_snapshot(), "Hit any key to continue.")) << last_snapshot();
    EXPECT_EQ(read("BBS/EXEC/bcon"), "old bcon\n");
    EXPECT_EQ(read("BBS/EXEC/lineward"), "old lineward\n");
    EXPECT_EQ(leftovers(host("BBS")), std::vector<std::string>{});
    EXPECT_FALSE(exists("BBS/EXEC/BCONHELP.IXB"));
}

// A write that fails while the files are put in place (after a complete
// extraction): nothing is replaced, nothing new appears.
TEST_F(Installation, FailureWhileReplacingReplacesNothing) {
    write_all_archives();
    make_dir("BBS/EXEC");
    write("BBS/EXEC/bcon", "old bcon\n");
    write("BBS/EXEC/lineward", "old lineward\n");
    only_exec_set();
    pick(4);
    headless_snapshot();
    keys({KEY_ENTER_CODE});
    abort_installation();
    // Write 1 is the archive's copy, 2 the new bcon, 3 the new lineward.
    dos_test_fail_nth_write(3);
    EXPECT_EQ(run({"BBS"}), 0);
    dos_test_fail_nth_write(0);
    EXPECT_TRUE(shows(last_snapshot(), "The EXEC set was not installed:")) << last_snapshot();
    EXPECT_TRUE(shows(last_snapshot(), "No file of the target was replaced.")) << last_snapshot();
    EXPECT_EQ(read("BBS/EXEC/bcon"), "old bcon\n");
    EXPECT_EQ(read("BBS/EXEC/lineward"), "old lineward\n");
    EXPECT_FALSE(exists("BBS/EXEC/BCONHELP.IXB"));
    EXPECT_EQ(leftovers(host("BBS")), std::vector<std::string>{});
}

// Sound archives of other archivers: a name with a NUL and a comment, a
// level 3 header, a level 0 name in upper case (extracted in lower case).
TEST_F(Installation, NamesWithCommentsAndEveryHeaderLevel) {
    write_all_archives();
    write("dist/DOCS.LZH", hand_made_member(0, std::string("README.TXT\0the read-me file", 26), "read me\n") +
                               hand_made_member(1, std::string("L1.TXT\0comment", 14), "one\n") +
                               hand_made_member(3, "l3.txt", "three\n") + END_MARK);
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    EXPECT_EQ(read("BBS/DOCS/readme.txt"), "read me\n");
    EXPECT_EQ(read("BBS/DOCS/L1.TXT"), "one\n");
    EXPECT_EQ(read("BBS/DOCS/l3.txt"), "three\n");
    EXPECT_EQ(leftovers(host("BBS")), std::vector<std::string>{});
}

// ---- The closing notice ---------------------------------------------------------

TEST_F(Installation, NoticeNamesTheNodeDirectoryOnlyWhenItExists) {
    write_all_archives();
    pick(0);
    pick(1);  // CFGS off: no NODE1
    keys({KEY_ESC_CODE});
    pick(4);
    EXPECT_EQ(run({"rel1"}), 0);
    EXPECT_FALSE(exists("rel1/NODE1"));
    EXPECT_EQ(output.find("NODE1"), std::string::npos) << output;
    EXPECT_NE(output.find("No node directory was installed: make one with bcon (Nodes) on rel1/CTRL"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find('\\'), std::string::npos) << output;
}

TEST_F(Installation, NoticeShowsOnePathStyle) {
    write_all_archives();
    pick(4);
    EXPECT_EQ(run({"rel1"}), 0);
    EXPECT_NE(output.find("Start the BBS from its node directory: rel1/NODE1\n"), std::string::npos) << output;
}

// ---- Long host paths --------------------------------------------------------------

TEST_F(Installation, HundredCharacterHostTarget) {
    write_all_archives();
    std::string target = root + "/bbs-";
    while (target.size() < 100) target += "x";
    pick(4);
    EXPECT_EQ(run({target}), 0);
    EXPECT_EQ(settings.target_path, target + "/");
    EXPECT_TRUE(std::filesystem::exists(target + "/CTRL/MAIN.CNF"));
    EXPECT_TRUE(std::filesystem::exists(target + "/EXEC/bcon"));
    EXPECT_NE(output.find("Start the BBS from its node directory: " + target + "/NODE1\n"), std::string::npos)
        << output;
    // Nothing was made under a cut name.
    EXPECT_FALSE(std::filesystem::exists(target.substr(0, 20)));
}

TEST_F(InstallerTest, TargetFieldRefusesALongDosPathAndKeepsTheOldOne) {
    pick(3);  // Target Path
    type_text("C:\\A-PATH-OF-24-CHARACTERS\r");
    headless_snapshot();
    keys({KEY_ENTER_CODE});
    pick(3);
    type_text("/srv/a-host-path-longer-than-twenty-characters\r");
    abort_installation();
    EXPECT_EQ(run({"D:\\BBS"}), 0);
    const std::string screen = last_snapshot();
    EXPECT_TRUE(shows(screen, "Invalid install path - 'C:\\A-PATH-OF-24-CHARACTERS': a path with a drive letter"))
        << screen;
    EXPECT_TRUE(shows(screen, "The target path stays D:\\BBS\\.")) << screen;
    EXPECT_EQ(settings.target_path, "/srv/a-host-path-longer-than-twenty-characters/");
}

// ---- Installing over a BBS ------------------------------------------------------------

TEST_F(Installation, OverABbsTheConfigurationIsKeptOrCopiedAndUserDataNeverReplaced) {
    write_all_archives();
    std::vector<lzh_member> cfgs = members_of("CFGS");
    lzh_member base;
    base.path = "DATA/SUBS/GENERAL.XDT";
    base.data = "empty base";
    cfgs.push_back(base);
    write_archive("CFGS", cfgs);
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    ASSERT_EQ(::chdir(root.c_str()), 0);
    write("BBS/CTRL/MAIN.CNF", "edited by the sysop");
    write("BBS/TEXT/ANSWER.ASC", "our own answer screen");
    write("BBS/DATA/SUBS/GENERAL.XDT", "messages of the callers");

    // Again with the default configuration turned back on: the files it
    // replaces are copied first; the message base is not touched.
    headless_start(25);
    keys({KEY_ENTER_CODE});  // the notice that the target holds a BBS
    pick(0);
    pick(1);  // CFGS on again
    keys({KEY_ESC_CODE});
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    EXPECT_EQ(read("BBS/CTRL/MAIN.CNF"), "main config");
    EXPECT_EQ(read("BBS/TEXT/ANSWER.ASC"), "Welcome\r\n");
    EXPECT_EQ(read("BBS/DATA/SUBS/GENERAL.XDT"), "messages of the callers");
    ASSERT_FALSE(installed_backup_dir.empty());
    const std::string kept = installed_backup_dir.substr(0, installed_backup_dir.size() - 1);  // "BBS\BACKUP-..."
    ASSERT_EQ(kept.substr(0, 11), "BBS\\BACKUP-");
    const std::string kept_host = "BBS/" + kept.substr(4);
    EXPECT_EQ(read(kept_host + "/CTRL/MAIN.CNF"), "edited by the sysop");
    EXPECT_EQ(read(kept_host + "/TEXT/ANSWER.ASC"), "our own answer screen");
    EXPECT_FALSE(exists(kept_host + "/EXEC"));  // the programs are not kept
    EXPECT_NE(output.find("The files the installation replaced were kept in " + kept_host + "\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("1 files of user data (messages, users, logs, door data) were left as they were."),
              std::string::npos)
        << output;
    // Once more at once (within the same second, most likely): a folder of
    // its own, the earlier copies stay.
    ASSERT_EQ(::chdir(root.c_str()), 0);
    write("BBS/CTRL/MAIN.CNF", "edited again");
    headless_start(25);
    keys({KEY_ENTER_CODE});
    pick(0);
    pick(1);
    keys({KEY_ESC_CODE});
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    ASSERT_NE(installed_backup_dir, kept + "\\");
    EXPECT_EQ(read("BBS/" + installed_backup_dir.substr(4, installed_backup_dir.size() - 5) + "/CTRL/MAIN.CNF"),
              "edited again");
    EXPECT_EQ(read(kept_host + "/CTRL/MAIN.CNF"), "edited by the sysop");
}

// While another program holds the configuration lock, the default
// configuration is not put in place; the sysop is told who holds it.
TEST_F(Installation, ConfigurationLockHeldByAnotherProgram) {
    write_all_archives();
    make_dir("BBS/CTRL");
    dos_config_lock other;
    ASSERT_EQ(dos_config_lock_take(other, "BBS\\CTRL", "bcon-text import", 0), DOS_LOCK_HELD);
    pick(4);
    headless_snapshot();
    keys({KEY_ENTER_CODE});
    abort_installation();
    EXPECT_EQ(run({"BBS"}), 0);
    const std::string screen = last_snapshot();
    EXPECT_TRUE(shows_text(screen, "The configuration is being changed by bcon-text import")) << screen;
    EXPECT_TRUE(shows_text(screen, "The CFGS set was not installed: start the installation again")) << screen;
    EXPECT_FALSE(exists("BBS/CTRL/MAIN.CNF"));
    EXPECT_EQ(leftovers(host("BBS")), std::vector<std::string>{});
}

// A file the installation replaces keeps its owner, group and mode, and a
// symbolic link stays a link: the file it names gets the new contents.
TEST_F(Installation, ReplacedFilesKeepOwnerModeAndLinks) {
    write_all_archives();
    make_dir("BBS/TEXT");
    make_dir("shared");
    write("BBS/TEXT/ANSWER.ASC", "old answer");
    ASSERT_EQ(::chmod(host("BBS/TEXT/ANSWER.ASC").c_str(), 0640), 0);
    const bool root_user = ::geteuid() == 0;
    if (root_user) {
        ASSERT_EQ(::chown(host("BBS/TEXT/ANSWER.ASC").c_str(), 4321, 4322), 0);
    }
    write("shared/README.TXT", "old read me");
    make_dir("BBS/DOCS");
    ASSERT_EQ(::symlink(host("shared/README.TXT").c_str(), host("BBS/DOCS/README.TXT").c_str()), 0);
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    struct stat st {};
    ASSERT_EQ(::stat(host("BBS/TEXT/ANSWER.ASC").c_str(), &st), 0);
    EXPECT_EQ(read("BBS/TEXT/ANSWER.ASC"), "Welcome\r\n");
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root_user) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    ASSERT_EQ(::lstat(host("BBS/DOCS/README.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read("shared/README.TXT"), "read me\n");
}

// A host path longer than the field shows is typed whole; the field
// scrolls and stays on the screen.
TEST_F(InstallerTest, TargetFieldTakesAHundredCharacterHostPath) {
    std::string path = "/srv/bbs-";
    while (path.size() < 100) path += "y";
    pick(3);  // Target Path
    type_text(path);
    headless_snapshot();
    keys({KEY_ENTER_CODE});
    abort_installation();
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(settings.target_path, path + "/");
    const std::string screen = last_snapshot();
    EXPECT_TRUE(shows(screen, "Target Path: " + path.substr(100 - 59) + " ")) << screen;
}

// A program killed while it replaced configuration files left a journal in
// the control directory: the installation completes that save first and
// says so.
TEST_F(Installation, InterruptedSaveIsCompletedBeforeTheInstallation) {
    write_all_archives();
    make_dir("BBS/CTRL");
    write("BBS/CTRL/MAIN.CNF", "old main");
    write("BBS/CTRL/MSGS.CNF", "old msgs");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Killed right after the journal says the set is complete.
        dos_test_set_stop_at(1);
        dos_replace_set set;
        const std::vector<dos_set_file> files = {{"BBS\\CTRL\\MAIN.CNF", "BBS\\CTRL\\MAIN.CNB"},
                                                 {"BBS\\CTRL\\MSGS.CNF", "BBS\\CTRL\\MSGS.CNB"}};
        if (!dos_set_begin(set, "BBS\\CTRL", files)) ::_exit(1);
        for (size_t i = 0; i < files.size(); ++i) {
            dos_replacement r;
            const std::string data = i == 0 ? "new main" : "new msgs";
            if (!dos_replace_begin(r, files[i].path, files[i].backup, 0) ||
                !dos_replace_write(r, data.data(), data.size()) || !dos_replace_finish(r))
                ::_exit(1);
            dos_set_prepared(set, i, std::move(r));
        }
        dos_set_commit(set);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), DOS_TEST_STOP_EXIT);
    ASSERT_TRUE(dos_journal_pending("BBS\\CTRL"));
    EXPECT_EQ(read("BBS/CTRL/MAIN.CNF"), "old main");

    keys({KEY_ENTER_CODE});  // the target holds a BBS
    pick(4);
    headless_snapshot();
    keys({KEY_ENTER_CODE});
    EXPECT_EQ(run({"BBS"}), 0);
    EXPECT_TRUE(shows_text(last_snapshot(), "An interrupted save was completed: MAIN.CNF, MSGS.CNF"))
        << last_snapshot();
    EXPECT_FALSE(dos_journal_pending("BBS\\CTRL"));
    EXPECT_EQ(read("BBS/CTRL/MAIN.CNF"), "new main");
    EXPECT_EQ(read("BBS/CTRL/MSGS.CNF"), "new msgs");
    EXPECT_TRUE(exists("BBS/EXEC/bcon"));  // and the installation went on
}

// ---- Whatever "lha" is ---------------------------------------------------------------

namespace {

// Whether a host file is executable by its owner and a plain file.
bool runnable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0100) != 0;
}

}  // namespace

class OtherLha : public Installation {
protected:
    std::string lhasa;
    void SetUp() override {
        Installation::SetUp();
        lhasa = program_in_path("lhasa");
    }
    // A directory "decoy" holding an executable "lha" with this script.
    void decoy(const std::string& script) {
        make_dir("decoy");
        write("decoy/lha", script);
        ASSERT_EQ(::chmod(host("decoy/lha").c_str(), 0755), 0);
    }
    // The whole installation ends with the programs runnable: bcon ran.
    void expect_runnable_installation() {
        expect_installed("BBS/");
        EXPECT_EQ(read("BBS/BCON.RAN"), root + "/BBS/NODE1\n..\\CTRL /F\n");
        for (const char* f : {"BBS/EXEC/bcon", "BBS/EXEC/lineward", "BBS/EXEC/mkbbs", "BBS/XTRN/HELLO/hello"})
            EXPECT_TRUE(runnable(host(f))) << f;
        struct stat st {};
        ASSERT_EQ(::stat(host("BBS/DOCS/README.TXT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        EXPECT_EQ(st.st_mtime, 1700000000);
    }
};

// A decoy "lha" first on PATH (one that fails, as a broken or foreign
// archiver would) is never run: the installer runs lhasa by its name.
TEST_F(OtherLha, DecoyFirstOnPathIsNotRun) {
    if (lhasa.empty()) GTEST_SKIP() << "lhasa (Debian package lhasa) is not installed";
    write_all_archives();
    decoy("#!/bin/sh\necho decoy > " + host("DECOY.RAN") + "\nexit 7\n");
    ::setenv("PATH", (host("decoy") + ":" + old_path).c_str(), 1);
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    EXPECT_FALSE(exists("DECOY.RAN"));
    expect_runnable_installation();
}

// Where lhasa is missing and "lha" extracts without modes or times, the
// installation still ends with runnable programs, and every file has the
// mode and time of its header.
TEST_F(OtherLha, ExtractorWithoutModesStillGivesRunnablePrograms) {
    if (lhasa.empty()) GTEST_SKIP() << "lhasa (Debian package lhasa) is not installed";
    write_all_archives();
    decoy("#!/bin/sh\n" + lhasa + " \"$@\" || exit $?\ncd \"${1#xfw=}\" && " + program_in_path("find") +
          " . -type f -exec " + program_in_path("chmod") + " 0600 {} + && " + program_in_path("find") + " . -exec " +
          program_in_path("touch") + " {} +\n");
    ::setenv("PATH", host("decoy").c_str(), 1);
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    expect_runnable_installation();
}

// The Java archiver as "lha" (as Debian makes it where both are installed),
// called by its own name here.
TEST_F(OtherLha, JavaArchiverAsLha) {
    const std::string jlha = program_in_path("jlha");
    if (jlha.empty()) GTEST_SKIP() << "jlha (Debian package jlha-utils) is not installed";
    write_all_archives();
    make_dir("decoy");
    ASSERT_EQ(::symlink(jlha.c_str(), host("decoy/lha").c_str()), 0);
    ::setenv("PATH", host("decoy").c_str(), 1);
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    expect_runnable_installation();
}

// A program an earlier installation left without its execute bits (made by
// an extractor that kept no modes) is executable once replaced; its owner
// and the rest of its mode stay.
TEST_F(Installation, ReplacedProgramBecomesExecutable) {
    write_all_archives();
    make_dir("BBS/EXEC");
    write("BBS/EXEC/lineward", "old lineward\n");
    ASSERT_EQ(::chmod(host("BBS/EXEC/lineward").c_str(), 0640), 0);
    only_exec_set();
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    struct stat st {};
    ASSERT_EQ(::stat(host("BBS/EXEC/lineward").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0550u);  // read-only as the EXEC programs are, executable where readable
    EXPECT_EQ(st.st_mtime, 1700000000);
    EXPECT_EQ(read("BBS/EXEC/lineward"), "#!/bin/sh\nexit 0\n");
}

// ---- Host targets ------------------------------------------------------------------

// Missing folders above a host target are made (as install -d makes them)
// and named in the closing notice.
TEST_F(Installation, MissingParentsOfAHostTargetAreMade) {
    write_all_archives();
    pick(4);
    EXPECT_EQ(run({root + "/srv/bbs/main"}), 0);
    EXPECT_TRUE(exists("srv/bbs/main/EXEC/bcon"));
    EXPECT_NE(output.find("The installation made the missing folders above the target: " + root + "/srv " + root +
                          "/srv/bbs\n"),
              std::string::npos)
        << output;
}

// A parent that cannot be made is refused with the reason; nothing else is
// made.
TEST_F(InstallFailure, ParentOfTheTargetCannotBeMade) {
    write_all_archives();
    write("srv", "a file");
    const std::string screen = failure_screen({root + "/srv/bbs/main"});
    EXPECT_TRUE(shows_text(screen, "Unable to Create Directory '" + root + "/srv'")) << screen;
    EXPECT_TRUE(shows_text(screen, "exists")) << screen;
    EXPECT_EQ(read("srv"), "a file");
}

// ---- Root on a tree that belongs to the BBS's user -----------------------------

namespace {

constexpr uid_t BBS_UID = 4000;
constexpr gid_t BBS_GID = 4001;

// Runs a shell command as the BBS's user; true when it succeeded.
bool as_bbs_user(const std::string& command) {
    const std::string line = "setpriv --reuid=" + std::to_string(BBS_UID) + " --regid=" + std::to_string(BBS_GID) +
                             " --clear-groups sh -c '" + command + "'";
    return std::system(line.c_str()) == 0;
}

// Every entry under dir with its type, mode, owner, size and contents.
std::string snapshot(const std::string& dir) {
    std::string out;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        out += e.path().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
               std::to_string(st.st_size);
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream data;
            data << in.rdbuf();
            out += " " + data.str();
        }
        out += "\n";
    }
    return out;
}

}  // namespace

class RootOnABbsTree : public Installation {
protected:
    void SetUp() override {
        Installation::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "needs root (to act as the BBS's user too)";
        if (!have_program("setpriv")) GTEST_SKIP() << "setpriv is not installed";
        // The BBS's user may reach the tree; root's own victim folder it
        // may not change.
        ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
        make_dir("BBS/EXEC");
        make_dir("victim/inner");
        write("victim/secret", "root's own");
        write("victim/inner/file", "root's too");
        ASSERT_EQ(::chmod(host("victim").c_str(), 0700), 0);
        for (const char* d : {"BBS", "BBS/EXEC"}) ASSERT_EQ(::chown(host(d).c_str(), BBS_UID, BBS_GID), 0);
        victim_before = snapshot(host("victim"));
    }
    std::string victim_before;
};

// The staging folder planted as a link to a directory of root's, or
// holding links: the installation removes the links (never what they name)
// and extracts into a fresh folder of its own.
TEST_F(RootOnABbsTree, PlantedStagingLinksAreNeverFollowed) {
    write_all_archives();
    const std::string stage = host("BBS/EXEC/INSTALL.$$$");
    const std::string victim = host("victim");
    const struct {
        const char* name;
        std::string plant;
    } cases[] = {
        {"the folder is a link", "ln -s " + victim + " \"" + stage + "\""},
        {"the folder holds links", "mkdir \"" + stage + "\" && ln -s " + victim + " \"" + stage + "/sub\" && ln -s " +
                                       victim + "/secret \"" + stage + "/bcon\" && ln -s " + victim +
                                       " \"" + stage + "/CTRL\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(as_bbs_user(c.plant));
        headless_start(25);
        only_exec_set();
        pick(4);
        EXPECT_EQ(run({"BBS"}), 0);
        ASSERT_EQ(::chdir(root.c_str()), 0);
        EXPECT_EQ(snapshot(host("victim")), victim_before);
        EXPECT_FALSE(exists("BBS/EXEC/INSTALL.$$$"));
        EXPECT_TRUE(runnable(host("BBS/EXEC/bcon")));
        struct stat st {};
        ASSERT_EQ(::lstat(host("BBS/EXEC/bcon").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_FALSE(exists("BBS/EXEC/sub"));
        EXPECT_FALSE(exists("BBS/EXEC/secret"));
    }
}

// What root's installation makes in a tree that belongs to the BBS's user
// (directories, new files, the folder of copies) belongs to that user and
// group; the BBS's user can delete the folder of copies.
TEST_F(RootOnABbsTree, WhatTheInstallationMakesBelongsToTheTreeOwner) {
    write_all_archives();
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    ASSERT_EQ(::chdir(root.c_str()), 0);
    write("BBS/TEXT/ANSWER.ASC", "our own answer");
    // Again, with the default configuration: copies are kept.
    headless_start(25);
    keys({KEY_ENTER_CODE});  // the target holds a BBS
    pick(0);
    pick(1);  // CFGS on again
    keys({KEY_ESC_CODE});
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    ASSERT_EQ(::chdir(root.c_str()), 0);
    ASSERT_FALSE(installed_backup_dir.empty());
    std::vector<std::string> roots_own;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(host("BBS"), ec)) {
        const std::string name = e.path().filename().string();
        // Written by the test's bcon (run as root), and the lock and journal
        // of the control directory (the configuration programs' own).
        if (name == "BCON.RAN" || name.rfind("CONFIG.", 0) == 0) continue;
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        if (st.st_uid != BBS_UID || st.st_gid != BBS_GID) roots_own.push_back(e.path().string());
    }
    EXPECT_EQ(roots_own, std::vector<std::string>{});
    std::string copies;
    for (const auto& e : std::filesystem::directory_iterator(host("BBS")))
        if (e.path().filename().string().rfind("BACKUP-", 0) == 0) copies = e.path().string();
    ASSERT_FALSE(copies.empty());
    EXPECT_TRUE(as_bbs_user("rm -rf \"" + copies + "\""));
    EXPECT_FALSE(std::filesystem::exists(copies));
}
