// SPDX-License-Identifier: MIT
// DOS wildcard matching of names.
#include "dosfs/dosfs.h"

#include <gtest/gtest.h>

namespace {

struct wildcard_case {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(dos_wildcard_match, follows_dos_rules) {
    const wildcard_case cases[] = {
        {"*.*", "MAIN.CNF", true},
        {"*.*", "README", true},         // no extension: as if "README."
        {"*.*", "x.tar.gz", true},
        {"*", "README", true},
        {"*", "MAIN.CNF", true},
        {"*.CNF", "main.cnf", true},       // without regard to case
        {"*.CNF", "MAIN.CNB", false},
        {"*.CNF", "MAIN.CNF.BAK", false},
        {"*.", "README", true},          // "*." finds names without an extension
        {"*.", "MAIN.CNF", false},
        {"README.*", "README", true},
        {"README.*", "README.TXT", true},
        {"README.*", "READ", false},
        {"?.TXT", "A.TXT", true},
        {"?.TXT", "AB.TXT", false},
        {"??.TXT", "A.TXT", true},         // trailing '?' of a part may match nothing
        {"FILE????.???", "FILE.TXT", true},
        {"FILE????.???", "FILE1234.TX", true},
        {"FILE????.???", "FILE12345.TXT", false},
        {"????????.???", "A.B", true},
        {"A?C", "ABC", true},
        {"A?C", "AC", false},              // a '?' inside a part needs a character
        {"MAIN.CNF", "Main.Cnf", true},
        {"MAIN.CNF", "MAIN.CNF2", false},
        {"MAIN.CNF", "MAIN", false},
        {"*A*B*C*D*E*F*G", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},
        {"", "", true},
        {"", "A", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

TEST(dos_wildcard_match, refuses_overlong_input_quietly) {
    EXPECT_FALSE(dos_wildcard_match(std::string(5000, '*'), "A"));
    EXPECT_FALSE(dos_wildcard_match("*", std::string(5000, 'A')));
}

}  // namespace
