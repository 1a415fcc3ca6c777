// The configuration lock: an OFD write lock on the whole lock file of the
// control directory, taken without blocking and retried with short sleeps
// until the caller's wait is over.
#include "dosfs/dosfs_config_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

// Opens (making when missing) the lock file. A new file takes the control
// directory's read and write bits, and its owner when root makes it, so the
// sysop who owns the tree can take the lock after root has.
int open_lock_file(const std::string& host, const std::string& host_dir) {
    struct stat dir_st {};
    const bool have_dir = ::stat(host_dir.empty() ? "." : host_dir.c_str(), &dir_st) == 0;
    const mode_t mode = have_dir ? (dir_st.st_mode & 0666) | 0600 : 0644;
    int fd;
    do {
        fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_CREAT | O_EXCL, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        // umask may have taken bits away; the lock file is worth nothing
        // to a sysop who cannot open it for writing.
        ::fchmod(fd, mode);
        if (have_dir && ::geteuid() == 0 && (dir_st.st_uid != 0 || dir_st.st_gid != 0))
            if (::fchown(fd, dir_st.st_uid, dir_st.st_gid) != 0) { /* keeps root's; the mode still lets others in */ }
        return fd;
    }
    if (errno != EEXIST) return -1;
    do {
        fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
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
    const int fd = open_lock_file(r.host, r.host_parent);
    if (fd < 0) {
        set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot open the configuration lock", lock.path);
        return DOS_LOCK_FAILED;
    }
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
            ::close(fd);
            set_error(DOS_ERR_ACCESS_DENIED, dos_config_lock_busy_text(lock));
            return DOS_LOCK_BUSY;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(RETRY_PAUSE_MS));
    }
}

void dos_config_lock_release(dos_config_lock& lock) {
    if (lock.fd < 0) return;
    // The line stays: it is read only while someone holds the lock, and then
    // it is that holder's. Closing drops the lock.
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
