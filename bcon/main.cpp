// bcon: the configuration utility of the Brindlemar BBS, on the terminal.
#include "bcon/bcon.h"
#include "dosfs/dosfs.h"
#include "screen/screen.h"

int main(int argc, char** argv) {
    bcon_start start;
    start.start_screen = screen_start_terminal;
    // The help files lie beside the executable (or in its installation).
    start.program_path = dos_program_path(argc > 0 ? argv[0] : nullptr);
    return bcon_main(argc, argv, start);
}
