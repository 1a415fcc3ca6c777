// The journal of a set of replacements: written whole (a flushed temporary
// renamed into place), read back by the next program after a crash.
#include "dosfs/dosfs_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>

#include "dosfs/dosfs.h"
#include "dosfs/dosfs_internal.h"

using namespace dosfs_detail;

namespace {

constexpr const char* JOURNAL_HEADER = "brindle-journal 1";
constexpr const char* STATE_PREPARE = "prepare";
constexpr const char* STATE_COMMIT = "commit";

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

std::string host_temp_of(const std::string& host_journal) {
    return host_journal.substr(0, host_journal.size() - 1) + "$";  // CONFIG.JN$
}

std::string parent_of(const std::string& host) {
    const size_t cut = host.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : host.substr(0, cut);
}

bool sync_host_dir(const std::string& host_file) {
    const int fd = ::open(parent_of(host_file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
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

struct journal_entry {
    std::string path, backup, temp;  // host paths
};

// Writes the whole journal through its temporary, flushed, then renamed
// into place and the directory flushed.
bool write_journal(const std::string& dos_journal, const char* state, const std::vector<journal_entry>& entries) {
    std::string host;
    if (!dos_host_path(dos_journal, &host)) return false;
    std::string text = std::string(JOURNAL_HEADER) + "\nstate " + state + "\n";
    for (const journal_entry& e : entries) text += "file\t" + e.path + "\t" + e.backup + "\t" + e.temp + "\n";
    text += "end\n";
    const std::string temp = host_temp_of(host);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        set_errno_error(errno, DOS_ERR_ACCESS_DENIED, "cannot write the journal", dos_journal);
        return false;
    }
    if (!write_all(fd, text) || ::fsync(fd) != 0) {
        set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot write the journal", dos_journal);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    ::close(fd);
    if (::rename(temp.c_str(), host.c_str()) != 0) {
        set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot write the journal", dos_journal);
        ::unlink(temp.c_str());
        return false;
    }
    if (!sync_host_dir(host)) {
        set_errno_error(errno, DOS_ERR_WRITE_FAULT, "cannot flush the directory of", dos_journal);
        return false;
    }
    return true;
}

void remove_journal(const std::string& dos_journal) {
    std::string host;
    if (!dos_host_path(dos_journal, &host)) return;
    ::unlink(host.c_str());
    sync_host_dir(host);
}

// False when the text is not a whole journal.
bool parse_journal(const std::string& text, std::string* state, std::vector<journal_entry>* entries) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != JOURNAL_HEADER) return false;
    if (!std::getline(in, line) || line.rfind("state ", 0) != 0) return false;
    *state = line.substr(6);
    if (*state != STATE_PREPARE && *state != STATE_COMMIT) return false;
    while (std::getline(in, line)) {
        if (line == "end") return true;
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields.size() != 4 || fields[0] != "file" || fields[1].empty() || fields[1][0] != '/') return false;
        entries->push_back({fields[1], fields[2], fields[3]});
    }
    return false;
}

bool read_host_text(const std::string& host, std::string* text) {
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, size_t(got));
    ::close(fd);
    return got == 0;
}

std::string last_component(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// "MAIN.CNF, MSGS.CNF"; files of one name (the nodes' NODE.CNF) are given
// with their directory.
std::string file_names(const std::vector<journal_entry>& entries) {
    std::multiset<std::string> names;
    for (const journal_entry& e : entries) names.insert(last_component(e.path));
    std::string text;
    for (const journal_entry& e : entries) {
        if (!text.empty()) text += ", ";
        const std::string name = last_component(e.path);
        text += names.count(name) > 1 ? last_component(parent_of(e.path)) + "/" + name : name;
    }
    return text;
}

bool host_exists(const std::string& host) {
    struct stat st;
    return ::lstat(host.c_str(), &st) == 0;
}

}  // namespace

