// SPDX-License-Identifier: MIT
// What check and import find wrong, one line each: the file, where in it
// (an offset in the file and/or the field's place in the document) and what.
#pragma once

#include <string>
#include <vector>

struct problem {
    std::string file;     // "MSGS.CNF", "NODE.CNF of node 2", or the document's name
    long offset = -1;     // offset in the file, when known
    long line = 0;        // line and column in the document, when known
    long column = 0;
    std::string where;    // place in the document: "subs[3].code"
    std::string what;
    bool warning = false;  // worth knowing, but the file is usable as it is
};

using problem_list = std::vector<problem>;

// "MSGS.CNF: offset 1234 (subs[3].code): not a valid internal code",
// "bbs.json:12:7: MSGS.CNF: subs[3].code: not a valid internal code"
std::string problem_line(const problem& p);
bool any_error(const problem_list& problems);
