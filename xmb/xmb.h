// SPDX-License-Identifier: MIT
// Message bases of the XMB format: the part bcon needs.
//
// A message base is a set of files sharing one base path (directory and name
// without extension): header ".XHD", data ".XDT", index ".XID", and the
// allocation and CRC history files ".XDA", ".XHA", ".XCH". bcon only keeps the
// header's status record in line with the configured limits and creates empty
// bases.
//
// Only one base is open at a time. The base is named by xmb_base_path; the
// open handles live in this module between xmb_open and xmb_close. Other nodes
// of the BBS may have the same base open: every file is opened deny-none and
// the first 32 bytes of the header file are changed only under the header
// lock (a byte-range lock on bytes 0 to 31).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Header of a base: "XMB" 0x1A, version, header length.
inline constexpr char XMB_SIGNATURE[4] = {'X', 'M', 'B', 0x1A};
inline constexpr uint16_t XMB_VERSION = 0x0110;
inline constexpr uint16_t XMB_HEADER_LENGTH = 32;
inline constexpr long XMB_STATUS_OFFSET = 8;
inline constexpr size_t XMB_STATUS_SIZE = 24;
inline constexpr long XMB_LOCK_LENGTH = 32;

// The status record at offset 8 of the header file (24 bytes on disk).
struct xmb_status {
    uint32_t status_value_1;
    uint32_t status_value_2;
    uint32_t status_value_3;
    uint32_t max_crcs;
    uint32_t max_msgs;
    uint16_t max_age;
    uint16_t status_value_4;
};

// Result codes of xmb_open.
enum : int {
    XMB_OK = 0,
    XMB_OPEN_DATA_FAILED = 1,
    XMB_OPEN_HEADER_FAILED = 2,
    XMB_OPEN_INDEX_FAILED = 3,
    XMB_LOCK_TIMEOUT = -1,
    XMB_BAD_SIGNATURE = -2,
    XMB_OLD_VERSION = -3,
};

// Results of xmb_create besides 0: the lock was not obtained (1), or writing
// the new header, cutting the files or flushing failed (2). xmb_update_base
// reports a third: the header file is missing or empty while the data or
// index file holds bytes (3). Such a base holds messages whose header was
// lost; making it a new base would empty it, so it is left alone.
enum : int {
    XMB_CREATE_LOCK_FAILED = 1,
    XMB_CREATE_WRITE_FAILED = 2,
    XMB_CREATE_DATA_PRESENT = 3,
};

// Base path of the base the routines work on ("C:\BBS\DATA\SUBS\GENERAL").
inline constexpr size_t XMB_BASE_PATH_SIZE = 256;
extern char xmb_base_path[XMB_BASE_PATH_SIZE];

// Open the header, data and index files of the base. On a header file of at
// least 8 bytes the signature and version are checked under the header lock
// (retry_seconds of retries). Anything opened is closed again on failure.
int xmb_open(unsigned retry_seconds);
void xmb_close();
// 0 when the header lock is held, -1 when retry_seconds ran out.
int xmb_lock_header(unsigned retry_seconds);
void xmb_unlock_header();
// 0, or 1 when fewer than 24 bytes were read / written.
int xmb_get_status(xmb_status* out);
int xmb_put_status(const xmb_status& status);
// Make the open base an empty base with these limits (see the result enum).
int xmb_create(uint32_t max_crcs, uint32_t max_msgs, uint16_t max_age, unsigned retry_seconds);
// Length of the open header file, or -1.
long xmb_header_length();

// Serialised forms (little-endian), used by the routines and by the tests.
void xmb_status_to_bytes(const xmb_status& status, uint8_t out[XMB_STATUS_SIZE]);
xmb_status xmb_status_from_bytes(const uint8_t in[XMB_STATUS_SIZE]);

// ---- Bringing a base's status in line with the configuration ----------

// Action codes of the error reports of xmb_update_base, as error_report
// numbers them.
enum : int {
    XMB_ACTION_NONE = -1,    // no failure
    XMB_ACTION_OPEN = 0,     // "opening"
    XMB_ACTION_READ = 3,     // "reading"
    XMB_ACTION_WRITE = 4,    // "writing"
    XMB_ACTION_CREATE = 11,  // creating the base failed
    XMB_ACTION_LOCK = 12,    // the header lock timed out
};

// The word an error report shows for an action code: "opening", "reading",
// "writing", "creating" (the new base could not be made) or "locking" (the
// header lock timed out); "updating" for a code not listed.
const char* xmb_action_word(int action);

struct xmb_update_result {
    int action;  // XMB_ACTION_NONE on success
    int result;  // the failing routine's result code
    bool created;  // a new base was made
    bool written;  // an existing status record was rewritten
    std::string reason;  // on failure, why in words ("the header file is not a message base header ...")
};

// Open the base named by xmb_base_path, create it when its header file is
// missing or empty and the base holds no data (XMB_CREATE_DATA_PRESENT
// otherwise: nothing is changed, and a header file this call made is
// removed again), otherwise lock the header, read the status and write the
// limits into it (when only_if_changed is set and the status already holds
// the limits, nothing is written). Always closes the base again. A failure
// that no system call reported clears the file layer's last error, so that
// no older reason is shown with it.
xmb_update_result xmb_update_base(uint32_t max_crcs, uint32_t max_msgs, uint16_t max_age,
                                  bool only_if_changed);

// ---- Clock of the lock retries -------------------------------------------

// The retry loops wait on this clock: now_ms is a monotonic time in
// milliseconds, pause_ms sleeps between two attempts. Tests install a fake
// clock so that a time-out of 30 seconds passes at once. Null restores the
// real clock.
struct xmb_clock {
    uint64_t (*now_ms)();
    void (*pause_ms)(unsigned ms);
};
void xmb_set_clock(const xmb_clock* clock);

// Pause between two lock attempts on the real clock.
inline constexpr unsigned XMB_LOCK_RETRY_PAUSE_MS = 10;
