// Child processes: start a program without a shell and wait for it.
#include "dosfs/dosfs.h"
#include "dosfs/dosfs_internal.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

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
        // for SIGPIPE, whatever this program has set for itself.
        sigset_t empty, defaults;
        sigemptyset(&empty);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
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

int dos_spawn_wait(const std::string& program, const std::vector<std::string>& args) {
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
        set_error(DOS_ERR_NO_MEMORY, "cannot start " + program + ": out of memory");
        return -1;
    }
    pid_t pid;
    const int rc = posix_spawnp(&pid, host.c_str(), nullptr, &attributes.attr, argv.data(), environ);
    if (rc != 0) {
        set_error(dos_error_from_errno(rc, DOS_ERR_FILE_NOT_FOUND),
                  "cannot start " + program + ": " + std::strerror(rc));
        return -1;
    }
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
