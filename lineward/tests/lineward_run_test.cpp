// SPDX-License-Identifier: MIT
// The lineward program as the BBS runs it: a fake BBS publishes the status
// word, a fake door loops or ends, and the tests look at lineward's exit
// status, what it printed, and which processes are left.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "lineward/lineward.h"
#include "lineward/tests/fake_bbs.h"
#include "lineward/tests/lineward_runner.h"

namespace {

const std::string LINEWARD = LINEWARD_BIN;
// lineward that reads the word by itself only once an hour.
const std::string LINEWARD_SLOW_FALLBACK = LINEWARD_SLOW_FALLBACK_BIN;
const std::string DOOR = FAKE_DOOR_BIN;

// Generous limits that only keep a broken lineward from hanging the suite.
constexpr int RUN_LIMIT_MS = 10000;
constexpr int START_LIMIT_MS = 5000;

class LinewardRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(fake_bbs_create(&bbs, dir + "/status.shm", 4096));
        fake_bbs_set_word(&bbs, address, 0x8000 | 0x0123);
        pid_file = dir + "/pids";
    }

    void TearDown() override
    {
        // Whatever a failed test left running goes, so nothing outlives it.
        door_pids pids;
        if (read_door_pids(pid_file, &pids)) {
            kill(-pids.door_group, SIGKILL);
            kill(-pids.helper_group, SIGKILL);
            kill(pids.door, SIGKILL);
            kill(pids.helper, SIGKILL);
        }
        remove_tree(dir);
    }

    std::string address_text() const { return std::to_string(address); }

    pid_t start(const std::vector<std::string>& args, std::vector<std::string> env = {},
                const std::string& binary = LINEWARD)
    {
        lineward_launch launch;
        launch.dir = dir;
        launch.args = args;
        env.push_back("BRINDLE_STATUS_FILE=" + bbs.path);
        launch.env = env;
        launch.stdout_path = dir + "/out";
        launch.stderr_path = dir + "/err";
        return launch_lineward(binary, launch);
    }

    // Runs lineward to its end and returns its exit status (-1 when it hung
    // or did not exit normally).
    int run(const std::vector<std::string>& args, std::vector<std::string> env = {})
    {
        pid_t pid = start(args, env);
        if (pid < 0) return -1;
        return finish(pid);
    }

    int finish(pid_t pid)
    {
        int status = 0;
        if (!wait_lineward(pid, RUN_LIMIT_MS, &status)) {
            ADD_FAILURE() << "lineward did not end";
            return -1;
        }
        if (!WIFEXITED(status)) {
            ADD_FAILURE() << "lineward ended by signal " << WTERMSIG(status);
            return -1;
        }
        return WEXITSTATUS(status);
    }

    // Starts a looping door under lineward and waits until it runs.
    pid_t start_looping_door(const std::string& mode, door_pids* pids, const std::string& binary = LINEWARD)
    {
        pid_t pid = start({address_text(), DOOR, mode, pid_file}, {}, binary);
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(wait_for_file(pid_file, START_LIMIT_MS)) << "door did not start";
        EXPECT_TRUE(read_door_pids(pid_file, pids));
        return pid;
    }

    void expect_all_gone(const door_pids& pids)
    {
        EXPECT_TRUE(group_gone(pids.door_group)) << "processes of the door's group remain";
        EXPECT_TRUE(process_gone(pids.door)) << "door remains";
        EXPECT_TRUE(process_gone(pids.helper)) << "door's helper remains";
    }

    std::string out() const { return read_whole_file(dir + "/out"); }
    std::string err() const { return read_whole_file(dir + "/err"); }

    std::string dir;
    fake_bbs bbs;
    uint32_t address = fake_bbs_address(0x0040, 0x0010);  // byte 0x410
    std::string pid_file;
};

// ---- Carrier watch -----------------------------------------------------------

