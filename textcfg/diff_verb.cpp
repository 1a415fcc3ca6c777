// SPDX-License-Identifier: MIT
#include "textcfg/diff_verb.h"

#include <cstdio>
#include <filesystem>

#include "cnf/config_diff.h"
#include "textcfg/bbs_text.h"
#include "textcfg/import_guard.h"

// The text run_diff prints for --help or -h. The exit statuses it lists are the ones run_diff and
// the loaders below return.
const char* const diff_help =
    "usage: bcon-text diff A B\n"
    "       bcon-text diff --backups [ctrl_dir]\n"
    "\n"
    "Lists what differs between two versions of the configuration, field by\n"
    "field, as bcon's review (F2 at \"Save Changes\") lists a save: each file's\n"
    "name, then one line per change (\"bbs_name: \\\"Old\\\" -> \\\"New\\\"\", a flag\n"
    "word by the bits set and cleared, \"subs: added GENERAL General Talk\",\n"
    "\"subs: removed OLD Old Talk\"; records are matched by their internal code\n"
    "or name). Passwords are compared but not shown. Values are compared as the\n"
    "files store them.\n"
    "\n"
    "A and B are each a document made by export (or one of --split) or a\n"
    "control directory (with the node directories its MAIN.CNF lists,\n"
    "relative ones taken from the current directory). With --backups the\n"
    "files of the control directory (default: the current directory) are\n"
    "compared with their .CNB backups: what the last save of each file changed.\n"
    "A file on one side only is named as such; with --backups a file without a\n"
    "backup is left out.\n"
    "\n"
    "Exit status: 0 no difference; 1 differences listed; 2 trouble (a version\n"
    "cannot be read, another program holds the configuration lock, wrong\n"
    "usage).\n";

namespace {

// Milliseconds lock_configuration may wait for another program to release the configuration lock
// before the load gives up with status 2.
constexpr int LOCK_WAIT_MS = 5000;

// One file of a version. The name is what differences() matches between the two sides, so both
// loaders must give the same file the same name.
struct version_file {
    std::string name;  // "MAIN.CNF", "NODE.CNF of node 2"
    flat_image image;
};
using version = std::vector<version_file>;

// Prints the message on standard error and returns 2, so a caller can report and return the exit
// status in one statement.
int trouble(const std::string& what) {
    std::fprintf(stderr, "bcon-text: diff: %s\n", what.c_str());
    return 2;
}

// Turns one file's stored bytes into its flat image and appends it to out. On damage it prints the
// reason, naming the source and the file, and appends nothing.
bool flatten_file(const file_bytes_of& f, const std::vector<uint8_t>& bytes, const std::string& source,
                  version* out) {
    version_file v{f.name, {}};
    std::string why;
    if (!flatten_bytes(f.kind, bytes, &v.image, &why)) {
        trouble(source + ": " + f.name + ": damaged: " + why);
        return false;
    }
    out->push_back(std::move(v));
    return true;
}

// The problems that keep a version from being compared: a missing file is
// a difference, not trouble.
bool readable(const problem_list& problems, const std::string& source) {
    bool ok = true;
    // Warnings never stop the comparison. Every other problem is printed, not only the first,
    // before false is returned.
    for (const problem& p : problems)
        if (!p.warning && p.what != "missing") {
            trouble(source + ": " + problem_line(p));
            ok = false;
        }
    return ok;
}

// A control directory's files as the readers read them, and with
// `backups` their .CNB backups too. 0, or the exit status.
int load_directory(const std::string& dir, version* files, version* backups) {
    // The directory is set first because lock_configuration takes the lock of the control
    // directory path it looks up.
    set_control_dir(dir);
    dos_config_lock lock;
    // Any nonzero result of lock_configuration, 1 or 3, becomes status 2 here, as the help text
    // gives it.
    if (lock_configuration(lock, "bcon-text diff", LOCK_WAIT_MS) != 0) return 2;
    bbs_images bbs;
    problem_list problems;
    load_bbs(&bbs, &problems, false);
    if (!readable(problems, dir)) return 2;
    for (const file_bytes_of& f : written_bytes(bbs, true)) {
        if (!backups) {
            if (!flatten_file(f, f.bytes, dir, files)) return 2;
            continue;
        }
        // The backup's path is the file's path with its last letter replaced by B, so MAIN.CNF
        // becomes MAIN.CNB.
        const std::string backup = f.path.substr(0, f.path.size() - 1) + "B";
        std::vector<uint8_t> old_bytes;
        // A file without a backup is skipped before its current bytes are flattened. It then
        // appears on neither side and is not reported as being on one side only.
        if (!file_exists(backup)) continue;
        if (!cnf_file_bytes(backup, &old_bytes)) return trouble(backup + ": " + dos_last_error_text());
        // Both sides of a file are appended together, so in --backups mode the two versions hold
        // the same set of names.
        if (!flatten_file(f, old_bytes, backup, backups) || !flatten_file(f, f.bytes, dir, files)) return 2;
    }
    return 0;
}

// Reads one exported document and flattens each file it gives. When reading fails, only the errors
// are printed and the warnings are dropped.
int load_document(const std::string& path, version* files) {
    bbs_images bbs;
    problem_list problems;
    if (!read_documents({path}, &bbs, &problems)) {
        for (const problem& p : problems)
            if (!p.warning) trouble(problem_line(p));
        return 2;
    }
    for (const file_bytes_of& f : written_bytes(bbs, false))
        if (!flatten_file(f, f.bytes, path, files)) return 2;
    return 0;
}

int load(const std::string& what, version* files) {
    std::error_code ec;
    // A directory is loaded without backups. Anything else that exists, or "-", is read as a
    // document.
    if (std::filesystem::is_directory(what, ec)) return load_directory(what, files, nullptr);
    if (!std::filesystem::exists(what, ec) && what != "-") return trouble(what + ": no such file or directory");
    return load_document(what, files);
}

// Linear search by name; the first match wins.
const version_file* find(const version& v, const std::string& name) {
    for (const version_file& f : v)
        if (f.name == name) return &f;
    return nullptr;
}

// The lines of the differences, in the order of A, then what B alone has.
std::vector<std::string> differences(const version& a, const version& b, const std::string& a_name,
                                     const std::string& b_name) {
    std::vector<std::string> lines;
    for (const version_file& f : a) {
        const version_file* other = find(b, f.name);
        // A file of A that B lacks is named but not compared, so diff_images is only called when
        // both sides have the file.
        if (!other)
            lines.push_back(f.name + ": only in " + a_name);
        else
            add_file_changes(f.name, diff_images(f.image, other->image), &lines);
    }
    for (const version_file& f : b)
        if (!find(a, f.name)) lines.push_back(f.name + ": only in " + b_name);
    return lines;
}

}  // namespace

