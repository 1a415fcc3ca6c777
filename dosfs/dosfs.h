// SPDX-License-Identifier: MIT
// DOS-style file and process services on a POSIX host.
//
// Paths stay in their DOS form everywhere above this layer (backslashes, drive
// letters, upper case names). Each call translates the DOS path to a host path:
//   - '\' and '/' both separate components; repeated separators count once
//     and a trailing one is ignored;
//   - "X:" is looked up in the drive map of the environment variable
//     BRINDLE_DRIVES: entries "letter=host directory" separated by ';'
//     ("C=/srv/bbs/c;D=/mnt/d"), letters in either case, blanks around an
//     entry ignored. The variable is read at every call. An unmapped drive
//     fails with DOS_ERR_INVALID_DRIVE and a message naming the drive, the
//     path and the variable; nothing is ever redirected elsewhere;
//   - "C:FOO" (drive without a backslash) starts at the drive's root, as
//     "C:\FOO" does;
//   - a path that starts with a separator but no drive is a host absolute
//     path ("/srv/bbs/ctrl/"), so host paths given on a command line work;
//     two leading separators (a network name, "\\SERVER\SHARE") are refused;
//   - relative paths are relative to the current directory;
//   - "." is dropped and ".." removes the previous component; ".." never
//     climbs above a drive root (as under DOS);
//   - every existing component is matched without regard to case (ASCII);
//     an exact match wins, among other matches the smallest name in byte
//     order; from the first component that does not exist on, names are
//     kept as given, so a new file or directory gets the name as given.
// An empty path, a NUL character or a network name fails with
// DOS_ERR_PATH_NOT_FOUND.
//
// Every function sets the error returned by dos_last_error() on failure.
// Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// DOS error numbers, as the callers' retry loops and messages know them.
enum dos_error : int {
    DOS_OK = 0,
    DOS_ERR_INVALID_FUNCTION = 1,
    DOS_ERR_FILE_NOT_FOUND = 2,
    DOS_ERR_PATH_NOT_FOUND = 3,
    DOS_ERR_TOO_MANY_OPEN = 4,
    DOS_ERR_ACCESS_DENIED = 5,   // also: a conflicting sharing lock
    DOS_ERR_INVALID_HANDLE = 6,
    DOS_ERR_NO_MEMORY = 8,
    DOS_ERR_INVALID_DRIVE = 15,  // unmapped drive letter
    DOS_ERR_NOT_SAME_DEVICE = 17,  // rename or link across drives
    DOS_ERR_NO_MORE_FILES = 18,
    DOS_ERR_WRITE_FAULT = 29,
    DOS_ERR_READ_FAULT = 30,
    DOS_ERR_LOCK_VIOLATION = 33, // a byte range held by someone else
    DOS_ERR_DISK_FULL = 39,
    DOS_ERR_FILE_EXISTS = 80,
    // Not a DOS number (DOS knew no such thing): a directory, device, named
    // pipe or socket stands where a file was to be opened. Never retried.
    DOS_ERR_NOT_REGULAR_FILE = 0x100,
};

// A path as messages show it. A host path (one holding '/' and no drive
// letter, as a command line names it) reads the host's way, '/' throughout:
// "/srv/bbs/CTRL\MAIN.CNF" is shown as "/srv/bbs/CTRL/MAIN.CNF". A DOS path
// (a drive letter, or no '/' at all, as the configuration files store them)
// is shown as given.
std::string dos_display_path(const std::string& path);

int dos_last_error();
// The last failure is DOS_ERR_ACCESS_DENIED because another program holds
// the file (a sharing conflict), which ends when that program lets go: the
// only access denial worth retrying. A permission refusal of the host is
// DOS_ERR_ACCESS_DENIED too, but reported at once with its owner and mode
// ("Permission denied: /srv/bbs/CTRL/MAIN.CNF (owner bbs, mode 0600; you are
// uid 1001)").
bool dos_last_error_held();
// Human-readable text of the last failure, including the path or drive it
// concerns ("drive Q: is not mapped in BRINDLE_DRIVES (path Q:\BBS\CTRL\)").
const std::string& dos_last_error_text();
// Forget the last failure (DOS_OK, no text): for a caller that reports a
// failure of its own that has no reason from this layer.
void dos_clear_error();

