// The writer that replaces whole files (rules in dosfs_replace.h).
#include "dosfs/dosfs_replace.h"

#include "dosfs/dosfs.h"
#include "dosfs/dosfs_internal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

using namespace dosfs_detail;

namespace {

enum replace_state { ST_NONE, ST_WRITING, ST_PREPARED, ST_COMMITTED };

// Writes of at least this size go straight to the file; smaller ones are
// gathered up to it.
constexpr size_t WRITE_CHUNK = size_t(1) << 20;

int stop_at_step = 0;
int step_count = 0;
int simulated_errno = 0;
bool chown_forbidden = false;

// One point between two system calls that change a file.
void step() {
    ++step_count;
    if (stop_at_step > 0 && step_count == stop_at_step) ::_exit(DOS_TEST_STOP_EXIT);
}

std::string dir_of(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return host.substr(0, slash);
}

// "DIR/MAIN.CNF" with ".$$$" gives "DIR/MAIN.CNF.$$$". The whole name is
// kept, so two files of one stem (BCONHELP.IXB and BCONHELP.DAT) can be
// replaced at the same time without sharing a temporary.
std::string sibling(const std::string& host, const char* extension) { return host + extension; }

bool exists(const std::string& host) {
    struct stat st;
    return ::lstat(host.c_str(), &st) == 0;
}

bool sync_dir(const std::string& host_file, const std::string& dos_path) {
    int fd;
    do {
        fd = ::open(dir_of(host_file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot open the directory of", dos_path);
        return false;
    }
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0 && err != EINVAL) {  // EINVAL: a file system that cannot sync directories
        set_errno_error(err, DOS_ERR_WRITE_FAULT, "cannot flush the directory of", dos_path);
        return false;
    }
    return true;
}

// Writes all bytes at the descriptor's position. Honours the write-failure
// hook of the layer.
bool write_all(int fd, const char* data, size_t size, const std::string& dos_path) {
    while (size > 0) {
        if (test_write_fails()) {
            if (simulated_errno != 0)
                set_errno_error(simulated_errno, DOS_ERR_WRITE_FAULT, "cannot write", dos_path);
            else
                set_error(DOS_ERR_WRITE_FAULT, "cannot write " + dos_path + ": simulated write failure");
            return false;
        }
        const ssize_t put = ::write(fd, data, size > size_t(INT_MAX) ? size_t(INT_MAX) & ~size_t(4095) : size);
        if (put < 0) {
            if (errno == EINTR) continue;
            set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot write", dos_path);
            return false;
        }
        if (put == 0) {
            set_errno_error(ENOSPC, DOS_ERR_DISK_FULL, "cannot write", dos_path);
            return false;
        }
        data += put;
        size -= size_t(put);
        step();
    }
    return true;
}

bool flush_file(int fd, const std::string& dos_path) {
    if (test_close_fails()) {
        if (simulated_errno != 0)
            set_errno_error(simulated_errno, DOS_ERR_WRITE_FAULT, "cannot flush", dos_path);
        else
            set_error(DOS_ERR_WRITE_FAULT, "cannot flush " + dos_path + ": simulated write failure");
        return false;
    }
    if (::fsync(fd) != 0) {
        set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot flush", dos_path);
        return false;
    }
    return true;
}

bool close_file(int fd, const std::string& dos_path) {
    const bool simulated = test_close_fails();
    const int rc = ::close(fd);
    if (simulated) {
        set_error(DOS_ERR_WRITE_FAULT, "cannot close " + dos_path + ": simulated write failure");
        return false;
    }
    if (rc != 0 && errno != EINTR) {
        set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot close", dos_path);
        return false;
    }
    return true;
}

bool read_all(int fd, std::vector<char>* out, const std::string& dos_path) {
    out->clear();
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out->reserve(size_t(st.st_size));
    char block[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, block, sizeof block, at);
        if (got < 0) {
            if (errno == EINTR) continue;
            set_errno_error(errno, DOS_ERR_READ_FAULT, "cannot read", dos_path);
            return false;
        }
        if (got == 0) return true;
        out->insert(out->end(), block, block + got);
        at += got;
    }
}

bool read_file(const std::string& host, std::vector<char>* out, const std::string& dos_path) {
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        set_errno_error(errno, DOS_ERR_READ_FAULT, "cannot open", dos_path);
        return false;
    }
    const bool ok = read_all(fd, out, dos_path);
    ::close(fd);
    return ok;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
    if (sa.st_size != sb.st_size) return false;
    std::vector<char> ca, cb;
    return read_file(a, &ca, a) && read_file(b, &cb, b) && ca == cb;
}

