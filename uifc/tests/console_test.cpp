// SPDX-License-Identifier: MIT
// The console driver on the headless screen: writing, wrapping, scrolling,
// control characters, the ANSI subset, keys and the idle wait.
#include <gtest/gtest.h>

#include <string>

#include "screen/headless.h"
#include "uifc/uifc.h"

namespace {

// A fresh 25-row screen and a console over all of it in the given mode.
class Console : public ::testing::Test {
protected:
    // Each console test begins on a 25-row screen with setup 0, so the window is the whole screen
    // and, with the state zeroed by start, no mode flag is set: tabs and ESC print as glyphs and a
    // line feed keeps the column.
    void SetUp() override { start(25, 0); }

    // The global con is replaced with a value-initialised state before con_init, so a window,
    // mode, saved position or half-read escape sequence from an earlier test cannot leak in. The
    // screen is started first because con_init takes its row count from it.
    static void start(int rows, uint16_t setup)
    {
        headless_start(rows);
        con = console_state{};
        con_init(setup);
    }

    // Reads the hardware cursor, which is 0-based and never past column 79, unlike con.col, which
    // can be 80 while a wrap is pending.
    static int cursor_col()
    {
        int col = 0, row = 0;
        screen_get_cursor(&col, &row);
        return col;
    }
    static int cursor_row()
    {
        int col = 0, row = 0;
        screen_get_cursor(&col, &row);
        return row;
    }
};

// ---- Start-up --------------------------------------------------------------

TEST_F(Console, InitTakesRowsFromTheScreenOrTheSetupWord)
{
    struct rows_case {
        int screen_rows;
        uint16_t setup;
        int rows;
    };
    // The low byte of the setup word gives the window height, and 0 means the whole screen. 0x0A
    // gives 10 rows and 0x18 gives 24 rows on a 50-row screen. 0x40 asks for 64 rows, which is cut
    // to the 25 the screen has.
    const rows_case cases[] = {
        {25, 0x0000, 25}, {50, 0x0000, 50}, {25, 0x000A, 10},
        {50, 0x0018, 24}, {25, 0x0040, 25},  // more rows than the screen has: clamped
    };
    for (const rows_case& c : cases) {
        headless_start(c.screen_rows);
        // con_init returns the row count it chose. The window always spans 80 columns, so right is
        // 79 and bottom is rows - 1.
        EXPECT_EQ(con_init(c.setup), c.rows) << c.screen_rows << " rows, setup " << c.setup;
        EXPECT_EQ(con.bottom, c.rows - 1);
        EXPECT_EQ(con.right, 79);
    }
}

TEST_F(Console, InitSetsTheModeFromTheHighByteOnly)
{
    // The high byte 0x0E carries three mode flags, and the zero low byte still means a full-screen
    // window.
    con_init(0x0E00);
    EXPECT_EQ(con.mode, CON_LF_RETURNS | CON_TAB_EXPAND | CON_ANSI);
    con_init(0x0000);  // no mode given: kept
    EXPECT_EQ(con.mode, CON_LF_RETURNS | CON_TAB_EXPAND | CON_ANSI);
    // A non-zero mode byte replaces the whole mode rather than adding to it, so the line-feed and
    // ANSI flags set above are dropped.
    con_init(CON_SETUP_TAB_EXPAND);
    EXPECT_EQ(con.mode, CON_TAB_EXPAND);
}

TEST_F(Console, InitMovesACursorBelowTheWindowUpToItsLastRow)
{
    // The cursor is put at 0-based row 20, below a 10-row window. con_init pulls it up to row 9,
    // the window's last row, keeps column 12, and moves the hardware cursor with it.
    screen_set_cursor(12, 20);
    con_init(10);
    EXPECT_EQ(con.col, 12);
    EXPECT_EQ(con.row, 9);
    EXPECT_EQ(cursor_row(), 9);
}

TEST_F(Console, GotoxyIsOneBasedAndWherexyReportsIt)
{
    // con_gotoxy returns 0 here. The one-based (10,5) is stored as 0-based column 9, row 4, while
    // con_wherex and con_wherey add the 1 back.
    EXPECT_EQ(con_gotoxy(10, 5), 0);
    EXPECT_EQ(con.col, 9);
    EXPECT_EQ(con.row, 4);
    EXPECT_EQ(con_wherex(), 10);
    EXPECT_EQ(con_wherey(), 5);
    EXPECT_EQ(cursor_col(), 9);
    EXPECT_EQ(cursor_row(), 4);
}

TEST_F(Console, GotoxyKeepsPositionsOnTheScreen)
{
    // Column 81, one-based, becomes con.col 80, one past the last cell.
    con_gotoxy(81, 3);  // pending wrap: the hardware cursor stays in the last column
    EXPECT_EQ(con.col, 80);
    EXPECT_EQ(cursor_col(), 79);
    // Zero coordinates are clamped up to the first cell.
    con_gotoxy(0, 0);
    EXPECT_EQ(con.col, 0);
    EXPECT_EQ(con.row, 0);
    // Large coordinates clamp to column 80, the pending-wrap column, and to row 24, the window's
    // bottom.
    con_gotoxy(300, 300);
    EXPECT_EQ(con.col, 80);
    EXPECT_EQ(con.row, 24);
    // The pending wrap on the last row scrolls the window, so the character lands at column 0 of
    // row 24.
    lputc('x');  // wraps within the screen, nothing is written outside it
    EXPECT_EQ(headless_text(0, 24, 1), "x");
}

TEST_F(Console, AttrQueriesWithoutChangingAtAndAbove256)
{
    // con_attr sets the attribute and returns the previous one, which is 7 after start.
    EXPECT_EQ(con_attr(0x1E), 7);
    // Any value of 256 or more only reads the attribute and leaves it unchanged.
    EXPECT_EQ(con_attr(256), 0x1E);
    EXPECT_EQ(con_attr(0x1234), 0x1E);
    EXPECT_EQ(con.attr, 0x1E);
}

// ---- Writing, wrap and scroll ----------------------------------------------

TEST_F(Console, WritesWithTheConsoleAttributeAndAdvances)
{
    con_attr(0x1F);
    con_gotoxy(3, 2);
    // lputs returns the string it was given. Writing starts at 0-based (2,1) and leaves the cursor
    // at column 4, just after "Hi".
    EXPECT_STREQ(lputs("Hi"), "Hi");
    EXPECT_EQ(headless_text(2, 1, 2), "Hi");
    EXPECT_EQ(headless_attr(2, 1), 0x1F);
    EXPECT_EQ(headless_attr(3, 1), 0x1F);
    EXPECT_EQ(con.col, 4);
    EXPECT_EQ(cursor_col(), 4);
}

TEST_F(Console, LastColumnLeavesTheCursorThereAndTheNextCharacterWraps)
{
    // One-based column 80 is 0-based column 79, the last cell.
    con_gotoxy(80, 1);
    // Writing in the last cell sets con.col to 80 but keeps the hardware cursor on column 79 of
    // the same row. The wrap happens only when the next character arrives.
    lputc('A');
    EXPECT_EQ(headless_text(79, 0, 1), "A");
    EXPECT_EQ(con.col, 80);
    EXPECT_EQ(cursor_col(), 79);
    EXPECT_EQ(cursor_row(), 0);
    // 'B' first completes the pending wrap, then is written at column 0 of the next row, leaving
    // the column at 1.
    lputc('B');
    EXPECT_EQ(headless_text(0, 1, 1), "B");
    EXPECT_EQ(con.row, 1);
    EXPECT_EQ(con.col, 1);
    EXPECT_EQ(cursor_col(), 1);
}

TEST_F(Console, LineFeedOnTheLastRowScrollsOnlyTheWindow)
{
    start(25, 10);  // window rows 0-9
    screen_put(0, 0, 'T', 7);
    screen_put(0, 1, 'S', 7);
    screen_put(0, 10, 'K', 7);  // below the window
    con_attr(0x17);
    // One-based row 10 is row 9, the last row of the 10-row window, and the column is 4.
    con_gotoxy(5, 10);
    // Rows 0 to 9 move up by one, so 'S' reaches row 0 and 'T' is lost. Row 9 is refilled with
    // blanks in attribute 0x17, and row 10, outside the window, keeps its 'K'.
    lputc('\n');
    EXPECT_EQ(headless_text(0, 0, 1), "S");
    EXPECT_EQ(headless_text(0, 9, 80), std::string(80, ' '));
    EXPECT_EQ(headless_attr(0, 9), 0x17);
    EXPECT_EQ(headless_text(0, 10, 1), "K");
    EXPECT_EQ(con.row, 9);
    EXPECT_EQ(con.col, 4);  // a plain line feed keeps the column
}

TEST_F(Console, WrapOnTheLastRowScrolls)
{
    start(25, 10);
    screen_put(0, 0, 'T', 7);
    // The cursor starts at 0-based (79,9): 'a' fills the last cell of the window and leaves a wrap
    // pending. 'b' then scrolls the window, which carries 'a' up to row 8 and pushes 'T' off row
    // 0.
    con_gotoxy(80, 10);
    lputs("ab");
    EXPECT_EQ(headless_text(79, 8, 1), "a");
    EXPECT_EQ(headless_text(0, 9, 1), "b");
    EXPECT_NE(headless_text(0, 0, 1), "T");
}

TEST_F(Console, LineFeedReturnsToColumnZeroOnlyInThatMode)
{
    // Without CON_LF_RETURNS the line feed moves only down, so column 9 is kept.
    con_gotoxy(10, 3);
    lputc('\n');
    EXPECT_EQ(con.col, 9);
    // The setup word selects CON_LF_RETURNS and, with a zero low byte, keeps the full window. The
    // line feed from 0-based row 2 then ends at column 0, row 3.
    start(25, CON_SETUP_LF_RETURNS);
    con_gotoxy(10, 3);
    lputc('\n');
    EXPECT_EQ(con.col, 0);
    EXPECT_EQ(con.row, 3);
}

// ---- Control characters ----------------------------------------------------

TEST_F(Console, CarriageReturnAndBackspace)
{
    // Backspace moves from 0-based column 5 to 4, and the hardware cursor follows.
    con_gotoxy(6, 4);
    lputc('\b');
    EXPECT_EQ(con.col, 4);
    EXPECT_EQ(cursor_col(), 4);
    con_gotoxy(1, 4);
    lputc('\b');  // at column 0: nothing
    EXPECT_EQ(con.col, 0);
    // "abc" leaves the column at 3. The backspace only moves the cursor back to 2 and does not
    // blank the 'c'.
    lputs("abc\b");
    EXPECT_EQ(headless_text(0, 3, 3), "abc");  // not erased
    EXPECT_EQ(con.col, 2);
    // A carriage return goes to column 0 and keeps the row.
    lputc('\r');
    EXPECT_EQ(con.col, 0);
    EXPECT_EQ(con.row, 3);
}

TEST_F(Console, BellSoundsAndTakesNoCell)
{
    con_gotoxy(3, 2);
    // Starting at column 2, 'a' and 'b' take two adjacent cells and the bell rings once. Cell 4
    // stays blank and the column ends at 4.
    lputs("a\ab");
    EXPECT_EQ(headless_bell_count(), 1u);
    EXPECT_EQ(headless_text(2, 1, 3), "ab ");
    EXPECT_EQ(con.col, 4);
}

TEST_F(Console, TabExpandsToTheNextMultipleOfEight)
{
    start(25, CON_SETUP_TAB_EXPAND);
    struct tab_case {
        int from;  // 0-based column
        int to;
    };
    // A tab goes to the next multiple of eight above the column, and never past 80. For example,
    // 77 goes to 80, and 80, a pending wrap, stays at 80.
    const tab_case cases[] = {{0, 8}, {3, 8}, {7, 8}, {8, 16}, {77, 80}, {80, 80}};
    for (const tab_case& c : cases) {
        // Filling the row with 'x' makes the blanks the tab writes visible.
        for (int col = 0; col < 80; col++)
            screen_put(col, 5, 'x', 7);
        con_attr(0x1F);
        // The 0-based start column is passed with +1 because con_gotoxy is one-based, and
        // one-based row 6 is row 5.
        con_gotoxy(c.from + 1, 6);
        lputc('\t');
        EXPECT_EQ(con.col, c.to) << "from " << c.from;
        EXPECT_EQ(con.row, 5) << "from " << c.from;  // never wraps
        // Each cell the tab passes over becomes a blank in the console attribute. std::min keeps
        // the loop on screen, and for the start at 80 it checks no cell.
        for (int col = c.from; col < std::min(c.to, 80); col++) {
            EXPECT_EQ(headless_text(col, 5, 1), " ") << "from " << c.from << " col " << col;
            EXPECT_EQ(headless_attr(col, 5), 0x1F);
        }
        con_attr(7);
    }
}

TEST_F(Console, TabWithoutExpansionWritesItsGlyph)
{
    // Without expansion, the tab byte is stored in column 3 and advances one column like any other
    // character.
    con_gotoxy(4, 1);
    lputc('\t');
    EXPECT_EQ(headless_text(3, 0, 1), "\t");
    EXPECT_EQ(con.col, 4);
}

TEST_F(Console, FormFeedClearsTheWindowOnlyAndHomes)
{
    // The 10-row window covers rows 0 to 9: 'x' at row 5 is inside and 'y' at row 15 is outside.
    start(25, 10);
    screen_put(5, 5, 'x', 7);
    screen_put(5, 15, 'y', 7);
    con_attr(0x1E);
    con_gotoxy(20, 8);
    // Form feed blanks only the window, in attribute 0x1E, and moves both the console and hardware
    // cursors to (0,0).
    lputc('\f');
    EXPECT_EQ(headless_text(5, 5, 1), " ");
    EXPECT_EQ(headless_attr(5, 5), 0x1E);
    EXPECT_EQ(headless_text(5, 15, 1), "y");
    EXPECT_EQ(con.col, 0);
    EXPECT_EQ(con.row, 0);
    EXPECT_EQ(cursor_row(), 0);
}

TEST_F(Console, OtherLowCodesArePrintable)
{
    // Low codes other than those handled are stored as glyphs, one cell each.
    lputs("\x01\x0B\x0E");
    EXPECT_EQ(headless_text(0, 0, 3), "\x01\x0B\x0E");
    // After the three glyphs the column is 3, and the bell leaves it there.
    lputc('\a');  // the bell draws nothing
    EXPECT_EQ(con.col, 3);
}

TEST_F(Console, ClearEolClearsFromTheCursorAndKeepsIt)
{
    for (int col = 0; col < 80; col++)
        screen_put(col, 2, 'x', 7);
    con_attr(0x30);
    // One-based (71,3) is 0-based column 70, row 2. CLEAR_EOL then blanks columns 70 to 79 in
    // attribute 0x30 and does not move the cursor.
    con_gotoxy(71, 3);
    lputc(CLEAR_EOL);
    EXPECT_EQ(headless_text(0, 2, 80), std::string(70, 'x') + std::string(10, ' '));
    EXPECT_EQ(headless_attr(79, 2), 0x30);
    EXPECT_EQ(con.col, 70);
    // At column 80 no cell lies to the right, so the 'z' in column 79 survives.
    con_gotoxy(81, 3);  // pending wrap: nothing to clear
    screen_put(79, 2, 'z', 7);
    lputc(CLEAR_EOL);
    EXPECT_EQ(headless_text(79, 2, 1), "z");
}

// ---- ANSI escape sequences -------------------------------------------------

TEST_F(Console, AnsiColoursChangeTheAttribute)
{
    struct sgr_case {
        const char* sequence;
        uint8_t before;
        uint8_t after;
    };
    // In "1;33m", 1 adds the intensity bit and 33 sets the foreground to PC colour 6, which turns
    // 0x07 into 0x0E. For 300, the parameter value wraps to 300 - 256 = 44, a blue background, so
    // 0x07 becomes 0x17.
    const sgr_case cases[] = {
        {"\x1b[1;33m", 0x07, 0x0E},   // bright yellow
        {"\x1b[0m", 0x1E, 0x07},
        {"\x1b[m", 0x1E, 0x07},       // no parameter counts as 0
        {"\x1b[1m", 0x07, 0x0F},
        {"\x1b[4m", 0x8F, 0x89},      // keeps blink and intensity
        {"\x1b[5m", 0x07, 0x87},
        {"\x1b[7m", 0x0F, 0x78},
        {"\x1b[8m", 0x9F, 0x88},
        {"\x1b[31m", 0x07, 0x04},     // ANSI red is PC colour 4
        {"\x1b[34m", 0x07, 0x01},     // ANSI blue is PC colour 1
        {"\x1b[36;41m", 0x07, 0x43},  // cyan on red
        {"\x1b[44m", 0x8F, 0x9F},
        {"\x1b[300m", 0x07, 0x17},    // 300 modulo 256 is 44
        {"\x1b[2;38;99m", 0x1E, 0x1E},// values without meaning are ignored
        {"\x1b[ 1m", 0x07, 0x0F},     // characters below '0' are skipped
    };
    start(25, CON_SETUP_ANSI);
    for (const sgr_case& c : cases) {
        con_attr(c.before);
        lputs(c.sequence);
        EXPECT_EQ(con.attr, c.after) << "sequence ESC" << (c.sequence + 1);
        // Every case ends with the parser back in state 0, so the next sequence starts fresh.
        EXPECT_EQ(con.esc_state, 0);
    }
    // The sequences change only the attribute and write no cell.
    EXPECT_EQ(headless_text(0, 0, 10), std::string(10, ' '));  // nothing was printed
}

TEST_F(Console, AnsiCursorMovesStayInTheWindow)
{
    struct move_case {
        const char* sequence;
        int col, row;  // 0-based, from column 10, row 5
    };
    // Every case starts from 0-based column 10, row 5, in a 20-row window. Moves clamp to columns
    // 0 to 79 and rows 0 to 19: 99;99H stops at (79,19), not at screen row 24. A missing or zero
    // count for A moves one row, and "3;7H" gives row 2, column 6.
    const move_case cases[] = {
        {"\x1b[H", 0, 0},      {"\x1b[1;1H", 0, 0},    {"\x1b[3;7H", 6, 2},
        {"\x1b[99;99H", 79, 19}, {"\x1b[A", 10, 4},    {"\x1b[0A", 10, 4},
        {"\x1b[3A", 10, 2},    {"\x1b[9A", 10, 0},     {"\x1b[2B", 10, 7},
        {"\x1b[99B", 10, 19},  {"\x1b[C", 11, 5},      {"\x1b[99C", 79, 5},
        {"\x1b[3D", 7, 5},     {"\x1b[99D", 0, 5},
    };
    for (const move_case& c : cases) {
        // Restarting for each case gives every sequence the same window and start position.
        start(25, uint16_t(CON_SETUP_ANSI | 20));  // window rows 0-19
        con_gotoxy(11, 6);
        lputs(c.sequence);
        EXPECT_EQ(con.col, c.col) << "sequence ESC" << (c.sequence + 1);
        EXPECT_EQ(con.row, c.row) << "sequence ESC" << (c.sequence + 1);
        EXPECT_EQ(cursor_col(), c.col);
        EXPECT_EQ(cursor_row(), c.row);
    }
}

TEST_F(Console, AnsiSaveAndRestorePosition)
{
    start(25, CON_SETUP_ANSI);
    con_gotoxy(12, 7);
    // ESC [ s saves 0-based (11,6). "xyz" is written at (39,19), and ESC [ u restores both the
    // console and hardware cursors.
    lputs("\x1b[s\x1b[20;40Hxyz\x1b[u");
    EXPECT_EQ(con.col, 11);
    EXPECT_EQ(con.row, 6);
    EXPECT_EQ(cursor_col(), 11);
    EXPECT_EQ(headless_text(39, 19, 3), "xyz");
}

TEST_F(Console, AnsiClearScreenOnlyWithParameterTwo)
{
    // J with no parameter, or with 1 or 3, leaves the 'x' and the cursor alone.
    const char* const no_effect[] = {"\x1b[J", "\x1b[1J", "\x1b[3J"};
    start(25, uint16_t(CON_SETUP_ANSI | 20));
    for (const char* sequence : no_effect) {
        screen_put(3, 3, 'x', 7);
        con_gotoxy(5, 5);
        lputs(sequence);
        EXPECT_EQ(headless_text(3, 3, 1), "x") << "sequence ESC" << (sequence + 1);
        EXPECT_EQ(con.col, 4);
    }
    screen_put(3, 22, 'y', 7);  // below the window
    con_attr(0x1F);
    // With 2, J blanks the 20-row window in the current attribute and homes the cursor, while row
    // 22 below the window keeps its 'y'.
    lputs("\x1b[2J");
    EXPECT_EQ(headless_text(3, 3, 1), " ");
    EXPECT_EQ(headless_attr(3, 3), 0x1F);
    EXPECT_EQ(headless_text(3, 22, 1), "y");
    EXPECT_EQ(con.col, 0);
    EXPECT_EQ(con.row, 0);
}

TEST_F(Console, AnsiClearToEndOfLine)
{
    start(25, CON_SETUP_ANSI);
    for (int col = 0; col < 80; col++)
        screen_put(col, 1, 'x', 7);
    con_gotoxy(41, 2);
    // The cursor is at 0-based column 40. Clearing covers columns 40 to 79, and the cursor stays
    // at 40.
    lputs("\x1b[1K");  // any parameter clears to the right
    EXPECT_EQ(headless_text(0, 1, 80), std::string(40, 'x') + std::string(40, ' '));
    EXPECT_EQ(con.col, 40);
}

TEST_F(Console, AnsiAcceptedAndUnknownFinalsHaveNoEffect)
{
    start(25, CON_SETUP_ANSI);
    con_gotoxy(3, 3);
    // L, M, @ and P are accepted but do nothing, and z is unknown. Each ends its sequence without
    // moving the cursor or writing.
    lputs("\x1b[5L\x1b[2M\x1b[@\x1b[4P\x1b[5z");
    EXPECT_EQ(con.col, 2);
    EXPECT_EQ(con.row, 2);
    EXPECT_EQ(headless_text(0, 2, 10), std::string(10, ' '));
    lputc('k');  // the sequence is over: ordinary writing again
    EXPECT_EQ(headless_text(2, 2, 1), "k");
    // A private-mode introducer is an unknown final: the rest is text.
    lputs("\x1b[=7h");
    EXPECT_EQ(headless_text(2, 2, 3), "k7h");
}

TEST_F(Console, AnsiEscWithoutBracketPrintsTheCharacterAndDropsTheEsc)
{
    start(25, CON_SETUP_ANSI);
    // An ESC not followed by '[' is discarded together with the state it started. 'X' and 'Y'
    // print, and the third cell stays blank.
    lputs("\x1bXY");
    EXPECT_EQ(headless_text(0, 0, 3), "XY ");
    EXPECT_EQ(con.esc_state, 0);
}

TEST_F(Console, AnsiSequenceMaySpanSeveralCalls)
{
    start(25, CON_SETUP_ANSI);
    // The parser state lives in con, so the sequence can arrive in pieces. While parameters are
    // still being read, esc_state is 2.
    lputs("\x1b[1");
    lputc(';');
    lputs("33");
    EXPECT_EQ(con.esc_state, 2);
    // 'm' applies 1;33, giving 0x0E, and the 'A' after it prints in that attribute.
    lputs("mA");
    EXPECT_EQ(con.attr, 0x0E);
    EXPECT_EQ(headless_text(0, 0, 1), "A");
    EXPECT_EQ(headless_attr(0, 0), 0x0E);
}

TEST_F(Console, AnsiExtraParametersOverwriteTheSixth)
{
    start(25, CON_SETUP_ANSI);
    // After the sixth parameter the index stays at 5. The separator does not reset the value, so
    // "6;7" accumulates into params[5] as 6 * 10 + 7 = 67.
    lputs("\x1b[1;2;3;4;5;6;7");
    EXPECT_EQ(con.param_index, 5);
    EXPECT_EQ(con.params[5], 67);
    // The final closes the sequence. The attribute it produces is not checked.
    lputs("m");
}

TEST_F(Console, EscIsAGlyphWithoutAnsiMode)
{
    // Without ANSI mode all four bytes are written as glyphs, and the attribute stays 7.
    lputs("\x1b[1m");
    EXPECT_EQ(headless_text(0, 0, 4), "\x1b[1m");
    EXPECT_EQ(con.attr, 7);
}

// ---- Formatted output ------------------------------------------------------

TEST_F(Console, LprintfWritesAndCountsAtMost511Characters)
{
    // lprintf returns the number of characters written: "node 12" is 7.
    EXPECT_EQ(lprintf("%s %u", "node", 12u), 7);
    EXPECT_EQ(headless_text(0, 0, 7), "node 12");
    con_gotoxy(1, 1);
    // The 600 characters are cut to 511. From (0,0) that fills rows 0 to 5 (480 cells) plus 31
    // cells of row 6, and column 31 of row 6 stays blank.
    EXPECT_EQ(lprintf("%s", std::string(600, 'z').c_str()), 511);
    EXPECT_EQ(headless_text(0, 6, 31), std::string(31, 'z'));  // 6 full rows + 31
    EXPECT_EQ(headless_text(31, 6, 1), " ");
}

// ---- Keys and waiting ------------------------------------------------------

TEST_F(Console, InkeyPeeksAndTakes)
{
    // With no key queued, both calls return 0. true only looks at the next key, and false removes
    // it.
    EXPECT_EQ(con_inkey(true), 0);
    EXPECT_EQ(con_inkey(false), 0);
    headless_key(KEY_UP_CODE);
    headless_key(0x1C0D);
    // Peeking twice returns the same key, and the key is removed only by the false call.
    EXPECT_EQ(con_inkey(true), KEY_UP_CODE);
    EXPECT_EQ(con_inkey(true), KEY_UP_CODE);
    EXPECT_EQ(con_inkey(false), KEY_UP_CODE);
    EXPECT_EQ(con_inkey(false), 0x1C0D);
    EXPECT_EQ(headless_pending(), 0u);
}

TEST_F(Console, GreyCursorKeysLookLikeTheStandardOnes)
{
    // A key whose low byte is 0xE0 and whose scan code is non-zero is reported with a low byte of
    // 0, whether peeked or taken.
    headless_key(0x48E0);
    headless_key(0x00E0);  // a character 0xE0 without scan code stays as it is
    EXPECT_EQ(con_inkey(true), 0x4800);
    EXPECT_EQ(con_inkey(false), 0x4800);
    EXPECT_EQ(con_inkey(false), 0x00E0);
}

TEST_F(Console, GetKeyWaitsForAKeyAndLetsMouseEventsPass)
{
    headless_mouse_move(3, 4, false);
    headless_mouse_release(1, 3, 4);
    headless_key(KEY_F1);
    headless_key(KEY_DOWN_CODE);
    // The queued mouse move and release come before the keys. Peeking sees the mouse event and
    // returns 0, and taking passes over it to F1.
    EXPECT_EQ(ui_getkey(true), 0);  // a mouse event is first
    EXPECT_EQ(ui_getkey(false), KEY_F1);
    EXPECT_EQ(ui_getkey(true), KEY_DOWN_CODE);
    EXPECT_EQ(ui_getkey(false), KEY_DOWN_CODE);
    // The mouse events passed over still update the screen's mouse position and release count.
    EXPECT_EQ(screen_mouse().col, 3);
    int col = 0, row = 0;
    EXPECT_EQ(screen_mouse_releases(1, &col, &row), 1);
}

TEST(WaitTicks, TickArithmetic)
{
    struct tick_case {
        unsigned ms;
        unsigned ticks;
    };
    // Ticks are 55 ms. 64 ms still needs one tick and 65 ms is the first to need two. Any wait, 0
    // ms included, lasts at least one tick, and 30000 ms or more is capped at 546 ticks.
    const tick_case cases[] = {
        {0, 1},    {1, 1},     {10, 1},      {64, 1},      {65, 2},      {119, 2},
        {120, 3},  {1000, 19}, {30000, 546}, {30001, 546}, {60000, 546}, {65535, 546},
    };
    for (const tick_case& c : cases)
        EXPECT_EQ(wait_ms_ticks(c.ms), c.ticks) << c.ms << " ms";
}

TEST(WaitTicks, DeadlineIsOnTheTickGrid)
{
    struct deadline_case {
        uint64_t now;
        unsigned ms;
        uint64_t end;
    };
    // The deadline is the current time rounded down to a multiple of 55, plus the ticks times 55.
    // For now 100 and 1 ms, that is 55 + 55 = 110, and for now 55 and 0 ms, also 110.
    const deadline_case cases[] = {
        {0, 0, 55},   {54, 0, 55},   {55, 0, 110},       {10, 65, 110},
        {100, 1, 110}, {0, 60000, 546 * 55}, {1000000, 30000, (1000000 / 55 + 546) * 55},
    };
    for (const deadline_case& c : cases)
        EXPECT_EQ(wait_ms_deadline(c.now, c.ms), c.end) << c.now << " + " << c.ms;
}

TEST_F(Console, WaitLastsItsTicksWithoutInput)
{
    // (The headless screen feeds an ESC whenever a wait finds its script
    // empty; it is taken before the next wait.)
    headless_advance_ms(20);
    // The wait starts at 20 ms. It rounds down to 0 and adds 2 ticks for 65 ms, ending at 110.
    wait_ms(65);
    EXPECT_EQ(screen_ticks_ms(), 110u);
    // Taking the ESC the headless screen fed keeps it from ending the next wait early. The next
    // wait adds one tick: 110 + 55 = 165.
    con_inkey(false);
    wait_ms(0);
    EXPECT_EQ(screen_ticks_ms(), 165u);
    con_inkey(false);
    // 60000 ms is capped at 546 ticks.
    wait_ms(60000);
    EXPECT_EQ(screen_ticks_ms(), 165u + 546 * 55);
}

TEST_F(Console, WaitEndsAtOnceWhenAKeyIsWaiting)
{
    headless_key(KEY_ENTER_CODE);
    // A queued key ends the wait before the clock moves, and the key stays queued for con_inkey.
    wait_ms(30000);
    EXPECT_EQ(screen_ticks_ms(), 0u);
    EXPECT_EQ(con_inkey(false), KEY_ENTER_CODE);
}

}  // namespace
