// SPDX-License-Identifier: MIT
// Message base header and status routines.
#include "xmb/xmb.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "dosfs/dosfs.h"

char xmb_base_path[XMB_BASE_PATH_SIZE];

namespace {

// The open base: the three handles, -1 when closed.
int header_handle = -1;
int data_handle = -1;
int index_handle = -1;
bool header_locked = false;

uint64_t real_now_ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void real_pause_ms(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const xmb_clock real_clock = {real_now_ms, real_pause_ms};
const xmb_clock* active_clock = &real_clock;

std::string base_file(const char* extension) {
    std::string path(xmb_base_path, strnlen(xmb_base_path, XMB_BASE_PATH_SIZE));
    path += extension;
    return path;
}

// Every base file is opened read/write, created when missing, sharing
// deny-none: other nodes may have the base open.
int open_base_file(const char* extension) {
    return dos_open(base_file(extension), DOS_O_RDWR | DOS_O_CREAT, DOS_SH_DENY_NONE);
}

void close_handle(int* handle) {
    if (*handle >= 0) dos_close(*handle);
    *handle = -1;
}

// Close the header file, releasing a header lock first (the host keeps no
// lock past a close, but the base may be closed while the lock is held).
void close_header() {
    if (header_handle >= 0 && header_locked) xmb_unlock_header();
    header_locked = false;
    close_handle(&header_handle);
}

void put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Read exactly n bytes at offset; false on a short read or an error.
bool read_at(int handle, long offset, void* buf, size_t n) {
    if (dos_seek(handle, offset, DOS_SEEK_SET) != offset) return false;
    return dos_read(handle, buf, n) == static_cast<long>(n);
}

bool write_at(int handle, long offset, const void* buf, size_t n) {
    if (dos_seek(handle, offset, DOS_SEEK_SET) != offset) return false;
    return dos_write(handle, buf, n) == static_cast<long>(n);
}

}  // namespace

void xmb_set_clock(const xmb_clock* clock) { active_clock = clock ? clock : &real_clock; }

void xmb_status_to_bytes(const xmb_status& s, uint8_t out[XMB_STATUS_SIZE]) {
    put_u32(out + 0, s.status_value_1);
    put_u32(out + 4, s.status_value_2);
    put_u32(out + 8, s.status_value_3);
    put_u32(out + 12, s.max_crcs);
    put_u32(out + 16, s.max_msgs);
    put_u16(out + 20, s.max_age);
    put_u16(out + 22, s.status_value_4);
}

xmb_status xmb_status_from_bytes(const uint8_t in[XMB_STATUS_SIZE]) {
    xmb_status s{};
    s.status_value_1 = get_u32(in + 0);
    s.status_value_2 = get_u32(in + 4);
    s.status_value_3 = get_u32(in + 8);
    s.max_crcs = get_u32(in + 12);
    s.max_msgs = get_u32(in + 16);
    s.max_age = get_u16(in + 20);
    s.status_value_4 = get_u16(in + 22);
    return s;
}

long xmb_header_length() {
    if (header_handle < 0) return -1;
    return dos_file_length(header_handle);
}

int xmb_lock_header(unsigned retry_seconds) {
    if (header_handle < 0) return -1;
    // The lock is retried until the time is up, with a short pause between
    // the attempts so that waiting for another node costs no CPU.
    const uint64_t start = active_clock->now_ms();
    const uint64_t limit = static_cast<uint64_t>(retry_seconds) * 1000;
    while (dos_lock(header_handle, 0, XMB_LOCK_LENGTH) != 0) {
        if (active_clock->now_ms() - start >= limit) return -1;
        active_clock->pause_ms(XMB_LOCK_RETRY_PAUSE_MS);
    }
    header_locked = true;
    return 0;
}

void xmb_unlock_header() {
    if (header_handle < 0) return;
    if (header_locked) dos_unlock(header_handle, 0, XMB_LOCK_LENGTH);
    header_locked = false;
}

void xmb_close() {
    close_handle(&index_handle);
    close_handle(&data_handle);
    close_header();
}

int xmb_open(unsigned retry_seconds) {
    xmb_close();  // only one base is open at a time
    header_handle = open_base_file(".XHD");
    if (header_handle < 0) return XMB_OPEN_HEADER_FAILED;

    const long length = dos_file_length(header_handle);
    if (length < 0) {
        close_header();
        return XMB_OPEN_HEADER_FAILED;
    }
    // A shorter header file is a new base that has not been written yet.
    if (length >= 8) {
        if (xmb_lock_header(retry_seconds) != 0) {
            close_header();
            return XMB_LOCK_TIMEOUT;
        }
        uint8_t head[8] = {};
        read_at(header_handle, 0, head, sizeof head);  // zero bytes stay on a short read
        if (memcmp(head, XMB_SIGNATURE, sizeof XMB_SIGNATURE) != 0) {
            close_header();
            return XMB_BAD_SIGNATURE;
        }
        if (get_u16(head + 4) < XMB_VERSION) {
            close_header();
            return XMB_OLD_VERSION;
        }
        xmb_unlock_header();
        dos_seek(header_handle, 0, DOS_SEEK_SET);
    }

    data_handle = open_base_file(".XDT");
    if (data_handle < 0) {
        close_header();
        return XMB_OPEN_DATA_FAILED;
    }
    index_handle = open_base_file(".XID");
    if (index_handle < 0) {
        close_handle(&data_handle);
        close_header();
        return XMB_OPEN_INDEX_FAILED;
    }
    return XMB_OK;
}

int xmb_get_status(xmb_status* out) {
    uint8_t bytes[XMB_STATUS_SIZE] = {};
    // Straight from the file, never from a buffer filled before another node
    // changed the record.
    const bool ok = header_handle >= 0 &&
                    read_at(header_handle, XMB_STATUS_OFFSET, bytes, sizeof bytes);
    *out = xmb_status_from_bytes(bytes);
    return ok ? 0 : 1;
}

int xmb_put_status(const xmb_status& status) {
    uint8_t bytes[XMB_STATUS_SIZE];
    xmb_status_to_bytes(status, bytes);
    if (header_handle < 0) return 1;
    return write_at(header_handle, XMB_STATUS_OFFSET, bytes, sizeof bytes) ? 0 : 1;
}

int xmb_create(uint32_t max_crcs, uint32_t max_msgs, uint16_t max_age, unsigned retry_seconds) {
    if (header_handle < 0 || data_handle < 0 || index_handle < 0) return XMB_CREATE_WRITE_FAILED;
    if (dos_file_length(header_handle) >= XMB_HEADER_LENGTH &&
        xmb_lock_header(retry_seconds) != 0)
        return XMB_CREATE_LOCK_FAILED;

    uint8_t header[XMB_HEADER_LENGTH];
    memcpy(header, XMB_SIGNATURE, sizeof XMB_SIGNATURE);
    put_u16(header + 4, XMB_VERSION);
    put_u16(header + 6, XMB_HEADER_LENGTH);
    xmb_status status{};
    status.status_value_3 = XMB_HEADER_LENGTH;
    status.max_crcs = max_crcs;
    status.max_msgs = max_msgs;
    status.max_age = max_age;
    xmb_status_to_bytes(status, header + XMB_STATUS_OFFSET);

    bool ok = write_at(header_handle, 0, header, sizeof header);
    ok = ok && dos_truncate(header_handle, XMB_HEADER_LENGTH) == 0;
    ok = ok && dos_seek(header_handle, 0, DOS_SEEK_SET) == 0;
    ok = ok && dos_truncate(data_handle, 0) == 0;
    ok = ok && dos_truncate(index_handle, 0) == 0;
    if (ok) {
        // Missing files are no error.
        dos_delete(base_file(".XDA"));
        dos_delete(base_file(".XHA"));
        dos_delete(base_file(".XCH"));
    }
    xmb_unlock_header();
    return ok ? 0 : XMB_CREATE_WRITE_FAILED;
}

const char* xmb_action_word(int action) {
    switch (action) {
    case XMB_ACTION_OPEN: return "opening";
    case XMB_ACTION_READ: return "reading";
    case XMB_ACTION_WRITE: return "writing";
    case XMB_ACTION_CREATE: return "creating";
    case XMB_ACTION_LOCK: return "locking";
    default: return "updating";
    }
}

namespace {

// Retry times of the header lock: while opening, and for the update.
constexpr unsigned open_retry_seconds = 10;
constexpr unsigned update_retry_seconds = 30;

// A failure the system reported: its reason is the file layer's.
xmb_update_result system_failure(xmb_update_result r, int action, int result) {
    r.action = action;
    r.result = result;
    r.reason = dos_last_error_text();
    return r;
}

// A failure in the base's own state: the reason given, and no older reason
// of the file layer left to be shown with it.
xmb_update_result base_failure(xmb_update_result r, int action, int result, const std::string& reason) {
    dos_clear_error();
    r.action = action;
    r.result = result;
    r.reason = reason;
    return r;
}

xmb_update_result open_failure(const xmb_update_result& r, int result) {
    switch (result) {
    case XMB_BAD_SIGNATURE:
        return base_failure(r, XMB_ACTION_OPEN, result,
                            "the header file is not a message base header (no XMB signature); left as it is");
    case XMB_OLD_VERSION:
        return base_failure(r, XMB_ACTION_OPEN, result,
                            "the header file is of an older version of the format; left as it is");
    case XMB_LOCK_TIMEOUT:
        return base_failure(r, XMB_ACTION_OPEN, result,
                            "another program held the header lock for " + std::to_string(open_retry_seconds) +
                                " seconds");
    default:
        return system_failure(r, XMB_ACTION_OPEN, result);
    }
}

}  // namespace

xmb_update_result xmb_update_base(uint32_t max_crcs, uint32_t max_msgs, uint16_t max_age,
                                  bool only_if_changed) {
    xmb_update_result r{XMB_ACTION_NONE, 0, false, false, {}};
    const bool header_existed = dos_get_attr(base_file(".XHD")) >= 0;
    r.result = xmb_open(open_retry_seconds);
    if (r.result != XMB_OK) return open_failure(r, r.result);
    if (xmb_header_length() == 0) {
        const long data = dos_file_length(data_handle), index = dos_file_length(index_handle);
        if (data != 0 || index != 0) {
            // The empty header file this call made must not remain: the
            // next program would take the base for a new one and empty it.
            const bool remove_header = !header_existed && xmb_header_length() == 0;
            xmb_close();
            if (remove_header) dos_delete(base_file(".XHD"));
            return base_failure(r, XMB_ACTION_CREATE, XMB_CREATE_DATA_PRESENT,
                                std::string("the header file is ") + (header_existed ? "empty" : "missing") +
                                    " but the base holds messages (data file " + std::to_string(data) +
                                    " bytes, index file " + std::to_string(index) +
                                    " bytes); left as it is: restore the header file or remove the base's files");
        }
        r.result = xmb_create(max_crcs, max_msgs, max_age, update_retry_seconds);
        if (r.result == XMB_CREATE_LOCK_FAILED)
            r = base_failure(r, XMB_ACTION_CREATE, r.result, "another program held the header lock");
        else if (r.result != 0)
            r = system_failure(r, XMB_ACTION_CREATE, r.result);
        else
            r.created = true;
        xmb_close();
        return r;
    }
    r.result = xmb_lock_header(update_retry_seconds);
    if (r.result != 0) {
        xmb_close();
        return base_failure(r, XMB_ACTION_LOCK, r.result,
                            "another program held the header lock for " + std::to_string(update_retry_seconds) +
                                " seconds");
    }
    xmb_status status{};
    r.result = xmb_get_status(&status);
    if (r.result != 0) {
        const long length = xmb_header_length();
        xmb_close();
        return base_failure(r, XMB_ACTION_READ, r.result,
                            "the header file holds " + std::to_string(length) + " bytes, too few for the " +
                                std::to_string(XMB_HEADER_LENGTH) + "-byte header; left as it is");
    }
    if (only_if_changed && status.max_msgs == max_msgs && status.max_crcs == max_crcs &&
        status.max_age == max_age) {
        xmb_close();
        return r;
    }
    status.max_msgs = max_msgs;
    status.max_crcs = max_crcs;
    status.max_age = max_age;
    r.result = xmb_put_status(status);
    if (r.result != 0) {
        r = system_failure(r, XMB_ACTION_WRITE, r.result);
        xmb_close();
        return r;
    }
    xmb_close();
    r.written = true;
    return r;
}
