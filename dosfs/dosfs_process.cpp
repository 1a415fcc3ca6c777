// SPDX-License-Identifier: MIT
// Child processes: start a program without a shell and wait for it.
#include "dosfs/dosfs.h"
#include "dosfs/dosfs_internal.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

using namespace dosfs_detail;

namespace {

// A program named with a drive or a backslash is a DOS path; anything else
// is a host path or a bare name looked up in PATH.
bool looks_like_dos_path(const std::string& program) {
    if (program.find('\\') != std::string::npos) return true;
    return program.size() >= 2 && program[1] == ':' &&
           ((program[0] >= 'A' && program[0] <= 'Z') || (program[0] >= 'a' && program[0] <= 'z'));
}

struct spawn_attributes {
    posix_spawnattr_t attr;
    bool ok;
    spawn_attributes() {
        ok = posix_spawnattr_init(&attr) == 0;
        if (!ok) return;
        // The child starts with no blocked signals and the default action
        // for SIGPIPE and SIGXFSZ, whatever this program has set for itself.
        sigset_t empty, defaults;
        sigemptyset(&empty);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigmask(&attr, &empty);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~spawn_attributes() {
        if (ok) posix_spawnattr_destroy(&attr);
    }
    spawn_attributes(const spawn_attributes&) = delete;
    spawn_attributes& operator=(const spawn_attributes&) = delete;
};

}  // namespace

namespace {

struct spawn_actions {
    posix_spawn_file_actions_t actions;
    bool ok;
    spawn_actions() { ok = posix_spawn_file_actions_init(&actions) == 0; }
    ~spawn_actions() {
        if (ok) posix_spawn_file_actions_destroy(&actions);
    }
    spawn_actions(const spawn_actions&) = delete;
    spawn_actions& operator=(const spawn_actions&) = delete;
};

// Starts the program (file actions may be null); returns its pid or -1.
pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                    const posix_spawn_file_actions_t* actions) {
    if (program.empty() || program.find('\0') != std::string::npos) {
        set_error(DOS_ERR_FILE_NOT_FOUND, "no program name given");
        return -1;
    }
    std::string host = program;
    if (looks_like_dos_path(program) && !dos_host_path(program, &host)) return -1;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(host.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    spawn_attributes attributes;
    if (!attributes.ok) {
        set_error(DOS_ERR_NO_MEMORY, "cannot start " + dos_display_path(program) + ": out of memory");
        return -1;
    }
    pid_t pid;
    const int rc = posix_spawnp(&pid, host.c_str(), actions, &attributes.attr, argv.data(), environ);
    if (rc != 0) {
        set_error(dos_error_from_errno(rc, DOS_ERR_FILE_NOT_FOUND),
                  "cannot start " + program + ": " + std::strerror(rc));
        return -1;
    }
    return pid;
}

int wait_for(pid_t pid, const std::string& program) {
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        set_errno_error(errno, DOS_ERR_INVALID_FUNCTION, "cannot wait for", program);
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Ended by a signal: reported as a shell would, 128 plus the signal.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
}

}  // namespace

int dos_spawn_wait(const std::string& program, const std::vector<std::string>& args) {
    const pid_t pid = start_program(program, args, nullptr);
    if (pid < 0) return -1;
    return wait_for(pid, program);
}

int dos_spawn_output(const std::string& program, const std::vector<std::string>& args,
                     void (*on_output)(const char* text, size_t n, void* context), void* context) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        set_errno_error(errno, DOS_ERR_TOO_MANY_OPEN, "cannot start", program);
        return -1;
    }
    pid_t pid = -1;
    {
        spawn_actions actions;
        if (actions.ok &&
            posix_spawn_file_actions_addopen(&actions.actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
            posix_spawn_file_actions_adddup2(&actions.actions, fds[1], 1) == 0 &&
            posix_spawn_file_actions_adddup2(&actions.actions, fds[1], 2) == 0) {
            pid = start_program(program, args, &actions.actions);
        } else {
            set_error(DOS_ERR_NO_MEMORY, "cannot start " + dos_display_path(program) + ": out of memory");
        }
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    // Read until every holder of the pipe's write end (the program and
    // whatever it started) has closed it.
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            if (on_output) on_output(buf, static_cast<size_t>(n), context);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    return wait_for(pid, program);
}

std::string dos_program_path(const char* argv0) {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    return argv0 ? argv0 : "";
}
