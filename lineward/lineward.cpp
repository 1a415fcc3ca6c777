// SPDX-License-Identifier: MIT
// lineward: carrier-watch wrapper for doors. See lineward.h for the model.
//
// The program waits in poll() on a signalfd that carries SIGCHLD and the
// signals it forwards, and on the eventfd of the watcher thread that sleeps on
// the status word (carrier_watcher.h). Only when the word cannot be slept on
// does poll() wake every few milliseconds to read it. It never spins.

#include "lineward/lineward.h"

#include "lineward/carrier_watcher.h"
#include "brindle_version.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Watch address --------------------------------------------------------

uint32_t parse_watch_address(const char* text)
{
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    // Unsigned arithmetic wraps, which keeps the low 32 bits of any number.
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    return negative ? 0u - value : value;
}

uint64_t watch_linear_address(uint32_t watch_address)
{
    uint64_t segment = watch_address >> 16;
    uint64_t offset = watch_address & 0xFFFFu;
    return segment * 16 + offset;
}

// ---- INTRBRBS.DAT ----------------------------------------------------------

namespace {

std::string join_path(const std::string& dir, const std::string& name)
{
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The name under which INTRBRBS.DAT exists in dir: the exact spelling when
// present, else the first entry that matches it without regard to case.
bool find_intr_file(const std::string& dir, std::string* path)
{
    std::string exact = join_path(dir, INTR_FILE_NAME);
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) {
        *path = exact;
        return true;
    }
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(d)) {
        if (strcasecmp(entry->d_name, INTR_FILE_NAME) == 0) {
            *path = join_path(dir, entry->d_name);
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

bool take_intr_file(const std::string& dir, uint32_t* watch_address, std::string* error)
{
    std::string path;
    if (!find_intr_file(dir, &path)) return false;

    // O_NONBLOCK: a FIFO under that name must not hang the door's start.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }

    char line[INTR_LINE_MAX + 1] = {};
    size_t have = 0;
    while (have < static_cast<size_t>(INTR_LINE_MAX)) {
        ssize_t n = read(fd, line + have, INTR_LINE_MAX - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        if (memchr(line, '\n', have) != nullptr) break;
    }
    close(fd);
    line[have] = '\0';
    if (char* newline = static_cast<char*>(memchr(line, '\n', have))) *newline = '\0';
    *watch_address = parse_watch_address(line);

    if (unlink(path.c_str()) != 0 && error != nullptr)
        *error = "cannot delete " + path + ": " + strerror(errno);
    return true;
}

// ---- Status file -----------------------------------------------------------

std::string status_file_path()
{
    const char* value = getenv(STATUS_FILE_VARIABLE);
    if (value != nullptr && value[0] != '\0') return value;
    return STATUS_FILE_DEFAULT;
}

namespace {

void unmap_status_word(status_watch* watch)
{
    if (watch->map != nullptr) munmap(watch->map, watch->map_size);
    watch->map = nullptr;
    watch->map_size = 0;
    watch->wait_word = nullptr;
}

}  // namespace

status_watch::~status_watch()
{
    unmap_status_word(this);
    if (fd >= 0) close(fd);
}

namespace {

std::string address_text(uint32_t watch_address)
{
    char text[64];
    snprintf(text, sizeof text, "%04X:%04X (byte %llu)", static_cast<unsigned>(watch_address >> 16),
             static_cast<unsigned>(watch_address & 0xFFFFu),
             static_cast<unsigned long long>(watch_linear_address(watch_address)));
    return text;
}

}  // namespace

bool open_status_watch(const std::string& path, uint32_t watch_address, status_watch* watch,
                       std::string* error)
{
    // O_NONBLOCK: opening a FIFO put in its place must not hang.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = "status file " + path + ": " + strerror(errno) + " (set " + STATUS_FILE_VARIABLE + ")";
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = "status file " + path + " is not a regular file";
        return false;
    }
    uint64_t offset = watch_linear_address(watch_address);
    if (static_cast<uint64_t>(st.st_size) < offset + 2) {
        close(fd);
        *error = "status file " + path + " holds " + std::to_string(st.st_size) +
                 " bytes, too short for the status word at " + address_text(watch_address);
        return false;
    }
    unsigned char probe[2];
    errno = 0;
    if (pread(fd, probe, 2, static_cast<off_t>(offset)) != 2) {
        std::string reason = errno != 0 ? strerror(errno) : "short read";
        close(fd);
        *error = "cannot read status file " + path + ": " + reason;
        return false;
    }
    unmap_status_word(watch);
    if (watch->fd >= 0) close(watch->fd);
    watch->fd = fd;
    watch->offset = offset;
    watch->trouble_reported = false;
    watch->path = path;
    watch->watch_address = watch_address;
    watch->device = st.st_dev;
    watch->inode = st.st_ino;
    return true;
}

bool status_file_replaced(const status_watch* watch)
{
    if (watch->fd < 0 || watch->path.empty()) return false;
    struct stat st;
    if (stat(watch->path.c_str(), &st) != 0) return false;
    return st.st_dev != watch->device || st.st_ino != watch->inode;
}

bool follow_replaced_status_file(status_watch* watch)
{
    if (!status_file_replaced(watch)) return false;
    const std::string path = watch->path;
    std::string error;
    if (!open_status_watch(path, watch->watch_address, watch, &error)) return false;
    map_status_word(watch);
    fprintf(stderr, "lineward: status file %s was replaced; watching the new one\n", path.c_str());
    return true;
}

carrier_state read_carrier_and_wait_value(status_watch* watch, uint32_t* wait_value)
{
    // One read from the aligned 32-bit word on gives both the status word and
    // the value to sleep on, so that they cannot disagree. A word at an
    // address one below a multiple of four reaches into the next 32-bit word:
    // hence up to 5 bytes. Bytes past the file's end stay zero, as they read
    // in a mapping.
    uint64_t aligned = watch->offset & ~uint64_t{3};
    size_t at = static_cast<size_t>(watch->offset - aligned);
    unsigned char bytes[8] = {};
    ssize_t n;
    do {
        n = pread(watch->fd, bytes, std::max<size_t>(4, at + 2), static_cast<off_t>(aligned));
    } while (n < 0 && errno == EINTR);
    if (n < static_cast<ssize_t>(at + 2)) {
        if (!watch->trouble_reported) {
            watch->trouble_reported = true;
            fprintf(stderr, "lineward: cannot read the status word (%s); the door keeps running\n",
                    n < 0 ? strerror(errno) : "the status file was truncated");
        }
        return CARRIER_UNKNOWN;
    }
    if (wait_value != nullptr) memcpy(wait_value, bytes, sizeof *wait_value);
    uint16_t word = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    return (word & STATUS_CARRIER) != 0 ? CARRIER_PRESENT : CARRIER_LOST;
}

carrier_state read_carrier(status_watch* watch)
{
    return read_carrier_and_wait_value(watch, nullptr);
}

bool map_status_word(status_watch* watch)
{
    unmap_status_word(watch);
    if (watch->fd < 0 || watch->offset % 4 == 3) return false;
    long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return false;
    uint64_t aligned = watch->offset & ~uint64_t{3};
    uint64_t page_start = aligned & ~static_cast<uint64_t>(page - 1);
    void* map = mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_SHARED, watch->fd,
                     static_cast<off_t>(page_start));
    if (map == MAP_FAILED) return false;
    const uint32_t* word = reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(map) +
                                                             (aligned - page_start));
    // A wait that cannot sleep (zero time-out) tells whether the kernel
    // takes a shared futex in this mapping: it answers "value differs" or
    // "timed out" when it does. The mapping itself is never read.
    uint32_t value = 0;
    if (read_carrier_and_wait_value(watch, &value) == CARRIER_UNKNOWN) {
        munmap(map, static_cast<size_t>(page));
        return false;
    }
    timespec zero{};
    long rc = syscall(SYS_futex, word, FUTEX_WAIT, value, &zero, nullptr, 0);
    if (rc != 0 && errno != ETIMEDOUT && errno != EAGAIN && errno != EINTR) {
        munmap(map, static_cast<size_t>(page));
        return false;
    }
    watch->map = map;
    watch->map_size = static_cast<size_t>(page);
    watch->wait_word = word;
    return true;
}

// ---- Command -----------------------------------------------------------------

std::vector<std::string> build_interpreter_args(const char* comspec,
                                                const std::vector<std::string>& program_and_args)
{
    std::vector<std::string> args;
    args.push_back(comspec != nullptr && comspec[0] != '\0' ? comspec : INTERPRETER_DEFAULT);
    args.push_back("-c");
    args.push_back(INTERPRETER_SCRIPT);
    size_t keep = std::min(program_and_args.size(), static_cast<size_t>(1 + LINEWARD_MAX_PROGRAM_ARGS));
    args.insert(args.end(), program_and_args.begin(), program_and_args.begin() + static_cast<long>(keep));
    return args;
}

// ---- Running the door --------------------------------------------------------

namespace {

// Signals lineward passes on to the door's process group.
constexpr int FORWARDED_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Hard limit for the SIGKILL phase, for a process that cannot be killed
// (one that changed its user, for example).
constexpr int KILL_WAIT_MS = 2000;

long long now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Signal state of lineward while the door runs, and what the door gets back.
struct signal_setup {
    sigset_t old_mask;
    struct sigaction old_chld;
    struct sigaction old_ttou;
    struct sigaction old_ttin;
    struct sigaction old_xfsz;
    int fd = -1;  // signalfd of SIGCHLD and the forwarded signals
};

bool setup_signals(signal_setup* s)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    for (int sig : FORWARDED_SIGNALS) sigaddset(&set, sig);
    if (sigprocmask(SIG_BLOCK, &set, &s->old_mask) != 0) return false;

