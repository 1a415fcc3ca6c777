// SPDX-License-Identifier: MIT
// make_largest_bbs: writes a BBS tree with the largest configuration, for
// the bcon-text benchmark script.
//
//   make_largest_bbs <target dir>         the largest MSGS.CNF and FILE.CNF
//                                         (largest_config.h) in a default BBS
//   make_largest_bbs --records N <dir>    the same with N sub-boards and N
//                                         directories (growth curves)
//   make_largest_bbs --full <target dir>  every list of every file at its
//                                         limit, every text at its full width
//                                         of control characters (each \uXXXX
//                                         in JSON), every number at its top,
//                                         250 nodes: the largest document the
//                                         files can export to
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/largest_config.h"
#include "cnf/cnf_globals.h"
#include "cnf/defaults.h"
#include "cnf/main_cnf.h"
#include "cnf/node_cnf.h"
#include "cnf/tests/test_messages.h"
#include "cnf/xtrn_cnf.h"
#include "cnf/chat_cnf.h"
#include "textcfg/bbs_text.h"
#include "cnf/config_walks.h"

namespace {

namespace fs = std::filesystem;

// Fills an image to the brim: every list at its limit, every text at its
// full width, every number at the top of its range, every allowed bit set.
class full_walk : public field_walk {
public:
    void text(const char*, char* field, size_t width, text_rule rule) override {
        const size_t room = rule.max_length < width ? rule.max_length : width;
        std::memset(field, 0, width);
        std::memset(field, 0x01, room);
    }
    void number(const char*, uint8_t& v, uint32_t, uint32_t max) override { v = static_cast<uint8_t>(max); }
    void number(const char*, uint16_t& v, uint32_t, uint32_t max) override { v = static_cast<uint16_t>(max); }
    void number(const char*, uint32_t& v, uint32_t, uint32_t max) override { v = max; }
    void flags(const char*, uint8_t& v, flag_rule rule) override { v = static_cast<uint8_t>(rule.allowed); }
    void flags(const char*, uint16_t& v, flag_rule rule) override { v = static_cast<uint16_t>(rule.allowed); }
    void flags(const char*, uint32_t& v, flag_rule rule) override { v = rule.allowed; }
    void index(const char*, uint16_t& v, size_t, const char*, long) override { v = 0; }
    void reserved(size_t) override {}
    void object(const char*, const std::function<void()>& fields) override { fields(); }
    void fixed_array(const char*, size_t n, const std::function<void(size_t)>& item) override {
        for (size_t i = 0; i < n; ++i) item(i);
    }
    void list(const char*, size_t, size_t limit, const std::function<bool(size_t)>& resize,
              const std::function<void(size_t)>& item) override {
        if (!resize(limit)) abort();
        for (size_t i = 0; i < limit; ++i) item(i);
    }
    void bytes_after_text(const char*, char*, size_t) override {}
};

void print_error(const char*, int, const char* action, const char* object, unsigned long) {
    std::fprintf(stderr, "make_largest_bbs: error %s %s\n", action, object);
}
void print_text(const char* text) { std::fputs(text, stderr); }
void no_notice(const char*) {}

void make_full(const std::string& target) {
    full_walk w;
    walk_main(w, main_cfg);
    walk_msgs(w, msgs_cfg);
    walk_file(w, file_cfg);
    walk_xtrn(w, xtrn_cfg);
    walk_chat(w, chat_cfg);
    // What the readers insist on, and what a loadable BBS needs.
    for (size_t k = 0; k < main_cfg.node_dirs.count; ++k)
        std::snprintf(main_cfg.node_dirs[k]->path, NODE_DIR_SIZE, "..\\NODE%zu\\", k + 1);
    for (size_t i = 0; i < msgs_cfg.subs.count; ++i) msgs_cfg.subs[i]->ptr_index = static_cast<uint16_t>(i);
    if (!write_main_cnf() || !write_msgs_cnf() || !write_file_cnf() || !write_xtrn_cnf() || !write_chat_cnf())
        abort();
    for (size_t k = 0; k < main_cfg.node_dirs.count; ++k) {
        const std::string dir = target + "/NODE" + std::to_string(k + 1);
        fs::create_directories(dir);
        node_config n{};
        walk_node(w, n);
        n.node_num = static_cast<uint16_t>(k + 1);
        node_cfg = n;
        const bool ok = write_node_cnf();
        list_free(node_cfg.results);
        node_cfg = node_config{};
        if (!ok) abort();
        set_control_dir(".");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool full = argc == 3 && std::string(argv[1]) == "--full";
    const bool sized = argc == 4 && std::string(argv[1]) == "--records";
    const unsigned records = sized ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : MAX_SUBBOARDS;
    if ((argc != 2 && !full && !sized) || records == 0 || records > MAX_SUBBOARDS) {
        std::fprintf(stderr, "usage: make_largest_bbs [--full | --records N] <target dir>\n");
        return 2;
    }
    const std::string target = fs::absolute(argv[argc - 1]).string();
    const cnf_reporter reporter = {no_notice, print_text, print_error, print_text};
    cnf_set_reporter(&reporter);
    std::string error;
    if (!make_default_bbs(target, &error)) {
        std::fprintf(stderr, "make_largest_bbs: %s\n", error.c_str());
        return 1;
    }
    fs::current_path(target + "/CTRL");
    if (!set_control_dir(".")) return 1;
    skip_dir_checks = true;
    skip_status_update = true;
    if (full) {
        free_main_cfg();
        make_full(target);
        return 0;
    }
    if (!read_main_cnf(test_reader_messages)) return 1;
    build_largest_msgs(records);
    build_largest_file(records);
    if (!write_msgs_cnf() || !write_file_cnf()) return 1;
    return 0;
}
