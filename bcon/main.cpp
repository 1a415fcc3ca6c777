// SPDX-License-Identifier: MIT
// bcon: the configuration utility of the Brindlemar BBS, on the terminal.
#include "bcon/bcon.h"
#include "dosfs/dosfs.h"
#include "dosfs/dosfs_replace.h"
#include "screen/screen.h"

int main(int argc, char** argv) {
    dos_ignore_file_size_signal();  // a file-size limit is an error, never a death
    bcon_start start;
    start.start_screen = screen_start_terminal;
    // The help files lie beside the executable (or in its installation).
    start.program_path = dos_program_path(argc > 0 ? argv[0] : nullptr);
    return bcon_main(argc, argv, start);
}
