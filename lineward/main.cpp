// SPDX-License-Identifier: MIT
#include "lineward/lineward.h"

// Hands the whole command line to lineward_main and exits with its status.
int main(int argc, char** argv)
{
    return lineward_main(argc, argv);
}
