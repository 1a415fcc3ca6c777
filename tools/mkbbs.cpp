// SPDX-License-Identifier: MIT
// mkbbs: writes a fresh BBS tree with a default configuration.
//
//   mkbbs [--replace] [--sample-doors] <target dir>
//
// A folder that already holds a BBS (CTRL\MAIN.CNF) is refused unless
// --replace is given; the files replaced then keep their previous contents as
// the .CNB backups.
// --sample-doors also lists the sample doors of the distribution set in
// XTRN.CNF (the default configuration the installer puts in place).
// The target directory is created when missing. See cnf/defaults.h for what
// the tree holds.
#include <cstdio>
#include <string>

#include "brindle_version.h"
#include "cnf/defaults.h"
#include "cnf/report.h"
#include "dosfs/dosfs.h"
#include "dosfs/dosfs_replace.h"

namespace {

void print_error(const char* module, int line, const char* action, const char* object,
                 unsigned long access) {
    std::fprintf(stderr, "mkbbs: error %s %s (%s line %d, access %lu): %s\n", action, object, module,
                 line, access, dos_last_error_text().c_str());
}

// A control directory with MAIN.CNF in the target: a BBS is there already.
bool holds_a_bbs(std::string target) {
    if (!target.empty() && target.back() != '/' && target.back() != '\\') target += '/';
    return dos_get_attr(target + "CTRL/MAIN.CNF") >= 0;
}

void print_message(const char* text) {
    std::fprintf(stderr, "mkbbs: %s\n", text);
}

void print_text(const char* text) {
    std::fputs(text, stderr);
}

void no_notice(const char*) {}

// The name the program was started by (it is installed under another one).
std::string program_name(const char* argv0) {
    const std::string path = argv0 && *argv0 ? argv0 : "mkbbs";
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void print_usage(FILE* out, const std::string& name) {
    std::fprintf(out, "usage: %s [--replace] [--sample-doors] <target dir>\n       %s --help | --version\n", name.c_str(),
                 name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = program_name(argc > 0 ? argv[0] : nullptr);
    dos_ignore_file_size_signal();  // a file-size limit is an error, never a death
    std::string target;
    bool replace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_usage(stdout, name);
            std::printf("\nWrites a new Brindlemar BBS tree with the default configuration into\n"
                        "<target dir> (made when missing). --sample-doors also lists the sample\n"
                        "doors of the distribution set. A folder that already holds a BBS is refused\n"
                        "unless --replace is given (the previous files are then kept as .CNB backups).\n");
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s (" BRINDLE_SUITE ") " BRINDLE_VERSION "\n", name.c_str());
            std::fputs(BRINDLE_VERSION_NOTICE, stdout);
            return 0;
        }
        if (arg == "--replace") {
            replace = true;
        } else if (arg == "--sample-doors") {
            default_sample_doors = true;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n", name.c_str(), arg.c_str());
            print_usage(stderr, name);
            return 2;
        } else if (target.empty() && !arg.empty()) {
            target = arg;
        } else {
            print_usage(stderr, name);
            return 2;
        }
    }
    if (target.empty()) {
        print_usage(stderr, name);
        return 2;
    }
    if (!replace && holds_a_bbs(target)) {
        std::fprintf(stderr,
                     "%s: %s already holds a BBS (CTRL/MAIN.CNF); nothing written. Give --replace to\n"
                     "write the default configuration over it (the previous files are kept as .CNB backups).\n",
                     name.c_str(), target.c_str());
        return 1;
    }
    const cnf_reporter reporter = {no_notice, print_text, print_error, print_message};
    cnf_set_reporter(&reporter);
    std::string error;
    if (!make_default_bbs(target, &error)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return 1;
    }
    std::printf("New BBS written to %s (control directory CTRL, node directory NODE1).\n", target.c_str());
    return 0;
}
