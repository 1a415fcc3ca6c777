// SPDX-License-Identifier: MIT
// "File Areas": the library list with its references from the directories,
// a library's menu and directory list, a directory's menu, toggles and
// advanced options, cloning, and FILE.CNF with the directories it makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bcon/tests/file_areas_screen.h"
#include "uifc/uifc.h"

namespace {

// Items of the menus.
enum { LIB_LONG_NAME, LIB_SHORT_NAME, LIB_ACCESS, LIB_CLONE, LIB_DIRS };
// Items of a directory's menu, in order; DIR_ADVANCED is the fourteenth.
enum {
    DIR_LONG_NAME,
    DIR_SHORT_NAME,
    DIR_CODE,
    DIR_ACCESS,
    DIR_UPLOAD,
    DIR_DOWNLOAD,
    DIR_OPERATOR,
    DIR_EXEMPT,
    DIR_PATH,
    DIR_MAX_FILES,
    DIR_CREDIT_UL,
    DIR_CREDIT_DL,
    DIR_TOGGLES,
    DIR_ADVANCED
};
// Items of the Toggle Options menu, in order.
enum { T_CHECK, T_SLOW, T_RATINGS, T_DATE, T_NUMBERING, T_DUPS, T_DIZ, T_FREE, T_FREE_TIME, T_CREDIT_UL,
       T_CREDIT_DL, T_ANON };
enum { A_EXTS, A_DATA, A_SEMAPHORE, A_SORT };

// The flags a new directory is expected to start with. The NewDirectoryFlags cases show that a
// short name of "offline", in any letter case, starts a directory with no flags instead.
constexpr uint32_t NEW_DIR_FLAGS = 0x8CD;

// Tests build libraries and directories with set_areas, queue keys, call run(), and then check
// file_cfg, the changes counter and FILE.CNF.
class FileAreas : public XferScreen {
protected:
    // Replace the libraries and directories in memory: dirs gives each
    // directory's library; directory n is named "Dir n", code "Dn".
    void set_areas(std::initializer_list<const char*> libs, std::initializer_list<int> dirs) {
        while (file_cfg.libs.count) list_remove(file_cfg.libs, 0);
        while (file_cfg.dirs.count) list_remove(file_cfg.dirs, 0);
        // The long and short names are both set to the given name, which is what lib_names lists.
        for (const char* name : libs) {
            file_lib* l = list_append(file_cfg.libs);
            ASSERT_NE(l, nullptr);
            set_field(l->long_name, name);
            set_field(l->short_name, name);
        }
        int n = 0;
        for (int lib : dirs) {
            file_dir* d = list_append(file_cfg.dirs);
            ASSERT_NE(d, nullptr);
            // The index is stored as given, so a test can build a directory whose library does not
            // exist.
            d->lib = static_cast<uint16_t>(lib);
            std::snprintf(d->long_name, sizeof d->long_name, "Dir %d", n);
            std::snprintf(d->short_name, sizeof d->short_name, "Dir %d", n);
            set_field(d->code, ("D" + std::to_string(n)).c_str());
            std::snprintf(d->xfer_path, sizeof d->xfer_path, "..\\DATA\\DIRS\\D%d\\", n);
            // 100 differs from the default of 1000 and from the 500 that new directories get, so
            // untouched directories are easy to spot.
            d->max_files = 100;
            ++n;
        }
    }
    // Runs from the library list on the queued keys; keys left over mean the screens took another
    // path.
    void run() {
        file_libraries_menu();
        EXPECT_EQ(script_screen::pending(), 0u);
    }
    // From the library list into the directory list of library lib.
    void open_dirs(int lib) {
        pick(lib);
        pick(LIB_DIRS);
    }
    // ... and into the menu of its directory n.
    void open_dir(int lib, int n) {
        open_dirs(lib);
        pick(n);
    }
    std::string dir_names() const {
        std::string names;
        // Lists each directory as code@library in list order, for example "D0@1 D2@1 D1@2 ".
        for (const file_dir* d : file_cfg.dirs) names += std::string(d->code) + "@" + std::to_string(d->lib) + " ";
        return names;
    }
    std::string lib_names() const {
        std::string names;
        for (const file_lib* l : file_cfg.libs) names += std::string(l->short_name) + " ";
        return names;
    }
};

// The default BBS holds library Main with one directory, Uploads. The three shots are the library
// list, Main's menu and its directory list.
TEST_F(FileAreas, LibraryListAndDirectoryList) {
    snapshot();
    pick(0);
    snapshot();
    pick(LIB_DIRS);
    snapshot();
    run();
    EXPECT_TRUE(shows(shot(0), "File Libraries")) << shot(0);
    // A 26-column cell: the name padded with blanks.
    EXPECT_EQ(line_from(shot(0), "Main", 26), "Main                      ") << shot(0);
    EXPECT_TRUE(shows(shot(0), "INS Add Item")) << shot(0);
    EXPECT_FALSE(shows(shot(0), "F6 Put Item")) << shot(0);
    EXPECT_TRUE(shows(shot(1), "Main Library")) << shot(1);
    EXPECT_EQ(line_from(shot(1), "Long Name", 31), "Long Name                  Main") << shot(1);
    EXPECT_TRUE(shows(shot(1), "Clone Options")) << shot(1);
    EXPECT_TRUE(shows(shot(1), "File Directories...")) << shot(1);
    EXPECT_TRUE(shows(shot(2), "Main Directories")) << shot(2);
    EXPECT_EQ(line_from(shot(2), "Uploads", 26), "Uploads                   ") << shot(2);
    EXPECT_EQ(changes, 0);
    // Nothing changed, so there was no save and no backup.
    EXPECT_EQ(file_bytes("FILE.CNB"), "") << "nothing changed, nothing written";
}

TEST_F(FileAreas, InsertingALibraryAtTheTopMovesEveryDirectoryWithItsLibrary) {
    set_areas({"A", "B"}, {0, 1, 0});
    // Home and INS insert before the first library. The long name prompt proposes Main, and the
    // typed text replaces the proposal.
    keys({KEY_HOME_CODE, KEY_INS_CODE});
    snapshot();
    type("New Library\r");
    snapshot();
    // Enter accepts the short name, which is proposed from the long name.
    keys({KEY_ENTER_CODE});
    leave_saving(1);
    run();
    EXPECT_TRUE(shows(shot(0), "Library Long Name: Main")) << shot(0);
    EXPECT_TRUE(shows(shot(1), "Library Short Name: New Library")) << shot(1);
    EXPECT_EQ(lib_names(), "New Library A B ");
    // Each directory's library index moves up by one along with its library: A's D0 and D2 go to
    // 1, and B's D1 goes to 2.
    EXPECT_EQ(dir_names(), "D0@1 D1@2 D2@1 ");
    reread();
    EXPECT_EQ(lib_names(), "New Library A B ");
    // On reread, the file lists directories grouped by library, so D2 now comes before D1.
    EXPECT_EQ(dir_names(), "D0@1 D2@1 D1@2 ") << "written grouped by library";
}

TEST_F(FileAreas, TheShortNameProposedIsCutToFifteen) {
    set_areas({"A"}, {});
    keys({KEY_END_CODE, KEY_INS_CODE});
    // The short name proposed is the first 15 characters of the long name, "A Library With ", and
    // the trailing blank is dropped.
    type("A Library With A Long Name\r\r");
    leave_saving(1);
    run();
    ASSERT_EQ(file_cfg.libs.count, 2);
    EXPECT_STREQ(file_cfg.libs[1]->short_name, "A Library With") << "15 characters, the trailing blank dropped";
}

TEST_F(FileAreas, DeletingALibraryTakesItsDirectoriesAndRenumbersTheRest) {
    set_areas({"A", "B", "C"}, {0, 1, 2, 1, 2});
    // Home and Down put the bar on B, the second library.
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_DEL_CODE});
    leave_saving(1);
    run();
    EXPECT_EQ(lib_names(), "A C ");
    // B's D1 and D3 are removed, and C's directories move from library 2 to library 1.
    EXPECT_EQ(dir_names(), "D0@0 D2@1 D4@1 ");
    reread();
    EXPECT_EQ(dir_names(), "D0@0 D2@1 D4@1 ");
    EXPECT_TRUE(is_dir("BBS/DATA/DIRS")) << "no file on disk is touched";
}

