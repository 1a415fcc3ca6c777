// SPDX-License-Identifier: MIT
// The texts bcon's readers print when a configuration file cannot be read.
#pragma once

#include "cnf/cnf_io.h"

extern const reader_messages bcon_reader_messages;
