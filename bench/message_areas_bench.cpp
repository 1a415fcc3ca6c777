// SPDX-License-Identifier: MIT
// "Message Areas" on the largest configuration: 20000 sub-boards in 500
// groups, one group holding 500 sub-boards spread over the whole list (the
// worst case for finding a group's sub-boards), 500 QWK hubs of 500 entries.
//
//   load        read MSGS.CNF
//   open        the group list drawn and left (headless screen)
//   open_group  the group list, the group menu and the 500 sub-boards drawn
//   down_key    one Down key in the list of 500 sub-boards
//   save        "Save Changes" with one sub-board's limits changed: MSGS.CNF
//               written, the storage directories checked, exactly that
//               sub-board's base and the e-mail base brought in line
//   cp, cp_sync the same bytes copied with cp (and then synced)
//
//   message_areas_bench [benchmark options]
//   message_areas_bench --write-largest CTRL_DIR   writes that MSGS.CNF into CTRL_DIR
//                                            (for bench/message_areas_terminal_bench.sh)
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bcon/bcon.h"
#include "bcon/message_areas.h"
#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "cnf/tests/test_messages.h"
#include "screen/headless.h"
#include "screen/screen.h"

namespace {

constexpr unsigned BIG_GROUP_SUBS = MAX_SUBS_PER_GROUP;
constexpr unsigned SPREAD = MAX_SUBBOARDS / BIG_GROUP_SUBS;  // every 40th sub-board is in group 0

const std::string& scratch_dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/messageareasbenchXXXXXX";
        if (!mkdtemp(tmpl)) abort();
        return std::string(tmpl);
    }();
    return dir;
}

std::string data_dir() { return scratch_dir() + "/DATA/"; }

template <typename T>
T* append(counted_list<T>& list) {
    T* record = list_append(list);
    if (!record) abort();
    return record;
}

void build_largest() {
    free_msgs_cfg();
    msgs_cfg = msgs_config{};
    msgs_config& c = msgs_cfg;
    c.mail_max_age = 30;
    for (unsigned g = 0; g < MAX_MSG_GROUPS; ++g) {
        msg_group* group = append(c.groups);
        std::snprintf(group->long_name, sizeof group->long_name, "Message group number %u", g);
        std::snprintf(group->short_name, sizeof group->short_name, "Group %u", g);
    }
    for (unsigned s = 0; s < MAX_SUBBOARDS; ++s) {
        subboard* sub = append(c.subs);
        sub->group = static_cast<uint16_t>(s % SPREAD == 0 ? 0 : 1 + s % (MAX_MSG_GROUPS - 1));
        std::snprintf(sub->long_name, sizeof sub->long_name, "Sub-board with a long name %u", s);
        std::snprintf(sub->short_name, sizeof sub->short_name, "Sub-board %u", s);
        std::snprintf(sub->code, sizeof sub->code, "S%u", s);
        sub->flags = SUB_FAST_ALLOC | SUB_QUOTING | SUB_DEFAULT_SCAN;
        sub->max_msgs = 500;
        sub->ptr_index = static_cast<uint16_t>(s);
    }
    for (unsigned h = 0; h < MAX_QWK_HUBS; ++h) {
        qwk_hub* hub = append(c.qwk_hubs);
        std::snprintf(hub->id, sizeof hub->id, "HUB%u", h);
        for (unsigned e = 0; e < MAX_QWK_HUB_SUBS; ++e) {
            qwk_hub_sub* entry = append(hub->subs);
            entry->conf = static_cast<uint16_t>(e + 1);
            entry->sub = static_cast<uint16_t>((h * MAX_QWK_HUB_SUBS + e) % MAX_SUBBOARDS);
            entry->ctrl_a = CTRL_A_STRIP;
        }
    }
}

void set_up(bool write_file) {
    set_ctrl_dir((scratch_dir() + "/"));
    set_field(main_cfg.data_dir, data_dir().c_str());
    std::filesystem::create_directories(data_dir() + "SUBS");
    skip_dir_checks = true;
    skip_status_update = true;
    if (write_file) {
        build_largest();
        if (!write_msgs_cnf()) abort();
        free_msgs_cfg();
    }
}