TEST_F(FileAreas, DeletingTheLastLibraryLeavesOnlyInsert) {
    set_areas({"A"}, {0, 0});
    keys({KEY_HOME_CODE, KEY_DEL_CODE});
    snapshot();
    // On the empty list, DEL and F5 have nothing to act on.
    keys({KEY_DEL_CODE, KEY_F5});
    leave_saving(1);
    run();
    EXPECT_EQ(file_cfg.libs.count, 0);
    EXPECT_EQ(file_cfg.dirs.count, 0);
    EXPECT_TRUE(shows(shot(0), "INS Add Item")) << shot(0);
    EXPECT_FALSE(shows(shot(0), "DEL Delete Item")) << shot(0);
    EXPECT_FALSE(shows(shot(0), "F5 Get Item")) << shot(0);
}

TEST_F(FileAreas, DirectoryOfALibraryOutOfRangeIsLeftAlone) {
    // A damaged file: directory 1 names library 7 of 2.
    set_areas({"A", "B"}, {0, 7, 1});
    // The two Enters accept the proposed names, giving the libraries Main, A and B.
    keys({KEY_HOME_CODE, KEY_INS_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});  // a library before A
    // End goes past B to the row after the last library, so Up lands on B.
    keys({KEY_END_CODE, KEY_UP_CODE, KEY_DEL_CODE});                       // and B goes
    leave_saving(1);
    run();
    // D0 moved with A from 0 to 1 and D2 went away with B. Index 7 is neither moved nor removed.
    EXPECT_EQ(dir_names(), "D0@1 D1@7 ") << "the directory of B went with it; 7 named nothing and still does";
}

