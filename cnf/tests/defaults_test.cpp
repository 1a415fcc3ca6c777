// SPDX-License-Identifier: MIT
// The default BBS tree and the forced save over it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cnf/tests/test_messages.h"
#include "cnf/chat_cnf.h"
#include "cnf/cnf_globals.h"
#include "cnf/defaults.h"
#include "cnf/file_cnf.h"
#include "cnf/force_save.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "cnf/node_cnf.h"
#include "cnf/tests/cnf_test_util.h"
#include "cnf/xtrn_cnf.h"

namespace {

// Tests that make_default_bbs builds a complete default BBS tree, and then reads, force-saves and
// damages its control files. The DefaultBbs fixture builds the tree in SetUp and checks that the
// working directory is the same afterwards. TearDown returns to that directory and frees every
// configuration image, because the readers fill shared globals such as main_cfg and node_cfg.
// Tests that read files call enter_ctrl first so the relative paths stored in the files resolve
// inside the tree. CONTROL_FILES names the five files force_save_configs rewrites; its order pairs
// each file with its saved bytes and its backup.
const char* const CONTROL_FILES[] = {"MAIN.CNF", "MSGS.CNF", "FILE.CNF", "XTRN.CNF", "CHAT.CNF"};

class DefaultBbs : public cnf_fixture {
protected:
    void SetUp() override {
        cnf_fixture::SetUp();
        // Records the starting directory so SetUp can confirm the builder leaves it unchanged and
        // TearDown can return to it after enter_ctrl has moved.
        ASSERT_TRUE(dos_getcwd(&previous_cwd_));
        std::string error;
        ASSERT_TRUE(make_default_bbs(path("BBS"), &error)) << error;
        // Success must also leave the error text empty, not merely return true.
        EXPECT_TRUE(error.empty());
        std::string cwd_after;
        ASSERT_TRUE(dos_getcwd(&cwd_after));
        EXPECT_EQ(cwd_after, previous_cwd_);
    }
    void TearDown() override {
        // Restores the directory before freeing, so the next test does not start inside BBS\CTRL.
        dos_chdir(previous_cwd_);
        // Frees every image a test may have filled; the globals outlive a single test.
        free_main_cfg();
        free_node_cfg();
        free_msgs_cfg();
        free_file_cfg();
        free_xtrn_cfg();
        free_chat_cfg();
        cnf_fixture::TearDown();
    }
    // Work from the control directory, as bcon does, so that the relative
    // paths in the files resolve inside the tree.
    void enter_ctrl() {
        ASSERT_EQ(dos_chdir(path("BBS\\CTRL")), 0);
        // Registers the control directory in the same relative form the files use, as seen from
        // the new working directory.
        set_ctrl_dir("..\\CTRL\\");
    }
    std::string previous_cwd_;
};

}  // namespace

TEST_F(DefaultBbs, TreeAndFileSizes) {
    // One entry for each directory the builder is expected to create, including nested ones such
    // as NODE1/TEMP and DATA/DIRS/UPLOADS.
    for (const char* sub : {"BBS/CTRL", "BBS/NODE1", "BBS/NODE1/TEMP", "BBS/EXEC", "BBS/TEXT",
                            "BBS/DATA", "BBS/DATA/SUBS", "BBS/DATA/DIRS", "BBS/DATA/TEXT",
                            "BBS/DATA/MSGS", "BBS/DATA/USER", "BBS/DATA/USER/PTRS", "BBS/DATA/LOGS",
                            "BBS/DATA/QNET", "BBS/DATA/FILE", "BBS/DATA/DIRS/UPLOADS"})
        EXPECT_TRUE(is_dir(sub)) << sub;
    EXPECT_EQ(read_file("BBS/CTRL/MAIN.CNF").size(), 5489u + 64 + 111);
    // Sizes are written as sums of parts; the 15 * 10 term here lines up with the ten result
    // entries read back in SettingsReadBack.
    EXPECT_EQ(read_file("BBS/NODE1/NODE.CNF").size(), 3459u + 15 * 10);
    EXPECT_EQ(read_file("BBS/CTRL/XTRN.CNF").size(), 10u + 107);
    EXPECT_EQ(read_file("BBS/CTRL/CHAT.CNF").size(), 10u + 92 + 26 + 3 * 94 + 104);
    EXPECT_TRUE(exists("BBS/CTRL/MSGS.CNF"));
    EXPECT_TRUE(exists("BBS/CTRL/FILE.CNF"));
    EXPECT_TRUE(exists("BBS/DATA/SUBS/GENERAL.XHD"));
    EXPECT_FALSE(exists("BBS/CTRL/MAIN.CNB"));  // a first save makes no backup
    // Building the tree must neither report errors nor print messages.
    EXPECT_TRUE(reports().errors.empty());
    EXPECT_TRUE(reports().messages.empty());
}

