// SPDX-License-Identifier: MIT
// The cell model: cells, rectangles, scrolling, cursor.
#include <gtest/gtest.h>

#include <vector>

#include "screen/headless.h"
#include "screen/screen.h"

namespace {

class Model : public ::testing::Test {
protected:
    // Each test starts from a fresh 25-row screen; the colour/mono test below shows that a true
    // second argument gives colour mode and false gives mono.
    void SetUp() override { headless_start(25, true); }

    // Fill every cell with a pattern that tells row and column apart.
    static void fill_pattern() {
        // Each cell gets the character 'A' + row and the attribute equal to its column, so cell
        // (5, 3) holds 'D' with attribute 5. Moved or restored cells can then be traced back to
        // where they came from. The loop uses screen_rows() so it covers the current height.
        for (int row = 0; row < screen_rows(); ++row)
            for (int col = 0; col < SCREEN_COLS; ++col)
                screen_put(col, row, static_cast<uint8_t>('A' + row), static_cast<uint8_t>(col));
    }
};

TEST_F(Model, StartsBlankInAttributeSeven) {
    EXPECT_EQ(screen_rows(), 25);
    EXPECT_EQ(screen_video_mode(), VIDEO_MODE_COLOUR);
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(headless_row_text(row), std::string(80, ' '));
        for (int col = 0; col < 80; ++col) ASSERT_EQ(headless_attr(col, row), 7);
    }
    EXPECT_EQ(screen_cursor_shape(), CURSOR_NORMAL);
}

// screen_put and screen_get take 0-based column and row. Puts outside 0..79 and 0..24 are dropped,
// and gets there return a blank with attribute 7, so row 0 holds only the 'x'.
TEST_F(Model, PutAndGetIgnoreCellsOffTheScreen) {
    screen_put(0, 0, 'x', 0x1E);
    screen_put(79, 24, 'y', 0x70);
    screen_put(80, 0, 'z', 0x11);
    screen_put(0, 25, 'z', 0x11);
    screen_put(-1, 3, 'z', 0x11);
    EXPECT_EQ(screen_get(0, 0).ch, 'x');
    EXPECT_EQ(screen_get(0, 0).attr, 0x1E);
    EXPECT_EQ(screen_get(79, 24).ch, 'y');
    EXPECT_EQ(screen_get(80, 0).ch, ' ');
    EXPECT_EQ(screen_get(0, 25).attr, 7);
    EXPECT_EQ(headless_row_text(0), "x" + std::string(79, ' '));
}

TEST_F(Model, RowsFollowTheStartRequestWithinLimits) {
    // Requests below 25 rows give 25 and requests above 50 give 50, while 43 and 50 are kept as
    // asked.
    const struct { int asked, rows; } cases[] = {{25, 25}, {43, 43}, {50, 50}, {10, 25}, {60, 50}};
    for (auto c : cases) {
        headless_start(c.asked, false);
        EXPECT_EQ(screen_rows(), c.rows) << c.asked;
        EXPECT_EQ(screen_video_mode(), VIDEO_MODE_MONO);
    }
}

// The save/restore rectangle is 1-based and inclusive: (3,2)-(12,6) is 0-based columns 2..11 and
// rows 1..5, which is 10 by 5 cells at two bytes each, or 100 bytes.
TEST_F(Model, SaveRestoreRoundTripKeepsEveryByte) {
    fill_pattern();
    std::vector<uint8_t> buf(10 * 5 * 2);
    ASSERT_TRUE(screen_save_rect(3, 2, 12, 6, buf.data()));
    // Character then attribute, row by row.
    EXPECT_EQ(buf[0], 'A' + 1);
    EXPECT_EQ(buf[1], 2);
    EXPECT_EQ(buf[2], 'A' + 1);
    EXPECT_EQ(buf[3], 3);
    // One row of the rectangle is 10 cells of 2 bytes, so byte 20 starts the second row, which is
    // cell (2, 2).
    EXPECT_EQ(buf[20], 'A' + 2);
    EXPECT_EQ(buf[21], 2);
    // This scribbles over the same block in 0-based coordinates, so only the restore can bring the
    // pattern back; the whole-screen check also catches writes outside the block.
    for (int row = 1; row <= 5; ++row)
        for (int col = 2; col <= 11; ++col) screen_put(col, row, '.', 0x1F);
    ASSERT_TRUE(screen_restore_rect(3, 2, 12, 6, buf.data()));
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            ASSERT_EQ(screen_get(col, row).ch, 'A' + row);
            ASSERT_EQ(screen_get(col, row).attr, col);
        }
}

TEST_F(Model, WholeScreenRectangleIsValidOnEveryHeight) {
    for (int rows : {25, 50}) {
        headless_start(rows);
        std::vector<uint8_t> buf(80 * rows * 2);
        // A full-screen rectangle, 1..80 by 1..rows, must be accepted at both heights.
        EXPECT_TRUE(screen_save_rect(1, 1, 80, rows, buf.data()));
        EXPECT_TRUE(screen_restore_rect(1, 1, 80, rows, buf.data()));
    }
}

