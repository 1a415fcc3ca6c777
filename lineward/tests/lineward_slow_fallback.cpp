// SPDX-License-Identifier: MIT
// lineward with a fallback interval of an hour: in the tests, a door that
// ends soon after the carrier bit clears was ended by the BBS's wake, not by
// lineward's own periodic read.
#include "lineward/lineward.h"

int main(int argc, char** argv)
{
    return lineward_main(argc, argv, 3600 * 1000);
}
