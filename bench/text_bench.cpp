// SPDX-License-Identifier: MIT
// bcon-text on the largest configuration (MSGS.CNF and FILE.CNF as large as
// the editors allow, the other files of a default BBS): export to a JSON
// file, import of that file (checking only, and writing every file), next
// to cp of the same configuration files (and cp followed by sync, since an
// import flushes each saved file and its directory).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/largest_config.h"
#include "cnf/cnf_globals.h"
#include "cnf/defaults.h"
#include "cnf/main_cnf.h"
#include "cnf/tests/test_messages.h"
#include "textcfg/bbs_text.h"

namespace {

namespace fs = std::filesystem;

const char* const config_files[] = {"CTRL/MAIN.CNF", "CTRL/MSGS.CNF", "CTRL/FILE.CNF",
                                    "CTRL/XTRN.CNF", "CTRL/CHAT.CNF", "NODE1/NODE.CNF"};

// The BBS, made once; the current directory is its CTRL.
const std::string& bbs_dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/textbenchXXXXXX";
        if (!mkdtemp(tmpl)) abort();
        std::string made = std::string(tmpl) + "/bbs";
        std::string error;
        if (!make_default_bbs(made, &error)) abort();
        fs::current_path(made + "/CTRL");
        if (!set_control_dir(".")) abort();
        skip_dir_checks = true;
        skip_status_update = true;
        if (!read_main_cnf(test_reader_messages)) abort();
        build_largest_msgs();
        build_largest_file();
        if (!write_msgs_cnf() || !write_file_cnf()) abort();
        free_msgs_cfg();
        free_file_cfg();
        free_main_cfg();
        return made;
    }();
    return dir;
}

int64_t config_bytes() {
    int64_t total = 0;
    for (const char* f : config_files) total += static_cast<int64_t>(fs::file_size(bbs_dir() + "/" + f));
    return total;
}

std::string json_path() { return bbs_dir() + "/../bbs.json"; }

void export_to_file() {
    bbs_images bbs;
    problem_list problems;
    load_bbs(&bbs, &problems, false);
    if (any_error(problems)) abort();
    std::ofstream out(json_path(), std::ios::binary | std::ios::trunc);
    const bool written = export_bbs(bbs, false, [&](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        return out.good();
    });
    if (!written || !out) abort();
}

import_result import_file(import_options options) { return import_documents({json_path()}, options); }

void BM_text_export(benchmark::State& state) {
    bbs_dir();
    for (auto _ : state) export_to_file();
    state.SetBytesProcessed(state.iterations() * config_bytes());
    state.counters["json_MB"] = static_cast<double>(fs::file_size(json_path())) / 1e6;
}
BENCHMARK(BM_text_export)->Unit(benchmark::kMillisecond);

// Parsing and checking everything, writing nothing.
void BM_text_import_check(benchmark::State& state) {
    export_to_file();
    import_options dry;
    dry.dry_run = true;
    for (auto _ : state)
        if (any_error(import_file(dry).problems)) abort();
    state.SetBytesProcessed(state.iterations() * config_bytes());
}
BENCHMARK(BM_text_import_check)->Unit(benchmark::kMillisecond);

// Writing all six files through the writers (safe save, flushed).
void BM_text_import_write(benchmark::State& state) {
    export_to_file();
    import_options all;
    all.write_all = true;
    for (auto _ : state)
        if (import_file(all).written.size() != 6) abort();
    state.SetBytesProcessed(state.iterations() * config_bytes());
}
BENCHMARK(BM_text_import_write)->Unit(benchmark::kMillisecond);

void copy_with_cp(benchmark::State& state, bool sync_after) {
    const std::string copy = bbs_dir() + "/../copy";
    fs::create_directories(copy);
    std::string command = "cp";
    for (const char* f : config_files) command += " '" + bbs_dir() + "/" + f + "'";
    command += " '" + copy + "/'";
    if (sync_after) command += " && sync '" + copy + "'/*";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) abort();
    state.SetBytesProcessed(state.iterations() * config_bytes());
}

void BM_cp_config_files(benchmark::State& state) { copy_with_cp(state, false); }
void BM_cp_sync_config_files(benchmark::State& state) { copy_with_cp(state, true); }
BENCHMARK(BM_cp_config_files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cp_sync_config_files)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::current_path("/");
    fs::remove_all(fs::path(bbs_dir()).parent_path());
    return 0;
}