TEST_F(FileAreas, ALibraryAppendedDoesNotTakeInADirectoryOfAMissingLibrary) {
    // A damaged file: directory 1 names library 2 of 2.
    set_areas({"A", "B"}, {0, 2});
    // The new library becomes index 2.
    keys({KEY_END_CODE, KEY_INS_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});  // a library after B
    leave_saving(1);
    run();
    EXPECT_EQ(lib_names(), "A B Main ");
    // The directory that named 2 is moved to 3, so the library now at 2 starts with no
    // directories.
    EXPECT_EQ(dir_names(), "D0@0 D1@3 ") << "the new library 2 has no directory";
}

TEST_F(FileAreas, GetAndPutALibraryKeepsItsDirectories) {
    set_areas({"A", "B"}, {0, 1});
    set_field(file_cfg.libs[0]->access_req, "LEVEL 10");
    // F5 copies A, including its access requirement, and Down moves to B.
    keys({KEY_HOME_CODE, KEY_F5, KEY_DOWN_CODE});
    snapshot();
    keys({KEY_F6});
    leave_saving(1);
    run();
    EXPECT_TRUE(shows(shot(0), "F6 Put Item")) << shot(0);
    EXPECT_EQ(lib_names(), "A A ");
    EXPECT_STREQ(file_cfg.libs[1]->access_req, "LEVEL 10");
    // F6 copies the library settings onto B, but every directory keeps its library index.
    EXPECT_EQ(dir_names(), "D0@0 D1@1 ");
}

TEST_F(FileAreas, LibraryMenuEditsNames) {
    set_areas({"A"}, {});
    pick(0);
    pick(LIB_LONG_NAME);
    // Backspace empties the field, and Enter on an empty long name keeps A.
    type("\b\r");  // emptied: the old name stays
    pick(LIB_SHORT_NAME);
    type("Games\r");
    snapshot();
    keys({KEY_ESC_CODE});
    leave_saving(1);
    run();
    EXPECT_STREQ(file_cfg.libs[0]->long_name, "A");
    EXPECT_STREQ(file_cfg.libs[0]->short_name, "Games");
    EXPECT_EQ(line_from(shot(0), "Short Name", 32), "Short Name                 Games") << shot(0);
    EXPECT_TRUE(shows(shot(0), "Games Library")) << "the title follows the short name\n" << shot(0);
}

// ---- New directories ----

TEST_F(FileAreas, NewDirectoryTakesTheProposalsAndTheDefaults) {
    // These percentages are copied into the new directory's credit fields.
    file_cfg.credit_on_upload_pct = 50;
    file_cfg.credit_on_download_pct = 25;
    open_dirs(0);
    // End and INS add a directory after the last one of library Main.
    keys({KEY_END_CODE, KEY_INS_CODE});
    snapshot();
    // Four Enters accept the proposed long name, short name, code and path; each shot captures one
    // of the prompts.
    keys({KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ENTER_CODE});
    // Three levels: the directory list, the library menu and the library list.
    leave_saving(3);
    run();
    EXPECT_TRUE(shows(shot(0), "Directory Long Name: Games")) << shot(0);
    EXPECT_TRUE(shows(shot(1), "Directory Short Name: Games")) << shot(1);
    EXPECT_TRUE(shows(shot(2), "Directory Internal Code: GAMES")) << shot(2);
    EXPECT_TRUE(shows(shot(3), "Directory File Path: ..\\DATA\\DIRS\\GAMES")) << shot(3);
    ASSERT_EQ(file_cfg.dirs.count, 2);
    const file_dir& d = *file_cfg.dirs[1];
    EXPECT_EQ(d.lib, 0);
    EXPECT_STREQ(d.long_name, "Games");
    EXPECT_STREQ(d.code, "GAMES");
    // The path, proposed without a trailing backslash, is stored with one.
    EXPECT_STREQ(d.xfer_path, "..\\DATA\\DIRS\\GAMES\\");
    // A new directory gets a maximum of 500 files, not the 1000 that Uploads has.
    EXPECT_EQ(d.max_files, 500);
    EXPECT_EQ(d.upload_credit_pct, 50);
    EXPECT_EQ(d.download_credit_pct, 25);
    EXPECT_EQ(d.flags, NEW_DIR_FLAGS);
    EXPECT_TRUE(is_dir("BBS/DATA/DIRS/GAMES")) << "made on save: it checks for its files";
}

TEST_F(FileAreas, WithSkipDirChecksSavingMakesNoDirectory) {
    // skip_dir_checks is reset in both SetUp and TearDown, so it never carries over to another
    // test.
    skip_dir_checks = true;
    open_dirs(0);
    keys({KEY_END_CODE, KEY_INS_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});
    leave_saving(3);
    run();
    ASSERT_EQ(file_cfg.dirs.count, 2);
    EXPECT_FALSE(is_dir("BBS/DATA/DIRS/GAMES"));
    reread();
    // FILE.CNF is still written with the new directory in it.
    EXPECT_STREQ(file_cfg.dirs[1]->code, "GAMES");
}

// A short name for a new directory and the flags it should start with.
struct offline_case {
    const char* short_name;
    uint32_t flags;
};

class NewDirectoryFlags : public FileAreas, public ::testing::WithParamInterface<offline_case> {};

