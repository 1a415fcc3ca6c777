// SPDX-License-Identifier: MIT
// Name operations, attributes and directory search.
#include "dosfs/dosfs.h"
#include "dosfs/dosfs_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

using namespace dosfs_detail;

namespace {

// The file's own name on the host (its last path component).
std::string base_name(const std::string& host) {
    // A host path with no slash is already a bare name and comes back whole.
    const size_t slash = host.find_last_of('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// The result can always be opened as a directory: "/srv/a" gives "/srv", "/a" gives "/", and a
// bare name gives "." (the working directory).
std::string parent_of(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return host.substr(0, slash);
}

// Builds the DOS attribute byte from the host name and stat. Regular files get ARCH, plus RDONLY
// when the owner write bit is clear; only the owner bit counts, so a file writable by its group
// alone still reads as read-only.
uint8_t attributes_of(const std::string& name, const struct stat& st) {
    uint8_t attr = 0;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= DOS_A_HIDDEN;
    if (S_ISDIR(st.st_mode)) {
        attr |= DOS_A_SUBDIR;
    } else if (S_ISREG(st.st_mode)) {
        attr |= DOS_A_ARCH;
        if ((st.st_mode & S_IWUSR) == 0) attr |= DOS_A_RDONLY;
    } else {
        // Devices, pipes and sockets are nothing a DOS program should touch.
        attr |= DOS_A_SYSTEM;
    }
    return attr;
}

// Follows links. A missing or non-regular entry gives false, so the caller goes on and reports the
// host's own error instead.
bool is_read_only_file(const std::string& host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

// ENOENT on a name operation means "path not found" when the directory
// itself is missing, as DOS reports it.
void set_name_error(int err, const char* what, const std::string& path, const resolved_path& r) {
    // parent_exists comes from resolve and is false when a directory on the way was missing. So
    // "C:\NODIR\X" reports path not found, while "C:\DIR\MISSING" goes through the errno mapping,
    // where ENOENT becomes file not found.
    if (err == ENOENT && !r.parent_exists)
        set_error(DOS_ERR_PATH_NOT_FOUND, std::string(what) + " " + dos_display_path(path) + ": the directory does not exist");
    else
        set_errno_error(err, DOS_ERR_ACCESS_DENIED, what, path);
}

// A path with no components, such as "C:\" or "\", has an empty given_last and names no entry that
// could be renamed, deleted or removed; it is refused with the error set.
bool resolve_named(const std::string& path, resolved_path* r, const char* what) {
    if (!resolve(path, r)) return false;
    if (r->given_last.empty()) {
        set_error(DOS_ERR_ACCESS_DENIED, std::string(what) + " " + dos_display_path(path) + ": a root directory");
        return false;
    }
    return true;
}

// Folds ASCII letters to upper case and sorts a shorter common prefix first. Names equal when
// folded fall back to byte order, so the listing does not depend on directory order: "A.TXT" and
// "a.txt" fold equal, then "A.TXT" comes first.
bool name_less(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = (a[i] >= 'a' && a[i] <= 'z') ? a[i] - 32 : static_cast<unsigned char>(a[i]);
        const int cb = (b[i] >= 'a' && b[i] <= 'z') ? b[i] - 32 : static_cast<unsigned char>(b[i]);
        if (ca != cb) return ca < cb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

}  // namespace

// lstat is used so a symbolic link is renamed itself, not its target. Before the host rename, the
// existing target is checked for three cases: the source itself, another hard link to the same
// inode, and a read-only regular file.
int dos_rename(const std::string& from, const std::string& to) {
    resolved_path src, dst;
    if (!resolve_named(from, &src, "cannot rename") || !resolve_named(to, &dst, "cannot rename")) return -1;
    struct stat st_src;
    if (::lstat(src.host.c_str(), &st_src) != 0) {
        set_name_error(errno, "cannot rename", from, src);
        return -1;
    }
    std::string target = dst.host;
    struct stat st_dst;
    if (::lstat(dst.host.c_str(), &st_dst) == 0) {
        // Case-blind matching led the new name back to the source's own entry. When the spelling
        // is identical there is nothing to do; otherwise the file is renamed within its directory
        // to the given spelling, e.g. readme.txt to README.TXT.
        if (dst.host == src.host) {
            // The new name found the file itself: a change of case only.
            if (dst.given_last == base_name(src.host)) return 0;
            target = dst.host_parent + "/" + dst.given_last;
        } else if (st_dst.st_dev == st_src.st_dev && st_dst.st_ino == st_src.st_ino) {
            // Two names of one file: the host's rename would keep both, but
            // the old name must go.
            if (::unlink(src.host.c_str()) != 0) {
                set_name_error(errno, "cannot rename", from + " to " + to, src);
                return -1;
            }
            return 0;
        } else if (S_ISREG(st_dst.st_mode) && (st_dst.st_mode & S_IWUSR) == 0) {
            set_error(DOS_ERR_ACCESS_DENIED, "cannot rename " + dos_display_path(from) + " to " + dos_display_path(to) + ": the target is read-only");
            return -1;
        }
    }
    // The host rename replaces an existing target in one step. Errors go against dst, whose
    // directory is the one still unchecked, since the source was found by lstat.
    if (::rename(src.host.c_str(), target.c_str()) != 0) {
        const int err = errno;
        // The host cannot rename across file systems; this becomes DOS's not-same-device error.
        if (err == EXDEV)
            set_error(DOS_ERR_NOT_SAME_DEVICE, "cannot rename " + dos_display_path(from) + " to " + dos_display_path(to) + ": not on the same disk");
        else
            set_name_error(err, "cannot rename", from + " to " + to, dst);
        return -1;
    }
    return 0;
}

// The entry itself is examined with lstat, but the read-only test follows links. So a link
// pointing to a read-only file is refused even though only the link would be removed.
int dos_delete(const std::string& path) {
    resolved_path r;
    if (!resolve_named(path, &r, "cannot delete")) return -1;
    struct stat st;
    if (::lstat(r.host.c_str(), &st) != 0) {
        set_name_error(errno, "cannot delete", path, r);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        set_error(DOS_ERR_ACCESS_DENIED, "cannot delete " + dos_display_path(path) + ": it is a directory");
        return -1;
    }
    if (is_read_only_file(r.host)) {
        set_error(DOS_ERR_ACCESS_DENIED, "cannot delete " + dos_display_path(path) + ": it is read-only");
        return -1;
    }
    if (::unlink(r.host.c_str()) != 0) {
        set_name_error(errno, "cannot delete", path, r);
        return -1;
    }
    return 0;
}

namespace {

// The 0777 mode is reduced by the process umask. An existing name of any kind gives access denied,
// as DOS reports it, rather than file exists.
int make_host_dir(const std::string& path, const resolved_path& r) {
    if (::mkdir(r.host.c_str(), 0777) != 0) {
        const int err = errno;
        if (err == EEXIST)
            set_error(DOS_ERR_ACCESS_DENIED, "cannot create directory " + dos_display_path(path) + ": the name exists");
        else
            set_name_error(err, "cannot create directory", path, r);
        return -1;
    }
    return 0;
}

}  // namespace

// The last component is matched without regard to case. On a case-sensitive host, "DATA" finds an
// existing "data" and fails because the name exists.
int dos_mkdir(const std::string& path) {
    resolved_path r;
    if (!resolve_named(path, &r, "cannot create directory")) return -1;
    return make_host_dir(path, r);
}

// Resolves with the last component kept as given. Creating "DATA" beside an existing "data"
// therefore makes a second directory instead of failing.
int dos_mkdir_absent(const std::string& path) {
    resolved_path r;
    if (!resolve(path, &r, false)) return -1;
    if (r.given_last.empty()) {
        set_error(DOS_ERR_ACCESS_DENIED, "cannot create directory " + dos_display_path(path) + ": a root directory");
        return -1;
    }
    return make_host_dir(path, r);
}

// A directory that still holds entries fails with ENOTEMPTY, which maps to access denied.
int dos_rmdir(const std::string& path) {
    resolved_path r;
    if (!resolve_named(path, &r, "cannot remove directory")) return -1;
    if (::rmdir(r.host.c_str()) != 0) {
        set_name_error(errno, "cannot remove directory", path, r);
        return -1;
    }
    return 0;
}

int dos_link(const std::string& existing, const std::string& new_name) {
    resolved_path src, dst;
    if (!resolve_named(existing, &src, "cannot link") || !resolve_named(new_name, &dst, "cannot link")) return -1;
    if (::link(src.host.c_str(), dst.host.c_str()) != 0) {
        const int err = errno;
        if (err == EXDEV)
            set_error(DOS_ERR_NOT_SAME_DEVICE, "cannot link " + dos_display_path(existing) + " to " + dos_display_path(new_name) + ": not on the same disk");
        else if (err == ENOENT && src.parent_exists && dst.parent_exists)
            set_error(DOS_ERR_FILE_NOT_FOUND, "cannot link " + dos_display_path(existing) + ": file not found");
        else
            set_name_error(err, "cannot link", existing + " to " + new_name, src.parent_exists ? dst : src);
        return -1;
    }
    return 0;
}

// Flushes the directory that holds the entry, so a rename or creation in it survives a crash. A
// path naming a root flushes the root itself. Opening is retried on EINTR.
int dos_sync_dir(const std::string& path) {
    resolved_path r;
    if (!resolve(path, &r)) return -1;
    // For "C:\BBS\MAIN.CNF" this opens the host directory of BBS; for "C:\" it opens the drive's
    // root.
    const std::string dir = r.given_last.empty() ? r.host : parent_of(r.host);
    int fd;
    do {
        fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            set_error(DOS_ERR_PATH_NOT_FOUND, "cannot flush the directory of " + dos_display_path(path) + ": it does not exist");
        else
            set_errno_error(err, DOS_ERR_PATH_NOT_FOUND, "cannot open the directory of", path);
        return -1;
    }
    const int rc = ::fsync(fd);
    // errno is saved before close, which may overwrite it.
    const int err = errno;
    ::close(fd);
    if (rc != 0) {
        set_errno_error(err, DOS_ERR_WRITE_FAULT, "cannot flush the directory of", path);
        return -1;
    }
    return 0;
}

// ---- Attributes and dates ----------------------------------------------------

int dos_get_attr(const std::string& path) {
    // stat follows links, so a link reports the kind of its target, while the hidden bit comes
    // from the link's own name.
    resolved_path r;
    if (!resolve(path, &r)) return -1;
    struct stat st;
    if (::stat(r.host.c_str(), &st) != 0) {
        set_name_error(errno, "cannot read the attributes of", path, r);
        return -1;
    }
    return attributes_of(base_name(r.host), st);
}

// Only the read-only bit of attr is applied; every other bit is ignored. Setting it clears all
// three write bits, while clearing it restores the owner's bit alone. Anything but a regular file
// is left as it is, and this still returns 0.
int dos_set_attr(const std::string& path, uint8_t attr) {
    resolved_path r;
    if (!resolve(path, &r)) return -1;
    struct stat st;
    if (::stat(r.host.c_str(), &st) != 0) {
        set_name_error(errno, "cannot set the attributes of", path, r);
        return -1;
    }
    // Directories have no read-only state of their own under DOS.
    if (!S_ISREG(st.st_mode)) return 0;
    // 07777 keeps the permission bits together with the setuid, setgid and sticky bits.
    mode_t mode = st.st_mode & 07777;
    if (attr & DOS_A_RDONLY)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    // chmod runs only when the mode really changes. A call that changes nothing therefore does not
    // fail on a file the process does not own.
    if (mode != (st.st_mode & 07777) && ::chmod(r.host.c_str(), mode) != 0) {
        set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot set the attributes of", path);
        return -1;
    }
    return 0;
}

int dos_get_ftime_path(const std::string& path, dos_ftime* out) {
    resolved_path r;
    if (!resolve(path, &r)) return -1;
    struct stat st;
    if (::stat(r.host.c_str(), &st) != 0) {
        set_name_error(errno, "cannot get the date of", path, r);
        return -1;
    }
    *out = ftime_from_time(st.st_mtime);
    return 0;
}

// ---- Directory search ----------------------------------------------------------

int dos_find_first(const std::string& pattern, uint8_t attrib, dos_find* f) {
    // The search state is cleared first, so after a failed call find_next has nothing to return.
    f->pending.clear();
    f->host_dir.clear();
    f->want_attrib = attrib;
    resolved_path r;
    // The last component is the pattern, so it must not be matched as a name against the
    // directory.
    if (!resolve(pattern, &r, false)) return -1;
    // A pattern naming a root or ending in a separator, such as "C:\BBS\", has no name part to
    // match.
    if (r.given_last.empty() || r.trailing_separator) {
        set_error(DOS_ERR_FILE_NOT_FOUND, "no file name in search pattern " + dos_display_path(pattern));
        return -1;
    }
    // The directory part is matched without regard to case like any other
    // path; the last component is the pattern.
    const std::string dir = r.host_parent;
    // All matching names are read and sorted at once, so the later find_next calls walk a fixed
    // snapshot. An entry removed in between is skipped when its stat fails.
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            set_error(DOS_ERR_PATH_NOT_FOUND, "cannot search " + dos_display_path(pattern) + ": the directory does not exist");
        else
            set_errno_error(err, DOS_ERR_PATH_NOT_FOUND, "cannot search", pattern);
        return -1;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (dos_wildcard_match(r.given_last, name)) names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), name_less);
    // find_next takes names from the back.
    f->pending.assign(names.rbegin(), names.rend());
    f->host_dir = dir;
    // find_next applies the attribute filter. When no match passes it, the first call reports file
    // not found, not no more files.
    if (dos_find_next(f) == 0) return 0;
    set_error(DOS_ERR_FILE_NOT_FOUND, "no file matches " + dos_display_path(pattern));
    return -1;
}

int dos_find_next(dos_find* f) {
    // A found entry carrying any of these bits that want_attrib lacks is skipped. With want_attrib
    // 0 only plain files come back; adding DOS_A_SUBDIR lets directories through as well.
    // Read-only and archive never exclude an entry.
    const uint8_t special = DOS_A_HIDDEN | DOS_A_SYSTEM | DOS_A_SUBDIR | DOS_A_VOLUME;
    while (!f->pending.empty()) {
        const std::string name = f->pending.back();
        f->pending.pop_back();
        struct stat st;
        // A host_dir of "/" would otherwise give a double slash.
        const std::string host = f->host_dir == "/" ? "/" + name : f->host_dir + "/" + name;
        if (::stat(host.c_str(), &st) != 0) continue;  // gone, or a dangling link
        const uint8_t attr = attributes_of(name, st);
        if ((attr & special & ~f->want_attrib) != 0) continue;
        f->name = name;
        f->attrib = attr;
        // Sizes above 4 GiB are clamped to 0xFFFFFFFF to fit the 32-bit DOS size.
        f->size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
        f->ftime = ftime_from_time(st.st_mtime);
        return 0;
    }
    set_error(DOS_ERR_NO_MORE_FILES, "no more files");
    return -1;
}

// Checks without creating anything. It returns 0 when the path already is a directory, or when its
// parent is a directory that may be written and searched on a writable file system. It returns -1
// with the error set when the directory cannot be made. It returns 1 when the parent cannot be
// found, so a level above it is still missing.
int dos_check_mkdir(const std::string& path) {
    resolved_path r;
    if (!resolve(path, &r)) return -1;
    struct stat st;
    if (::stat(r.host.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return 0;
        set_error(DOS_ERR_ACCESS_DENIED, "cannot make the directory " + path + ": a file of that name exists");
        return -1;
    }
    const std::string parent = r.host_parent.empty() ? std::string(".") : r.host_parent;
    if (::stat(parent.c_str(), &st) != 0) {
        // ENOTDIR means a file sits where one of the parent's directories should be.
        if (errno == ENOTDIR) {
            set_error(DOS_ERR_PATH_NOT_FOUND, "cannot make the directory " + path + ": a file stands in its path");
            return -1;
        }
        // Any other failure to stat the parent, most often a missing parent, gives 1 and sets no
        // error.
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
        set_error(DOS_ERR_PATH_NOT_FOUND, "cannot make the directory " + path + ": a file stands in its path");
        return -1;
    }
    struct statvfs fs;
    if (::statvfs(parent.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) {
        set_error(DOS_ERR_ACCESS_DENIED, "cannot make the directory " + path + ": the file system is read-only");
        return -1;
    }
    // AT_EACCESS checks with the effective ids, as the later mkdir itself is checked.
    if (::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot make the directory", path);
        return -1;
    }
    return 0;
}
