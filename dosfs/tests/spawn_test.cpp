// SPDX-License-Identifier: MIT
// Starting a child program and waiting for it.
#include "dosfs/dosfs.h"
#include "dosfs/tests/test_support.h"

#include <sys/stat.h>

namespace {

class spawn_test : public dosfs_test {};

// A program name, its arguments after the program name, and the status dos_spawn_wait must return.
struct spawn_case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    int status;
};

// The result is the exit code, or 128 plus the signal number (137 for SIGKILL). A name without a
// slash is looked up in PATH. Arguments go straight to argv, so in the last case "sh" becomes $0
// and the spaces, ';' and "$HOME" in $1 reach the program unexpanded.
TEST_F(spawn_test, returns_the_exit_status) {
    const spawn_case cases[] = {
        {"exit status", "/bin/sh", {"-c", "exit 7"}, 7},
        {"found in PATH", "true", {}, 0},
        {"failure status", "false", {}, 1},
        {"killed by a signal", "/bin/sh", {"-c", "kill -KILL $$"}, 128 + 9},
        // Arguments reach the program as they are: no shell interprets them.
        {"arguments verbatim", "/bin/sh", {"-c", "test \"$1\" = 'a b;c $HOME' && test $# = 1", "sh", "a b;c $HOME"}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(dos_spawn_wait(c.program, c.args), c.status) << c.what;
}

// A program that cannot be started gives -1 rather than a status, with the name in the error text.
// An unmapped drive in a DOS program path gives DOS_ERR_INVALID_DRIVE.
TEST_F(spawn_test, program_that_cannot_be_started) {
    EXPECT_EQ(dos_spawn_wait("dosfs-no-such-program", {}), -1);
    EXPECT_NE(dos_last_error(), DOS_OK);
    EXPECT_NE(dos_last_error_text().find("dosfs-no-such-program"), std::string::npos) << dos_last_error_text();
    EXPECT_EQ(dos_spawn_wait("", {}), -1);
    EXPECT_EQ(dos_spawn_wait("Q:\\BIN\\PROG", {}), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_INVALID_DRIVE);
}

// The DOS path is translated like a file path, matching hello.sh without case, and the script's
// exit code 3 comes back.
TEST_F(spawn_test, program_named_by_a_dos_path) {
    make_host_dir("c/bin");
    write_host("c/bin/hello.sh", "#!/bin/sh\nexit 3\n");
    ASSERT_EQ(::chmod(host("c/bin/hello.sh").c_str(), 0755), 0);
    EXPECT_EQ(dos_spawn_wait("C:\\BIN\\HELLO.SH", {}), 3) << dos_last_error_text();
}

TEST_F(spawn_test, file_that_is_no_host_program_is_not_run_by_a_shell) {
    // A DOS program file with the execute bit: no shell may read it as a script.
    make_host_dir("c/bin");
    // The explicit length 16 keeps the embedded NULs. The file's second line is a shell command
    // that would create c/bin/ran (the current directory) if a shell ran the file as a script.
    write_host("c/bin/LHA.EXE", std::string("MZ\x90\0\x03\0touch ran\n", 16));
    ASSERT_EQ(::chmod(host("c/bin/LHA.EXE").c_str(), 0755), 0);
    ASSERT_EQ(::chdir(host("c/bin").c_str()), 0);
    EXPECT_EQ(dos_spawn_wait("C:\\BIN\\LHA.EXE", {"x"}), -1);
    EXPECT_NE(dos_last_error_text().find("LHA.EXE"), std::string::npos) << dos_last_error_text();
    EXPECT_FALSE(host_exists("c/bin/ran"));
    // Nor a file without the execute bit.
    write_host("c/bin/plain", "exit 0\n");
    EXPECT_EQ(dos_spawn_wait(host("c/bin/plain"), {}), -1);
}

// The handle is opened and the child shell tests /proc/self/fd/<h>. This treats the handle number
// as the host descriptor number, and exit status 1 means the descriptor is not open in the child.
TEST_F(spawn_test, open_handles_are_not_inherited) {
    make_host_dir("c/ctrl");
    const int h = dos_open("C:\\CTRL\\MAIN.CNF", DOS_O_RDWR | DOS_O_CREAT, DOS_SH_DENY_ALL);
    ASSERT_GE(h, 0);
    const std::string fd = "/proc/self/fd/" + std::to_string(h);
    EXPECT_EQ(dos_spawn_wait("/bin/sh", {"-c", "test -e " + fd}), 1);
    dos_close(h);
}

}  // namespace

namespace {

// The callback for dos_spawn_output: it appends each chunk of n bytes to the std::string passed as
// context.
void collect(const char* text, size_t n, void* context) {
    static_cast<std::string*>(context)->append(text, n);
}

// Both standard output and standard error reach the callback. "read x" fails on the empty standard
// input, so "read" is never printed and the exit code 4 is returned. A program that cannot start
// gives -1 and no output.
TEST_F(spawn_test, output_is_handed_over_while_the_program_runs) {
    std::string out;
    const int rc = dos_spawn_output("/bin/sh", {"-c", "echo one; echo two >&2; read x && echo read; exit 4"},
                                    collect, &out);
    EXPECT_EQ(rc, 4);
    // Standard error comes through as well; standard input is empty.
    EXPECT_EQ(out, "one\ntwo\n");
    out.clear();
    EXPECT_EQ(dos_spawn_output("dosfs-no-such-program", {}, collect, &out), -1);
    EXPECT_EQ(out, "");
}

}  // namespace

namespace {

// dos_program_path yields the absolute path of the running test executable, whose path contains
// "dosfs".
TEST(ProgramPath, NamesThisExecutable) {
    const std::string path = dos_program_path("fallback");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_NE(path.find("dosfs"), std::string::npos) << path;  // the test program itself
}

}  // namespace
