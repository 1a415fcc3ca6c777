// SPDX-License-Identifier: MIT
// Errors, the drive map, DOS path translation and DOS wildcards.
#include "dosfs/dosfs.h"
#include "dosfs/dosfs_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace dosfs_detail {

namespace {

// Error state is per thread, so each thread reads back the error of its own last call.
thread_local int last_error = DOS_OK;
thread_local std::string last_error_text;
// The last DOS_ERR_ACCESS_DENIED came from another program holding the file.
thread_local bool last_error_held = false;

const char* const drive_variable = "BRINDLE_DRIVES";

bool is_separator(char c) { return c == '\\' || c == '/'; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Only ASCII letters are folded; every other byte must match exactly. The strings must also end
// together, so "ab" does not match "abc".
bool same_ignoring_case(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return i == a.size() && b[i] == '\0';
}

// Strips only spaces and tabs at both ends.
std::string trim(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    return s.substr(begin, end - begin);
}

struct drive_entry {
    char letter;  // upper case
    std::string root;
};

// The entries of BRINDLE_DRIVES ("C=/srv/bbs/c;D=/mnt/d"), read at every
// call so a change takes effect at once. Entries that are not a letter, '='
// and a directory are skipped; the first entry of a letter counts.
std::vector<drive_entry> drive_map() {
    std::vector<drive_entry> drives;
    const char* value = std::getenv(drive_variable);
    if (value == nullptr) return drives;
    const std::string map = value;
    size_t start = 0;
    // Using <= also takes the text after the last ';'. An empty entry after a trailing ';' has no
    // '=' and is skipped.
    while (start <= map.size()) {
        size_t end = map.find(';', start);
        if (end == std::string::npos) end = map.size();
        const std::string entry = trim(map.substr(start, end - start));
        start = end + 1;
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(entry.substr(0, eq));
        std::string path = trim(entry.substr(eq + 1));
        if (key.size() != 1 || path.empty()) continue;
        const char letter = ascii_upper(key[0]);
        if (letter < 'A' || letter > 'Z') continue;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        drives.push_back({letter, path});
    }
    return drives;
}

// The loop returns on the first entry for the letter, so later duplicates never count. On failure
// the error text names the variable and says when it is not set at all.
bool drive_root(char letter, const std::string& dos_path, std::string* root) {
    const char upper = ascii_upper(letter);
    for (const drive_entry& d : drive_map()) {
        if (d.letter == upper) {
            *root = d.root;
            return true;
        }
    }
    std::string text = "drive ";
    text += upper;
    text += ": is not mapped in ";
    text += drive_variable;
    if (std::getenv(drive_variable) == nullptr) text += " (the variable is not set)";
    text += " (path " + dos_path + ")";
    set_error(DOS_ERR_INVALID_DRIVE, text);
    return false;
}

// An empty dir stands for the working directory and yields the bare name.
std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// lstat, so a dangling link still counts as an existing name.
bool entry_exists(const std::string& host) {
    struct stat st;
    return ::lstat(host.c_str(), &st) == 0;
}

// Finds `name` in the host directory `dir` without regard to case. The exact
// name wins; among several other matches the smallest name (byte order) is
// taken, so the choice does not depend on the directory's order.
bool find_component(const std::string& dir, const std::string& name, std::string* found) {
    // The exact spelling is tried with one lstat before reading the whole directory.
    if (entry_exists(join(dir, name))) {
        *found = name;
        return true;
    }
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return false;
    bool any = false;
    while (const dirent* e = ::readdir(d)) {
        if (!same_ignoring_case(name, e->d_name)) continue;
        // For "readme" with "ReadMe" and "README" present, "README" wins, since 'E' sorts before
        // 'e' in byte order.
        if (!any || std::strcmp(e->d_name, found->c_str()) < 0) *found = e->d_name;
        any = true;
    }
    ::closedir(d);
    return any;
}

}  // namespace

// Every plain error clears the held flag; only set_held_error sets it again.
void set_error(int dos_err, const std::string& text) {
    last_error = dos_err;
    last_error_text = text;
    last_error_held = false;
}

void set_held_error(const std::string& text) {
    set_error(DOS_ERR_ACCESS_DENIED, text);
    last_error_held = true;
}

// Builds a message naming the entry that refuses access, with its owner, mode and the effective
// uid. A relative host path is made absolute against the working directory so the walk below has
// whole prefixes.
std::string permission_denied_text(const std::string& dos_path, const std::string& host) {
    std::string absolute = host;
    if (absolute.empty() || absolute[0] != '/') {
        std::vector<char> buf(4096);
        if (::getcwd(buf.data(), buf.size()) != nullptr)
            absolute = std::filesystem::path(std::string(buf.data()) + "/" + absolute).lexically_normal().string();
    }
    // The refusing entry: the file itself when it can be seen, otherwise the
    // first directory on the way to it that may not be searched.
    struct stat st;
    std::string refusing;
    // When the file itself can be stat'ed, it is the refusing entry. It is shown as the DOS path
    // when the host path was already absolute, otherwise as the absolute host path.
    if (::stat(host.c_str(), &st) == 0) {
        refusing = absolute == host ? dos_display_path(dos_path) : absolute;
    } else {
        // Walks each prefix, e.g. /srv, /srv/bbs, /srv/bbs/c. It stops at the first directory the
        // effective user may not search, whose stat is left in st for the message. A prefix that
        // cannot be stat'ed ends the walk.
        for (size_t slash = absolute.find('/', 1); ; slash = absolute.find('/', slash + 1)) {
            const std::string dir = slash == std::string::npos ? absolute : absolute.substr(0, slash);
            if (::stat(dir.c_str(), &st) != 0) break;
            if (S_ISDIR(st.st_mode) && ::faccessat(AT_FDCWD, dir.c_str(), X_OK, AT_EACCESS) != 0) {
                refusing = dir;
                break;
            }
            if (slash == std::string::npos) break;
        }
        // No refusing directory was found, so there is no owner or mode to show.
        if (refusing.empty()) return "Permission denied: " + dos_display_path(dos_path);
    }
    // When the uid has no user entry, the number is shown instead of a name.
    const struct passwd* owner = ::getpwuid(st.st_uid);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    return "Permission denied: " + refusing + " (owner " +
           (owner ? std::string(owner->pw_name) : std::to_string(st.st_uid)) + ", mode " + mode +
           "; you are uid " + std::to_string(::geteuid()) + ")";
}

// Unlisted errno values take the caller's fallback, chosen per operation. For example, an EIO
// while flushing a directory becomes DOS_ERR_WRITE_FAULT there.
int dos_error_from_errno(int err, int fallback) {
    switch (err) {
    case ENOENT: return DOS_ERR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DOS_ERR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY:
    case EAGAIN: return DOS_ERR_ACCESS_DENIED;
    case EEXIST: return DOS_ERR_FILE_EXISTS;
    case EMFILE:
    case ENFILE: return DOS_ERR_TOO_MANY_OPEN;
    case ENOMEM: return DOS_ERR_NO_MEMORY;
    case EBADF: return DOS_ERR_INVALID_HANDLE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DOS_ERR_DISK_FULL;
    case EINVAL: return DOS_ERR_INVALID_FUNCTION;
    default: return fallback;
    }
}

// An empty dos_path leaves the path out of the text, as dos_getcwd needs.
void set_errno_error(int err, int fallback, const std::string& what, const std::string& dos_path) {
    std::string text = what;
    if (!dos_path.empty()) text += " " + dos_display_path(dos_path);
    text += ": ";
    text += std::strerror(err);
    set_error(dos_error_from_errno(err, fallback), text);
}

// Fails only on an empty path, a NUL, an unmapped drive or a UNC path; the target need not exist.
// With match_last false, the last component keeps its given spelling and is not looked up.
bool resolve(const std::string& dos_path, resolved_path* out, bool match_last) {
    if (dos_path.empty()) {
        set_error(DOS_ERR_PATH_NOT_FOUND, "empty path");
        return false;
    }
    // A NUL would cut the path short when handed to the host as a C string.
    if (dos_path.find('\0') != std::string::npos) {
        set_error(DOS_ERR_PATH_NOT_FOUND, "path holds a NUL character: " + dos_display_path(dos_path).substr(0, dos_path.find('\0')));
        return false;
    }

    // Where the path starts: a mapped drive root, the host root, or the
    // current directory. ".." never climbs above a drive or host root.
    std::string base;
    size_t pos = 0;
    bool rooted = true;
    if (dos_path.size() >= 2 && dos_path[1] == ':' &&
        ((dos_path[0] >= 'A' && dos_path[0] <= 'Z') || (dos_path[0] >= 'a' && dos_path[0] <= 'z'))) {
        // After a drive letter the path always starts at the drive root, so "C:FILE" and "C:\FILE"
        // name the same host entry.
        if (!drive_root(dos_path[0], dos_path, &base)) return false;
        pos = 2;
    } else if (is_separator(dos_path[0])) {
        // "\\server\share" paths have no host translation.
        if (dos_path.size() >= 2 && is_separator(dos_path[1])) {
            set_error(DOS_ERR_PATH_NOT_FOUND, "network (UNC) paths are not supported: " + dos_display_path(dos_path));
            return false;
        }
        base = "/";
    } else {
        rooted = false;
    }

    std::vector<std::string> names;
    while (pos < dos_path.size()) {
        while (pos < dos_path.size() && is_separator(dos_path[pos])) ++pos;
        size_t end = pos;
        while (end < dos_path.size() && !is_separator(dos_path[end])) ++end;
        if (end == pos) break;
        const std::string name = dos_path.substr(pos, end - pos);
        pos = end;
        if (name == ".") continue;
        // "C:\A\..\..\B" gives {B}: the second ".." finds nothing to pop in a rooted path and is
        // dropped. A relative "..\..\B" keeps {"..", "..", "B"}, because there ".." may climb out
        // of the working directory.
        if (name == "..") {
            if (!names.empty() && names.back() != "..")
                names.pop_back();
            else if (!rooted)
                names.push_back(name);
            continue;
        }
        names.push_back(name);
    }

    // Match each existing component without regard to case; from the first
    // missing one on, the names stay as given.
    std::string host = base;
    std::string parent;
    bool chain_exists = true;
    bool parent_exists = true;
    // chain_exists turns false at the first component not found and stays false. parent_exists
    // records whether the last component's directory was found.
    for (size_t i = 0; i < names.size(); ++i) {
        parent = host;
        parent_exists = chain_exists;
        std::string actual = names[i];
        const bool last = i + 1 == names.size();
        // ".." survives only at the front of a relative path and is joined as is.
        if (chain_exists && names[i] != ".." && (match_last || !last)) {
            if (!find_component(host, names[i], &actual)) {
                chain_exists = false;
                actual = names[i];
            }
        }
        host = join(host, actual);
    }
    // A relative path that reduced to nothing, such as "." or "A\..", names the working directory.
    if (host.empty()) host = ".";

    out->host = host;
    // host_parent is empty only when there are no components; a one-component relative path gets
    // ".".
    out->host_parent = names.empty() ? std::string() : (parent.empty() ? std::string(".") : parent);
    out->given_last = names.empty() ? std::string() : names.back();
    out->parent_exists = names.empty() ? true : parent_exists;
    // Read from the original text, so "C:\BBS\" is true even though BBS is the last name.
    out->trailing_separator = is_separator(dos_path.back());
    return true;
}

}  // namespace dosfs_detail

