// bcon-text: the configuration of a BBS as text. Exports every
// configuration file as JSON, checks the files, and imports JSON through the
// writers bcon uses.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cnf/cnf_globals.h"
#include "dosfs/dosfs.h"
#include "dosfs/dosfs_replace.h"
#include "textcfg/bbs_text.h"

namespace {

const char* const usage_text =
    "usage: bcon-text export [--redact] [-o FILE | --split DIR] [ctrl_dir]\n"
    "       bcon-text check [-q] [ctrl_dir]\n"
    "       bcon-text import [--dry-run] [--all] [--no-dirs] [--no-status] ctrl_dir FILE...\n"
    "       bcon-text VERB --help\n"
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
    "the names of the code, lists are arrays, flag words give their value and the\n"
    "names of their bits, texts are UTF-8. Keys keep the order of the file, so two\n"
    "exports compare line by line.\n"
    "\n"
    "  --redact   leave out sys_password, new_password and new_magic_word (an\n"
    "             import then keeps the values the files hold)\n"
    "  -o FILE    write into FILE, replacing it only once the export is complete\n"
    "             (a new FILE is readable by its owner only; an existing one keeps\n"
    "             its owner and mode)\n"
    "  --split DIR  one document per file in DIR (made when missing)\n"
    "\n"
    "Exit status: 0 done; 1 a file is missing or damaged (nothing is written), or\n"
    "the output cannot be written (the reason is on standard error); 2 wrong usage.\n";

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
    "usage.\n";

const char* const import_help =
    "usage: bcon-text import [--dry-run] [--all] [--no-dirs] [--no-status] ctrl_dir FILE...\n"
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
    "  --dry-run    check, and tell which files would be written\n"
    "  --all        write the documents' files even when unchanged\n"
    "  --no-dirs    do not create the directories the files name (bcon's /s)\n"
    "  --no-status  do not update the message base status headers (bcon's /h)\n"
    "\n"
    "Exit status: 0 done; 1 a problem (nothing written), or a save failed\n"
    "(the files saved before it are named); 2 wrong usage.\n";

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

// Puts the text in place of the file through the suite's writer: the file is
// replaced only once the new contents are complete on the disk; a new file is
// readable by its owner only (the configuration holds passwords), an existing
// one keeps its owner and mode. On failure the reason is on standard error.
bool write_private_file(const std::string& path, const std::string& text) {
    if (dos_replace_file(path, text.data(), text.size(), "", DOS_REPLACE_PRIVATE)) return true;
    std::fprintf(stderr, "bcon-text: %s\n", dos_last_error_text().c_str());
    return false;
}

// Writes the text to standard output and checks it to the end (write, flush,
// close), so a full disk or a closed pipe is an error and not a truncated
// export that looks complete.
bool write_standard_output(const std::string& text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    const bool flushed = std::fflush(stdout) == 0;
    const int err = errno;
    const bool closed = std::fclose(stdout) == 0;
    if (written && flushed && closed) return true;
    std::fprintf(stderr, "bcon-text: cannot write the standard output: %s\n",
                 std::strerror(err != 0 ? err : errno != 0 ? errno : EIO));
    return false;
}

// Where an exported document goes: standard output (empty name) or a file.
bool write_output(const std::string& output, const std::string& text) {
    return output.empty() ? write_standard_output(text) : write_private_file(output, text);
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
    bbs_images bbs;
    problem_list problems;
    load_bbs(&bbs, &problems, false);
    print_problems(problems, stderr);
    if (any_error(problems)) {
        std::fprintf(stderr, "bcon-text: nothing exported\n");
        return 1;
    }
    if (!split_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(split_dir, ec);
        for (const auto& [name, doc] : export_split(bbs, redact)) {
            const std::string path = split_dir + "/" + name + ".json";
            if (!write_output(path, doc.dump(2, ' ', false) + "\n")) return 1;
        }
        return 0;
    }
    const std::string text = export_bbs(bbs, redact).dump(2, ' ', false) + "\n";
    return write_output(output, text) ? 0 : 1;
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
    bbs_images bbs;
    problem_list problems;
    load_bbs(&bbs, &problems, true);
    check_bbs(bbs, &problems);
    print_problems(problems, stdout);
    const bool failed = any_error(problems);
    if (!quiet || failed) {
        int files = bbs.main + bbs.msgs + bbs.file + bbs.xtrn + bbs.chat;
        std::printf("%s: %d of 5 shared files and %zu node file%s read; %s\n",
                    ctrl_dir_path().c_str(), files, bbs.nodes.size(), bbs.nodes.size() == 1 ? "" : "s",
                    failed ? "PROBLEMS FOUND" : "no problem found");
    }
    return failed ? 1 : 0;
}

bool read_document(const std::string& path, json* doc, std::string* error) {
    std::ifstream file;
    if (path != "-") {
        file.open(path, std::ios::binary);
        if (!file) {
            *error = "cannot be read: " + std::string(std::strerror(errno));
            return false;
        }
    }
    std::istream& in = path == "-" ? std::cin : file;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        *doc = json::parse(text);
    } catch (const json::exception& e) {  // syntax, or a number too large for any type
        *error = std::string("is not valid JSON: ") + e.what();
        return false;
    }
    return true;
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
    std::vector<std::pair<std::string, json>> documents;
    bool unreadable = false;
    for (size_t i = 1; i < positional.size(); ++i) {
        json doc;
        std::string error;
        const std::string name = positional[i] == "-" ? "(standard input)" : positional[i];
        if (!read_document(positional[i], &doc, &error)) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
            unreadable = true;
            continue;
        }
        documents.emplace_back(name, std::move(doc));
    }
    if (unreadable) {
        std::fprintf(stderr, "bcon-text: nothing imported\n");
        return 1;
    }
    const import_result result = import_documents(documents, options);
    print_problems(result.problems, stderr);
    const char* verb = options.dry_run ? "would write" : "written";
    for (const std::string& f : result.written) std::printf("%s: %s\n", f.c_str(), verb);
    for (const std::string& f : result.unchanged) std::printf("%s: unchanged\n", f.c_str());
    if (any_error(result.problems)) {
        std::fprintf(stderr, result.written.empty() || options.dry_run
                                 ? "bcon-text: nothing imported\n"
                                 : "bcon-text: import stopped; the files named above were written\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    dos_ignore_file_size_signal();  // a file-size limit is an error, never a death
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("which verb?");
    const std::string verb = args.front();
    args.erase(args.begin());
    if (verb == "--help" || verb == "-h" || verb == "help") {
        if (!args.empty()) {
            args.push_back("--help");
            if (args.front() == "export") return run_export(args);
            if (args.front() == "check") return run_check(args);
            if (args.front() == "import") return run_import(args);
        }
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (verb == "export") return run_export(args);
    if (verb == "check") return run_check(args);
    if (verb == "import") return run_import(args);
    return usage_error("unknown verb " + verb);
}