// Translate a DOS path to the host path it means now. Returns false (and sets
// the error) for an unmapped drive or an untranslatable path.
bool dos_host_path(const std::string& dos_path, std::string* host_path);

// The current directory as a DOS path: "C:\BBS\CTRL" when it lies under the
// root of a mapped drive (the drive with the longest matching root wins;
// the drive root itself is "C:\"), else the host path with backslashes
// ("\home\sysop"), which translates back to the same directory. No
// trailing backslash except at a root. Returns false and sets the error
// when the host cannot tell.
bool dos_getcwd(std::string* dos_path);
// Change the current directory. 0 or -1 (DOS_ERR_PATH_NOT_FOUND when the
// directory does not exist).
int dos_chdir(const std::string& path);

// ---- Handles -----------------------------------------------------------

// Access bits, as the C libraries of DOS compilers spell them.
enum : unsigned {
    DOS_O_RDONLY = 0x0001,
    DOS_O_WRONLY = 0x0002,
    DOS_O_RDWR = 0x0004,
    DOS_O_CREAT = 0x0100,
    DOS_O_TRUNC = 0x0200,
    DOS_O_EXCL = 0x0400,
    DOS_O_APPEND = 0x0800,
};

// Sharing modes. Emulated with open-file-description (OFD) locks over the
// whole file: deny-write takes a shared lock, deny-read and deny-all an
// exclusive one, deny-none and compatibility mode no lock. A conflict fails
// at once with DOS_ERR_ACCESS_DENIED (the retry loops retry on it). OFD locks
// belong to the open, so two handles of one process conflict like two
// programs. As the locks encode only the sharing mode, an open in deny-none
// or compatibility mode is never refused, and never refuses anyone, whatever
// its access. The host descriptor is opened read-write when the lock needs it
// (a shared lock needs read access, an exclusive one write access); the
// caller's access is still enforced by dos_read, dos_write and dos_truncate.
// A read-only file opened for reading with deny-read or deny-all takes the
// shared lock instead (the exclusive one would need write access), so it
// keeps writers out but admits other readers.
// Truncation (DOS_O_TRUNC) happens only after the sharing lock is held, so a
// refused open never empties a file in use; it needs write access. Without any access bit a handle
// is read-only; DOS_O_EXCL counts only with DOS_O_CREAT. Only regular files
// (or symbolic links to them) are opened: a directory ("... is a directory"),
// a device, named pipe or socket ("... is a named pipe, not a regular file") fails at once
// with DOS_ERR_NOT_REGULAR_FILE; the host open never blocks on them (a named
// pipe without a writer, a terminal line without carrier). Handles are
// close-on-exec.
enum dos_share : int {
    DOS_SH_COMPAT = 0,
    DOS_SH_DENY_ALL = 1,
    DOS_SH_DENY_WRITE = 2,
    DOS_SH_DENY_READ = 3,
    DOS_SH_DENY_NONE = 4,
};

// Returns a handle (>= 0) or -1. Only handles returned here are accepted by
// the functions below (others fail with DOS_ERR_INVALID_HANDLE).
int dos_open(const std::string& path, unsigned access, dos_share share);
// Returns bytes transferred or -1. A short read is not an error.
long dos_read(int handle, void* buf, size_t n);
// Writes all n bytes or fails: a full disk is DOS_ERR_DISK_FULL, any other
// failure DOS_ERR_WRITE_FAULT. Writing 0 bytes does nothing (it does not
// truncate as the DOS call does; use dos_truncate).
long dos_write(int handle, const void* buf, size_t n);
enum dos_seek_origin : int { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };
long dos_seek(int handle, long offset, dos_seek_origin origin);
long dos_file_length(int handle);
int dos_truncate(int handle, long size);  // 0 or -1; grows with zeros too
int dos_flush(int handle);                // commit to disk; 0 or -1
int dos_close(int handle);                // 0 or -1; releases every lock
// True when the handle's file is still the one that path names now (it was
// not renamed away or replaced since it was opened). A lock taken on the
// handle guards path only while this holds.
bool dos_same_file(int handle, const std::string& path);

