// Putting an extracted file set in place (see placing.h).
#include "installer/placing.h"

#include <algorithm>
#include <cctype>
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

// Makes every missing directory of path below base (which exists).
bool make_dirs_below(const std::string& base, const std::string& path) {
    for (size_t at = base.size(); at < path.size(); ++at) {
        if (path[at] != '\\' && path[at] != '/') continue;
        const std::string dir = path.substr(0, at);
        const int attr = dos_get_attr(dir);
        if (attr >= 0 && (attr & DOS_A_SUBDIR)) continue;
        if (dos_mkdir(dir) != 0) return false;
    }
    return true;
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

bool remove_tree(const std::string& dir) {
    std::vector<staged_entry> entries;
    list_tree(dir, "", &entries);
    bool ok = true;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const std::string path = dir + it->rel;
        if (it->is_dir) {
            ok = dos_rmdir(path) == 0 && ok;
        } else {
            dos_set_attr(path, 0);
            ok = dos_delete(path) == 0 && ok;
        }
    }
    std::string self = dir;
    if (!self.empty() && (self.back() == '\\' || self.back() == '/')) self.pop_back();
    return dos_rmdir(self) == 0 && ok;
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
        if (!f.backup.empty() && !make_dirs_below(p.target, parent_of(f.backup))) {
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
        ++p.placed;
    }
    return true;
}
