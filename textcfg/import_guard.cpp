// SPDX-License-Identifier: MIT
#include "textcfg/import_guard.h"

#include <cstdio>
#include <set>

#include "cnf/cnf_io.h"
#include "cnf/fingerprint.h"
#include "cnf/save_set.h"
#include "dosfs/dosfs.h"

// Returns 1 when the control directory itself has a problem, 3 when the lock is busy, and 0
// otherwise. An unsupported or failed lock is only reported, and the verb goes on without it.
int lock_configuration(dos_config_lock& lock, const char* program, int wait_ms) {
    const std::string dir = ctrl_dir_path();
    const std::string problem = ctrl_dir_problem(dir, ctrl_dir_shown(dir), nullptr);
    if (!problem.empty()) {
        std::fprintf(stderr, "bcon-text: %s\n", problem.c_str());
        return 1;
    }
    switch (dos_config_lock_take(lock, dir, program, wait_ms)) {
    case DOS_LOCK_HELD: break;
    case DOS_LOCK_BUSY:
        std::fprintf(stderr, "bcon-text: %s Nothing was done; run it again when that has finished.\n",
                     dos_config_lock_busy_text(lock).c_str());
        return 3;
    case DOS_LOCK_UNSUPPORTED:
        std::fprintf(stderr, "bcon-text: %s\n", dos_config_lock_unsupported_text(dir).c_str());
        break;
    case DOS_LOCK_FAILED:
        std::fprintf(stderr, "bcon-text: going on without the configuration lock: %s\n",
                     dos_last_error_text().c_str());
        break;
    }
    // Journal recovery runs after the lock step and only on the paths that return 0. Its report,
    // when not empty, goes to standard error.
    const std::string done = cnf_recover_journal();
    if (!done.empty()) std::fprintf(stderr, "bcon-text: %s\n", done.c_str());
    return 0;
}

// Only files whose fingerprint the readers noted get an entry, keyed by the document's name of the
// file. A file never read is left out of the member.
fingerprint_map fingerprints_member(const std::vector<named_file>& files) {
    fingerprint_map member;
    for (const named_file& f : files) {
        file_fingerprint print;
        if (noted_fingerprint(f.path, &print)) member[f.name] = fingerprint_text(print);
    }
    return member;
}

namespace {

void add_problem(problem_list* problems, const std::string& file, const std::string& where, const std::string& what,
                 bool warning = false) {
    problem p;
    p.file = file;
    p.where = where;
    p.what = what;
    p.warning = warning;
    problems->push_back(std::move(p));
}

}  // namespace

void check_fingerprints(const std::vector<document_info>& documents,
                        const std::vector<named_file>& to_write, bool force, problem_list* problems) {
    // Names already reported, so a file changed since the export is reported once even when
    // several documents record it.
    std::set<std::string> reported;
    for (const document_info& doc : documents) {
        if (!doc.has_fingerprints) continue;
        for (const auto& [file, text] : doc.fingerprints) {
            file_fingerprint recorded;
            if (!parse_fingerprint(text, &recorded)) {
                add_problem(problems, doc.name, std::string(FINGERPRINTS_KEY) + "." + file,
                            "is not a fingerprint (\"size:hash\" as export writes it)");
                continue;
            }
            for (const named_file& f : to_write) {
                if (f.name != file || reported.count(f.name)) continue;
                // A file whose current fingerprint equals the recorded one is unchanged. Only a
                // mismatch is reported.
                if (fingerprint_file(f.path) == recorded) continue;
                reported.insert(f.name);
                // With force the same finding is passed as a warning, so it does not count as an
                // error.
                add_problem(problems, f.name, "",
                            force ? "was changed since the document was exported; overwritten (--force)"
                                  : "was changed since the document was exported (by bcon or another import); "
                                    "export again and redo your changes, or import with --force to overwrite",
                            force);
            }
        }
    }
}

void check_dirs_to_make(const std::vector<std::string>& dirs, problem_list* problems) {
    std::set<std::string> to_be_made;  // host paths of directories made before later ones
    for (const std::string& dir : dirs) {
        std::string host;
        // A negative result means the directory cannot be made. A result of 1 is the case whose
        // parent must already exist or be made earlier in the list.
        const int result = dos_check_mkdir(dir);
        if (result < 0) {
            add_problem(problems, dir, "", "directory cannot be made: " + dos_last_error_text());
            continue;
        }
        // A directory with no host path is not remembered, so it cannot serve as the parent of a
        // later one.
        if (!dos_host_path(dir, &host)) continue;
        while (host.size() > 1 && host.back() == '/') host.pop_back();
        if (result == 1) {
            // The parent of /a is /, the parent of a/b is a, and a name without a slash has the
            // empty string as parent. Trailing slashes were stripped above, keeping a lone /.
            const size_t cut = host.find_last_of('/');
            const std::string parent = cut == std::string::npos || cut == 0 ? host.substr(0, cut + 1) : host.substr(0, cut);
            if (!to_be_made.count(parent)) {
                add_problem(problems, dir, "", "directory cannot be made: its parent directory does not exist");
                continue;
            }
        }
        // Every directory that passes is remembered, so a later child of it finds its parent here.
        to_be_made.insert(host);
    }
}
