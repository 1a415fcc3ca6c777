// SPDX-License-Identifier: MIT
// The watcher thread: sleeps until the BBS changes the status word, and tells
// lineward's main loop through an eventfd when the carrier is gone.
//
// After the BBS changes a node's status word it wakes the waiters on the
// naturally aligned 32-bit word that holds it (FUTEX_WAKE, shared, in its
// MAP_SHARED mapping of the status file). Shared futexes on a file mapping are
// keyed by file and offset, so the watcher's own mapping of the same file sees
// the wake. The watcher sleeps with FUTEX_WAIT on that word, expecting the
// value it has just read: a change between its read and its sleep makes the
// kernel return at once. It also wakes every fallback_ms by itself, so that a
// BBS that does not wake is still noticed within one interval; that interval
// is long because on a virtual machine each wake-up costs tens of
// microseconds of CPU.
//
// The main loop polls the eventfd together with its signalfd and never needs
// a time-out while the watcher runs.
#pragma once

#include <pthread.h>

#include <atomic>

#include "lineward/lineward.h"

enum watcher_outcome {
    WATCHER_RUNNING,       // still watching
    WATCHER_CARRIER_LOST,  // bit 15 cleared
    WATCHER_READ_FAILED,   // the word could not be read (reported once on stderr)
    WATCHER_WAIT_FAILED,   // the kernel refused the futex wait (the file shrank below the page)
    WATCHER_STOPPED,       // asked to stop
    WATCHER_FILE_REPLACED, // another file now stands under the status file's path
};

struct carrier_watcher {
    status_watch* watch = nullptr;
    int fallback_ms = LINEWARD_FALLBACK_MS;
    int event_fd = -1;  // readable once the thread has set its outcome and is ending
    std::atomic<int> outcome{WATCHER_RUNNING};
    std::atomic<bool> stop{false};
    pthread_t thread{};
    bool started = false;

    carrier_watcher() = default;
    carrier_watcher(const carrier_watcher&) = delete;
    carrier_watcher& operator=(const carrier_watcher&) = delete;
    ~carrier_watcher();  // stops and joins a thread still running
};

// Starts the watcher thread on a watch whose word is mapped (map_status_word)
// with every signal blocked in it. False when it cannot start; the caller
// then reads the word itself every LINEWARD_POLL_MS.
bool start_carrier_watcher(carrier_watcher* watcher, status_watch* watch, int fallback_ms);

// Asks a running watcher to stop (or takes the outcome of one that has ended),
// waits for its thread and returns why it ended. A watcher that never started
// gives WATCHER_STOPPED. Safe to call more than once.
watcher_outcome stop_carrier_watcher(carrier_watcher* watcher);
