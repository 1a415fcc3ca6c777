// SPDX-License-Identifier: MIT
// The journal of a set of replacements: written whole (a flushed temporary
// renamed into place), read back by the next program after a crash.
#include "dosfs/dosfs_journal.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "dosfs/dosfs.h"
#include "dosfs/dosfs_internal.h"

using namespace dosfs_detail;

namespace {

constexpr const char* JOURNAL_HEADER = "brindle-journal 2";
constexpr const char* STATE_PREPARE = "prepare";
constexpr const char* STATE_COMMIT = "commit";
// A journal names a set of files in lines of a few dozen bytes; anything
// larger is not one of ours and is never read.
constexpr off_t JOURNAL_LIMIT = 256 * 1024;
// Directories deep below the tree's top; deeper names are not ours.
constexpr size_t MAX_DEPTH = 16;

int stop_at_step = 0;
int steps_taken = 0;

void step() {
    ++steps_taken;
    if (stop_at_step > 0 && steps_taken == stop_at_step) ::_exit(DOS_TEST_STOP_EXIT);
}

std::string journal_path(const std::string& dir) {
    std::string path = dir;
    if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') path += '\\';
    return path + DOS_JOURNAL_NAME;
}

constexpr const char* JOURNAL_TEMP_NAME = "CONFIG.JN$";

std::string parent_of(const std::string& host) {
    const size_t cut = host.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : host.substr(0, cut);
}

std::string last_component(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += size_t(put);
    }
    return true;
}

// One file of a set as the journal names it: paths relative to the top of
// the tree (the directory that holds the control directory), '/' between
// names. The temporary is the writer's own name beside the target.
struct journal_entry {
    std::string target, backup;
    bool marked = false;  // the new contents' size and checksum are known (state commit)
    content_mark mark;
};

std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string journal_text(const char* state, const std::vector<journal_entry>& entries) {
    std::string text = std::string(JOURNAL_HEADER) + "\nstate " + state + "\n";
    for (const journal_entry& e : entries) {
        text += "file\t" + e.target + "\t" + e.backup + "\t";
        text += e.marked ? std::to_string(e.mark.size) + "\t" + hex(e.mark.hash) : std::string("-\t-");
        text += "\n";
    }
    return text + "end\n";
}

