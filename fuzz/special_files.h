// SPDX-License-Identifier: MIT
// What a fuzz target puts where the file under test belongs, besides the
// input as a regular file: a named pipe, a device, a directory (each must be
// refused at once, never waited on or read), or the input as a file that
// grows while it is read (the reader must take only what the file held when
// it was opened). The kind follows from the input's size, so every kind is
// met all the time and a finding replays the same way.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cnf/tests/test_messages.h"
#include "cnf/cnf_io.h"
#include "cnf/report.h"

namespace fuzz_special {

enum class kind { none, fifo, device, directory, growing };

inline kind kind_for(size_t size) {
    switch (size % 5) {
    case 1: return kind::fifo;
    case 2: return kind::device;
    case 3: return kind::directory;
    case 4: return kind::growing;
    default: return kind::none;
    }
}

// A kind that every reader must refuse.
inline bool is_special(kind k) { return k == kind::fifo || k == kind::device || k == kind::directory; }

// Puts a named pipe, a link to /dev/zero or a directory at host_path.
inline void make(kind k, const std::string& host_path) {
    std::error_code ec;
    std::filesystem::remove_all(host_path, ec);
    int rc = 0;
    if (k == kind::fifo) rc = ::mkfifo(host_path.c_str(), 0600);
    if (k == kind::device) rc = ::symlink("/dev/zero", host_path.c_str());
    if (k == kind::directory) rc = ::mkdir(host_path.c_str(), 0700);
    if (rc != 0) abort();
}

inline void remove(const std::string& host_path) {
    std::error_code ec;
    std::filesystem::remove_all(host_path, ec);
}

// ---- The growing file ----------------------------------------------------

// A reporter that appends a block of bytes to the file being read as soon
// as the reader reports that it has opened it.
inline std::string& growing_path() {
    static std::string& path = *new std::string;
    return path;
}

inline void append_to_growing_file(const char* text) {
    if (text[0] != '\x01') return;  // only the "reading" message below
    FILE* f = std::fopen(growing_path().c_str(), "ab");
    if (!f) abort();
    static const unsigned char block[4096] = {0xFF, 0x01, 0xFF, 0x7F};
    if (std::fwrite(block, 1, sizeof block, f) != sizeof block) abort();
    std::fclose(f);
}

inline void ignore_text(const char*) {}
inline void ignore_error(const char*, int, const char*, const char*, unsigned long) {}

// bcon's reader texts, with a "reading" text that the reporter above acts on.
inline const reader_messages& growing_messages() {
    static const reader_messages messages = {test_reader_messages.open_error, "\x01%s",
                                             test_reader_messages.done, test_reader_messages.alloc_error,
                                             test_reader_messages.offset_error};
    return messages;
}

// Runs read(messages) while the file at host_path grows under it; the
// reporter is silent again afterwards.
template <typename Read>
bool read_growing(const std::string& host_path, Read read) {
    static const cnf_reporter growing_reporter = {ignore_text, append_to_growing_file, ignore_error,
                                                  ignore_text};
    growing_path() = host_path;
    cnf_set_reporter(&growing_reporter);
    const bool ok = read(growing_messages());
    cnf_set_reporter(nullptr);
    return ok;
}

}  // namespace fuzz_special
