// SPDX-License-Identifier: MIT
#include "cnf/save_set.h"

#include <unordered_set>

#include "cnf/fingerprint.h"
#include "dosfs/dosfs_journal.h"

namespace {

// The set that cnf_after_save queues work into. The constructor sets it, and commit clears it, as
// does the destructor of the set it names.
cnf_save_set* active_set = nullptr;
// Both point at dirs_to_make's locals while it runs and are null at every other time.
// cnf_probe_dir tests dir_probe to decide whether to record a directory instead of making it.
std::vector<std::string>* dir_probe = nullptr;
std::unordered_set<std::string>* dir_probe_seen = nullptr;  // what dir_probe holds

// Replaces the files: one alone directly, several through the journal of
// the control directory (all or none of them).
bool replace_files(const std::vector<cnf_save_set::deferred_file>& files) {
    if (files.empty()) return true;
    // A single file needs no journal and is replaced directly. cnf_prepare_file reports its own
    // failures, so only a failed commit is reported here.
    if (files.size() == 1) {
        const cnf_save_set::deferred_file& f = files.front();
        dos_replacement r;
        if (!cnf_prepare_file(r, f.dir, f.file_name.c_str(), f.backup_name.c_str(), f.bytes, f.line)) return false;
        if (dos_replace_commit(r)) return true;
        cnf_report_set_failure(f.line, f.dir + f.file_name);
        return false;
    }
    // The journal lists each file with its backup in the same order as files. That way the index i
    // given to dos_set_prepared names the matching entry.
    std::vector<dos_set_file> names;
    for (const cnf_save_set::deferred_file& f : files) names.push_back({f.dir + f.file_name, f.dir + f.backup_name});
    dos_replace_set set;
    if (!dos_set_begin(set, ctrl_dir_path(), names)) {
        // Failures to begin or commit the journal name the journal in the control directory,
        // together with the line of the first file.
        cnf_report_set_failure(files.front().line, ctrl_dir_path() + DOS_JOURNAL_NAME);
        return false;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const cnf_save_set::deferred_file& f = files[i];
        dos_replacement r;
        if (!cnf_prepare_file(r, f.dir, f.file_name.c_str(), f.backup_name.c_str(), f.bytes, f.line)) return false;
        dos_set_prepared(set, i, std::move(r));
    }
    if (dos_set_commit(set)) return true;
    cnf_report_set_failure(files.front().line, ctrl_dir_path() + DOS_JOURNAL_NAME);
    return false;
}

}  // namespace

cnf_save_set::cnf_save_set() { active_set = this; }

cnf_save_set::~cnf_save_set() {
    if (active_set == this) active_set = nullptr;
}

cnf_save_set* active_save_set() { return active_set; }

// Files are matched on dir + file_name. A repeated file keeps its first position but takes the
// later entry: adding MAIN, XTRN, then MAIN leaves two entries, with MAIN first and holding the
// second image.
void cnf_save_set::add_file(deferred_file file) {
    for (deferred_file& f : files_)
        if (f.dir + f.file_name == file.dir + file.file_name) {
            f = std::move(file);  // the later image of one file wins, as a second save would
            return;
        }
    files_.push_back(std::move(file));
}

void cnf_save_set::add_work(deferred_work work) { work_.push_back(std::move(work)); }

std::vector<std::string> cnf_save_set::paths() const {
    std::vector<std::string> out;
    for (const deferred_file& f : files_) out.push_back(f.dir + f.file_name);
    return out;
}

// Files with no noted fingerprint are skipped. found receives one fingerprint per returned path,
// in the same order.
std::vector<std::string> cnf_save_set::changed_on_disk(std::vector<file_fingerprint>* found) const {
    std::vector<std::string> changed;
    if (found) found->clear();
    for (const deferred_file& f : files_) {
        const std::string path = f.dir + f.file_name;
        file_fingerprint before;
        if (!noted_fingerprint(path, &before)) continue;
        const file_fingerprint now = fingerprint_file(path);
        if (now == before) continue;
        changed.push_back(path);
        if (found) found->push_back(now);
    }
    return changed;
}

std::vector<std::string> cnf_save_set::dirs_to_make() const {
    std::vector<std::string> dirs;
    std::unordered_set<std::string> seen;
    // While the probes are set, make_dir and make_dirs record directories through cnf_probe_dir
    // instead of creating them. Only makes_dirs work runs here, and that work stays in the set to
    // run again at commit.
    dir_probe = &dirs;
    dir_probe_seen = &seen;
    for (const deferred_work& w : work_)
        if (w.makes_dirs) w.run();
    dir_probe = nullptr;
    dir_probe_seen = nullptr;
    return dirs;
}

bool cnf_probe_dir(const std::string& dir) {
    // Returns false outside dirs_to_make, and the caller then makes the directory. The seen set
    // drops repeats while dirs keeps the order in which directories were first found.
    if (!dir_probe) return false;
    // Thousands of areas name the same few directories: each once.
    if (dir_probe_seen->insert(dir).second) dir_probe->push_back(dir);
    return true;
}

void cnf_after_save(bool makes_dirs, std::function<void()> work) {
    if (active_set) {
        active_set->add_work({makes_dirs, std::move(work)});
        return;
    }
    // Without an active set the work runs at once, inside the same directory-check scope that
    // commit uses.
    cnf_dir_check_scope scope;
    work();
}

bool cnf_save_set::commit() {
    // Cleared first so that any work run below that calls cnf_after_save runs at once, instead of
    // being queued into this set while it is being emptied.
    active_set = nullptr;
    std::vector<deferred_file> files = std::move(files_);
    std::vector<deferred_work> work = std::move(work_);
    // A moved-from vector is only guaranteed to be valid, so both are cleared. This leaves the set
    // empty whether the replace succeeds or fails.
    files_.clear();
    work_.clear();
    if (!replace_files(files)) return false;
    // The fingerprints come from the bytes just written, so a later changed_on_disk compares
    // against what this program wrote. The waiting work runs only after every file has been
    // replaced.
    for (const deferred_file& f : files) note_fingerprint(f.dir + f.file_name, fingerprint_bytes(f.bytes.data(), f.bytes.size()));
    cnf_dir_check_scope scope;  // the directories of every file, each looked at once
    for (deferred_work& w : work) w.run();
    return true;
}

std::string cnf_recover_journal() { return dos_journal_recover(ctrl_dir_path()); }
