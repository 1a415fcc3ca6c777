// SPDX-License-Identifier: MIT
// Fuzz target: a message base header file of any content goes through the
// open path and the status update. A header that is not a base must be left
// byte for byte; an accepted one keeps every byte but the three limits.
// Depending on the input's size a pipe, a device or a directory stands in
// the header's place first, which must be refused as an opening failure.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/cnf2_fuzz_support.h"
#include "fuzz/special_files.h"
#include "xmb/xmb.h"

namespace {

uint64_t fake_now = 0;
uint64_t fake_now_ms() { return fake_now; }
void fake_pause_ms(unsigned ms) { fake_now += ms; }
const xmb_clock fake_clock = {fake_now_ms, fake_pause_ms};

std::vector<uint8_t> read_back(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A pipe, a device or a directory as the header file is refused as an
// opening failure, at once, and left where it is.
void expect_special_header_refused(fuzz_special::kind kind) {
    const std::string header = cnf2_fuzz::scratch_dir() + "/BASE.XHD";
    fuzz_special::make(kind, header);
    const xmb_update_result r = xmb_update_base(11, 22, 33, true);
    if (r.action != XMB_ACTION_OPEN || r.result != XMB_OPEN_HEADER_FAILED) abort();
    struct stat st;
    if (::lstat(header.c_str(), &st) != 0 || S_ISREG(st.st_mode)) abort();
    fuzz_special::remove(header);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xmb_set_clock(&fake_clock);
    snprintf(xmb_base_path, sizeof xmb_base_path, "%s/BASE", cnf2_fuzz::scratch_dir().c_str());
    const fuzz_special::kind kind = fuzz_special::kind_for(size);
    if (fuzz_special::is_special(kind))
        expect_special_header_refused(kind);
    cnf2_fuzz::write_scratch_file("BASE.XHD", data, size);
    const std::vector<uint8_t> before(data, data + size);
    const xmb_update_result r = xmb_update_base(11, 22, 33, true);
    const std::vector<uint8_t> after = read_back(cnf2_fuzz::scratch_dir() + "/BASE.XHD");
    if (r.action != XMB_ACTION_NONE) {
        if (after != before) abort();  // a refused base is left untouched
    } else if (size == 0) {
        if (after.size() != 32 || memcmp(after.data(), "XMB\x1A", 4) != 0) abort();
    } else {
        if (after.size() != before.size()) abort();
        for (size_t i = 0; i < size; ++i)
            if ((i < 20 || i >= 30) && after[i] != before[i]) abort();
    }
    return 0;
}