// The real file a DOS path names: a symbolic link is followed to where it
// points. *existed false: no file of that name yet (*target is where the new
// one goes). Refuses what is not a regular file.
bool find_target(const std::string& dos_path, std::string* target, bool* existed, struct stat* st) {
    resolved_path rp;
    if (!resolve(dos_path, &rp)) return false;
    if (rp.given_last.empty() || rp.trailing_separator) {
        set_error(DOS_ERR_NOT_REGULAR_FILE, "cannot write " + dos_path + ": it is a directory");
        return false;
    }
    struct stat lst;
    if (::lstat(rp.host.c_str(), &lst) != 0) {
        const int err = errno;
        if (err == ENOENT && !rp.parent_exists) {
            set_error(DOS_ERR_PATH_NOT_FOUND, "cannot write " + dos_path + ": the directory does not exist");
            return false;
        }
        if (err != ENOENT) {
            set_errno_error(err, DOS_ERR_ACCESS_DENIED, "cannot write", dos_path);
            return false;
        }
        *existed = false;
        *target = rp.host;
        return true;
    }
    std::string real = rp.host;
    if (S_ISLNK(lst.st_mode)) {
        char* resolved = ::realpath(rp.host.c_str(), nullptr);
        if (resolved == nullptr) {
            const int err = errno;
            if (err == ELOOP)
                set_error(DOS_ERR_PATH_NOT_FOUND, "cannot write " + dos_path + ": a loop of symbolic links");
            else if (err == ENOENT)
                set_error(DOS_ERR_PATH_NOT_FOUND,
                          "cannot write " + dos_path + ": it is a symbolic link to a file that does not exist");
            else
                set_errno_error(err, DOS_ERR_ACCESS_DENIED, "cannot follow the link", dos_path);
            return false;
        }
        real = resolved;
        std::free(resolved);
    }
    if (::stat(real.c_str(), st) != 0) {
        set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot write", dos_path);
        return false;
    }
    if (S_ISDIR(st->st_mode)) {
        set_error(DOS_ERR_NOT_REGULAR_FILE, "cannot write " + dos_path + ": it is a directory");
        return false;
    }
    if (!S_ISREG(st->st_mode)) {
        set_error(DOS_ERR_NOT_REGULAR_FILE,
                  "cannot write " + dos_path + ": it is not a regular file (a device, named pipe or socket)");
        return false;
    }
    *existed = true;
    *target = real;
    return true;
}

// Opens the target and holds it exclusively (an OFD lock, as a deny-all
// sharing mode takes it), so that no program of the BBS reads it half
// replaced and two saves never run at once.
int hold_target(const std::string& host, const std::string& dos_path) {
    int fd;
    do {
        fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM)
            set_error(DOS_ERR_ACCESS_DENIED, permission_denied_text(dos_path, host));
        else
            set_errno_error(err, DOS_ERR_ACCESS_DENIED, "cannot open", dos_path);
        return -1;
    }
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EAGAIN || err == EACCES)
            set_held_error("cannot open " + dos_path + ": it is in use by another program (sharing conflict)");
        else
            set_errno_error(err, DOS_ERR_ACCESS_DENIED, "cannot lock", dos_path);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Creates a fresh file (never one left behind by someone else) for writing.
