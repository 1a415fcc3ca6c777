// SPDX-License-Identifier: MIT
// CHAT.CNF byte for byte: the five lists, truncation, the end-of-file rule.
#include <gtest/gtest.h>

#include "cnf/tests/test_messages.h"
#include "cnf/chat_cnf.h"
#include "cnf/cnf_globals.h"
#include "cnf/tests/cnf_test_util.h"
#include "cnf/xtrn_cnf.h"

namespace {

// Describes one CHAT.CNF for chat_bytes. It holds how many records each of the five lists gets, a
// guru count word that may differ from the gurus actually written, and the byte put into every
// record's 16 reserved bytes.
struct chat_layout {
    int gurus = 2;
    int guru_count = -1;  // -1: gurus
    std::vector<std::string> sets = {"Default", "Silly"};
    int actions = 3;
    int channels = 2;
    int pagers = 1;
    uint8_t reserved_junk = 0;
};

// A guru record is 26 + 9 + 41 + 16 = 92 bytes. The number i keeps the records apart.
bytes guru_bytes(int i, uint8_t junk) {
    return byte_builder{}
        .str("Guru " + std::to_string(i), 26)
        .str("GURU" + std::to_string(i), 9)
        .str("LEVEL 5", 41)
        .fill(16, junk)
        .out;
}

// Each list is a 16-bit count followed by its records, so a file with every list empty is 10
// bytes. Record sizes are: action set 26, action 2 + 10 + 66 + 16 = 94, channel 2 + 26 + 9 + 41 +
// 4 + 2 + 4 + 16 = 104, pager 64 + 41 + 4 + 16 = 125.
bytes chat_bytes(const chat_layout& l) {
    byte_builder b;
    uint8_t junk = l.reserved_junk;
    b.u16(static_cast<uint16_t>(l.guru_count < 0 ? l.gurus : l.guru_count));
    for (int i = 0; i < l.gurus; ++i)
        b.raw(guru_bytes(i, junk));
    b.u16(static_cast<uint16_t>(l.sets.size()));
    for (const auto& s : l.sets)
        b.str(s, 26);
    b.u16(static_cast<uint16_t>(l.actions));
    // Action i gets action set i % 2, so action 1 is in set 1.
    for (int i = 0; i < l.actions; ++i)
        b.u16(static_cast<uint16_t>(i % 2)).str("HUG" + std::to_string(i), 10)
            .str("\x01h%s hugs %s", 66).fill(16, junk);
    b.u16(static_cast<uint16_t>(l.channels));
    // Channel i costs 100 + i, so channel 1 costs 101.
    for (int i = 0; i < l.channels; ++i)
        b.u16(1).str("Channel " + std::to_string(i), 26).str("CH" + std::to_string(i), 9)
            .str("", 41).u32(100u + i).u16(1).u32(CHAN_PASSWORD | CHAN_GURU_JOINS)
            .fill(16, junk);
    b.u16(static_cast<uint16_t>(l.pagers));
    for (int i = 0; i < l.pagers; ++i)
        b.str("PAGER.EXE %n", 64).str("SYSOP", 41).u32(XTRN_INTERCEPT_IO).fill(16, junk);
    return b.out;
}

class ChatCnf : public cnf_fixture {
protected:
    // chat_cfg is a global, so its lists are freed after every test.
    void TearDown() override {
        free_chat_cfg();
        cnf_fixture::TearDown();
    }
    bool read() { return read_chat_cnf(test_reader_messages); }
};

}  // namespace

// Each row turns on one list with one record, so its size minus the 10 count bytes is that
// record's size. The default layout is 10 + 184 + 52 + 282 + 208 + 125 = 861 bytes. Every file
// must be read and written back byte for byte.
TEST_F(ChatCnf, RecordSizesAndRoundTrip) {
    struct row {
        chat_layout l;
        size_t size;
    } rows[] = {
        {{0, -1, {}, 0, 0, 0, 0}, 10},
        {{1, -1, {}, 0, 0, 0, 0}, 10 + 92},
        {{0, -1, {"A"}, 0, 0, 0, 0}, 10 + 26},
        {{0, -1, {}, 1, 0, 0, 0}, 10 + 94},
        {{0, -1, {}, 0, 1, 0, 0}, 10 + 104},
        {{0, -1, {}, 0, 0, 1, 0}, 10 + 125},
        {{}, 10 + 2 * 92 + 2 * 26 + 3 * 94 + 2 * 104 + 125},
    };
    for (const row& r : rows) {
        bytes file = chat_bytes(r.l);
        ASSERT_EQ(file.size(), r.size);
        write_file("CHAT.CNF", file);
        ASSERT_TRUE(read());
        ASSERT_TRUE(write_chat_cnf());
        EXPECT_EQ(read_file("CHAT.CNF"), file) << r.size;
    }
    // Only the last notice is checked, since each write in the loop shows the same one.
    EXPECT_EQ(reports().notices.back(), "Writing CHAT.CNF...");
}