TEST_F(DefaultBbs, SettingsReadBack) {
    enter_ctrl();
    ASSERT_TRUE(read_main_cnf(test_reader_messages)) << reports().printed;
    ASSERT_EQ(main_cfg.node_dirs.count, 1);
    EXPECT_STREQ(main_cfg.node_dirs[0]->path, "..\\NODE1\\");
    EXPECT_STREQ(main_cfg.data_dir, "..\\DATA\\");
    ASSERT_EQ(main_cfg.shells.count, 1);
    EXPECT_STREQ(main_cfg.shells[0]->code, "DEFAULT");
    EXPECT_EQ(main_cfg.new_shell, 0);
    // Starts at 1 because each level is compared with the one below it, so limits never fall as
    // the level rises and stay within their caps.
    for (unsigned n = 1; n < SECURITY_LEVELS; ++n) {
        const level_limits& lower = main_cfg.levels[n - 1];
        const level_limits& level = main_cfg.levels[n];
        EXPECT_GE(level.time_per_day, lower.time_per_day) << n;
        EXPECT_GE(level.time_per_call, lower.time_per_call) << n;
        EXPECT_LE(level.time_per_day, MAX_LEVEL_MINUTES) << n;
        EXPECT_LE(level.lines_per_msg, MAX_LEVEL_MINUTES) << n;
        EXPECT_LE(level.time_per_call, level.time_per_day) << n;
        EXPECT_GT(level.calls_per_day, 0) << n;
    }
    EXPECT_LT(main_cfg.new_level, 100);

    // The node reader is pointed at the same node directory that MAIN.CNF lists.
    set_field(current_node_dir, "..\\NODE1\\");
    ASSERT_TRUE(read_node_cnf(test_reader_messages)) << reports().printed;
    EXPECT_EQ(node_cfg.node_num, 1);
    EXPECT_STREQ(node_cfg.ctrl_dir, "..\\CTRL\\");
    EXPECT_STREQ(node_cfg.temp_dir, "TEMP\\");
    EXPECT_EQ(node_cfg.results.count, 10);

    ASSERT_TRUE(read_msgs_cnf(test_reader_messages)) << reports().printed;
    ASSERT_EQ(msgs_cfg.groups.count, 1);
    ASSERT_EQ(msgs_cfg.subs.count, 1);
    EXPECT_STREQ(msgs_cfg.subs[0]->code, "GENERAL");
    EXPECT_EQ(msgs_cfg.subs[0]->group, 0);

    ASSERT_TRUE(read_file_cnf(test_reader_messages)) << reports().printed;
    ASSERT_EQ(file_cfg.libs.count, 1);
    ASSERT_EQ(file_cfg.dirs.count, 1);
    EXPECT_STREQ(file_cfg.dirs[0]->code, "UPLOADS");
    EXPECT_STREQ(file_cfg.dirs[0]->xfer_path, "..\\DATA\\DIRS\\UPLOADS\\");
    EXPECT_GE(file_cfg.protocols.count, 1);

    ASSERT_TRUE(read_xtrn_cnf(test_reader_messages));
    EXPECT_EQ(xtrn_cfg.sections.count, 1);
    ASSERT_TRUE(read_chat_cnf(test_reader_messages));
    EXPECT_EQ(chat_cfg.channels.count, 1);
    // Each channel's indices must fall inside the action-set and guru lists, so the default lists
    // agree with each other.
    EXPECT_LT(chat_cfg.channels[0]->action_set, chat_cfg.action_sets.count);
    EXPECT_LT(chat_cfg.channels[0]->guru, chat_cfg.gurus.count);
}

