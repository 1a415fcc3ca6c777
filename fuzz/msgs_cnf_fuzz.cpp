// SPDX-License-Identifier: MIT
// Fuzz target: MSGS.CNF of any content is read, its image built and read
// back, and freed (cnf2_fuzz::image_round_trip).
#include "cnf/msgs_cnf.h"
#include "fuzz/cnf2_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cnf2_fuzz::image_round_trip(
        "MSGS.CNF", data, size, [](const reader_messages& m) { return read_msgs_cnf(m); },
        [] { return msgs_cnf_image(msgs_cfg); }, [] { free_msgs_cfg(); });
    return 0;
}