// Byte-range record locks (non-blocking). A range held by another open of
// the file fails with DOS_ERR_LOCK_VIOLATION. Released on close. The lock is
// exclusive; on a handle whose descriptor is read-only it is a shared lock
// (which still keeps out every exclusive lock on the range). Locks of one
// handle merge: locking a range twice, or unlocking a range that was not
// locked, is not an error. On a handle that holds a sharing lock, unlocking
// a range gives that range back to the sharing lock rather than freeing it.
// Offset must be >= 0 and length > 0 (else DOS_ERR_INVALID_FUNCTION).
int dos_lock(int handle, long offset, long length);
int dos_unlock(int handle, long offset, long length);

// ---- Names -------------------------------------------------------------

// Rename or move a file or directory. An existing file of the new name is
// replaced in one step (as the host does; DOS would refuse), unless it is
// read-only (DOS_ERR_ACCESS_DENIED). Renaming to the same name in another
// case changes the case. Across drives: DOS_ERR_NOT_SAME_DEVICE. 0 or -1.
int dos_rename(const std::string& from, const std::string& to);
// Delete a file. Directories and read-only files are refused with
// DOS_ERR_ACCESS_DENIED, as under DOS. 0 or -1.
int dos_delete(const std::string& path);
// Create one directory (the parent must exist). An existing name fails with
// DOS_ERR_ACCESS_DENIED, as under DOS. 0 or -1.
int dos_mkdir(const std::string& path);
// dos_mkdir for a directory whose last component the caller has found
// absent in every letter case (by one search of its parent for many new
// directories): that component is not looked for again, so making thousands
// of directories in one directory does not read it once per directory.
int dos_mkdir_absent(const std::string& path);
// Remove an empty directory; a directory that is not empty fails with
// DOS_ERR_ACCESS_DENIED. 0 or -1.
int dos_rmdir(const std::string& path);
// A second name for an existing file (used to keep a backup while the new
// contents are renamed into place). An existing new name fails with
// DOS_ERR_FILE_EXISTS. 0 or -1.
int dos_link(const std::string& existing, const std::string& new_name);
// Flush the directory that holds the file named by path (the file itself
// need not exist), so a rename in it survives a crash. A missing directory
// fails with DOS_ERR_PATH_NOT_FOUND.
int dos_sync_dir(const std::string& path);

// File attributes.
enum : uint8_t {
    DOS_A_RDONLY = 0x01,
    DOS_A_HIDDEN = 0x02,
    DOS_A_SYSTEM = 0x04,
    DOS_A_VOLUME = 0x08,
    DOS_A_SUBDIR = 0x10,
    DOS_A_ARCH = 0x20,
};
// Read-only is a regular file without the owner write bit; hidden is a
// leading dot; directories have DOS_A_SUBDIR; regular files always carry
// DOS_A_ARCH; devices, pipes and sockets are DOS_A_SYSTEM. Symbolic links are
// followed. Returns the attribute byte or -1.
int dos_get_attr(const std::string& path);
// Only DOS_A_RDONLY is meaningful on the host: set, it clears every write
// permission bit of a regular file; clear, it gives the owner write
// permission. Directories and other entries are left alone. 0 or -1.
int dos_set_attr(const std::string& path, uint8_t attr);

