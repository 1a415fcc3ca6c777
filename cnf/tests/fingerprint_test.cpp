// SPDX-License-Identifier: MIT
// Fingerprints tell a changed file from the one a program read.
#include <gtest/gtest.h>

#include "cnf/fingerprint.h"
#include "cnf/tests/cnf_test_util.h"

// Checks that a fingerprint depends only on a file's bytes. Rewriting the same bytes keeps the
// print, one changed byte alters it, and a missing file gives a default-constructed print whose
// exists is false. The text form is checked three ways: it round trips, "missing" parses to a
// non-existing print, and malformed size or hash parts are refused.
class Fingerprint : public cnf_fixture {};

TEST_F(Fingerprint, FollowsTheContentsNotTheFile) {
    write_file("MAIN.CNF", bytes{1, 2, 3});
    const file_fingerprint first = fingerprint_file(path("MAIN.CNF"));
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(first.size, 3u);
    // The file's print equals the print of the same three bytes in memory, so the path plays no
    // part.
    EXPECT_EQ(first, fingerprint_bytes("\1\2\3", 3));

    write_file("MAIN.CNF", bytes{1, 2, 3});  // rewritten, same bytes
    EXPECT_EQ(fingerprint_file(path("MAIN.CNF")), first);
    write_file("MAIN.CNF", bytes{1, 2, 4});
    EXPECT_FALSE(fingerprint_file(path("MAIN.CNF")) == first);
    EXPECT_FALSE(fingerprint_file(path("NONE.CNF")).exists);
    EXPECT_EQ(fingerprint_file(path("NONE.CNF")), file_fingerprint{});
}

TEST(FingerprintText, RoundTripsAndRefusesOtherText) {
    const file_fingerprint print = fingerprint_bytes("abc", 3);
    file_fingerprint back;
    ASSERT_TRUE(parse_fingerprint(fingerprint_text(print), &back));
    EXPECT_EQ(back, print);
    ASSERT_TRUE(parse_fingerprint("missing", &back));
    EXPECT_FALSE(back.exists);
    for (const char* bad : {"", "3", "3:", "x:0123456789abcdef", "3:0123456789abcdef0", "3:0123 56789abcdef",
                            "-3:0123456789abcdef"}) {
        EXPECT_FALSE(parse_fingerprint(bad, &back)) << bad;
    }
}