// Opens the journal's directory (as the caller names it).
int open_journal_dir(const std::string& dos_journal) {
    std::string host;
    if (!dos_host_path(dos_journal, &host)) return -1;
    const int fd = ::open(parent_of(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) set_errno_error(errno, DOS_ERR_PATH_NOT_FOUND, "cannot open the directory of", dos_journal);
    return fd;
}

// Writes the whole journal through its temporary (made fresh: never one
// somebody left there), flushed, then renamed into place and the directory
// flushed.
bool write_journal(const std::string& dos_journal, const char* state, const std::vector<journal_entry>& entries) {
    const std::string text = journal_text(state, entries);
    if (off_t(text.size()) > JOURNAL_LIMIT) {
        set_error(DOS_ERR_WRITE_FAULT, "cannot write the journal " + dos_journal + ": the set names too many files");
        return false;
    }
    const int dir = open_journal_dir(dos_journal);
    if (dir < 0) {
        set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot write the journal", dos_journal);
        return false;
    }
    bool ok = false;
    if (::unlinkat(dir, JOURNAL_TEMP_NAME, 0) != 0 && errno != ENOENT) {
        set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot write the journal", dos_journal);
    } else {
        const int fd = ::openat(dir, JOURNAL_TEMP_NAME, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot write the journal", dos_journal);
        } else if (!write_all(fd, text) || ::fsync(fd) != 0) {
            set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot write the journal", dos_journal);
            ::close(fd);
            ::unlinkat(dir, JOURNAL_TEMP_NAME, 0);
        } else {
            ::close(fd);
            if (::renameat(dir, JOURNAL_TEMP_NAME, dir, DOS_JOURNAL_NAME) != 0) {
                set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot write the journal", dos_journal);
                ::unlinkat(dir, JOURNAL_TEMP_NAME, 0);
            } else if (::fsync(dir) != 0 && errno != EINVAL) {
                set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot flush the directory of", dos_journal);
            } else {
                ok = true;
            }
        }
    }
    ::close(dir);
    return ok;
}

void remove_journal(const std::string& dos_journal) {
    const int dir = open_journal_dir(dos_journal);
    if (dir < 0) return;
    ::unlinkat(dir, DOS_JOURNAL_NAME, 0);
    ::fsync(dir);
    ::close(dir);
}

// A name of the tree as the journal may give it: plain names below the
// top, no ".", "..", empty or over-long name, not too deep.
bool split_plain(const std::string& path, std::vector<std::string>* names) {
    names->clear();
    if (path.empty() || path.size() > 4096) return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (name.empty() || name == "." || name == ".." || name.size() > 255 ||
            name.find('\0') != std::string::npos)
            return false;
        names->push_back(name);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return names->size() <= MAX_DEPTH;
}

bool parse_mark(const std::string& size, const std::string& hash, content_mark* m) {
    if (size.empty() || size.size() > 20 || hash.size() != 16) return false;
    for (char c : size)
        if (c < '0' || c > '9') return false;
    for (char c : hash)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    m->size = std::strtoull(size.c_str(), nullptr, 10);
    m->hash = std::strtoull(hash.c_str(), nullptr, 16);
    return true;
}

enum parse_result { NOT_A_JOURNAL, JOURNAL_OK, JOURNAL_REFUSED };

// Reads the journal's text. NOT_A_JOURNAL: no journal of this suite at all;
// JOURNAL_REFUSED: ours, but it names something it may not (*why says what).
parse_result parse_journal(const std::string& text, std::string* state, std::vector<journal_entry>* entries,
                           std::string* why) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != JOURNAL_HEADER) return NOT_A_JOURNAL;
    if (!std::getline(in, line) || line.rfind("state ", 0) != 0) return NOT_A_JOURNAL;
    *state = line.substr(6);
    if (*state != STATE_PREPARE && *state != STATE_COMMIT) return NOT_A_JOURNAL;
    while (std::getline(in, line)) {
        if (line == "end") return JOURNAL_OK;
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields.size() != 5 || fields[0] != "file") return NOT_A_JOURNAL;
        journal_entry e;
        e.target = fields[1];
        e.backup = fields[2];
        std::vector<std::string> names, backup_names;
        if (!split_plain(e.target, &names)) {
            *why = "it names " + e.target + ", which is not a file of this tree";
            return JOURNAL_REFUSED;
        }
        if (!e.backup.empty()) {
            // A backup is a ".CNB" file, or a copy of the same name in a
            // folder of copies.
            const bool named_cnb = split_plain(e.backup, &backup_names) && backup_names.back().size() > 4 &&
                                   strcasecmp(backup_names.back().c_str() + backup_names.back().size() - 4, ".CNB") == 0;
            if (backup_names.empty() || (!named_cnb && backup_names.back() != names.back()) ||
                e.backup == e.target) {
                *why = "it names " + e.backup + " as the backup of " + e.target + ", which is not the writer's name for it";
                return JOURNAL_REFUSED;
            }
        }
        if (*state == STATE_COMMIT) {
            if (!parse_mark(fields[3], fields[4], &e.mark)) return NOT_A_JOURNAL;
            e.marked = true;
        }
        entries->push_back(e);
    }
    return NOT_A_JOURNAL;
}

// "MAIN.CNF, MSGS.CNF"; files of one name (the nodes' NODE.CNF) are given
// with their directory.
std::string file_names(const std::vector<journal_entry>& entries) {
    std::multiset<std::string> names;
    for (const journal_entry& e : entries) names.insert(last_component(e.target));
    std::string text;
    for (const journal_entry& e : entries) {
        if (!text.empty()) text += ", ";
        const std::string name = last_component(e.target);
        text += names.count(name) > 1 ? last_component(parent_of(e.target)) + "/" + name : name;
    }
    return text;
}

// The real path of a host path whose last directories may not exist yet:
// the part that exists is resolved (links followed), the rest appended.
bool real_path_of(const std::string& host, std::string* out) {
    std::string head = host, tail;
    for (int i = 0; i < 64; ++i) {
        char* real = ::realpath(head.c_str(), nullptr);
        if (real) {
            *out = std::string(real) + tail;
            std::free(real);
            if (out->size() > 1 && out->back() == '/') out->pop_back();
            return true;
        }
        if (errno != ENOENT || head == "/" || head == ".") return false;
        tail = "/" + last_component(head) + tail;
        head = parent_of(head);
    }
    return false;
}

// The name of a host file relative to the top of the tree, or the absolute
// real path when it lies outside (such a journal is refused at recovery).
std::string tree_name(const std::string& top, const std::string& real) {
    if (top == "/") return real.size() > 1 ? real.substr(1) : real;
    if (real.size() > top.size() + 1 && real.compare(0, top.size(), top) == 0 && real[top.size()] == '/')
        return real.substr(top.size() + 1);
    return real;
}