// DOS packed date and time (date: bits 15-9 year-1980, 8-5 month, 4-0 day;
// time: 15-11 hours, 10-5 minutes, 4-0 seconds/2), in local time. The date
// is the modification time; times outside 1980-2107 read as the nearest end
// of that range. Setting an impossible month, day, hour, minute or second
// fails with DOS_ERR_INVALID_FUNCTION.
struct dos_ftime {
    uint16_t date;
    uint16_t time;
};
int dos_get_ftime(int handle, dos_ftime* out);
int dos_set_ftime(int handle, dos_ftime value);
int dos_get_ftime_path(const std::string& path, dos_ftime* out);

// The names of the days of the week as the system shows them, Sunday first
// ("Sun" .. "Sat").
extern const char* const DAY_NAMES[7];

// ---- Directory search (find first / find next) -------------------------

struct dos_find {
    std::string name;  // the entry's name as stored on the host
    uint8_t attrib = 0;
    uint32_t size = 0;
    dos_ftime ftime{};
    // internal state
    std::vector<std::string> pending;
    std::string host_dir;
    uint8_t want_attrib = 0;
};
// Pattern: a DOS path whose last component may hold '*' and '?'; the
// directory part is translated like any path. Matching ignores case (ASCII):
// '*' matches any run of characters (dots included), '?' exactly one
// character, except that the '?'s ending a name part may also match nothing
// ("FILE????.???" finds "FILE.TXT"); a name without a dot also matches as if
// it ended in one, so "*.*" and "*" match every name and "*." only names
// without an extension. Entries that are hidden, system or directories are
// found only when their bits are in attrib, as DOS does; "." and ".." are
// never returned. Entries come in name order (ignoring case). A pattern that
// ends in a separator finds nothing.
// Returns 0 and fills the record, or -1 with DOS_ERR_FILE_NOT_FOUND (first
// call) / DOS_ERR_NO_MORE_FILES (later calls) / DOS_ERR_PATH_NOT_FOUND.
int dos_find_first(const std::string& pattern, uint8_t attrib, dos_find* f);
int dos_find_next(dos_find* f);
bool dos_wildcard_match(const std::string& pattern, const std::string& name);

// ---- Processes ---------------------------------------------------------

// Run a program with arguments (no shell involved) and wait for it. args
// are the arguments after the program name (argv[1] on). A program name with
// a drive or a backslash is a DOS path and is translated; any other name is a
// host path or looked up in PATH. The arguments are passed unchanged. The
// child gets this program's standard handles and environment, no blocked
// signals, and none of the handles of dos_open.
// Returns its exit status (0-255), 128 + the signal number when a signal
// ended it, or -1 when it could not be started.
int dos_spawn_wait(const std::string& program, const std::vector<std::string>& args);

// The same, with the program's standard output and standard error read
// through a pipe and handed to on_output (in pieces, as they arrive) while it
// runs; its standard input is the null device. Used to show an outside
// program's messages inside our own screen.
int dos_spawn_output(const std::string& program, const std::vector<std::string>& args,
                     void (*on_output)(const char* text, size_t n, void* context), void* context);

// The host path of this program's own executable (argv0 when the system
// cannot tell), for the files that lie beside it.
std::string dos_program_path(const char* argv0);

// ---- Test hooks --------------------------------------------------------

// Make the n-th dos_write from now on fail (n >= 1) with DOS_ERR_WRITE_FAULT;
// 0 switches the hook off. Only that one call fails (nothing is written);
// the hook is off afterwards. Used by fault-injection tests only.
void dos_test_fail_nth_write(int n);
// Likewise for dos_close and dos_flush, counted together (the n-th call of
// either fails). A failing dos_close still closes the handle and releases
// its locks.
void dos_test_fail_nth_close(int n);

// Whether dos_mkdir(path) could make the directory now, without making it:
// 0 when it exists as a directory or can be made (its parent exists and
// may be written); 1 when the parent does not exist (it can be made only
// after the parent); -1 with the error set when it cannot be made: an
// unmapped drive, a file of that name, a parent that is a file, a parent
// that may not be written or lies on a read-only file system.
int dos_check_mkdir(const std::string& path);
