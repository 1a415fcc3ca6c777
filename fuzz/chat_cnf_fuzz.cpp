// SPDX-License-Identifier: MIT
// libFuzzer target: CHAT.CNF reader and writer.
#include "cnf/chat_cnf.h"
#include "fuzz/cnf_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cnf_fuzz::round_trip(
        "CHAT.CNF", data, size, [](const reader_messages& m) { return read_chat_cnf(m); },
        [] { return write_chat_cnf(); }, [] { free_chat_cfg(); }, true);
    return 0;
}
