// SPDX-License-Identifier: MIT
// "File Areas" on the largest FILE.CNF the editors allow: 500 libraries and
// 20000 directories, one library holding 500 of them (the rest spread over
// the other libraries, interleaved in the list as a file that grew over the
// years is). Measured on the headless screen, so only bcon's own work counts:
//
//   open:       read FILE.CNF, draw "File Libraries", leave
//   library:    open the library with 500 directories (its menu, then
//               "File Directories..."), leave again
//   move:       100 Down keys in that directory list
//   save:       "Save Changes" with /s, with every directory already there,
//               and with every directory missing (20000 made), beside cp of
//               the same bytes
//
// The directory counts 5000, 10000 and 20000 show how each step grows; the
// report's "BigO" lines must be N, not N^2.
//
//   file_areas_bench [benchmark options]
//   file_areas_bench --write-file-cnf CTRL_DIR   writes that FILE.CNF into the
//       control directory of a BBS made by mkbbs (for the terminal script)
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bcon/bcon.h"
#include "bcon/file_areas.h"
#include "bcon/kit/reader_messages.h"
#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "cnf/file_cnf.h"
#include "cnf/main_cnf.h"
#include "screen/headless.h"
#include "uifc/uifc.h"

namespace {

const std::string& scratch_dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/fileareasXXXXXX";
        if (!mkdtemp(tmpl)) abort();
        return std::string(tmpl);
    }();
    return dir;
}

template <typename T>
T* append(counted_list<T>& list) {
    T* record = list_append(list);
    if (!record) abort();
    return record;
}

// The file areas of the largest configuration with dirs directories; the
// transfer paths lie under files_dir (a host or DOS directory ending in '/'
// or '\').
void build_file_areas(unsigned dirs, const std::string& files_dir) {
    free_file_cfg();
    file_cfg = file_config{};
    file_cfg.credit_on_upload_pct = 100;
    for (unsigned l = 0; l < MAX_FILE_LIBS; ++l) {
        file_lib* lib = append(file_cfg.libs);
        std::snprintf(lib->long_name, sizeof lib->long_name, "File library number %u", l);
        std::snprintf(lib->short_name, sizeof lib->short_name, "Library %u", l);
    }
    for (unsigned d = 0; d < dirs; ++d) {
        file_dir* dir = append(file_cfg.dirs);
        // Every (dirs / 500)-th directory is library 0's, up to 500.
        const unsigned step = dirs / MAX_DIRS_PER_LIB;
        dir->lib = static_cast<uint16_t>(d % step == 0 ? 0 : 1 + d % (MAX_FILE_LIBS - 1));
        std::snprintf(dir->long_name, sizeof dir->long_name, "File directory with a name %u", d);
        std::snprintf(dir->short_name, sizeof dir->short_name, "Directory %u", d);
        set_field(dir->code, ("D" + std::to_string(d)).c_str());
        set_field(dir->xfer_path, (files_dir + "D" + std::to_string(d)).c_str());
        dir->max_files = 2000;
        dir->flags = DIR_CHECK_EXISTS | DIR_DUP_SEARCH | DIR_MULTI_NUMBERING;
    }
}

std::string files_dir() { return scratch_dir() + "/FILES/"; }

void set_up(unsigned dirs) {
    static bool screen_up = false;
    if (!screen_up) {
        headless_start(25, true);
        headless_set_exhausted_esc_limit(1 << 30);
        bcon_setup_screen(scratch_dir() + "/bcon");
        screen_up = true;
    }
    set_ctrl_dir((scratch_dir() + "/"));
    set_field(main_cfg.data_dir, (scratch_dir() + "/DATA/").c_str());
    std::filesystem::create_directories(files_dir());
    build_file_areas(dirs, files_dir());
    skip_dir_checks = true;
    if (!write_file_cnf()) abort();
    changes = 0;
}

void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) headless_key(c);
}

void check_script_used() {
    if (headless_pending() != 0) abort();
}

