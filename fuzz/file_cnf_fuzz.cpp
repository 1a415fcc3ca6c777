// Fuzz target: FILE.CNF of any content is read, its image built and read
// back, and freed. The image built from a read must read back to itself.
#include <cstdlib>

#include "cnf/tests/test_messages.h"
#include "cnf/file_cnf.h"
#include "fuzz/cnf2_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cnf2_fuzz::set_up_globals();
    cnf2_fuzz::write_scratch_file("FILE.CNF", data, size);
    if (!read_file_cnf(test_reader_messages)) abort();  // only memory can fail
    const cnf_image once = file_cnf_image(file_cfg);
    cnf2_fuzz::write_scratch_file("FILE.CNF", once.bytes().data(), once.size());
    if (!read_file_cnf(test_reader_messages)) abort();
    if (file_cnf_image(file_cfg).bytes() != once.bytes()) abort();
    free_file_cfg();
    return 0;
}
