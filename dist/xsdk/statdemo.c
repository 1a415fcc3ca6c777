// SPDX-License-Identifier: MIT
/* statdemo: publishes node 1's carrier bit for a while, the way a BBS does.
 *
 *   statdemo [seconds]
 *
 * Sets the carrier bit of node 1 in the status file (BRINDLE_STATUS_FILE,
 * or the default), prints the watch address to give lineward, waits the
 * given number of seconds (default 10) and then clears the bit: a door run
 * meanwhile as  lineward <address> <door>  is ended at that moment.
 *
 * Build: cc -O2 -o statdemo statdemo.c */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "brstatus.h"

int main(int argc, char **argv) {
    const char *path = getenv("BRINDLE_STATUS_FILE");
    if (path == NULL || *path == '\0') path = BRSTATUS_DEFAULT_FILE;
    unsigned seconds = argc > 1 ? (unsigned)strtoul(argv[1], NULL, 10) : 10;
    uint32_t address = brstatus_node_address(1);

    brstatus status;
    if (brstatus_open(&status, path, 0x10000) != 0) {
        perror(path);
        return 1;
    }
    brstatus_set_carrier(&status, address, 1);
    printf("%lu\n", (unsigned long)address);
    fflush(stdout);
    sleep(seconds);
    brstatus_set_carrier(&status, address, 0);
    brstatus_close(&status);
    return 0;
}
