// SPDX-License-Identifier: MIT
// bcon-text diff: the field-level differences between two versions of a
// configuration, in the form of bcon's review at "Save Changes".
#pragma once

#include <string>
#include <vector>

extern const char* const diff_help;

// Runs the verb on its arguments (after "diff"); returns the exit status:
// 0 the same, 1 different, 2 trouble (said on standard error).
int run_diff(const std::vector<std::string>& args);
