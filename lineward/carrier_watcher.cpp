// SPDX-License-Identifier: MIT
// The watcher thread of lineward. See carrier_watcher.h.

#include "lineward/carrier_watcher.h"

#include <linux/futex.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

namespace {

// Waits on a futex shared between processes (no FUTEX_PRIVATE_FLAG): the BBS
// wakes the same word through its own mapping of the file.
long futex_wait(const uint32_t* word, uint32_t expected, const timespec* timeout)
{
    return syscall(SYS_futex, word, FUTEX_WAIT, expected, timeout, nullptr, 0);
}

long futex_wake_all(const uint32_t* word)
{
    return syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// A read that disagrees with what the kernel sees in the mapping makes every
// wait return at once. After this many such returns in a row with the same
// value read, the watcher gives the watch back to the main loop rather than
// spin.
constexpr int MAX_SAME_MISMATCHES = 3;

watcher_outcome watch_until_change(carrier_watcher* w)
{
    timespec interval{};
    interval.tv_sec = w->fallback_ms / 1000;
    interval.tv_nsec = static_cast<long>(w->fallback_ms % 1000) * 1000000L;
    int mismatches = 0;
    uint32_t mismatched_value = 0;
    for (;;) {
        if (w->stop.load()) return WATCHER_STOPPED;
        uint32_t value = 0;
        carrier_state state = read_carrier_and_wait_value(w->watch, &value);
        if (state == CARRIER_LOST) return WATCHER_CARRIER_LOST;
        if (state == CARRIER_UNKNOWN) return WATCHER_READ_FAILED;
        // A new status file is woken through its own mapping, never this
        // one: the fallback read notices it.
        if (status_file_replaced(w->watch)) return WATCHER_FILE_REPLACED;

        // Sleeps until the BBS wakes the word, the word differs from the
        // value just read, or the interval ends; then reads again.
        timespec timeout = interval;
        if (futex_wait(w->watch->wait_word, value, &timeout) == 0 || errno == ETIMEDOUT || errno == EINTR) {
            mismatches = 0;
            continue;
        }
        if (errno != EAGAIN) return WATCHER_WAIT_FAILED;
        mismatches = (mismatches > 0 && value == mismatched_value) ? mismatches + 1 : 1;
        mismatched_value = value;
        if (mismatches >= MAX_SAME_MISMATCHES) return WATCHER_WAIT_FAILED;
    }
}

void* watcher_thread(void* arg)
{
    carrier_watcher* w = static_cast<carrier_watcher*>(arg);
    w->outcome.store(watch_until_change(w));
    uint64_t one = 1;
    ssize_t ignored;
    do {
        ignored = write(w->event_fd, &one, sizeof one);
    } while (ignored < 0 && errno == EINTR);
    return nullptr;
}

}  // namespace

carrier_watcher::~carrier_watcher()
{
    stop_carrier_watcher(this);
}

bool start_carrier_watcher(carrier_watcher* w, status_watch* watch, int fallback_ms)
{
    if (w->started || watch == nullptr || watch->wait_word == nullptr) return false;
    w->event_fd = eventfd(0, EFD_CLOEXEC);
    if (w->event_fd < 0) return false;
    w->watch = watch;
    w->fallback_ms = fallback_ms > 0 ? fallback_ms : LINEWARD_FALLBACK_MS;
    w->outcome.store(WATCHER_RUNNING);
    w->stop.store(false);

    // The thread starts with every signal blocked, so that SIGCHLD and the
    // forwarded signals reach the main loop's signalfd and nothing else ever
    // interrupts the thread.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    int err = pthread_create(&w->thread, nullptr, watcher_thread, w);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (err != 0) {
        close(w->event_fd);
        w->event_fd = -1;
        return false;
    }
    w->started = true;
    return true;
}

watcher_outcome stop_carrier_watcher(carrier_watcher* w)
{
    if (!w->started) {
        int outcome = w->outcome.load();
        return outcome == WATCHER_RUNNING ? WATCHER_STOPPED : static_cast<watcher_outcome>(outcome);
    }
    w->stop.store(true);
    // The wake goes to every waiter on the word, other lineward processes
    // included; they read their word once more and sleep again. It is
    // repeated because the thread may have checked the flag just before the
    // first wake and gone to sleep just after it.
    pollfd pfd{w->event_fd, POLLIN, 0};
    for (;;) {
        futex_wake_all(w->watch->wait_word);
        int n = poll(&pfd, 1, LINEWARD_POLL_MS);
        if (n > 0) break;
        if (n < 0 && errno != EINTR) break;
    }
    pthread_join(w->thread, nullptr);
    w->started = false;
    close(w->event_fd);
    w->event_fd = -1;
    return static_cast<watcher_outcome>(w->outcome.load());
}
