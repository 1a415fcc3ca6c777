// SPDX-License-Identifier: MIT
// Fuzz target: FILE.CNF of any content is read, its image built and read
// back, and freed (cnf2_fuzz::image_round_trip).
#include "cnf/file_cnf.h"
#include "fuzz/cnf2_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cnf2_fuzz::image_round_trip(
        "FILE.CNF", data, size, [](const reader_messages& m) { return read_file_cnf(m); },
        [] { return file_cnf_image(file_cfg); }, [] { free_file_cfg(); });
    return 0;
}
