// bcon-text: the configuration of a BBS as text. Exports every
// configuration file as JSON, checks the files, and imports JSON through the
// writers bcon uses.
#include <sys/stat.h>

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
#include "brindle_version.h"
#include "textcfg/import_guard.h"
#include "textcfg/schema.h"

namespace {

// How long a verb waits for another program's save to finish.
constexpr int LOCK_WAIT_MS = 5000;

const char* const usage_text =
    "usage: bcon-text export [--redact] [-o FILE | --split DIR] [ctrl_dir]\n"
    "       bcon-text check [-q] [ctrl_dir]\n"
    "       bcon-text import [--dry-run] [--all] [--force] [--no-dirs] [--no-status] ctrl_dir FILE...\n"
    "       bcon-text schema\n"
    "       bcon-text VERB --help\n"
    "       bcon-text --help | --version\n"
    "\n"
    "The configuration files of the BBS (MAIN.CNF, MSGS.CNF, FILE.CNF, XTRN.CNF,\n"
    "CHAT.CNF in the control directory, NODE.CNF in each node directory MAIN.CNF\n"
    "lists) as JSON. ctrl_dir is named as for bcon (default: the current\n"
    "directory); relative node directories are taken from the current directory,\n"
    "as bcon and the BBS take them, so run it where you run bcon.\n";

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
    "named and nothing is written, unless --force is given. The import holds\n"
    "the configuration lock, waiting a few seconds for another program.\n"
    "\n"
    "  --dry-run    check, and tell which files would be written\n"
    "  --all        write the documents' files even when unchanged\n"
    "  --force      overwrite files changed since the documents were exported\n"
    "  --no-dirs    do not create the directories the files name (bcon's /s)\n"
    "  --no-status  do not update the message base status headers (bcon's /h)\n"
    "\n"
    "Exit status: 0 done; 1 a problem, or a save failed (nothing written);\n"
    "2 wrong usage; 3 another program holds the configuration lock (nothing\n"
    "written; try again later).\n";

// The control directory as the command line names it: a host path (no
// drive letter) with '/' ("./", "/srv/bbs/CTRL/").
std::string host_named(std::string dir) {
    if (dir.size() >= 2 && dir[1] == ':') return dir;
    for (char& c : dir)
        if (c == '\\') c = '/';
    return dir;
}

int usage_error(const std::string& why) {
    std::fprintf(stderr, "bcon-text: %s\n%s", why.c_str(), usage_text);
    return 2;
}

void print_problems(const problem_list& problems, FILE* out) {
    for (const problem& p : problems) std::fprintf(out, "%s\n", problem_line(p).c_str());
}

bool wants_help(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

bool choose_control_dir(const std::string& dir) {
    if (set_control_dir(dir)) return true;
    std::fprintf(stderr, "bcon-text: the control directory \"%s\" is longer than 63 characters\n",
                 dir.c_str());
    return false;
}

// Puts a document, as `write` hands it to the sink, in place of the file
// through the suite's writer: the file is replaced only once the new contents
// are complete on the disk; a new file is readable by its owner only (the
// configuration holds passwords), an existing one keeps its owner and mode.
// On failure the reason is on standard error and the file is as it was.
bool write_private_file(const std::string& path, const std::function<bool(const text_sink&)>& write) {
    dos_replacement r;
    bool ok = dos_replace_begin(r, path, "", DOS_REPLACE_PRIVATE);
    if (ok) {
        bool writes_ok = true;
        const text_sink sink = [&](std::string_view text) {
            writes_ok = writes_ok && dos_replace_write(r, text.data(), text.size());
            return writes_ok;
        };
        ok = write(sink) && writes_ok && dos_replace_finish(r) && dos_replace_commit(r);
    }
    if (ok) return true;
    std::fprintf(stderr, "bcon-text: %s\n", dos_last_error_text().c_str());
    dos_replace_abandon(r);
    return false;
}

// Standard output as a sink: every piece checked.
const text_sink stdout_sink = [](std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
};

// Ends a document written to standard output and checks it to the end
// (flush, close), so a full disk or a closed pipe is an error and not a
// truncated export that looks complete.
bool finish_standard_output(bool written) {
    int err = written ? 0 : errno;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (err == 0) err = errno;
    const bool closed = std::fclose(stdout) == 0;
    if (written && flushed && closed) return true;
    std::fprintf(stderr, "bcon-text: cannot write the standard output: %s\n",
                 std::strerror(err != 0 ? err : errno != 0 ? errno : EIO));
    return false;
}

int run_export(const std::vector<std::string>& args) {
    if (wants_help(args)) return std::fputs(export_help, stdout), 0;
    bool redact = false;
    std::string output, split_dir, dir = ".";
    bool dir_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--redact") {
            redact = true;
        } else if ((a == "-o" || a == "--split") && i + 1 < args.size()) {
            (a == "-o" ? output : split_dir) = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("export: unknown option " + a);
        } else if (!dir_given) {
            dir = a;
            dir_given = true;
        } else {
            return usage_error("export: more than one control directory");
        }
    }
    if (!output.empty() && !split_dir.empty()) return usage_error("export: -o and --split together");
    if (!choose_control_dir(dir)) return 2;
    dos_config_lock lock;
    if (const int busy = lock_configuration(lock, "bcon-text export", LOCK_WAIT_MS)) return busy;
    bbs_images bbs;
    problem_list problems;
    load_bbs(&bbs, &problems, false);
    // Read: a slow reader of the output (a pager) must not hold up bcon.
    dos_config_lock_release(lock);
    print_problems(problems, stderr);
    if (any_error(problems)) {
        std::fprintf(stderr, "bcon-text: nothing exported\n");
        return 1;
    }
    if (!split_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(split_dir, ec);
        for (const split_part& part : split_parts(bbs)) {
            const std::string path = split_dir + "/" + part.name + ".json";
            const fingerprint_map prints = read_fingerprints(bbs, part);
            if (!write_private_file(path, [&](const text_sink& sink) {
                    return export_part(bbs, part, redact, sink, &prints);
                }))
                return 1;
        }
        return 0;
    }
    const fingerprint_map prints = read_fingerprints(bbs);
    if (output.empty()) return finish_standard_output(export_bbs(bbs, redact, stdout_sink, &prints)) ? 0 : 1;
    return write_private_file(output, [&](const text_sink& sink) { return export_bbs(bbs, redact, sink, &prints); })
               ? 0
               : 1;
}

