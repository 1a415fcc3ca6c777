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

}  // namespace

int main(int argc, char** argv) {
    dos_ignore_file_size_signal();  // a file-size limit is an error, never a death
    bool replace = false;
    if (argc >= 3 && std::string(argv[1]) == "--replace") {
        replace = true;
        --argc;
        ++argv;
    }
    if (argc == 3 && std::string(argv[1]) == "--sample-doors") {
        default_sample_doors = true;
        --argc;
        ++argv;
    }
    if (argc != 2 || argv[1][0] == '\0' || std::string(argv[1]) == "-h" ||
        std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: mkbbs [--replace] [--sample-doors] <target dir>\n");
        return 2;
    }
    if (!replace && holds_a_bbs(argv[1])) {
        std::fprintf(stderr,
                     "mkbbs: %s already holds a BBS (CTRL/MAIN.CNF); nothing written. Give --replace to\n"
                     "write the default configuration over it (the previous files are kept as .CNB backups).\n",
                     argv[1]);
        return 1;
    }
    const cnf_reporter reporter = {no_notice, print_text, print_error, print_message};
    cnf_set_reporter(&reporter);
    std::string error;
    if (!make_default_bbs(argv[1], &error)) {
        std::fprintf(stderr, "mkbbs: %s\n", error.c_str());
        return 1;
    }
    std::printf("New BBS written to %s (control directory CTRL, node directory NODE1).\n", argv[1]);
    return 0;
}
