// SPDX-License-Identifier: MIT
// lineward benchmarks.
//
// lineward_carrier_drop/wake:1: time from the moment the BBS clears the
// carrier bit (and wakes the word, as a BBS should) to the end of a door that
// loops (and to lineward's own exit). Target: median under 20 ms.
// lineward_carrier_drop/wake:0: the same for a BBS that only stores the word;
// lineward notices it at its next periodic read (informational: up to
// LINEWARD_FALLBACK_MS).
//
// lineward_watch_cpu: CPU that lineward itself (all its threads) uses per
// second while it watches a door that just sleeps. Target: under 1 ms per
// second. Measured two ways: from the scheduler's run-time of lineward's
// threads over a few seconds of watching, and from getrusage-style totals
// (wait4) of a watched run minus an unwatched one. For comparison it reports
// what bare wake-ups at the fallback interval cost on this machine
// (bare_wakeups_cpu_ms_per_s: on a loaded virtual machine each wake-up alone
// costs tens of microseconds, which is why the interval is long), and what
// lineward costs when it has to read the word every LINEWARD_POLL_MS (a word
// across two 32-bit words: polling_own_cpu_ms_per_s).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "lineward/lineward.h"
#include "lineward/tests/fake_bbs.h"
#include "lineward/tests/lineward_runner.h"

namespace {

const std::string LINEWARD = LINEWARD_BIN;
const std::string DOOR = FAKE_DOOR_BIN;
const uint32_t ADDRESS = fake_bbs_address(0x0040, 0x0010);
// A word across two 32-bit words (bytes 0x413 and 0x414): read every
// LINEWARD_POLL_MS.
const uint32_t POLLED_ADDRESS = fake_bbs_address(0x0040, 0x0013);

using bench_clock = std::chrono::steady_clock;

double ms_between(bench_clock::time_point a, bench_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    size_t at = static_cast<size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(at, samples.size() - 1)];
}

double cpu_ms(const rusage& ru)
{
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
}

// Run time so far in nanoseconds from a schedstat file (-1 when the kernel
// does not provide it).
long long schedstat_ns(const char* path)
{
    FILE* f = fopen(path, "r");
    if (f == nullptr) return -1;
    long long ns = -1;
    if (fscanf(f, "%lld", &ns) != 1) ns = -1;
    fclose(f);
    return ns;
}

// Run time of all threads of a process so far, from /proc/PID/task/*/schedstat.
long long run_time_ns(pid_t pid)
{
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (d == nullptr) return -1;
    long long total = 0;
    bool any = false;
    while (dirent* entry = readdir(d)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        long long ns = schedstat_ns((tasks + "/" + entry->d_name + "/schedstat").c_str());
        if (ns < 0) continue;
        total += ns;
        any = true;
    }
    closedir(d);
    return any ? total : -1;
}

struct bench_site {
    std::string dir;
    fake_bbs bbs;
    bench_site()
    {
        dir = make_temp_dir();
        fake_bbs_create(&bbs, dir + "/status.shm", 4096);
        fake_bbs_set_carrier(&bbs, ADDRESS, true);
    }
    ~bench_site() { remove_tree(dir); }

    pid_t start(const std::vector<std::string>& args)
    {
        lineward_launch launch;
        launch.dir = dir;
        launch.args = args;
        launch.env = {"BRINDLE_STATUS_FILE=" + bbs.path};
        return launch_lineward(LINEWARD, launch);
    }
};

void lineward_carrier_drop(benchmark::State& state)
{
    bench_site site;
    site.bbs.wake_waiters = state.range(0) != 0;
    std::string pid_file = site.dir + "/pids";
    std::vector<double> door_end_ms;
    std::vector<double> lineward_end_ms;
    for (auto _ : state) {
        remove(pid_file.c_str());
        fake_bbs_set_carrier(&site.bbs, ADDRESS, true);
        pid_t pid = site.start({std::to_string(ADDRESS), DOOR, "loop", pid_file});
        door_pids pids;
        if (pid < 0 || !wait_for_file(pid_file, 5000) || !read_door_pids(pid_file, &pids)) {
            state.SkipWithError("door did not start");
            break;
        }
        int door_fd = static_cast<int>(syscall(SYS_pidfd_open, pids.door, 0));
        usleep(20000);  // let lineward settle into its watch

        auto cleared = bench_clock::now();
        fake_bbs_set_carrier(&site.bbs, ADDRESS, false);
        if (door_fd >= 0) {
            pollfd pfd{door_fd, POLLIN, 0};
            poll(&pfd, 1, 5000);
            close(door_fd);
        }
        auto door_ended = bench_clock::now();
        int status = 0;
        if (!wait_lineward(pid, 5000, &status)) {
            state.SkipWithError("lineward did not end");
            break;
        }
        auto lineward_ended = bench_clock::now();
        state.SetIterationTime(ms_between(cleared, door_ended) / 1000.0);
        door_end_ms.push_back(ms_between(cleared, door_ended));
        lineward_end_ms.push_back(ms_between(cleared, lineward_ended));
    }
    state.counters["door_end_median_ms"] = percentile(door_end_ms, 0.5);
    state.counters["door_end_p90_ms"] = percentile(door_end_ms, 0.9);
    state.counters["door_end_max_ms"] = percentile(door_end_ms, 1.0);
    state.counters["lineward_exit_median_ms"] = percentile(lineward_end_ms, 0.5);
}
BENCHMARK(lineward_carrier_drop)->ArgName("wake")->Arg(1)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(lineward_carrier_drop)->ArgName("wake")->Arg(0)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// How long the CPU of a watching lineward is measured: long enough for a
// dozen periodic reads at the fallback interval.
constexpr int MEASURE_MS = 4000;