TEST_P(NewDirectoryFlags, OfflineStartsWithNoFlags) {
    open_dirs(0);
    keys({KEY_END_CODE, KEY_INS_CODE, KEY_ENTER_CODE});
    // The Enter before this accepts the long name; the typed short name then replaces the
    // proposal.
    type(std::string(GetParam().short_name) + "\r");
    type("X\r\r");  // code X, proposed path
    leave_saving(3);
    run();
    ASSERT_EQ(file_cfg.dirs.count, 2);
    EXPECT_EQ(file_cfg.dirs[1]->flags, GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(Names, NewDirectoryFlags,
                         ::testing::Values(offline_case{"OFFLINE", 0}, offline_case{"offline", 0},
                                           offline_case{"OffLine", 0}, offline_case{"Offline CDs", NEW_DIR_FLAGS},
                                           offline_case{"Games", NEW_DIR_FLAGS}),
                         [](const auto& info) {
                             // gtest names may not contain blanks, so "Offline CDs" becomes
                             // OfflineCDs.
                             std::string name;
                             for (const char* p = info.param.short_name; *p; ++p)
                                 if (*p != ' ') name += *p;
                             return name;
                         });

// The keys typed at the four prompts for a new directory, and whether an Invalid Code box must be
// closed.
struct dir_cancel_case {
    const char* what;
    std::string keys;
    bool invalid_message;
};

void PrintTo(const dir_cancel_case& k, std::ostream* os) { *os << k.what; }

class DirectoryInsertCancelled : public FileAreas, public ::testing::WithParamInterface<dir_cancel_case> {};

TEST_P(DirectoryInsertCancelled, AddsNothing) {
    open_dirs(0);
    keys({KEY_END_CODE, KEY_INS_CODE});
    type(GetParam().keys);
    if (GetParam().invalid_message) {
        snapshot();
        keys({KEY_ENTER_CODE});
    }
    run();
    // Only the default Uploads directory remains.
    EXPECT_EQ(file_cfg.dirs.count, 1);
    EXPECT_EQ(changes, 0);
    if (GetParam().invalid_message) {
        EXPECT_TRUE(shows(shot(0), "Invalid Code")) << shot(0);
    }
}

// Five backspaces erase the five characters proposed for the names and for the code, and twenty
// are more than the 18 characters of the proposed path. GAMES.1 contains a dot, which the code
// check refuses.
const dir_cancel_case DIR_CANCEL_CASES[] = {  // "Games", "Games", "GAMES", "..\\DATA\\DIRS\\GAMES"
    {"esc_on_long_name", "\x1b", false},
    {"empty_long_name", "\b\b\b\b\b\r", false},
    {"esc_on_short_name", "\r\x1b", false},
    {"empty_short_name", "\r\b\b\b\b\b\r", false},
    {"esc_on_code", "\r\r\x1b", false},
    {"empty_code", "\r\r\b\b\b\b\b\r", false},
    {"invalid_code", "\r\rGAMES.1\r", true},
    {"esc_on_path", "\r\r\r\x1b", false},
    {"empty_path", "\r\r\r" + std::string(20, '\b') + "\r", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DirectoryInsertCancelled, ::testing::ValuesIn(DIR_CANCEL_CASES),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(FileAreas, InsertBeforeADirectoryGoesBeforeItInTheList) {
    set_areas({"A", "B"}, {0, 1, 0});
    open_dirs(0);
    // Home and Down put the bar on D2, library A's second directory; in the list of all
    // directories, B's D1 sits between D0 and D2.
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_INS_CODE});
    // Enter accepts the long name, NEW replaces the short name, and the code proposed from it
    // (NEW) and the path are both accepted.
    type("\rNEW\r\r\r");
    leave_saving(3);
    run();
    EXPECT_EQ(dir_names(), "D0@0 D1@1 NEW@0 D2@0 ") << "before D2 in the list of all directories";
}

TEST_F(FileAreas, ADirectoryAppendedAfterAnotherLibrarysIsWrittenWithItsLibrary) {
    set_areas({"A", "B"}, {0, 1});
    open_dirs(0);
    keys({KEY_END_CODE, KEY_INS_CODE});
    type("\rNEW\r\r\r");
    // Does the same as leave_saving(3).
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_HOME_CODE, KEY_ENTER_CODE});
    run();
    EXPECT_EQ(dir_names(), "D0@0 D1@1 NEW@0 ") << "appended at the end in memory";
    reread();
    // On save, directories are written grouped by library.
    EXPECT_EQ(dir_names(), "D0@0 NEW@0 D1@1 ") << "grouped in the file";
}

TEST_F(FileAreas, DeleteAndGetPutOfDirectories) {
    set_areas({"A", "B"}, {0, 1, 0});
    // Marks D2 so that the pasted copy can be recognised.
    set_field(file_cfg.dirs[2]->access_req, "LEVEL 90");
    open_dirs(0);
    // End and Up put the bar on D2, the last directory of library A.
    keys({KEY_END_CODE, KEY_UP_CODE, KEY_F5, KEY_HOME_CODE, KEY_DEL_CODE});  // copy D2, delete D0
    // ESC returns to the library list, then Down and Enter open library B's menu.
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});      // library B
    pick(LIB_DIRS);
    snapshot();
    // F6 on B's only directory, D1, overwrites it with the copy of D2. After D0 was deleted, the
    // list is D1@1, D2@0.
    keys({KEY_HOME_CODE, KEY_F6});
    leave_saving(3);
    run();
    EXPECT_TRUE(shows(shot(0), "F6 Put Item")) << shot(0);
    EXPECT_EQ(dir_names(), "D2@1 D2@0 ") << "the paste takes the code too, and the library it is in";
    // The pasted record is now first in the list.
    EXPECT_STREQ(file_cfg.dirs[0]->access_req, "LEVEL 90");
}

