// SPDX-License-Identifier: MIT
// The writer that replaces whole files (rules in dosfs_replace.h).
#include "dosfs/dosfs_replace.h"

#include "dosfs/dosfs.h"
#include "dosfs/dosfs_internal.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

std::string last_name(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// Leftovers larger than this are no save of this suite; they are never read.
constexpr off_t LEFTOVER_LIMIT = off_t(256) << 20;

// The mark that ends "X.CNF.$IP": the size and checksum of the contents
// before it, so that the file proves it holds a complete save.
constexpr const char* PENDING_MARK = "\nbrindle-in-place ";
constexpr size_t PENDING_TRAILER = std::char_traits<char>::length(PENDING_MARK) + 16 + 1 + 16 + 1;

std::string pending_trailer(const content_mark& m) {
    char text[PENDING_TRAILER + 1];
    std::snprintf(text, sizeof text, "%s%016" PRIx64 " %016" PRIx64 "\n", PENDING_MARK, m.size, m.hash);
    return std::string(text, PENDING_TRAILER);
}

// The contents a "X.CNF.$IP" holds, when its trailer proves them complete
// (and, with `expected`, that they are the ones a journal recorded).
bool pending_contents(const std::string& bytes, const content_mark* expected, std::string* contents) {
    if (bytes.size() < PENDING_TRAILER) return false;
    const size_t size = bytes.size() - PENDING_TRAILER;
    *contents = bytes.substr(0, size);
    const content_mark m = mark_of(*contents);
    if (bytes.compare(size, PENDING_TRAILER, pending_trailer(m)) != 0) return false;
    return expected == nullptr || (expected->size == m.size && expected->hash == m.hash);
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

// Reads a file of the writer's own (a temporary, a leftover): never through
// a link, never waiting on a pipe, only a regular file of a sane size.
bool read_file(const std::string& host, std::vector<char>* out, const std::string& dos_path) {
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        set_errno_error(errno, DOS_ERR_READ_FAULT, "cannot open", dos_path);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok)
        set_error(DOS_ERR_NOT_REGULAR_FILE, "cannot read " + dos_path + ": it is not a regular file");
    else if (st.st_size > LEFTOVER_LIMIT) {
        set_error(DOS_ERR_READ_FAULT, "cannot read " + dos_path + ": it is far larger than any file of a save");
        ok = false;
    }
    ok = ok && read_all(fd, out, dos_path);
    ::close(fd);
    return ok;
}

bool read_text(const std::string& host, std::string* out, const std::string& dos_path) {
    std::vector<char> bytes;
    if (!read_file(host, &bytes, dos_path)) return false;
    out->assign(bytes.begin(), bytes.end());
    return true;
}

// True when two names hold the same contents (neither followed as a link).
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode)) return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
    if (sa.st_size != sb.st_size) return false;
    std::vector<char> ca, cb;
    return read_file(a, &ca, a) && read_file(b, &cb, b) && ca == cb;
}

std::string user_text(uid_t uid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
    return "uid " + std::to_string(uid);
}

