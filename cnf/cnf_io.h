// SPDX-License-Identifier: MIT
// What the six configuration files have in common: opening with sharing
// modes and retries, the buffered stream, the field reader that keeps the
// running offset and the end-of-file state, counted lists, the reader
// messages, the safe replacement of a file, and the small path, address,
// flag and day-set routines that readers, writers and editors share.
//
// Every file is a straight sequence of little-endian fields with no header.
// Fixed-width strings ("str N") occupy exactly N bytes in the file: the
// characters, then NUL bytes up to N. In memory they are char[N] holding at
// most N-1 characters and a NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cnf/fingerprint.h"
#include "cnf/report.h"
#include "dosfs/dosfs.h"

// ---- Reader messages -----------------------------------------------------

// The five texts a reader prints, supplied by the caller (format strings).
struct reader_messages {
    const char* open_error;    // "%s": full path, when the file cannot be opened
    const char* reading;       // "%s": bare file name, after opening
    const char* done;          // "%s": bare file name, after closing
    const char* alloc_error;   // "%u": bytes asked for, when a record cannot be allocated
    const char* offset_error;  // "%lu", "%s": running offset and bare file name
};

// Print a printf-style text through the reporter's console output.
void cnf_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Everything the last reader printed from the start of its open to its
// close: after a failed read, the reason the program ends with (the open
// error and why, or the offset and the damage found). Empty after a reader
// that printed nothing.
const std::string& cnf_reader_report();
// Show a pop-up notice through the reporter (null removes it).
void cnf_notice(const char* text);
// The control directory (set_ctrl_dir in cnf_globals.h), ending in '\' or
// ':' (or empty), to which the shared files' names are appended.
std::string ctrl_dir_path();
// A host path made absolute against the current directory, its links
// resolved as far as it exists and "." and ".." removed: one spelling for
// one file, whichever path named it.
std::string normal_host_path(const std::string& host);

// Why dir (a control directory, DOS or host path, with or without its
// trailing separator) cannot be worked on, in the one wording every program
// of the suite uses after "program: ": "<shown>: no such directory",
// "<shown>: not a directory", the permission refusal ("Permission denied:
// /srv/bbs/CTRL (owner bbs, mode 0700; you are uid 1001)") or the reason of
// an unmapped drive. With example (a command line such as "bcon
// /srv/bbs/CTRL"), a MAIN.CNF that can be read is needed too: "<shown>: no
// MAIN.CNF here; give the BBS's control directory, e.g. <example>". Empty
// when nothing is wrong. shown: the directory as the user named it.
std::string ctrl_dir_problem(const std::string& dir, const std::string& shown, const char* example);
// A directory as messages name it: host separators, no trailing separator
// (except for a root).
std::string ctrl_dir_shown(const std::string& dir);

// ---- Opening files -------------------------------------------------------

// Access values of the writers: write-only, create and truncate.
constexpr unsigned CNF_WRITE_ACCESS = DOS_O_WRONLY | DOS_O_CREAT | DOS_O_TRUNC;  // 770

// Open a file by handle. Sharing: deny-write when access is exactly read-only,
// deny-all otherwise. While the open fails because another program holds the
// file (dos_last_error_held; never for a permission refusal), it is retried up to 500 more times with a short pause between the
// attempts (the loop bridges a collision of about a second); after the last
// one "\a\r\nNOPEN: ACCESS DENIED\r\n\a" is printed. Returns the handle or -1.
int nopen(const std::string& path, unsigned access);

// Number of retries after the first attempt, and the pause between attempts.
constexpr int NOPEN_RETRIES = 500;
constexpr int NOPEN_PAUSE_MS = 2;

// A buffered stream over a handle. Reading follows the C stream rules the
// readers depend on: end of file is reported only after a read came up short.
class cnf_stream {
public:
    cnf_stream(int handle, bool append, size_t buffer_size);
    // A stream that reads the given bytes (no handle; writing fails).
    explicit cnf_stream(const std::vector<uint8_t>& bytes);
    ~cnf_stream();
    cnf_stream(const cnf_stream&) = delete;
    cnf_stream& operator=(const cnf_stream&) = delete;

