// SPDX-License-Identifier: MIT
// Opening, streams, field reading, safe replacement of files, and the small
// shared routines of the configuration files.
#include "cnf/cnf_io.h"

#include <algorithm>
#include <sys/mman.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "cnf/cnf_globals.h"
#include "cnf/fingerprint.h"
#include "cnf/save_set.h"
#include "dosfs/dosfs_journal.h"
#include "dosfs/dosfs_replace.h"

// Defaults: directories are checked and created, status headers are updated, no node directory is
// chosen and no NODE.CNF has been read.
bool skip_dir_checks = false;
bool skip_status_update = false;
char current_node_dir[NODE_DIR_SIZE] = "";
uint16_t last_read_node_num = 0;

namespace {

// The bytes the readers read instead of their files (cnf_bytes_source).
const std::vector<uint8_t>* bytes_source = nullptr;

// What the reader that has its file open (or failed to open it) printed.
std::string reader_report_text;
// True from cnf_reader::open until its close or failed open; only then does vprint copy output
// into reader_report_text.
bool reader_recording = false;

// Output longer than the 1024-byte buffer is cut by vsnprintf. An empty result is neither recorded
// nor printed; printing happens only when cnf_report().print is set.
void vprint(const char* format, va_list args) {
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    if (text[0] && reader_recording)
        reader_report_text += text;
    if (text[0] && cnf_report().print)
        cnf_report().print(text);
}

// Formats one of the caller's message texts; an empty text prints nothing.
void print_message(const char* format, ...) {
    if (!format || !format[0])
        return;
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

// Test hook: a positive countdown makes the allocation call that brings it to zero fail, and the
// ones after it succeed again.
int fail_alloc_countdown = 0;

// With a countdown of 3, the first two calls return false (3→2→1), the third returns true (1→0),
// and later calls return false because the countdown is no longer positive.
bool alloc_should_fail() {
    if (fail_alloc_countdown <= 0)
        return false;
    return --fail_alloc_countdown == 0;
}

}  // namespace

void cnf_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

const std::string& cnf_reader_report() {
    return reader_report_text;
}

void cnf_notice(const char* text) {
    if (cnf_report().notice)
        cnf_report().notice(text);
}

// Makes the path absolute, then resolves it with weakly_canonical (which needs only its existing
// leading part); on error it falls back to the lexical form. Trailing slashes are dropped, but a
// lone "/" stays.
std::string normal_host_path(const std::string& host) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(host, error);
    if (error) path = host;
    std::filesystem::path normal = std::filesystem::weakly_canonical(path, error);
    if (error) normal = path.lexically_normal();
    std::string text = normal.generic_string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// ---- The control directory -------------------------------------------------

std::string ctrl_dir_shown(const std::string& dir) {
    // On a path without a drive, backslashes become slashes; trailing separators go, keeping a
    // root. ".\\" becomes "./" and then "."; "C:\\BBS\\" keeps its backslashes and becomes
    // "C:\\BBS"; "C:\\" stays whole because root is 3.
    std::string shown = dir;
    const bool drive = shown.size() >= 2 && shown[1] == ':';
    if (!drive)
        for (char& c : shown)
            if (c == '\\') c = '/';
    const size_t root = drive ? 3 : 1;
    while (shown.size() > root && (shown.back() == '/' || shown.back() == '\\'))
        shown.pop_back();
    return shown;
}

// Returns an empty string when dir is usable, otherwise the text to show. The checks run in order:
// existence, being a directory, then (only when an example is given) a readable MAIN.CNF inside
// it.
std::string ctrl_dir_problem(const std::string& dir, const std::string& shown, const char* example) {
    std::string base = dir;
    if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':')
        base += '\\';
    const std::string main_cnf = base + "MAIN.CNF";
    // An empty control directory means the current one.
    const int attr = dos_get_attr(dir.empty() ? "." : dir);
    if (attr < 0) {
        const int error = dos_last_error();
        if (error == DOS_ERR_FILE_NOT_FOUND || error == DOS_ERR_PATH_NOT_FOUND)
            return shown + ": no such directory";
        // A directory on the way that may not be searched: a failed open
        // names it, with its owner and mode.
        if (error == DOS_ERR_ACCESS_DENIED) {
            const int handle = dos_open(main_cnf, DOS_O_RDONLY, DOS_SH_DENY_NONE);
            if (handle >= 0)
                dos_close(handle);
        }
        return dos_last_error_text();
    }
    if ((attr & DOS_A_SUBDIR) == 0)
        return shown + ": not a directory";
    // Without an example, a directory that exists passes, whether or not it holds MAIN.CNF.
    if (!example)
        return std::string();
    const int handle = dos_open(main_cnf, DOS_O_RDONLY, DOS_SH_DENY_NONE);
    if (handle >= 0) {
        dos_close(handle);
        return std::string();
    }
    if (dos_last_error() == DOS_ERR_FILE_NOT_FOUND)
        return shown + ": no MAIN.CNF here; give the BBS's control directory, e.g. " + example;
    return dos_last_error_text();
}