    // SIGCHLD inherited as ignored would make the kernel reap the door
    // behind our back; its status would be lost.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &dfl, &s->old_chld);
    // lineward hands the terminal to the door; it must not stop itself when
    // it takes the terminal back or writes a message while in the background.
    struct sigaction ign{};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ign, &s->old_ttou);
    sigaction(SIGTTIN, &ign, &s->old_ttin);
    // A file-size limit makes a write of lineward fail instead of killing
    // it (and with it the watch over the door).
    sigaction(SIGXFSZ, &ign, &s->old_xfsz);

    s->fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    return s->fd >= 0;
}

void restore_signals(signal_setup* s)
{
    if (s->fd >= 0) close(s->fd);
    s->fd = -1;
    sigaction(SIGCHLD, &s->old_chld, nullptr);
    sigaction(SIGTTOU, &s->old_ttou, nullptr);
    sigaction(SIGTTIN, &s->old_ttin, nullptr);
    sigaction(SIGXFSZ, &s->old_xfsz, nullptr);
    sigprocmask(SIG_SETMASK, &s->old_mask, nullptr);
}

// What lineward knows about the door while it runs.
struct door_run {
    pid_t child = -1;       // the interpreter (the door itself once it has exec'd)
    pid_t group = -1;       // its process group
    bool child_done = false;
    int child_status = 0;   // raw wait status
    int signal_fd = -1;
    int watcher_fd = -1;    // eventfd of the watcher thread while it runs, or -1
    bool watcher_done = false;  // the watcher thread has told its outcome
    bool terminated = false;    // SIGTERM came to lineward itself
    int terminal_fd = -1;   // terminal handed to the door, or -1
    pid_t guardian = -1;    // ends the group should lineward be killed, or -1
    int guardian_fd = -1;   // lineward's end of the guardian's pipe
};