int run_check(const std::vector<std::string>& args) {
    if (wants_help(args)) return std::fputs(check_help, stdout), 0;
    bool quiet = false;
    std::string dir = ".";
    bool dir_given = false;
    for (const std::string& a : args) {
        if (a == "-q" || a == "--quiet")
            quiet = true;
        else if (a.size() > 1 && a[0] == '-')
            return usage_error("check: unknown option " + a);
        else if (!dir_given)
            dir = a, dir_given = true;
        else
            return usage_error("check: more than one control directory");
    }
    if (!choose_control_dir(dir)) return 2;
    dos_config_lock lock;
    if (const int busy = lock_configuration(lock, "bcon-text check", LOCK_WAIT_MS)) return busy;
    bbs_images bbs;
    problem_list problems;
    load_bbs(&bbs, &problems, true);
    dos_config_lock_release(lock);
    check_bbs(bbs, &problems);
    print_problems(problems, stdout);
    const bool failed = any_error(problems);
    if (!quiet || failed) {
        int files = bbs.main + bbs.msgs + bbs.file + bbs.xtrn + bbs.chat;
        std::printf("%s: %d of 5 shared files and %zu node file%s read; %s\n",
                    host_named(ctrl_dir_path()).c_str(), files, bbs.nodes.size(), bbs.nodes.size() == 1 ? "" : "s",
                    failed ? "PROBLEMS FOUND" : "no problem found");
    }
    return failed ? 1 : 0;
}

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
            return usage_error("import: unknown option " + a);
        else
            positional.push_back(a);
    }
    if (positional.size() < 2) return usage_error("import: needs the control directory and a document");
    if (!choose_control_dir(positional[0])) return 2;
    const std::vector<std::string> paths(positional.begin() + 1, positional.end());
    dos_config_lock lock;
    if (const int busy = lock_configuration(lock, "bcon-text import", LOCK_WAIT_MS)) return busy;
    const import_result result = import_documents(paths, options);
    print_problems(result.problems, stderr);
    const char* verb = options.dry_run ? "would write" : "written";
    for (const std::string& f : result.written) std::printf("%s: %s\n", f.c_str(), verb);
    for (const std::string& f : result.unchanged) std::printf("%s: unchanged\n", f.c_str());
    if (any_error(result.problems)) {
        std::fprintf(stderr, "bcon-text: nothing imported\n");
        return 1;
    }
    return 0;
}

int run_schema(const std::vector<std::string>& args) {
    if (wants_help(args)) return std::fputs(schema_help, stdout), 0;
    if (!args.empty()) return usage_error("schema: takes no arguments");
    return finish_standard_output(stdout_sink(document_schema())) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    dos_ignore_file_size_signal();  // a file-size limit is an error, never a death
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("which verb?");
    const std::string verb = args.front();
    args.erase(args.begin());
    if (verb == "--version") {
        std::printf("bcon-text (" BRINDLE_SUITE ") " BRINDLE_VERSION "\n");
        std::fputs(BRINDLE_VERSION_NOTICE, stdout);
        return 0;
    }
    if (verb == "--help" || verb == "-h" || verb == "help") {
        if (!args.empty()) {
            args.push_back("--help");
            if (args.front() == "export") return run_export(args);
            if (args.front() == "check") return run_check(args);
            if (args.front() == "import") return run_import(args);
            if (args.front() == "schema") return run_schema(args);
        }
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (verb == "export") return run_export(args);
    if (verb == "check") return run_check(args);
    if (verb == "import") return run_import(args);
    if (verb == "schema") return run_schema(args);
    if (!verb.empty() && verb[0] == '-') return usage_error("unknown option " + verb);
    return usage_error("unknown verb " + verb);
}