// ---- Opening -------------------------------------------------------------

int nopen(const std::string& path, unsigned access) {
    // A read-only open lets others read but not write; any other access shares nothing.
    dos_share share = access == DOS_O_RDONLY ? DOS_SH_DENY_WRITE : DOS_SH_DENY_ALL;
    int handle = dos_open(path, access, share);
    // Only a file held by another program is waited for; a permission
    // refusal is reported at once, with its reason in dos_last_error_text.
    for (int retry = 0; handle < 0 && dos_last_error_held(); ++retry) {
        // After NOPEN_RETRIES pauses of NOPEN_PAUSE_MS each, it gives up and returns -1 with the
        // message.
        if (retry == NOPEN_RETRIES) {
            cnf_printf("\a\r\nNOPEN: ACCESS DENIED\r\n\a");
            return -1;
        }
        // Another program holds the file: give it a moment to finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(NOPEN_PAUSE_MS));
        handle = dos_open(path, access, share);
    }
    return handle;
}

// In append mode every flush seeks to the end before writing.
cnf_stream::cnf_stream(int handle, bool append, size_t buffer_size)
    : handle_(handle), append_(append), buffer_(buffer_size) {}

// A stream over a copy of bytes: everything is already buffered (fill_ is the size), there is no
// handle, so writes fail and close always succeeds.
cnf_stream::cnf_stream(const std::vector<uint8_t>& bytes)
    : handle_(-1), append_(false), buffer_(bytes.begin(), bytes.end()), fill_(bytes.size()), memory_(true) {}

cnf_stream::~cnf_stream() {
    close();
}

// Returns how many bytes were delivered and sets eof_ when that is fewer than n. A closed file
// stream reports end of file for any nonzero request. Switching from writing flushes the pending
// output first.
size_t cnf_stream::read(void* buf, size_t n) {
    if (handle_ < 0 && !memory_) {
        eof_ = n > 0;
        return 0;
    }
    if (writing_) {
        if (!flush())
            return 0;
        writing_ = false;
    }
    auto* out = static_cast<unsigned char*>(buf);
    size_t delivered = 0;
    while (delivered < n) {
        if (pos_ == fill_) {
            if (memory_)
                break;
            // read_left_ caps reading at the length given to limit_reading. With 100 bytes left
            // and a larger buffer, 100 are asked for; at 0 nothing is read and the loop ends.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), read_left_));
            long got = want ? dos_read(handle_, buffer_.data(), want) : 0;
            pos_ = fill_ = 0;
            // A negative result marks the stream in error; zero or negative ends the loop, and the
            // short count sets eof_ below.
            if (got < 0)
                error_ = true;
            if (got <= 0)
                break;
            fill_ = static_cast<size_t>(got);
            read_left_ -= fill_;
            // Each chunk is added as it comes from the file, so the fingerprint covers the bytes
            // in file order.
            if (fingerprinting_)
                fingerprint_add(print_, buffer_.data(), fill_);
        }
        size_t part = std::min(n - delivered, fill_ - pos_);
        std::memcpy(out + delivered, buffer_.data() + pos_, part);
        pos_ += part;
        delivered += part;
    }
    if (delivered < n)
        eof_ = true;
    return delivered;
}

// Only chunks read after this call are added, so it has to come before the first read; open calls
// it right after setting the length limit.
void cnf_stream::start_fingerprint() {
    fingerprinting_ = true;
    print_ = fingerprint_bytes(nullptr, 0);
}

file_fingerprint cnf_stream::finish_fingerprint() {
    // Reads whatever of the limited length the reader left unread, so the fingerprint covers the
    // whole file even when parsing stopped early. It stops at a write, at end of file or on an
    // error. Buffered input is discarded, so later reads do not get it back.
    while (handle_ >= 0 && !writing_ && read_left_ > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), read_left_));
        const long got = dos_read(handle_, buffer_.data(), want);
        pos_ = fill_ = 0;
        if (got <= 0)
            break;
        read_left_ -= static_cast<uint64_t>(got);
        fingerprint_add(print_, buffer_.data(), static_cast<size_t>(got));
    }
    fingerprinting_ = false;
    return print_;
}