TEST_F(ChatCnf, EveryFieldLandsInItsPlace) {
    write_file("CHAT.CNF", chat_bytes({}));
    ASSERT_TRUE(read());
    const chat_config& c = chat_cfg;
    ASSERT_EQ(c.gurus.count, 2);
    EXPECT_STREQ(c.gurus[1]->name, "Guru 1");
    EXPECT_STREQ(c.gurus[1]->code, "GURU1");
    EXPECT_STREQ(c.gurus[1]->access_req, "LEVEL 5");
    ASSERT_EQ(c.action_sets.count, 2);
    EXPECT_STREQ(c.action_sets[1]->name, "Silly");
    ASSERT_EQ(c.chat_actions.count, 3);
    EXPECT_EQ(c.chat_actions[1]->action_set, 1);
    EXPECT_STREQ(c.chat_actions[2]->cmd, "HUG2");
    EXPECT_STREQ(c.chat_actions[2]->output, "\x01h%s hugs %s");
    ASSERT_EQ(c.channels.count, 2);
    const chat_channel& ch = *c.channels[1];
    EXPECT_EQ(ch.action_set, 1);
    EXPECT_STREQ(ch.name, "Channel 1");
    EXPECT_STREQ(ch.code, "CH1");
    EXPECT_EQ(ch.cost, 101u);
    EXPECT_EQ(ch.guru, 1);
    EXPECT_EQ(ch.flags, CHAN_PASSWORD | CHAN_GURU_JOINS);
    ASSERT_EQ(c.pagers.count, 1);
    EXPECT_STREQ(c.pagers[0]->cmd, "PAGER.EXE %n");
    EXPECT_STREQ(c.pagers[0]->access_req, "SYSOP");
    EXPECT_EQ(c.pagers[0]->flags, XTRN_INTERCEPT_IO);
}

// Reserved bytes are not kept. A file with 0x77 in all of them is written back as the default
// layout, whose reserved bytes are zero.
TEST_F(ChatCnf, ReservedBlocksAreRewritten) {
    chat_layout junk;
    junk.reserved_junk = 0x77;
    write_file("CHAT.CNF", chat_bytes(junk));
    ASSERT_TRUE(read());
    ASSERT_TRUE(write_chat_cnf());
    EXPECT_EQ(read_file("CHAT.CNF"), chat_bytes({}));
}

// A list stops at the end of the file, but only a read that comes up short marks that end. A file
// ending exactly after a record therefore still begins the next count or record. With one byte the
// guru count itself is short, so no guru is begun. At 2 + 50 the read stops inside the first guru,
// which is kept partly read.
TEST_F(ChatCnf, Truncation) {
    const bytes full = chat_bytes({});
    struct row {
        const char* what;
        size_t length;
        uint16_t gurus, sets, actions, channels, pagers;
    } rows[] = {
        {"empty file", 0, 0, 0, 0, 0, 0},
        {"half a count", 1, 0, 0, 0, 0, 0},
        {"inside the first guru", 2 + 50, 1, 0, 0, 0, 0},
        {"inside the second guru", 2 + 92 + 10, 2, 0, 0, 0, 0},
        // Ends exactly after the gurus: the next count cannot be read.
        {"after the gurus", 2 + 2 * 92, 2, 0, 0, 0, 0},
        // Ends exactly after the first set of two: a zero set is begun.
        {"after the first action set", 2 + 2 * 92 + 2 + 26, 2, 2, 0, 0, 0},
        {"whole file", full.size(), 2, 2, 3, 2, 1},
    };
    for (const row& r : rows) {
        write_file("CHAT.CNF", bytes(full.begin(), full.begin() + static_cast<long>(r.length)));
        ASSERT_TRUE(read()) << r.what;
        EXPECT_EQ(chat_cfg.gurus.count, r.gurus) << r.what;
        EXPECT_EQ(chat_cfg.action_sets.count, r.sets) << r.what;
        EXPECT_EQ(chat_cfg.chat_actions.count, r.actions) << r.what;
        EXPECT_EQ(chat_cfg.channels.count, r.channels) << r.what;
        EXPECT_EQ(chat_cfg.pagers.count, r.pagers) << r.what;
    }
}

TEST_F(ChatCnf, GuruCountOfFiveWithTwoGurus) {
    // The file ends exactly after the second guru of five: three gurus (the
    // third all zero), the later lists empty, and so it is written back.
    chat_layout l;
    l.guru_count = 5;
    l.sets = {};
    l.actions = l.channels = l.pagers = 0;
    bytes file = chat_bytes(l);
    file.resize(2 + 2 * 92);
    write_file("CHAT.CNF", file);
    ASSERT_TRUE(read());
    ASSERT_EQ(chat_cfg.gurus.count, 3);
    EXPECT_STREQ(chat_cfg.gurus[2]->name, "");
    ASSERT_TRUE(write_chat_cnf());
    // The file written back holds a count of 3, the two gurus, 92 zero bytes for the third guru,
    // then four zero counts (8 bytes) for the empty later lists.
    bytes want = byte_builder{}
                     .u16(3)
                     .raw(guru_bytes(0, 0))
                     .raw(guru_bytes(1, 0))
                     .fill(92, 0)
                     .fill(8, 0)
                     .out;
    EXPECT_EQ(read_file("CHAT.CNF"), want);
}

// A guru cut short still counts. Fields read whole keep their text, the cut field keeps the bytes
// that arrived, and the rest are zero.
TEST_F(ChatCnf, InsideAGuruTheGuruIsPartlyRead) {
    bytes file = chat_bytes({});
    file.resize(2 + 92 + 30);  // second guru: name and 4 bytes of the code
    write_file("CHAT.CNF", file);
    ASSERT_TRUE(read());
    ASSERT_EQ(chat_cfg.gurus.count, 2);
    EXPECT_STREQ(chat_cfg.gurus[1]->name, "Guru 1");
    EXPECT_STREQ(chat_cfg.gurus[1]->code, "GURU");
    EXPECT_STREQ(chat_cfg.gurus[1]->access_req, "");
}

// Unlike a short file, a missing one fails the read and prints both the open error and the host's
// reason.
TEST_F(ChatCnf, MissingFileIsAnError) {
    EXPECT_FALSE(read());
    EXPECT_EQ(reports().printed, "\a\r\nError opening " + shown(dir() + "CHAT.CNF") + " for read.\r\n"
              "cannot open " + shown(dir() + "CHAT.CNF") + ": No such file or directory\r\n");
}
