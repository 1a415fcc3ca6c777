// installer: puts a Brindlemar BBS tree on this machine from the
// distribution set.
#include "dosfs/dosfs.h"
#include "dosfs/dosfs_replace.h"
#include "installer/installer.h"
#include "screen/screen.h"

int main(int argc, char** argv) {
    dos_ignore_file_size_signal();  // a file-size limit is an error, never a death
    installer_start start;
    start.start_screen = screen_start_terminal;
    // Its directory is the default source path.
    start.program_path = dos_program_path(argc > 0 ? argv[0] : nullptr);
    return installer_main(argc, argv, start);
}
