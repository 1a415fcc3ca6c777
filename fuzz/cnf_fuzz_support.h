// SPDX-License-Identifier: MIT
// A scratch directory for the fuzz targets of MAIN.CNF, NODE.CNF, XTRN.CNF
// and CHAT.CNF: made once per process, removed at exit. Each input is
// written there as the file, read through the reader's own open, and when it
// reads, written back, read again and written again: the second save must
// not differ in size from the first (a file this program wrote reads back to
// what it holds). Special files stand in its place too (special_files.h).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cnf/tests/test_messages.h"
#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "fuzz/special_files.h"

namespace cnf_fuzz {

inline const std::string& scratch_dir() {
    // Kept alive until the exit handler below has removed the directory.
    static const std::string& dir = *new std::string([] {
        // TMPDIR=/dev/shm makes the many small saves (each flushed to
        // disk) much faster.
        const char* base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/cnffuzzXXXXXX";
        if (!mkdtemp(tmpl.data()))
            abort();
        std::string made = tmpl + "/";
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch_dir(), ec);
        });
        return made;
    }());
    return dir;
}

inline void set_up_globals() {
    set_ctrl_dir(scratch_dir());
    set_field(current_node_dir, scratch_dir().c_str());
    last_read_node_num = 0;
    skip_dir_checks = true;
    skip_status_update = true;
}

inline void write_scratch_file(const char* name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen((scratch_dir() + name).c_str(), "wb");
    if (!f)
        abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        abort();
    std::fclose(f);
}

inline std::vector<char> read_scratch_file(const char* name) {
    std::ifstream f(scratch_dir() + name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A file kind other than a regular file must be refused by the reader.
template <typename Read, typename Free>
void expect_refused(const char* name, fuzz_special::kind kind, Read read, Free free_image) {
    set_up_globals();
    fuzz_special::make(kind, scratch_dir() + name);
    if (read(test_reader_messages))
        abort();
    free_image();
    fuzz_special::remove(scratch_dir() + name);
}

// read, write, read, write: the two saves must agree (exactly when
// `exact`, else in size). Depending on the input's size the file is first
// replaced by a pipe, a device or a directory, which must be refused, or
// grows while it is read, which must not change what is read.
template <typename Read, typename Write, typename Free>
void round_trip(const char* name, const uint8_t* data, size_t size, Read read, Write write,
                Free free_image, bool exact) {
    const fuzz_special::kind kind = fuzz_special::kind_for(size);
    if (fuzz_special::is_special(kind))
        expect_refused(name, kind, read, free_image);
    set_up_globals();
    write_scratch_file(name, data, size);
    if (!read(test_reader_messages)) {
        free_image();
        return;
    }
    if (!write())
        abort();
    free_image();
    const std::vector<char> first = read_scratch_file(name);
    // Read through read_with and write: does the save agree with the first?
    auto save_agrees = [&](auto read_with) {
        if (!read_with())
            abort();
        if (!write())
            abort();
        free_image();
        const std::vector<char> saved = read_scratch_file(name);
        return exact ? saved == first : saved.size() == first.size();
    };
    if (kind == fuzz_special::kind::growing) {
        // The same input again, growing under the reader: the same save.
        set_up_globals();
        write_scratch_file(name, data, size);
        if (!save_agrees([&] { return fuzz_special::read_growing(scratch_dir() + name, read); }))
            abort();
    }
    // A file this program wrote must read back to the same save.
    set_up_globals();
    if (!save_agrees([&] { return read(test_reader_messages); }))
        abort();
}

}  // namespace cnf_fuzz