using namespace dosfs_detail;

// Paths with a drive letter, or with no forward slash, come back untouched. Otherwise backslashes
// become slashes, so a host-style "/srv\x" shows as "/srv/x".
std::string dos_display_path(const std::string& path) {
    const bool drive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
    if (drive || path.find('/') == std::string::npos) return path;
    std::string shown = path;
    for (char& c : shown)
        if (c == '\\') c = '/';
    return shown;
}

int dos_last_error() { return last_error; }

// The held flag counts only while the last error is still access denied.
bool dos_last_error_held() { return last_error == DOS_ERR_ACCESS_DENIED && last_error_held; }

const std::string& dos_last_error_text() { return last_error_text; }

void dos_clear_error() { set_error(DOS_OK, std::string()); }

// Translates the path without requiring the target to exist.
bool dos_host_path(const std::string& dos_path, std::string* host_path) {
    resolved_path r;
    if (!resolve(dos_path, &r)) return false;
    *host_path = r.host;
    return true;
}

bool dos_getcwd(std::string* dos_path) {
    std::vector<char> buf(4096);
    // On ERANGE the buffer is doubled, up to about 1 MiB.
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1u << 20)) {
            set_errno_error(errno, DOS_ERR_PATH_NOT_FOUND, "cannot get the current directory", "");
            return false;
        }
        buf.resize(buf.size() * 2);
    }
    const std::string cwd = buf.data();

    // The drive whose root holds the current directory most closely.
    std::string best_rest;
    char best_letter = 0;
    size_t best_length = 0;
    // Each drive root is made canonical with realpath; roots that do not exist are skipped. A root
    // matches on a whole-component prefix, and the longest root wins. With C=/srv, D=/srv/d and
    // cwd /srv/d/x, D wins and the result is "D:\x".
    for (const drive_entry& d : drive_map()) {
        char* real = ::realpath(d.root.c_str(), nullptr);
        if (real == nullptr) continue;
        std::string root = real;
        std::free(real);
        // A root of "/" becomes empty so that every absolute cwd matches it, with the rest keeping
        // its leading slash.
        if (root == "/") root.clear();
        const bool inside = cwd == root || (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
                                            cwd[root.size()] == '/');
        if (inside && (best_letter == 0 || root.size() > best_length)) {
            best_letter = d.letter;
            best_length = root.size();
            best_rest = cwd.substr(root.size());
        }
    }
    std::string out;
    if (best_letter != 0) {
        out = std::string(1, best_letter) + ":";
        // The drive root itself gives "C:\".
        out += best_rest.empty() ? "/" : best_rest;
    } else {
        // Outside every drive, the host path comes back with its slashes turned to backslashes and
        // no drive letter.
        out = cwd;
    }
    for (char& c : out)
        if (c == '/') c = '\\';
    *dos_path = out;
    return true;
}

