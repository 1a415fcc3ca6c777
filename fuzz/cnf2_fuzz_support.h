// SPDX-License-Identifier: MIT
// A scratch control directory for the fuzz targets of MSGS.CNF, FILE.CNF
// and the message base open path: made once per process, removed at exit.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "cnf/tests/test_messages.h"
#include "fuzz/special_files.h"

namespace cnf2_fuzz {

inline const std::string& scratch_dir() {
    // The name lives in a plain buffer so that the clean-up at exit does not
    // depend on the order in which static objects are destroyed.
    static char made[] = "/tmp/cnf2fuzzXXXXXX";
    static const std::string dir = [] {
        if (!mkdtemp(made)) abort();
        std::atexit([] { std::filesystem::remove_all(made); });
        return std::string(made);
    }();
    return dir;
}

// The control directory and the data directory of MAIN.CNF point into the
// scratch directory; nothing is created on writing.
inline void set_up_globals() {
    set_ctrl_dir(scratch_dir() + "/");
    set_field(main_cfg.data_dir, (scratch_dir() + "/DATA/").c_str());
    skip_dir_checks = true;
    skip_status_update = true;
}

inline void write_scratch_file(const char* name, const uint8_t* data, size_t size) {
    const std::string path = scratch_dir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);
}

// The round trip of the MSGS.CNF and FILE.CNF targets: the input is read,
// its image built and read back, and freed; the image built from a read
// must read back to itself. Depending on the input's size the file is first
// replaced by a pipe, a device or a directory, which the reader must refuse,
// or grows while it is read, which must not change the image.
template <typename Read, typename Image, typename Free>
void image_round_trip(const char* name, const uint8_t* data, size_t size, Read read, Image image,
                      Free free_image) {
    const std::string host = scratch_dir() + "/" + name;
    const fuzz_special::kind kind = fuzz_special::kind_for(size);
    set_up_globals();
    if (fuzz_special::is_special(kind)) {
        fuzz_special::make(kind, host);
        if (read(test_reader_messages)) abort();
        free_image();
        fuzz_special::remove(host);
    }
    write_scratch_file(name, data, size);
    if (!read(test_reader_messages)) abort();  // only memory can fail
    const cnf_image once = image();
    if (kind == fuzz_special::kind::growing) {
        write_scratch_file(name, data, size);
        if (!fuzz_special::read_growing(host, read)) abort();
        if (image().bytes() != once.bytes()) abort();
    }
    write_scratch_file(name, once.bytes().data(), once.size());
    if (!read(test_reader_messages)) abort();
    if (image().bytes() != once.bytes()) abort();
    free_image();
}

}  // namespace cnf2_fuzz
