// SPDX-License-Identifier: MIT
// A reader message set for tests, fuzz targets and benchmarks: the same
// forms the program prints, so that tests see the offsets and paths.
#pragma once

#include "cnf/cnf_io.h"

inline const reader_messages test_reader_messages = {
    "\a\r\nError opening %s for read.\r\n",
    "",
    "",
    "\a\r\nError allocating %u bytes of memory\r\n",
    "\a\r\nERROR: Offset %lu in %s\r\n\r\n",
};