int create_fresh(const std::string& host, mode_t mode, const std::string& dos_path) {
    if (::unlink(host.c_str()) != 0 && errno != ENOENT) {
        set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot remove the old temporary file beside", dos_path);
        return -1;
    }
    int fd;
    do {
        fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot create a temporary file beside", dos_path);
    return fd;
}

// Gives fd the old file's owner, group and permission bits. False when the
// owner or group cannot be given (this program may not change owners).
bool give_owner(int fd, uid_t uid, gid_t gid) {
    if (chown_forbidden) return false;
    if (uid == ::geteuid() && gid == ::getegid()) return true;
    return ::fchown(fd, uid, gid) == 0;
}

bool give_mode(int fd, mode_t mode, const std::string& dos_path) {
    if (::fchmod(fd, mode & 07777) != 0) {
        set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot set the permissions of", dos_path);
        return false;
    }
    return true;
}

bool rename_host(const std::string& from, const std::string& to, const std::string& dos_path) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot rename into place", dos_path);
        return false;
    }
    step();
    return true;
}

// Writes a copy of `bytes` as `copy` with the old file's owner and mode (as
// far as they can be given), flushes it, reads it back and compares, then
// renames it to `final_name`. A partial copy only ever has the name `copy`.
bool place_verified_copy(const dos_replacement& r, const std::vector<char>& bytes, const std::string& copy,
                         const std::string& final_name) {
    const int fd = create_fresh(copy, 0600, r.dos_backup);
    if (fd < 0) return false;
    step();
    // The copy holds what the old file held: it is never readable by more
    // people than that was. Without the old group, the group loses access.
    mode_t mode = r.old_mode;
    if (!give_owner(fd, r.old_uid, r.old_gid) && r.old_gid != ::getegid()) mode &= ~mode_t(S_IRWXG);
    bool ok = give_mode(fd, mode, r.dos_backup) && write_all(fd, bytes.data(), bytes.size(), r.dos_backup) &&
              flush_file(fd, r.dos_backup);
    ok = close_file(fd, r.dos_backup) && ok;
    if (ok) {
        std::vector<char> back;
        ok = read_file(copy, &back, r.dos_backup);
        if (ok && back != bytes) {
            set_error(DOS_ERR_WRITE_FAULT, "the backup copy " + r.dos_backup + " does not read back as written");
            ok = false;
        }
    }
    if (ok) ok = rename_host(copy, final_name, r.dos_backup);
    if (!ok) ::unlink(copy.c_str());
    return ok;
}

// The old contents become the backup: a second name of the old file where
// the file system allows it (never in place, where the old file itself is
// rewritten), else a flushed and verified copy. The backup's directory is
// flushed before the caller touches the target.
bool make_backup(const dos_replacement& r, bool copy_only, std::vector<char>* old_bytes) {
    if (r.backup.empty()) return true;
    if (!copy_only) {
        const std::string second_name = sibling(r.backup, ".$CB");
        ::unlink(second_name.c_str());
        if (::link(r.target.c_str(), second_name.c_str()) == 0) {
            step();
            const bool renamed = rename_host(second_name, r.backup, r.dos_backup);
            // Where the backup already was a name of the target (a save killed
            // just after this point), the rename leaves both names: drop ours.
            ::unlink(second_name.c_str());
            return renamed && sync_dir(r.backup, r.dos_backup);
        }
    }
    if (old_bytes->empty() && !read_all(r.target_fd, old_bytes, r.dos_path)) return false;
    return place_verified_copy(r, *old_bytes, sibling(r.backup, ".$CP"), r.backup) &&
           sync_dir(r.backup, r.dos_backup);
}

// Rewrites the held target with `bytes`, room reserved first so that a full
// disk is noticed before anything is overwritten.
bool rewrite_in_place(int fd, const std::vector<char>& bytes, const std::string& dos_path) {
    if (!bytes.empty()) {
        const int rc = ::posix_fallocate(fd, 0, off_t(bytes.size()));
        if (rc != 0 && rc != EOPNOTSUPP && rc != EINVAL) {
            set_errno_error(rc, DOS_ERR_WRITE_FAULT, "cannot write", dos_path);
            return false;
        }
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot write", dos_path);
        return false;
    }
    if (!write_all(fd, bytes.data(), bytes.size(), dos_path)) return false;
    if (::ftruncate(fd, off_t(bytes.size())) != 0) {
        set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot write", dos_path);
        return false;
    }
    step();
    return flush_file(fd, dos_path);
}

