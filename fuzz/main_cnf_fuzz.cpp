// SPDX-License-Identifier: MIT
// libFuzzer target: MAIN.CNF reader and writer.
#include "cnf/main_cnf.h"
#include "fuzz/cnf_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cnf_fuzz::round_trip(
        "MAIN.CNF", data, size, [](const reader_messages& m) { return read_main_cnf(m); },
        [] { return write_main_cnf(); }, [] { free_main_cfg(); }, true);
    return 0;
}
