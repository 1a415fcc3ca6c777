// Fuzz target: MSGS.CNF of any content is read, its image built and read
// back, and freed. The image built from a read must read back to itself.
#include <cstdlib>

#include "cnf/tests/test_messages.h"
#include "cnf/msgs_cnf.h"
#include "fuzz/cnf2_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cnf2_fuzz::set_up_globals();
    cnf2_fuzz::write_scratch_file("MSGS.CNF", data, size);
    if (!read_msgs_cnf(test_reader_messages)) abort();  // only memory can fail
    const cnf_image once = msgs_cnf_image(msgs_cfg);
    cnf2_fuzz::write_scratch_file("MSGS.CNF", once.bytes().data(), once.size());
    if (!read_msgs_cnf(test_reader_messages)) abort();
    if (msgs_cnf_image(msgs_cfg).bytes() != once.bytes()) abort();
    free_msgs_cfg();
    return 0;
}
