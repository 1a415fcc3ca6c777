// SPDX-License-Identifier: MIT
// What keeps an import from undoing other people's work: the configuration
// lock around every verb, the fingerprints an export records of the files
// it read (checked before an import overwrites them), and the check of the
// directories an import would make, before anything is written.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dosfs/dosfs_config_lock.h"
#include "textcfg/bbs_text.h"
#include "textcfg/json_walkers.h"
#include "textcfg/problems.h"

// The document member that holds the fingerprints.
inline constexpr const char* FINGERPRINTS_KEY = "fingerprints";

// Takes the configuration lock of the control directory for a verb
// ("bcon-text import") and finishes a journal a killed program left,
// printing what it did on standard error. Returns 0 to go on, or the exit
// status when another program holds the lock (3, after saying who and what
// to do). A file system without locks is named on standard error, then the
// verb goes on.
int lock_configuration(dos_config_lock& lock, const char* program, int wait_ms);

// One file as import writes it and export names it: the document's name of
// the file ("MAIN.CNF", "NODE.CNF of node 2") and its DOS path.
struct named_file {
    std::string name;
    std::string path;
};

// The "fingerprints" member of an export: the fingerprint of each file, as
// it was read (the readers noted them), by the file's name.
fingerprint_map fingerprints_member(const std::vector<named_file>& files);

// Compares the fingerprints the documents recorded with the files that the
// import is about to replace. A file that changed since the export is a
// problem (a warning with force); a member that is not an object of
// fingerprint texts is a problem of its document. Documents without the
// member check nothing.
void check_fingerprints(const std::vector<document_info>& documents,
                        const std::vector<named_file>& to_write, bool force, problem_list* problems);

// Checks that every directory of dirs (in the order they would be made,
// parents first) exists or can be made. Each one that cannot is a problem
// naming it and why (an unmapped drive, a file in the way, no permission).
void check_dirs_to_make(const std::vector<std::string>& dirs, problem_list* problems);
