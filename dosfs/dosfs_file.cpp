// SPDX-License-Identifier: MIT
// Handles: open with sharing modes, read, write, seek, size, flush, close,
// record locks and file dates.
//
// Sharing modes are open-file-description (OFD) locks over the whole file
// (l_start 0, l_len 0). They belong to the open, not to the process, so two
// handles of one process conflict with each other just as two programs do.
//
// Record locks are OFD locks on byte ranges of the same open. An OFD lock on
// a range replaces the open's own lock on that range, so a handle that holds
// a whole-file sharing lock would lose it on the range it unlocks; dos_unlock
// therefore puts the sharing lock back on that range instead of unlocking it.
#include "dosfs/dosfs.h"
#include "dosfs/dosfs_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <unordered_map>

using namespace dosfs_detail;

namespace {

struct handle_info {
    std::string dos_path;
    bool can_read = false;   // what the caller asked for
    bool can_write = false;
    bool fd_writable = false;  // what the host descriptor allows
    short share_lock = F_UNLCK;  // whole-file lock of the sharing mode
};

std::mutex table_mutex;
std::unordered_map<int, handle_info> handles;

int write_failure_countdown = 0;
int close_failure_countdown = 0;

bool lookup_handle(int handle, handle_info* info) {
    {
        std::lock_guard<std::mutex> guard(table_mutex);
        auto it = handles.find(handle);
        if (it != handles.end()) {
            *info = it->second;
            return true;
        }
    }
    set_error(DOS_ERR_INVALID_HANDLE, "invalid file handle " + std::to_string(handle));
    return false;
}

// True once when the hook's countdown reaches this call.
bool hook_fires(int* countdown) {
    if (*countdown <= 0) return false;
    return --*countdown == 0;
}

int open_host(const std::string& host, int flags) {
    int fd;
    do {
        fd = ::open(host.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool set_ofd_lock(int fd, short type, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    fl.l_pid = 0;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

short share_lock_type(dos_share share) {
    switch (share) {
    case DOS_SH_DENY_WRITE: return F_RDLCK;
    case DOS_SH_DENY_ALL:
    case DOS_SH_DENY_READ: return F_WRLCK;
    default: return F_UNLCK;
    }
}

// A directory, device, named pipe or socket where a file was to be opened.
void refuse_non_regular(const std::string& dos_path, const struct stat& st) {
    const std::string path = dos_display_path(dos_path);
    if (S_ISDIR(st.st_mode))
        set_error(DOS_ERR_NOT_REGULAR_FILE, path + " is a directory");
    else if (S_ISFIFO(st.st_mode))
        set_error(DOS_ERR_NOT_REGULAR_FILE, path + " is a named pipe, not a regular file");
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        set_error(DOS_ERR_NOT_REGULAR_FILE, path + " is a device, not a regular file");
    else if (S_ISSOCK(st.st_mode))
        set_error(DOS_ERR_NOT_REGULAR_FILE, path + " is a socket, not a regular file");
    else
        set_error(DOS_ERR_NOT_REGULAR_FILE, path + " is not a regular file");
}

bool valid_share(dos_share share) { return share >= DOS_SH_COMPAT && share <= DOS_SH_DENY_NONE; }

int access_flags(bool need_read, bool need_write) {
    if (need_read && need_write) return O_RDWR;
    return need_write ? O_WRONLY : O_RDONLY;
}

bool range_valid(long offset, long length, const handle_info& info) {
    if (offset < 0 || length <= 0 || offset > LONG_MAX - length) {
        set_error(DOS_ERR_INVALID_FUNCTION, "invalid lock range " + std::to_string(offset) + "+" +
                                                std::to_string(length) + " on " + info.dos_path);
        return false;
    }
    return true;
}

}  // namespace

int dos_open(const std::string& path, unsigned access, dos_share share) {
    if (!valid_share(share)) {
        set_error(DOS_ERR_INVALID_FUNCTION, "invalid sharing mode " + std::to_string(share) + " for " + dos_display_path(path));
        return -1;
    }
    resolved_path r;
    if (!resolve(path, &r)) return -1;

    const bool want_write = (access & (DOS_O_WRONLY | DOS_O_RDWR)) != 0;
    const bool want_read = (access & (DOS_O_RDONLY | DOS_O_RDWR)) != 0 || !want_write;
    short lock = share_lock_type(share);

    // The host descriptor may need more access than the caller asked for: a
    // shared lock needs read access, an exclusive one write access. The
    // caller's own access is still enforced by dos_read and dos_write.
    // O_NONBLOCK: opening a named pipe or a device must never wait; such
    // entries are refused below, and regular files ignore the flag.
    int extra = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (access & DOS_O_CREAT) extra |= O_CREAT;
    if ((access & DOS_O_CREAT) && (access & DOS_O_EXCL)) extra |= O_EXCL;
    if (access & DOS_O_APPEND) extra |= O_APPEND;
    bool fd_writable = want_write || lock == F_WRLCK;
    int fd = open_host(r.host, access_flags(want_read || lock == F_RDLCK, fd_writable) | extra);
    if (fd < 0 && errno == EACCES && lock == F_WRLCK && !want_write) {
        // A read-only file opened for reading with deny-read or deny-all:
        // the exclusive lock would need write access, so the shared lock
        // stands in (it still keeps every writer out).
        lock = F_RDLCK;
        fd_writable = false;
        fd = open_host(r.host, O_RDONLY | extra);
    }
    if (fd < 0) {
        const int err = errno;
        struct stat st;
        if (err == ENOENT && !r.parent_exists)
            set_error(DOS_ERR_PATH_NOT_FOUND, "cannot open " + dos_display_path(path) + ": the directory does not exist");
        else if (::stat(r.host.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            refuse_non_regular(path, st);  // a directory opened for writing, a pipe without reader
        else if (err == EACCES || err == EPERM)
            set_error(DOS_ERR_ACCESS_DENIED, permission_denied_text(path, r.host));
        else
            set_errno_error(err, DOS_ERR_ACCESS_DENIED, "cannot open", path);
        return -1;
    }

    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        set_errno_error(err, DOS_ERR_ACCESS_DENIED, "cannot open", path);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        refuse_non_regular(path, st);
        return -1;
    }
    // From here on reads and writes wait as usual.
    const int status_flags = ::fcntl(fd, F_GETFL);
    if (status_flags != -1) ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
    if (lock != F_UNLCK && !set_ofd_lock(fd, lock, 0, 0)) {
        const int err = errno;
        ::close(fd);
        if (err == EAGAIN || err == EACCES)
            set_held_error("cannot open " + dos_display_path(path) + ": it is in use by another program (sharing conflict)");
        else
            set_errno_error(err, DOS_ERR_ACCESS_DENIED, "cannot lock", path);
        return -1;
    }
    // Truncate only once the sharing lock is held, so a refused open never
    // empties a file that another program is reading.
    if ((access & DOS_O_TRUNC) && want_write && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        set_errno_error(err, DOS_ERR_ACCESS_DENIED, "cannot truncate", path);
        return -1;
    }

    handle_info info;
    info.dos_path = path;
    info.can_read = want_read;
    info.can_write = want_write;
    info.fd_writable = fd_writable;
    info.share_lock = lock;
    std::lock_guard<std::mutex> guard(table_mutex);
    handles[fd] = info;
    return fd;
}

long dos_read(int handle, void* buf, size_t n) {
    handle_info info;
    if (!lookup_handle(handle, &info)) return -1;
    if (!info.can_read) {
        set_error(DOS_ERR_ACCESS_DENIED, "cannot read " + dos_display_path(info.dos_path) + ": it was not opened for reading");
        return -1;
    }
    if (n > static_cast<size_t>(LONG_MAX)) n = LONG_MAX;
    char* p = static_cast<char*>(buf);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(handle, p + done, n - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            set_errno_error(errno, DOS_ERR_READ_FAULT, "cannot read", info.dos_path);
            return -1;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<long>(done);
}

long dos_write(int handle, const void* buf, size_t n) {
    handle_info info;
    if (!lookup_handle(handle, &info)) return -1;
    if (!info.can_write) {
        set_error(DOS_ERR_ACCESS_DENIED, "cannot write " + dos_display_path(info.dos_path) + ": it was not opened for writing");
        return -1;
    }
    if (hook_fires(&write_failure_countdown)) {
        set_error(DOS_ERR_WRITE_FAULT, "cannot write " + dos_display_path(info.dos_path) + ": simulated write failure");
        return -1;
    }
    if (n > static_cast<size_t>(LONG_MAX)) n = LONG_MAX;
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(handle, p + done, n - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot write", info.dos_path);
            return -1;
        }
        if (put == 0) {
            set_error(DOS_ERR_DISK_FULL, "cannot write " + dos_display_path(info.dos_path) + ": no room on the disk");
            return -1;
        }
        done += static_cast<size_t>(put);
    }
    return static_cast<long>(done);
}

long dos_seek(int handle, long offset, dos_seek_origin origin) {
    handle_info info;
    if (!lookup_handle(handle, &info)) return -1;
    int whence;
    switch (origin) {
    case DOS_SEEK_SET: whence = SEEK_SET; break;
    case DOS_SEEK_CUR: whence = SEEK_CUR; break;
    case DOS_SEEK_END: whence = SEEK_END; break;
    default:
        set_error(DOS_ERR_INVALID_FUNCTION, "invalid seek origin on " + dos_display_path(info.dos_path));
        return -1;
    }
    const off_t pos = ::lseek(handle, offset, whence);
    if (pos < 0) {
        set_errno_error(errno, DOS_ERR_INVALID_FUNCTION, "cannot seek in", info.dos_path);
        return -1;
    }
    return static_cast<long>(pos);
}

long dos_file_length(int handle) {
    handle_info info;
    if (!lookup_handle(handle, &info)) return -1;
    struct stat st;
    if (::fstat(handle, &st) != 0) {
        set_errno_error(errno, DOS_ERR_READ_FAULT, "cannot get the size of", info.dos_path);
        return -1;
    }
    return static_cast<long>(st.st_size);
}

int dos_truncate(int handle, long size) {
    handle_info info;
    if (!lookup_handle(handle, &info)) return -1;
    if (!info.can_write) {
        set_error(DOS_ERR_ACCESS_DENIED, "cannot change the size of " + dos_display_path(info.dos_path) + ": it was not opened for writing");
        return -1;
    }
    if (size < 0) {
        set_error(DOS_ERR_INVALID_FUNCTION, "invalid size " + std::to_string(size) + " for " + dos_display_path(info.dos_path));
        return -1;
    }
    int rc;
    do {
        rc = ::ftruncate(handle, size);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot change the size of", info.dos_path);
        return -1;
    }
    return 0;
}

int dos_flush(int handle) {
    handle_info info;
    if (!lookup_handle(handle, &info)) return -1;
    if (hook_fires(&close_failure_countdown)) {
        set_error(DOS_ERR_WRITE_FAULT, "cannot flush " + dos_display_path(info.dos_path) + ": simulated write failure");
        return -1;
    }
    if (::fsync(handle) != 0) {
        set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot flush", info.dos_path);
        return -1;
    }
    return 0;
}

int dos_close(int handle) {
    handle_info info;
    if (!lookup_handle(handle, &info)) return -1;
    {
        std::lock_guard<std::mutex> guard(table_mutex);
        handles.erase(handle);
    }
    const bool simulated = hook_fires(&close_failure_countdown);
    // The descriptor is gone after close() even when it reports an error
    // (EINTR included), so it is never closed twice.
    const int rc = ::close(handle);
    if (simulated) {
        set_error(DOS_ERR_WRITE_FAULT, "cannot close " + dos_display_path(info.dos_path) + ": simulated write failure");
        return -1;
    }
    if (rc != 0 && errno != EINTR) {
        set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot close", info.dos_path);
        return -1;
    }
    return 0;
}

bool dos_same_file(int handle, const std::string& path) {
    handle_info info;
    if (!lookup_handle(handle, &info)) return false;
    std::string host;
    if (!dos_host_path(path, &host)) return false;
    struct stat open_st, named_st;
    if (::fstat(handle, &open_st) != 0 || ::stat(host.c_str(), &named_st) != 0) return false;
    return open_st.st_dev == named_st.st_dev && open_st.st_ino == named_st.st_ino;
}

int dos_lock(int handle, long offset, long length) {
    handle_info info;
    if (!lookup_handle(handle, &info)) return -1;
    if (!range_valid(offset, length, info)) return -1;
    // An exclusive lock needs a writable descriptor; a handle open for
    // reading only takes a shared lock, which still keeps out every
    // exclusive lock on the range.
    const short type = info.fd_writable ? F_WRLCK : F_RDLCK;
    if (!set_ofd_lock(handle, type, offset, length)) {
        const int err = errno;
        if (err == EAGAIN || err == EACCES)
            set_error(DOS_ERR_LOCK_VIOLATION, "bytes " + std::to_string(offset) + " to " +
                                                  std::to_string(offset + length - 1) + " of " + info.dos_path +
                                                  " are locked by another program");
        else
            set_errno_error(err, DOS_ERR_LOCK_VIOLATION, "cannot lock", info.dos_path);
        return -1;
    }
    return 0;
}

int dos_unlock(int handle, long offset, long length) {
    handle_info info;
    if (!lookup_handle(handle, &info)) return -1;
    if (!range_valid(offset, length, info)) return -1;
    // Give the range back to the handle's sharing lock, if it has one.
    if (!set_ofd_lock(handle, info.share_lock, offset, length)) {
        set_errno_error(errno, DOS_ERR_LOCK_VIOLATION, "cannot unlock", info.dos_path);
        return -1;
    }
    return 0;
}

// ---- File dates ------------------------------------------------------------

namespace dosfs_detail {

dos_ftime ftime_from_time(time_t t) {
    struct tm tm {};
    if (::localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) return dos_ftime{(0 << 9) | (1 << 5) | 1, 0};
    if (tm.tm_year > 80 + 127) return dos_ftime{(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};
    dos_ftime out;
    out.date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    out.time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return out;
}

bool time_from_ftime(dos_ftime value, time_t* out) {
    struct tm tm {};
    tm.tm_year = 80 + (value.date >> 9);
    tm.tm_mon = ((value.date >> 5) & 0x0F) - 1;
    tm.tm_mday = value.date & 0x1F;
    tm.tm_hour = value.time >> 11;
    tm.tm_min = (value.time >> 5) & 0x3F;
    tm.tm_sec = (value.time & 0x1F) * 2;
    tm.tm_isdst = -1;
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
        return false;
    *out = ::mktime(&tm);
    return true;
}

}  // namespace dosfs_detail

int dos_get_ftime(int handle, dos_ftime* out) {
    handle_info info;
    if (!lookup_handle(handle, &info)) return -1;
    struct stat st;
    if (::fstat(handle, &st) != 0) {
        set_errno_error(errno, DOS_ERR_READ_FAULT, "cannot get the date of", info.dos_path);
        return -1;
    }
    *out = ftime_from_time(st.st_mtime);
    return 0;
}

int dos_set_ftime(int handle, dos_ftime value) {
    handle_info info;
    if (!lookup_handle(handle, &info)) return -1;
    time_t t;
    if (!time_from_ftime(value, &t)) {
        set_error(DOS_ERR_INVALID_FUNCTION, "invalid date or time for " + dos_display_path(info.dos_path));
        return -1;
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = t;
    times[1].tv_nsec = 0;
    if (::futimens(handle, times) != 0) {
        set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot set the date of", info.dos_path);
        return -1;
    }
    return 0;
}

// ---- Test hooks --------------------------------------------------------------

namespace dosfs_detail {

bool test_write_fails() { return hook_fires(&write_failure_countdown); }

bool test_close_fails() { return hook_fires(&close_failure_countdown); }

}  // namespace dosfs_detail

void dos_test_fail_nth_write(int n) { write_failure_countdown = n > 0 ? n : 0; }

void dos_test_fail_nth_close(int n) { close_failure_countdown = n > 0 ? n : 0; }

const char* const DAY_NAMES[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