bool flush_buffer(dos_replacement& r) {
    if (r.buffer.empty()) return true;
    const bool ok = write_all(r.temp_fd, r.buffer.data(), r.buffer.size(), r.dos_path);
    r.buffer.clear();
    return ok;
}

// Gives up after a failure, keeping the error that explains it.
bool fail(dos_replacement& r) {
    const int err = dos_last_error();
    const std::string text = dos_last_error_text();
    dos_replace_abandon(r);
    set_error(err, text);
    return false;
}

bool commit_by_rename(dos_replacement& r) {
    std::vector<char> old_bytes;
    if (r.existed && !make_backup(r, false, &old_bytes)) return false;
    if (!rename_host(r.temp, r.target, r.dos_path)) return false;
    r.state = ST_COMMITTED;
    return sync_dir(r.target, r.dos_path);
}

// The owner could not be kept: the held target is rewritten. The complete
// new contents wait as "X.CNF.$IP" while the rewrite runs, so the next read
// finishes a rewrite that was interrupted.
bool commit_in_place(dos_replacement& r) {
    std::vector<char> old_bytes, new_bytes;
    if (!read_all(r.target_fd, &old_bytes, r.dos_path) || !make_backup(r, true, &old_bytes)) return false;
    if (!read_file(r.temp, &new_bytes, r.dos_path)) return false;
    const std::string pending = sibling(r.target, ".$IP");
    if (!rename_host(r.temp, pending, r.dos_path)) return false;
    if (!sync_dir(r.target, r.dos_path)) {
        ::unlink(pending.c_str());
        return false;
    }
    step();
    if (!rewrite_in_place(r.target_fd, new_bytes, r.dos_path)) {
        // Put the old contents back; if even that fails, the next read
        // finishes the rewrite from "X.CNF.$IP".
        const int err = dos_last_error();
        const std::string text = dos_last_error_text();
        if (rewrite_in_place(r.target_fd, old_bytes, r.dos_path)) ::unlink(pending.c_str());
        set_error(err, text);
        return false;
    }
    r.state = ST_COMMITTED;
    ::unlink(pending.c_str());
    step();
    return sync_dir(r.target, r.dos_path);
}

void restore_error(int err, const std::string& text) { set_error(err, text); }

}  // namespace

dos_replacement::~dos_replacement() { dos_replace_abandon(*this); }

dos_replacement::dos_replacement(dos_replacement&& other) noexcept { *this = std::move(other); }

dos_replacement& dos_replacement::operator=(dos_replacement&& other) noexcept {
    if (this == &other) return *this;
    dos_replace_abandon(*this);
    dos_path = std::move(other.dos_path);
    target = std::move(other.target);
    temp = std::move(other.temp);
    backup = std::move(other.backup);
    dos_backup = std::move(other.dos_backup);
    existed = other.existed;
    old_uid = other.old_uid;
    old_gid = other.old_gid;
    old_mode = other.old_mode;
    method = other.method;
    temp_fd = std::exchange(other.temp_fd, -1);
    target_fd = std::exchange(other.target_fd, -1);
    buffer = std::move(other.buffer);
    state = std::exchange(other.state, int(ST_NONE));
    return *this;
}