// Reaps every child that has ended: the interpreter, and any descendant that
// was left to lineward (it is a child subreaper).
void reap_children(door_run* run)
{
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        if (pid == run->child) {
            run->child_done = true;
            run->child_status = status;
        }
    }
}

// Reads pending signals: SIGCHLD reaps, the others go to the door's group.
void handle_signals(door_run* run)
{
    signalfd_siginfo info;
    while (read(run->signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        int sig = static_cast<int>(info.ssi_signo);
        if (sig != SIGCHLD && run->group > 0) kill(-run->group, sig);
        if (sig == SIGTERM) run->terminated = true;
    }
    reap_children(run);
}

// Sleeps until a signal arrives, the watcher thread ends, or timeout_ms
// passes (-1: no timeout).
void wait_for_event(door_run* run, int timeout_ms)
{
    // poll() skips an entry whose fd is -1.
    pollfd pfd[2] = {{run->signal_fd, POLLIN, 0}, {run->watcher_fd, POLLIN, 0}};
    // A plain time-out costs nothing more than the wake-up itself.
    if (poll(pfd, 2, timeout_ms) <= 0) return;
    if (pfd[1].revents != 0) run->watcher_done = true;
    if (pfd[0].revents != 0) handle_signals(run);
}

bool group_alive(pid_t group)
{
    if (group <= 0) return false;
    return kill(-group, 0) == 0 || errno == EPERM;
}

// Children of lineward right now (descendants that were orphaned become
// children of lineward, since it is their subreaper).
std::vector<pid_t> current_children()
{
    std::vector<pid_t> pids;
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(getpid()));
    FILE* f = fopen(path, "re");
    if (f == nullptr) return pids;
    long pid;
    while (fscanf(f, "%ld", &pid) == 1) pids.push_back(static_cast<pid_t>(pid));
    fclose(f);
    return pids;
}

