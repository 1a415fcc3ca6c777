// Fuzz target: a message base header file of any content goes through the
// open path and the status update. A header that is not a base must be left
// byte for byte; an accepted one keeps every byte but the three limits.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/cnf2_fuzz_support.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xmb_set_clock(&fake_clock);
    cnf2_fuzz::write_scratch_file("BASE.XHD", data, size);
    snprintf(xmb_base_path, sizeof xmb_base_path, "%s/BASE", cnf2_fuzz::scratch_dir().c_str());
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
