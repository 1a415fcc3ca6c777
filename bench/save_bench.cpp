// SPDX-License-Identifier: MIT
// The forced save of the largest configuration (what `bcon CTRL /f` writes:
// MAIN.CNF, the largest MSGS.CNF and FILE.CNF, XTRN.CNF and CHAT.CNF, each
// through the safe writer with its .CNB backup), side by side in one run with
// `cp` of the same five files followed by `sync` of the copies (cp + fsync).
// Target: the save within 2 times cp + fsync.
//
//   MSGS.CNF: 500 groups, 20000 sub-boards, 500 hubs of 500 entries ...
//   FILE.CNF: 500 libraries, 20000 directories, 500 of every other list.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/largest_config.h"
#include "cnf/chat_cnf.h"
#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "cnf/defaults.h"
#include "cnf/file_cnf.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "cnf/xtrn_cnf.h"

namespace {

const char* const FILES[] = {"MAIN.CNF", "MSGS.CNF", "FILE.CNF", "XTRN.CNF", "CHAT.CNF"};

const std::string& scratch_dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/savebenchXXXXXX";
        if (!mkdtemp(tmpl)) abort();
        return std::string(tmpl);
    }();
    return dir;
}

// The five images of the largest configuration, built once.
void build_configuration() {
    static bool built = false;
    if (built) return;
    built = true;
    set_ctrl_dir((scratch_dir() + "/"));
    default_main_cfg();
    set_field(main_cfg.data_dir, (scratch_dir() + "/DATA/").c_str());
    default_xtrn_cfg();
    default_chat_cfg();
    largest_config::build_largest_msgs();
    largest_config::build_largest_file();
    skip_dir_checks = true;
    skip_status_update = true;
}

bool save_all() {
    return write_main_cnf() && write_msgs_cnf() && write_file_cnf() && write_xtrn_cnf() && write_chat_cnf();
}

int64_t total_bytes() {
    int64_t n = 0;
    for (const char* f : FILES) n += int64_t(std::filesystem::file_size(scratch_dir() + "/" + f));
    return n;
}

void BM_force_save(benchmark::State& state) {
    build_configuration();
    for (auto _ : state)
        if (!save_all()) abort();
    state.SetBytesProcessed(int64_t(state.iterations()) * total_bytes());
    state.counters["MB"] = double(total_bytes()) / 1e6;
}
BENCHMARK(BM_force_save)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// cp of the five files, then sync of the five copies (which fsyncs each).
void BM_cp_fsync(benchmark::State& state) {
    build_configuration();
    if (!std::filesystem::exists(scratch_dir() + "/MSGS.CNF") && !save_all()) abort();
    const std::string dir = scratch_dir() + "/";
    // One cp per file, as the save replaces one file after another.
    std::string command, sync = "sync";
    for (const char* f : FILES) {
        command += "cp '" + dir + f + "' '" + dir + f + ".COPY' && ";
        sync += " '" + dir + f + ".COPY'";
    }
    command += sync;
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) abort();
    state.SetBytesProcessed(int64_t(state.iterations()) * total_bytes());
}
BENCHMARK(BM_cp_fsync)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(scratch_dir());
    return 0;
}
