// SPDX-License-Identifier: MIT
// lineward: runs a door for a caller and ends it when the caller's carrier is
// lost.
//
// The BBS keeps a 16-bit status word per node; bit 15 set means the carrier is
// present. On this host the BBS publishes its status words in a shared-memory
// file (BRINDLE_STATUS_FILE, default /run/brindlemar/status.shm) that stands
// for its real-mode memory: `watch_address` (segment in the high 16 bits,
// offset in the low 16 bits) names the little-endian word at byte
// segment * 16 + offset of that file.
//
// lineward starts the door through the command interpreter in a process group
// of its own and watches the word while the door runs: a watcher thread sleeps
// on a futex at the word's aligned 32-bit word, which the BBS wakes after each
// change, and reads the word at least every LINEWARD_FALLBACK_MS for a BBS that
// does not wake (carrier_watcher.h). When bit 15 clears lineward ends the whole
// group once (SIGHUP, then SIGKILL after a short grace time) and exits with
// status 0.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// The usage text, as printed (each "%%" of its format shows as "%").
inline constexpr const char* LINEWARD_USAGE = "usage: %!lineward %& <program> <arguments>\n";
// What --help prints after the usage line.
inline constexpr const char* LINEWARD_HELP =
    "       lineward --help | --version\n\n"
    "Runs a door (<program> with its <arguments>) and ends it when the caller's\n"
    "carrier is lost. The BBS puts its executables directory in place of %! and\n"
    "the watch address of the node's status word in place of %& (0: nothing is\n"
    "watched). See lineward(1).\n";

// File in the current directory whose first line replaces the command-line
// watch address; deleted after reading.
inline constexpr const char* INTR_FILE_NAME = "INTRBRBS.DAT";
inline constexpr int INTR_LINE_MAX = 80;

// Where the BBS publishes its status words.
inline constexpr const char* STATUS_FILE_VARIABLE = "BRINDLE_STATUS_FILE";
inline constexpr const char* STATUS_FILE_DEFAULT = "/run/brindlemar/status.shm";

// Bit of the status word that is set while the carrier is present.
inline constexpr uint16_t STATUS_CARRIER = 0x8000;

// At most the program and this many arguments are passed on.
inline constexpr int LINEWARD_MAX_PROGRAM_ARGS = 26;

// The interpreter runs `exec "$0" "$@"` with the program as $0 and its
// arguments as $1..., so no argument is ever parsed as shell text.
inline constexpr const char* INTERPRETER_DEFAULT = "/bin/sh";
inline constexpr const char* INTERPRETER_SCRIPT = "exec \"$0\" \"$@\"";

// How often the status word is read when lineward cannot sleep on the futex
// (the file cannot be mapped, futexes are refused, the word straddles two
// 32-bit words), and how long a door has to end after SIGHUP before it is
// killed.
inline constexpr int LINEWARD_POLL_MS = 10;

// Longest sleep of the watcher thread between two reads of the word when the
// BBS does not wake it: a BBS that only stores the word is noticed within this
// time. A BBS that wakes is noticed at once.
inline constexpr int LINEWARD_FALLBACK_MS = 250;
inline constexpr int LINEWARD_GRACE_MS = 500;

// Exit statuses of lineward itself.
inline constexpr int LINEWARD_EXIT_ENDED = 0;          // carrier lost, door ended
inline constexpr int LINEWARD_EXIT_USAGE = 1;
inline constexpr int LINEWARD_EXIT_BAD_OPTION = 2;    // an unknown -option
inline constexpr int LINEWARD_EXIT_FAILED_START = 255; // interpreter not started

// The decimal value of text as a signed 32-bit number, kept as its 32 bits:
// leading blanks, an optional sign, then digits; whatever follows the digits
// is ignored. Text without digits gives 0. Longer numbers wrap around.
uint32_t parse_watch_address(const char* text);

// Byte offset in the status file of the word named by watch_address
// (segment * 16 + offset).
uint64_t watch_linear_address(uint32_t watch_address);

// Looks for INTRBRBS.DAT in dir (the exact name first, then any spelling of
// it). When it can be opened: *watch_address = the decimal value of its first
// line (at most 80 characters; an empty or non-numeric line gives 0), the file
// is deleted, and true is returned. A file that cannot be deleted is reported
// in *error (the value still counts). No file, or one that cannot be opened:
// false, nothing changes.
bool take_intr_file(const std::string& dir, uint32_t* watch_address, std::string* error);

