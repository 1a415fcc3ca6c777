// SPDX-License-Identifier: MIT
// A stand-in door for the lineward tests and benchmark.
//
//   lineward_fake_door loop PIDFILE             runs until a signal ends it
//   lineward_fake_door loop-ignore-hup PIDFILE  the same, ignoring SIGHUP
//   lineward_fake_door loop-ignore-term PIDFILE the same, ignoring SIGHUP and
//                                               SIGTERM
//   lineward_fake_door escape PIDFILE           loops; its helper leaves the
//                                               process group (setsid)
//   lineward_fake_door exit-leave-child N PIDFILE
//                                               leaves a looping helper behind
//                                               and exits with status N
//   lineward_fake_door exit N                   exits with status N
//   lineward_fake_door sleep MS                 sleeps, then exits 0
//   lineward_fake_door signal-self N            ends itself with signal N
//   lineward_fake_door args OUTFILE ARGS...     writes ARGS to OUTFILE, each
//                                               followed by a NUL byte
//   lineward_fake_door read-line                exits with the length of the
//                                               line it reads from stdin
//
// The looping modes fork one helper that loops too, so the tests can see
// that lineward ends the whole process group. PIDFILE gets
// "door_pid door_group helper_pid helper_group" once both run.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void loop_forever()
{
    for (;;) pause();
}

void write_pid_file(const char* path, pid_t helper)
{
    std::string temp = std::string(path) + ".tmp";
    FILE* f = fopen(temp.c_str(), "w");
    if (f == nullptr) exit(90);
    fprintf(f, "%d %d %d %d\n", static_cast<int>(getpid()), static_cast<int>(getpgrp()),
            static_cast<int>(helper), static_cast<int>(getpgid(helper)));
    fclose(f);
    if (rename(temp.c_str(), path) != 0) exit(91);
}

// Forks the looping helper. With leave_group it starts a session of its own.
// Returns once the helper is in place.
pid_t start_helper(bool leave_group)
{
    int ready[2];
    if (pipe(ready) != 0) exit(92);
    pid_t pid = fork();
    if (pid < 0) exit(93);
    if (pid == 0) {
        if (leave_group) setsid();
        close(ready[0]);
        close(ready[1]);
        loop_forever();
    }
    close(ready[1]);
    char c;
    ssize_t ignored = read(ready[0], &c, 1);  // returns when the helper closed its end
    (void)ignored;
    close(ready[0]);
    return pid;
}

int usage()
{
    fprintf(stderr, "lineward_fake_door: unknown mode\n");
    return 99;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    std::string mode = argv[1];

    if ((mode == "loop" || mode == "loop-ignore-hup" || mode == "loop-ignore-term" || mode == "escape") &&
        argc >= 3) {
        if (mode == "loop-ignore-hup" || mode == "loop-ignore-term") signal(SIGHUP, SIG_IGN);
        if (mode == "loop-ignore-term") signal(SIGTERM, SIG_IGN);
        pid_t helper = start_helper(mode == "escape");
        write_pid_file(argv[2], helper);
        loop_forever();
    }
    if (mode == "exit-leave-child" && argc >= 4) {
        pid_t helper = start_helper(false);
        write_pid_file(argv[3], helper);
        return atoi(argv[2]);
    }
    if (mode == "exit" && argc >= 3) return atoi(argv[2]);
    if (mode == "sleep" && argc >= 3) {
        usleep(static_cast<useconds_t>(atoi(argv[2])) * 1000u);
        return 0;
    }
    if (mode == "signal-self" && argc >= 3) {
        int sig = atoi(argv[2]);
        signal(sig, SIG_DFL);
        raise(sig);
        return 98;
    }
    if (mode == "args" && argc >= 3) {
        FILE* f = fopen(argv[2], "wb");
        if (f == nullptr) return 94;
        for (int i = 3; i < argc; ++i) fwrite(argv[i], 1, strlen(argv[i]) + 1, f);
        fclose(f);
        return 0;
    }
    if (mode == "read-line") {
        char line[256];
        if (fgets(line, sizeof line, stdin) == nullptr) return 97;
        line[strcspn(line, "\r\n")] = '\0';
        return static_cast<int>(strlen(line));
    }
    return usage();
}