bool make_absolute(std::string* host, const std::string& dos_path) {
    if (!host->empty() && (*host)[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) {
            set_errno_error(errno, DOS_ERR_PATH_NOT_FOUND, "cannot find the working directory for", dos_path);
            return false;
        }
        *host = std::string(cwd) + "/" + *host;
    }
    return true;
}

bool absolute_host(const std::string& dos_path, std::string* host) {
    return dos_host_path(dos_path, host) && make_absolute(host, dos_path);
}

// The top of the tree: the directory that holds the journal's directory.
bool tree_top(const std::string& dos_journal, std::string* top) {
    std::string host, real;
    if (!absolute_host(dos_journal, &host)) return false;
    if (!real_path_of(parent_of(host), &real)) {
        set_errno_error(errno, DOS_ERR_PATH_NOT_FOUND, "cannot find the directory of", dos_journal);
        return false;
    }
    *top = parent_of(real);
    return true;
}

// Names for the journal: the real file each replacement will write, and its
// backup, relative to the top of the tree.
bool name_in_tree(const std::string& top, const std::string& dos_path, bool follow_links, std::string* name) {
    std::string host, real;
    if (follow_links) {
        bool existed = false;
        if (!replace_find_target(dos_path, &host, &existed)) return false;
    } else if (!absolute_host(dos_path, &host)) {
        return false;
    }
    if (!make_absolute(&host, dos_path)) return false;
    if (!real_path_of(parent_of(host), &real)) {
        set_errno_error(errno, DOS_ERR_PATH_NOT_FOUND, "cannot save", dos_path);
        return false;
    }
    *name = tree_name(top, real + "/" + last_component(host));
    if (name->find_first_of("\t\n") != std::string::npos) {
        set_error(DOS_ERR_PATH_NOT_FOUND, "cannot save " + dos_path + ": its name holds a tab or a line break");
        return false;
    }
    return true;
}

// The directory handles recovery works through: every directory of the
// tree it touches is opened name by name from the top, never through a
// link. Closed when recovery ends.
struct tree_handles {
    int top = -1;
    std::vector<int> dirs;
    ~tree_handles() {
        for (int fd : dirs) ::close(fd);
        if (top >= 0) ::close(top);
    }
};

// The directory of `name` (relative to the top), opened without following
// a link on the way. -1 with errno (ELOOP or ENOTDIR for a link).
int open_dir_of(tree_handles& h, const std::vector<std::string>& names) {
    int fd = ::dup(h.top);
    if (fd < 0) return -1;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        const int next = ::openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        ::close(fd);
        if (next < 0) {
            errno = err;
            return -1;
        }
        fd = next;
    }
    h.dirs.push_back(fd);
    return fd;
}

// The host path of a name in a directory held open: it reaches that very
// directory whatever is renamed or linked meanwhile.
std::string through(int dir_fd, const std::string& leaf) {
    return "/proc/self/fd/" + std::to_string(dir_fd) + "/" + leaf;
}

enum locate_result { LOCATED, DIR_MISSING, THROUGH_A_LINK };

locate_result locate(tree_handles& h, const std::string& name, std::string* host) {
    std::vector<std::string> names;
    split_plain(name, &names);
    const int fd = open_dir_of(h, names);
    if (fd < 0) return errno == ENOENT ? DIR_MISSING : THROUGH_A_LINK;
    *host = through(fd, names.back());
    return LOCATED;
}

}  // namespace

dos_replace_set::~dos_replace_set() { dos_set_abandon(*this); }

bool dos_set_begin(dos_replace_set& set, const std::string& journal_dir, const std::vector<dos_set_file>& files) {
    dos_set_abandon(set);
    set.journal = journal_path(journal_dir);
    set.host_paths.clear();
    set.host_backups.clear();
    set.names.clear();
    set.prepared.clear();
    std::string top;
    if (!tree_top(set.journal, &top)) return false;
    std::vector<journal_entry> entries;
    for (const dos_set_file& f : files) {
        journal_entry e;
        if (!name_in_tree(top, f.path, true, &e.target)) return false;
        if (!f.backup.empty() && !name_in_tree(top, f.backup, false, &e.backup)) return false;
        set.host_paths.push_back(e.target);
        set.host_backups.push_back(e.backup);
        set.names.push_back(f.path);
        entries.push_back(e);
    }
    set.prepared.resize(files.size());
    if (!write_journal(set.journal, STATE_PREPARE, entries)) return false;
    set.journal_written = true;
    return true;
}