TEST_F(FileAreas, TwentyThousandDirectoriesOfferNoInsertInAnyLibrary) {
    set_areas({"A", "B"}, {});
    // Fills the limit with directories that all belong to library B, so library A has none.
    for (size_t i = 0; i < MAX_FILE_DIRS; ++i) {
        file_dir* d = list_append(file_cfg.dirs);
        ASSERT_NE(d, nullptr);
        d->lib = 1;
    }
    open_dirs(0);
    snapshot();
    keys({KEY_INS_CODE});
    run();
    EXPECT_EQ(file_cfg.dirs.count, MAX_FILE_DIRS);
    // At the limit the list offers no insert, and pressing INS adds nothing.
    EXPECT_FALSE(shows(shot(0), "INS Add Item")) << shot(0);
}

// ---- The directory menu ----

TEST_F(FileAreas, DirectoryMenuLines) {
    open_dir(0, 0);
    snapshot();
    pick(DIR_ADVANCED);
    snapshot();
    run();
    EXPECT_TRUE(shows(shot(0), "Uploads Directory")) << shot(0);
    // 34 columns: the label padded to 27, plus UPLOADS.
    EXPECT_EQ(line_from(shot(0), "Internal Code", 34), "Internal Code              UPLOADS") << shot(0);
    EXPECT_EQ(line_from(shot(0), "Transfer File Path", 48), "Transfer File Path         ..\\DATA\\DIRS\\UPLOADS\\")
        << shot(0);
    EXPECT_EQ(line_from(shot(0), "Maximum Number of Files", 31), "Maximum Number of Files    1000") << shot(0);
    EXPECT_EQ(line_from(shot(0), "Credit on Upload", 29), "Credit on Upload           0%") << shot(0);
    // shot(1) is the advanced options menu.
    EXPECT_EQ(line_from(shot(1), "Data Directory", 40), "Data Directory             ..\\DATA\\DIRS\\")
        << "an empty data directory shows the default\n"
        << shot(1);
    EXPECT_EQ(line_from(shot(1), "Sort Value and Direction", 41),
              "Sort Value and Direction   Name Ascending")
        << shot(1);
}

// The typed maximum, whether it is accepted, and the value stored afterwards.
struct max_files_case {
    const char* typed;
    bool taken;
    uint16_t stored;
};

class MaximumFiles : public FileAreas, public ::testing::WithParamInterface<max_files_case> {};

TEST_P(MaximumFiles, TwoThousandAtMost) {
    const max_files_case& k = GetParam();
    open_dir(0, 0);
    pick(DIR_MAX_FILES);
    type(std::string(k.typed) + "\r");
    if (k.taken) {
        // Four levels: the directory menu, the directory list, the library menu and the library
        // list.
        leave_saving(4);
    } else {
        // A refused value shows a message, which Enter closes.
        snapshot();
        keys({KEY_ENTER_CODE});
    }
    run();
    EXPECT_EQ(file_cfg.dirs[0]->max_files, k.stored);
    if (!k.taken) {
        EXPECT_TRUE(shows(shot(0), "Maximum Files is 2000")) << shot(0);
        EXPECT_EQ(changes, 0);
    }
}

// 2000 is the highest value accepted. Anything above it, including values past 65535, is refused,
// and the default of 1000 stays.
INSTANTIATE_TEST_SUITE_P(Values, MaximumFiles,
                         ::testing::Values(max_files_case{"2000", true, 2000}, max_files_case{"0", true, 0},
                                           max_files_case{"2001", false, 1000},
                                           max_files_case{"40000", false, 1000},
                                           max_files_case{"70000", false, 1000}),
                         [](const auto& info) { return std::string("typed_") + info.param.typed; });

TEST_F(FileAreas, DirectoryMenuEditsNamesCodePathAndCredits) {
    open_dir(0, 0);
    pick(DIR_SHORT_NAME);
    type("Incoming\r");
    snapshot();
    pick(DIR_CODE);
    type("in.coming\r");  // refused
    // Enter closes the Invalid Code message caused by the dot.
    keys({KEY_ENTER_CODE});
    pick(DIR_CODE);
    type("incoming\r");
    pick(DIR_PATH);
    // The path is upper-cased and given a trailing backslash, becoming C:\\FILES\\IN\\.
    type("c:\\files\\in\r");
    pick(DIR_CREDIT_UL);
    // 150 percent is accepted.
    type("150\r");
    leave_saving(4);
    run();
    EXPECT_TRUE(shows(shot(0), "Incoming Directory")) << "the title follows the short name\n" << shot(0);
    const file_dir& d = *file_cfg.dirs[0];
    EXPECT_STREQ(d.short_name, "Incoming");
    EXPECT_STREQ(d.code, "INCOMING");
    EXPECT_STREQ(d.xfer_path, "C:\\FILES\\IN\\");
    EXPECT_EQ(d.upload_credit_pct, 150);
}