TEST_F(DefaultBbs, ForcedSaveRewritesTheFiveFilesUnchanged) {
    enter_ctrl();
    std::vector<bytes> before;
    for (const char* file : CONTROL_FILES)
        before.push_back(read_file(std::string("BBS/CTRL/") + file));
    // Drops the notices left over from building the tree, so only the forced save's notices are
    // compared.
    reports().notices.clear();
    ASSERT_TRUE(force_save_configs(test_reader_messages)) << reports().printed;
    // All files are loaded first and then written. The write order MAIN, MSGS, FILE, CHAT, XTRN
    // differs from the order of CONTROL_FILES.
    EXPECT_EQ(reports().notices,
              (std::vector<std::string>{"Loading Configs...", "(removed)", "Writing MAIN.CNF...",
                                        "Writing MSGS.CNF...", "Writing FILE.CNF...",
                                        "Writing CHAT.CNF...", "Writing XTRN.CNF..."}));
    for (size_t i = 0; i < std::size(CONTROL_FILES); ++i) {
        std::string name = std::string("BBS/CTRL/") + CONTROL_FILES[i];
        EXPECT_EQ(read_file(name), before[i]) << name;
        // The backup name replaces the last letter with B, e.g. "BBS/CTRL/MAIN.CNF" becomes
        // "BBS/CTRL/MAIN.CNB". Since the content is rewritten unchanged, the backup equals the
        // original.
        std::string backup = name.substr(0, name.size() - 1) + "B";
        EXPECT_EQ(read_file(backup), before[i]) << backup;
    }
    // NODE.CNF is not one of the five rewritten files, so no backup of it appears.
    EXPECT_FALSE(exists("BBS/NODE1/NODE.CNB"));
    EXPECT_TRUE(reports().errors.empty());
    EXPECT_EQ(main_cfg.shells.count, 0);  // the images were freed
}

TEST_F(DefaultBbs, ForcedSaveWritesNothingWhenAFileCannotBeRead) {
    enter_ctrl();
    // Removing one of the five files makes the loading step fail. The path is relative to the
    // control directory entered above.
    ASSERT_EQ(dos_delete("..\\CTRL\\CHAT.CNF"), 0);
    EXPECT_FALSE(force_save_configs(test_reader_messages));
    // An alert with the generic open message comes first, then a line giving the cause.
    EXPECT_EQ(reports().printed, "\a\r\nError opening ..\\CTRL\\CHAT.CNF for read.\r\n"
              "cannot open ..\\CTRL\\CHAT.CNF: No such file or directory\r\n");
    // With no backup of any file, not even of those that loaded, the save has written nothing.
    for (const char* file : CONTROL_FILES) {
        std::string backup = std::string("BBS/CTRL/") + file;
        backup.back() = 'B';
        EXPECT_FALSE(exists(backup)) << backup;
    }
}