int dos_chdir(const std::string& path) {
    resolved_path r;
    if (!resolve(path, &r)) return -1;
    if (::chdir(r.host.c_str()) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            set_error(DOS_ERR_PATH_NOT_FOUND, "cannot change to directory " + dos_display_path(path) + ": it does not exist");
        else
            set_errno_error(err, DOS_ERR_ACCESS_DENIED, "cannot change to directory", path);
        return -1;
    }
    return 0;
}

// ---- Wildcards -----------------------------------------------------------

namespace {

// True when, from i up to the next '.' or the end, the pattern holds only '?'; those may then
// match nothing.
bool only_question_marks_to_part_end(const std::string& p, size_t i) {
    for (; i < p.size() && p[i] != '.'; ++i)
        if (p[i] != '?') return false;
    return true;
}

// Matches pattern p from pi against name n from ni. `failed` remembers the
// positions already known not to match, so patterns with many '*' stay fast.
struct matcher {
    const std::string& p;
    const std::string& n;
    // One flag for each pair of positions, (|p|+1) by (|n|+1), indexed as pi*(|n|+1)+ni.
    std::vector<bool> failed;

    matcher(const std::string& pattern, const std::string& name)
        : p(pattern), n(name), failed((pattern.size() + 1) * (name.size() + 1), false) {}