// Fails on a closed stream and on a memory stream, which have no handle. Data is buffered and
// flushed each time the buffer fills.
bool cnf_stream::write(const void* buf, size_t n) {
    if (handle_ < 0)
        return false;
    if (!writing_) {
        // Drop unread input: the file position is where the reader stopped.
        if (pos_ < fill_)
            dos_seek(handle_, -static_cast<long>(fill_ - pos_), DOS_SEEK_CUR);
        pos_ = fill_ = 0;
        writing_ = true;
    }
    const auto* in = static_cast<const unsigned char*>(buf);
    while (n > 0) {
        if (fill_ == buffer_.size() && !flush())
            return false;
        size_t part = std::min(n, buffer_.size() - fill_);
        std::memcpy(buffer_.data() + fill_, in, part);
        fill_ += part;
        in += part;
        n -= part;
    }
    return true;
}

// With nothing pending it only reports the sticky error flag. A short write sets that flag; fill_
// is reset either way, so the unwritten bytes are dropped.
bool cnf_stream::flush() {
    if (handle_ < 0)
        return false;
    if (!writing_ || fill_ == 0)
        return !error_;
    if (append_)
        dos_seek(handle_, 0, DOS_SEEK_END);
    long done = dos_write(handle_, buffer_.data(), fill_);
    if (done != static_cast<long>(fill_))
        error_ = true;
    fill_ = 0;
    return !error_;
}

// A memory stream always closes successfully. A stream already closed returns false, as the
// destructor's close does after an explicit one. The result includes any earlier read or write
// error.
bool cnf_stream::close() {
    if (memory_)
        return true;
    if (handle_ < 0)
        return false;
    bool ok = true;
    if (writing_)
        ok = flush();
    if (dos_close(handle_) != 0)
        ok = false;
    handle_ = -1;
    return ok && !error_;
}

// handle_out receives the handle even on failure (-1 then); open uses it to ask for the file's
// length.
std::unique_ptr<cnf_stream> nopen_stream(int* handle_out, const std::string& path,
                                         unsigned access) {
    int handle = nopen(path, access);
    if (handle_out)
        *handle_out = handle;
    if (handle < 0)
        return nullptr;
    return std::make_unique<cnf_stream>(handle, (access & DOS_O_APPEND) != 0, CNF_READ_BUFFER);
}

// ---- Allocation ----------------------------------------------------------

void cnf_test_fail_nth_alloc(int n) {
    // Zero or a negative n turns the hook off.
    fail_alloc_countdown = n > 0 ? n : 0;
}

// A size of 0 asks for one byte, so a non-null result always means success.
void* cnf_calloc(size_t size) {
    if (alloc_should_fail())
        return nullptr;
    return std::calloc(1, size ? size : 1);
}

void* cnf_realloc(void* block, size_t size) {
    if (alloc_should_fail())
        return nullptr;
    return std::realloc(block, size ? size : 1);
}

// Lets allocations made some other way take their turn in the same countdown.
bool cnf_alloc_fails() { return alloc_should_fail(); }

namespace {

// 2 MiB.
constexpr size_t LARGE_PAGE = size_t(2) << 20;

// Asks for large pages over the whole large pages inside [start, start+size):
// filling fresh memory then costs one page fault per 2 MB instead of one per
// 4 KB, which is most of the cost of building a large image. Only advice.
void advise_large_pages(void* start, size_t size) {
#ifdef MADV_HUGEPAGE
    // begin rounds the start up to a 2 MiB boundary and end rounds the end down. For a start of
    // 0x1FF000 and a size of 0x400000: begin 0x200000, end 0x5FF000 rounded down to 0x400000, so
    // one 2 MiB page is advised.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(start) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + size) & ~(LARGE_PAGE - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)start;
    (void)size;
#endif
}

}  // namespace

// Below CNF_MAPPED_BLOCK the block comes from calloc, at or above from an anonymous mapping.
// cnf_block_free picks free or munmap by size, so it must get the same size.
void* cnf_block_alloc(size_t size) {
    if (size < CNF_MAPPED_BLOCK)
        return std::calloc(1, size ? size : 1);
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    advise_large_pages(block, size);
    return block;  // zero-filled by the system
}