TEST_F(LinewardRun, LostCarrierEndsTheWholeDoorGroupWithStatusZero)
{
    const char* modes[] = {"loop", "loop-ignore-hup"};
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        remove(pid_file.c_str());
        fake_bbs_set_carrier(&bbs, address, true);
        door_pids pids;
        pid_t pid = start_looping_door(mode, &pids);
        ASSERT_EQ(pids.helper_group, pids.door_group);
        EXPECT_NE(pids.door_group, getpgrp()) << "door not in a process group of its own";

        fake_bbs_set_carrier(&bbs, address, false);
        EXPECT_EQ(finish(pid), LINEWARD_EXIT_ENDED);
        expect_all_gone(pids);
    }
}

TEST_F(LinewardRun, TheBbssWakeEndsTheDoorWithoutWaitingForTheFallback)
{
    // This lineward reads the word by itself only once an hour: the door
    // keeps running while the BBS only stores the word, and ends on its wake.
    bbs.wake_waiters = false;
    door_pids pids;
    pid_t pid = start_looping_door("loop", &pids, LINEWARD_SLOW_FALLBACK);
    fake_bbs_set_carrier(&bbs, address, false);
    usleep(2 * LINEWARD_FALLBACK_MS * 1000);
    EXPECT_FALSE(process_gone(pids.door)) << "ended without a wake";
    EXPECT_GT(fake_bbs_wake(&bbs, address), 0) << "nobody sleeps on the word";
    EXPECT_EQ(finish(pid), LINEWARD_EXIT_ENDED);
    expect_all_gone(pids);
}

TEST_F(LinewardRun, ABbsThatDoesNotWakeIsNoticedWithinTheFallbackInterval)
{
    bbs.wake_waiters = false;
    door_pids pids;
    pid_t pid = start_looping_door("loop", &pids);
    auto cleared = std::chrono::steady_clock::now();
    fake_bbs_set_carrier(&bbs, address, false);
    EXPECT_EQ(finish(pid), LINEWARD_EXIT_ENDED);
    auto ended = std::chrono::steady_clock::now();
    // The bound is generous: the interval, the grace time for SIGHUP, and
    // time for a loaded machine.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - cleared).count(),
              LINEWARD_FALLBACK_MS + LINEWARD_GRACE_MS + 5000);
    expect_all_gone(pids);
}

TEST_F(LinewardRun, AWordAcrossTwoThirtyTwoBitWordsIsReadEveryFewMilliseconds)
{
    // Bytes 0x413 and 0x414: no single futex covers the word, so lineward
    // reads it itself; the slow-fallback build shows that nothing sleeps.
    address = fake_bbs_address(0x0040, 0x0013);
    fake_bbs_set_word(&bbs, address, 0x8000);
    bbs.wake_waiters = false;
    door_pids pids;
    pid_t pid = start_looping_door("loop", &pids, LINEWARD_SLOW_FALLBACK);
    fake_bbs_set_carrier(&bbs, address, false);
    EXPECT_EQ(finish(pid), LINEWARD_EXIT_ENDED);
    expect_all_gone(pids);
}