TEST_F(DefaultBbs, SpecialFileInPlaceOfAConfigurationFileIsRefusedAtOnce) {
    // A named pipe would block the open, /dev/urandom would be read for
    // ever; a directory is no file either. Each reader refuses at once,
    // saying why, and nothing is written.
    struct special_kind {
        const char* what;
        const char* reason;
    };
    // Each kind pairs a label with the expected message tail; the full message is the file's
    // relative path followed by that tail.
    const special_kind kinds[] = {{"fifo", " is a named pipe, not a regular file\r\n"},
                                  {"urandom", " is a device, not a regular file\r\n"},
                                  {"directory", " is a directory\r\n"}};
    enter_ctrl();
    for (const char* file : CONTROL_FILES) {
        for (const special_kind& kind : kinds) {
            SCOPED_TRACE(std::string(file) + " as " + kind.what);
            const std::string name = std::string("BBS/CTRL/") + file;
            // Keeps the real bytes so the file can be restored after each kind, giving the next
            // iteration a readable tree.
            const bytes before = read_file(name);
            // host() gives the name in the form the POSIX calls take.
            ASSERT_EQ(::unlink(host(name).c_str()), 0);
            if (kind.what == std::string("fifo"))
                ASSERT_EQ(::mkfifo(host(name).c_str(), 0600), 0);
            else if (kind.what == std::string("urandom"))
                ASSERT_EQ(::symlink("/dev/urandom", host(name).c_str()), 0);
            else
                ASSERT_EQ(::mkdir(host(name).c_str(), 0700), 0);
            // Cleared before forking, so the child's check sees only the text the save prints.
            reports().printed.clear();
            // In a child with a time limit: before this was mended the
            // reader waited in open() or read without end.
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::alarm(10);
                const bool read = force_save_configs(test_reader_messages);
                const std::string want = std::string("..\\CTRL\\") + file + kind.reason;
                const std::string& got = reports().printed;
                ::_exit(read ? 1 : got.size() < want.size() || got.compare(got.size() - want.size(), want.size(), want) != 0 ? 2 : 0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            // Only a normal exit with status 0 passes; a child killed by the alarm fails
            // WIFEXITED.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            std::string backup = name;
            backup.back() = 'B';
            // A missing backup shows that the refused save wrote nothing.
            EXPECT_FALSE(exists(backup)) << backup;
            // The directory must be removed with rmdir; the fifo and the link are removed with
            // unlink.
            if (kind.what == std::string("directory"))
                ASSERT_EQ(::rmdir(host(name).c_str()), 0);
            else
                ASSERT_EQ(::unlink(host(name).c_str()), 0);
            write_file(name, before);
        }
    }
}

TEST_F(DefaultBbs, RunningAgainKeepsBackups) {
    const bytes main_before = read_file("BBS/CTRL/MAIN.CNF");
    std::string error;
    // Building again over an existing tree writes identical content and turns each previous file
    // into its backup.
    ASSERT_TRUE(make_default_bbs(path("BBS"), &error)) << error;
    EXPECT_EQ(read_file("BBS/CTRL/MAIN.CNF"), main_before);
    EXPECT_EQ(read_file("BBS/CTRL/MAIN.CNB"), main_before);
    // Unlike the forced save, the builder also rewrites NODE.CNF, so it gains a backup.
    EXPECT_TRUE(exists("BBS/NODE1/NODE.CNB"));
}

TEST_F(DefaultBbs, UnusableTargetIsReported) {
    // A plain file stands where a directory of the target path would have to be made.
    write_file("PLAIN", {1});
    std::string error;
    EXPECT_FALSE(make_default_bbs(path("PLAIN\\BBS"), &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

TEST_F(DefaultBbs, SampleDoorsListedOnRequest) {
    default_sample_doors = true;
    std::string error;
    const bool made = make_default_bbs(path("DOORS"), &error);
    // The flag is global, so it is reset before any assertion; a failed assertion can then not
    // leave it set for later tests.
    default_sample_doors = false;
    ASSERT_TRUE(made) << error;
    // Two 352-byte program records on top of the 10 + 107 bytes of the default XTRN.CNF checked in
    // TreeAndFileSizes.
    EXPECT_EQ(read_file("DOORS/CTRL/XTRN.CNF").size(), 10u + 107 + 2 * 352);
    ASSERT_EQ(dos_chdir(path("DOORS\\CTRL")), 0);
    set_ctrl_dir("..\\CTRL\\");
    ASSERT_TRUE(read_xtrn_cnf(test_reader_messages));
    ASSERT_EQ(xtrn_cfg.programs.count, 2);
    const struct {
        const char* code;
        const char* cmd;
        const char* start_dir;
    } doors[] = {{"HELLO", "./hello", "..\\XTRN\\HELLO"}, {"GUESS", "./guess", "..\\XTRN\\GUESS"}};
    for (int i = 0; i < 2; ++i) {
        const xtrn_program& p = *xtrn_cfg.programs[i];
        EXPECT_STREQ(p.code, doors[i].code);
        EXPECT_STREQ(p.cmd, doors[i].cmd);
        EXPECT_STREQ(p.start_dir, doors[i].start_dir);
        // Both sample doors are placed in the single default section.
        EXPECT_EQ(p.section, 0);
    }
}
