// Fuzz target: MSGS.CNF of any content is read, its image built and read
// back, and freed. The image built from a read must read back to itself.
// Depending on the input's size the file is first replaced by a pipe, a
// device or a directory, which the reader must refuse, or grows while it is
// read, which must not change the image.
#include <cstdlib>

#include "cnf/tests/test_messages.h"
#include "cnf/msgs_cnf.h"
#include "fuzz/cnf2_fuzz_support.h"
#include "fuzz/special_files.h"

namespace {

bool read_msgs(const reader_messages& messages) { return read_msgs_cnf(messages); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string host = cnf2_fuzz::scratch_dir() + "/MSGS.CNF";
    const fuzz_special::kind kind = fuzz_special::kind_for(size);
    cnf2_fuzz::set_up_globals();
    if (kind == fuzz_special::kind::fifo || kind == fuzz_special::kind::device ||
        kind == fuzz_special::kind::directory) {
        fuzz_special::make(kind, host);
        if (read_msgs_cnf(test_reader_messages)) abort();
        free_msgs_cfg();
        fuzz_special::remove(host);
    }
    cnf2_fuzz::write_scratch_file("MSGS.CNF", data, size);
    if (!read_msgs_cnf(test_reader_messages)) abort();  // only memory can fail
    const cnf_image once = msgs_cnf_image(msgs_cfg);
    if (kind == fuzz_special::kind::growing) {
        cnf2_fuzz::write_scratch_file("MSGS.CNF", data, size);
        if (!fuzz_special::read_growing(host, read_msgs)) abort();
        if (msgs_cnf_image(msgs_cfg).bytes() != once.bytes()) abort();
    }
    cnf2_fuzz::write_scratch_file("MSGS.CNF", once.bytes().data(), once.size());
    if (!read_msgs_cnf(test_reader_messages)) abort();
    if (msgs_cnf_image(msgs_cfg).bytes() != once.bytes()) abort();
    free_msgs_cfg();
    return 0;
}
