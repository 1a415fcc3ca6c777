// lineward benchmarks.
//
// lineward_carrier_drop: time from the moment the BBS clears the carrier bit
// to the end of a door that loops (and to lineward's own exit). Target: median
// under 20 ms.
//
// lineward_watch_cpu: CPU that lineward itself uses per second while it
// watches a door that just sleeps. Target: under 1 ms per second. Measured two
// ways: from the scheduler's run-time of the lineward process over one second
// of watching, and from getrusage-style totals (wait4) of a watched run minus
// an unwatched one. For comparison it also reports what a bare poll() loop at
// the same interval costs on this machine (bare_wakeups_cpu_ms_per_s): on a
// loaded virtual machine each wake-up alone can cost tens of microseconds.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

// Run time of a process so far in nanoseconds, from /proc/PID/schedstat
// (-1 when the kernel does not provide it).
long long run_time_ns(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    FILE* f = fopen(path, "r");
    if (f == nullptr) return -1;
    long long ns = -1;
    if (fscanf(f, "%lld", &ns) != 1) ns = -1;
    fclose(f);
    return ns;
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
BENCHMARK(lineward_carrier_drop)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// One run of lineward over a door that sleeps door_ms. Returns its total CPU
// (with the interpreter's and the door's) and, when watched, lineward's own
// run time over one second in the middle of the run.
bool timed_run(bench_site* site, const std::string& address, int door_ms, double* total_cpu_ms,
               double* own_ms_per_s)
{
    pid_t pid = site->start({address, DOOR, "sleep", std::to_string(door_ms)});
    if (pid < 0) return false;
    usleep(static_cast<useconds_t>(door_ms / 4) * 1000u);
    long long before = run_time_ns(pid);
    auto t0 = bench_clock::now();
    usleep(1000000);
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

// The same over a bare poll() loop at lineward's interval in this thread:
// what the wake-ups alone cost on this machine.
double bare_wakeup_ms_per_s()
{
    auto own_ns = [] {
        FILE* f = fopen("/proc/thread-self/schedstat", "r");
        long long ns = -1;
        if (f != nullptr) {
            if (fscanf(f, "%lld", &ns) != 1) ns = -1;
            fclose(f);
        }
        return ns;
    };
    long long before = own_ns();
    auto t0 = bench_clock::now();
    while (ms_between(t0, bench_clock::now()) < 1000) poll(nullptr, 0, LINEWARD_POLL_MS);
    long long after = own_ns();
    auto t1 = bench_clock::now();
    if (before < 0 || after < 0) return -1;
    return (after - before) / 1e6 / (ms_between(t0, t1) / 1000.0);
}

void lineward_watch_cpu(benchmark::State& state)
{
    bench_site site;
    constexpr int door_ms = 2000;
    double own = -1;
    double watched_total = 0;
    double unwatched_total = 0;
    for (auto _ : state) {
        if (!timed_run(&site, std::to_string(ADDRESS), door_ms, &watched_total, &own) ||
            !timed_run(&site, "0", door_ms, &unwatched_total, nullptr)) {
            state.SkipWithError("lineward run failed");
            break;
        }
    }
    state.counters["own_cpu_ms_per_s"] = own;
    state.counters["bare_wakeups_cpu_ms_per_s"] = bare_wakeup_ms_per_s();
    state.counters["poll_interval_ms"] = LINEWARD_POLL_MS;
    state.counters["watch_cpu_ms_per_s_rusage"] = (watched_total - unwatched_total) / (door_ms / 1000.0);
    state.counters["watched_run_cpu_ms"] = watched_total;
    state.counters["unwatched_run_cpu_ms"] = unwatched_total;
}
BENCHMARK(lineward_watch_cpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
