// SPDX-License-Identifier: MIT
// The forced save at exit (/f): every shared configuration file is read and
// written back, so that a file edited by another tool is brought into the
// form this program writes (backslashes, reserved blocks, grouping).
#pragma once

#include "cnf/cnf_io.h"

// Shows "Loading Configs...", reads MAIN.CNF, MSGS.CNF, FILE.CNF, CHAT.CNF
// and XTRN.CNF in this order, removes the notice, writes the five back in the
// same order and frees the images. NODE.CNF is not part of it.
// Returns false when a file could not be read: its messages have been
// printed, nothing was written, and the caller ends with exit code 1. A file
// that cannot be written is reported through the error box and the others
// are still written; the result is then true.
bool force_save_configs(const reader_messages& messages);