void dos_set_prepared(dos_replace_set& set, size_t index, dos_replacement&& r) {
    if (index < set.prepared.size()) set.prepared[index] = std::move(r);
}

bool dos_set_commit(dos_replace_set& set) {
    steps_taken = 0;
    std::vector<journal_entry> entries;
    std::string top;
    bool ok = tree_top(set.journal, &top);
    for (size_t i = 0; ok && i < set.prepared.size(); ++i) {
        const dos_replacement& r = set.prepared[i];
        std::string real;
        if (dos_replace_temp_path(r).empty() || r.temp_fd >= 0) {
            set_error(DOS_ERR_INVALID_HANDLE, "cannot save " + set.names[i] + ": the new contents are not complete");
            ok = false;
        } else if (!real_path_of(r.target, &real) || tree_name(top, real) != set.host_paths[i]) {
            set_error(DOS_ERR_ACCESS_DENIED, "cannot save " + set.names[i] + ": it is not the file the journal names");
            ok = false;
        } else {
            entries.push_back({set.host_paths[i], set.host_backups[i], true, {r.new_size, r.new_hash}});
        }
    }
    if (!ok || !write_journal(set.journal, STATE_COMMIT, entries)) {
        const int err = dos_last_error();
        const std::string text = dos_last_error_text();
        dos_set_abandon(set);
        set_error(err, text);
        return false;
    }
    // From here on the set counts as done: what is not replaced now is
    // replaced by the next program from the journal, so no failure may
    // remove a prepared file.
    for (dos_replacement& r : set.prepared) r.committing = true;
    step();
    bool all = true;
    int first_error = DOS_OK;
    std::string first_text;
    for (dos_replacement& r : set.prepared) {
        if (!dos_replace_commit(r) && all) {
            all = false;
            first_error = dos_last_error();
            first_text = dos_last_error_text();
        }
        step();
    }
    set.prepared.clear();
    if (!all) {
        set.journal_written = false;  // kept for the next program to complete
        set_error(first_error, first_text + " (the journal " + set.journal + " is kept; the next start completes the save)");
        return false;
    }
    remove_journal(set.journal);
    set.journal_written = false;
    return true;
}

void dos_set_abandon(dos_replace_set& set) {
    for (dos_replacement& r : set.prepared) dos_replace_abandon(r);
    set.prepared.clear();
    if (set.journal_written) remove_journal(set.journal);
    set.journal_written = false;
}

namespace {

// READ_FOREIGN: something that is no journal of this suite stands in its
// place (a link, a pipe, a huge file, other text); it is named, left alone,
// and does not count as a journal.
enum read_result { READ_NONE, READ_OK, READ_REFUSED, READ_FOREIGN };

// Reads the journal file without following a link, without waiting on a
// pipe, and never more than a journal can be.
read_result read_journal(int dir, const std::string& dos_journal, std::string* text, std::string* said) {
    const int fd = ::openat(dir, DOS_JOURNAL_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return READ_NONE;
        if (err == ELOOP) {
            *said = "The file " + dos_journal + " is a symbolic link, not a journal; it was left alone. Remove it.";
            return READ_FOREIGN;
        }
            *said = "A journal of an interrupted save (" + dos_journal + ") cannot be read: " + std::strerror(err) + ".";
        return READ_REFUSED;
    }
    struct stat st {};
    read_result result = READ_FOREIGN;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *said = "The file " + dos_journal + " is not a regular file (a pipe, device or directory), not a journal; "
                "it was left alone. Remove it.";
    } else if (st.st_size > JOURNAL_LIMIT) {
        *said = "The file " + dos_journal + " is far too large to be a journal (" + std::to_string(st.st_size) +
                " bytes); it was left alone. Remove it.";
    } else {
        char buffer[4096];
        ssize_t got;
        while (off_t(text->size()) <= JOURNAL_LIMIT && (got = ::read(fd, buffer, sizeof buffer)) != 0) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            text->append(buffer, size_t(got));
        }
        result = READ_REFUSED;
        if (off_t(text->size()) <= JOURNAL_LIMIT && got == 0)
            result = READ_OK;
        else
            *said = "A journal of an interrupted save (" + dos_journal + ") cannot be read.";
    }
    ::close(fd);
    return result;
}