TEST_F(FileAreas, RequirementsAreTitledWithTheDirectory) {
    open_dir(0, 0);
    pick(DIR_OPERATOR);
    snapshot();
    run();
    EXPECT_TRUE(shows(shot(0), "Uploads Operator Requirements")) << shot(0);
}

TEST_F(FileAreas, TwoWayTogglesChangeOnlyTheirBit) {
    open_dir(0, 0);
    pick(DIR_TOGGLES);
    snapshot();
    pick(T_CHECK);
    // Home then Down reaches No, while Home alone selects Yes.
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});  // No
    pick(T_RATINGS);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // Yes
    pick(T_CREDIT_UL);
    // The bit is already set, so this leaves it as it is.
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // Yes: already set
    leave_saving(5);
    run();
    EXPECT_TRUE(shows(shot(0), "Toggle Options")) << shot(0);
    EXPECT_EQ(line_from(shot(0), "Check for File Existence", 30), "Check for File Existence   Yes") << shot(0);
    EXPECT_EQ(line_from(shot(0), "Anonymous Uploads", 29), "Anonymous Uploads          No") << shot(0);
    // The flags the default Uploads directory starts with, as the shot taken before the edits
    // shows.
    const uint32_t defaults = DIR_CHECK_EXISTS | DIR_DUP_SEARCH | DIR_CREDIT_UPLOADS | DIR_CREDIT_DOWNLOADS |
                              DIR_IMPORT_DIZ;
    // Only DIR_CHECK_EXISTS is cleared and only DIR_FORCE_RATINGS is set.
    EXPECT_EQ(file_cfg.dirs[0]->flags, (defaults & ~DIR_CHECK_EXISTS) | DIR_FORCE_RATINGS);
}

// The flags before, the row of the answer, the flags expected after, and whether the choice counts
// as a change.
struct anonymous_case {
    const char* what;
    uint32_t before;
    int answer;  // 0 Yes, 1 No, 2 Only
    uint32_t after;
    bool changed;
};

void PrintTo(const anonymous_case& k, std::ostream* os) { *os << k.what; }

class AnonymousUploads : public FileAreas, public ::testing::WithParamInterface<anonymous_case> {};

TEST_P(AnonymousUploads, Answers) {
    const anonymous_case& k = GetParam();
    file_cfg.dirs[0]->flags = k.before;
    open_dir(0, 0);
    pick(DIR_TOGGLES);
    pick(T_ANON);
    snapshot();
    keys({KEY_HOME_CODE});
    // Down once per row from Home: 0 is Yes, 1 is No, 2 is Only.
    for (int i = 0; i < k.answer; ++i) keys({KEY_DOWN_CODE});
    keys({KEY_ENTER_CODE});
    // Only a change brings up the save prompt.
    if (k.changed) leave_saving(5);
    run();
    EXPECT_TRUE(shows(shot(0), "Allow Anonymous Uploads")) << shot(0);
    EXPECT_EQ(file_cfg.dirs[0]->flags, k.after);
    if (!k.changed) {
        EXPECT_EQ(changes, 0);
    }
}

// No clears both anonymous bits, even when DIR_ANON_ONLY is set alone. Yes sets DIR_ANON_OK and
// clears DIR_ANON_ONLY, and Only sets both. Other bits such as DIR_CHECK_EXISTS are kept, and
// choosing the answer already held changes nothing.
const anonymous_case ANONYMOUS_CASES[] = {
    {"only_to_no", DIR_ANON_OK | DIR_ANON_ONLY, 1, 0, true},
    {"only_bit_alone_to_no", DIR_ANON_ONLY, 1, 0, true},
    {"no_to_yes", 0, 0, DIR_ANON_OK, true},
    {"only_to_yes", DIR_ANON_OK | DIR_ANON_ONLY, 0, DIR_ANON_OK, true},
    {"yes_to_only", DIR_ANON_OK | DIR_CHECK_EXISTS, 2, DIR_ANON_OK | DIR_ANON_ONLY | DIR_CHECK_EXISTS, true},
    {"yes_stays", DIR_ANON_OK, 0, DIR_ANON_OK, false},
    {"no_stays", DIR_CHECK_EXISTS, 1, DIR_CHECK_EXISTS, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, AnonymousUploads, ::testing::ValuesIn(ANONYMOUS_CASES),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(FileAreas, SlowMediaDeviceYesOffersOneAndKeepsItWhenCancelled) {
    open_dir(0, 0);
    pick(DIR_TOGGLES);
    pick(T_SLOW);
    // Yes opens a device number prompt, which proposes 1 when no device is set.
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    snapshot();
    // After ESC, device 1 is still stored.
    keys({KEY_ESC_CODE});
    snapshot();
    leave_saving(5);
    run();
    EXPECT_TRUE(shows(shot(0), "Device Number: 1")) << shot(0);
    // The toggle's label carries the device number.
    EXPECT_EQ(line_from(shot(1), "Slow Media Device", 30), "Slow Media Device #1       Yes") << shot(1);
    EXPECT_EQ(file_cfg.dirs[0]->slow_device, 1);
}

// A device number wider than its two-digit input (from a file another
// program wrote) confirmed untouched stays whole.
TEST_F(FileAreas, ASlowMediaDeviceNumberWiderThanItsInputConfirmedUntouchedStays) {
    file_cfg.dirs[0]->slow_device = 150;
    open_dir(0, 0);
    pick(DIR_TOGGLES);
    pick(T_SLOW);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ENTER_CODE});
    run();
    // The two-digit input shows only "15".
    EXPECT_TRUE(shows(shot(0), "Device Number: 15")) << shot(0);
    // Enter without editing keeps 150 whole, and no change is counted.
    EXPECT_EQ(file_cfg.dirs[0]->slow_device, 150);
    EXPECT_EQ(changes, 0);
}

