// The installer on the headless screen: the target argument, the main menu
// and disk menus, the installation over a small distribution set, the disk
// prompt, and the failures that return to the main menu.
#include <sys/stat.h>

#include <cstdlib>

#include "dosfs/dosfs.h"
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
    keys({KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    headless_snapshot();
    abort_installation();
    EXPECT_EQ(run({}), 0);
    EXPECT_TRUE(shows(last_snapshot(), "Brindlemar Multinode BBS Installation")) << last_snapshot();
    EXPECT_EQ(settings.target_path, "C:\\BRBS\\");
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
    write_archive("EXEC", {members_of("EXEC")[0], members_of("EXEC")[1]});
    headless_start(25);
    headless_snapshot();
    keys({KEY_ENTER_CODE});
    pick(4);
    EXPECT_EQ(run({"BBS"}), 0);
    expect_installed("BBS/");
    EXPECT_EQ(read("BBS/CTRL/MAIN.CNF"), "edited by the sysop");
    EXPECT_EQ(read("BBS/BCON.RAN"), root + "/BBS/NODE1\n..\\CTRL\n");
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
    EXPECT_FALSE(exists("BBS/BCON.RAN"));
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
    EXPECT_TRUE(shows(screen, "cannot be extracted: member \"../../evil\" would be written outs")) << screen;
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
    EXPECT_TRUE(shows(screen, "lha returned error level 1.  Hit any key to continue.")) << screen;
    EXPECT_FALSE(exists("BBS/EXEC/EXEC.LZH"));
}

TEST_F(InstallFailure, ArchiverMissing) {
    write_all_archives();
    make_dir("empty");
    ::setenv("PATH", host("empty").c_str(), 1);
    const std::string screen = failure_screen({"BBS"});
    EXPECT_TRUE(shows(screen, "Cannot execute lha.  Hit any key to continue.")) << screen;
    EXPECT_FALSE(exists("BBS/EXEC/EXEC.LZH"));
}

TEST_F(InstallFailure, ArchiverOfTheSourceDirectoryIsUsedAndFails) {
    write_all_archives();
    write("dist/LHA", "#!/bin/sh\necho \"extracting $2 into ${1#xfw=}\"\nexit 3\n");
    ASSERT_EQ(::chmod(host("dist/LHA").c_str(), 0755), 0);
    const std::string screen = failure_screen({"BBS"});
    // Its output shows on the cleared screen, above the message.
    EXPECT_TRUE(shows(screen, "extracting BBS/EXEC/EXEC.LZH into BBS/EXEC")) << screen;
    EXPECT_TRUE(shows(screen, root + "/dist/LHA returned error level 3.  Hit any key to cont")) << screen;
    EXPECT_FALSE(shows(screen, "Brindlemar Multinode BBS Installation")) << screen;
}

TEST_F(InstallFailure, EmptyArchive) {
    write_all_archives();
    write("dist/EXEC.LZH", "");
    const std::string screen = failure_screen({"BBS"});
    EXPECT_TRUE(shows(screen, "/EXEC.LZH is empty (0 bytes): it is not a")) << screen;
    EXPECT_TRUE(shows(screen, "Hit any key to continue.")) << screen;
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