    // Reads up to n bytes; returns how many were delivered.
    size_t read(void* buf, size_t n);
    // Reads at most `bytes` more from the handle: what lies beyond counts as
    // end of file (a reader takes no more than the file's size at opening).
    void limit_reading(uint64_t bytes) { read_left_ = bytes; }
    // Buffers n bytes for writing; false on a write error.
    bool write(const void* buf, size_t n);
    bool flush();
    // Flushes and closes the handle; false when either failed.
    bool close();
    bool eof() const { return eof_; }
    bool error() const { return error_; }
    // From now on every byte read from the handle goes into a fingerprint
    // (call it before the first read).
    void start_fingerprint();
    // Reads what is left up to the limit into the fingerprint and returns
    // it: the fingerprint of the file as far as the limit, for the price of
    // one reading of it.
    file_fingerprint finish_fingerprint();
    // Bytes still to be read (buffered or not); UINT64_MAX without a limit.
    uint64_t remaining() const {
        return read_left_ == UINT64_MAX ? UINT64_MAX : read_left_ + (fill_ - pos_);
    }
    int handle() const { return handle_; }

private:
    int handle_;
    bool append_;
    std::vector<unsigned char> buffer_;
    size_t pos_ = 0;    // next byte to deliver (reading)
    size_t fill_ = 0;   // bytes held in the buffer
    bool writing_ = false;
    bool eof_ = false;
    bool error_ = false;
    bool memory_ = false;  // reads buffer_ only
    uint64_t read_left_ = UINT64_MAX;
    bool fingerprinting_ = false;
    file_fingerprint print_;
};

constexpr size_t CNF_READ_BUFFER = 16384;
constexpr size_t CNF_WRITE_BUFFER = 2048;

// nopen, then a buffered stream over the handle ("a+"/"a" with append,
// otherwise "r+"/"r"; fully buffered, 16384 bytes). The handle is stored
// through handle_out in every case (-1 when the open failed). Returns null
// when the open failed.
std::unique_ptr<cnf_stream> nopen_stream(int* handle_out, const std::string& path,
                                         unsigned access);

// ---- Counted lists -------------------------------------------------------

// A 16-bit count and an array of pointers to zero-filled records. The array
// holds at least count pointers and is null when nothing was ever allocated.
// Records must be plain data. A reader makes the records of a list in one
// zero-filled block (one allocation per list instead of one per record);
// records added later are allocated one by one. Release records through the
// list functions below, which know which is which.
template <typename T>
struct counted_list {
    uint16_t count = 0;
    T** items = nullptr;
    T* block = nullptr;      // the records a reader made, or null
    size_t block_size = 0;   // records the block has room for
    size_t block_used = 0;   // records handed out of it
    size_t items_room = 0;   // pointers the array is known to have room for

    T* operator[](size_t i) const { return items[i]; }
    T** begin() const { return items; }
    T** end() const { return items + count; }
};

// Test hook: make the n-th record or pointer-array allocation from now on
// fail (n >= 1; 0 switches the hook off).
void cnf_test_fail_nth_alloc(int n);
// calloc/realloc that honour the hook above.
void* cnf_calloc(size_t size);
void* cnf_realloc(void* block, size_t size);
// Whether the hook above makes this allocation fail (counts it as one).
bool cnf_alloc_fails();
// Blocks from this size on are mapped on their own.
constexpr size_t CNF_MAPPED_BLOCK = size_t(1) << 20;
// A zero-filled block for the records of a list; large blocks are mapped
// on their own (with large pages where the system offers them), so that
// memory is cheap to fill. Freed with cnf_block_free and the same size.
void* cnf_block_alloc(size_t size);
void cnf_block_free(void* block, size_t size);

// Frees a record of the list that is no longer in it.
template <typename T>
void list_release(const counted_list<T>& list, T* record) {
    if (list.block && record >= list.block && record < list.block + list.block_size)
        return;  // part of the block, freed with the list
    std::free(record);
}