TEST_F(FileAreas, SlowMediaDeviceNumberAndNo) {
    file_cfg.dirs[0]->slow_device = 4;
    open_dir(0, 0);
    pick(DIR_TOGGLES);
    pick(T_SLOW);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    snapshot();
    // The typed number replaces the proposed 4.
    type("12\r");
    snapshot();
    pick(T_SLOW);
    // No stores 0 as the device.
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});
    leave_saving(5);
    run();
    EXPECT_TRUE(shows(shot(0), "Device Number: 4")) << shot(0);
    EXPECT_EQ(line_from(shot(1), "Slow Media Device", 30), "Slow Media Device #12      Yes") << shot(1);
    EXPECT_EQ(file_cfg.dirs[0]->slow_device, 0);
}

TEST_F(FileAreas, AdvancedOptions) {
    open_dir(0, 0);
    pick(DIR_ADVANCED);
    pick(A_EXTS);
    // Extensions are stored in upper case.
    type("zip,arj\r");
    pick(A_DATA);
    // The data directory is upper-cased and given a trailing backslash; the semaphore path is
    // upper-cased without one.
    type("..\\data\\dirs2\r");
    pick(A_SEMAPHORE);
    type("..\\data\\upload.sem\r");
    pick(A_SORT);
    snapshot();
    // End picks the last sort choice, which is stored as 3.
    keys({KEY_END_CODE, KEY_ENTER_CODE});
    leave_saving(5);
    run();
    EXPECT_TRUE(shows(shot(0), "Date Descending")) << shot(0);
    const file_dir& d = *file_cfg.dirs[0];
    EXPECT_STREQ(d.allowed_exts, "ZIP,ARJ");
    EXPECT_STREQ(d.data_dir, "..\\DATA\\DIRS2\\");
    EXPECT_STREQ(d.upload_sem, "..\\DATA\\UPLOAD.SEM");
    EXPECT_EQ(d.sort_order, 3);
    // The data directory is made on save, like the transfer path.
    EXPECT_TRUE(is_dir("BBS/DATA/DIRS2")) << "the data directory is made on save";
}

// ---- Cloning ----

TEST_F(FileAreas, CloningALibraryWithOneDirectoryChangesNothing) {
    pick(0);
    pick(LIB_CLONE);
    snapshot();
    // Enter answers Yes, but with no other directory in the library there is nothing to copy onto.
    keys({KEY_ENTER_CODE});  // Yes
    run();
    EXPECT_TRUE(shows(shot(0), "Clone Options of First Directory into All of Library")) << shot(0);
    EXPECT_EQ(changes, 0);
}

TEST_F(FileAreas, CloningCopiesTheSettingsButNotTheNames) {
    // Library A (index 0) holds dirs[1] and dirs[2]. dirs[1] is its first directory, so it is the
    // source and dirs[2] is the only target.
    set_areas({"A", "B"}, {1, 0, 0, 1});
    file_dir& source = *file_cfg.dirs[1];
    // 0x80000 is a bit no toggle names, so the test can check that all flags are copied.
    source.flags = DIR_FREE_DOWNLOADS | 0x80000;
    set_field(source.access_req, "LEVEL 1");
    set_field(source.upload_req, "LEVEL 2");
    set_field(source.download_req, "LEVEL 3");
    set_field(source.operator_req, "LEVEL 4");
    set_field(source.exempt_req, "LEVEL 5");
    set_field(source.allowed_exts, "ZIP");
    set_field(source.data_dir, "..\\DATA\\CD\\");
    set_field(source.upload_sem, "SEM");
    source.max_files = 7;
    source.unedited_value = 0x1234;
    source.upload_credit_pct = 11;
    source.download_credit_pct = 12;
    source.slow_device = 3;
    source.sort_order = 2;
    pick(0);
    pick(LIB_CLONE);
    // Home and Enter answer Yes.
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    leave_saving(2);
    run();
    const file_dir& target = *file_cfg.dirs[2];
    // The target keeps its own code, names, path and library.
    EXPECT_STREQ(target.code, "D2");
    EXPECT_STREQ(target.long_name, "Dir 2");
    EXPECT_STREQ(target.xfer_path, "..\\DATA\\DIRS\\D2\\");
    EXPECT_EQ(target.lib, 0);
    EXPECT_EQ(target.flags, source.flags);
    EXPECT_STREQ(target.access_req, "LEVEL 1");
    EXPECT_STREQ(target.upload_req, "LEVEL 2");
    EXPECT_STREQ(target.download_req, "LEVEL 3");
    EXPECT_STREQ(target.operator_req, "LEVEL 4");
    EXPECT_STREQ(target.exempt_req, "LEVEL 5");
    EXPECT_STREQ(target.allowed_exts, "ZIP");
    EXPECT_STREQ(target.data_dir, "..\\DATA\\CD\\");
    EXPECT_STREQ(target.upload_sem, "SEM");
    EXPECT_EQ(target.max_files, 7);
    EXPECT_EQ(target.unedited_value, 0x1234);
    EXPECT_EQ(target.upload_credit_pct, 11);
    EXPECT_EQ(target.download_credit_pct, 12);
    EXPECT_EQ(target.slow_device, 3);
    EXPECT_EQ(target.sort_order, 2);
    // dirs[0] and dirs[3] belong to library B.
    EXPECT_EQ(file_cfg.dirs[0]->flags, 0u) << "other libraries are not touched";
    EXPECT_EQ(file_cfg.dirs[3]->max_files, 100);
}