// The kernel's rule for protected links, kept even where it is switched
// off: in a directory others may write, a link is followed only when it
// belongs to the caller or to the owner of the file it leads to. For root,
// a link to a file of another user than the owner of the link's directory
// is not followed either: that user's file would receive this program's
// contents (passwords included).
bool link_may_be_followed(const std::string& link, const struct stat& real_st, const std::string& dos_path) {
    const uid_t me = ::geteuid();
    std::string at = link;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat lst {}, dir_st {};
        if (::lstat(at.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return true;
        const std::string dir = dir_of(at);
        if (::stat(dir.c_str(), &dir_st) != 0) {
            set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot follow the link", dos_path);
            return false;
        }
        const bool others_may_write = dir_st.st_uid != me || (dir_st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (others_may_write && lst.st_uid != me && lst.st_uid != real_st.st_uid) {
            set_error(DOS_ERR_ACCESS_DENIED, "cannot write " + dos_path + ": it is a symbolic link of " +
                                                 user_text(lst.st_uid) + " to a file of " +
                                                 user_text(real_st.st_uid) +
                                                 " in a directory others may write; it is not followed");
            return false;
        }
        if (hop == 0 && me == 0 && real_st.st_uid != dir_st.st_uid) {
            set_error(DOS_ERR_ACCESS_DENIED,
                      "cannot write " + dos_path + ": it is a symbolic link to a file of " +
                          user_text(real_st.st_uid) + ", not of " + user_text(dir_st.st_uid) +
                          " who owns its directory; it is not followed (put the file itself there, or give "
                          "the file to " + user_text(dir_st.st_uid) + ")");
            return false;
        }
        char next[PATH_MAX];
        const ssize_t got = ::readlink(at.c_str(), next, sizeof next - 1);
        if (got < 0) return true;
        next[got] = 0;
        at = next[0] == '/' ? std::string(next) : dir + "/" + next;
    }
    return true;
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
    if (S_ISLNK(lst.st_mode) && !link_may_be_followed(rp.host, *st, dos_path)) return false;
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
        fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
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

// A copy of the target's contents (the backup, "X.CNF.$IP") gets the
// target's owner, group and mode as far as they can be given. A saver who
// may not give the owner still gives the group where it is one of the
// saver's groups, so the tree's owner and group read the copy as they read
// the target; without the group, the group loses access. The copy is never
// readable by more people than the target.
bool give_copy_owner(int fd, const dos_replacement& r) {
    mode_t mode = r.old_mode;
    if (!give_owner(fd, r.old_uid, r.old_gid)) {
        const bool group_given =
            r.old_gid == ::getegid() || (!chown_forbidden && ::fchown(fd, uid_t(-1), r.old_gid) == 0);
        if (!group_given) mode &= ~mode_t(S_IRWXG);
    }
    return give_mode(fd, mode, r.dos_backup);
}

// Writes a copy of `bytes` as `copy` with the old file's owner and mode (as
// far as they can be given), flushes it, reads it back and compares, then
// renames it to `final_name`. A partial copy only ever has the name `copy`.
bool place_verified_copy(const dos_replacement& r, const std::vector<char>& bytes, const std::string& copy,
                         const std::string& final_name) {
    const int fd = create_fresh(copy, 0600, r.dos_backup);
    if (fd < 0) return false;
    step();
    bool ok = give_copy_owner(fd, r) && write_all(fd, bytes.data(), bytes.size(), r.dos_backup) &&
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

// Writes "X.CNF.$IP": the complete new contents with the trailer that proves
// them, flushed, its directory flushed.
bool write_pending(const dos_replacement& r, const std::vector<char>& bytes, const std::string& pending) {
    const int fd = create_fresh(pending, 0600, r.dos_path);
    if (fd < 0) return false;
    step();
    const std::string trailer = pending_trailer({r.new_size, r.new_hash});
    bool ok = give_copy_owner(fd, r) && write_all(fd, bytes.data(), bytes.size(), r.dos_path) &&
              write_all(fd, trailer.data(), trailer.size(), r.dos_path) && flush_file(fd, r.dos_path);
    ok = close_file(fd, r.dos_path) && ok;
    ok = ok && sync_dir(pending, r.dos_path);
    if (!ok) ::unlink(pending.c_str());
    return ok;
}

// The owner could not be kept: the held target is rewritten. The complete
// new contents wait as "X.CNF.$IP" (with their size and checksum) while the
// rewrite runs, so the next read finishes a rewrite that was interrupted.
// The prepared temporary goes only once the target holds the new contents.
bool commit_in_place(dos_replacement& r) {
    std::vector<char> old_bytes, new_bytes;
    if (!read_all(r.target_fd, &old_bytes, r.dos_path) || !make_backup(r, true, &old_bytes)) return false;
    if (!read_file(r.temp, &new_bytes, r.dos_path)) return false;
    const content_mark m = mark_of(std::string(new_bytes.begin(), new_bytes.end()));
    if (m.size != r.new_size || m.hash != r.new_hash) {
        set_error(DOS_ERR_WRITE_FAULT, "cannot save " + r.dos_path + ": the prepared new contents changed on disk");
        return false;
    }
    const std::string pending = sibling(r.target, ".$IP");
    if (!write_pending(r, new_bytes, pending)) return false;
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
    ::unlink(r.temp.c_str());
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
    new_size = other.new_size;
    new_hash = other.new_hash;
    committing = other.committing;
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
    r.new_size += size;
    r.new_hash = content_hash(r.new_hash, data, size);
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
    // Once a journal says "commit", the prepared file is the new version of
    // the set: only its commit removes it.
    if ((r.state == ST_WRITING || (r.state == ST_PREPARED && !r.committing)) && !r.temp.empty())
        ::unlink(r.temp.c_str());
    if (r.target_fd >= 0) ::close(std::exchange(r.target_fd, -1));
    r.buffer.clear();
    r.buffer.shrink_to_fit();
    if (r.state != ST_COMMITTED) r.state = ST_NONE;
}

const std::string& dos_replace_temp_path(const dos_replacement& r) { return r.temp; }

namespace {

// The names a save of f uses beside the target and its backup.
struct leftover_names {
    std::string temp, pending, second_name, partial_copy;
};

leftover_names leftovers_of(const journal_file& f) {
    leftover_names n;
    n.temp = sibling(f.target, ".$$$");
    n.pending = sibling(f.target, ".$IP");
    if (!f.backup.empty()) {
        n.second_name = sibling(f.backup, ".$CB");
        n.partial_copy = sibling(f.backup, ".$CP");
    }
    return n;
}

bool exists_opt(const std::string& host) { return !host.empty() && exists(host); }

// Moves a leftover that cannot be trusted out of the way, under a name that
// says so ("MAIN.CNF.$IP.rejected-20240501-101500"); it is never used and
// never deleted. Returns the new name, "" when it could not be moved.
std::string move_aside(const std::string& host) {
    char stamp[32] = "";
    const time_t now = ::time(nullptr);
    struct tm tm {};
    if (::localtime_r(&now, &tm)) ::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    for (int n = 0; n < 100; ++n) {
        const std::string to = host + ".rejected-" + stamp + (n ? "-" + std::to_string(n) : std::string());
        if (::renameat2(AT_FDCWD, host.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return last_name(to);
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return std::string();
        // A file system without RENAME_NOREPLACE: a name that is free now.
        if (exists(to)) continue;
        return ::rename(host.c_str(), to.c_str()) == 0 ? last_name(to) : std::string();
    }
    return std::string();
}

std::string set_aside(const std::string& host, const std::string& shown, const std::string& why) {
    const std::string aside = move_aside(host);
    if (aside.empty()) return shown + " was not used (" + why + ") and could not be moved aside. ";
    return shown + " was not used (" + why + "); it is kept as " + aside + ". ";
}

// True when the held file holds exactly the contents `m` describes.
bool holds_mark(int fd, const content_mark& m) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || uint64_t(st.st_size) != m.size) return false;
    std::vector<char> bytes;
    if (!read_all(fd, &bytes, "")) return false;
    return content_hash(CONTENT_HASH_START, bytes.data(), bytes.size()) == m.hash && bytes.size() == m.size;
}

// A file with more names than this one may be another user's file linked
// into the tree: this program rewrites it in place only when it is its own.
bool may_rewrite_in_place(int held, const std::string& shown, std::string* problem) {
    struct stat st {};
    if (::fstat(held, &st) != 0) return false;
    if (st.st_nlink <= 1 || st.st_uid == ::geteuid()) return true;
    *problem = shown + " has other names (hard links) and belongs to " + user_text(st.st_uid) +
               "; it is not rewritten in place";
    return false;
}

// "X.CNF.$IP" beside a held target: the rewrite in place it belongs to is
// finished when the file proves itself (and holds what `expected` says, when
// a journal recorded it); otherwise it is moved aside. *done: the target now
// holds its contents.
std::string finish_pending(int held, const journal_file& f, const std::string& pending,
                           const content_mark* expected, bool* done) {
    *done = false;
    const std::string shown = f.shown + ".$IP";
    std::string bytes, contents;
    if (!read_text(pending, &bytes, shown)) return set_aside(pending, shown, dos_last_error_text());
    if (!pending_contents(bytes, expected, &contents)) {
        // Written only in part: the save stopped before its rewrite began,
        // and its temporary still holds all of it.
        std::string temp;
        if (read_text(sibling(f.target, ".$$$"), &temp, f.shown) &&
            (temp + pending_trailer(mark_of(temp))).compare(0, bytes.size(), bytes) == 0) {
            ::unlink(pending.c_str());
            return std::string();
        }
        return set_aside(pending, shown, "it does not hold a complete save");
    }
    std::string problem;
    if (!may_rewrite_in_place(held, f.shown, &problem)) return problem + ". ";
    const std::vector<char> new_bytes(contents.begin(), contents.end());
    if (!rewrite_in_place(held, new_bytes, f.shown))
        return "The interrupted save of " + f.shown + " could not be finished: " + dos_last_error_text() + ". ";
    ::unlink(pending.c_str());
    sync_dir(f.target, f.shown);
    *done = true;
    return std::string();
}

// "X.CNB.$CB", a second name of the old file on its way to become the
// backup: it goes where the target or the backup holds the same contents.
// Otherwise it proves nothing (the writer renames it into place before it
// touches the target) and is moved aside, never used.
std::string settle_second_name(const journal_file& f, const std::string& second_name) {
    if (same_file(second_name, f.target) || same_file(second_name, f.backup)) {
        ::unlink(second_name.c_str());
        return std::string();
    }
    return set_aside(second_name, f.shown_backup + ".$CB", "it is neither the file nor its backup");
}

// What a killed single save left beside f (the target exists and is held):
// an interrupted rewrite in place is finished, the rest dropped.
std::string clean_up(int held, const journal_file& f, const leftover_names& n) {
    std::string note;
    bool done = false;
    if (exists(n.pending)) note += finish_pending(held, f, n.pending, nullptr, &done);
    // The new contents of a save that never reached its rename (the target
    // still holds the version the save started from), or of one whose
    // rewrite in place is complete.
    if (exists(n.temp)) ::unlink(n.temp.c_str());
    // A backup copy that was never renamed into place: the target holds it.
    if (exists_opt(n.partial_copy)) ::unlink(n.partial_copy.c_str());
    if (exists_opt(n.second_name)) note += settle_second_name(f, n.second_name);
    return note;
}

std::string trimmed(std::string note) {
    while (!note.empty() && note.back() == ' ') note.pop_back();
    return note;
}

std::string recover_file(const journal_file& f) {
    const leftover_names n = leftovers_of(f);
    struct stat st {};
    if (::lstat(f.target.c_str(), &st) != 0) {
        // A file a set would have made new: only its temporary exists.
        if (errno == ENOENT && exists(n.temp)) ::unlink(n.temp.c_str());
        return std::string();
    }
    if (!S_ISREG(st.st_mode)) return std::string();
    if (!exists(n.temp) && !exists(n.pending) && !exists_opt(n.second_name) && !exists_opt(n.partial_copy))
        return std::string();
    // A save holds the target exclusively from its start to its end, so
    // nothing is touched while one runs.
    const int held = hold_target(f.target, f.shown);
    if (held < 0) return std::string();
    const std::string note = clean_up(held, f, n);
    ::close(held);
    return trimmed(note);
}

}  // namespace

namespace dosfs_detail {

bool replace_find_target(const std::string& dos_path, std::string* host, bool* existed) {
    struct stat st {};
    return find_target(dos_path, host, existed, &st);
}

std::string replace_undo_file(const journal_file& f) { return recover_file(f); }

bool replace_resume_file(const journal_file& f, const content_mark& mark, std::string* problem) {
    const leftover_names n = leftovers_of(f);
    struct stat st {};
    const bool existed = ::lstat(f.target.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) {
        *problem = f.shown + " is not a regular file";
        return false;
    }
    int held = -1;
    if (existed) {
        held = hold_target(f.target, f.shown);
        if (held < 0) {
            *problem = dos_last_error_text();
            return false;
        }
    }
    std::string note;
    bool done = existed && holds_mark(held, mark);
    if (!done && exists(n.temp)) {
        std::vector<char> bytes;
        const bool readable = read_file(n.temp, &bytes, f.shown + ".$$$");
        if (!readable || content_hash(CONTENT_HASH_START, bytes.data(), bytes.size()) != mark.hash ||
            bytes.size() != mark.size) {
            note += set_aside(n.temp, f.shown + ".$$$",
                              readable ? "it does not hold the contents the journal names" : dos_last_error_text());
        } else {
            dos_replacement r;
            r.dos_path = f.shown;
            r.dos_backup = f.shown_backup;
            r.target = f.target;
            r.temp = n.temp;
            r.backup = f.backup;
            r.existed = existed;
            r.new_size = mark.size;
            r.new_hash = mark.hash;
            r.committing = true;
            struct stat tst {}, now {};
            if (existed && ::lstat(n.temp.c_str(), &tst) == 0 && ::fstat(held, &now) == 0) {
                r.old_uid = now.st_uid;
                r.old_gid = now.st_gid;
                r.old_mode = now.st_mode;
                if (tst.st_uid != now.st_uid || tst.st_gid != now.st_gid) r.method = DOS_REPLACE_IN_PLACE;
            }
            if (r.method == DOS_REPLACE_IN_PLACE && !may_rewrite_in_place(held, f.shown, problem)) {
                ::close(held);
                return false;
            }
            r.target_fd = std::exchange(held, -1);  // the replacement holds it now
            r.state = ST_PREPARED;
            if (!dos_replace_commit(r)) {
                *problem = dos_last_error_text();
                return false;
            }
            held = hold_target(f.target, f.shown);
            done = held >= 0 && holds_mark(held, mark);
            if (!done) {
                if (held >= 0) ::close(held);
                *problem = f.shown + " does not read back as the journal names it";
                return false;
            }
        }
    }
    if (!done && existed && exists(n.pending)) note += finish_pending(held, f, n.pending, &mark, &done);
    if (!done) {
        if (held >= 0) ::close(held);
        *problem = trimmed(note + f.shown + " is not written: its new contents are no longer there");
        return false;
    }
    // The target holds the new contents: what is left beside it is spare.
    if (exists(n.temp)) ::unlink(n.temp.c_str());
    if (exists(n.pending)) {
        std::string bytes, contents;
        if (read_text(n.pending, &bytes, f.shown) && pending_contents(bytes, &mark, &contents))
            ::unlink(n.pending.c_str());
        else
            note += set_aside(n.pending, f.shown + ".$IP", "it does not hold a complete save");
    }
    if (exists_opt(n.partial_copy)) ::unlink(n.partial_copy.c_str());
    if (exists_opt(n.second_name)) note += settle_second_name(f, n.second_name);
    if (held >= 0) ::close(held);
    *problem = trimmed(note);
    return true;
}

}  // namespace dosfs_detail

bool dos_replace_resume(const std::string& path, const std::string& temp_path, const std::string& backup_path) {
    journal_file f;
    f.shown = path;
    f.shown_backup = backup_path;
    bool existed = false;
    struct stat st {};
    if (!find_target(path, &f.target, &existed, &st)) return false;
    if (!backup_path.empty()) {
        resolved_path bp;
        if (!resolve(backup_path, &bp)) return false;
        f.backup = bp.host;
    }
    if (temp_path != sibling(f.target, ".$$$")) {
        set_error(DOS_ERR_ACCESS_DENIED, "cannot resume " + path + ": " + temp_path + " is not its temporary");
        return false;
    }
    std::string bytes;
    if (!exists(temp_path)) {
        // Committed already (an interrupted rewrite in place is finished by
        // the clean-up).
        dos_replace_recover(path, backup_path);
        return true;
    }
    if (!read_text(temp_path, &bytes, path)) return false;
    std::string problem;
    if (!replace_resume_file(f, mark_of(bytes), &problem)) {
        set_error(DOS_ERR_WRITE_FAULT, problem);
        return false;
    }
    return true;
}

std::string dos_replace_recover(const std::string& path, const std::string& backup_path) {
    const int saved_err = dos_last_error();
    const std::string saved_text = dos_last_error_text();
    journal_file f;
    f.shown = path;
    f.shown_backup = backup_path;
    bool existed = false;
    struct stat st {};
    resolved_path bp;
    std::string note;
    if (find_target(path, &f.target, &existed, &st) && existed &&
        (backup_path.empty() || resolve(backup_path, &bp))) {
        if (!backup_path.empty()) f.backup = bp.host;
        note = recover_file(f);
    }
    restore_error(saved_err, saved_text);
    return note;
}

bool dos_replace_file(const std::string& path, const void* data, size_t size, const std::string& backup_path,
                      unsigned flags) {
    dos_replacement r;
    return dos_replace_begin(r, path, backup_path, flags) && dos_replace_write(r, data, size) &&
           dos_replace_finish(r) && dos_replace_commit(r);
}

namespace dosfs_detail {

uint64_t content_hash(uint64_t hash, const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

content_mark mark_of(const std::string& bytes) {
    return {bytes.size(), content_hash(CONTENT_HASH_START, bytes.data(), bytes.size())};
}

}  // namespace dosfs_detail

void dos_ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

void dos_test_replace_stop_at(int step_number) { stop_at_step = step_number > 0 ? step_number : 0; }

int dos_test_replace_steps() { return step_count; }

void dos_test_write_failure_errno(int err) { simulated_errno = err; }

void dos_test_replace_no_chown(bool on) { chown_forbidden = on; }
