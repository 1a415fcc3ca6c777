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

namespace {

const std::string& scratch_dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/cnfbenchXXXXXX";
        if (!mkdtemp(tmpl)) abort();
        return std::string(tmpl);
    }();
    return dir;
}

void set_up_globals() {
    set_field(ctrl_dir, (scratch_dir() + "/").c_str());
    set_field(main_cfg.data_dir, (scratch_dir() + "/DATA/").c_str());
    skip_dir_checks = true;
    skip_status_update = true;
}

// list_append, ending the benchmark when memory runs out.
template <typename T>
T* append(counted_list<T>& list) {
    T* record = list_append(list);
    if (!record) abort();
    return record;
}

void fill_text(char* field, size_t size, const char* prefix, unsigned n) {
    snprintf(field, size, "%s%u", prefix, n);
}

void build_largest_msgs() {
    free_msgs_cfg();
    msgs_cfg = msgs_config{};
    msgs_config& c = msgs_cfg;
    for (unsigned g = 0; g < MAX_MSG_GROUPS; ++g) {
        msg_group* group = append(c.groups);
        fill_text(group->long_name, sizeof group->long_name, "Message group number ", g);
        fill_text(group->short_name, sizeof group->short_name, "Group ", g);
        fill_text(group->access_req, sizeof group->access_req, "LEVEL ", g % 100);
    }
    for (unsigned s = 0; s < MAX_SUBBOARDS; ++s) {
        subboard* sub = append(c.subs);
        sub->group = static_cast<uint16_t>(s / (MAX_SUBBOARDS / MAX_MSG_GROUPS));
        fill_text(sub->long_name, sizeof sub->long_name, "Sub-board with a long name ", s);
        fill_text(sub->short_name, sizeof sub->short_name, "Sub-board ", s);
        fill_text(sub->qwk_name, sizeof sub->qwk_name, "QWK", s);
        fill_text(sub->code, sizeof sub->code, "S", s);
        fill_text(sub->data_dir, sizeof sub->data_dir, "C:\\BBS\\MSGS\\AREA", s / 1000);
        fill_text(sub->access_req, sizeof sub->access_req, "LEVEL 10 AND FLAG A", s % 7);
        fill_text(sub->qwk_tagline, sizeof sub->qwk_tagline, "A tagline for the packets of ", s);
        fill_text(sub->origin_line, sizeof sub->origin_line, "Origin of ", s);
        sub->flags = SUB_FAST_ALLOC | SUB_QUOTING | SUB_DEFAULT_SCAN | SUB_QWK_NETWORKED;
        sub->fido_addr = {1, 234, 5, 0};
        sub->max_msgs = 500;
        sub->max_crcs = 100;
        sub->max_age = 30;
        sub->ptr_index = static_cast<uint16_t>(s);
    }
    for (unsigned a = 0; a < MAX_FIDO_ADDRESSES; ++a)
        *append(c.fido_addrs) = fido_address{1, 234, static_cast<uint16_t>(a), 0};
    for (unsigned h = 0; h < MAX_QWK_HUBS; ++h) {
        qwk_hub* hub = append(c.qwk_hubs);
        fill_text(hub->id, sizeof hub->id, "HUB", h);
        set_field(hub->call_cmd, "%!qnet");
        set_field(hub->pack_cmd, "PKZIP -a %f %s");
        set_field(hub->unpack_cmd, "PKUNZIP -o %f %s");
        hub->call_days = 0x7F;
        hub->call_node = 1;
        for (unsigned e = 0; e < MAX_QWK_HUB_SUBS; ++e) {
            qwk_hub_sub* entry = append(hub->subs);
            entry->conf = static_cast<uint16_t>(e + 1);
            entry->sub = static_cast<uint16_t>((h * MAX_QWK_HUB_SUBS + e) % MAX_SUBBOARDS);
            entry->ctrl_a = CTRL_A_STRIP;
        }
    }
    for (unsigned h = 0; h < MAX_POSTLINK_HUBS; ++h) {
        postlink_hub* hub = append(c.postlink_hubs);
        fill_text(hub->name, sizeof hub->name, "PL", h);
        set_field(hub->call_cmd, "%!pnet");
    }
}

void build_largest_file() {
    free_file_cfg();
    file_cfg = file_config{};
    file_config& c = file_cfg;
    for (unsigned i = 0; i < MAX_FILE_LIST_RECORDS; ++i) {
        for (counted_list<file_type>* list : {&c.extractables, &c.compressables, &c.viewables}) {
            file_type* t = append(*list);
            fill_text(t->ext, sizeof t->ext, "E", i % 100);
            fill_text(t->cmd, sizeof t->cmd, "ARCHIVER -x %f %s ", i);
        }
        for (counted_list<file_action>* list : {&c.testables, &c.download_events}) {
            file_action* a = append(*list);
            fill_text(a->ext, sizeof a->ext, "T", i % 100);
            fill_text(a->cmd, sizeof a->cmd, "TESTER %f ", i);
            set_field(a->working_text, "Testing the file...");
        }
        xfer_protocol* p = append(c.protocols);
        p->mnemonic = static_cast<char>('A' + i % 26);
        fill_text(p->name, sizeof p->name, "Protocol ", i);
        set_field(p->upload_cmd, "DSZ port %p rz %f");
        set_field(p->download_cmd, "DSZ port %p sz %f");
        fill_text(append(c.alt_paths)->path, 64, "D:\\ALT", i);
        text_section* t = append(c.text_sections);
        fill_text(t->name, sizeof t->name, "Text section ", i);
        fill_text(t->code, sizeof t->code, "T", i);
    }
    for (unsigned l = 0; l < MAX_FILE_LIBS; ++l) {
        file_lib* lib = append(c.libs);
        fill_text(lib->long_name, sizeof lib->long_name, "File library number ", l);
        fill_text(lib->short_name, sizeof lib->short_name, "Library ", l);
    }
    for (unsigned d = 0; d < MAX_FILE_DIRS; ++d) {
        file_dir* dir = append(c.dirs);
        // Interleaved libraries, so the writer's grouping has work to do.
        dir->lib = static_cast<uint16_t>(d % MAX_FILE_LIBS);
        fill_text(dir->long_name, sizeof dir->long_name, "File directory with a name ", d);
        fill_text(dir->short_name, sizeof dir->short_name, "Directory ", d);
        fill_text(dir->code, sizeof dir->code, "D", d);
        fill_text(dir->xfer_path, sizeof dir->xfer_path, "C:\\BBS\\FILES\\D", d);
        dir->max_files = 2000;
        set_field(dir->allowed_exts, "ZIP ARJ LZH");
        dir->flags = DIR_DUP_SEARCH | DIR_MULTI_NUMBERING;
    }
}

std::string file_path(const char* name) { return scratch_dir() + "/" + name; }

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) abort();
}

// ---- MSGS.CNF -------------------------------------------------------------

void BM_msgs_cnf_load(benchmark::State& state) {
    set_up_globals();
    build_largest_msgs();
    if (!write_msgs_cnf()) abort();
    for (auto _ : state) {
        if (!read_msgs_cnf(test_reader_messages)) abort();
        free_msgs_cfg();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(file_path("MSGS.CNF"))));
}
BENCHMARK(BM_msgs_cnf_load)->Unit(benchmark::kMillisecond);

void BM_msgs_cnf_save(benchmark::State& state) {
    set_up_globals();
    build_largest_msgs();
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
    if (sync_after) command += " && sync '" + to + "'";
    for (auto _ : state) run(command);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(from)));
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
    std::filesystem::remove_all(scratch_dir());
    return 0;
}
