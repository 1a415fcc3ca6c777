// SPDX-License-Identifier: MIT
#include "bcon/kit/reader_messages.h"

// The printf formats take the file's name, a byte count, or an offset followed by the file's name.
const reader_messages bcon_reader_messages = {
    "\a\r\nError opening %s for read.\r\n",
    "",
    "",
    "\a\r\nError allocating %u bytes of memory\r\n",
    "\a\r\nERROR: Offset %lu in %s\r\n\r\n",
};
