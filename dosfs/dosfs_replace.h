// SPDX-License-Identifier: MIT
// The one writer of the suite: replaces a whole file so that a crash, a full
// disk or a refused permission at any moment loses nothing.
//
// Rules:
//   - The new contents go to a temporary file beside the real target ("X.CNF.$$$"
//     for "X.CNF"), in large writes; every write, the flush to disk and the
//     close are checked.
//   - A target that is a symbolic link is replaced where the link points; the
//     link stays. A directory, device, named pipe, socket, dangling link or
//     link loop is refused before anything is written. So is a file marked
//     read-only (no owner write permission).
//   - The old file's owner, group and permission bits go to the new file.
//     Where the new file cannot be given the old owner or group (the program
//     may not change owners), the file is rewritten in place instead, under
//     the exclusive lock, after a copy of the old contents was made, flushed
//     and read back as the backup; the complete new contents wait in "X.CNF.$IP"
//     while the rewrite runs, so the next read finishes an interrupted one.
//   - Commit order: the old contents become the backup (a second name of the
//     old file, or a flushed copy "X.CNB.$CP" renamed into place), the backup's
//     directory is flushed, then the temporary is renamed over the target and
//     the target's directory is flushed. At every step the target is the old
//     file, or it is the new file and the old contents are in the backup.
//   - dos_replace_recover, run at the next read, completes or undoes what a
//     killed save left: a temporary is dropped while the target still holds
//     the old contents, a second name "X.CNB.$CB" that is not the target's only
//     copy of a version becomes the backup, an interrupted rewrite in place is
//     finished. It never deletes the only copy of a version, and it acts only
//     while it holds the target exclusively (never under a save in progress).
//   - A new file created with DOS_REPLACE_PRIVATE is readable by its owner
//     only; other new files follow the umask.
// Failures set dos_last_error()/dos_last_error_text() with the system's reason
// ("cannot write C:\BBS\CTRL\MAIN.CNF: No space left on device").
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum dos_replace_flags : unsigned {
    DOS_REPLACE_PRIVATE = 1,  // a file created new is not readable by group/others (passwords)
};

// How the replacement puts the new contents in place.
enum dos_replace_method : int {
    DOS_REPLACE_BY_RENAME = 0,    // a new file renamed over the target (the usual way)
    DOS_REPLACE_IN_PLACE = 1,     // the owner could not be kept: the target is rewritten
};

// One replacement of a whole file in progress. Movable, not copyable; the
// destructor abandons it (removes the temporary) unless it was committed.
struct dos_replacement {
    dos_replacement() = default;
    ~dos_replacement();
    dos_replacement(dos_replacement&& other) noexcept;
    dos_replacement& operator=(dos_replacement&& other) noexcept;
    dos_replacement(const dos_replacement&) = delete;
    dos_replacement& operator=(const dos_replacement&) = delete;

    std::string dos_path;     // the path as the caller gave it (for messages)
    std::string target;       // host path of the real file (links followed)
    std::string temp;         // host path of the temporary beside it
    std::string backup;       // host path of the backup ("" for none)
    std::string dos_backup;   // the backup as the caller gave it
    bool existed = false;     // the target existed at the start
    uid_t old_uid = 0;
    gid_t old_gid = 0;
    mode_t old_mode = 0;
    dos_replace_method method = DOS_REPLACE_BY_RENAME;
    uint64_t new_size = 0;    // what was written: its size and checksum (FNV-1a)
    uint64_t new_hash = 14695981039346656037ull;
    bool committing = false;  // a journal says "commit": no failure removes the temporary
    int temp_fd = -1;
    int target_fd = -1;       // the target held exclusively (OFD lock) from begin to the end
    std::vector<char> buffer;
    int state = 0;            // internal: none, writing, prepared, committed, failed
};

// Starts: opens a temporary file beside the real target (a symbolic link is
// followed to where it points; the link stays) and holds the target
// exclusively. Refuses a directory, FIFO, device, dangling link, link loop and
// a read-only file. A target held by another program fails with
// DOS_ERR_ACCESS_DENIED (callers may retry). backup_path empty: no backup kept.
bool dos_replace_begin(dos_replacement& r, const std::string& path, const std::string& backup_path,
                       unsigned flags);
// Buffered; large pieces go straight to the file.
bool dos_replace_write(dos_replacement& r, const void* data, size_t size);
// Flushes, fsyncs and closes the temporary: the replacement is "prepared";
// nothing visible changed yet.
bool dos_replace_finish(dos_replacement& r);
// Makes it visible: old contents become the backup, the new file takes the
// target's place, the directories are flushed.
bool dos_replace_commit(dos_replacement& r);
void dos_replace_abandon(dos_replacement& r);
// The host path of the prepared temporary (for a journal that finishes a set
// of replacements after a crash).
const std::string& dos_replace_temp_path(const dos_replacement& r);
// Completes the commit of a prepared temporary found after a crash (journal
// roll-forward). temp_path is the host path dos_replace_temp_path gave. A
// temporary that is no longer there was committed already: true.
bool dos_replace_resume(const std::string& path, const std::string& temp_path,
                        const std::string& backup_path);
// Clean-up at the next read of a file: completes or undoes an interrupted
// single-file save so that no version is ever deleted while it is the only
// copy. Does nothing while another program holds the file. A leftover is
// used only when it proves itself ("X.CNF.$IP" ends with the size and
// checksum of its contents); one that does not is moved aside under a name
// that says so ("MAIN.CNF.$IP.rejected-20240501-101500"), never used, never
// deleted. Returns what the sysop should hear of that ("" for nothing).
std::string dos_replace_recover(const std::string& path, const std::string& backup_path);

// All in one: begin, write, finish, commit.
bool dos_replace_file(const std::string& path, const void* data, size_t size,
                      const std::string& backup_path, unsigned flags);

// Programs of the suite call this first thing: a file-size limit (ulimit -f)
// then makes a write fail with "File too large" instead of killing the
// program. Children started through dos_spawn_* get the default back.
void dos_ignore_file_size_signal();

// ---- Test hooks --------------------------------------------------------

// The replacement counts its steps (the points between its system calls that
// change a file) from 1 in every begin..commit and in every recovery. With a
// stop set, reaching that step ends the process at once with
// DOS_TEST_STOP_EXIT (_exit: nothing flushed, nothing cleaned up), as a kill
// would. 0 switches it off.
constexpr int DOS_TEST_STOP_EXIT = 86;
void dos_test_replace_stop_at(int step);
// The number of steps the last replacement (begin..commit) went through.
int dos_test_replace_steps();
// The errno that simulated write failures (dos_test_fail_nth_write) report
// from the writer (0: the generic "simulated write failure"). ENOSPC gives
// "No space left on device" as a full disk would.
void dos_test_write_failure_errno(int err);
// Pretend the program may not change owners: every replacement of an
// existing file takes the fallback for a file it cannot give the old owner.
void dos_test_replace_no_chown(bool on);
