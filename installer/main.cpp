// SPDX-License-Identifier: MIT
// installer: puts a Brindlemar BBS tree on this machine from the
// distribution set.
#include <cstdio>
#include <string>

#include "brindle_version.h"
#include "dosfs/dosfs.h"
#include "dosfs/dosfs_replace.h"
#include "installer/installer.h"
#include "screen/screen.h"

namespace {

// The name the program was started by (it is installed under another one).
std::string program_name(const char* argv0) {
    const std::string path = argv0 && *argv0 ? argv0 : "installer";
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void print_usage(FILE* out, const std::string& name) {
    std::fprintf(out, "usage: %s [target_path]\n       %s --help | --version\n", name.c_str(), name.c_str());
}

// --help, --version or an unknown option as the first argument (a target
// path never starts with '-'): the exit status, or -1 for none of these.
int answer_option(const std::string& name, const std::string& arg) {
    if (arg.empty() || arg[0] != '-') return -1;
    if (arg == "--help" || arg == "-h") {
        print_usage(stdout, name);
        std::printf("\nPuts a new Brindlemar BBS tree into target_path from the distribution set:\n"
                    "a menu chooses the file sets, the source and the target. See\n"
                    "brindle-install(1).\n");
        return 0;
    }
    if (arg == "--version") {
        std::printf("%s (" BRINDLE_SUITE ") " BRINDLE_VERSION "\n", name.c_str());
        std::fputs(BRINDLE_VERSION_NOTICE, stdout);
        return 0;
    }
    std::fprintf(stderr, "%s: unknown option %s\n", name.c_str(), arg.c_str());
    print_usage(stderr, name);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    dos_ignore_file_size_signal();  // a file-size limit is an error, never a death
    if (argc > 1) {
        const int status = answer_option(program_name(argv[0]), argv[1]);
        if (status >= 0) return status;
    }
    installer_start start;
    start.start_screen = screen_start_terminal;
    // Its directory is the default source path.
    start.program_path = dos_program_path(argc > 0 ? argv[0] : nullptr);
    return installer_main(argc, argv, start);
}
