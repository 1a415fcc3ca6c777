// SPDX-License-Identifier: MIT
// libFuzzer target: the modem definition file reader with INCLUDE, the
// modem type index, and the export of what was read.
//
// The input is up to four files, separated by a line "#--": TEST.MDM, then
// A.MDM, B.MDM and C.MDM, which the others may include (so loops and chains
// are reachable). TEST.MDM is imported; the settings read are exported and
// imported again, and must come back field for field. The whole input is
// also read as MDMS.IXT and every type in it applied.
#include <cstring>
#include <string>
#include <vector>

#include "bcon/modem.h"
#include "cnf/cnf_globals.h"
#include "cnf/node_cnf.h"
#include "fuzz/cnf_fuzz_support.h"

namespace {

std::vector<std::string> split_files(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> files;
    size_t start = 0;
    while (files.size() < 3) {
        size_t at = text.find("\n#--\n", start);
        if (at == std::string::npos) break;
        files.push_back(text.substr(start, at + 1 - start));
        start = at + 5;
    }
    files.push_back(text.substr(start));
    return files;
}

struct modem_settings {
    uint32_t dte_rate;
    uint32_t flags;
    std::vector<std::string> strings;
    std::vector<std::string> results;
};

modem_settings settings_now() {
    const node_config& n = node_cfg;
    modem_settings s{n.dte_rate,
                     n.modem_flags & (MODEM_CTS | MODEM_RTS | MODEM_LOCKED_RATE | MODEM_CALLER_ID | MODEM_NO_DTR_DROP),
                     {n.init_str, n.special_init_str, n.terminal_init_str, n.dial_str, n.offhook_str, n.answer_str,
                      n.hangup_str},
                     {}};
    for (const result_code* r : n.results)
        s.results.push_back(std::to_string(r->result_num) + " " + std::to_string(r->cps) + " " +
                            std::to_string(r->rate) + " " + r->description);
    return s;
}

bool same(const modem_settings& a, const modem_settings& b) {
    return a.dte_rate == b.dte_rate && a.flags == b.flags && a.strings == b.strings && a.results == b.results;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cnf_fuzz::set_up_globals();
    static const char* const names[] = {"TEST.MDM", "A.MDM", "B.MDM", "C.MDM"};
    const std::vector<std::string> files = split_files(data, size);
    for (size_t i = 0; i < 4; ++i) {
        if (i < files.size())
            cnf_fuzz::write_scratch_file(names[i], reinterpret_cast<const uint8_t*>(files[i].data()),
                                         files[i].size());
        else
            std::remove((cnf_fuzz::scratch_dir() + names[i]).c_str());
    }

    free_node_cfg();
    node_cfg = node_config{};
    set_field(node_cfg.ctrl_dir, cnf_fuzz::scratch_dir().c_str());
    if (!import_modem_file("TEST")) abort();
    const modem_settings read = settings_now();
    if (!export_modem_file("OUT")) abort();
    node_cfg.modem_flags = 0;
    if (!import_modem_file("OUT")) abort();
    if (!same(read, settings_now())) abort();

    cnf_fuzz::write_scratch_file("MDMS.IXT", data, size);
    load_modem_types();
    for (size_t i = 0; i < modem_types.size() && i < 8; ++i) apply_modem_type(int(i));
    free_node_cfg();
    return 0;
}
