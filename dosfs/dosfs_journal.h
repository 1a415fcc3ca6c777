// SPDX-License-Identifier: MIT
// Replacing several files all or nothing, through a journal.
//
// A set of replacements (each one of dosfs_replace.h) is made visible
// together. The journal is the small text file CONFIG.JNL in a directory the
// caller names (the control directory). The steps:
//   1. dos_set_begin writes the journal in state "prepare", naming the files
//      the set will replace (host paths, so any working directory reads it
//      back right).
//   2. The caller prepares each file: dos_replace_begin, _write, _finish
//      (flushed to disk, nothing visible yet), and hands it to the set.
//   3. dos_set_commit rewrites the journal in state "commit" with the
//      temporary of every file; this rename is the moment the set counts as
//      done. Then each replacement is committed, and the journal removed.
// Each rewrite of the journal goes to CONFIG.JN$ first, is flushed, then
// renamed over CONFIG.JNL and the directory flushed, so the journal is
// always whole.
//
// A program killed at any moment leaves: no journal or a "prepare" journal
// (no file was replaced: the temporaries are dropped, the set is undone), or
// a "commit" journal (every new file was complete: the rest of the set is
// committed). dos_journal_recover does that; every program of the suite calls
// it, holding the configuration lock, before it reads the configuration.
// While a journal exists, the single-file clean-up at read time must leave
// the files it names alone (dos_journal_pending tells).
//
// Usage (the installer does the same with its own files):
//     dos_replace_set set;
//     if (!dos_set_begin(set, ctrl_dir, {{"C:\\BBS\\CTRL\\MAIN.CNF", "C:\\BBS\\CTRL\\MAIN.CNB"}, ...}))
//         fail;
//     for each file i: dos_replacement r; dos_replace_begin(r, ...); dos_replace_write(r, ...);
//                      dos_replace_finish(r); dos_set_prepared(set, i, std::move(r));
//     if (!dos_set_commit(set)) fail;   // dos_last_error_text() says why
// A set that ends without commit is abandoned (nothing replaced, journal gone).
#pragma once

#include <string>
#include <vector>

#include "dosfs/dosfs_replace.h"

inline constexpr const char* DOS_JOURNAL_NAME = "CONFIG.JNL";

struct dos_set_file {
    std::string path;    // DOS path of the file to replace
    std::string backup;  // DOS path of its backup ("" for none)
};

struct dos_replace_set {
    std::string journal;       // DOS path of the journal
    // Per file: the target and backup as the journal names them (relative
    // to the top of the tree), and the path the caller gave.
    std::vector<std::string> host_paths, host_backups, names;
    std::vector<dos_replacement> prepared;  // per file, once handed over
    bool journal_written = false;

    dos_replace_set() = default;
    dos_replace_set(const dos_replace_set&) = delete;
    dos_replace_set& operator=(const dos_replace_set&) = delete;
    ~dos_replace_set();
};

// Starts a set of replacements of files, with its journal in journal_dir.
// Fails (error set) when a path cannot be translated or the journal cannot
// be written; nothing has changed then.
bool dos_set_begin(dos_replace_set& set, const std::string& journal_dir, const std::vector<dos_set_file>& files);
// Hands over the prepared (finished) replacement of files[index].
void dos_set_prepared(dos_replace_set& set, size_t index, dos_replacement&& r);
// Makes every file of the set visible, or (on a failure before the commit
// point) none. After the commit point a failure to replace one file leaves
// the journal, so that the next program completes it; false either way, with
// the error set.
bool dos_set_commit(dos_replace_set& set);
// Drops every prepared replacement and the journal; nothing is replaced.
void dos_set_abandon(dos_replace_set& set);

// True while a journal is left in journal_dir.
bool dos_journal_pending(const std::string& journal_dir);
// Finishes a journal left in journal_dir: completes a committed set, undoes
// a prepared one. Returns what it did for the user ("" when there was no
// journal): "An interrupted save was completed: MAIN.CNF, MSGS.CNF." or
// "An interrupted save was undone: MAIN.CNF, MSGS.CNF kept as they were."
// Call it holding the configuration lock.
std::string dos_journal_recover(const std::string& journal_dir);

// Test hook: end the process (_exit(DOS_TEST_STOP_EXIT)) at the n-th step of
// the next dos_set_commit (1: journal "commit" written, 2..: after the k-1-th
// file, last: before the journal is removed); 0 switches it off.
void dos_test_set_stop_at(int step);
