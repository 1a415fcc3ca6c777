// SPDX-License-Identifier: MIT
// Start-up and end of the library, the screen frame, the clock, the pop-up
// notice, the screen-save slots and the small text services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "screen/headless.h"
#include "uifc/uifc.h"

namespace {

constexpr uint8_t TITLE_ATTR = 0x31;     // blue on cyan
constexpr uint8_t LABEL_ATTR = 0x30;     // black on cyan
constexpr uint8_t BACKDROP_ATTR = 0x13;  // cyan on blue

// Builds n copies of one byte, used for the byte values above 0x7F that the frame draws.
std::string repeat(uint8_t ch, int n) { return std::string(size_t(n), char(ch)); }

// The library started on a fresh headless screen.
class Frame : public ::testing::Test {
protected:
    // Every test starts the library on a 25-row colour screen. ui_bail in TearDown still runs
    // after a failed ASSERT, so save slots and the cursor shape are put back before the next test.
    void SetUp() override { start(25, true); }
    void TearDown() override { ui_bail(); }

    // As in the console tests, con is zeroed before ui_init so earlier console state cannot carry
    // over.
    static void start(int rows, bool colour)
    {
        headless_start(rows, colour);
        con = console_state{};
        ui_init();
    }
};

// ---- Start and end ---------------------------------------------------------

TEST_F(Frame, InitOnAColourScreen)
{
    // With 25 rows the last row index is 24, and the four colour indexes are the colour-screen
    // scheme.
    EXPECT_EQ(last_row, 24);
    EXPECT_EQ(colour_back, 1);
    EXPECT_EQ(colour_high, 14);
    EXPECT_EQ(colour_text, 15);
    EXPECT_EQ(colour_inactive, 3);
    EXPECT_EQ(cursor_normal, CURSOR_NORMAL);  // the shape found at start-up
    // The library hides the hardware cursor while it runs and keeps the start-up shape in
    // cursor_normal.
    EXPECT_EQ(screen_cursor_shape(), CURSOR_HIDDEN);
    EXPECT_TRUE(mouse_present);
    // ui_init selects tab expansion alone and a full-screen console window.
    EXPECT_EQ(con.mode, CON_TAB_EXPAND);
    EXPECT_EQ(con.bottom, 24);
    // backdrop holds character and attribute byte pairs. Every 397th cell is sampled for the fill
    // byte and BACKDROP_ATTR.
    for (int i = 0; i < BACKDROP_CELLS; i += 397) {
        EXPECT_EQ(backdrop[2 * i], 0xB0);
        EXPECT_EQ(backdrop[2 * i + 1], BACKDROP_ATTR);
    }
}

TEST_F(Frame, InitOnAMonochromeScreen)
{
    // The colour start is ended first, so its slots and cursor are released before the monochrome
    // start.
    ui_bail();
    start(25, false);
    EXPECT_EQ(colour_back, 0);
    EXPECT_EQ(colour_high, 15);
    EXPECT_EQ(colour_text, 7);
    EXPECT_EQ(colour_inactive, 7);
    EXPECT_EQ(cursor_normal, 0x0B0C);
    EXPECT_EQ(backdrop[1], 0x07);
}

TEST_F(Frame, InitClearsTheScreenAndSeesNoMouseWithoutOne)
{
    // The screen is reset directly, so the 'x' can be placed before ui_init and shown to be
    // blanked by it, in attribute 7.
    ui_bail();
    headless_start(25);
    screen_put(40, 10, 'x', 0x4F);
    headless_set_mouse_present(false);
    ui_init();
    EXPECT_FALSE(mouse_present);
    EXPECT_EQ(headless_text(40, 10, 1), " ");
    EXPECT_EQ(headless_attr(40, 10), 7);
}

TEST_F(Frame, RestartedWithTheCursorHiddenKeepsAVisibleEditingCursor)
{
    // A second start, made while the cursor is hidden, keeps cursor_normal at CURSOR_NORMAL
    // instead of taking the hidden shape.
    ui_init();  // the cursor is hidden by the first start
    EXPECT_EQ(cursor_normal, CURSOR_NORMAL);
}

TEST_F(Frame, BailLeavesAPlainFullScreen)
{
    // A frame and a save slot in use are set up before bailing.
    draw_frame("Title");
    ASSERT_TRUE(save_window(0, 5, 5, 20, 10));
    // ui_bail frees every slot, blanks all 25 rows in attribute 7, restores the full console
    // window and attribute, and shows the cursor in cursor_normal's shape.
    ui_bail();
    EXPECT_EQ(con.bottom, 24);
    EXPECT_EQ(con.attr, 7);
    EXPECT_EQ(screen_cursor_shape(), cursor_normal);
    EXPECT_EQ(slots_in_use, 0);
    EXPECT_EQ(save_slots[0].buf, nullptr);
    for (int row = 0; row < 25; row++)
        EXPECT_EQ(headless_row_text(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(headless_attr(0, 24), 7);
}

// ---- The frame -------------------------------------------------------------

TEST_F(Frame, DrawFrameLaysOutTitleWorkAreaAndBottomLine)
{
    // The title row is two blanks, the title, then padding, all in TITLE_ATTR. Rows 1 to 23 take
    // the backdrop, and row 24 is blank in TITLE_ATTR.
    draw_frame("Brindlemar Configuration");
    EXPECT_EQ(headless_row_text(0), "  Brindlemar Configuration" + std::string(54, ' '));
    for (int col = 0; col < 80; col++)
        EXPECT_EQ(headless_attr(col, 0), TITLE_ATTR) << "col " << col;
    for (int row = 1; row <= 23; row++) {
        EXPECT_EQ(headless_row_text(row), repeat(0xB0, 80)) << "row " << row;
        EXPECT_EQ(headless_attr(0, row), BACKDROP_ATTR);
        EXPECT_EQ(headless_attr(79, row), BACKDROP_ATTR);
    }
    EXPECT_EQ(headless_row_text(24), std::string(80, ' '));
    EXPECT_EQ(headless_attr(40, 24), TITLE_ATTR);
    EXPECT_EQ(con.bottom, 23);  // the console never scrolls the bottom line
}

TEST_F(Frame, ConsoleUnderTheFrameDoesNotScrollTheBottomLine)
{
    // The console window ends at row 23, one above the bottom line.
    draw_frame("T");
    bottom_line(0);
    const std::string bottom = headless_row_text(24);
    con_gotoxy(1, 24);  // last row of the console window
    // One-based row 24 is row 23, the window's last. The line feed scrolls rows 0 to 23 only, so
    // row 24 and its attributes are unchanged.
    lputc('\n');
    EXPECT_EQ(headless_row_text(24), bottom);
    EXPECT_EQ(headless_attr(3, 24), TITLE_ATTR);
}

TEST_F(Frame, LongTitleIsCutAtTheRightEdge)
{
    // Two blanks plus 78 characters fill the 80 columns. The rest of the title is dropped and does
    // not spill into row 1.
    draw_frame(std::string(100, 'T').c_str());
    EXPECT_EQ(headless_row_text(0), "  " + std::string(78, 'T'));
    EXPECT_EQ(headless_row_text(1), repeat(0xB0, 80));
}

TEST_F(Frame, FiftyRowScreen)
{
    ui_bail();
    // On 50 rows the layout follows the height: backdrop through row 48, the key line on row 49,
    // and the console bottom at 48.
    start(50, true);
    EXPECT_EQ(last_row, 49);
    draw_frame("T");
    EXPECT_EQ(headless_row_text(48), repeat(0xB0, 80));
    EXPECT_EQ(headless_row_text(49), std::string(80, ' '));
    EXPECT_EQ(headless_attr(0, 49), TITLE_ATTR);
    EXPECT_EQ(con.bottom, 48);
}

TEST_F(Frame, BottomLineShowsTheKeysOfTheSet)
{
    struct keys_case {
        uint8_t keys;
        const char* text;
    };
    // The entries keep a fixed order, F1, F5, F6, INS, DEL and ESC, whichever bits are set. The
    // line starts with three blanks and is padded to 80 columns (3 + 77).
    const keys_case cases[] = {
        {0, "F1 Help  ESC Exit"},
        {BOTTOM_INS, "F1 Help  INS Add Item  ESC Exit"},
        {BOTTOM_INS | BOTTOM_DEL, "F1 Help  INS Add Item  DEL Delete Item  ESC Exit"},
        {BOTTOM_GET | BOTTOM_PUT, "F1 Help  F5 Get Item  F6 Put Item  ESC Exit"},
        {BOTTOM_INS | BOTTOM_DEL | BOTTOM_GET | BOTTOM_PUT,
         "F1 Help  F5 Get Item  F6 Put Item  INS Add Item  DEL Delete Item  ESC Exit"},
    };
    draw_frame("T");
    for (const keys_case& c : cases) {
        // A longer line drawn before must not show through.
        bottom_line(0x0F);
        bottom_line(c.keys);
        const std::string text = c.text;
        EXPECT_EQ(headless_row_text(24), "   " + text + std::string(77 - text.size(), ' '))
            << "keys " << int(c.keys);
    }
}

TEST_F(Frame, BottomLineColoursKeyNamesAndLabels)
{
    draw_frame("T");
    bottom_line(BOTTOM_DEL);
    const std::string row = headless_row_text(24);
    // Key names blue on cyan, labels black on cyan, the rest of the row too.
    auto attr_at = [&](const char* word) { return headless_attr(int(row.find(word)), 24); };
    EXPECT_EQ(attr_at("F1"), TITLE_ATTR);
    EXPECT_EQ(attr_at("Help"), LABEL_ATTR);
    EXPECT_EQ(attr_at("DEL"), TITLE_ATTR);
    EXPECT_EQ(attr_at("Delete"), LABEL_ATTR);
    EXPECT_EQ(attr_at("ESC"), TITLE_ATTR);
    EXPECT_EQ(attr_at("Exit"), LABEL_ATTR);
    EXPECT_EQ(headless_attr(79, 24), LABEL_ATTR);
    EXPECT_EQ(headless_text(0, 24, 3), "   ");
}

// ---- The clock -------------------------------------------------------------

// Clock tests run in UTC so that the machine's time zone does not matter.
class Clock : public Frame {
protected:
    void SetUp() override
    {
        // tzset makes the C library take up the new TZ before any time is formatted.
        setenv("TZ", "UTC", 1);
        tzset();
        Frame::SetUp();
    }
    // 2026-12-16 (a Wednesday) at hh:mm:ss UTC.
    static time_t at(int hour, int minute, int second = 0)
    {
        return 1797379200 + hour * 3600 + minute * 60 + second;
    }
};

TEST_F(Clock, TwelveHourClockWithAmAndPm)
{
    struct clock_case {
        time_t t;
        const char* text;
    };
    // Hour 0 is shown as 12 am, 12 as 12 pm and 13 as 01 pm. Hours and minutes have two digits. An
    // hour of 24 rolls into the next day.
    const clock_case cases[] = {
        {at(0, 5), "Wed Dec 16 2026 12:05 am"},  {at(9, 7), "Wed Dec 16 2026 09:07 am"},
        {at(11, 59), "Wed Dec 16 2026 11:59 am"}, {at(12, 5), "Wed Dec 16 2026 12:05 pm"},
        {at(13, 0), "Wed Dec 16 2026 01:00 pm"},  {at(23, 59), "Wed Dec 16 2026 11:59 pm"},
        {at(24, 0), "Thu Dec 17 2026 12:00 am"},  {946728000, "Sat Jan 01 2000 12:00 pm"},
    };
    for (const clock_case& c : cases)
        EXPECT_EQ(clock_text(c.t), c.text);
}

TEST_F(Clock, DrawnAtColumn55OfTheTitleLine)
{
    draw_frame("T");
    headless_set_time(at(12, 5, 30));
    // The clock fills 0-based columns 54 to 77, leaving the last two cells of the title row blank.
    clock_refresh();
    EXPECT_EQ(headless_text(54, 0, 26), "Wed Dec 16 2026 12:05 pm  ");
    for (int col = 54; col < 78; col++)
        EXPECT_EQ(headless_attr(col, 0), TITLE_ATTR);
}

TEST_F(Clock, RedrawnOnlyWhenTheMinuteChanges)
{
    draw_frame("T");
    headless_set_time(at(12, 5, 0));
    clock_refresh();
    // The 'X' on the clock's first cell shows whether the next refresh rewrites it.
    screen_put(54, 0, 'X', TITLE_ATTR);  // marks whether the clock was redrawn
    // Same minute, so no redraw.
    headless_set_time(at(12, 5, 59));
    clock_refresh();
    EXPECT_EQ(headless_text(54, 0, 1), "X");
    // A new minute, so the clock is redrawn.
    headless_set_time(at(12, 6, 0));
    clock_refresh();
    EXPECT_EQ(headless_text(54, 0, 24), "Wed Dec 16 2026 12:06 pm");
}

TEST_F(Clock, DrawFrameBringsTheClockBackOnTheNextRefresh)
{
    headless_set_time(at(8, 15));
    clock_refresh();
    // draw_frame overwrites the title row. The next refresh redraws the clock within the same
    // minute.
    draw_frame("T");
    clock_refresh();
    EXPECT_EQ(headless_text(54, 0, 24), "Wed Dec 16 2026 08:15 am");
}

TEST_F(Clock, TitleNamesHelpAndEscWhileTheKeyLineIsNotShown)
{
    draw_frame("T");
    headless_set_time(at(12, 5, 30));
    clock_refresh();
    // A 24-row terminal shows all but the key line: the title names F1 and
    // ESC, in the key line's colours, with the time; back at once on 25 rows.
    headless_resize(24);
    screen_wait_input(0);
    clock_refresh();
    // With the key line off screen, the 26 cells show the F1 and ESC names and labels, then the
    // time without the date.
    EXPECT_EQ(headless_text(54, 0, 26), "F1 Help  ESC Exit 12:05 pm");
    EXPECT_EQ(headless_attr(54, 0), TITLE_ATTR);  // "F1 "
    EXPECT_EQ(headless_attr(57, 0), LABEL_ATTR);  // "Help  "
    EXPECT_EQ(headless_attr(63, 0), TITLE_ATTR);  // "ESC "
    EXPECT_EQ(headless_attr(67, 0), LABEL_ATTR);  // "Exit "
    EXPECT_EQ(headless_attr(72, 0), TITLE_ATTR);  // the time
    headless_set_time(at(12, 6, 0));
    clock_refresh();
    EXPECT_EQ(headless_text(54, 0, 26), "F1 Help  ESC Exit 12:06 pm");
    // Back on 25 rows, the date returns, and column 57 takes TITLE_ATTR again.
    headless_resize(25);
    screen_wait_input(0);
    clock_refresh();
    EXPECT_EQ(headless_text(54, 0, 26), "Wed Dec 16 2026 12:06 pm  ");
    EXPECT_EQ(headless_attr(57, 0), TITLE_ATTR);
}

// ---- The pop-up notice -----------------------------------------------------

TEST_F(Frame, PopupNoticeBoxAndRemoval)
{
    draw_frame("T");
    std::vector<std::string> before;
    for (int row = 0; row < 25; row++)
        before.push_back(headless_row_text(row));

    // The box spans 0-based columns 27 to 52 and rows 11 to 13. The text starts at one-based
    // column 30 + (22 - 19) / 2 = 31, counting within 22 columns. It is drawn blinking (0x9E), and
    // the blanks around it are drawn in 0x1E.
    popup_notice("Reading MAIN.CNF...");  // 19 characters: text from column 32
    EXPECT_EQ(headless_text(27, 11, 26), "\xDA" + repeat(0xC4, 24) + "\xBF");
    EXPECT_EQ(headless_text(27, 12, 26), "\xB3   Reading MAIN.CNF...  \xB3");
    EXPECT_EQ(headless_text(27, 13, 26), "\xC0" + repeat(0xC4, 24) + "\xD9");
    EXPECT_EQ(headless_attr(27, 11), 0x1E);
    EXPECT_EQ(headless_attr(30, 12), 0x1E);  // blank inside the box
    EXPECT_EQ(headless_attr(31, 12), 0x9E);  // text: blinking
    EXPECT_EQ(headless_attr(49, 12), 0x9E);
    EXPECT_EQ(headless_attr(50, 12), 0x1E);
    EXPECT_EQ(headless_text(26, 12, 1), "\xB0");  // nothing outside the box
    // The cells either side of the box still show the backdrop.
    EXPECT_EQ(headless_text(53, 12, 1), "\xB0");

    // A null text removes the box and puts back every row saved under it.
    popup_notice(nullptr);
    for (int row = 0; row < 25; row++)
        EXPECT_EQ(headless_row_text(row), before[size_t(row)]) << "row " << row;
}

TEST_F(Frame, PopupNoticeCentresShortAndCutsLongTexts)
{
    // An empty text still draws the box, with a blank interior.
    popup_notice("");
    EXPECT_EQ(headless_text(27, 12, 26), "\xB3" + std::string(24, ' ') + "\xB3");
    popup_notice("A");  // column 30 + 22 / 2 = 41
    EXPECT_EQ(headless_text(40, 12, 1), "A");
    // A 29-character text is cut to 23 characters after one leading blank.
    popup_notice("12345678901234567890123456789");
    EXPECT_EQ(headless_text(27, 12, 26), "\xB3 12345678901234567890123\xB3");
}

TEST_F(Frame, SecondNoticeRemovedBringsTheFirstBack)
{
    draw_frame("T");
    popup_notice("Reading MAIN.CNF...");
    const std::string first = headless_row_text(12);
    // Each notice saves the screen under it, including an earlier notice, so removing the second
    // shows the first again.
    popup_notice("Reading MSGS.CNF...");
    popup_notice(nullptr);
    EXPECT_EQ(headless_row_text(12), first);
    popup_notice(nullptr);  // nothing saved any more: nothing changes
    EXPECT_EQ(headless_row_text(12), first);
}

// ---- Screen-save slots -----------------------------------------------------

class Slots : public Frame {
protected:
    // Takes a one-based inclusive rectangle, as save_window does, and fills it with ch in 0x4F, so
    // any cell not restored stands out.
    static void scribble(int left, int top, int right, int bottom, char ch)
    {
        for (int row = top - 1; row < bottom; row++)
            for (int col = left - 1; col < right; col++)
                screen_put(col, row, uint8_t(ch), 0x4F);
    }
    static std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        for (int row = 0; row < screen_rows(); row++)
            out.push_back(headless_row_text(row));
        return out;
    }
};

TEST_F(Slots, SaveAndRestoreTheScreenUnderAWindow)
{
    draw_frame("T");
    const auto before = rows();
    // The arguments are the level, then left, top, right and bottom, one-based and inclusive. The
    // slot records the rectangle and slots_in_use counts the filled slots.
    ASSERT_TRUE(save_window(0, 5, 3, 30, 12));
    EXPECT_EQ(slots_in_use, 1);
    EXPECT_EQ(save_slots[0].left, 5);
    EXPECT_EQ(save_slots[0].top, 3);
    EXPECT_EQ(save_slots[0].right, 30);
    EXPECT_EQ(save_slots[0].bottom, 12);
    scribble(5, 3, 30, 12, 'w');
    // Restoring writes the saved cells back, frees the buffer and decrements the count.
    restore_window(0);
    EXPECT_EQ(slots_in_use, 0);
    EXPECT_EQ(save_slots[0].buf, nullptr);
    EXPECT_EQ(rows(), before);
    restore_window(0);  // a free slot: nothing happens
    EXPECT_EQ(slots_in_use, 0);
}

TEST_F(Slots, NestedWindowsCloseInTurn)
{
    draw_frame("T");
    const auto before = rows();
    // Each level has its own slot, so the inner window is restored first, then the outer.
    ASSERT_TRUE(save_window(0, 5, 3, 40, 15));
    scribble(5, 3, 40, 15, 'a');
    const auto with_first = rows();
    ASSERT_TRUE(save_window(1, 20, 8, 60, 20));
    EXPECT_EQ(slots_in_use, 2);
    scribble(20, 8, 60, 20, 'b');
    restore_window(1);
    EXPECT_EQ(rows(), with_first);
    restore_window(0);
    EXPECT_EQ(rows(), before);
}

TEST_F(Slots, SameRectangleKeepsTheSavedScreen)
{
    draw_frame("T");
    const auto before = rows();
    ASSERT_TRUE(save_window(0, 5, 3, 30, 12));
    scribble(5, 3, 30, 12, 'w');  // the window, left on screen inactive
    // Saving the same rectangle at a level already in use keeps the first saved cells, not the
    // scribble now on screen, so the count stays 1.
    ASSERT_TRUE(save_window(0, 5, 3, 30, 12));  // reopened at the same place
    EXPECT_EQ(slots_in_use, 1);
    restore_window(0);
    EXPECT_EQ(rows(), before);
}

TEST_F(Slots, OtherRectangleRestoresTheOldOneFirst)
{
    draw_frame("T");
    const auto before = rows();
    ASSERT_TRUE(save_window(0, 5, 3, 30, 12));
    scribble(5, 3, 30, 12, 'w');
    // A different rectangle first restores the old one, which is why 0-based (4,2) shows the
    // backdrop again. It then saves the new area from the clean screen.
    ASSERT_TRUE(save_window(0, 10, 5, 50, 20));  // the list grew
    EXPECT_EQ(slots_in_use, 1);
    EXPECT_EQ(headless_text(4, 2, 1), "\xB0");  // the old window is gone
    scribble(10, 5, 50, 20, 'v');
    restore_window(0);
    EXPECT_EQ(rows(), before);
}

TEST_F(Slots, LevelsBeyondTheLastSlotShareIt)
{
    // Level 9 is past the last slot, so it uses save_slots[UI_SAVE_SLOTS - 1].
    ASSERT_TRUE(save_window(9, 1, 1, 10, 2));
    EXPECT_NE(save_slots[UI_SAVE_SLOTS - 1].buf, nullptr);
    restore_window(9);
    EXPECT_EQ(save_slots[UI_SAVE_SLOTS - 1].buf, nullptr);
    EXPECT_EQ(slots_in_use, 0);
}

TEST_F(Slots, PartsOffTheScreenAreLeftOut)
{
    draw_frame("T");
    const auto before = rows();
    // The rectangle is cut to column 80 and row 25, and only the on-screen cells are saved.
    ASSERT_TRUE(save_window(0, 70, 20, 90, 30));
    EXPECT_EQ(save_slots[0].right, 80);
    EXPECT_EQ(save_slots[0].bottom, 25);
    scribble(70, 20, 80, 25, 'w');
    restore_window(0);
    EXPECT_EQ(rows(), before);
}

TEST_F(Frame, PaintBackdropCoversTheRectangleOnly)
{
    // One-based columns 5 to 10 and rows 3 to 4 are 0-based columns 4 to 9 and rows 2 to 3. The
    // cells on each side and the row below stay blank.
    paint_backdrop(5, 3, 10, 4);
    EXPECT_EQ(headless_text(3, 2, 8), " " + repeat(0xB0, 6) + " ");
    EXPECT_EQ(headless_attr(4, 2), BACKDROP_ATTR);
    EXPECT_EQ(headless_text(4, 3, 6), repeat(0xB0, 6));
    EXPECT_EQ(headless_text(4, 4, 6), std::string(6, ' '));
    // Cut to one-based columns 75 to 80 and rows 24 to 25.
    paint_backdrop(75, 24, 90, 40);  // cut at the screen's edges
    EXPECT_EQ(headless_text(74, 24, 6), repeat(0xB0, 6));
    // A left edge past the right edge is an empty rectangle and paints nothing.
    paint_backdrop(10, 5, 9, 5);  // empty: nothing
    EXPECT_EQ(headless_text(8, 4, 2), "  ");
}

// ---- Text services ---------------------------------------------------------

TEST(TrimText, CutsAtTabAndDropsTrailingControlsAndBlanks)
{
    struct trim_case {
        const char* in;
        const char* out;
    };
    // The text is cut at the first tab, then trailing blanks and control characters are removed.
    // Leading blanks and the byte 0xB0 stay. trim_text returns the new length.
    const trim_case cases[] = {
        {"abc\tdef  ", "abc"}, {"   ", ""},          {"", ""},
        {"abc \x01\r\n", "abc"}, {"  lead", "  lead"}, {"a\xB0 ", "a\xB0"},
        {"\tall", ""},         {"x y  ", "x y"},
    };
    for (const trim_case& c : cases) {
        // Each input fits in the 32-byte buffer with its terminator.
        char text[32];
        std::strcpy(text, c.in);
        EXPECT_EQ(trim_text(text), int(std::strlen(c.out))) << '"' << c.in << '"';
        EXPECT_STREQ(text, c.out);
    }
}

}  // namespace