bool anything_left(door_run* run, std::vector<pid_t>* children)
{
    *children = current_children();
    // The guardian stays until the door's group is gone; it is let go then.
    children->erase(std::remove(children->begin(), children->end(), run->guardian), children->end());
    return !run->child_done || group_alive(run->group) || !children->empty();
}

// Ends the door's process group and every process that it left to lineward:
// SIGHUP (with SIGCONT, so a stopped process sees it), then SIGKILL for
// whatever is still there after the grace time. Returns when nothing is left.
void end_everything(door_run* run, int grace_ms)
{
    std::vector<pid_t> children;
    reap_children(run);
    if (!anything_left(run, &children)) return;

    std::vector<pid_t> asked;
    if (group_alive(run->group)) {
        kill(-run->group, SIGHUP);
        kill(-run->group, SIGCONT);
    }
    long long deadline = now_ms() + grace_ms;
    for (;;) {
        for (pid_t pid : children) {
            if (std::find(asked.begin(), asked.end(), pid) != asked.end()) continue;
            // Members of the door's group were asked with the group.
            if (getpgid(pid) == run->group) continue;
            kill(pid, SIGHUP);
            kill(pid, SIGCONT);
            asked.push_back(pid);
        }
        long long left = deadline - now_ms();
        if (left <= 0) break;
        wait_for_event(run, static_cast<int>(std::min<long long>(left, LINEWARD_POLL_MS)));
        if (!anything_left(run, &children)) return;
    }

    deadline = now_ms() + KILL_WAIT_MS;
    for (;;) {
        if (group_alive(run->group)) kill(-run->group, SIGKILL);
        for (pid_t pid : children) kill(pid, SIGKILL);
        if (now_ms() >= deadline) break;
        wait_for_event(run, LINEWARD_POLL_MS);
        if (!anything_left(run, &children)) return;
    }
    fprintf(stderr, "lineward: some processes of the door could not be ended\n");
}

// Starts the interpreter in a new process group. Returns its pid, or -1 with
// errno set when it could not be started.
pid_t start_interpreter(const std::vector<std::string>& args, const signal_setup& signals,
                        int terminal_fd)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // The child reports a failed exec through this pipe; a successful exec
    // closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;

    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        int saved = errno;
        close(report[0]);
        close(report[1]);
        errno = saved;
        return -1;
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls from here on.
        setpgid(0, 0);
        if (terminal_fd >= 0) tcsetpgrp(terminal_fd, getpid());
        // A door whose lineward dies is hung up on.
        prctl(PR_SET_PDEATHSIG, SIGHUP);
        if (getppid() != parent) _exit(LINEWARD_EXIT_FAILED_START);
        sigaction(SIGCHLD, &signals.old_chld, nullptr);
        sigaction(SIGTTOU, &signals.old_ttou, nullptr);
        sigaction(SIGTTIN, &signals.old_ttin, nullptr);
        sigaction(SIGXFSZ, &signals.old_xfsz, nullptr);
        sigprocmask(SIG_SETMASK, &signals.old_mask, nullptr);
        execv(argv[0], argv.data());
        int err = errno;
        ssize_t ignored = write(report[1], &err, sizeof err);
        (void)ignored;
        _exit(LINEWARD_EXIT_FAILED_START);
    }

    // Parent: set the group here too, so it exists whichever side runs first.
    setpgid(pid, pid);
    if (terminal_fd >= 0) tcsetpgrp(terminal_fd, pid);
    close(report[1]);
    int err = 0;
    ssize_t n;
    do {
        n = read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof err)) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        errno = err;
        return -1;
    }
    return pid;
}