void BM_open_file_areas(benchmark::State& state) {
    set_up(unsigned(state.range(0)));
    free_file_cfg();
    for (auto _ : state) {
        if (!read_file_cnf(bcon_reader_messages)) abort();
        keys({KEY_ESC_CODE});
        file_libraries_menu();
        free_file_cfg();
    }
    check_script_used();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_open_file_areas)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// Into library 0 (Enter), its last line "File Directories..." (End Enter),
// and out again.
void BM_open_library_of_500(benchmark::State& state) {
    set_up(unsigned(state.range(0)));
    for (auto _ : state) {
        keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
        file_libraries_menu();
    }
    check_script_used();
    state.SetComplexityN(state.range(0));
    free_file_cfg();
}
BENCHMARK(BM_open_library_of_500)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// 100 Down keys in the directory list of the library with 500 directories;
// the time is per key.
void BM_move_in_library_of_500(benchmark::State& state) {
    set_up(MAX_FILE_DIRS);
    constexpr int moves = 100;
    for (auto _ : state) {
        state.PauseTiming();
        keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE, KEY_HOME_CODE});
        for (int i = 0; i < moves; ++i) headless_key(KEY_DOWN_CODE);
        keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
        state.ResumeTiming();
        file_libraries_menu();
    }
    check_script_used();
    state.SetItemsProcessed(int64_t(state.iterations()) * moves);
    free_file_cfg();
}
BENCHMARK(BM_move_in_library_of_500)->Unit(benchmark::kMillisecond);

void BM_save_skip_dir_checks(benchmark::State& state) {
    set_up(unsigned(state.range(0)));
    skip_dir_checks = true;
    for (auto _ : state)
        if (!write_file_cnf()) abort();
    state.SetComplexityN(state.range(0));
    free_file_cfg();
}
BENCHMARK(BM_save_skip_dir_checks)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// Every transfer directory exists already: the save only looks.
void BM_save_dirs_present(benchmark::State& state) {
    set_up(unsigned(state.range(0)));
    skip_dir_checks = false;
    if (!write_file_cnf()) abort();  // makes them
    for (auto _ : state)
        if (!write_file_cnf()) abort();
    state.SetComplexityN(state.range(0));
    skip_dir_checks = true;
    free_file_cfg();
}
BENCHMARK(BM_save_dirs_present)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// Every transfer directory is missing: the save makes them all.
void BM_save_dirs_missing(benchmark::State& state) {
    set_up(unsigned(state.range(0)));
    skip_dir_checks = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(files_dir());
        std::filesystem::create_directories(files_dir());
        state.ResumeTiming();
        if (!write_file_cnf()) abort();
    }
    state.SetComplexityN(state.range(0));
    skip_dir_checks = true;
    free_file_cfg();
}
BENCHMARK(BM_save_dirs_missing)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// The same FILE.CNF copied with cp (and flushed, as a save flushes).
void copy_with_cp(benchmark::State& state, bool sync_after) {
    set_up(MAX_FILE_DIRS);
    free_file_cfg();
    const std::string from = scratch_dir() + "/FILE.CNF";
    const std::string to = from + ".COPY";
    std::string command = "cp '" + from + "' '" + to + "'";
    if (sync_after) command += " && sync '" + to + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) abort();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(from)));
}
void BM_file_cnf_cp(benchmark::State& state) { copy_with_cp(state, false); }
void BM_file_cnf_cp_sync(benchmark::State& state) { copy_with_cp(state, true); }
BENCHMARK(BM_file_cnf_cp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_file_cnf_cp_sync)->Unit(benchmark::kMillisecond);

// --write-file-cnf CTRL_DIR: the largest file areas into a BBS made by
// mkbbs, transfer paths under its DATA directory.
int write_for_bbs(const char* ctrl) {
    set_ctrl_dir((std::string(ctrl) + "/"));
    if (!read_main_cnf(bcon_reader_messages)) return 1;
    skip_dir_checks = true;
    build_file_areas(MAX_FILE_DIRS, std::string(main_cfg.data_dir) + "FILES\\");
    return write_file_cnf() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-file-cnf") == 0) return write_for_bbs(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(scratch_dir());
    return 0;
}