bool dos_replace_begin(dos_replacement& r, const std::string& path, const std::string& backup_path,
                       unsigned flags) {
    dos_replace_abandon(r);
    step_count = 0;
    r = dos_replacement();
    r.dos_path = path;
    r.dos_backup = backup_path;
    struct stat st {};
    if (!find_target(path, &r.target, &r.existed, &st)) return false;
    if (!backup_path.empty()) {
        resolved_path bp;
        if (!resolve(backup_path, &bp)) return false;
        struct stat bst;
        if (::lstat(bp.host.c_str(), &bst) == 0 && !S_ISREG(bst.st_mode) && !S_ISLNK(bst.st_mode)) {
            set_error(DOS_ERR_NOT_REGULAR_FILE, "cannot keep the backup " + backup_path + ": it is not a regular file");
            return false;
        }
        r.backup = bp.host;
    }
    if (r.existed) {
        if ((st.st_mode & S_IWUSR) == 0) {
            set_error(DOS_ERR_ACCESS_DENIED, "cannot write " + path + ": the file is read-only");
            return false;
        }
        r.target_fd = hold_target(r.target, path);
        if (r.target_fd < 0) return false;
        // The file held, as it is now (it may have been replaced since the
        // look above).
        if (::fstat(r.target_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            set_error(DOS_ERR_NOT_REGULAR_FILE, "cannot write " + path + ": it is not a regular file");
            return fail(r);
        }
        r.old_uid = st.st_uid;
        r.old_gid = st.st_gid;
        r.old_mode = st.st_mode;
    }
    r.temp = sibling(r.target, ".$$$");
    const mode_t create_mode = (r.existed || (flags & DOS_REPLACE_PRIVATE)) ? 0600 : 0666;
    r.temp_fd = create_fresh(r.temp, create_mode, path);
    if (r.temp_fd < 0) return fail(r);
    r.state = ST_WRITING;
    step();
    if (r.existed) {
        if (!give_owner(r.temp_fd, r.old_uid, r.old_gid))
            r.method = DOS_REPLACE_IN_PLACE;
        else if (!give_mode(r.temp_fd, r.old_mode, path))
            return fail(r);
    }
    r.buffer.reserve(WRITE_CHUNK);
    return true;
}

bool dos_replace_write(dos_replacement& r, const void* data, size_t size) {
    if (r.state != ST_WRITING) {
        set_error(DOS_ERR_INVALID_HANDLE, "cannot write " + r.dos_path + ": no replacement in progress");
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    if (r.buffer.size() + size <= WRITE_CHUNK) {
        r.buffer.insert(r.buffer.end(), bytes, bytes + size);
        return true;
    }
    if (!flush_buffer(r)) return fail(r);
    if (size >= WRITE_CHUNK) return write_all(r.temp_fd, bytes, size, r.dos_path) || fail(r);
    r.buffer.insert(r.buffer.end(), bytes, bytes + size);
    return true;
}

bool dos_replace_finish(dos_replacement& r) {
    if (r.state != ST_WRITING) {
        set_error(DOS_ERR_INVALID_HANDLE, "cannot finish " + r.dos_path + ": no replacement in progress");
        return false;
    }
    if (!flush_buffer(r) || !flush_file(r.temp_fd, r.dos_path)) return fail(r);
    step();
    const bool closed = close_file(std::exchange(r.temp_fd, -1), r.dos_path);
    if (!closed) return fail(r);
    step();
    r.state = ST_PREPARED;
    return true;
}

bool dos_replace_commit(dos_replacement& r) {
    if (r.state != ST_PREPARED) {
        set_error(DOS_ERR_INVALID_HANDLE, "cannot save " + r.dos_path + ": the new contents are not complete");
        return false;
    }
    bool ok;
    if (!r.existed) {
        ok = rename_host(r.temp, r.target, r.dos_path);
        if (ok) r.state = ST_COMMITTED;
        ok = ok && sync_dir(r.target, r.dos_path);
    } else if (r.method == DOS_REPLACE_IN_PLACE) {
        ok = commit_in_place(r);
    } else {
        ok = commit_by_rename(r);
    }
    // A failure after the rename (the flush of the directory) leaves the new
    // file in place, but the caller hears that it may not survive a power cut.
    if (!ok) return fail(r);
    dos_replace_abandon(r);  // releases the held target
    return true;
}

void dos_replace_abandon(dos_replacement& r) {
    if (r.temp_fd >= 0) ::close(std::exchange(r.temp_fd, -1));
    if ((r.state == ST_WRITING || r.state == ST_PREPARED) && !r.temp.empty()) ::unlink(r.temp.c_str());
    if (r.target_fd >= 0) ::close(std::exchange(r.target_fd, -1));
    r.buffer.clear();
    r.buffer.shrink_to_fit();
    if (r.state != ST_COMMITTED) r.state = ST_NONE;
}

const std::string& dos_replace_temp_path(const dos_replacement& r) { return r.temp; }

bool dos_replace_resume(const std::string& path, const std::string& temp_path, const std::string& backup_path) {
    if (!exists(temp_path)) {
        // Committed already (an interrupted rewrite in place is finished by
        // the clean-up).
        dos_replace_recover(path, backup_path);
        return true;
    }
    dos_replacement r;
    r.dos_path = path;
    r.dos_backup = backup_path;
    struct stat st {};
    if (!find_target(path, &r.target, &r.existed, &st)) return false;
    if (!backup_path.empty()) {
        resolved_path bp;
        if (!resolve(backup_path, &bp)) return false;
        r.backup = bp.host;
    }
    struct stat tst;
    if (::stat(temp_path.c_str(), &tst) != 0) {
        set_errno_error(errno, DOS_ERR_FILE_NOT_FOUND, "cannot find the prepared file for", path);
        return false;
    }
    r.temp = temp_path;
    if (r.existed) {
        r.old_uid = st.st_uid;
        r.old_gid = st.st_gid;
        r.old_mode = st.st_mode;
        r.target_fd = hold_target(r.target, path);
        if (r.target_fd < 0) return false;
        if (tst.st_uid != st.st_uid || tst.st_gid != st.st_gid) r.method = DOS_REPLACE_IN_PLACE;
    }
    r.state = ST_PREPARED;
    return dos_replace_commit(r);
}

void dos_replace_recover(const std::string& path, const std::string& backup_path) {
    const int saved_err = dos_last_error();
    const std::string saved_text = dos_last_error_text();
    std::string target;
    bool existed = false;
    struct stat st {};
    std::string backup;
    resolved_path bp;
    if (!find_target(path, &target, &existed, &st) || !existed ||
        (!backup_path.empty() && !resolve(backup_path, &bp))) {
        restore_error(saved_err, saved_text);
        return;
    }
    if (!backup_path.empty()) backup = bp.host;
    const std::string temp = sibling(target, ".$$$");
    const std::string pending = sibling(target, ".$IP");
    const std::string second_name = backup.empty() ? std::string() : sibling(backup, ".$CB");
    const std::string partial_copy = backup.empty() ? std::string() : sibling(backup, ".$CP");
    const bool have_temp = exists(temp), have_pending = exists(pending);
    const bool have_second = !second_name.empty() && exists(second_name);
    const bool have_partial = !partial_copy.empty() && exists(partial_copy);
    if (!have_temp && !have_pending && !have_second && !have_partial) return;

    // A save holds the target exclusively from its start to its end, so
    // nothing is touched while one runs.
    const int held = hold_target(target, path);
    if (held < 0) {
        restore_error(saved_err, saved_text);
        return;
    }
    if (have_pending) {
        // A rewrite in place was interrupted: "X.CNF.$IP" holds the complete new
        // contents (the old ones are in the backup). Finish it.
        std::vector<char> bytes;
        if (read_file(pending, &bytes, path) && rewrite_in_place(held, bytes, path)) {
            ::unlink(pending.c_str());
            sync_dir(target, path);
        }
    }
    // The new contents of a save that never reached its rename; the target
    // still holds the version the save started from.
    if (have_temp) ::unlink(temp.c_str());
    // A backup copy that was never renamed into place: the target holds it.
    if (have_partial) ::unlink(partial_copy.c_str());
    if (have_second) {
        // A second name of the old file on its way to become the backup. It
        // goes only where the target or the backup holds the same contents;
        // otherwise it is the only copy of the previous version and becomes
        // the backup.
        if (same_file(second_name, target) || same_file(second_name, backup))
            ::unlink(second_name.c_str());
        else if (::rename(second_name.c_str(), backup.c_str()) == 0)
            sync_dir(backup, backup_path);
    }
    ::close(held);
    restore_error(saved_err, saved_text);
}

bool dos_replace_file(const std::string& path, const void* data, size_t size, const std::string& backup_path,
                      unsigned flags) {
    dos_replacement r;
    return dos_replace_begin(r, path, backup_path, flags) && dos_replace_write(r, data, size) &&
           dos_replace_finish(r) && dos_replace_commit(r);
}

void dos_ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

void dos_test_replace_stop_at(int step_number) { stop_at_step = step_number > 0 ? step_number : 0; }

int dos_test_replace_steps() { return step_count; }

void dos_test_write_failure_errno(int err) { simulated_errno = err; }

void dos_test_replace_no_chown(bool on) { chown_forbidden = on; }