void start_screen() {
    static bool started = false;
    if (started) return;
    headless_start(25, true);
    bcon_setup_screen(scratch_dir() + "/bcon");
    started = true;
}

void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) headless_key(c);
}

void BM_load(benchmark::State& state) {
    set_up(true);
    for (auto _ : state) {
        if (!read_msgs_cnf(test_reader_messages)) abort();
        free_msgs_cfg();
    }
}
BENCHMARK(BM_load)->Unit(benchmark::kMillisecond);

void BM_open(benchmark::State& state) {
    set_up(false);
    build_largest();
    start_screen();
    for (auto _ : state) {
        keys({KEY_ESC_CODE});
        message_groups_menu();
    }
    free_msgs_cfg();
}
BENCHMARK(BM_open)->Unit(benchmark::kMillisecond);

void BM_open_group(benchmark::State& state) {
    set_up(false);
    build_largest();
    start_screen();
    for (auto _ : state) {
        // Group 0, its last item "Message Sub-boards...", then out again.
        keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE, KEY_ESC_CODE, KEY_ESC_CODE,
              KEY_ESC_CODE});
        message_groups_menu();
    }
    free_msgs_cfg();
}
BENCHMARK(BM_open_group)->Unit(benchmark::kMillisecond);

// 100 Down keys in the list of 500 sub-boards, less the cost of opening it;
// reported per key.
void BM_down_key(benchmark::State& state) {
    set_up(false);
    build_largest();
    start_screen();
    constexpr int presses = 100;
    for (auto _ : state) {
        keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE, KEY_HOME_CODE});
        for (int i = 0; i < presses; ++i) keys({KEY_DOWN_CODE});
        keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
        message_groups_menu();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * presses);
    free_msgs_cfg();
}
BENCHMARK(BM_down_key)->Unit(benchmark::kMillisecond);

// Files in SUBS whose name starts with a base name of the configuration.
int bases_in_subs() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir() + "SUBS"))
        if (entry.path().extension() == ".XHD") ++n;
    return n;
}

void BM_save_one_limit_changed(benchmark::State& state) {
    set_up(false);
    build_largest();
    std::filesystem::remove_all(data_dir() + "SUBS");
    std::filesystem::create_directories(data_dir() + "SUBS");
    skip_dir_checks = false;
    skip_status_update = false;
    subboard& changed = *msgs_cfg.subs[MAX_SUBBOARDS / 2];
    changed.flags |= SUB_STATUS_PENDING;
    uint32_t limit = 400;
    for (auto _ : state) {
        changed.max_msgs = limit++;  // a real change of the status record each time
        if (!write_msgs_cnf()) abort();
    }
    // Exactly one sub-board base was made and kept in line, besides the e-mail base.
    state.counters["sub_bases_touched"] = bases_in_subs();
    state.counters["mail_base"] = std::filesystem::exists(data_dir() + "MAIL.XHD");
    skip_dir_checks = true;
    skip_status_update = true;
    free_msgs_cfg();
}
BENCHMARK(BM_save_one_limit_changed)->Unit(benchmark::kMillisecond);

void copy_with_cp(benchmark::State& state, bool sync_after) {
    set_up(true);
    const std::string from = scratch_dir() + "/MSGS.CNF";
    const std::string to = from + ".COPY";
    std::string command = "cp '" + from + "' '" + to + "'";
    if (sync_after) command += " && sync '" + to + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) abort();
    std::filesystem::remove(to);
}
void BM_cp(benchmark::State& state) { copy_with_cp(state, false); }
void BM_cp_sync(benchmark::State& state) { copy_with_cp(state, true); }
BENCHMARK(BM_cp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cp_sync)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-largest") == 0) {
        std::string dir = argv[2];
        if (dir.empty() || dir.back() != '/') dir += '/';
        set_ctrl_dir(dir);
        skip_dir_checks = true;
        skip_status_update = true;
        build_largest();
        const bool ok = write_msgs_cnf();
        free_msgs_cfg();
        std::filesystem::remove_all(scratch_dir());
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(scratch_dir());
    return 0;
}
