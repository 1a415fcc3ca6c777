// A scratch directory for the fuzz targets of MAIN.CNF, NODE.CNF, XTRN.CNF
// and CHAT.CNF: made once per process, removed at exit. Each input is
// written there as the file, read, and when it reads, written back, read
// again and written again: the second save must not differ in size from the
// first (a file this program wrote reads back to what it holds).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"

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
    set_field(ctrl_dir, scratch_dir().c_str());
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

// read, write, read, write: the two saves must agree (exactly when
// `exact`, else in size).
template <typename Read, typename Write, typename Free>
void round_trip(const char* name, const uint8_t* data, size_t size, Read read, Write write,
                Free free_image, bool exact) {
    set_up_globals();
    write_scratch_file(name, data, size);
    if (!read()) {
        free_image();
        return;
    }
    if (!write())
        abort();
    free_image();
    const std::vector<char> first = read_scratch_file(name);
    set_up_globals();
    if (!read())
        abort();  // a file this program wrote must read back
    if (!write())
        abort();
    free_image();
    const std::vector<char> second = read_scratch_file(name);
    if (exact ? first != second : first.size() != second.size())
        abort();
}

}  // namespace cnf_fuzz