TEST_F(FileAreas, CloneAnsweredNoChangesNothing) {
    set_areas({"A"}, {0, 0});
    file_cfg.dirs[0]->max_files = 5;
    pick(0);
    pick(LIB_CLONE);
    // Home, Down and Enter answer No.
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});
    run();
    EXPECT_EQ(file_cfg.dirs[1]->max_files, 100);
    EXPECT_EQ(changes, 0);
}

// ---- Saving ----

TEST_F(FileAreas, ATransferPathOnAnUnmappedDriveIsRefusedOnSave) {
    // The variable is saved here and restored after run, so other tests see it as it was.
    const char* before = std::getenv("BRINDLE_DRIVES");
    const std::string saved = before ? before : "";
    // Only drive C is mapped, to a directory under the test's temporary directory, which leaves Q:
    // unmapped.
    setenv("BRINDLE_DRIVES", ("C=" + dir.file("c")).c_str(), 1);
    set_field(file_cfg.dirs[0]->xfer_path, "Q:\\FILES\\GAMES\\");
    // Directories with DIR_CHECK_EXISTS are made on save, so making the path on the unmapped drive
    // is attempted.
    file_cfg.dirs[0]->flags |= DIR_CHECK_EXISTS;
    // A pending change makes leaving the menu ask whether to save.
    changes = 1;
    // ESC leaves the library list, and Home and Enter answer Yes.
    keys({KEY_ESC_CODE, KEY_HOME_CODE, KEY_ENTER_CODE});
    snapshot();
    // Enter closes the error message.
    keys({KEY_ENTER_CODE});
    run();
    if (before)
        setenv("BRINDLE_DRIVES", saved.c_str(), 1);
    else
        unsetenv("BRINDLE_DRIVES");
    EXPECT_TRUE(shows(shot(0), "Failed to create Q:\\FILES\\GAMES")) << shot(0);
    EXPECT_TRUE(shows(shot(0), "drive Q: is not mapped")) << shot(0);
    // The path is not created as a name under BBS/CTRL either.
    EXPECT_FALSE(is_dir("BBS/CTRL/Q:")) << "nothing is made anywhere else";
    EXPECT_FALSE(is_dir("BBS/CTRL/Q:\\FILES\\GAMES"));
    reread();
    EXPECT_STREQ(file_cfg.dirs[0]->xfer_path, "Q:\\FILES\\GAMES\\") << "the file is saved all the same";
}

TEST_F(FileAreas, DirectoryRecordBytes) {
    // The directory record of the default BBS's single directory after an
    // edit: max_files at offset 434 of the record, then the rest unchanged.
    open_dir(0, 0);
    pick(DIR_MAX_FILES);
    type("1234\r");
    leave_saving(4);
    run();
    const std::string bytes = file_bytes("FILE.CNF");
    // In the default file, a 2-byte count and 107 bytes follow the directory records.
    const size_t text_sections = 2 + 107;
    ASSERT_GE(bytes.size(), text_sections + FILE_DIR_FILE_SIZE + 2);
    // The single directory record ends right before those 109 bytes.
    const std::string dir_record = bytes.substr(bytes.size() - text_sections - FILE_DIR_FILE_SIZE, FILE_DIR_FILE_SIZE);
    // The first field is the library index, 0.
    EXPECT_EQ(dir_record.substr(0, 2), u16_field(0));
    EXPECT_EQ(dir_record.substr(69, 9), str_field("UPLOADS", 9));
    EXPECT_EQ(dir_record.substr(434, 2), u16_field(1234));
    // The 32 bytes at offset 547 read back as 0xFF, unchanged by the edit.
    EXPECT_EQ(dir_record.substr(547, 32), std::string(32, '\xFF'));
    // The backup holds the previous file, which is the same size as the new one because only a
    // value changed.
    EXPECT_EQ(file_bytes("FILE.CNB").size(), bytes.size()) << "the previous file is the backup";
}

}  // namespace