// One run of lineward over a door that sleeps door_ms. Returns its total CPU
// (with the interpreter's and the door's) and, when watched, lineward's own
// run time over MEASURE_MS in the middle of the run.
bool timed_run(bench_site* site, const std::string& address, int door_ms, double* total_cpu_ms,
               double* own_ms_per_s)
{
    pid_t pid = site->start({address, DOOR, "sleep", std::to_string(door_ms)});
    if (pid < 0) return false;
    usleep(static_cast<useconds_t>((door_ms - MEASURE_MS) / 2) * 1000u);
    long long before = run_time_ns(pid);
    auto t0 = bench_clock::now();
    usleep(MEASURE_MS * 1000u);
    long long after = run_time_ns(pid);
    auto t1 = bench_clock::now();
    if (own_ms_per_s != nullptr && before >= 0 && after >= 0)
        *own_ms_per_s = (after - before) / 1e6 / (ms_between(t0, t1) / 1000.0);
    int status = 0;
    rusage ru{};
    if (!wait_lineward(pid, door_ms + 5000, &status, &ru)) return false;
    *total_cpu_ms = cpu_ms(ru);
    return true;
}

// The same over bare timed futex waits at the fallback interval in this
// thread, as lineward's watcher sleeps when nobody wakes it: what the
// wake-ups alone cost on this machine.
double bare_wakeup_ms_per_s()
{
    long long before = schedstat_ns("/proc/thread-self/schedstat");
    auto t0 = bench_clock::now();
    uint32_t word = 0;
    while (ms_between(t0, bench_clock::now()) < MEASURE_MS) {
        timespec timeout{LINEWARD_FALLBACK_MS / 1000, (LINEWARD_FALLBACK_MS % 1000) * 1000000L};
        syscall(SYS_futex, &word, FUTEX_WAIT, 0, &timeout, nullptr, 0);
    }
    long long after = schedstat_ns("/proc/thread-self/schedstat");
    auto t1 = bench_clock::now();
    if (before < 0 || after < 0) return -1;
    return (after - before) / 1e6 / (ms_between(t0, t1) / 1000.0);
}

void lineward_watch_cpu(benchmark::State& state)
{
    bench_site site;
    fake_bbs_set_carrier(&site.bbs, POLLED_ADDRESS, true);
    constexpr int door_ms = MEASURE_MS + 2000;
    double own = -1;
    double polling_own = -1;
    double watched_total = 0;
    double polled_total = 0;
    double unwatched_total = 0;
    for (auto _ : state) {
        if (!timed_run(&site, std::to_string(ADDRESS), door_ms, &watched_total, &own) ||
            !timed_run(&site, std::to_string(POLLED_ADDRESS), door_ms, &polled_total, &polling_own) ||
            !timed_run(&site, "0", door_ms, &unwatched_total, nullptr)) {
            state.SkipWithError("lineward run failed");
            break;
        }
    }
    state.counters["own_cpu_ms_per_s"] = own;
    state.counters["bare_wakeups_cpu_ms_per_s"] = bare_wakeup_ms_per_s();
    state.counters["fallback_interval_ms"] = LINEWARD_FALLBACK_MS;
    state.counters["polling_own_cpu_ms_per_s"] = polling_own;
    state.counters["poll_interval_ms"] = LINEWARD_POLL_MS;
    state.counters["watch_cpu_ms_per_s_rusage"] = (watched_total - unwatched_total) / (door_ms / 1000.0);
    state.counters["watched_run_cpu_ms"] = watched_total;
    state.counters["unwatched_run_cpu_ms"] = unwatched_total;
}
BENCHMARK(lineward_watch_cpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