int run_diff(const std::vector<std::string>& args) {
    // --help or -h anywhere among the arguments prints the help and returns 0 before any other
    // argument is checked.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return std::fputs(diff_help, stdout), 0;
    bool backups = false;
    std::vector<std::string> named;
    // A lone "-" is one character long, so it is kept as a name and not taken as an option.
    for (const std::string& a : args) {
        if (a == "--backups")
            backups = true;
        else if (a.size() > 1 && a[0] == '-')
            return std::fprintf(stderr, "bcon-text: diff: unknown option %s\nTry 'bcon-text --help'.\n", a.c_str()), 2;
        else
            named.push_back(a);
    }
    // With --backups, zero names (the current directory) or one name is allowed; without it,
    // exactly two names are required.
    if (backups ? named.size() > 1 : named.size() != 2)
        return std::fprintf(stderr, "bcon-text: diff: %s\nTry 'bcon-text --help'.\n",
                            backups ? "takes one control directory with --backups" : "needs two things to compare"),
               2;
    version before, after;
    std::string before_name, after_name;
    if (backups) {
        const std::string dir = named.empty() ? "." : named[0];
        // With --backups, the current files become the after side and the backups the before side,
        // so the changes read from the last save to now.
        if (const int status = load_directory(dir, &after, &before)) return status;
        before_name = "the backups";
        after_name = dir;
    } else {
        if (const int status = load(named[0], &before)) return status;
        if (const int status = load(named[1], &after)) return status;
        before_name = named[0];
        after_name = named[1];
    }
    const std::vector<std::string> lines = differences(before, after, before_name, after_name);
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    // A failed flush of standard output turns the status into 2, even after lines were printed.
    return std::fflush(stdout) == 0 ? (lines.empty() ? 0 : 1) : 2;
}
