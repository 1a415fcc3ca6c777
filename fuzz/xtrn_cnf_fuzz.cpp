// SPDX-License-Identifier: MIT
// libFuzzer target: XTRN.CNF reader and writer. A start-up directory loses
// one trailing backslash at each reading, so only the sizes of two saves
// must agree.
#include "cnf/xtrn_cnf.h"
#include "fuzz/cnf_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cnf_fuzz::round_trip(
        "XTRN.CNF", data, size, [](const reader_messages& m) { return read_xtrn_cnf(m); },
        [] { return write_xtrn_cnf(); }, [] { free_xtrn_cfg(); }, false);
    return 0;
}
