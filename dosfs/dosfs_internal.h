// SPDX-License-Identifier: MIT
// Shared helpers of the dosfs implementation files. Not for use outside dosfs/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "dosfs/dosfs.h"

namespace dosfs_detail {

// Record a failure: the DOS error number and a readable text.
void set_error(int dos_err, const std::string& text);
// Record DOS_ERR_ACCESS_DENIED for a file another program holds (a sharing
// conflict): the one access denial that waiting can end.
void set_held_error(const std::string& text);
// The text of a permission refusal (EACCES/EPERM) of a host path: "Permission
// denied: /srv/bbs/CTRL/MAIN.CNF (owner bbs, mode 0600; you are uid 1001)",
// naming the directory instead when one on the way may not be searched.
std::string permission_denied_text(const std::string& dos_path, const std::string& host);
// Record a failure from a host errno: "<what> <dos_path>: <strerror>".
// `fallback` is the DOS error used for errnos without a closer match.
void set_errno_error(int err, int fallback, const std::string& what, const std::string& dos_path);
// The DOS error that best matches a host errno.
int dos_error_from_errno(int err, int fallback);

// A DOS path split into the pieces that matter for name operations.
struct resolved_path {
    std::string host;         // the host path to use
    std::string host_parent;  // the host directory that holds it ("" for a drive root)
    std::string given_last;   // the last component exactly as the caller gave it
    bool parent_exists = false;
    bool trailing_separator = false;  // the DOS path ended in '\' or '/'
};
// Translate a DOS path. On failure sets the error and returns false.
// With match_last false the last component is kept as given (a search pattern).
bool resolve(const std::string& dos_path, resolved_path* out, bool match_last = true);

// DOS packed local date and time of a host time; clamped to 1980..2107.
dos_ftime ftime_from_time(time_t t);
// The host time of a DOS packed date and time; false when a field is out of range.
bool time_from_ftime(dos_ftime value, time_t* out);

// The fault-injection hooks of dos_write and dos_close/dos_flush, for the
// other writers of this layer: true once when the hook's countdown reaches
// this call.
bool test_write_fails();
bool test_close_fails();

// ---- Between the writer and the journal -------------------------------------

// The size and checksum (FNV-1a, 64 bits) of a file's new contents: how a
// leftover proves that it holds a complete save.
struct content_mark {
    uint64_t size = 0;
    uint64_t hash = 0;
};
constexpr uint64_t CONTENT_HASH_START = 14695981039346656037ull;
uint64_t content_hash(uint64_t hash, const void* data, size_t size);
content_mark mark_of(const std::string& bytes);

// One file of a set as the journal's recovery finds it: host paths whose
// directories are reached through handles (no link on the way), the file
// itself never followed as a link; `shown` names it in messages.
struct journal_file {
    std::string target, backup;
    std::string shown, shown_backup;
};
// The real file the writer would replace for a DOS path (a link followed
// under the writer's rules); *existed false for a file still to be made.
bool replace_find_target(const std::string& dos_path, std::string* host, bool* existed);
// Completes one file of a committed set: true when the target holds the
// contents `mark` describes (checked by reading it back). Otherwise false
// with *problem saying why; no prepared file is deleted then.
bool replace_resume_file(const journal_file& f, const content_mark& mark, std::string* problem);
// Undoes one file of a set that never reached its commit: the writer's
// leftovers beside it are dropped or, where they cannot be trusted, moved
// aside. Returns what the sysop should hear ("" for nothing).
std::string replace_undo_file(const journal_file& f);

}  // namespace dosfs_detail
