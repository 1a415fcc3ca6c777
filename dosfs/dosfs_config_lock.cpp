// SPDX-License-Identifier: MIT
// The configuration lock: an OFD write lock on the whole lock file of the
// control directory, taken without blocking and retried with short sleeps
// until the caller's wait is over.
#include "dosfs/dosfs_config_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "dosfs/dosfs.h"
#include "dosfs/dosfs_internal.h"

using namespace dosfs_detail;

namespace {

bool simulate_unsupported = false;

constexpr int RETRY_PAUSE_MS = 50;

std::string lock_file_path(const std::string& ctrl_dir) {
    std::string path = ctrl_dir;
    if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') path += '\\';
    return path + DOS_CONFIG_LOCK_NAME;
}

// Errors of fcntl that mean "this file system keeps no locks".
bool locks_unsupported(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL; }

std::string user_text(uid_t uid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
    return std::to_string(uid);
}

std::string group_text(gid_t gid) {
    struct group gr {};
    struct group* found = nullptr;
    char buffer[4096];
    if (::getgrgid_r(gid, &gr, buffer, sizeof buffer, &found) == 0 && found) return found->gr_name;
    return std::to_string(gid);
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// The lock file is readable and writable by its owner and the control
// directory's group, nobody else: whoever may edit the BBS can take the
// lock, and no outsider can hold it (even a read lock needs the file open).
constexpr mode_t LOCK_MODE = 0660;

// Gives the lock file the directory's group (and, made by root, its owner)
// and the lock's mode, as far as this program may.
void give_lock_owner(int fd, const struct stat& dir_st) {
    if (::geteuid() == 0) {
        if (::fchown(fd, dir_st.st_uid, dir_st.st_gid) != 0) { /* keeps root's */ }
    } else if (::fchown(fd, uid_t(-1), dir_st.st_gid) != 0) {
        // Not one of this user's groups: the file keeps the user's own.
    }
    ::fchmod(fd, LOCK_MODE);
}

// Opens (making when missing) the lock file, never through a link and never
// waiting (a pipe in its place is refused). An existing lock file that
// others may open is tightened when its owner or root opens it.
int open_lock_file(const std::string& host, const std::string& host_dir, const std::string& dos_path) {
    struct stat dir_st {};
    const bool have_dir = ::stat(host_dir.empty() ? "." : host_dir.c_str(), &dir_st) == 0;
    constexpr int FLAGS = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    int fd;
    do {
        fd = ::open(host.c_str(), FLAGS | O_CREAT | O_EXCL, LOCK_MODE);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        // umask may have taken bits away; the lock file is worth nothing
        // to a sysop who cannot open it for writing.
        if (have_dir) give_lock_owner(fd, dir_st);
        return fd;
    }
    if (errno != EEXIST) {
        set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot open the configuration lock", dos_path);
        return -1;
    }
    do {
        fd = ::open(host.c_str(), FLAGS);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        if ((err == EACCES || err == EPERM) && ::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            const std::string group = have_dir ? group_text(dir_st.st_gid) : group_text(st.st_gid);
            set_error(DOS_ERR_ACCESS_DENIED,
                      "cannot open the configuration lock " + dos_path + " for writing: it belongs to " +
                          user_text(st.st_uid) + ":" + group_text(st.st_gid) + " with mode " + octal(st.st_mode) +
                          ". Every sysop of this BBS must be able to write it: chgrp " + group + " " +
                          DOS_CONFIG_LOCK_NAME + "; chmod 660 " + DOS_CONFIG_LOCK_NAME);
        } else if (err == ELOOP) {
            set_error(DOS_ERR_ACCESS_DENIED, "cannot open the configuration lock " + dos_path +
                                                 ": it is a symbolic link; remove it");
        } else {
            set_errno_error(err, DOS_ERR_ACCESS_DENIED, "cannot open the configuration lock", dos_path);
        }
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        set_error(DOS_ERR_ACCESS_DENIED, "cannot open the configuration lock " + dos_path +
                                             ": it is not a regular file (a pipe or device); remove it");
        return -1;
    }
    const uid_t me = ::geteuid();
    if (have_dir && (me == 0 || me == st.st_uid) &&
        ((st.st_mode & 07777) != LOCK_MODE || st.st_gid != dir_st.st_gid)) {
        if (st.st_gid != dir_st.st_gid && ::fchown(fd, uid_t(-1), dir_st.st_gid) != 0) { /* not the user's group */ }
        ::fchmod(fd, LOCK_MODE);
    }
    return fd;
}

std::string user_name() {
    const uid_t uid = ::geteuid();
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
    return "uid " + std::to_string(uid);
}

// "bcon (pid 4711, user sysop@bbs1, since 08:15:02)"
std::string holder_line(const char* program) {
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    const time_t now = ::time(nullptr);
    struct tm tm {};
    char since[16] = "";
    if (::localtime_r(&now, &tm)) ::strftime(since, sizeof since, "%H:%M:%S", &tm);
    std::string line = program ? program : "a program";
    line += " (pid " + std::to_string(::getpid()) + ", user " + user_name();
    if (host[0]) line += std::string("@") + host;
    line += std::string(", since ") + since + ")";
    return line;
}

void write_holder(int fd, const std::string& line) {
    if (::ftruncate(fd, 0) != 0) return;
    const std::string text = line + "\n";
    if (::pwrite(fd, text.data(), text.size(), 0) < 0) return;  // only informative
}

std::string read_holder(int fd) {
    char buffer[512];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (got <= 0) return std::string();
    std::string text(buffer, size_t(got));
    const size_t end = text.find('\n');
    if (end != std::string::npos) text.erase(end);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return text;
}

// True when the holder's line names a process of this machine that has
// ended (a line left by a killed holder, or a read lock taken by someone
// who wrote no line): it is not named then.
bool names_an_ended_process(const std::string& line) {
    const size_t at = line.find("(pid ");
    if (at == std::string::npos) return false;
    const long pid = std::strtol(line.c_str() + at + 5, nullptr, 10);
    if (pid <= 0) return false;
    const size_t user = line.find(", user ", at);
    const size_t since = line.find(", since ", at);
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    if (user != std::string::npos && since != std::string::npos) {
        const std::string who = line.substr(user + 7, since - user - 7);
        const size_t sign = who.rfind('@');
        if (sign != std::string::npos && who.substr(sign + 1) != host) return false;  // another machine's
    }
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

dos_config_lock::dos_config_lock(dos_config_lock&& other) noexcept
    : fd(other.fd), path(std::move(other.path)), holder(std::move(other.holder)) {
    other.fd = -1;
}

dos_config_lock& dos_config_lock::operator=(dos_config_lock&& other) noexcept {
    if (this != &other) {
        dos_config_lock_release(*this);
        fd = other.fd;
        path = std::move(other.path);
        holder = std::move(other.holder);
        other.fd = -1;
    }
    return *this;
}

dos_config_lock::~dos_config_lock() { dos_config_lock_release(*this); }

dos_lock_result dos_config_lock_take(dos_config_lock& lock, const std::string& ctrl_dir, const char* program,
                                     int wait_ms) {
    dos_config_lock_release(lock);
    lock.holder.clear();
    lock.path = lock_file_path(ctrl_dir);
    resolved_path r;
    if (!resolve(lock.path, &r)) return DOS_LOCK_FAILED;
    const int fd = open_lock_file(r.host, r.host_parent, lock.path);
    if (fd < 0) return DOS_LOCK_FAILED;
    if (simulate_unsupported) {
        ::close(fd);
        return DOS_LOCK_UNSUPPORTED;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms > 0 ? wait_ms : 0);
    for (;;) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) {
            lock.fd = fd;
            write_holder(fd, holder_line(program));
            return DOS_LOCK_HELD;
        }
        const int err = errno;
        if (err != EAGAIN && err != EACCES && err != EINTR) {
            ::close(fd);
            if (locks_unsupported(err)) return DOS_LOCK_UNSUPPORTED;
            set_errno_error(err, DOS_ERR_ACCESS_DENIED, "cannot take the configuration lock", lock.path);
            return DOS_LOCK_FAILED;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            lock.holder = read_holder(fd);
            if (names_an_ended_process(lock.holder)) lock.holder.clear();
            ::close(fd);
            set_error(DOS_ERR_ACCESS_DENIED, dos_config_lock_busy_text(lock));
            return DOS_LOCK_BUSY;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(RETRY_PAUSE_MS));
    }
}

void dos_config_lock_release(dos_config_lock& lock) {
    if (lock.fd < 0) return;
    // The line goes with the lock, so the file never names a program that
    // has finished. Closing drops the lock.
    if (::ftruncate(lock.fd, 0) != 0) { /* only informative */ }
    ::close(lock.fd);
    lock.fd = -1;
}

bool dos_config_lock_held(const dos_config_lock& lock) { return lock.fd >= 0; }

std::string dos_config_lock_busy_text(const dos_config_lock& lock) {
    if (lock.holder.empty()) return "The configuration is being changed by another program.";
    return "The configuration is being changed by " + lock.holder + ".";
}

std::string dos_config_lock_unsupported_text(const std::string& ctrl_dir) {
    return "The file system of " + ctrl_dir +
           " keeps no locks: changes made by two programs at once are not kept apart.";
}

void dos_test_config_lock_unsupported(bool on) { simulate_unsupported = on; }
