// SPDX-License-Identifier: MIT
// The headless backend: scripted input, fake clock, read-back.
#include <gtest/gtest.h>

#include <algorithm>

#include "screen/headless.h"
#include "screen/screen.h"

namespace {

// Drives the headless screen backend. A test queues keys, typed bytes, mouse events and snapshot
// marks as a script, and the ordinary screen_* calls then consume it in order. A fake clock moves
// only when a wait times out or the test advances it. Read-back helpers return the text,
// attributes, UTF-8 dump, snapshots, pointer visibility and refresh count of the 80-by-25 grid.
// SetUp calls headless_start before every test, so each test starts from a new script, clock and
// screen.
class Headless : public ::testing::Test {
protected:
    void SetUp() override { headless_start(); }
};

TEST_F(Headless, KeysComeOutInScriptOrderAndPeekLeavesThem) {
    headless_key(KEY_F1);
    // Each typed byte becomes one key with a BIOS-style code, so the one key plus seven bytes make
    // eight pending entries. Byte 0x82, above ASCII, gets no high byte.
    headless_type("a\r\x1b\b\t\x01\x82");
    EXPECT_EQ(headless_pending(), 8u);
    // Peeking with true returns the head without removing it, so the same key comes out twice.
    EXPECT_EQ(screen_key(true), KEY_F1);
    EXPECT_EQ(screen_key(true), KEY_F1);
    const uint16_t expected[] = {KEY_F1, 0x1E61, KEY_ENTER_CODE, KEY_ESC_CODE, KEY_BS_CODE,
                                 KEY_TAB_CODE, 0x1E01, 0x0082};
    for (uint16_t code : expected) EXPECT_EQ(screen_key(false), code);
    // An empty script yields 0 from a read that does not wait.
    EXPECT_EQ(screen_key(false), 0);
    EXPECT_EQ(headless_pending(), 0u);
}

TEST_F(Headless, SnapshotRecordsTheScreenWhenInputIsNextAskedFor) {
    // A snapshot mark sits in the script like a key. It is taken when input is next asked for,
    // recording the screen as it is at that moment.
    headless_snapshot();
    headless_key(KEY_F1);
    headless_snapshot();
    screen_put(0, 0, 'A', 7);
    EXPECT_EQ(screen_key(true), KEY_F1);  // the first mark is taken here
    screen_put(0, 0, 'B', 7);
    EXPECT_EQ(screen_key(false), KEY_F1);
    // With the script empty after the second mark, the wait feeds ESC, which is why it reports
    // input.
    EXPECT_TRUE(screen_wait_input(0));    // the second mark, then ESC is fed
    ASSERT_EQ(headless_snapshots().size(), 2u);
    EXPECT_EQ(headless_snapshots()[0].substr(0, 1), "A");
    EXPECT_EQ(headless_snapshots()[1].substr(0, 1), "B");
    EXPECT_EQ(screen_key(false), KEY_ESC_CODE);
}

TEST_F(Headless, WaitReturnsAtOnceWhenAKeyIsQueued) {
    headless_key(KEY_DOWN_CODE);
    uint64_t before = screen_ticks_ms();
    EXPECT_TRUE(screen_wait_input(1000));
    // A queued key ends the wait without moving the fake clock.
    EXPECT_EQ(screen_ticks_ms(), before);
    EXPECT_EQ(screen_key(false), KEY_DOWN_CODE);
}

TEST_F(Headless, MouseEventsArriveOnePerWaitInOrder) {
    EXPECT_TRUE(screen_mouse_present());
    headless_mouse_move(10, 5, true);
    headless_mouse_move(10, 6, true);
    headless_mouse_release(0, 11, 7);
    headless_key(KEY_ENTER_CODE);
    headless_mouse_release(1, 3, 4);

    // Events leave strictly in script order, so a key read returns 0 while a mouse event is at the
    // head. Each wait then delivers one mouse event.
    EXPECT_EQ(screen_key(true), 0);  // the mouse event comes first
    ASSERT_TRUE(screen_wait_input(55));
    screen_mouse_state m = screen_mouse();
    EXPECT_EQ(m.col, 10);
    EXPECT_EQ(m.row, 5);
    EXPECT_TRUE(m.left_down);
    ASSERT_TRUE(screen_wait_input(55));
    EXPECT_EQ(screen_mouse().row, 6);
    ASSERT_TRUE(screen_wait_input(55));
    EXPECT_FALSE(screen_mouse().left_down);
    int col = 0, row = 0;
    // screen_mouse_releases counts releases of the given button since the last call and reports
    // where the release happened.
    EXPECT_EQ(screen_mouse_releases(0, &col, &row), 1);
    EXPECT_EQ(col, 11);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(screen_mouse_releases(0, &col, &row), 0);  // counted once
    // The wait does not consume the key behind the release. The key is read afterwards, and the
    // next wait delivers the right-button release.
    ASSERT_TRUE(screen_wait_input(55));                  // the key stays queued
    EXPECT_EQ(screen_key(false), KEY_ENTER_CODE);
    ASSERT_TRUE(screen_wait_input(55));
    EXPECT_EQ(screen_mouse_releases(1, &col, &row), 1);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(screen_mouse_releases(0, nullptr, nullptr), 0);
}

TEST_F(Headless, MousePresenceCanBeSwitchedOff) {
    headless_set_mouse_present(false);
    EXPECT_FALSE(screen_mouse_present());
}

TEST_F(Headless, PointerVisibilityIsReadBack) {
    EXPECT_FALSE(headless_mouse_visible());
    screen_mouse_show(true);
    EXPECT_TRUE(headless_mouse_visible());
    screen_mouse_show(false);
    EXPECT_FALSE(headless_mouse_visible());
}

TEST_F(Headless, ClockIsSetAndAdvancedByWaitsAndByTheTest) {
    headless_set_time(1700000000);
    EXPECT_EQ(screen_time(), 1700000000);
    uint64_t t0 = screen_ticks_ms();
    headless_advance_ms(59999);
    // 59999 ms adds only 59 whole seconds to screen_time, while ticks keep every millisecond.
    EXPECT_EQ(screen_time(), 1700000059);
    EXPECT_EQ(screen_ticks_ms(), t0 + 59999);
    // Nothing scripted: the wait lasts its timeout on the fake clock.
    headless_set_exhausted_esc_limit(10);
    // The raised limit lets this wait on an empty script go ahead. It lasts its 1 ms timeout,
    // reaching the 60th second.
    screen_wait_input(1);
    EXPECT_EQ(screen_time(), 1700000060);
    EXPECT_EQ(screen_ticks_ms(), t0 + 60000);
}

TEST_F(Headless, ExhaustedScriptFeedsEscape) {
    headless_set_exhausted_esc_limit(3);
    for (int i = 0; i < 3; ++i) {
        // Up to the limit, each wait on an exhausted script feeds one ESC.
        EXPECT_EQ(screen_key(true), 0);
        EXPECT_TRUE(screen_wait_input(55));
        EXPECT_EQ(screen_key(false), KEY_ESC_CODE);
    }
}

TEST_F(Headless, ExhaustedScriptAbortsAfterTheLimit) {
    // Past the limit the backend aborts with this message, so the endless loop ends in a death the
    // test can check.
    EXPECT_DEATH(
        {
            headless_set_exhausted_esc_limit(2);
            for (;;) {
                screen_wait_input(55);
                screen_key(false);
            }
        },
        "input script exhausted");
}

TEST_F(Headless, ReadBackOfTextAttributesAndDump) {
    screen_put(0, 0, 0xC9, 0x1E);
    screen_put(1, 0, 0xCD, 0x1E);
    screen_put(5, 3, 'H', 0x70);
    screen_put(6, 3, 'i', 0x70);
    EXPECT_EQ(headless_text(5, 3, 2), "Hi");
    // Read-back stops at the right edge, so five columns from column 78 give two.
    EXPECT_EQ(headless_text(78, 3, 5), "  ");  // cut at the right edge
    EXPECT_EQ(headless_attr(6, 3), 0x70);
    // Row text keeps raw CP437 bytes, and row 25 is past the last row, so it comes back empty.
    EXPECT_EQ(headless_row_text(0).substr(0, 2), "\xC9\xCD");
    EXPECT_EQ(headless_row_text(25), "");
    std::string dump = headless_dump();
    // The dump converts to UTF-8, three bytes per box glyph, and joins 25 rows with 24 newlines.
    EXPECT_EQ(dump.substr(0, 6), "\u2554\u2550");  // the box as UTF-8
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 24);
}

TEST_F(Headless, RefreshesAreCounted) {
    EXPECT_EQ(headless_refresh_count(), 0u);
    screen_refresh();
    screen_refresh();
    EXPECT_EQ(headless_refresh_count(), 2u);
    EXPECT_TRUE(screen_started());
    screen_stop();
    EXPECT_FALSE(screen_started());
    // A second stop is tolerated.
    screen_stop();  // harmless twice
}

}  // namespace
