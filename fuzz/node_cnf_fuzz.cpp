// SPDX-License-Identifier: MIT
// libFuzzer target: NODE.CNF reader and writer.
#include "cnf/node_cnf.h"
#include "fuzz/cnf_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The writer is pointed at the scratch directory explicitly. With exact set to true, the
    // second save must match the first byte for byte.
    cnf_fuzz::round_trip(
        "NODE.CNF", data, size, [](const reader_messages& m) { return read_node_cnf(m); },
        [] { return write_node_cnf_to(cnf_fuzz::scratch_dir().c_str()); },
        [] { free_node_cfg(); }, true);
    return 0;
}