TEST_F(LinewardRun, AStatusFileThatShrinksIsReportedOnceAndWatchedOnAfterwards)
{
    address = fake_bbs_address(0x0080, 0x0010);  // byte 0x810
    fake_bbs_set_word(&bbs, address, 0x8000);
    door_pids pids;
    pid_t pid = start_looping_door("loop", &pids);
    ASSERT_EQ(ftruncate(bbs.fd, 0x100), 0);
    fake_bbs_wake(&bbs, address);  // refused past the end; the fallback notices
    bool reported = false;
    for (int waited = 0; waited < RUN_LIMIT_MS && !reported; waited += 10) {
        reported = err().find('\n') != std::string::npos;
        if (!reported) usleep(10 * 1000);
    }
    EXPECT_TRUE(reported) << "the shrunk file was not reported";
    EXPECT_FALSE(process_gone(pids.door)) << "an unreadable word ended the door";
    // The file grows back with the word cleared (new bytes are zero).
    ASSERT_EQ(ftruncate(bbs.fd, static_cast<off_t>(bbs.size)), 0);
    EXPECT_EQ(finish(pid), LINEWARD_EXIT_ENDED);
    expect_all_gone(pids);
    std::string said = err();
    EXPECT_EQ(said.rfind("lineward: cannot read the status word", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than one line: " << said;
}

// A status file deleted and created again, or renamed over, while the door
// runs: lineward notices the new file at its next read, says so once, and
// the carrier cleared in the new file ends the door.
TEST_F(LinewardRun, AReplacedStatusFileIsNoticedAndWatched)
{
    // The word slept on, and a word across two 32-bit words, read every few
    // milliseconds.
    const uint32_t addresses[] = {address, fake_bbs_address(0x0040, 0x0013)};
    for (const std::string how : {"deleted and created", "renamed over"}) {
        for (uint32_t watched : addresses) {
            SCOPED_TRACE(how + " at " + std::to_string(watched));
            address = watched;
            remove(pid_file.c_str());
            remove((dir + "/err").c_str());
            fake_bbs_set_carrier(&bbs, address, true);
            door_pids pids;
            pid_t pid = start_looping_door("loop-ignore-hup", &pids);

            fake_bbs replacement;
            if (how == "deleted and created") {
                ASSERT_EQ(unlink(bbs.path.c_str()), 0);
                ASSERT_TRUE(fake_bbs_create(&replacement, bbs.path, 4096));
                fake_bbs_set_carrier(&replacement, address, true);
            } else {
                ASSERT_TRUE(fake_bbs_create(&replacement, dir + "/status.new", 4096));
                fake_bbs_set_carrier(&replacement, address, true);
                ASSERT_EQ(rename((dir + "/status.new").c_str(), bbs.path.c_str()), 0);
            }
            bool noticed = false;
            for (int waited = 0; waited < RUN_LIMIT_MS && !noticed; waited += 10) {
                noticed = err().find("replaced") != std::string::npos;
                if (!noticed) usleep(10 * 1000);
            }
            EXPECT_TRUE(noticed) << "the new status file was not noticed";
            EXPECT_FALSE(process_gone(pids.door)) << "the new file's carrier is present";

            fake_bbs_set_carrier(&replacement, address, false);
            EXPECT_EQ(finish(pid), LINEWARD_EXIT_ENDED);
            expect_all_gone(pids);
            const std::string said = err();
            EXPECT_EQ(said, "lineward: status file " + bbs.path + " was replaced; watching the new one\n");

            // The next round starts from the file now in place.
            std::swap(bbs.fd, replacement.fd);
            std::swap(bbs.map, replacement.map);
            std::swap(bbs.size, replacement.size);
        }
    }
}

TEST_F(LinewardRun, OtherBitsOfTheWordDoNotEndTheDoor)
{
    fake_bbs_set_word(&bbs, address, 0x8000);
    door_pids pids;
    pid_t pid = start_looping_door("loop", &pids);
    for (uint16_t word : {0xFFFF, 0x8001, 0xC000}) {
        fake_bbs_set_word(&bbs, address, word);
        usleep(3 * LINEWARD_POLL_MS * 1000);
    }
    EXPECT_FALSE(process_gone(pids.door));
    fake_bbs_set_word(&bbs, address, 0x7FFF);
    EXPECT_EQ(finish(pid), 0);
    expect_all_gone(pids);
}

TEST_F(LinewardRun, AKilledLinewardStillEndsTheDoorsWholeGroup)
{
    // The door and its helper ignore SIGHUP; lineward gets SIGKILL, which it
    // cannot catch. The test stands in for init and reaps what is left to it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    door_pids pids;
    pid_t pid = start_looping_door("loop-ignore-hup", &pids);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {}
        if (group_gone(pids.door_group) && process_gone(pids.door) && process_gone(pids.helper)) break;
        usleep(10000);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    expect_all_gone(pids);
}

TEST_F(LinewardRun, AHelperThatLeftTheGroupIsEndedToo)
{
    door_pids pids;
    pid_t pid = start_looping_door("escape", &pids);
    ASSERT_NE(pids.helper_group, pids.door_group);
    fake_bbs_set_carrier(&bbs, address, false);
    EXPECT_EQ(finish(pid), 0);
    expect_all_gone(pids);
    EXPECT_TRUE(group_gone(pids.helper_group));
}

TEST_F(LinewardRun, CarrierPresentThroughoutGivesTheDoorsOwnStatus)
{
    const struct {
        std::vector<std::string> door;
        int status;
    } cases[] = {
        {{"exit", "0"}, 0},
        {{"exit", "7"}, 7},
        {{"exit", "200"}, 200},
        {{"signal-self", "9"}, 128 + 9},  // as the shell reports a killed command
        {{"signal-self", "15"}, 128 + 15},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{address_text(), DOOR};
        args.insert(args.end(), c.door.begin(), c.door.end());
        EXPECT_EQ(run(args), c.status) << c.door[0] << ' ' << c.door[1];
    }
    EXPECT_EQ(err(), "");
}

TEST_F(LinewardRun, WhatTheDoorLeftRunningIsEndedWhenItEnds)
{
    EXPECT_EQ(run({address_text(), DOOR, "exit-leave-child", "3", pid_file}), 3);
    door_pids pids;
    ASSERT_TRUE(read_door_pids(pid_file, &pids));
    expect_all_gone(pids);
}

// ---- Command line and INTRBRBS.DAT -------------------------------------------

TEST_F(LinewardRun, UsageTextAndStatusOneWithoutAProgram)
{
    const std::vector<std::string> cases[] = {{}, {address_text()}, {"0"}};
    for (const auto& args : cases) {
        EXPECT_EQ(run(args), LINEWARD_EXIT_USAGE);
        EXPECT_EQ(out(), "usage: %!lineward %& <program> <arguments>\n");
    }
}

TEST_F(LinewardRun, IntrFileTakesThePlaceOfTheCommandLineAndIsDeleted)
{
    const std::string addr = std::to_string(address);
    // The carrier is lost throughout: a watched door is not started at all
    // (status 0); an unwatched one runs and gives its own status 7.
    const struct {
        const char* name;
        std::string command_line;
        const char* file;  // null: no file
        int status;
    } cases[] = {
        {"address, no file", addr, nullptr, 0},
        {"file holding 0", addr, "0\r\n", 7},
        {"file holding garbage", addr, "garbage\r\n", 7},
        {"empty file", addr, "", 7},
        {"command-line 0, no file", "0", nullptr, 7},
        {"command-line 0, empty file", "0", "", 7},
        {"non-numeric command line", "none", nullptr, 7},
    };
    fake_bbs_set_carrier(&bbs, address, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string intr = dir + "/INTRBRBS.DAT";
        if (c.file != nullptr) {
            ASSERT_TRUE(write_whole_file(intr, c.file));
        }
        EXPECT_EQ(run({c.command_line, DOOR, "exit", "7"}), c.status);
        EXPECT_NE(access(intr.c_str(), F_OK), 0) << "INTRBRBS.DAT not deleted";
        EXPECT_EQ(err(), "");
    }
    ASSERT_TRUE(write_whole_file(dir + "/INTRBRBS.DAT", addr + "\r\n"));
    EXPECT_EQ(run({"0", DOOR, "exit", "7"}), 0) << "address from the file not watched";
}

TEST_F(LinewardRun, BrokenStatusFileLeavesTheDoorUnwatchedAndSaysSo)
{
    ASSERT_EQ(mkdir((dir + "/adir").c_str(), 0755), 0);
    {
        fake_bbs small;
        ASSERT_TRUE(fake_bbs_create(&small, dir + "/small.shm", 0x411));
    }
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing", dir + "/none.shm"},
        {"too short", dir + "/small.shm"},
        {"a directory", dir + "/adir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run({address_text(), DOOR, "exit", "7"}, {"BRINDLE_STATUS_FILE=" + c.path}), 7);
        std::string said = err();
        EXPECT_EQ(said.rfind("lineward: ", 0), 0u) << said;
        EXPECT_NE(said.find(c.path), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than one line: " << said;
    }
}

TEST_F(LinewardRun, ArgumentsReachTheDoorUnchanged)
{
    const std::vector<std::string> tricky = {
        "two words", "$HOME", "`touch bq`", "$(touch dollar)", "; touch semi", "| cat", "*", "'", "\"",
        "-c", "", "a\nb", "\\", "&& touch amp", "--", ">out2",
    };
    std::vector<std::string> args{address_text(), DOOR, "args", dir + "/args"};
    args.insert(args.end(), tricky.begin(), tricky.end());
    EXPECT_EQ(run(args), 0);

    std::string want;
    for (const std::string& a : tricky) want += a + '\0';
    EXPECT_EQ(read_whole_file(dir + "/args"), want);
    for (const char* name : {"bq", "dollar", "semi", "amp", "out2"})
        EXPECT_NE(access((dir + "/" + name).c_str(), F_OK), 0) << name << " was created by the shell";
}

TEST_F(LinewardRun, AtMostTwentySixArgumentsArePassed)
{
    // The door's own first argument ("args") and the output file count too.
    std::vector<std::string> args{address_text(), DOOR, "args", dir + "/args"};
    for (int i = 1; i <= 30; ++i) args.push_back("a" + std::to_string(i));
    EXPECT_EQ(run(args), 0);
    std::string want;
    for (int i = 1; i <= 24; ++i) want += "a" + std::to_string(i) + '\0';
    EXPECT_EQ(read_whole_file(dir + "/args"), want);
}

// ---- Interpreter -------------------------------------------------------------

TEST_F(LinewardRun, ComspecNamesTheInterpreter)
{
    std::string shell = dir + "/myshell";
    ASSERT_TRUE(write_whole_file(shell, "#!/bin/sh\n: > \"$(dirname \"$0\")/myshell.ran\"\nexec /bin/sh \"$@\"\n"));
    ASSERT_EQ(chmod(shell.c_str(), 0755), 0);
    EXPECT_EQ(run({address_text(), DOOR, "exit", "5"}, {"COMSPEC=" + shell}), 5);
    EXPECT_EQ(access((dir + "/myshell.ran").c_str(), F_OK), 0) << "COMSPEC not used";
}

TEST_F(LinewardRun, AnInterpreterThatCannotStartGives255)
{
    EXPECT_EQ(run({address_text(), DOOR, "exit", "5"}, {"COMSPEC=" + dir + "/no-such-shell"}),
              LINEWARD_EXIT_FAILED_START);
    EXPECT_NE(err().find("no-such-shell"), std::string::npos) << err();
}

TEST_F(LinewardRun, AProgramThatIsNotThereGivesTheShellsStatus)
{
    EXPECT_EQ(run({address_text(), dir + "/no-such-door"}), 127);
}

// ---- Signals -----------------------------------------------------------------

TEST_F(LinewardRun, StartedWithSigchldIgnoredItStillGetsTheDoorsStatus)
{
    lineward_launch launch;
    launch.dir = dir;
    launch.args = {address_text(), DOOR, "exit", "6"};
    launch.env = {"BRINDLE_STATUS_FILE=" + bbs.path};
    launch.ignore_sigchld = true;
    pid_t pid = launch_lineward(LINEWARD, launch);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(finish(pid), 6);
}

TEST_F(LinewardRun, SignalsToLinewardGoToTheDoorGroup)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        remove(pid_file.c_str());
        door_pids pids;
        pid_t pid = start_looping_door("loop", &pids);
        ASSERT_EQ(kill(pid, sig), 0);
        EXPECT_EQ(finish(pid), 128 + sig);
        expect_all_gone(pids);
    }
}

// SIGTERM to lineward with a door that ignores it (and SIGHUP): ended as
// for a lost carrier, after the grace time, by SIGKILL of its group; lineward
// never waits for it.
TEST_F(LinewardRun, SigtermEndsADoorThatIgnoresItAfterTheGraceTime)
{
    door_pids pids;
    pid_t pid = start_looping_door("loop-ignore-term", &pids);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(pid), 128 + SIGTERM);
    expect_all_gone(pids);
}

// ---- Terminal ------------------------------------------------------------------

TEST_F(LinewardRun, TheDoorMayReadTheTerminal)
{
    int master = -1;
    int slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    close(slave);

    lineward_launch launch;
    launch.dir = dir;
    launch.args = {address_text(), DOOR, "read-line"};
    launch.env = {"BRINDLE_STATUS_FILE=" + bbs.path};
    launch.terminal_path = name;
    pid_t pid = launch_lineward(LINEWARD, launch);
    ASSERT_GT(pid, 0);
    const char line[] = "hello\n";
    ASSERT_EQ(write(master, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
    EXPECT_EQ(finish(pid), 5) << "a door reading its terminal was stopped";
    close(master);
}

}  // namespace