// The status file to watch: BRINDLE_STATUS_FILE when set and not empty, else
// the default.
std::string status_file_path();

// An open status file and the place of the watched word in it.
struct status_watch {
    int fd = -1;
    uint64_t offset = 0;
    bool trouble_reported = false;  // a failed read was reported once already

    // The path it was opened by, the word's address and the identity
    // (device and inode) of the file open now: a file deleted and created
    // again, or renamed over, under that path is a new file to watch.
    std::string path;
    uint32_t watch_address = 0;
    dev_t device = 0;
    ino_t inode = 0;

    // Shared read-only mapping of the page that holds the word, and the
    // aligned 32-bit word in it that the BBS wakes (null when not mapped).
    // Only the kernel looks at it, as a futex: the word is always read with
    // pread, since reading a mapping past a shrunk file's end raises SIGBUS.
    void* map = nullptr;
    size_t map_size = 0;
    const uint32_t* wait_word = nullptr;

    status_watch() = default;
    status_watch(const status_watch&) = delete;
    status_watch& operator=(const status_watch&) = delete;
    ~status_watch();
};

enum carrier_state { CARRIER_PRESENT, CARRIER_LOST, CARRIER_UNKNOWN };

// Opens the status file for watching the word at watch_address. Fails (false,
// with a one-line reason in *error) when the file is missing, not a regular
// file, unreadable, or too short to hold the word.
bool open_status_watch(const std::string& path, uint32_t watch_address, status_watch* watch,
                       std::string* error);

// Whether another file than the open one now stands under the watch's path
// (the status file was deleted and created again, or renamed over): its
// device and inode differ. A path with no file under it (between a delete
// and the new file) is no replacement yet.
bool status_file_replaced(const status_watch* watch);

// When the status file was replaced, opens the new one in its place (and
// maps its word when it can be mapped) and says so once on stderr; true then.
// A new file that cannot be used yet (still too short, unreadable) leaves
// the old one watched, and false: the next read tries again.
bool follow_replaced_status_file(status_watch* watch);

// Reads the word now. CARRIER_UNKNOWN when it cannot be read (the file was
// truncated, an I/O error); the first such failure is reported on stderr.
carrier_state read_carrier(status_watch* watch);

// The same, and in *wait_value the aligned 32-bit word that holds the status
// word as the same read found it (bytes past the file's end count as zero, as
// they read in a mapping): the value to sleep on.
carrier_state read_carrier_and_wait_value(status_watch* watch, uint32_t* wait_value);

// Maps the page that holds the word, so that lineward can sleep until the BBS
// wakes it. False, with nothing mapped, when the file cannot be mapped, the
// kernel refuses a futex there, or the word starts at an address one below a
// multiple of four (it then straddles two 32-bit words and no single futex
// covers it); lineward then reads the word every LINEWARD_POLL_MS.
bool map_status_word(status_watch* watch);

// The argument vector that runs program_and_args through the interpreter:
// comspec (or /bin/sh when null or empty), "-c", the script, then the program
// and at most 26 of its arguments; the rest are left out.
std::vector<std::string> build_interpreter_args(const char* comspec,
                                                const std::vector<std::string>& program_and_args);

// Runs the interpreter in a process group of its own, forwards SIGHUP, SIGINT,
// SIGQUIT and SIGTERM to that group, and (when watch is not null) ends the
// group once when the carrier is lost. A watch whose word is mapped is slept
// on, with a read at least every fallback_ms; else the word is read every
// LINEWARD_POLL_MS. A status file replaced meanwhile is followed
// (follow_replaced_status_file). SIGTERM to lineward ends the door as a lost
// carrier does: after the signal is passed on, the group has the same grace
// time, then is killed; lineward never waits for a door that ignores it. A
// guardian process ends the group should lineward be killed meanwhile. Waits
// until the interpreter and every process it left behind are gone (at most
// the grace and kill times once it ends them). Returns lineward's exit
// status: 0 when the carrier was lost, 128 + SIGTERM when SIGTERM ended the
// door, else the interpreter's exit code (128 + the signal number when a
// signal ended it), 255 when it could not be started.
int run_watched(const std::vector<std::string>& interpreter_args, status_watch* watch,
                int fallback_ms = LINEWARD_FALLBACK_MS);

// The whole program. fallback_ms is changed only by tests.
int lineward_main(int argc, char** argv, int fallback_ms = LINEWARD_FALLBACK_MS);