void cnf_block_free(void* block, size_t size) {
    if (!block)
        return;
    if (size < CNF_MAPPED_BLOCK)
        std::free(block);
    else
        munmap(block, size);
}

// The advice covers the vector's storage as reserved here; storage that a later growth past this
// capacity moves to gets none.
void cnf_image::reserve(size_t size) {
    bytes_.reserve(size);
    if (size >= CNF_MAPPED_BLOCK)
        advise_large_pages(bytes_.data(), bytes_.capacity());
}

// ---- Temporary files of a save ----------------------------------------------

namespace {

// A name next to the file with another extension ("MAIN.CNB" for "MAIN.CNF").
std::string sibling_name(const std::string& dir, const char* file_name, const char* extension) {
    // "MAIN.CNF" with ".CNB" gives dir + "MAIN.CNB". The last dot is cut; a name without a dot
    // simply gets the extension appended.
    std::string name = file_name;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return dir + name + extension;
}

}  // namespace

// Otherwise the file and its .CNB sibling go to dos_replace_recover.
void remove_stale_temporaries(const std::string& dir, const char* file_name) {
    // The temporaries of a set of files that a journal names are the
    // journal's to complete or undo.
    if (dos_journal_pending(ctrl_dir_path())) return;
    dos_replace_recover(dir + file_name, sibling_name(dir, file_name, ".CNB"));
}

// ---- Reading -------------------------------------------------------------

cnf_bytes_source::cnf_bytes_source(const std::vector<uint8_t>& bytes) { bytes_source = &bytes; }
cnf_bytes_source::~cnf_bytes_source() { bytes_source = nullptr; }

cnf_reader::cnf_reader(const reader_messages& messages, const std::string& dir,
                       const char* file_name)
    : messages_(messages), dir_(dir), path_(dir + file_name), file_name_(file_name) {}

// Each open starts a fresh report. Bytes from memory get neither a length limit nor a fingerprint.
// A failed open prints the caller's open error and the system's reason, then stops recording.
bool cnf_reader::open() {
    reader_report_text.clear();
    reader_recording = true;
    if (bytes_source) {
        from_memory_ = true;
        stream_ = std::make_unique<cnf_stream>(*bytes_source);
        print_message(messages_.reading, file_name_.c_str());
        offset_ = 0;
        return true;
    }
    int handle = -1;
    stream_ = nopen_stream(&handle, path_, DOS_O_RDONLY);
    if (!stream_) {
        print_message(messages_.open_error, dos_display_path(path_).c_str());
        cnf_printf("%s\r\n", dos_last_error_text().c_str());
        reader_recording = false;
        return false;
    }
    // A zero or failing length sets the limit to 0, so every field then reads as zeros.
    const long size = dos_file_length(handle);
    stream_->limit_reading(size > 0 ? static_cast<uint64_t>(size) : 0);
    // What was read, to tell at a later save whether another program has
    // replaced the file since (the reader holds it against writers now):
    // taken from the bytes as they are read, noted at the close.
    stream_->start_fingerprint();
    print_message(messages_.reading, file_name_.c_str());
    offset_ = 0;
    return true;
}

// Temporaries are removed only after the stream is closed, while the fingerprint is taken from a
// file still held open.
void cnf_reader::close() {
    reader_recording = false;
    if (stream_) {
        // Bytes lent from memory (the review) are not the file on disk.
        if (!from_memory_) note_fingerprint(path_, stream_->finish_fingerprint());
        stream_->close();
        print_message(messages_.done, file_name_.c_str());
        if (!from_memory_) remove_stale_temporaries(dir_, file_name_.c_str());
    }
}

// The field is zeroed first, so a read past the end leaves zeros. offset_ advances by the full
// width even then, so damage reports give the offset where the field was expected. Returns the
// bytes actually read.
size_t cnf_reader::take(void* field, size_t width) {
    std::memset(field, 0, width);
    offset_ += static_cast<uint32_t>(width);
    return stream_->read(field, width);
}

void cnf_reader::u8(uint8_t& value) {
    take(&value, 1);
}

void cnf_reader::u16(uint16_t& value) {
    unsigned char b[2];
    take(b, 2);
    // Little-endian: bytes 0x34 0x12 give 0x1234.
    value = static_cast<uint16_t>(b[0] | b[1] << 8);
}