TEST_F(Model, RectanglesOffTheScreenAreRefused) {
    fill_pattern();
    // The buffer is prefilled with 0xAA so that any write into it would show.
    std::vector<uint8_t> buf(80 * 51 * 2, 0xAA);
    const struct { int l, t, r, b; } bad[] = {
        {0, 1, 10, 10},   // columns are 1-based
        {1, 0, 10, 10},   // rows too
        {1, 1, 81, 10},   // beyond the right edge
        {1, 1, 10, 26},   // below the last row
        {10, 1, 9, 10},   // right before left
        {1, 10, 10, 9},   // bottom above top
    };
    for (auto r : bad) {
        EXPECT_FALSE(screen_save_rect(r.l, r.t, r.r, r.b, buf.data()));
        EXPECT_FALSE(screen_restore_rect(r.l, r.t, r.r, r.b, buf.data()));
    }
    EXPECT_EQ(buf[0], 0xAA);  // nothing was written into the buffer
    EXPECT_EQ(screen_get(0, 0).ch, 'A');  // nor onto the screen
    EXPECT_FALSE(screen_save_rect(1, 1, 2, 2, nullptr));
}

TEST_F(Model, ScrollUpMovesRowsAndFillsTheFreedOnes) {
    fill_pattern();
    // Scroll coordinates are 0-based and inclusive. Scrolling up by 2 moves rows 7..9 into rows
    // 5..7 with their attributes, and the freed rows 8 and 9 become blanks in 0x4F.
    screen_scroll_up(10, 5, 19, 9, 2, 0x4F);
    for (int row = 5; row <= 9; ++row) {
        for (int col = 0; col < 80; ++col) {
            screen_cell c = screen_get(col, row);
            if (col < 10 || col > 19) {
                ASSERT_EQ(c.ch, 'A' + row) << col << "," << row;  // outside: untouched
            } else if (row <= 7) {
                ASSERT_EQ(c.ch, 'A' + row + 2);
                ASSERT_EQ(c.attr, col);
            } else {
                ASSERT_EQ(c.ch, ' ');
                ASSERT_EQ(c.attr, 0x4F);
            }
        }
    }
    EXPECT_EQ(screen_get(10, 4).ch, 'A' + 4);
    EXPECT_EQ(screen_get(10, 10).ch, 'A' + 10);
}

TEST_F(Model, ScrollDownMovesRowsAndFillsTheFreedOnes) {
    fill_pattern();
    // Row 1 receives the old row 0 ('A') and row 3 the old row 2 ('C'), while row 4 lies outside
    // the window and keeps 'E'.
    screen_scroll_down(0, 0, 79, 3, 1, 0x17);
    EXPECT_EQ(headless_row_text(0), std::string(80, ' '));
    EXPECT_EQ(headless_attr(0, 0), 0x17);
    EXPECT_EQ(screen_get(5, 1).ch, 'A');
    EXPECT_EQ(screen_get(5, 3).ch, 'C');
    EXPECT_EQ(screen_get(5, 4).ch, 'E');
}

TEST_F(Model, ScrollByZeroOrMoreThanTheHeightClears) {
    // A count of 0, or any count at least the window height (5 rows here), blanks the whole
    // window.
    for (int lines : {0, 5, 99}) {
        for (bool up : {true, false}) {
            fill_pattern();
            if (up) screen_scroll_up(2, 2, 6, 6, lines, 0x30);
            else screen_scroll_down(2, 2, 6, 6, lines, 0x30);
            for (int row = 2; row <= 6; ++row)
                for (int col = 2; col <= 6; ++col) {
                    ASSERT_EQ(screen_get(col, row).ch, ' ') << lines << up;
                    ASSERT_EQ(screen_get(col, row).attr, 0x30);
                }
            // Columns 1 and 7 of row 2 lie just outside the window and keep 'C'.
            EXPECT_EQ(screen_get(1, 2).ch, 'C');
            EXPECT_EQ(screen_get(7, 2).ch, 'C');
        }
    }
}

TEST_F(Model, ScrollIsClippedToTheScreen) {
    fill_pattern();
    screen_scroll_up(70, 20, 200, 90, 1, 0x07);  // clipped to 70-79, 20-24
    // The cell (75, 20) now holds the old row 21, and the bottom row of the clipped window is
    // blank.
    EXPECT_EQ(screen_get(75, 20).ch, 'A' + 21);
    EXPECT_EQ(screen_get(79, 24).ch, ' ');
    EXPECT_EQ(screen_get(69, 20).ch, 'A' + 20);
    screen_scroll_down(5, 5, 4, 10, 1, 0x07);  // empty: nothing happens
    screen_scroll_up(0, 0, 79, 24, -1, 0x07);  // negative count: nothing
    EXPECT_EQ(screen_get(5, 5).ch, 'A' + 5);
    EXPECT_EQ(screen_get(0, 0).ch, 'A');
}

TEST_F(Model, CursorPositionAndShapeAreKept) {
    screen_set_cursor(12, 7);
    screen_set_cursor_shape(CURSOR_HIDDEN);
    int col = -1, row = -1;
    screen_get_cursor(&col, &row);
    EXPECT_EQ(col, 12);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(screen_cursor_shape(), CURSOR_HIDDEN);
    // The cursor shape is stored as an arbitrary 16-bit value and read back unchanged.
    screen_set_cursor_shape(0x0B0C);
    EXPECT_EQ(screen_cursor_shape(), 0x0B0C);
}

}  // namespace
