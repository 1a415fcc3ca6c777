// installer: puts a Brindlemar BBS tree on this machine from the
// distribution set.
#include <unistd.h>

#include <climits>
#include <string>

#include "installer/installer.h"
#include "screen/screen.h"

namespace {

// The executable's own path: its directory is the default source path.
std::string own_path(const char* argv0) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    return argv0 ? argv0 : "";
}

}  // namespace

int main(int argc, char** argv) {
    installer_start start;
    start.start_screen = screen_start_terminal;
    start.program_path = own_path(argc > 0 ? argv[0] : nullptr);
    return installer_main(argc, argv, start);
}
