// SPDX-License-Identifier: MIT
// The configuration lock of a control directory.
//
// Every program of the suite (bcon, bcon-text, the installer) holds it while
// it reads, checks and writes the configuration files of that control
// directory, so that two of them never interleave a read-check-write. It is
// an open-file-description lock on the whole of the file CONFIG.LCK in the
// control directory: it belongs to the open file, not to the process, and
// the operating system drops it when the holder closes it or dies, so a
// killed holder never blocks anyone. Network file systems that carry POSIX
// locks carry it too. The holder writes one line into the file saying who it
// is ("bcon-text import (pid 4711, user root@bbs1, since 08:15:02)"); a
// program that cannot get the lock shows that line.
//
// Usage:
//     dos_config_lock lock;
//     switch (dos_config_lock_take(lock, ctrl_dir, "bcon-text import", 3000)) {
//     case DOS_LOCK_HELD:        ... read, check, write ...; break;  // released when lock ends
//     case DOS_LOCK_UNSUPPORTED: ... say dos_config_lock_note() once, then go on unlocked ...
//     case DOS_LOCK_BUSY:        ... tell dos_config_lock_holder(lock) and what to do ...
//     case DOS_LOCK_FAILED:      ... dos_last_error_text() says why ...
//     }
// One process must not take the lock of one control directory twice at once
// (the second take waits for the first, as another program would).
#pragma once

#include <string>

// The name of the lock file in the control directory.
inline constexpr const char* DOS_CONFIG_LOCK_NAME = "CONFIG.LCK";

enum dos_lock_result : int {
    DOS_LOCK_HELD = 0,         // the lock is ours until released
    DOS_LOCK_BUSY = 1,         // another program held it for the whole wait
    DOS_LOCK_UNSUPPORTED = 2,  // the file system has no locks: go on without
    DOS_LOCK_FAILED = 3,       // the lock file cannot be made or opened (dos_last_error_text)
};

// A lock held (or not). Movable, not copyable; releases in its destructor.
struct dos_config_lock {
    int fd = -1;           // the open lock file while held
    std::string path;      // DOS path of the lock file
    std::string holder;    // who held it, after DOS_LOCK_BUSY ("" when it could not tell)

    dos_config_lock() = default;
    dos_config_lock(const dos_config_lock&) = delete;
    dos_config_lock& operator=(const dos_config_lock&) = delete;
    dos_config_lock(dos_config_lock&& other) noexcept;
    dos_config_lock& operator=(dos_config_lock&& other) noexcept;
    ~dos_config_lock();
};

// Takes the lock of the control directory ctrl_dir (a DOS path, with or
// without its trailing backslash), waiting up to wait_ms milliseconds for a
// holder to finish (the wait sleeps; it does not spin). program names the
// taker in the line other programs are shown ("bcon", "bcon-text import").
// The lock file is made when missing, mode 0660 with the control
// directory's group (and, when made by root, its owner), so that every
// sysop who may edit the BBS may take the lock and nobody else can; an
// existing one that others may open is tightened when its owner or root
// opens it. A lock file this program cannot open for writing fails with a
// text naming its owner, group and mode and the commands that fix it. A
// holder's line that names a process of this machine that has ended is not
// shown. The line is cleared when the lock is let go.
dos_lock_result dos_config_lock_take(dos_config_lock& lock, const std::string& ctrl_dir, const char* program,
                                     int wait_ms);
void dos_config_lock_release(dos_config_lock& lock);
bool dos_config_lock_held(const dos_config_lock& lock);

// The text a program shows when the lock is busy: "The configuration is
// being changed by <holder>." or, when the holder did not say,
// "The configuration is being changed by another program."
std::string dos_config_lock_busy_text(const dos_config_lock& lock);
// The text to show once when the file system has no locks.
std::string dos_config_lock_unsupported_text(const std::string& ctrl_dir);

// Test hook: the next takes behave as on a file system without locks.
void dos_test_config_lock_unsupported(bool on);