void cnf_reader::u32(uint32_t& value) {
    unsigned char b[4];
    take(b, 4);
    value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
            static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The last byte is forced to zero, so a field of width 26 holds at most 25 characters, even when
// the file fills all 26.
void cnf_reader::str(char* field, size_t width) {
    take(field, width);
    if (width)
        field[width - 1] = '\0';
}

void cnf_reader::bytes(void* field, size_t width) {
    take(field, width);
}

// Reads in two-byte steps into scratch space; an odd width ends with one byte. skip(16) makes 8
// takes and moves offset_ by 16.
void cnf_reader::skip(size_t width) {
    unsigned char word[2];
    for (size_t done = 0; done < width; done += 2)
        take(word, std::min<size_t>(2, width - done));
}

// Prints the offset message (the offset after the last field taken) and then the caller's own
// text.
void cnf_reader::report_damage(const char* format, ...) {
    print_message(messages_.offset_error, static_cast<unsigned long>(offset_),
                  file_name_.c_str());
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

void cnf_reader::report_alloc_failed(size_t size) {
    read_alloc_failed(messages_, offset_, file_name_.c_str(), size);
}

// Reads n+1 bytes, the last one being the terminator's slot, so field must hold n+1. With n = 40,
// 41 bytes are read and offset grows by 41.
void read_str_field(uint32_t& offset, char* field, size_t n, cnf_stream& stream) {
    std::memset(field, 0, n + 1);
    stream.read(field, n + 1);
    field[n] = '\0';
    offset += static_cast<uint32_t>(n + 1);
}

void read_alloc_failed(const reader_messages& messages, uint32_t offset, const char* file_name,
                       size_t size) {
    print_message(messages.offset_error, static_cast<unsigned long>(offset), file_name);
    print_message(messages.alloc_error, static_cast<unsigned>(size));
}

// ---- Writing -------------------------------------------------------------

void cnf_image::u16(uint16_t value) {
    // Low byte first, matching cnf_reader::u16.
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

void cnf_image::u32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes_.push_back(static_cast<uint8_t>(value >> shift));
}

// Copies up to width characters and zero-fills the rest. A text of width characters or more fills
// the field with no terminator, which the reader's str then forces. A null text writes only zeros.
// "Guru" at width 26 gives 4 bytes and then 22 zeros.
void cnf_image::str(const char* text, size_t width) {
    size_t length = text ? strnlen(text, width) : 0;
    if (length)
        bytes_.insert(bytes_.end(), text, text + length);
    bytes_.insert(bytes_.end(), width - length, 0);
}

void cnf_image::fill(size_t count, uint8_t value) {
    bytes_.insert(bytes_.end(), count, value);
}

namespace {

enum save_action { SAVE_OPENING, SAVE_WRITING, SAVE_CLOSING };

void report_save_failure(int line, save_action action, const std::string& path) {
    static const char* const words[] = {"opening", "writing", "closeing"};
    if (cnf_report().error)
        cnf_report().error("BCONMISC", line, words[action], path.c_str(), CNF_WRITE_ACCESS);
}

// The files that hold passwords: created new, they are readable by their
// owner only.
bool holds_password(const char* file_name) {
    // Only MAIN.CNF gets DOS_REPLACE_PRIVATE.
    return std::strcmp(file_name, "MAIN.CNF") == 0;
}

// dos_replace_begin, retried like nopen while another program holds the file.
bool begin_save(dos_replacement& r, const std::string& path, const std::string& backup, unsigned flags) {
    // As in nopen, only a file held by another program is retried; any other failure returns at
    // once.
    bool begun = dos_replace_begin(r, path, backup, flags);
    for (int retry = 0; !begun && dos_last_error_held(); ++retry) {
        if (retry == NOPEN_RETRIES) {
            cnf_printf("\a\r\nNOPEN: ACCESS DENIED\r\n\a");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(NOPEN_PAUSE_MS));
        begun = dos_replace_begin(r, path, backup, flags);
    }
    return begun;
}

}  // namespace

// Begins, writes and finishes the replacement but stops short of dos_replace_commit and
// note_fingerprint, which cnf_save_file does for itself; r stays with the caller for the rest.
bool cnf_prepare_file(dos_replacement& r, const std::string& dir, const char* file_name, const char* backup_name,
                      const std::vector<uint8_t>& bytes, int line) {
    const std::string path = dir + file_name;
    if (!begin_save(r, path, dir + backup_name, holds_password(file_name) ? unsigned(DOS_REPLACE_PRIVATE) : 0u)) {
        report_save_failure(line, SAVE_OPENING, path);
        return false;
    }
    if (!dos_replace_write(r, bytes.data(), bytes.size()) || !dos_replace_finish(r)) {
        report_save_failure(line, SAVE_WRITING, path);
        return false;
    }
    return true;
}

void cnf_report_set_failure(int line, const std::string& path) { report_save_failure(line, SAVE_WRITING, path); }

// With an active save set, the bytes are moved into the set and true is returned before anything
// touches the disk. Without one: begin, write, finish, commit, each failure reported with the
// caller's line.
bool cnf_save_file(const std::string& dir, const char* file_name, const char* backup_name,
                   cnf_image image, int line) {
    if (cnf_save_set* set = active_save_set()) {
        set->add_file({dir, file_name, backup_name, image.take_bytes(), line});
        return true;
    }
    const std::string path = dir + file_name;
    const std::string backup = dir + backup_name;
    dos_replacement save;
    if (!begin_save(save, path, backup, holds_password(file_name) ? unsigned(DOS_REPLACE_PRIVATE) : 0u)) {
        report_save_failure(line, SAVE_OPENING, path);
        return false;
    }
    const std::vector<uint8_t>& bytes = image.bytes();
    if (!dos_replace_write(save, bytes.data(), bytes.size()) || !dos_replace_finish(save)) {
        report_save_failure(line, SAVE_WRITING, path);
        return false;
    }
    if (!dos_replace_commit(save)) {
        report_save_failure(line, SAVE_WRITING, path);
        return false;
    }
    // The fingerprint of what was written is noted only after a successful commit, so a later save
    // can tell whether the file has changed since.
    note_fingerprint(path, fingerprint_bytes(image.bytes().data(), image.size()));
    return true;
}

// ---- Paths ---------------------------------------------------------------

size_t add_backslash(char* path, size_t size) {
    // Returns the length before any append. The backslash is added only when it and the terminator
    // both fit: with a size of 66, length 64 gets one, length 65 does not. An empty path stays
    // empty.
    size_t length = strnlen(path, size);
    if (length > 0 && path[length - 1] != '\\' && length + 1 < size) {
        path[length] = '\\';
        path[length + 1] = '\0';
    }
    return length;
}

size_t add_backslash(std::string& path) {
    size_t length = path.size();
    if (length > 0 && path.back() != '\\')
        path += '\\';
    return length;
}

// Attribute 0 in the search.
bool file_exists(const std::string& path) {
    dos_find found;
    return dos_find_first(path, 0, &found) == 0;
}

namespace {

// Prints nothing unless cnf_report().message is set.
void report_make_dir_failure(const std::string& dir) {
    if (!cnf_report().message)
        return;
    std::string text = "Failed to create " + dos_display_path(dir);
    // A drive letter without a host directory: say so, since the path itself
    // looks right to the operator.
    if (dos_last_error() == DOS_ERR_INVALID_DRIVE && dir.size() > 1 && dir[1] == ':')
        text += std::string(": drive ") + char(std::toupper(static_cast<unsigned char>(dir[0]))) +
                ": is not mapped";
    cnf_report().message(text.c_str());
}

// The directory a make_dir path names (its trailing backslash dropped);
// empty for a drive root or the drive itself, which always exist.
std::string dir_to_make(const std::string& path) {
    // "C:\\BBS\\DATA\\" gives "C:\\BBS\\DATA"; "C:\\" and "C:" give an empty string.
    std::string dir = path;
    if (!dir.empty() && dir.back() == '\\')
        dir.pop_back();
    if (dir.empty() || dir.back() == ':')
        return std::string();
    return dir;
}

std::string upper_name(std::string name) {
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The entries of a directory that a search for a subdirectory finds (not
// hidden, system or volume), upper case; empty when it cannot be searched.
std::unordered_set<std::string> visible_entries(const std::string& prefix) {
    // Names are kept in upper case so that lookups ignore letter case.
    std::unordered_set<std::string> names;
    dos_find found;
    for (int rc = dos_find_first(prefix + "*", DOS_A_SUBDIR, &found); rc == 0; rc = dos_find_next(&found))
        names.insert(upper_name(found.name));
    return names;
}

}  // namespace

// The callback is asked at most once per run and its answer kept for every later save; without a
// callback nothing is asked and creation is allowed.
bool may_create_dirs() {
    static bool asked = false;
    static bool allowed = true;
    if (!confirm_creating_dirs)
        return true;
    if (!asked) {
        asked = true;
        allowed = confirm_creating_dirs();
    }
    return allowed;
}

namespace {

// The entries of each parent directory looked at so far, by the parent's
// text (upper case) as the paths give it: while a save runs, the scope below
// keeps them, so that each parent is listed once for all of its
// subdirectories and each distinct directory is looked at once.
struct listed_parents {
    std::unordered_map<std::string, std::string> host_of;  // parent's text -> host path
    std::unordered_map<std::string, std::unordered_set<std::string>> entries;  // by host path
};
// Non-null only while a cnf_dir_check_scope is alive.
listed_parents* save_parents = nullptr;

// The entries of the parent directory prefix names, listed at the first ask.
// Spellings of one directory (letter case, relative or not) share a listing
// through its host path.
std::unordered_set<std::string>& parent_entries(listed_parents& parents, const std::string& prefix) {
    // A prefix that cannot be resolved is keyed by its upper-cased text behind a "?". Trailing
    // slashes are trimmed, so "X/" and "X" share one listing.
    auto known = parents.host_of.find(prefix);
    if (known == parents.host_of.end()) {
        std::string host;
        if (!dos_host_path(prefix.empty() ? std::string(".") : prefix, &host))
            host = "?" + upper_name(prefix);  // cannot be resolved: by its text
        while (host.size() > 1 && host.back() == '/')
            host.pop_back();
        known = parents.host_of.emplace(prefix, std::move(host)).first;
    }
    auto listed = parents.entries.find(known->second);
    if (listed == parents.entries.end())
        listed = parents.entries.emplace(known->second, visible_entries(prefix)).first;
    return listed->second;
}

// Makes one directory, a parent listed once in parents.
void make_listed_dir(listed_parents& parents, const std::string& path) {
    // Splits at the last '\\', '/' or ':': "C:\\BBS\\DATA" gives the prefix "C:\\BBS\\" and the
    // name "DATA"; a bare "DATA" has an empty prefix, which means the current directory.
    const std::string dir = dir_to_make(path);
    if (dir.empty() || cnf_probe_dir(dir))
        return;
    const size_t cut = dir.find_last_of("\\/:");
    const std::string prefix = cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
    const std::string name = dir.substr(prefix.size());
    if (name == "." || name == ".." || name.find_first_of("*?") != std::string::npos) {
        // Not a plain name: searched on its own.
        dos_find found;
        if (dos_find_first(dir, DOS_A_SUBDIR, &found) == 0 || !may_create_dirs())
            return;
        if (dos_mkdir(dir) != 0)
            report_make_dir_failure(dir);
        return;
    }
    std::unordered_set<std::string>& entries = parent_entries(parents, prefix);
    std::string key = upper_name(name);
    // Any entry with that name, directory or not, counts as present, and nothing is created.
    if (entries.count(key) || !may_create_dirs())
        return;
    if (dos_mkdir_absent(dir) != 0) {
        report_make_dir_failure(dir);
        return;
    }
    // A successful make joins the listing, so a later path under the same parent finds it without
    // looking again.
    entries.insert(std::move(key));
}

}  // namespace

// Only the outermost scope creates the listing and frees it; nested scopes share it. Listings made
// inside a scope do not see directories that others create after them.
cnf_dir_check_scope::cnf_dir_check_scope() {
    if (!save_parents) {
        save_parents = new listed_parents;
        owner_ = true;
    }
}

cnf_dir_check_scope::~cnf_dir_check_scope() {
    if (!owner_)
        return;
    delete save_parents;
    save_parents = nullptr;
}

// Outside a scope each call probes and searches the directory on its own.
void make_dir(const std::string& path) {
    if (save_parents) {
        make_listed_dir(*save_parents, path);
        return;
    }
    const std::string dir = dir_to_make(path);
    if (dir.empty() || cnf_probe_dir(dir))
        return;
    dos_find found;
    if (dos_find_first(dir, DOS_A_SUBDIR, &found) == 0)
        return;
    if (!may_create_dirs())
        return;
    if (dos_mkdir(dir) != 0)
        report_make_dir_failure(dir);
}

// Joins an enclosing scope when there is one, so the listings are shared with it.
void make_dirs(const std::vector<std::string>& paths) {
    cnf_dir_check_scope scope;
    for (const std::string& path : paths)
        make_listed_dir(*save_parents, path);
}

// ---- FidoNet addresses ---------------------------------------------------

namespace {

// Leading blanks, an optional sign, the digits that follow; kept as a
// 16-bit unsigned number (0 when there are no digits).
uint16_t decimal_value(const char* text) {
    // The digits are accumulated in 32 bits and then cut to 16: "-1" gives 65535, "70000" gives
    // 4464.
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10 + static_cast<uint32_t>(*text++ - '0');
    if (negative)
        value = 0u - value;
    return static_cast<uint16_t>(value);
}

}  // namespace

// The zone comes from the start of the text only when there is a colon; the net comes from after
// the colon when there is a slash, and otherwise the default net is used with the node taken from
// the text's start. "2:280/5.1" gives 2:280/5.1; "5" with no default gives 1:1/5. A zone of 0
// becomes 1.
fido_address fido_address_parse(const char* text, const fido_address* default_address) {
    fido_address def = default_address ? *default_address : fido_address{1, 1, 1, 0};
    fido_address address{};
    const char* colon = std::strchr(text, ':');
    const char* net_text = text;
    if (colon) {
        address.zone = decimal_value(text);
        net_text = colon + 1;
    } else {
        address.zone = def.zone;
    }
    const char* slash = std::strchr(text, '/');
    if (slash) {
        address.net = decimal_value(net_text);
        address.node = decimal_value(slash + 1);
    } else {
        address.net = def.net;
        address.node = decimal_value(text);
    }
    const char* dot = std::strchr(text, '.');
    address.point = dot ? decimal_value(dot + 1) : 0;
    if (address.zone == 0)
        address.zone = 1;
    return address;
}

// Signs and blanks are skipped. Digits are added only while the value is below UINT32_MAX, so the
// result stays bounded however long the number. "2:99999/1" gives 99999.
uint64_t fido_address_largest_part(const char* text) {
    const auto part = [](const char* p) {
        while (*p == ' ' || *p == '\t' || *p == '+' || *p == '-')
            ++p;
        uint64_t value = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (value < UINT32_MAX)
                value = value * 10 + static_cast<uint64_t>(*p - '0');
        return value;
    };
    uint64_t largest = part(text);
    for (char mark : {':', '/', '.'})
        if (const char* at = std::strchr(text, mark))
            largest = std::max(largest, part(at + 1));
    return largest;
}

// Returns a static buffer that the next call overwrites; the point is shown only when it is
// nonzero.
const char* fido_address_text(const fido_address& address) {
    static char text[32];
    if (address.point)
        snprintf(text, sizeof text, "%u:%u/%u.%u", address.zone, address.net, address.node,
                 address.point);
    else
        snprintf(text, sizeof text, "%u:%u/%u", address.zone, address.net, address.node);
    return text;
}

// ---- Flag sets and day sets ----------------------------------------------

uint32_t flags_from_string(char* text) {
    // Upper-cases text in place; letters A to Z set bits 0 to 25 and any other character is
    // ignored, so "ab1" gives 0x3.
    uint32_t mask = 0;
    for (char* c = text; *c; ++c) {
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        if (*c >= 'A' && *c <= 'Z')
            mask |= 1u << (*c - 'A');
    }
    return mask;
}

// buffer needs 27 bytes. The result is always 26 characters wide, with a space for each bit that
// is clear.
char* flags_to_string(uint32_t mask, char* buffer) {
    for (int i = 0; i < 26; ++i)
        buffer[i] = (mask & (1u << i)) ? static_cast<char>('A' + i) : ' ';
    buffer[26] = '\0';
    return buffer;
}

// Each of the 7 days takes a name or three blanks plus a space, 28 characters and the terminator
// when every name is three characters. The buffer is static and rebuilt on each call.
const char* days_text(uint8_t days) {
    static char text[29];
    text[0] = '\0';
    for (int day = 0; day < 7; ++day) {
        std::strcat(text, (days & (1u << day)) ? DAY_NAMES[day] : "   ");
        std::strcat(text, " ");
    }
    return text;
}

// ---- Little helpers --------------------------------------------------------

void set_field(char* field, size_t size, const char* text) {
    // At most size-1 characters are copied and the rest zero-filled, so the field is always
    // terminated; a null text gives an all-zero field and a size of 0 does nothing.
    if (size == 0)
        return;
    size_t length = text ? strnlen(text, size - 1) : 0;
    if (length)
        std::memcpy(field, text, length);
    std::memset(field + length, 0, size - length);
}
