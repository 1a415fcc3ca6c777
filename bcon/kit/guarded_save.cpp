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
    case DOS_LOCK_FAILED:
        // The lock file cannot be opened or made (a permission refusal,
        // most often): its reason, once, and on without the lock.
        if (!told_no_locks) {
            told_no_locks = true;
            show_long_message("Going on without the configuration lock: " + dos_last_error_text());
        }
        break;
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
// asks again only if a file changed once more in the meantime.
save_outcome guarded_save(const std::function<bool()>& write) {
    for (;;) {
        dos_config_lock lock;
        if (!take_lock(lock)) return save_outcome::kept;
        std::vector<std::string> changed;
        {
            cnf_save_set set;
            if (!write()) return save_outcome::kept;
            changed = set.changed_on_disk();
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
        // The versions on disk now are the ones the sysop chose to overwrite.
        for (const std::string& path : changed) note_fingerprint(path, fingerprint_file(path));
    }
}
