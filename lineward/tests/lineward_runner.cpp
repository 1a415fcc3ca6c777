// SPDX-License-Identifier: MIT
#include "lineward/tests/lineward_runner.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// Uses CLOCK_MONOTONIC, so the deadlines in wait_lineward and wait_for_file do not jump when the
// wall clock is changed.
long long now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool starts_with(const char* text, const char* prefix)
{
    // Only strlen(prefix) bytes are compared, and each prefix ends in '=', so a variable such as
    // COMSPECX=... is not matched.
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

int open_output(const std::string& path)
{
    // An empty path sends the output to /dev/null; otherwise the file is created with mode 0644 or
    // truncated. A failed open gives -1.
    if (path.empty()) return open("/dev/null", O_WRONLY);
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

}  // namespace

pid_t launch_lineward(const std::string& binary, const lineward_launch& launch)
{
    // Everything the child needs is built before fork.
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        if (starts_with(*e, "COMSPEC=") || starts_with(*e, "BRINDLE_STATUS_FILE=")) continue;
        env_text.push_back(*e);
    }
    // The entries from launch.env are appended after the inherited ones; the removed variables can
    // come back only this way.
    env_text.insert(env_text.end(), launch.env.begin(), launch.env.end());
    std::vector<char*> envp;
    // envp and argv point into the strings of env_text and arg_text, so those vectors must not
    // change until execve has run.
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> arg_text;
    arg_text.push_back(binary);
    arg_text.insert(arg_text.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out = open_output(launch.stdout_path);
    int err = open_output(launch.stderr_path);
    // If either file cannot be opened, the other one is closed and no child is forked.
    if (out < 0 || err < 0) {
        if (out >= 0) close(out);
        if (err >= 0) close(err);
        return -1;
    }

    pid_t pid = fork();
    // The child uses its own exit codes to report launch failures through the wait status: 120
    // when stdin cannot be opened, 121 when chdir fails, 122 when execve fails.
    if (pid == 0) {
        if (!launch.terminal_path.empty()) {
            // setsid leaves the child with no controlling terminal, so the open below (without
            // O_NOCTTY) makes this terminal its controlling terminal. Only stdin is taken from the
            // terminal; stdout and stderr still go to the files.
            setsid();
            int tty = open(launch.terminal_path.c_str(), O_RDWR);  // becomes the controlling terminal
            if (tty < 0) _exit(120);
            dup2(tty, STDIN_FILENO);
            if (tty != STDIN_FILENO) close(tty);
        } else {
            int in = open("/dev/null", O_RDONLY);
            if (in < 0) _exit(120);
            dup2(in, STDIN_FILENO);
            if (in != STDIN_FILENO) close(in);
        }
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // A descriptor is closed only when it is above 2, so one that was opened onto a standard
        // number is not closed after dup2.
        if (out > STDERR_FILENO) close(out);
        if (err > STDERR_FILENO) close(err);
        // An ignored disposition survives execve, so the program starts with SIGCHLD already
        // ignored.
        if (launch.ignore_sigchld) signal(SIGCHLD, SIG_IGN);
        if (!launch.dir.empty() && chdir(launch.dir.c_str()) != 0) _exit(121);
        // execve does no PATH search, so binary must be a path to the program.
        execve(argv[0], argv.data(), envp.data());
        _exit(122);
    }
    // The parent closes its copies even when fork failed; in that case pid is -1 and -1 is
    // returned.
    close(out);
    close(err);
    return pid;
}

bool wait_lineward(pid_t pid, int timeout_ms, int* wait_status, rusage* usage)
{
    rusage dummy;
    rusage* ru = usage != nullptr ? usage : &dummy;
    long long deadline = now_ms() + timeout_ms;
    // pidfd_open fails with -1 on kernels without it; the loop then falls back to 1 ms naps.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        // The exit is checked before the deadline, so with a timeout of 0 a child that has already
        // ended is still reaped and true is returned.
        pid_t done = wait4(pid, wait_status, WNOHANG, ru);
        if (done == pid) break;
        long long left = deadline - now_ms();
        if (left <= 0) {
            // The blocking wait4 after SIGKILL reaps the child, so no zombie is left, and
            // wait_status holds the kill status.
            kill(pid, SIGKILL);
            wait4(pid, wait_status, 0, ru);
            if (pidfd >= 0) close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd pfd{pidfd, POLLIN, 0};
            // The result of poll is ignored: on a wake, an interruption or the time-out, the loop
            // checks wait4 and the deadline again.
            poll(&pfd, 1, static_cast<int>(left));
        } else {
            usleep(1000);
        }
    }
    if (pidfd >= 0) close(pidfd);
    return true;
}

bool wait_for_file(const std::string& path, int timeout_ms)
{
    long long deadline = now_ms() + timeout_ms;
    struct stat st;
    // Any failure of stat counts as "not there yet", not only ENOENT. The check comes before the
    // deadline test, so a file that already exists is found even with a timeout of 0.
    while (stat(path.c_str(), &st) != 0) {
        if (now_ms() >= deadline) return false;
        usleep(1000);
    }
    return true;
}

// A missing or unreadable file and a read error part-way through all give what was read so far,
// with no way to tell them apart.
std::string read_whole_file(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return text;
}

bool write_whole_file(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose flushes the buffered data, so a write error may only show up there; both results must
    // succeed.
    return fclose(f) == 0 && ok;
}

bool read_door_pids(const std::string& path, door_pids* pids)
{
    std::string text = read_whole_file(path);
    int door, door_group, helper, helper_group;
    // A missing file gives "", and sscanf then returns EOF rather than 4, so false is returned and
    // *pids is left untouched.
    if (sscanf(text.c_str(), "%d %d %d %d", &door, &door_group, &helper, &helper_group) != 4) return false;
    pids->door = door;
    pids->door_group = door_group;
    pids->helper = helper;
    pids->helper_group = helper_group;
    return true;
}

bool group_gone(pid_t group)
{
    // Signal 0 to -group only checks whether the group exists. errno is read only when kill fails,
    // and errors other than ESRCH (such as EPERM) count as still present.
    return kill(-group, 0) != 0 && errno == ESRCH;
}

bool process_gone(pid_t pid)
{
    return kill(pid, 0) != 0 && errno == ESRCH;
}

std::string make_temp_dir()
{
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR falls back to /tmp. mkdtemp rewrites the XXXXXX in place, which is why the
    // pattern is copied into a writable, NUL-terminated buffer.
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/lineward-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) return "";
    return buf.data();
}

void remove_tree(const std::string& dir)
{
    if (dir.empty()) return;
    // FTW_DEPTH visits a directory's contents before the directory, so each directory is already
    // empty when it is removed. FTW_PHYS removes symbolic links instead of following them. A
    // nonzero result from remove stops the walk, and at most 16 descriptors are held open.
    nftw(
        dir.c_str(),
        [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}
