// SPDX-License-Identifier: MIT
// bcon-text: the configuration of a BBS as text. Exports every
// configuration file as JSON, checks the files, and imports JSON through the
// writers bcon uses.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "cnf/cnf_globals.h"
#include "dosfs/dosfs.h"
#include "dosfs/dosfs_replace.h"
#include "textcfg/bbs_text.h"
#include "textcfg/diff_verb.h"
#include "brindle_version.h"
#include "textcfg/import_guard.h"
#include "textcfg/schema.h"

namespace {

// How long a verb waits for another program's save to finish.
constexpr int LOCK_WAIT_MS = 5000;

// General usage, printed by main for --help, -h or help when no verb follows, or when the word
// after it is no verb. Each verb's own text below is printed when --help or -h stands anywhere
// among that verb's arguments.
const char* const usage_text =
    "usage: bcon-text export [--redact] [-o FILE | --split DIR] [ctrl_dir]\n"
    "       bcon-text check [-q] [ctrl_dir]\n"
    "       bcon-text import [--dry-run] [--all] [--force] [--no-dirs] [--no-status] ctrl_dir FILE...\n"
    "       bcon-text restore ctrl_dir FILE...\n"
    "       bcon-text show [--as NAME] FILE\n"
    "       bcon-text schema\n"
    "       bcon-text diff A B | --backups [ctrl_dir]\n"
    "       bcon-text VERB --help\n"
    "       bcon-text --help | --version\n"
    "\n"
    "The configuration files of the BBS (MAIN.CNF, MSGS.CNF, FILE.CNF, XTRN.CNF,\n"
    "CHAT.CNF in the control directory, NODE.CNF in each node directory MAIN.CNF\n"
    "lists) as JSON. ctrl_dir is named as for bcon (default: the current\n"
    "directory); relative node directories are taken from the current directory,\n"
    "as bcon and the BBS take them, so run it where you run bcon.\n";

// Export's help. Like every verb help text, it gives the exit statuses the verb returns:
// usage_error's 2, and the nonzero value of a busy lock_configuration, which these texts call 3.
const char* const export_help =
    "usage: bcon-text export [--redact] [-o FILE | --split DIR] [ctrl_dir]\n"
    "\n"
    "Writes the whole configuration as one JSON document (on standard output, or\n"
    "into FILE), or with --split one document per file into DIR (MAIN.json,\n"
    "MSGS.json, FILE.json, XTRN.json, CHAT.json, NODE1.json, ...). Fields carry\n"
    "the names of the code, lists are arrays, a flag word is the list of the\n"
    "names of its set bits, texts are UTF-8. Keys keep the order of the file\n"
    "(each record starts with its code and name), so two exports compare line\n"
    "by line.\n"
    "\n"
    "  --redact   leave out sys_password, new_password and new_magic_word (an\n"
    "             import then keeps the values the files hold)\n"
    "  -o FILE    write into FILE, replacing it only once the export is complete\n"
    "             (a new FILE is readable by its owner only; an existing one keeps\n"
    "             its owner and mode)\n"
    "  --split DIR  one document per file in DIR (made when missing)\n"
    "\n"
    "Exit status: 0 done; 1 a file is missing or damaged (nothing is written), or\n"
    "the output cannot be written (the reason is on standard error); 2 wrong usage;\n"
    "3 another program holds the configuration lock.\n";

const char* const check_help =
    "usage: bcon-text check [-q] [ctrl_dir]\n"
    "\n"
    "Reads every configuration file with the readers bcon uses and checks each\n"
    "value as bcon's editors check it. Prints one line per problem: the file,\n"
    "the offset in it and/or the field, and what is wrong. Needs no terminal.\n"
    "\n"
    "  -q   print nothing when there is no problem\n"
    "\n"
    "Exit status: 0 no file missing or damaged (warnings may be printed); 1 a\n"
    "file is missing, damaged, or holds values bcon would not accept; 2 wrong\n"
    "usage; 3 another program holds the configuration lock.\n";

const char* const schema_help =
    "usage: bcon-text schema\n"
    "\n"
    "Prints the JSON Schema (draft 2020-12) of the documents export writes:\n"
    "every key with its type, its width or range, the names of the bits of each\n"
    "flag word, and the editors' rules (upper case, internal codes). Editors use\n"
    "it to check and complete a document while it is typed. It is made from the\n"
    "same description of the files that export, check and import use. What it\n"
    "cannot say (references between records, a node's number against MAIN.CNF,\n"
    "unique sub-board slots) import still checks.\n";

const char* const show_help =
    "usage: bcon-text show [--as NAME] FILE\n"
    "\n"
    "Prints one configuration file, at any path, as the JSON document export\n"
    "writes of it (without fingerprints): a text view of a binary file, for\n"
    "git's textconv. Which file it is comes from --as (MAIN.CNF, MSGS.CNF,\n"
    "FILE.CNF, XTRN.CNF, CHAT.CNF, NODE.CNF), else from the name (MAIN.CNF,\n"
    "MAIN.CNB, or the temporary XXXXXX_MAIN.CNF git hands over), else from the\n"
    "contents. With the configuration in git, `git diff` then shows fields:\n"
    "\n"
    "  echo '*.CNF diff=bcon' >> .gitattributes\n"
    "  git config diff.bcon.textconv 'bcon-text show'\n"
    "\n"
    "Exit status: 0 done; 1 the file cannot be read or is no configuration\n"
    "file; 2 wrong usage.\n";

const char* const restore_help =
    "usage: bcon-text restore ctrl_dir FILE...\n"
    "\n"
    "Undoes the last save of each FILE: puts its backup (MAIN.CNB for MAIN.CNF)\n"
    "back in its place. FILE is MAIN.CNF, MSGS.CNF, FILE.CNF, XTRN.CNF,\n"
    "CHAT.CNF, or NODE1 for the NODE.CNF of node 1 (NODE2, ...). Each backup is\n"
    "read with the file's reader (a damaged one is refused), then the files are\n"
    "saved as bcon saves them, all or none through the journal: the contents\n"
    "they had become the backups, so the same restore undoes the restore.\n"
    "Message bases are brought in line with the limits put back. It asks\n"
    "nothing, and names each file it restored.\n"
    "\n"
    "Exit status: 0 done; 1 a backup is missing or damaged, or a save failed\n"
    "(nothing written); 2 wrong usage; 3 another program holds the\n"
    "configuration lock (nothing written; try again when it has finished).\n";

const char* const import_help =
    "usage: bcon-text import [--dry-run] [--all] [--force] [--no-dirs] [--no-status] ctrl_dir FILE...\n"
    "\n"
    "Reads documents made by export (FILE - reads standard input) and writes the\n"
    "configuration files they hold, through bcon's writers: each file is saved\n"
    "safely (a temporary file, checked writes, then renamed into place) under an\n"
    "exclusive lock, and its old contents are kept as the .CNB backup. Files the\n"
    "documents do not hold are left alone. Every value is checked first, as\n"
    "bcon's editors check it, also against the files not in the documents; if\n"
    "anything is wrong, every problem is listed and no file is written. Files\n"
    "that already hold what the documents say are not rewritten.\n"
    "\n"
    "All or nothing: the files are prepared first and then replaced together\n"
    "through a journal in the control directory, so that a killed import\n"
    "leaves the old configuration or the new one, never a mix (the next bcon or\n"
    "bcon-text finishes the journal). The directories the new files name are\n"
    "checked before anything is written. An export records a fingerprint of\n"
    "each file it read; a file changed since (by bcon or another import) is\n"
    "named and nothing is written, unless --force is given. The documents are\n"
    "read to their end first; then the import holds the configuration lock,\n"
    "waiting a few seconds for another program. A message base whose status\n"
    "cannot be brought in line is named with the reason (exit status 1, the\n"
    "files stay written); a base whose header is missing or empty while it\n"
    "holds messages is left alone, never emptied.\n"
    "\n"
    "  --dry-run    check, and tell which files would be written\n"
    "  --all        write the documents' files even when unchanged\n"
    "  --force      overwrite files changed since the documents were exported\n"
    "  --no-dirs    do not create the directories the files name (bcon's /s)\n"
    "  --no-status  do not update the message base status headers (bcon's /h)\n"
    "\n"
    "Exit status: 0 done; 1 a problem, or a save failed (nothing written), or a\n"
    "message base not brought in line (the files written);\n"
    "2 wrong usage; 3 another program holds the configuration lock (nothing\n"
    "written; try again later).\n";

// The control directory as the command line names it: a host path (no
// drive letter) with '/' ("./", "/srv/bbs/CTRL/").
std::string host_named(std::string dir) {
    // A name with a drive letter is returned unchanged, so "C:\BBS\CTRL\" stays as it is. Any
    // other name has its backslashes turned into '/', so ".\CTRL\" becomes "./CTRL/". The result
    // is only printed, in check's summary and restore's failure line.
    if (dir.size() >= 2 && dir[1] == ':') return dir;
    for (char& c : dir)
        if (c == '\\') c = '/';
    return dir;
}

// A usage error: one line, "bcon-text: the word at fault: what is wrong",
// and where the help is.
int usage_error(const std::string& object, const std::string& reason) {
    // Returns 2, the status every help text gives for wrong usage, so callers can return this call
    // directly.
    std::fprintf(stderr, "bcon-text: %s: %s\nTry 'bcon-text --help'.\n", object.c_str(), reason.c_str());
    return 2;
}

void print_problems(const problem_list& problems, FILE* out) {
    // The caller chooses the stream: check prints its problems on standard output as its report,
    // while export, import and restore print theirs on standard error.
    for (const problem& p : problems) std::fprintf(out, "%s\n", problem_line(p).c_str());
}

// Checked before a verb parses its options. So "export -o --help" prints the help rather than
// writing a file named --help.
bool wants_help(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

bool choose_control_dir(const std::string& dir) {
    // When set_control_dir refuses the name, the reason is printed here, and each caller exits
    // with 2.
    if (set_control_dir(dir)) return true;
    std::fprintf(stderr, "bcon-text: %s: cannot be used as the control directory\n", dir.c_str());
    return false;
}

// What an output path names is checked before anything is written into it:
// a symbolic link that another user made is never followed (it would hand
// that user what is written), and when the document holds passwords, a file
// that others may read is made readable by its owner only first (the
// replacement keeps the mode it finds), which standard error notes. False
// (the reason on standard error) when the file must not be written.
bool output_is_safe(const std::string& path, bool holds_passwords) {
    std::string host;
    // A name the path mapping rejects is passed on, because dos_replace_begin or the later writes
    // fail on it and report the error themselves.
    if (!dos_host_path(path, &host)) return true;  // the writer names the reason
    while (host.size() > 1 && host.back() == '/') host.pop_back();  // the name itself, not what it leads to
    struct stat link;
    // Nothing exists under the name, so there is no link to refuse and no mode to tighten.
    if (::lstat(host.c_str(), &link) != 0) return true;  // a new file: made private
    // A link owned by the effective user is followed; only one owned by another uid is refused.
    if (S_ISLNK(link.st_mode) && link.st_uid != ::geteuid()) {
        std::fprintf(stderr,
                     "bcon-text: %s is a symbolic link made by another user (uid %u): not followed; remove it or "
                     "name another file\n",
                     host.c_str(), unsigned(link.st_uid));
        return false;
    }
    struct stat target;
    // stat follows a link the user owns, so the mode tested is the target's. Without passwords, or
    // when the target is missing or not a regular file, there is nothing to tighten.
    if (!holds_passwords || ::stat(host.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return true;
    // No group or other bits are set, so the file is already private and is left as it is.
    if ((target.st_mode & (S_IRWXG | S_IRWXO)) == 0) return true;
    // Keeps the owner's bits and setuid, setgid and sticky, and clears every group and other bit.
    // For example, 0644 becomes 0600 and 0775 becomes 0700.
    const mode_t tightened = target.st_mode & (S_IRWXU | S_ISUID | S_ISGID | S_ISVTX);
    // When the mode cannot be changed, the write is refused instead of putting passwords into a
    // file others can read.
    if (::chmod(host.c_str(), tightened) != 0) {
        std::fprintf(stderr, "bcon-text: %s is readable by others (mode %04o) and cannot be made private: %s\n",
                     host.c_str(), unsigned(target.st_mode & 07777), std::strerror(errno));
        return false;
    }
    std::fprintf(stderr, "bcon-text: %s was readable by others (mode %04o): now %04o, as it holds passwords\n",
                 host.c_str(), unsigned(target.st_mode & 07777), unsigned(tightened & 07777));
    return true;
}

// Puts a document, as `write` hands it to the sink, in place of the file
// through the suite's writer: the file is replaced only once the new contents
// are complete on the disk; a new file is readable by its owner only (the
// configuration holds passwords), an existing one keeps its owner and mode
// (tightened first when it holds passwords, see output_is_safe).
// On failure the reason is on standard error and the file is as it was.
bool write_private_file(const std::string& path, bool holds_passwords,
                        const std::function<bool(const text_sink&)>& write) {
    // Runs before the replacement starts, so a refused path leaves nothing begun.
    if (!output_is_safe(path, holds_passwords)) return false;
    dos_replacement r;
    // DOS_REPLACE_PRIVATE gives a new file the owner-only mode; an existing file keeps the mode
    // output_is_safe may just have tightened.
    bool ok = dos_replace_begin(r, path, "", DOS_REPLACE_PRIVATE);
    if (ok) {
        bool writes_ok = true;
        // The sink remembers the first failed write. After that, the && skips dos_replace_write
        // for every later piece and returns false, which lets `write` stop early.
        const text_sink sink = [&](std::string_view text) {
            writes_ok = writes_ok && dos_replace_write(r, text.data(), text.size());
            return writes_ok;
        };
        // All four steps must succeed, in this order: the document is complete, every piece was
        // written, the new contents are finished, and only then are they committed in place of the
        // file.
        ok = write(sink) && writes_ok && dos_replace_finish(r) && dos_replace_commit(r);
    }
    if (ok) return true;
    // The reason comes from the suite's last error text, because the replacement calls report
    // their failures there.
    std::fprintf(stderr, "bcon-text: %s: %s\n", path.c_str(), dos_last_error_text().c_str());
    // Discards what the replacement had begun; the commit is the only step that changes the file
    // named by path.
    dos_replace_abandon(r);
    return false;
}

// Standard output as a sink: every piece checked.
const text_sink stdout_sink = [](std::string_view text) {
    // A short count is a failure. stdout is buffered, though, so a full disk or a closed pipe may
    // only show at fflush, which is why finish_standard_output follows every document.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
};

// Ends a document written to standard output and checks it to the end
// (flush, close), so a full disk or a closed pipe is an error and not a
// truncated export that looks complete.
bool finish_standard_output(bool written) {
    // A failed document keeps the errno of its failed write. errno is cleared so that the flush's
    // own error can be told apart.
    int err = written ? 0 : errno;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // The flush's errno is used only when the document itself did not already fail with a reason.
    if (err == 0) err = errno;
    // stdout is closed even after a failed flush, so it cannot be written again. Every caller
    // returns right after this call.
    const bool closed = std::fclose(stdout) == 0;
    if (written && flushed && closed) return true;
    std::fprintf(stderr, "bcon-text: standard output: cannot be written: %s\n",
                 std::strerror(err != 0 ? err : errno != 0 ? errno : EIO));
    return false;
}

// Parses the options, reads every file under the configuration lock, then writes one document to
// standard output or to -o FILE, or one document per part with --split. Nothing is written when
// any file has an error.
int run_export(const std::vector<std::string>& args) {
    if (wants_help(args)) return std::fputs(export_help, stdout), 0;
    bool redact = false;
    std::string output, split_dir, dir = ".";
    bool dir_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--redact") {
            redact = true;
        } else if (a == "-o" || a == "--split") {
            // -o and --split each take the next argument. The conditional lvalue picks which
            // string receives it, so a repeated -o keeps the last FILE.
            if (i + 1 == args.size())
                return usage_error(a, a == "-o" ? "the file to write is missing (-o FILE)"
                                                : "the folder to write into is missing (--split DIR)");
            (a == "-o" ? output : split_dir) = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error(a, "not an option of export");
        } else if (!dir_given) {
            dir = a;
            dir_given = true;
        } else {
            return usage_error(a, "a second control directory (export reads one)");
        }
    }
    // Checked only after the loop, so the order of -o and --split does not matter.
    if (!output.empty() && !split_dir.empty()) return usage_error("--split", "cannot be given with -o");
    if (!choose_control_dir(dir)) return 2;
    dos_config_lock lock;
    // A nonzero result, which the help calls 3, is the exit status; nothing has been read yet.
    if (const int busy = lock_configuration(lock, "bcon-text export", LOCK_WAIT_MS)) return busy;
    bbs_images bbs;
    problem_list problems;
    load_bbs(&bbs, &problems, false);
    // Read: a slow reader of the output (a pager) must not hold up bcon.
    dos_config_lock_release(lock);
    print_problems(problems, stderr);
    // Problems that are only warnings are printed, but the export still goes ahead.
    if (any_error(problems)) {
        std::fprintf(stderr, "bcon-text: nothing exported\n");
        return 1;
    }
    if (!split_dir.empty()) {
        // Passed false because the directory itself holds no passwords, so only the link check
        // applies. The files in it get their own check in write_private_file.
        if (!output_is_safe(split_dir, false)) return 1;
        std::error_code ec;
        // The error code is not examined; a directory that cannot be made shows as a failed write
        // of the first part.
        std::filesystem::create_directories(split_dir, ec);
        for (const split_part& part : split_parts(bbs)) {
            const std::string path = split_dir + "/" + part.name + ".json";
            // Each part carries only the fingerprints of the files it holds, for import to compare
            // against later.
            const fingerprint_map prints = read_fingerprints(bbs, part);
            // Passwords are written unless --redact is given, so !redact decides whether the file
            // must be private.
            if (!write_private_file(path, !redact, [&](const text_sink& sink) {
                    return export_part(bbs, part, redact, sink, &prints);
                }))
                return 1;
        }
        return 0;
    }
    const fingerprint_map prints = read_fingerprints(bbs);
    // The document's own result and the final flush and close must both succeed for status 0.
    if (output.empty()) return finish_standard_output(export_bbs(bbs, redact, stdout_sink, &prints)) ? 0 : 1;
    return write_private_file(output, !redact, [&](const text_sink& sink) { return export_bbs(bbs, redact, sink, &prints); })
               ? 0
               : 1;
}

// Loads every file under the lock, releases it, then checks the images in memory. The problems go
// to standard output as the report, and a summary line follows unless -q is given and all is well.
int run_check(const std::vector<std::string>& args) {
    if (wants_help(args)) return std::fputs(check_help, stdout), 0;
    bool quiet = false;
    std::string dir = ".";
    bool dir_given = false;
    for (const std::string& a : args) {
        if (a == "-q" || a == "--quiet")
            quiet = true;
        else if (a.size() > 1 && a[0] == '-')
            return usage_error(a, "not an option of check");
        else if (!dir_given)
            dir = a, dir_given = true;
        else
            return usage_error(a, "a second control directory (check reads one)");
    }
    if (!choose_control_dir(dir)) return 2;
    dos_config_lock lock;
    if (const int busy = lock_configuration(lock, "bcon-text check", LOCK_WAIT_MS)) return busy;
    bbs_images bbs;
    problem_list problems;
    load_bbs(&bbs, &problems, true);
    // check_bbs works only on the loaded images, so other programs may save again while the values
    // are checked.
    dos_config_lock_release(lock);
    check_bbs(bbs, &problems);
    print_problems(problems, stdout);
    const bool failed = any_error(problems);
    // Errors always print the summary, so -q suppresses only a clean result.
    if (!quiet || failed) {
        // The five shared members are added as counts, and the sum is printed as how many of the
        // five shared files were read. For example: "./: 5 of 5 shared files and 2 node files
        // read; no problem found".
        int files = bbs.main + bbs.msgs + bbs.file + bbs.xtrn + bbs.chat;
        std::printf("%s: %d of 5 shared files and %zu node file%s read; %s\n",
                    host_named(ctrl_dir_path()).c_str(), files, bbs.nodes.size(), bbs.nodes.size() == 1 ? "" : "s",
                    failed ? "PROBLEMS FOUND" : "no problem found");
    }
    return failed ? 1 : 0;
}

// Parses the options, then hands the documents to import_documents. That call reads them, calls
// documents_read to take the lock, and then checks and writes. The outcome is reported as lines
// per file, problems, and an exit status.
int run_import(const std::vector<std::string>& args) {
    if (wants_help(args)) return std::fputs(import_help, stdout), 0;
    import_options options;
    std::vector<std::string> positional;
    for (const std::string& a : args) {
        if (a == "--dry-run" || a == "-n")
            options.dry_run = true;
        else if (a == "--all")
            options.write_all = true;
        else if (a == "--force")
            options.force = true;
        else if (a == "--no-dirs")
            skip_dir_checks = true;
        else if (a == "--no-status")
            skip_status_update = true;
        else if (a.size() > 1 && a[0] == '-')
            return usage_error(a, "not an option of import");
        else
            positional.push_back(a);
    }
    // The first positional word is the control directory, and at least one document must follow.
    // "-" is kept as a positional word, which reads standard input.
    if (positional.size() < 2)
        return usage_error("import", positional.empty() ? "the control directory and the documents are missing"
                                                        : "the documents to import are missing");
    if (!choose_control_dir(positional[0])) return 2;
    const std::vector<std::string> paths(positional.begin() + 1, positional.end());
    // The documents are read to their end first: the lock is not held while
    // a slow pipe or a FIFO keeps the import waiting for its input.
    dos_config_lock lock;
    int busy = 0;
    // Called once the documents have been read. The lock result is kept in busy, and a false
    // return tells import_documents to stop.
    options.documents_read = [&] {
        busy = lock_configuration(lock, "bcon-text import", LOCK_WAIT_MS);
        return busy == 0;
    };
    const import_result result = import_documents(paths, options);
    // When the import stopped, the exit status is the value busy was given by the lock attempt.
    if (result.stopped) return busy;
    print_problems(result.problems, stderr);
    // With --dry-run the same lists name the files that would be written.
    const char* verb = options.dry_run ? "would write" : "written";
    for (const std::string& f : result.written) std::printf("%s: %s\n", f.c_str(), verb);
    for (const std::string& f : result.unchanged) std::printf("%s: unchanged\n", f.c_str());
    // Error problems mean no file was written, even though the written and unchanged lists were
    // printed above.
    if (any_error(result.problems)) {
        std::fprintf(stderr, "bcon-text: nothing imported\n");
        return 1;
    }
    // These problems come after the files were saved. The exit is 1, but the new files stay in
    // place.
    if (!result.after_save.empty()) {
        print_problems(result.after_save, stderr);
        std::fprintf(stderr, "bcon-text: the files were written, but %zu message base%s not brought in line\n",
                     result.after_save.size(), result.after_save.size() == 1 ? " was" : "s were");
        // Unlike the earlier errors, this status 1 leaves the new configuration written.
        return 1;
    }
    return 0;
}

// Prints the schema text. It takes no lock and no control directory, since it reads no
// configuration file.
int run_schema(const std::vector<std::string>& args) {
    if (wants_help(args)) return std::fputs(schema_help, stdout), 0;
    if (!args.empty()) return usage_error(args.front(), "schema takes no arguments");
    // The schema goes through the same checked sink and final flush as an export, so a truncated
    // write gives status 1.
    return finish_standard_output(stdout_sink(document_schema())) ? 0 : 1;
}

// Prints one file at any path as JSON. It takes no control directory and no lock, so it can run as
// git's textconv on temporary copies.
int run_show(const std::vector<std::string>& args) {
    if (wants_help(args)) return std::fputs(show_help, stdout), 0;
    std::string as, path;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--as") {
            if (i + 1 == args.size()) return usage_error(a, "the file's name is missing (--as MAIN.CNF)");
            as = args[++i];
            // The name given to --as is checked at once, so a misspelled name is a usage error (2)
            // rather than a read failure (1).
            if (config_file_kind(as) < 0) return usage_error(as, "not the name of a configuration file");
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error(a, "not an option of show");
        } else if (path.empty()) {
            path = a;
        } else {
            return usage_error(a, "a second file (show prints one)");
        }
    }
    if (path.empty()) return usage_error("show", "the file to show is missing");
    std::string why;
    // The kind comes from as when it was given; an empty as leaves it to export_one_file. The
    // reason for a failure arrives in why.
    if (!export_one_file(path, as, stdout_sink, &why)) {
        std::fprintf(stderr, "bcon-text: %s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    return finish_standard_output(true) ? 0 : 1;
}

// Takes the lock without waiting, then puts back the backups of the named files through
// restore_backups, and prints one line for each file restored.
int run_restore(const std::vector<std::string>& args) {
    if (wants_help(args)) return std::fputs(restore_help, stdout), 0;
    std::vector<std::string> positional;
    for (const std::string& a : args) {
        // restore has no options, so any word of two or more characters that starts with '-' is
        // refused.
        if (a.size() > 1 && a[0] == '-') return usage_error(a, "not an option of restore");
        positional.push_back(a);
    }
    if (positional.size() < 2)
        return usage_error("restore", positional.empty() ? "the control directory and the files are missing"
                                                         : "the files to restore are missing (MAIN.CNF, ...)");
    if (!choose_control_dir(positional[0])) return 2;
    // A restore never waits: while another program holds the lock, the
    // backups may be about to change under it.
    dos_config_lock lock;
    // A wait of 0 means a lock held by another program ends the restore at once with that status.
    if (const int busy = lock_configuration(lock, "bcon-text restore", 0)) return busy;
    const restore_result result =
        restore_backups(std::vector<std::string>(positional.begin() + 1, positional.end()));
    print_problems(result.problems, stderr);
    // Errors mean nothing was restored. The restored lines are then not printed.
    if (any_error(result.problems)) {
        std::fprintf(stderr, "bcon-text: %s: nothing restored\n", host_named(ctrl_dir_path()).c_str());
        return 1;
    }
    for (const std::string& line : result.restored) std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    dos_ignore_file_size_signal();  // a file-size limit is an error, never a death
    // argv[0] is dropped, so args starts with the verb.
    std::vector<std::string> args(argv + 1, argv + argc);
    // No verb at all is wrong usage, status 2.
    if (args.empty()) return usage_error("verb", "missing (export, check, import, restore, show or schema)");
    const std::string verb = args.front();
    args.erase(args.begin());
    // --version counts only as the first word. After a verb it is refused as an unknown option.
    if (verb == "--version") {
        std::printf("bcon-text (" BRINDLE_SUITE ") " BRINDLE_VERSION "\n");
        std::fputs(BRINDLE_VERSION_NOTICE, stdout);
        return 0;
    }
    if (verb == "--help" || verb == "-h" || verb == "help") {
        // "bcon-text help import" becomes run_import with ["import", "--help"]. wants_help finds
        // --help, so the verb's own help is printed. A word that names no verb falls through to
        // the general usage.
        if (!args.empty()) {
            args.push_back("--help");
            if (args.front() == "export") return run_export(args);
            if (args.front() == "check") return run_check(args);
            if (args.front() == "import") return run_import(args);
            if (args.front() == "schema") return run_schema(args);
            if (args.front() == "diff") return run_diff(args);
            if (args.front() == "show") return run_show(args);
            if (args.front() == "restore") return run_restore(args);
        }
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (verb == "export") return run_export(args);
    if (verb == "check") return run_check(args);
    if (verb == "import") return run_import(args);
    if (verb == "schema") return run_schema(args);
    if (verb == "diff") return run_diff(args);
    if (verb == "show") return run_show(args);
    if (verb == "restore") return run_restore(args);
    // A word starting with '-' is reported as an option and any other word as an unknown verb;
    // both return 2.
    if (!verb.empty() && verb[0] == '-') return usage_error(verb, "not an option of bcon-text");
    return usage_error(verb, "not a verb of bcon-text");
}