    // Only failures are remembered, since any success ends the whole search.
    bool match(size_t pi, size_t ni) {
        const size_t key = pi * (n.size() + 1) + ni;
        if (failed[key]) return false;
        const bool ok = match_here(pi, ni);
        if (!ok) failed[key] = true;
        return ok;
    }

    bool match_here(size_t pi, size_t ni) {
        if (pi == p.size()) return ni == n.size();
        const char pc = p[pi];
        // '*' tries every split, starting with the empty one.
        if (pc == '*') {
            for (size_t k = ni; k <= n.size(); ++k)
                if (match(pi + 1, k)) return true;
            return false;
        }
        if (pc == '?') {
            // A '?' takes any one character; the '?'s that end a name part
            // may also take none ("FILE????.???" matches "FILE.TXT").
            if (ni < n.size() && match(pi + 1, ni + 1)) return true;
            return only_question_marks_to_part_end(p, pi) && match(pi + 1, ni);
        }
        // A literal character matches ASCII letters without regard to case; other bytes must be
        // equal.
        if (ni >= n.size() || ascii_upper(pc) != ascii_upper(n[ni])) return false;
        return match(pi + 1, ni + 1);
    }
};

}  // namespace

bool dos_wildcard_match(const std::string& pattern, const std::string& name) {
    // Host names are at most 255 bytes; a longer pattern is not a name pattern.
    if (pattern.size() > 1024 || name.size() > 1024) return false;
    if (matcher(pattern, name).match(0, 0)) return true;
    // A name without an extension matches as if it ended in a dot, so "*.*"
    // and "README.*" find "README", and "*." finds only such names.
    if (name.find('.') == std::string::npos) {
        const std::string dotted = name + ".";
        return matcher(pattern, dotted).match(0, 0);
    }
    return false;
}