// The journal of journal_dir as it stands: READ_NONE, READ_OK, READ_FOREIGN
// or READ_REFUSED (a journal that cannot be read or names what it may not;
// *said tells why).
read_result load_journal(const std::string& journal_dir, std::string* dos_journal, std::string* state,
                         std::vector<journal_entry>* entries, std::string* said) {
    *dos_journal = journal_path(journal_dir);
    const int dir = open_journal_dir(*dos_journal);
    if (dir < 0) return READ_NONE;
    std::string text, why;
    read_result result = read_journal(dir, *dos_journal, &text, said);
    ::close(dir);
    if (result != READ_OK) return result;
    switch (parse_journal(text, state, entries, &why)) {
    case NOT_A_JOURNAL:
        // Journals are renamed into place whole; this one is not ours.
        *said = "The file " + *dos_journal + " is not a journal of this suite; it was left alone.";
        return READ_FOREIGN;
    case JOURNAL_REFUSED:
        *said = "The journal " + *dos_journal + " was not used: " + why +
                ". Nothing was done; check the files it names, then remove it.";
        return READ_REFUSED;
    case JOURNAL_OK: break;
    }
    return READ_OK;
}

}  // namespace

bool dos_journal_pending(const std::string& journal_dir) {
    std::string dos_journal, state, said;
    std::vector<journal_entry> entries;
    const read_result found = load_journal(journal_dir, &dos_journal, &state, &entries, &said);
    return found == READ_OK || found == READ_REFUSED;
}

std::string dos_journal_recover(const std::string& journal_dir) {
    std::string dos_journal, state, said;
    std::vector<journal_entry> entries;
    {
        // A rewrite of the journal that never reached its rename.
        const int dir = open_journal_dir(journal_path(journal_dir));
        if (dir >= 0) {
            ::unlinkat(dir, JOURNAL_TEMP_NAME, 0);
            ::close(dir);
        }
    }
    const read_result loaded = load_journal(journal_dir, &dos_journal, &state, &entries, &said);
    if (loaded != READ_OK) {
        if (loaded == READ_REFUSED) set_error(DOS_ERR_ACCESS_DENIED, said);
        return said;
    }
    // Every file is reached from the top of the tree through directory
    // handles; a name through a link, or outside the tree, stops everything
    // before anything is done.
    tree_handles h;
    {
        const int dir = open_journal_dir(dos_journal);
        if (dir >= 0) {
            h.top = ::openat(dir, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(dir);
        }
    }
    if (h.top < 0) return "A journal of an interrupted save (" + dos_journal + ") cannot be used: its tree cannot be opened.";
    std::vector<journal_file> files;
    std::vector<bool> dir_missing;
    for (const journal_entry& e : entries) {
        journal_file f;
        f.shown = e.target;
        f.shown_backup = e.backup;
        locate_result where = locate(h, e.target, &f.target);
        bool missing = where == DIR_MISSING;
        if (where == LOCATED && !e.backup.empty()) {
            where = locate(h, e.backup, &f.backup);
            if (where == DIR_MISSING) {
                f.backup.clear();
                missing = missing || state == STATE_COMMIT;
                where = LOCATED;
            }
        }
        struct stat st {};
        if (where == THROUGH_A_LINK ||
            (where == LOCATED && ::lstat(f.target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
            said = "The journal " + dos_journal + " was not used: it names " + e.target +
                   ", which is reached through a link or is not a regular file. Nothing was done; check the files "
                   "it names, then remove it.";
            set_error(DOS_ERR_ACCESS_DENIED, said);
            return said;
        }
        files.push_back(f);
        dir_missing.push_back(missing);
    }
    std::string notes;
    if (state == STATE_PREPARE) {
        for (const journal_file& f : files) {
            const std::string note = replace_undo_file(f);
            if (!note.empty()) notes += " " + note;
        }
        remove_journal(dos_journal);
        return "An interrupted save was undone: " + file_names(entries) + " kept as they were." + notes;
    }
    std::vector<journal_entry> written, not_written;
    std::string problems;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string problem;
        const bool done = !dir_missing[i] && replace_resume_file(files[i], entries[i].mark, &problem);
        if (dir_missing[i]) problem = files[i].shown + " is not written: its folder (or its backup's) is missing";
        (done ? written : not_written).push_back(entries[i]);
        if (!problem.empty()) (done ? notes : problems) += (done ? " " : "; ") + problem;
    }
    if (not_written.empty()) {
        remove_journal(dos_journal);
        return "An interrupted save was completed: " + file_names(entries) + " written." + notes;
    }
    std::string text = "An interrupted save could not be completed: " + problems.substr(2) + ".";
    if (!written.empty()) text += " " + file_names(written) + " written.";
    text += " The journal " + dos_journal + " is kept; it is tried again at the next start." + notes;
    set_error(DOS_ERR_WRITE_FAULT, text);
    return text;
}

void dos_test_set_stop_at(int step_number) { stop_at_step = step_number; }
