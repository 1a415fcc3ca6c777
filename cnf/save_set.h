// SPDX-License-Identifier: MIT
// Saving several configuration files all or nothing.
//
// While a cnf_save_set lives, the writers (write_main_cnf, write_msgs_cnf,
// ...) do not replace their files: cnf_save_file hands each new image to the
// set, and the work a writer does after its file is in place (making the
// directories the file names, bringing message bases in line) waits in the
// set too. Then the caller can look at what would be replaced (paths,
// changed_on_disk, dirs_to_make) and either commit, which replaces every
// file of the set through the journal of the control directory (all or none
// of them, even when the program is killed part-way) and then does the
// waiting work, or let the set go, which writes nothing.
//
//     cnf_save_set set;
//     if (!write_xtrn_cnf() || !write_main_cnf()) return false;  // deferred
//     if (!set.changed_on_disk().empty()) ... ask ...
//     return set.commit();
//
// One set at a time; the program holds the configuration lock around it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cnf/cnf_io.h"
#include "cnf/fingerprint.h"
#include "dosfs/dosfs_replace.h"

class cnf_save_set {
public:
    cnf_save_set();
    ~cnf_save_set();
    cnf_save_set(const cnf_save_set&) = delete;
    cnf_save_set& operator=(const cnf_save_set&) = delete;

    bool empty() const { return files_.empty(); }

    // The files the set replaces (DOS paths), in the order they were given.
    std::vector<std::string> paths() const;
    // The files of the set whose contents on disk differ from what this
    // program last read (or wrote) of them: another program changed them.
    // Files the program never read are not counted. With `found`, the
    // fingerprints of those files as they are now, one per path: what a
    // sysop who chooses to overwrite them has been shown.
    std::vector<std::string> changed_on_disk(std::vector<file_fingerprint>* found = nullptr) const;
    // The directories the waiting work would make (nothing is made).
    std::vector<std::string> dirs_to_make() const;
    // Replaces every file, all or nothing, then does the waiting work. A
    // failure is reported through the error box of the writers (module
    // BCONMISC, the failed file) and leaves every file as it was. The set
    // is empty afterwards either way.
    bool commit();

    struct deferred_file {
        std::string dir, file_name, backup_name;
        std::vector<uint8_t> bytes;
        int line = 0;
    };
    struct deferred_work {
        bool makes_dirs = false;
        std::function<void()> run;
    };
    void add_file(deferred_file file);
    // The files the set would replace, with their new contents.
    const std::vector<deferred_file>& files() const { return files_; }
    void add_work(deferred_work work);

private:
    std::vector<deferred_file> files_;
    std::vector<deferred_work> work_;
};

// The set being filled, or null.
cnf_save_set* active_save_set();

// Work a writer does once its file is in place: at once when no set is
// active, else when the set is committed. makes_dirs marks work that only
// makes directories through make_dir/make_dirs (so dirs_to_make can ask it).
void cnf_after_save(bool makes_dirs, std::function<void()> work);

// make_dir and make_dirs ask this first: while dirs_to_make runs, the
// directory is noted instead of made (true).
bool cnf_probe_dir(const std::string& dir);

// Finishes what a program killed while committing a set left in the control
// directory: completes the set when its journal was complete, else removes
// what it had prepared. Call it holding the configuration lock, before the
// configuration is read. Returns what it did, for the sysop ("" when there
// was nothing to do).
std::string cnf_recover_journal();

// The steps of cnf_save_file, for a set: prepares dir+file_name with bytes
// (begin, retried while another program holds the file, write, finish).
// A failure is reported through the error box (module BCONMISC, line).
bool cnf_prepare_file(dos_replacement& r, const std::string& dir, const char* file_name, const char* backup_name,
                      const std::vector<uint8_t>& bytes, int line);
// The error box of a failed save of the set (module BCONMISC, line, path).
void cnf_report_set_failure(int line, const std::string& path);
