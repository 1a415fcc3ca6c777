// SPDX-License-Identifier: MIT
#include "bcon/kit/guarded_save.h"

#include <string>
#include <vector>

#include "bcon/kit/kit.h"
#include "cnf/cnf_io.h"
#include "cnf/fingerprint.h"
#include "cnf/save_set.h"
#include "dosfs/dosfs.h"

namespace {

// How long a program waits for another one's save to finish.
constexpr int LOCK_WAIT_MS = 3000;

bool told_no_locks = false;

std::string bare_name(const std::string& path) {
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// False when another program holds the lock; the sysop has been told who.
// A file system without locks (or a lock file that cannot be made) is
// named once per run, and the program goes on as it would without locks.
bool take_lock(dos_config_lock& lock) {
    const std::string dir = ctrl_dir_path();
    switch (dos_config_lock_take(lock, dir, "bcon", LOCK_WAIT_MS)) {
    case DOS_LOCK_HELD: break;
    case DOS_LOCK_BUSY: {
        const std::string text =
            "In use by " + (lock.holder.empty() ? std::string("another program") : lock.holder);
        set_help("BCON", 90);
        show_message(text.c_str());
        return false;
    }
    case DOS_LOCK_UNSUPPORTED:
        if (!told_no_locks) {
            told_no_locks = true;
            set_help("BCON", 92);
            show_message("No file locks in the control directory: going on without");
        }
        break;
    case DOS_LOCK_FAILED: {
        // A lock file that cannot be opened (its owner, group or mode) is
        // named with its fix, each time: saves are not kept apart until it
        // is mended.
        const std::string text = dos_last_error_text() + " (going on without the lock)";
        set_help("BCON", 92);
        show_long_message(text);
        break;
    }
    }
    const std::string done = cnf_recover_journal();
    if (!done.empty()) {
        set_help("BCON", 93);
        show_message(done.c_str());
    }
    return true;
}

std::string changed_text(const std::vector<std::string>& paths) {
    std::string names;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i) names += i + 1 == paths.size() ? " and " : ", ";
        names += bare_name(paths[i]);
    }
    return names + (paths.size() == 1 ? " was" : " were") + " changed by another program since this area was opened";
}

}  // namespace

void start_area_reads() { forget_fingerprints(); }

bool lock_for_reading(dos_config_lock& lock) { return take_lock(lock); }

// The question is asked without the lock, so that the other programs are
// not held up while the sysop thinks; after a Yes the save starts over and
// asks again if a file changed once more after the question was put: a Yes
// overwrites the versions the sysop was told about, and no other.
save_outcome guarded_save(const std::function<bool()>& write) {
    for (;;) {
        dos_config_lock lock;
        if (!take_lock(lock)) return save_outcome::kept;
        std::vector<std::string> changed;
        std::vector<file_fingerprint> shown;
        {
            cnf_save_set set;
            if (!write()) return save_outcome::kept;
            changed = set.changed_on_disk(&shown);
            if (changed.empty()) return set.commit() ? save_outcome::saved : save_outcome::kept;
        }
        dos_config_lock_release(lock);
        cnf_notice(nullptr);  // the writers' "Writing ..." notice: nothing was written
        set_help("BCON", 91);
        show_message(changed_text(changed).c_str());
        set_help("BCON", 91);
        switch (ask_yes_no("Save Anyway", 1)) {
        case 0: break;
        case 1: return save_outcome::dropped;
        default: return save_outcome::kept;
        }
        for (size_t i = 0; i < changed.size(); ++i) note_fingerprint(changed[i], shown[i]);
    }
}