// What the guardian does: it waits on its pipe. A byte means lineward has
// ended the door itself; end of file without one means lineward is gone
// (killed, even with SIGKILL), and the guardian ends the door's group the
// way lineward would: SIGHUP with SIGCONT, SIGKILL after the grace time.
// Only async-signal-safe calls: it is a fork of lineward.
[[noreturn]] void guard_group(int pipe_fd, pid_t group)
{
    char byte;
    ssize_t n;
    do {
        n = read(pipe_fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1 && kill(-group, 0) == 0) {
        kill(-group, SIGHUP);
        kill(-group, SIGCONT);
        timespec grace = {LINEWARD_GRACE_MS / 1000, (LINEWARD_GRACE_MS % 1000) * 1000000L};
        while (nanosleep(&grace, &grace) != 0 && errno == EINTR) {}
        kill(-group, SIGKILL);
    }
    _exit(0);
}

// Starts the guardian of the door's group: a small process in a process
// group of its own (so that a signal to lineward's group does not reach it)
// that holds the read end of a pipe whose write end only lineward has. The
// door itself also gets SIGHUP when lineward dies (its parent-death signal);
// the guardian reaches the rest of the group, the children that ignore it
// included. Returns its pid, or -1 (the door then runs without one).
pid_t start_guardian(pid_t group, int signal_fd, int* write_fd)
{
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) {
        close(p[0]);
        close(p[1]);
        return -1;
    }
    if (pid == 0) {
        close(p[1]);
        close(signal_fd);
        setpgid(0, 0);
        // It keeps none of lineward's standard handles (a caller reading
        // lineward's output to its end must not wait for the guardian).
        int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null_fd >= 0) {
            dup2(null_fd, STDIN_FILENO);
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        guard_group(p[0], group);
    }
    setpgid(pid, pid);
    close(p[0]);
    *write_fd = p[1];
    return pid;
}

// The door's group is gone: the guardian is told so and reaped.
void release_guardian(door_run* run)
{
    if (run->guardian_fd >= 0) {
        ssize_t ignored = write(run->guardian_fd, "x", 1);
        (void)ignored;
        close(run->guardian_fd);
        run->guardian_fd = -1;
    }
    if (run->guardian > 0) {
        int status;
        while (waitpid(run->guardian, &status, 0) < 0 && errno == EINTR) {}
        run->guardian = -1;
    }
}

// The terminal to hand to the door: standard input, when it is lineward's
// controlling terminal and lineward is in its foreground. Without this a
// door in its own process group would be stopped when it reads the terminal.
int foreground_terminal()
{
    if (!isatty(STDIN_FILENO)) return -1;
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return -1;
    return STDIN_FILENO;
}

// How the status word is watched while the door runs.
enum watch_method {
    WATCH_NONE,      // not at all (no address, or the door was ended already)
    WATCH_SLEEPING,  // by the watcher thread, which sleeps on the futex
    WATCH_POLLING,   // by the main loop, every LINEWARD_POLL_MS
};

int exit_status_of(int wait_status)
{
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return LINEWARD_EXIT_FAILED_START;
}

}  // namespace

