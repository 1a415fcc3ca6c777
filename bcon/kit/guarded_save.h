// SPDX-License-Identifier: MIT
// Reading and saving the configuration while other programs (a second bcon,
// bcon-text import, the installer) may change it too.
//
// Every read of an area's files and every save happens under the
// configuration lock of the control directory, after a journal that a
// killed program left has been finished. A save writes its files all or
// nothing (cnf_save_set) and first compares each file it will replace with
// what this program read of it: a file another program changed since is
// named, and the sysop chooses to save anyway or to drop the edits.
#pragma once

#include <functional>

#include "dosfs/dosfs_config_lock.h"

// Takes the configuration lock before an area reads its files and finishes
// a left journal (telling the sysop what was done). False when another
// program holds the lock for the whole wait: the sysop has been told who,
// and the area is not opened. The caller keeps lock until its files are read.
bool lock_for_reading(dos_config_lock& lock);

enum class save_outcome {
    saved,    // every file written
    dropped,  // the sysop chose not to overwrite another program's change
    kept,     // nothing written, the edits stay (lock busy, write failed, ESC)
};

// Runs write (which calls the writers of the files to save) under the lock,
// checks the files it would replace against what was read, asks when
// another program changed one, and writes them all or none.
save_outcome guarded_save(const std::function<bool()>& write);

// Forgets what was read before: called when an area opens, so the check at
// its save is against the files as this area read them.
void start_area_reads();