dos_replace_set::~dos_replace_set() { dos_set_abandon(*this); }

bool dos_set_begin(dos_replace_set& set, const std::string& journal_dir, const std::vector<dos_set_file>& files) {
    dos_set_abandon(set);
    set.journal = journal_path(journal_dir);
    set.host_paths.clear();
    set.host_backups.clear();
    set.prepared.clear();
    std::vector<journal_entry> entries;
    for (const dos_set_file& f : files) {
        journal_entry e;
        if (!dos_host_path(f.path, &e.path)) return false;
        if (!f.backup.empty() && !dos_host_path(f.backup, &e.backup)) return false;
        if (e.path.find_first_of("\t\n") != std::string::npos || e.backup.find_first_of("\t\n") != std::string::npos) {
            set_error(DOS_ERR_PATH_NOT_FOUND, "cannot save " + f.path + ": its name holds a tab or a line break");
            return false;
        }
        if (e.path[0] != '/') {
            char cwd[4096];
            if (!::getcwd(cwd, sizeof cwd)) return false;
            e.path = std::string(cwd) + "/" + e.path;
            if (!e.backup.empty() && e.backup[0] != '/') e.backup = std::string(cwd) + "/" + e.backup;
        }
        set.host_paths.push_back(e.path);
        set.host_backups.push_back(e.backup);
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
    for (size_t i = 0; i < set.prepared.size(); ++i) {
        const std::string& temp = dos_replace_temp_path(set.prepared[i]);
        if (temp.empty() || set.prepared[i].temp_fd >= 0) {
            set_error(DOS_ERR_INVALID_HANDLE, "cannot save " + set.host_paths[i] + ": the new contents are not complete");
            dos_set_abandon(set);
            return false;
        }
        entries.push_back({set.host_paths[i], set.host_backups[i], temp});
    }
    if (!write_journal(set.journal, STATE_COMMIT, entries)) {
        const int err = dos_last_error();
        const std::string text = dos_last_error_text();
        dos_set_abandon(set);
        set_error(err, text);
        return false;
    }
    // From here on the set counts as done: what is not replaced now is
    // replaced by the next program from the journal.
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

bool dos_journal_pending(const std::string& journal_dir) {
    std::string host;
    return dos_host_path(journal_path(journal_dir), &host) && host_exists(host);
}

std::string dos_journal_recover(const std::string& journal_dir) {
    const std::string dos_journal = journal_path(journal_dir);
    std::string host;
    if (!dos_host_path(dos_journal, &host)) return std::string();
    ::unlink(host_temp_of(host).c_str());  // a rewrite that never reached its rename
    if (!host_exists(host)) return std::string();
    std::string text, state;
    std::vector<journal_entry> entries;
    if (!read_host_text(host, &text))
        return "A journal of an interrupted save (" + dos_journal + ") cannot be read: " + std::strerror(errno) + ".";
    if (!parse_journal(text, &state, &entries)) {
        // Journals are renamed into place whole; this one is not ours.
        return "The file " + dos_journal + " is not a journal of this suite; it was left alone.";
    }
    if (state == STATE_PREPARE) {
        for (const journal_entry& e : entries) {
            if (host_exists(e.path)) {
                dos_replace_recover(e.path, e.backup);
            } else {
                // A file the set would have made new: only its temporary exists.
                ::unlink((e.path + ".$$$").c_str());
            }
        }
        remove_journal(dos_journal);
        return "An interrupted save was undone: " + file_names(entries) + " kept as they were.";
    }
    for (const journal_entry& e : entries) {
        if (!dos_replace_resume(e.path, e.temp, e.backup))
            return "An interrupted save could not be completed (" + dos_last_error_text() +
                   "); it is tried again at the next start.";
    }
    remove_journal(dos_journal);
    return "An interrupted save was completed: " + file_names(entries) + " written.";
}

void dos_test_set_stop_at(int step_number) { stop_at_step = step_number; }