// A new zero-filled record for a reader: from the list's block, which is
// made at the first record with room for `room` records; one by one when the
// block is full. Null when memory ran out (or the test hook says so).
template <typename T>
T* list_new_record(counted_list<T>& list, size_t room) {
    if (cnf_alloc_fails())
        return nullptr;
    if (!list.block && room > 1) {
        list.block = static_cast<T*>(cnf_block_alloc(room * sizeof(T)));
        if (!list.block)
            return nullptr;
        list.block_size = room;
        list.block_used = 0;
    }
    if (list.block && list.block_used < list.block_size)
        return list.block + list.block_used++;
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// Insert a new zero-filled record at index (0..count); grows the pointer
// array by one as the editors do. Returns the record, or null when the
// allocation failed or the list already holds 65535 records.
template <typename T>
T* list_insert(counted_list<T>& list, size_t index) {
    if (list.count == 0xFFFF || index > list.count)
        return nullptr;
    T* record = static_cast<T*>(cnf_calloc(sizeof(T)));
    if (!record)
        return nullptr;
    if (list.count + 1u > list.items_room) {
        T** grown = static_cast<T**>(cnf_realloc(list.items, (list.count + 1) * sizeof(T*)));
        if (!grown) {
            std::free(record);
            return nullptr;
        }
        list.items = grown;
        list.items_room = list.count + 1u;
    }
    std::memmove(list.items + index + 1, list.items + index,
                 (list.count - index) * sizeof(T*));
    list.items[index] = record;
    ++list.count;
    return record;
}

// Append a zero-filled record (list_insert at the end).
template <typename T>
T* list_append(counted_list<T>& list) {
    return list_insert(list, list.count);
}

// Free the record at index and close the gap (the array is not shrunk).
template <typename T>
void list_remove(counted_list<T>& list, size_t index) {
    if (index >= list.count)
        return;
    list_release(list, list.items[index]);
    std::memmove(list.items + index, list.items + index + 1,
                 (list.count - index - 1) * sizeof(T*));
    --list.count;
}

// Free the records for which drop(record) says true and close the gaps, in
// one pass; the others keep their order.
template <typename T, typename Drop>
void list_remove_if(counted_list<T>& list, Drop drop) {
    uint16_t kept = 0;
    for (uint16_t i = 0; i < list.count; ++i) {
        if (drop(*list.items[i]))
            list_release(list, list.items[i]);
        else
            list.items[kept++] = list.items[i];
    }
    list.count = kept;
}

// Free every record and the pointer array; the list is left empty.
template <typename T>
void list_free(counted_list<T>& list) {
    for (uint16_t i = 0; i < list.count; ++i)
        list_release(list, list.items[i]);
    std::free(list.items);
    cnf_block_free(list.block, list.block_size * sizeof(T));
    list.items = nullptr;
    list.count = 0;
    list.block = nullptr;
    list.block_size = 0;
    list.block_used = 0;
    list.items_room = 0;
}

// Makes the list n records long by appending zero-filled records, for a
// list built record by record from outside the file (an import): the
// pointer array grows by doubling and the records come from one block with
// room for `room` records (the list's limit) when that is large, as a large
// block is mapped and costs memory only where it is filled; a small one
// holds at most 64 KB. False when memory ran out.
template <typename T>
bool list_grow(counted_list<T>& list, size_t n, size_t room) {
    if (room < n)
        room = n;
    if (room * sizeof(T) < CNF_MAPPED_BLOCK && room * sizeof(T) > 65536)
        room = 65536 / sizeof(T) > n ? 65536 / sizeof(T) : n;
    if (n > 0xFFFF)
        return false;
    if (n > list.items_room) {
        size_t wanted = list.items_room ? list.items_room * 2 : 8;
        if (wanted < n)
            wanted = n;
        if (wanted > 0xFFFF)
            wanted = 0xFFFF;
        T** grown = static_cast<T**>(cnf_realloc(list.items, wanted * sizeof(T*)));
        if (!grown)
            return false;
        list.items = grown;
        list.items_room = wanted;
    }
    while (list.count < n) {
        T* record = list_new_record(list, room);
        if (!record)
            return false;
        list.items[list.count++] = record;
    }
    return true;
}

// ---- Reading -------------------------------------------------------------

// Reads one configuration file field by field through a 16384-byte stream.
// Every field read zero-fills its place first and then takes what the file
// delivers (the short-read rule); the running offset grows by the field's
// width whether or not the read succeeded. String fields are terminated at
// their last byte so that in memory they always hold at most N-1 characters.
class cnf_reader {
public:
    cnf_reader(const reader_messages& messages, const std::string& dir, const char* file_name);

    // Opens the file read-only (deny-write) and prints `reading`. On failure
    // prints `open_error` with the full path, then the reason on a line of
    // its own, and returns false. Only the bytes the file holds when it is
    // opened are read.
    bool open();
    // Closes the file and prints `done`; then removes the temporary files
    // a killed save left beside it (remove_stale_temporaries).
    void close();

    void u8(uint8_t& value);
    void u16(uint16_t& value);
    void u32(uint32_t& value);
    void str(char* field, size_t width);
    void bytes(void* field, size_t width);  // raw bytes, no terminator
    // A reserved block: read (word by word) and discarded.
    void skip(size_t width);

    bool at_eof() const { return stream_ && stream_->eof(); }
    uint32_t offset() const { return offset_; }
    const std::string& path() const { return path_; }
    const char* file_name() const { return file_name_.c_str(); }
    cnf_stream& stream() { return *stream_; }
    uint32_t& running_offset() { return offset_; }

    // Prints `offset_error` with the running offset, then the given text
    // (printf-style): the report of damaged contents.
    void report_damage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The allocation-failure report (`offset_error`, then `alloc_error`).
    void report_alloc_failed(size_t size);

    // Reads a counted list: the count, then records while the index is
    // below the count and the stream is not at end of file. read_record
    // reads one zero-filled record's fields and reserved block. The pointer
    // array grows with the records actually read, so a damaged count costs
    // no memory. On return the list's count is the number of records begun.
    // Returns false (after the allocation-failure report) when memory runs
    // out; the records read so far stay in the list.
    template <typename T, typename ReadRecord>
    bool list(counted_list<T>& list, ReadRecord read_record) {
        uint16_t count = 0;
        u16(count);
        return records(list, count, read_record);
    }

    // The record loop of list() for a count that was read elsewhere.
    template <typename T, typename ReadRecord>
    bool records(counted_list<T>& list, uint16_t count, ReadRecord read_record) {
        list = counted_list<T>{};
        size_t capacity = 0;
        const size_t room = records_room(count);
        for (size_t i = 0; i < count && !at_eof(); ++i) {
            if (i == capacity) {
                size_t wanted = capacity ? capacity * 2 : 8;
                if (wanted > count)
                    wanted = count;
                T** grown = static_cast<T**>(cnf_realloc(list.items, wanted * sizeof(T*)));
                if (!grown) {
                    report_alloc_failed(wanted * sizeof(T*));
                    return false;
                }
                list.items = grown;
                list.items_room = capacity = wanted;
            }
            T* record = list_new_record(list, room);
            if (!record) {
                report_alloc_failed(sizeof(T));
                return false;
            }
            list.items[i] = record;
            list.count = static_cast<uint16_t>(i + 1);
            read_record(*record);
        }
        if (list.count == 0) {
            std::free(list.items);
            list.items = nullptr;
        } else if (list.count < capacity) {
            T** exact = static_cast<T**>(std::realloc(list.items, list.count * sizeof(T*)));
            if (exact) {
                list.items = exact;
                list.items_room = list.count;
            }
        }
        return true;
    }

    // How many records a list whose count says count can begin: each takes
    // at least one byte of what is left of the file, and one more may begin
    // at its very end (the end-of-file rule), so a damaged count reserves no
    // more than the file can fill.
    size_t records_room(size_t count) const {
        const uint64_t left = stream_ ? stream_->remaining() : 0;
        return left < count ? static_cast<size_t>(left) + 1 : count;
    }

private:
    size_t take(void* field, size_t width);

    const reader_messages& messages_;
    std::string dir_;
    std::string path_;
    std::string file_name_;
    std::unique_ptr<cnf_stream> stream_;
    uint32_t offset_ = 0;
    bool from_memory_ = false;
};

// While a cnf_bytes_source lives, every reader takes its file's contents
// from these bytes instead of the disk: no file is opened, held or cleaned
// up and no fingerprint is noted. So the program's own readers read the
// bytes a save would write, or a version kept anywhere, exactly as they
// would read the file. One source at a time.
class cnf_bytes_source {
public:
    explicit cnf_bytes_source(const std::vector<uint8_t>& bytes);
    ~cnf_bytes_source();
    cnf_bytes_source(const cnf_bytes_source&) = delete;
    cnf_bytes_source& operator=(const cnf_bytes_source&) = delete;
};

// Reads a str (n+1) field of a list record into field and adds n+1 to the
// running offset, whether or not the read succeeded.
void read_str_field(uint32_t& offset, char* field, size_t n, cnf_stream& stream);

// The allocation-failure report: `offset_error` with the running offset and
// the file name, then `alloc_error` with the size. The reader then returns
// false; the caller ends the program.
void read_alloc_failed(const reader_messages& messages, uint32_t offset, const char* file_name,
                       size_t size);

// ---- Writing -------------------------------------------------------------

// Builds the image of a file in memory, field by field, little-endian.
class cnf_image {
public:
    void u8(uint8_t value) { bytes_.push_back(value); }
    void u16(uint16_t value);
    void u32(uint32_t value);
    // The characters of the string (at most width, up to its NUL), then NUL
    // bytes up to width.
    void str(const char* text, size_t width);
    void fill(size_t count, uint8_t value);
    // Room for size bytes in advance (large files are built without regrowing).
    // Large images are filled on large pages where the system offers them.
    void reserve(size_t size);
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }
    // Hands the bytes over; the image is empty afterwards.
    std::vector<uint8_t> take_bytes() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Replaces dir+file_name with the image through the writer of dosfs
// (dosfs_replace.h), keeping the previous contents as dir+backup_name. The
// real file is held exclusively for the whole save (a file held by another
// program gives the nopen retries, then the error report with "opening"). The
// file keeps its owner, group and mode; a symbolic link is followed and stays;
// MAIN.CNF, which holds passwords, is readable by its owner only when it is
// created. On any failure the error box is shown (module "BCONMISC", the given
// line, the failed action, the path, access 770; the reason is in
// dos_last_error_text()), the real file and the backup are left as they were,
// and false is returned.
// The image is taken (moved in), so a large file is never copied.
bool cnf_save_file(const std::string& dir, const char* file_name, const char* backup_name,
                   cnf_image image, int line);

// The clean-up after a save of dir+file_name that was killed
// (dos_replace_recover, with the backup "X.CNB"): completes or undoes it, and
// never deletes the only copy of a version. Only while this process can hold
// the real file exclusively at once, so a save in progress in another process
// is never disturbed; otherwise the leftovers stay for later.
void remove_stale_temporaries(const std::string& dir, const char* file_name);

// ---- Paths ---------------------------------------------------------------

// Appends a backslash unless the path is empty or already ends in one.
// Returns the length before the call. The buffer must have room for one more
// character (size is the size of the buffer).
size_t add_backslash(char* path, size_t size);
size_t add_backslash(std::string& path);

// True when a normal file of that name exists (not hidden, system or a
// directory).
bool file_exists(const std::string& path);

// Whether directories may be created: asks confirm_creating_dirs when it is
// set, and only once; the answer holds for the rest of the run.
bool may_create_dirs();

// Ensures a directory exists (only the last component is created). One
// trailing backslash is dropped. A failure shows "Failed to create %s".
// Nothing is created when may_create_dirs() says no.
void make_dir(const std::string& path);
// make_dir for each of paths, in order; each parent directory is searched
// once for all of its new subdirectories instead of once per directory, so
// that saving thousands of areas under one directory stays linear.
void make_dirs(const std::vector<std::string>& paths);

// While one lives, make_dir and make_dirs remember what they saw: each
// parent directory is listed once (by its host path) and each distinct
// directory looked at once, however many areas name it. For the span of
// one save; nested scopes share the outer one's memory.
class cnf_dir_check_scope {
public:
    cnf_dir_check_scope();
    ~cnf_dir_check_scope();
    cnf_dir_check_scope(const cnf_dir_check_scope&) = delete;
    cnf_dir_check_scope& operator=(const cnf_dir_check_scope&) = delete;

private:
    bool owner_ = false;
};

// ---- FidoNet addresses ---------------------------------------------------

struct fido_address {
    uint16_t zone;
    uint16_t net;
    uint16_t node;
    uint16_t point;
};

// Parses zone:net/node.point, parts may be left out. Missing zone, net and
// node come from default_address (the system's first address), or are 1 when
// it is null.
fido_address fido_address_parse(const char* text, const fido_address* default_address);
// The largest of the numbers fido_address_parse would take from text (each
// part must fit in 16 bits); saturates instead of wrapping.
uint64_t fido_address_largest_part(const char* text);
// Text form "zone:net/node" and ".point" when the point is not 0; the result
// lives in a static buffer that the next call overwrites.
const char* fido_address_text(const fido_address& address);

// ---- Flag sets and day sets ----------------------------------------------

// Converts text to upper case in place and returns bit (c-'A') for every
// letter A to Z in it.
uint32_t flags_from_string(char* text);
// 26 characters and a NUL: letter 'A'+i where bit i is set, else a blank.
char* flags_to_string(uint32_t mask, char* buffer);
// "Sun " or four blanks per day, Sunday to Saturday (28 characters), in a
// static buffer that the next call overwrites.
const char* days_text(uint8_t days);

// ---- Little helpers --------------------------------------------------------

// Copies text into a fixed field of size bytes, cut to size-1 characters.
void set_field(char* field, size_t size, const char* text);
template <size_t N>
void set_field(char (&field)[N], const char* text) {
    set_field(field, N, text);
}
