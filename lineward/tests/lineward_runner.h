// SPDX-License-Identifier: MIT
// Starting the lineward program from tests and benchmarks, and waiting for it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct lineward_launch {
    std::string dir;                 // its current directory
    std::vector<std::string> args;   // its arguments (after its own name)
    std::vector<std::string> env;    // "NAME=value" added to the environment
    std::string stdout_path;         // empty: /dev/null
    std::string stderr_path;         // empty: /dev/null
    std::string terminal_path;       // when set: a new session with this
                                     // terminal as controlling terminal and stdin
    bool ignore_sigchld = false;     // start it with SIGCHLD ignored
};

// Starts binary. COMSPEC and BRINDLE_STATUS_FILE of the caller's environment
// are not passed on (set them through env). Returns the pid, or -1.
pid_t launch_lineward(const std::string& binary, const lineward_launch& launch);

// Waits up to timeout_ms for pid to end. Returns true with its wait status
// (and resource usage when usage is not null); on time-out kills it, reaps
// it and returns false.
bool wait_lineward(pid_t pid, int timeout_ms, int* wait_status, rusage* usage = nullptr);

// Waits up to timeout_ms for path to exist.
bool wait_for_file(const std::string& path, int timeout_ms);

// The whole contents of a file ("" when missing).
std::string read_whole_file(const std::string& path);

// Writes text to path, replacing it.
bool write_whole_file(const std::string& path, const std::string& text);

// The four numbers a looping fake door writes to its pid file.
struct door_pids {
    pid_t door = -1;
    pid_t door_group = -1;
    pid_t helper = -1;
    pid_t helper_group = -1;
};
bool read_door_pids(const std::string& path, door_pids* pids);

// True when no process of the group exists any more (not even a zombie).
bool group_gone(pid_t group);
// True when the process no longer exists (not even as a zombie).
bool process_gone(pid_t pid);

// A fresh temporary directory, and its removal with everything in it.
std::string make_temp_dir();
void remove_tree(const std::string& dir);
