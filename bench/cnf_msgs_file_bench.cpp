// SPDX-License-Identifier: MIT
// Loading and saving the largest MSGS.CNF and FILE.CNF the editors allow,
// next to copying the same bytes with cp (and with cp followed by sync,
// since a save flushes the new file and its directory to disk).
//
//   MSGS.CNF: 500 groups, 20000 sub-boards, 500 addresses, 500 QWK hubs with
//             500 networked sub-boards each, 500 PostLink hubs.
//   FILE.CNF: 500 records in each of the file type, event, protocol,
//             alternate path and text section lists, 500 libraries, 20000
//             directories.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cnf/tests/test_messages.h"
#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "cnf/file_cnf.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "bench/largest_config.h"

namespace {

const std::string& scratch_dir() {
    // Made once per process by mkdtemp and shared by every benchmark; failing to make it aborts,
    // and main removes it after all runs.
    static const std::string dir = [] {
        char tmpl[] = "/tmp/cnfbenchXXXXXX";
        if (!mkdtemp(tmpl)) abort();
        return std::string(tmpl);
    }();
    return dir;
}

void set_up_globals() {
    // Control and data paths lie in the scratch directory; skip_dir_checks keeps saves from making
    // section or transfer directories, so only the file work is measured.
    set_ctrl_dir((scratch_dir() + "/"));
    set_field(main_cfg.data_dir, (scratch_dir() + "/DATA/").c_str());
    skip_dir_checks = true;
    skip_status_update = true;
}

std::string file_path(const char* name) { return scratch_dir() + "/" + name; }

void run(const std::string& command) {
    // Any nonzero status from the shell aborts, so a failed copy is never timed as a fast one.
    if (std::system(command.c_str()) != 0) abort();
}

// ---- MSGS.CNF -------------------------------------------------------------

void BM_msgs_cnf_load(benchmark::State& state) {
    set_up_globals();
    build_largest_msgs();
    // The file is written once before timing; each round reads it and frees it again, so every
    // read starts from an empty configuration.
    if (!write_msgs_cnf()) abort();
    for (auto _ : state) {
        if (!read_msgs_cnf(test_reader_messages)) abort();
        free_msgs_cfg();
    }
    // Bytes per round are the file's size on disk, so runs can be compared with the cp benchmarks.
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(file_path("MSGS.CNF"))));
}
BENCHMARK(BM_msgs_cnf_load)->Unit(benchmark::kMillisecond);

void BM_msgs_cnf_save(benchmark::State& state) {
    set_up_globals();
    build_largest_msgs();
    // Each round writes the whole file again from the same configuration in memory.
    for (auto _ : state)
        if (!write_msgs_cnf()) abort();
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(file_path("MSGS.CNF"))));
    free_msgs_cfg();
}
BENCHMARK(BM_msgs_cnf_save)->Unit(benchmark::kMillisecond);

// The bytes of the file built in memory, without the file system.
void BM_msgs_cnf_image(benchmark::State& state) {
    set_up_globals();
    build_largest_msgs();
    // Taking the image's size inside DoNotOptimize keeps the building of the image from being
    // optimized away.
    for (auto _ : state) benchmark::DoNotOptimize(msgs_cnf_image(msgs_cfg).size());
    free_msgs_cfg();
}
BENCHMARK(BM_msgs_cnf_image)->Unit(benchmark::kMillisecond);

// ---- FILE.CNF -------------------------------------------------------------

void BM_file_cnf_load(benchmark::State& state) {
    set_up_globals();
    build_largest_file();
    if (!write_file_cnf()) abort();
    for (auto _ : state) {
        // The same as the MSGS.CNF load: freeing inside the loop is timed too.
        if (!read_file_cnf(test_reader_messages)) abort();
        free_file_cfg();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(file_path("FILE.CNF"))));
}
BENCHMARK(BM_file_cnf_load)->Unit(benchmark::kMillisecond);

void BM_file_cnf_save(benchmark::State& state) {
    set_up_globals();
    build_largest_file();
    for (auto _ : state)
        if (!write_file_cnf()) abort();
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(file_path("FILE.CNF"))));
    free_file_cfg();
}
BENCHMARK(BM_file_cnf_save)->Unit(benchmark::kMillisecond);

void BM_file_cnf_image(benchmark::State& state) {
    set_up_globals();
    build_largest_file();
    for (auto _ : state) benchmark::DoNotOptimize(file_cnf_image(file_cfg).size());
    free_file_cfg();
}
BENCHMARK(BM_file_cnf_image)->Unit(benchmark::kMillisecond);

// ---- The same bytes copied with cp ------------------------------------------

void copy_with_cp(benchmark::State& state, const char* name, bool sync_after) {
    set_up_globals();
    const std::string from = file_path(name);
    // When the load or save benchmarks ran earlier in the process the file is there already;
    // otherwise it is built and written here once.
    if (!std::filesystem::exists(from)) {  // when run on its own
        if (std::string(name) == "MSGS.CNF") {
            build_largest_msgs();
            if (!write_msgs_cnf()) abort();
            free_msgs_cfg();
        } else {
            build_largest_file();
            if (!write_file_cnf()) abort();
            free_file_cfg();
        }
    }
    const std::string to = from + ".COPY";
    std::string command = "cp '" + from + "' '" + to + "'";
    // The sync names only the copy, so only that file is flushed.
    if (sync_after) command += " && sync '" + to + "'";
    for (auto _ : state) run(command);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(from)));
    // Only the copy is removed; the source stays for later benchmarks.
    std::filesystem::remove(to);
}

void BM_msgs_cnf_cp(benchmark::State& state) { copy_with_cp(state, "MSGS.CNF", false); }
void BM_msgs_cnf_cp_sync(benchmark::State& state) { copy_with_cp(state, "MSGS.CNF", true); }
void BM_file_cnf_cp(benchmark::State& state) { copy_with_cp(state, "FILE.CNF", false); }
void BM_file_cnf_cp_sync(benchmark::State& state) { copy_with_cp(state, "FILE.CNF", true); }
BENCHMARK(BM_msgs_cnf_cp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_msgs_cnf_cp_sync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_file_cnf_cp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_file_cnf_cp_sync)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes the scratch directory, whichever benchmarks were chosen to run.
    std::filesystem::remove_all(scratch_dir());
    return 0;
}
