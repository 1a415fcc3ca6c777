// SPDX-License-Identifier: MIT
// Putting an extracted file set in place (see placing.h).
#include "installer/placing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dosfs/dosfs.h"
#include "dosfs/dosfs_journal.h"
#include "dosfs/dosfs_replace.h"
#include "installer/lzh_check.h"

namespace {

constexpr uint8_t ALL_ENTRIES = DOS_A_SUBDIR | DOS_A_HIDDEN | DOS_A_SYSTEM;

struct staged_entry {
    std::string rel;  // relative to the staging directory, '\' between components
    bool is_dir = false;
};

// Every entry under dir, a directory before its contents.
void list_tree(const std::string& dir, const std::string& rel, std::vector<staged_entry>* out) {
    dos_find f;
    for (int rc = dos_find_first(dir + rel + "*", ALL_ENTRIES, &f); rc == 0; rc = dos_find_next(&f)) {
        const bool is_dir = (f.attrib & DOS_A_SUBDIR) != 0;
        out->push_back({rel + f.name, is_dir});
        if (is_dir) list_tree(dir, rel + f.name + "\\", out);
    }
}

std::string parent_of(const std::string& path) {
    const size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? "" : path.substr(0, sep + 1);
}

// Makes every missing directory of path below base (which exists), each
// given to the tree's owner.
bool make_dirs_below(const std::string& base, const std::string& path, const tree_owner& owner) {
    for (size_t at = base.size(); at < path.size(); ++at) {
        if (path[at] != '\\' && path[at] != '/') continue;
        const std::string dir = path.substr(0, at);
        const int attr = dos_get_attr(dir);
        if (attr >= 0 && (attr & DOS_A_SUBDIR)) continue;
        if (dos_mkdir(dir) != 0) return false;
        give_to_owner(owner, dir);
    }
    return true;
}

// The host file's status (links not followed); false when it has none.
bool host_status(const std::string& dos_path, struct stat* st) {
    std::string host;
    return dos_host_path(dos_path, &host) && ::lstat(host.c_str(), st) == 0;
}

// After a staged file replaced an existing one (which kept its owner and
// mode): the program bits of the staged file are added wherever the file
// may be read, and the file gets the staged file's time. A link is left as
// it is.
void carry_mode_and_time(const std::string& staged, const std::string& to) {
    struct stat from {}, now {};
    std::string host;
    if (!host_status(staged, &from) || !dos_host_path(to, &host) || ::lstat(host.c_str(), &now) != 0 ||
        !S_ISREG(now.st_mode))
        return;
    const mode_t old_mode = now.st_mode & 07777;
    const mode_t exec = from.st_mode & 0111 & ((old_mode & 0444) >> 2);
    if ((old_mode | exec) != old_mode) ::chmod(host.c_str(), old_mode | exec);
    const struct timespec times[2] = {from.st_mtim, from.st_mtim};
    ::utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Copies the staged file into a prepared replacement.
bool write_staged(dos_replacement& r, const std::string& staged) {
    const int h = dos_open(staged, DOS_O_RDONLY, DOS_SH_DENY_WRITE);
    if (h < 0) return false;
    std::vector<char> buf(1 << 20);
    long n;
    bool ok = true;
    while (ok && (n = dos_read(h, buf.data(), buf.size())) > 0) ok = dos_replace_write(r, buf.data(), size_t(n));
    if (ok && n < 0) ok = false;
    dos_close(h);
    return ok;
}

// A directory made in place of a staged one gets its permission bits, and
// later its time.
void give_new_dir_its_mode(const std::string& staged, const std::string& to) {
    struct stat from {};
    std::string host;
    if (host_status(staged, &from) && dos_host_path(to, &host)) ::chmod(host.c_str(), from.st_mode & 0777);
}

struct new_dir {
    std::string to;
    struct timespec time;  // the staged directory's, before its files were moved out
};

void give_new_dir_its_time(const new_dir& d) {
    std::string host;
    if (!dos_host_path(d.to, &host)) return;
    const struct timespec times[2] = {d.time, d.time};
    ::utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

bool is_user_data(const std::string& relative) {
    const std::string path = upper(relative);
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    if (parts.empty()) return false;
    const std::string& name = parts.back();
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // The data directory: message bases, users, their message pointers, logs.
    if (parts.size() > 1 && parts[0] == "DATA") return true;
    // Message bases and logs wherever they lie.
    for (const char* e : {"XHD", "XDT", "XID", "XDA", "XHA", "XCH", "LOG"})
        if (ext == e) return true;
    // What the doors keep of their callers.
    return parts.size() > 2 && parts[0] == "XTRN" && ext == "DAT";
}

namespace {

// Deeper than this, a tree is not walked (each level holds a handle).
constexpr int MAX_DEPTH = 128;

std::string host_or_empty(const std::string& dos_path) {
    std::string host;
    if (!dos_host_path(dos_path, &host)) return "";
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    return host;
}

// The names in the directory open as fd.
std::vector<std::string> names_in(int fd) {
    std::vector<std::string> names;
    const int copy = ::dup(fd);
    if (copy < 0) return names;
    DIR* d = ::fdopendir(copy);
    if (d == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

// Opens the directory `name` in parent, never through a link. -1 when it
// is not a directory (a link, a file) or cannot be opened.
int open_dir_at(int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

struct removal {
    std::string what;  // the first thing that stayed, and why
    void failed(const std::string& path, int error) {
        if (what.empty()) what = path + ": " + std::strerror(error);
    }
};

// Removes `name` in parent: a directory with its contents, anything else
// (a link too) by its own name.
bool remove_at(int parent, const std::string& name, const std::string& shown, int depth, removal& r) {
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        r.failed(shown, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return true;
        r.failed(shown, errno);
        return false;
    }
    if (depth > MAX_DEPTH) {
        r.failed(shown, ELOOP);
        return false;
    }
    const int fd = open_dir_at(parent, name.c_str());
    if (fd < 0) {
        // Put in place of the directory since it was looked at: removed as
        // what it is now.
        if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(parent, name.c_str(), 0) == 0) return true;
        r.failed(shown, errno);
        return false;
    }
    // A directory of ours that we may not write in (an archive may give
    // one such a mode) is opened up to be emptied.
    struct stat dir_st {};
    if (::fstat(fd, &dir_st) == 0 && dir_st.st_uid == ::geteuid() && (dir_st.st_mode & 0700) != 0700)
        ::fchmod(fd, (dir_st.st_mode & 07777) | 0700);
    bool ok = true;
    for (const std::string& entry : names_in(fd)) ok = remove_at(fd, entry, shown + "/" + entry, depth + 1, r) && ok;
    ::close(fd);
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        r.failed(shown, errno);
        return false;
    }
    return ok;
}

// Splits a host path into its directory and its last name.
void split_host(const std::string& host, std::string* dir, std::string* name) {
    const size_t slash = host.find_last_of('/');
    *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    *name = slash == std::string::npos ? host : host.substr(slash + 1);
}

}  // namespace

bool remove_tree(const std::string& dir, std::string* why) {
    const std::string host = host_or_empty(dir);
    if (host.empty()) {
        if (why) *why = dos_last_error_text();
        return false;
    }
    std::string parent_path, name;
    split_host(host, &parent_path, &name);
    const int parent = ::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        const int error = errno;
        if (why) *why = parent_path + ": " + std::strerror(error);
        return error == ENOENT;
    }
    removal r;
    const bool ok = remove_at(parent, name, host, 0, r);
    ::close(parent);
    if (!ok && why) *why = r.what;
    return ok;
}

// ---- The tree's owner ------------------------------------------------------------

tree_owner owner_of_tree(const std::string& target) {
    tree_owner owner;
    const std::string host = host_or_empty(target);
    struct stat st {};
    if (host.empty() || ::geteuid() != 0 || ::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return owner;
    if (st.st_uid == ::geteuid()) return owner;
    char* real = ::realpath(host.c_str(), nullptr);
    if (real == nullptr) return owner;
    owner.host_target = real;
    std::free(real);
    owner.change = true;
    owner.uid = st.st_uid;
    owner.gid = st.st_gid;
    return owner;
}

namespace {

// Opens the directory that holds `path` (a DOS path inside the target),
// walking down from the target without following a link; *name is the
// last component. -1 when the path does not lie inside the target or a
// component is not a directory.
int open_parent_below_target(const tree_owner& owner, const std::string& path, std::string* name) {
    const std::string host = host_or_empty(path);
    char* real_parent = nullptr;
    std::string parent_path;
    split_host(host, &parent_path, name);
    real_parent = ::realpath(parent_path.c_str(), nullptr);
    if (real_parent == nullptr) return -1;
    std::string below = real_parent;
    std::free(real_parent);
    const std::string& top = owner.host_target;
    if (below.compare(0, top.size(), top) != 0 || (below.size() > top.size() && below[top.size()] != '/')) return -1;
    below.erase(0, top.size());
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t at = 0;
    while (fd >= 0 && at < below.size()) {
        const size_t end = below.find('/', at + 1);
        const std::string part = below.substr(at + 1, (end == std::string::npos ? below.size() : end) - at - 1);
        at = end == std::string::npos ? below.size() : end;
        if (part.empty()) continue;
        const int next = open_dir_at(fd, part.c_str());
        ::close(fd);
        fd = next;
    }
    return fd;
}

// Gives `name` in parent to the owner when the caller made it.
bool give_at(const tree_owner& owner, int parent, const char* name) {
    struct stat st {};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (st.st_uid != ::geteuid()) return true;
    return ::fchownat(parent, name, owner.uid, owner.gid, AT_SYMLINK_NOFOLLOW) == 0;
}

bool give_contents(const tree_owner& owner, int fd, int depth) {
    bool ok = true;
    for (const std::string& entry : names_in(fd)) {
        ok = give_at(owner, fd, entry.c_str()) && ok;
        if (depth >= MAX_DEPTH) continue;
        const int sub = open_dir_at(fd, entry.c_str());
        if (sub < 0) continue;  // not a directory (or a link to one)
        ok = give_contents(owner, sub, depth + 1) && ok;
        ::close(sub);
    }
    return ok;
}

}  // namespace

bool give_to_owner(const tree_owner& owner, const std::string& path) {
    if (!owner.change) return true;
    std::string name;
    const int parent = open_parent_below_target(owner, path, &name);
    if (parent < 0) return false;
    const bool ok = give_at(owner, parent, name.c_str());
    ::close(parent);
    return ok;
}

bool give_tree_to_owner(const tree_owner& owner, const std::string& dir) {
    if (!owner.change) return true;
    std::string name;
    const int parent = open_parent_below_target(owner, dir, &name);
    if (parent < 0) return false;
    bool ok = give_at(owner, parent, name.c_str());
    const int fd = open_dir_at(parent, name.c_str());
    ::close(parent);
    if (fd < 0) return false;
    ok = give_contents(owner, fd, 1) && ok;
    ::close(fd);
    return ok;
}

namespace {

struct prepared_file {
    std::string to, staged, backup;
};

// Prepares every file, then commits them all. False with p.problem set;
// nothing is replaced when a preparation fails.
bool replace_all(placing& p, const std::vector<prepared_file>& round) {
    dos_replace_set journal;
    if (!p.journal_dir.empty()) {
        std::vector<dos_set_file> files;
        for (const prepared_file& f : round) files.push_back({f.to, f.backup});
        if (!dos_set_begin(journal, p.journal_dir, files)) {
            p.problem = dos_last_error_text();
            return false;
        }
    }
    std::vector<dos_replacement> replacements;
    for (size_t i = 0; i < round.size(); ++i) {
        const prepared_file& f = round[i];
        if (!f.backup.empty() && !make_dirs_below(p.target, parent_of(f.backup), p.owner)) {
            p.problem = "cannot make the folder for the copies " + printable_name(p.backup_dir) + ": " +
                        dos_last_error_text();
            return false;
        }
        dos_replacement r;
        if (!dos_replace_begin(r, f.to, f.backup, 0) || !write_staged(r, f.staged) || !dos_replace_finish(r)) {
            p.problem = dos_last_error_text();
            return false;  // every replacement prepared so far is abandoned
        }
        if (p.journal_dir.empty())
            replacements.push_back(std::move(r));
        else
            dos_set_prepared(journal, i, std::move(r));
    }
    // Everything is prepared: now the files change.
    if (!p.journal_dir.empty()) {
        if (!dos_set_commit(journal)) {
            p.problem = dos_last_error_text();
            return false;
        }
    } else {
        for (dos_replacement& r : replacements) {
            if (!dos_replace_commit(r)) {
                p.problem = dos_last_error_text();
                return false;
            }
        }
    }
    for (const prepared_file& f : round) carry_mode_and_time(f.staged, f.to);
    p.replaced += static_cast<int>(round.size());
    if (p.keep_copies) p.copies_kept += static_cast<int>(round.size());
    return true;
}

}  // namespace

bool place_extracted(placing& p) {
    std::vector<staged_entry> entries;
    list_tree(p.staging, "", &entries);
    const std::string below_target =
        p.dest.compare(0, p.target.size(), p.target) == 0 ? p.dest.substr(p.target.size()) : "";

    // The replacements of existing files: all prepared before any is
    // committed.
    std::vector<prepared_file> replacements;
    struct new_file {
        std::string from, to;
    };
    std::vector<new_file> new_files;
    std::vector<new_dir> new_dirs;
    for (const staged_entry& e : entries) {
        const std::string to = p.dest + e.rel;
        const int attr = dos_get_attr(to);
        if (e.is_dir) {
            if (attr >= 0 && (attr & DOS_A_SUBDIR)) continue;
            if (attr >= 0 || dos_mkdir(to) != 0) {
                p.problem = "cannot make the directory " + printable_name(to) +
                            (attr >= 0 ? ": a file of that name is in the way" : ": " + dos_last_error_text());
                return false;
            }
            give_new_dir_its_mode(p.staging + e.rel, to);
            give_to_owner(p.owner, to);
            struct stat staged {};
            if (host_status(p.staging + e.rel, &staged)) new_dirs.push_back({to, staged.st_mtim});
            continue;
        }
        if (attr < 0) {
            new_files.push_back({p.staging + e.rel, to});
            continue;
        }
        if (attr & DOS_A_SUBDIR) {
            p.problem = "cannot replace " + printable_name(to) + ": it is a directory";
            return false;
        }
        const std::string rel_target = below_target + e.rel;
        if (is_user_data(rel_target)) {
            ++p.kept_user_data;
            continue;
        }
        replacements.push_back({to, p.staging + e.rel, p.keep_copies ? p.backup_dir + rel_target : ""});
    }
    if (!replacements.empty() && !replace_all(p, replacements)) return false;
    for (const new_file& f : new_files) {
        if (dos_rename(f.from, f.to) != 0) {
            p.problem = "cannot move " + printable_name(f.to) + " into place: " + dos_last_error_text();
            return false;
        }
        give_to_owner(p.owner, f.to);
        ++p.placed;
    }
    // The new directories' times, now that their contents are in (the
    // deepest first).
    for (auto it = new_dirs.rbegin(); it != new_dirs.rend(); ++it) give_new_dir_its_time(*it);
    return true;
}