int run_watched(const std::vector<std::string>& interpreter_args, status_watch* watch, int fallback_ms)
{
    signal_setup signals;
    if (!setup_signals(&signals)) {
        fprintf(stderr, "lineward: cannot set up signal handling: %s\n", strerror(errno));
        restore_signals(&signals);
        return LINEWARD_EXIT_FAILED_START;
    }
    // Descendants that the door orphans come to lineward, so none is left
    // behind unreaped.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    door_run run;
    run.signal_fd = signals.fd;
    run.terminal_fd = foreground_terminal();
    run.child = start_interpreter(interpreter_args, signals, run.terminal_fd);
    if (run.child < 0) {
        fprintf(stderr, "lineward: cannot start %s: %s\n", interpreter_args[0].c_str(), strerror(errno));
        if (run.terminal_fd >= 0) tcsetpgrp(run.terminal_fd, getpgrp());
        restore_signals(&signals);
        return LINEWARD_EXIT_FAILED_START;
    }
    run.group = run.child;
    run.guardian = start_guardian(run.group, signals.fd, &run.guardian_fd);

    // The watcher thread starts only now: the door and the guardian were
    // forked while lineward had a single thread.
    carrier_watcher watcher;
    watch_method method = WATCH_NONE;
    if (watch != nullptr) {
        method = start_carrier_watcher(&watcher, watch, fallback_ms) ? WATCH_SLEEPING : WATCH_POLLING;
        if (method == WATCH_SLEEPING) run.watcher_fd = watcher.event_fd;
    }

    bool ended = false;
    while (!run.child_done) {
        wait_for_event(&run, method == WATCH_POLLING ? LINEWARD_POLL_MS : -1);
        if (run.child_done) break;
        if (run.terminated) {
            // Ended like a lost carrier: the grace time, then SIGKILL. A
            // door that ignores the signal never keeps lineward waiting.
            end_everything(&run, LINEWARD_GRACE_MS);
            break;
        }
        bool lost = false;
        if (method == WATCH_SLEEPING && run.watcher_done) {
            run.watcher_fd = -1;
            run.watcher_done = false;
            const watcher_outcome outcome = stop_carrier_watcher(&watcher);
            lost = outcome == WATCHER_CARRIER_LOST;
            // A replaced status file is watched anew, asleep when its word
            // can be mapped. Any other end (the word could not be read or
            // slept on): from here on the word is read every few
            // milliseconds, as without a mapping.
            method = WATCH_POLLING;
            if (outcome == WATCHER_FILE_REPLACED && follow_replaced_status_file(watch) &&
                start_carrier_watcher(&watcher, watch, fallback_ms)) {
                method = WATCH_SLEEPING;
                run.watcher_fd = watcher.event_fd;
            }
        } else if (method == WATCH_POLLING) {
            if (follow_replaced_status_file(watch) && start_carrier_watcher(&watcher, watch, fallback_ms)) {
                method = WATCH_SLEEPING;
                run.watcher_fd = watcher.event_fd;
                continue;
            }
            lost = read_carrier(watch) == CARRIER_LOST;
        }
        if (lost) {
            ended = true;
            method = WATCH_NONE;
            end_everything(&run, LINEWARD_GRACE_MS);
            // Whatever could not be ended in the kill time is not waited for.
            break;
        }
    }
    run.watcher_fd = -1;
    stop_carrier_watcher(&watcher);
    // Whatever the door left running in its group (or orphaned) goes too.
    end_everything(&run, LINEWARD_GRACE_MS);
    release_guardian(&run);

    if (run.terminal_fd >= 0) tcsetpgrp(run.terminal_fd, getpgrp());
    restore_signals(&signals);
    if (ended) return LINEWARD_EXIT_ENDED;
    if (run.terminated) return 128 + SIGTERM;
    return exit_status_of(run.child_status);
}

int lineward_main(int argc, char** argv, int fallback_ms)
{
    // Only the first argument can be an option: the rest belong to the door.
    // "-1" is a watch address, not an option.
    const char* first = argc > 1 ? argv[1] : "";
    if (first[0] == '-' && !isdigit(static_cast<unsigned char>(first[1]))) {
        const std::string option = first;
        if (option == "--help" || option == "-h") {
            fputs(LINEWARD_USAGE, stdout);
            fputs(LINEWARD_HELP, stdout);
            return 0;
        }
        if (option == "--version") {
            printf("lineward (" BRINDLE_SUITE ") " BRINDLE_VERSION "\n");
            fputs(BRINDLE_VERSION_NOTICE, stdout);
            return 0;
        }
        fprintf(stderr, "lineward: unknown option %s\n", first);
        fputs(LINEWARD_USAGE, stderr);
        return LINEWARD_EXIT_BAD_OPTION;
    }
    if (argc < 3) {
        fputs(LINEWARD_USAGE, stdout);
        fflush(stdout);
        return LINEWARD_EXIT_USAGE;
    }

    uint32_t watch_address = parse_watch_address(argv[1]);
    std::string error;
    take_intr_file(".", &watch_address, &error);
    if (!error.empty()) fprintf(stderr, "lineward: %s\n", error.c_str());

    status_watch watch;
    bool watching = false;
    if (watch_address != 0) {
        watching = open_status_watch(status_file_path(), watch_address, &watch, &error);
        if (!watching) fprintf(stderr, "lineward: %s; the carrier is not watched\n", error.c_str());
        // Without the mapping the word is read every few milliseconds instead.
        if (watching) map_status_word(&watch);
    }

    std::vector<std::string> program_and_args(argv + 2, argv + argc);
    std::vector<std::string> args = build_interpreter_args(getenv("COMSPEC"), program_and_args);

    // A caller who is already gone gets no door.
    if (watching && read_carrier(&watch) == CARRIER_LOST) return LINEWARD_EXIT_ENDED;

    fflush(nullptr);
    return run_watched(args, watching ? &watch : nullptr, fallback_ms);
}
