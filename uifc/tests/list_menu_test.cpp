// SPDX-License-Identifier: MIT
// list_menu on the headless screen: geometry, colours, keys, paging with the
// scroll marks, typed search, mouse, save slots and the inactive repaints.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "screen/headless.h"
#include "uifc/list_menu.h"
#include "uifc/uifc.h"

namespace {

// Colours of a colour screen.
constexpr uint8_t A_FRAME = 0x1E;     // yellow on blue
constexpr uint8_t A_TEXT = 0x1F;      // white on blue
constexpr uint8_t A_HIGH = 0x71;      // blue on light grey
constexpr uint8_t A_INACTIVE = 0x3F;  // white on cyan
constexpr uint8_t A_MARKED = 0x3E;    // yellow on cyan
constexpr uint8_t A_SHADOW = 0x08;

constexpr uint8_t BACKDROP_CH = 0xB0;
constexpr uint8_t MORE_ABOVE = 0x1E;
constexpr uint8_t MORE_BELOW = 0x1F;

// An item list terminated by an empty text, as list_menu takes it.
struct item_list {
    std::vector<std::string> texts;
    std::vector<const char*> ptrs;
    explicit item_list(std::vector<std::string> t) : texts(std::move(t))
    {
        for (const std::string& s : texts)
            ptrs.push_back(s.c_str());
        ptrs.push_back("");
    }
    const char* const* get() const { return ptrs.data(); }
};

item_list numbered(int n)
{
    std::vector<std::string> t;
    for (int i = 0; i < n; ++i) {
        char buf[16];
        snprintf(buf, sizeof buf, "Item %03d", i);
        t.push_back(buf);
    }
    return item_list(t);
}

class ListMenuTest : public ::testing::Test {
protected:
    bool started = false;
    void start(int rows = 25, bool colour = true, bool mouse = true)
    {
        if (started)
            ui_bail();  // frees the save slots
        started = true;
        headless_start(rows, colour);
        headless_set_mouse_present(mouse);
        ui_init();
        draw_frame("Test Frame");
        changes = 0;
        window_level = 0;
        help_text = "A help text";
    }
    void SetUp() override { start(); }
    void TearDown() override
    {
        ui_bail();
        help_text = nullptr;
        changes = 0;
        show_free_memory = false;
    }

    // A window at left 0, top 0 has its corner at 0-based column 4, row 2;
    // item row r is screen row 5 + r, the text starts at column 7, the scroll
    // marks are in column 5.
    static constexpr int COL0 = 4, ROW0 = 2, TEXT_COL = 7, MARK_COL = 5, ITEM_ROW0 = 5;

    int run(int mode, const item_list& items, int* cur, int* bar = nullptr, const char* title = "Menu",
            int width = 0, int left = 0, int top = 0)
    {
        return list_menu(mode, left, top, width, cur, bar, title, items.get());
    }
};

// Characters and attributes of rows 1-23.
std::string work_area()
{
    std::string out;
    for (int row = 1; row <= 23; ++row)
        for (int col = 0; col < 80; ++col) {
            out += headless_text(col, row, 1);
            out += char(headless_attr(col, row));
        }
    return out;
}

// Where the top-right corner ╗ of a window starting at column COL0 is.
int window_width(int row = 2, int col0 = 4)
{
    for (int c = col0 + 1; c < 80; ++c)
        if (uint8_t(headless_text(c, row, 1)[0]) == 0xBB)
            return c - col0 + 1;
    return -1;
}

TEST_F(ListMenuTest, DrawsFrameTitleItemsAndColours)
{
    start(25, true, false);
    item_list items({"First", "Second", "Third"});
    int cur = 1;
    headless_key(KEY_ESC_CODE);
    EXPECT_EQ(run(0, items, &cur), -1);

    // Automatic width: title "Menu" + 6 = 10, longest item "Second" + 5 = 11.
    const int w = 11;
    EXPECT_EQ(window_width(), w);
    EXPECT_EQ(headless_text(COL0, ROW0, w), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
    // Title centred: (11 - 4 - 1) / 2 = 3 blanks.
    EXPECT_EQ(headless_text(COL0, ROW0 + 1, w), "\xBA   Menu  \xBA");
    EXPECT_EQ(headless_text(COL0, ROW0 + 2, w), "\xCC\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB9");
    EXPECT_EQ(headless_text(COL0, ITEM_ROW0, w), "\xBA \xB3" "First  \xBA");
    EXPECT_EQ(headless_text(COL0, ITEM_ROW0 + 1, w), "\xBA \xB3" "Second \xBA");
    EXPECT_EQ(headless_text(COL0, ITEM_ROW0 + 2, w), "\xBA \xB3" "Third  \xBA");
    EXPECT_EQ(headless_text(COL0, ITEM_ROW0 + 3, w), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");

    EXPECT_EQ(headless_attr(COL0, ROW0), A_FRAME);
    EXPECT_EQ(headless_attr(COL0 + 4, ROW0 + 1), A_FRAME);  // title
    EXPECT_EQ(headless_attr(MARK_COL, ITEM_ROW0), A_FRAME);
    EXPECT_EQ(headless_attr(MARK_COL + 1, ITEM_ROW0), A_TEXT);  // │
    for (int i = 0; i < w - 4; ++i) {
        EXPECT_EQ(headless_attr(TEXT_COL + i, ITEM_ROW0), A_TEXT);
        EXPECT_EQ(headless_attr(TEXT_COL + i, ITEM_ROW0 + 1), A_HIGH);  // the whole bar
    }
    // Shadow: two columns at the right, one row below, characters kept.
    for (int row = ROW0 + 1; row <= ROW0 + 6; ++row) {
        EXPECT_EQ(headless_attr(COL0 + w, row), A_SHADOW);
        EXPECT_EQ(headless_attr(COL0 + w + 1, row), A_SHADOW);
    }
    EXPECT_NE(headless_attr(COL0 + w, ROW0), A_SHADOW);
    for (int col = COL0 + 2; col <= COL0 + w + 1; ++col)
        EXPECT_EQ(headless_attr(col, ROW0 + 7), A_SHADOW);
    EXPECT_EQ(uint8_t(headless_text(COL0 + 2, ROW0 + 7, 1)[0]), BACKDROP_CH);
    EXPECT_NE(headless_attr(COL0 + 1, ROW0 + 7), A_SHADOW);
}

TEST_F(ListMenuTest, MonochromeHasNoShadowAndMonochromeColours)
{
    start(25, false);
    item_list items({"One", "Two"});
    int cur = 0;
    headless_key(KEY_ESC_CODE);
    run(0, items, &cur, nullptr, "Mono");
    const int w = window_width();
    EXPECT_EQ(headless_attr(COL0, ROW0), 0x0F);
    EXPECT_EQ(headless_attr(TEXT_COL, ITEM_ROW0), 0x70);      // highlight: black on grey
    EXPECT_EQ(headless_attr(TEXT_COL, ITEM_ROW0 + 1), 0x07);  // text
    EXPECT_NE(headless_attr(COL0 + w, ROW0 + 1), A_SHADOW);
    EXPECT_NE(headless_attr(COL0 + 3, ROW0 + 6), A_SHADOW);
}

TEST_F(ListMenuTest, MouseMarksInTopBorder)
{
    item_list items({"Alpha"});
    int cur = 0;
    headless_key(KEY_ESC_CODE);
    run(0, items, &cur, nullptr, "Marks");
    EXPECT_EQ(headless_text(COL0, ROW0, 8), "\xC9[\xFE][?]\xCD");
    EXPECT_EQ(headless_attr(COL0 + 1, ROW0), A_FRAME);
    EXPECT_EQ(headless_attr(COL0 + 2, ROW0), A_TEXT);
    EXPECT_EQ(headless_attr(COL0 + 5, ROW0), A_TEXT);
    EXPECT_EQ(headless_attr(COL0 + 6, ROW0), A_FRAME);
}

TEST_F(ListMenuTest, EmptyList)
{
    item_list items({});
    int cur = 0;
    // Enter and the arrows do nothing; Del, F5 and F6 have no item to act on.
    for (uint16_t k : {KEY_ENTER_CODE, KEY_DOWN_CODE, KEY_UP_CODE, KEY_HOME_CODE, KEY_END_CODE,
                       KEY_DEL_CODE, KEY_F5, KEY_F6})
        headless_key(k);
    headless_type("a1");
    headless_key(KEY_INS_CODE);
    const int all = UI_ALLOW_INSERT | UI_ALLOW_DELETE | UI_ALLOW_GET | UI_ALLOW_PUT;
    EXPECT_EQ(run(all, items, &cur, nullptr, "Empty"), RET_INSERT);
    EXPECT_EQ(headless_pending(), 0u);
    // Four rows: top border, title, separator, bottom border.
    EXPECT_EQ(uint8_t(headless_text(COL0, ROW0 + 3, 1)[0]), 0xC8);

    headless_key(KEY_ESC_CODE);
    EXPECT_EQ(run(all, items, &cur, nullptr, "Empty"), -1);
}

TEST_F(ListMenuTest, AppendLine)
{
    item_list items({"A", "B", "C"});
    const int mode = UI_APPEND_LINE | UI_ALLOW_INSERT | UI_ALLOW_DELETE | UI_ALLOW_GET | UI_ALLOW_PUT;
    int cur = 0;
    headless_key(KEY_END_CODE);
    // Enter, Del, F5 and F6 are ignored on the blank line; Ins works there.
    for (uint16_t k : {KEY_ENTER_CODE, KEY_DEL_CODE, KEY_F5, KEY_F6, KEY_INS_CODE})
        headless_key(k);
    EXPECT_EQ(run(mode, items, &cur, nullptr, "Append"), 3 + RET_INSERT);
    EXPECT_EQ(cur, 3);
    // Four item rows, the last blank, highlighted.
    EXPECT_EQ(uint8_t(headless_text(COL0, ITEM_ROW0 + 4, 1)[0]), 0xC8);
    EXPECT_EQ(headless_text(TEXT_COL, ITEM_ROW0 + 3, 1), " ");
    EXPECT_EQ(headless_attr(TEXT_COL, ITEM_ROW0 + 3), A_HIGH);

    // The other keys work on a real item.
    struct {
        uint16_t key;
        int result;
    } cases[] = {{KEY_ENTER_CODE, 1}, {KEY_DEL_CODE, 1 + RET_DELETE}, {KEY_F5, 1 + RET_GET},
                 {KEY_F6, 1 + RET_PUT}, {KEY_INS_CODE, 1 + RET_INSERT}};
    for (const auto& c : cases) {
        cur = 1;
        headless_key(c.key);
        EXPECT_EQ(run(mode, items, &cur, nullptr, "Append"), c.result) << std::hex << c.key;
        EXPECT_EQ(RET_INDEX_MASK & c.result, 1);
    }
}

TEST_F(ListMenuTest, AppendLineOnlyItemOfEmptyList)
{
    item_list items({});
    int cur = 0;
    headless_key(KEY_ENTER_CODE);
    headless_key(KEY_INS_CODE);
    EXPECT_EQ(run(UI_APPEND_LINE | UI_ALLOW_INSERT, items, &cur), RET_INSERT);
}

TEST_F(ListMenuTest, FiveHundredItemsGetNoAppendLineAndMoreAreIgnored)
{
    item_list items = numbered(501);
    int cur = 0;
    headless_key(KEY_END_CODE);
    headless_key(KEY_DOWN_CODE);  // wraps: no blank line after item 499
    headless_key(KEY_UP_CODE);
    headless_key(KEY_INS_CODE);
    EXPECT_EQ(run(UI_APPEND_LINE | UI_ALLOW_INSERT, items, &cur), 499 + RET_INSERT);
    // The last row shows item 499 with no ▼ below it.
    EXPECT_EQ(headless_text(TEXT_COL, ITEM_ROW0 + 16, 8), "Item 499");
    EXPECT_EQ(headless_text(MARK_COL, ITEM_ROW0 + 16, 1), " ");
    EXPECT_EQ(uint8_t(headless_text(MARK_COL, ITEM_ROW0, 1)[0]), MORE_ABOVE);
}

TEST_F(ListMenuTest, Width)
{
    struct {
        std::vector<std::string> items;
        const char* title;
        int width;
        int expected;
    } cases[] = {
        {{"Hello World"}, "Title", 0, 16},          // longest item + 5
        {{"ab"}, "Title", 0, 11},                   // title + 6
        {{"abc     ", "ab\x01\x02  "}, "T", 0, 8},  // trailing blanks and controls do not count
        {{"Hello World"}, "Title", 10, 16},         // too narrow for the title: automatic
        {{"Hello World"}, "Title", 30, 30},         // wide enough: as given, even wider than needed
        {{"ab"}, "Title", 11, 11},
        {{std::string(74, 'x')}, "Title", 0, 72},   // capped
        {{"ab"}, "Title", 90, 72},
    };
    for (const auto& c : cases) {
        start();
        item_list items(c.items);
        int cur = 0;
        headless_key(KEY_ESC_CODE);
        run(UI_BACKDROP, items, &cur, nullptr, c.title, c.width);
        EXPECT_EQ(window_width(), c.expected) << c.title << " " << c.width;
    }
    // An item longer than the window is cut; the items are not modified.
    item_list items({"abc   "});
    int cur = 0;
    headless_key(KEY_ESC_CODE);
    run(0, items, &cur, nullptr, "T", 0);
    EXPECT_EQ(items.texts[0], "abc   ");
}

TEST_F(ListMenuTest, Placement)
{
    item_list items({"x"});  // width 10 with the title "Placed", height 5
    struct {
        int mode, left, top;
        int col0, row0;  // 0-based corner
    } cases[] = {
        {0, 3, 2, 7, 4},
        {UI_CENTER_X, 3, 0, 36 - 12 / 2 + 4, 2},
        {UI_CENTER_Y, 0, 9, 4, 24 / 2 - 5 / 2 - 2 + 2},
        {UI_RIGHT_ALIGN, 2, 0, 72 - 12 - 2 + 4, 2},
        {UI_BOTTOM_ALIGN, 0, 1, 4, 24 - 5 - 3 - 1 + 2},
        {UI_CENTER_X | UI_RIGHT_ALIGN, 2, 0, 36 - 6 + 4, 2},  // centring wins
    };
    for (const auto& c : cases) {
        start();
        int cur = 0;
        headless_key(KEY_ESC_CODE);
        run(c.mode, items, &cur, nullptr, "Placed", 0, c.left, c.top);
        EXPECT_EQ(uint8_t(headless_text(c.col0, c.row0, 1)[0]), 0xC9) << c.mode << "\n" << headless_dump();
        EXPECT_EQ(window_width(c.row0, c.col0), 12);
        EXPECT_EQ(uint8_t(headless_text(c.col0, c.row0 + 4, 1)[0]), 0xC8);
    }
}

TEST_F(ListMenuTest, FiftyRowScreenShowsMoreRows)
{
    start(50);
    item_list items = numbered(100);
    int cur = 0;
    headless_key(KEY_ESC_CODE);
    run(0, items, &cur);
    // Height = last_row - 3 = 46: 42 item rows.
    EXPECT_EQ(headless_text(TEXT_COL, ITEM_ROW0 + 41, 8), "Item 041");
    EXPECT_EQ(uint8_t(headless_text(COL0, ITEM_ROW0 + 42, 1)[0]), 0xC8);
    EXPECT_EQ(uint8_t(headless_text(MARK_COL, ITEM_ROW0 + 41, 1)[0]), MORE_BELOW);
}

// ---- Moving and paging --------------------------------------------------------

// Which item each row of a 17-row page shows, and where the highlight is.
void expect_page(int first, int highlighted, bool above, bool below)
{
    for (int r = 0; r < 17; ++r) {
        char buf[16];
        snprintf(buf, sizeof buf, "Item %03d", first + r);
        EXPECT_EQ(headless_text(7, 5 + r, 8), buf) << "row " << r << "\n" << headless_dump();
        EXPECT_EQ(headless_attr(7, 5 + r), first + r == highlighted ? A_HIGH : A_TEXT) << "row " << r;
        EXPECT_EQ(headless_attr(7 + 8, 5 + r), first + r == highlighted ? A_HIGH : A_TEXT) << "row " << r;
    }
    EXPECT_EQ(uint8_t(headless_text(5, 5, 1)[0]), above ? MORE_ABOVE : ' ');
    EXPECT_EQ(headless_attr(5, 5), above ? A_TEXT : A_FRAME);
    EXPECT_EQ(uint8_t(headless_text(5, 21, 1)[0]), below ? MORE_BELOW : ' ');
    EXPECT_EQ(headless_attr(5, 21), below ? A_TEXT : A_FRAME);
}

TEST_F(ListMenuTest, PagingWithScrollMarks)
{
    item_list items = numbered(30);  // 17 rows fit on a 25-row screen
    struct step {
        std::vector<uint16_t> keys;
        int cur, bar, first;
        bool above, below;
    } steps[] = {
        {{}, 0, 0, 0, false, true},
        {{KEY_UP_CODE}, 29, 16, 13, true, false},            // wrap to the last page
        {{KEY_DOWN_CODE}, 0, 0, 0, false, true},             // wrap to the first page
        {std::vector<uint16_t>(16, KEY_DOWN_CODE), 16, 16, 0, false, true},
        {{KEY_DOWN_CODE}, 17, 16, 1, true, true},            // scrolls by one line
        {{KEY_DOWN_CODE}, 18, 16, 2, true, true},
        {std::vector<uint16_t>(16, KEY_UP_CODE), 2, 0, 2, true, true},
        {{KEY_UP_CODE}, 1, 0, 1, true, true},
        {{KEY_UP_CODE}, 0, 0, 0, false, true},               // ▲ goes with item 0 back on top
        {{KEY_END_CODE}, 29, 16, 13, true, false},
        {{KEY_UP_CODE, KEY_UP_CODE}, 27, 14, 13, true, false},
        {{KEY_HOME_CODE}, 0, 0, 0, false, true},
        {{KEY_END_CODE, KEY_DOWN_CODE}, 0, 0, 0, false, true},
    };
    int cur = 0, bar = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const step& s = steps[i];
        for (uint16_t k : s.keys)
            headless_key(k);
        headless_key(KEY_ESC_CODE);
        EXPECT_EQ(run(0, items, &cur, &bar), -1);
        EXPECT_EQ(cur, s.cur) << "step " << i;
        EXPECT_EQ(bar, s.bar) << "step " << i;
        expect_page(s.first, s.cur, s.above, s.below);
        // Reopened with cur and bar, the list shows the same page.
        headless_key(KEY_ESC_CODE);
        run(0, items, &cur, &bar);
        EXPECT_EQ(cur, s.cur) << "reopen " << i;
        expect_page(s.first, s.cur, s.above, s.below);
    }
}

TEST_F(ListMenuTest, OpeningPositions)
{
    item_list items = numbered(30);
    struct {
        int cur_in, bar_in;
        bool with_bar;
        int cur, first;
    } cases[] = {
        {99, 0, false, 16, 0},  // beyond the count: last item, then onto the first page
        {25, 0, false, 16, 0},  // without bar the list opens unscrolled
        {3, 1, true, 3, 2},
        {29, 0, true, 29, 13},  // the last item goes to the last row
        {25, 5, true, 25, 13},  // no blank rows: the page is pulled up, item 25 stays highlighted
        {5, 9, true, 9, 0},     // cur is not above the bar row
        {10, -3, true, 10, 10},
    };
    for (const auto& c : cases) {
        int cur = c.cur_in, bar = c.bar_in;
        headless_key(KEY_ESC_CODE);
        run(0, items, &cur, c.with_bar ? &bar : nullptr);
        EXPECT_EQ(cur, c.cur) << c.cur_in << "," << c.bar_in;
        if (c.with_bar) {
            EXPECT_EQ(bar, c.cur - c.first);
        }
        expect_page(c.first, c.cur, c.first > 0, c.first + 17 < 30);
    }
    // A short list: cur beyond the count opens on the last item.
    item_list few({"a", "b", "c"});
    int cur = 7;
    headless_key(KEY_ENTER_CODE);
    EXPECT_EQ(run(0, few, &cur), 2);
}

TEST_F(ListMenuTest, ShortListDoesNotScroll)
{
    item_list items({"a", "b", "c"});
    int cur = 0, bar = 0;
    headless_key(KEY_UP_CODE);
    headless_key(KEY_ESC_CODE);
    run(0, items, &cur, &bar);
    EXPECT_EQ(cur, 2);
    EXPECT_EQ(bar, 2);
    EXPECT_EQ(headless_text(TEXT_COL, ITEM_ROW0, 1), "a");
    EXPECT_EQ(headless_attr(TEXT_COL, ITEM_ROW0 + 2), A_HIGH);
    EXPECT_EQ(headless_attr(TEXT_COL, ITEM_ROW0), A_TEXT);
    EXPECT_EQ(headless_text(MARK_COL, ITEM_ROW0, 1), " ");
    EXPECT_EQ(headless_text(MARK_COL, ITEM_ROW0 + 2, 1), " ");
}

TEST_F(ListMenuTest, UnusedKeysAreIgnored)
{
    item_list items = numbered(30);
    int cur = 4;
    for (uint16_t k : std::initializer_list<uint16_t>{KEY_PGDN_CODE, KEY_PGUP_CODE, KEY_F2, KEY_F10, KEY_LEFT_CODE, KEY_RIGHT_CODE,
                       KEY_TAB_CODE, KEY_BS_CODE, uint16_t(0x0C21) /* ! */, KEY_INS_CODE, KEY_DEL_CODE,
                       KEY_F5, KEY_F6, uint16_t(0xFF00)})
        headless_key(k);
    headless_key(KEY_ENTER_CODE);
    EXPECT_EQ(run(0, items, &cur), 4);
    EXPECT_EQ(headless_pending(), 0u);
}

// ---- Typed search ---------------------------------------------------------------

TEST_F(ListMenuTest, TypedSearchOrder)
{
    item_list items({"Apple", "Cat", "Cow", "Crab", "Cod", "Banana", "Avocado"});
    struct {
        int start;
        std::vector<uint16_t> keys;  // keys typed in one call
        int cur;
    } cases[] = {
        {0, {'c'}, 1},
        {0, {'c', 'o'}, 2},             // the text grows while it matches
        {0, {'c', 'o', 'd'}, 4},
        {0, {'c', 'o', 'd', 'x'}, 4},   // no match: stays
        {0, {'c', 'o', 'd', 'x', 'r'}, 3},  // the failed search started over: 'r' second in "Crab"
        {0, {'C', 'O'}, 2},             // case does not matter
        {1, {'c'}, 2},                  // starts after the current item
        {4, {'c'}, 1},                  // and wraps
        {0, {'a'}, 6},                  // the current item is never a match
        {6, {'a'}, 0},
        // "aa" matches nowhere: the second pass looks for 'a' alone at
        // position 0, starting after the item the first 'a' found
        {0, {'a', 'a'}, 0},
        {6, {'a', 'a'}, 6},
        {0, {'a', 'a', 'a'}, 6},
        {0, {'n'}, 5},                  // nothing starts with n: 'n' third in "Banana"
        {1, {'o'}, 2},                  // 'o' second in "Cow", searched from after "Cat"
        {0, {'c', KEY_DOWN_CODE, 'a'}, 6},  // a cursor key ends the text: 'a' alone, not "ca"
        {0, {'z'}, 0},
        {0, {'1'}, 0},
    };
    for (const auto& c : cases) {
        int cur = c.start;
        for (uint16_t k : c.keys)
            headless_key(k < 0x100 ? uint16_t(k) : k);
        headless_key(KEY_ENTER_CODE);
        std::string keys;
        for (uint16_t k : c.keys)
            keys += k < 0x100 ? std::string(1, char(k)) : std::string("<key>");
        EXPECT_EQ(run(0, items, &cur), c.cur) << "from " << c.start << " typing " << keys;
    }
}

TEST_F(ListMenuTest, TypedSearchDigitsAndScrolling)
{
    std::vector<std::string> t;
    for (int i = 0; i < 40; ++i)
        t.push_back("Line " + std::to_string(i));
    t.push_back("Zebra");
    t.push_back("Yak");
    item_list items(t);
    int cur = 0, bar = 0;
    // A match below the window is shown on the last row.
    headless_type("z");
    headless_key(KEY_ESC_CODE);
    run(0, items, &cur, &bar);
    EXPECT_EQ(cur, 40);
    EXPECT_EQ(bar, 16);
    EXPECT_EQ(headless_text(TEXT_COL, ITEM_ROW0 + 16, 5), "Zebra");
    EXPECT_EQ(headless_attr(TEXT_COL, ITEM_ROW0 + 16), A_HIGH);
    // A match above the window is shown on the first row.
    headless_type("l");  // "Line 0" is the next item starting with l after the wrap
    headless_key(KEY_ESC_CODE);
    run(0, items, &cur, &bar);
    EXPECT_EQ(cur, 0);
    EXPECT_EQ(bar, 0);
    // Digits search too: "l" finds "Line 1", "l3" matches nowhere, so the
    // second pass looks for '3' alone and finds it at position 5.
    headless_type("l3");
    headless_key(KEY_ESC_CODE);
    run(0, items, &cur, &bar);
    EXPECT_EQ(cur, 3) << "first item with a 3 (the search reached position 5)";
    headless_type("1");
    headless_key(KEY_ESC_CODE);
    run(0, items, &cur, &bar);
    EXPECT_EQ(cur, 10) << "the next '1' at position 5 after item 3";
}

TEST_F(ListMenuTest, TypedSearchLooksAsDeepAsTheLongestItemOffThePage)
{
    // Every item on the first page is two characters long; the only 'q' is
    // at position 7 of an item below the window. The search still finds it,
    // whichever page was on screen when the list opened.
    std::vector<std::string> t(30, "Ab");
    t[25] = "Abcdefgq";
    item_list items(t);
    for (int start_cur : {0, 29}) {
        int cur = start_cur, bar = start_cur == 0 ? 0 : 16;
        headless_type("q");
        headless_key(KEY_ENTER_CODE);
        EXPECT_EQ(run(0, items, &cur, &bar), 25) << "from " << start_cur;
    }
}

// ---- Leaving -------------------------------------------------------------------

TEST_F(ListMenuTest, SaveUnderRestoresTheScreen)
{
    // The work area (the title line gets the clock, the bottom line the keys).
    const std::string before = work_area();
    item_list items({"One", "Two"});
    int cur = 0;
    headless_key(KEY_DOWN_CODE);
    headless_key(KEY_ENTER_CODE);
    EXPECT_EQ(run(UI_SAVE_UNDER, items, &cur), 1);
    EXPECT_EQ(slots_in_use, 0);
    EXPECT_EQ(work_area(), before);

    headless_key(KEY_ESC_CODE);
    EXPECT_EQ(run(UI_SAVE_UNDER, items, &cur), -1);
    EXPECT_EQ(slots_in_use, 0);
    EXPECT_EQ(work_area(), before);
}

TEST_F(ListMenuTest, StayOpenMarksTheChosenItemAndKeepsTheSlot)
{
    item_list items({"One", "Two", "Three"});
    int cur = 0;
    headless_key(KEY_DOWN_CODE);
    headless_key(KEY_ENTER_CODE);
    EXPECT_EQ(run(UI_SAVE_UNDER | UI_STAY_OPEN, items, &cur), 1);
    EXPECT_EQ(slots_in_use, 1);
    const int w = window_width();
    for (int row = ROW0; row <= ROW0 + 6; ++row)
        for (int col = COL0; col < COL0 + w; ++col) {
            const bool marked = row == ITEM_ROW0 + 1 && col >= TEXT_COL && col < COL0 + w - 1;
            EXPECT_EQ(headless_attr(col, row), marked ? A_MARKED : A_INACTIVE) << col << "," << row;
        }
    EXPECT_EQ(headless_text(TEXT_COL, ITEM_ROW0 + 1, 3), "Two");

    // A sub-menu one level up, then the same list again at its level: the
    // saved screen is kept, and closing it brings back the frame.
    window_level = 1;
    item_list sub({"Sub"});
    int sub_cur = 0;
    headless_key(KEY_ESC_CODE);
    EXPECT_EQ(run(UI_SAVE_UNDER, sub, &sub_cur, nullptr, "Sub", 0, 10, 4), -1);
    EXPECT_EQ(slots_in_use, 1);
    window_level = 0;
    headless_key(KEY_ESC_CODE);
    EXPECT_EQ(run(UI_SAVE_UNDER | UI_STAY_OPEN, items, &cur), -1);
    EXPECT_EQ(slots_in_use, 0);
    EXPECT_EQ(uint8_t(headless_text(COL0, ROW0, 1)[0]), BACKDROP_CH);
}

TEST_F(ListMenuTest, CtrlCLeavesAsEscDoes)
{
    // Ctrl-C as the terminal reports it (its US scan code) and as a bare
    // control character: both are ESC, with the window kept or removed alike.
    item_list items({"One", "Two"});
    for (const uint16_t ctrl_c : {uint16_t(0x2E03), uint16_t(0x0003)}) {
        for (const int changed : {0, 1}) {
            start();
            changes = uint8_t(changed);
            int cur = 1;
            headless_key(ctrl_c);
            EXPECT_EQ(run(UI_KEEP_IF_CHANGED, items, &cur), -1) << ctrl_c;
            EXPECT_EQ(cur, 1);
            EXPECT_EQ(changes, changed) << "Ctrl-C answers nothing itself";
        }
    }
}

TEST_F(ListMenuTest, EscapeKeepsOrRemovesTheWindow)
{
    item_list items({"One", "Two"});
    struct {
        int mode;
        int changed;
        bool stays;  // left on screen, inactive
        int slots;
    } cases[] = {
        {UI_KEEP_IF_CHANGED, 1, true, 0},
        {UI_KEEP_IF_CHANGED | UI_SAVE_UNDER, 1, false, 0},
        {UI_KEEP_IF_CHANGED | UI_SAVE_UNDER, 0, false, 0},
        {UI_KEEP_ON_ESC | UI_SAVE_UNDER, 0, true, 1},
        {UI_KEEP_ON_ESC, 0, true, 0},
        {UI_SAVE_UNDER, 1, false, 0},
    };
    for (const auto& c : cases) {
        start();
        changes = uint8_t(c.changed);
        int cur = 1;
        headless_key(KEY_ESC_CODE);
        EXPECT_EQ(run(c.mode, items, &cur), -1);
        EXPECT_EQ(slots_in_use, c.slots) << c.mode;
        if (c.stays) {
            EXPECT_EQ(uint8_t(headless_text(COL0, ROW0, 1)[0]), 0xC9) << c.mode;
            EXPECT_EQ(headless_attr(COL0, ROW0), A_INACTIVE);
            EXPECT_EQ(headless_attr(TEXT_COL, ITEM_ROW0 + 1), A_INACTIVE) << "no item is marked";
        } else {
            EXPECT_EQ(uint8_t(headless_text(COL0, ROW0, 1)[0]), BACKDROP_CH) << c.mode;
        }
        EXPECT_EQ(changes, c.changed) << "list_menu does not touch changes";
    }
    // Without save-under or a keep flag the window stays as it was drawn, for
    // the caller to draw over.
    start();
    int cur = 0;
    headless_key(KEY_ESC_CODE);
    run(UI_KEEP_IF_CHANGED, items, &cur);
    EXPECT_EQ(headless_attr(COL0, ROW0), A_FRAME);
}

TEST_F(ListMenuTest, InsertAndDeleteRepaintInactiveWhenAsked)
{
    item_list items({"One", "Two"});
    struct {
        int mode;
        uint16_t key;
        int result;
        bool inactive;
    } cases[] = {
        {UI_ALLOW_INSERT | UI_INACTIVE_ON_INSERT, KEY_INS_CODE, 1 + RET_INSERT, true},
        {UI_ALLOW_INSERT, KEY_INS_CODE, 1 + RET_INSERT, false},
        {UI_ALLOW_DELETE | UI_INACTIVE_ON_DELETE, KEY_DEL_CODE, 1 + RET_DELETE, true},
        {UI_ALLOW_DELETE | UI_INACTIVE_ON_INSERT, KEY_DEL_CODE, 1 + RET_DELETE, false},
        {UI_ALLOW_GET | UI_INACTIVE_ON_INSERT | UI_INACTIVE_ON_DELETE, KEY_F5, 1 + RET_GET, false},
        {UI_ALLOW_PUT | UI_INACTIVE_ON_INSERT | UI_INACTIVE_ON_DELETE, KEY_F6, 1 + RET_PUT, false},
    };
    for (const auto& c : cases) {
        start();
        int cur = 1;
        headless_key(c.key);
        EXPECT_EQ(run(c.mode | UI_SAVE_UNDER, items, &cur), c.result);
        EXPECT_EQ(slots_in_use, 1) << "the slot stays in use";
        EXPECT_EQ(headless_attr(COL0, ROW0), c.inactive ? A_INACTIVE : A_FRAME) << c.mode;
        EXPECT_EQ(headless_attr(TEXT_COL, ITEM_ROW0 + 1), c.inactive ? A_MARKED : A_HIGH) << c.mode;
        restore_window(0);
    }
}

TEST_F(ListMenuTest, BottomLineShowsTheAllowedKeys)
{
    item_list items({"One"});
    int cur = 0;
    headless_key(KEY_ESC_CODE);
    run(UI_ALLOW_INSERT | UI_ALLOW_GET, items, &cur);
    const std::string line = headless_row_text(24);
    EXPECT_NE(line.find("INS Add Item"), std::string::npos) << line;
    EXPECT_NE(line.find("F5 Get Item"), std::string::npos) << line;
    EXPECT_EQ(line.find("DEL"), std::string::npos) << line;
    EXPECT_EQ(line.find("F6"), std::string::npos) << line;
}

TEST_F(ListMenuTest, BackdropHidesOtherWindows)
{
    item_list big({"A much longer item line here", "B"});
    int cur = 0;
    headless_key(KEY_ESC_CODE);
    run(0, big, &cur, nullptr, "Big", 0, 0, 0);
    item_list small({"x"});
    headless_key(KEY_ESC_CODE);
    run(UI_BACKDROP, small, &cur, nullptr, "Small", 0, 20, 4);
    // Every cell of the big window outside the small one is backdrop again.
    for (int row = 2; row <= 7; ++row)
        for (int col = 4; col < 36; ++col)
            if (row < 6 || col < 24) {
                EXPECT_EQ(uint8_t(headless_text(col, row, 1)[0]), BACKDROP_CH) << col << "," << row;
            }
}

TEST_F(ListMenuTest, FreeMemoryReplacesTheClock)
{
    show_free_memory = true;
    item_list items({"One"});
    int cur = 0;
    headless_key(KEY_ESC_CODE);
    run(0, items, &cur);
    const std::string text = headless_text(57, 0, 23);
    EXPECT_NE(text.find(" bytes free"), std::string::npos) << text;
    EXPECT_EQ(headless_attr(60, 0), 0x31);
}

TEST_F(ListMenuTest, SevenNestedLevels)
{
    // Level 6 still works (the last slot); the bell there only warns.
    item_list items({"One"});
    for (int level = 0; level <= 6; ++level) {
        window_level = uint8_t(level);
        int cur = 0;
        headless_key(KEY_ESC_CODE);
        EXPECT_EQ(run(UI_SAVE_UNDER | UI_KEEP_ON_ESC, items, &cur, nullptr, "Level", 0, level, level), -1);
        EXPECT_EQ(slots_in_use, level + 1);
    }
    for (int level = 6; level >= 0; --level)
        restore_window(level);
    EXPECT_EQ(slots_in_use, 0);
}

// ---- Mouse ----------------------------------------------------------------------

TEST_F(ListMenuTest, MouseReleases)
{
    item_list items = numbered(5);
    struct {
        int button, col, row;
        int result;
    } cases[] = {
        {0, 10, ITEM_ROW0 + 2, 2},  // on an item: selects it
        {0, 10, ROW0 + 1, -1},      // on the title: ESC
        {0, 5, ROW0, -1},           // on [■]
        {0, 40, 15, -1},            // outside
        {1, 10, ITEM_ROW0 + 2, -1}, // right button: ESC
    };
    for (const auto& c : cases) {
        int cur = 0;
        headless_mouse_release(c.button, c.col, c.row);
        EXPECT_EQ(run(UI_SAVE_UNDER, items, &cur), c.result) << c.button << " " << c.col << "," << c.row;
        EXPECT_EQ(slots_in_use, 0);
    }
}

TEST_F(ListMenuTest, MouseDragMovesTheHighlight)
{
    item_list items = numbered(5);
    int cur = 0;
    headless_mouse_move(12, ITEM_ROW0 + 3, true);
    headless_mouse_move(12, ITEM_ROW0 + 1, true);
    headless_mouse_move(12, ITEM_ROW0 + 1, false);
    headless_key(KEY_ENTER_CODE);
    EXPECT_EQ(run(0, items, &cur), 1);
    EXPECT_EQ(headless_attr(TEXT_COL, ITEM_ROW0 + 1), A_HIGH);
    EXPECT_EQ(headless_attr(TEXT_COL, ITEM_ROW0 + 3), A_TEXT);
    // Moving without the button held does nothing.
    headless_mouse_move(12, ITEM_ROW0 + 4, false);
    headless_key(KEY_ENTER_CODE);
    EXPECT_EQ(run(0, items, &cur), 1);
}

TEST_F(ListMenuTest, MouseOnHelpMarkOpensHelp)
{
    item_list items = numbered(5);
    int cur = 0;
    // [?] is at columns 8-10 of the top border; the help takes the ESC.
    headless_mouse_release(0, 9, ROW0);
    headless_key(KEY_ESC_CODE);
    headless_key(KEY_ENTER_CODE);
    EXPECT_EQ(run(0, items, &cur), 0);
    // F1 likewise.
    headless_key(KEY_F1);
    headless_key(KEY_ESC_CODE);
    headless_key(KEY_ENTER_CODE);
    EXPECT_EQ(run(0, items, &cur), 0);
}

TEST_F(ListMenuTest, ReleasesBeforeOpeningAreDiscarded)
{
    item_list items = numbered(5);
    int cur = 0;
    // A release that happened before the call must not act on the new window.
    headless_mouse_release(1, 10, 10);
    screen_wait_input(0);
    headless_key(KEY_ENTER_CODE);
    EXPECT_EQ(run(0, items, &cur), 0);
}

}  // namespace

namespace {

// Every cell (character and attribute) of the screen.
std::vector<screen_cell> all_cells()
{
    std::vector<screen_cell> cells;
    for (int row = 0; row < screen_rows(); ++row)
        for (int col = 0; col < 80; ++col)
            cells.push_back(screen_get(col, row));
    return cells;
}

// Rows in which two screens differ.
std::vector<int> changed_rows(const std::vector<screen_cell>& a, const std::vector<screen_cell>& b)
{
    std::vector<int> rows;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i].ch != b[i].ch || a[i].attr != b[i].attr) &&
            (rows.empty() || rows.back() != int(i / 80)))
            rows.push_back(int(i / 80));
    return rows;
}

TEST_F(ListMenuTest, ArrowKeysChangeOnlyTheRowsThatMove)
{
    // What the terminal is sent for a key is what differs on the screen
    // afterwards: for a step inside the page, the old and the new highlight
    // row and nothing else.
    std::vector<std::string> t;
    for (int i = 0; i < 100; ++i)
        t.push_back("Entry " + std::to_string(i) + std::string(30, '.'));
    item_list items(t);
    struct {
        int cur, bar;
        uint16_t key;
        std::vector<int> rows;
    } cases[] = {
        {3, 3, KEY_DOWN_CODE, {ITEM_ROW0 + 3, ITEM_ROW0 + 4}},
        {3, 3, KEY_UP_CODE, {ITEM_ROW0 + 2, ITEM_ROW0 + 3}},
        {0, 0, KEY_HOME_CODE, {}},
    };
    for (const auto& c : cases) {
        int cur = c.cur, bar = c.bar;
        headless_key(KEY_ESC_CODE);
        run(0, items, &cur, &bar);
        const std::vector<screen_cell> before = all_cells();
        cur = c.cur;
        bar = c.bar;
        headless_key(c.key);
        headless_key(KEY_ESC_CODE);
        run(0, items, &cur, &bar);
        EXPECT_EQ(changed_rows(before, all_cells()), c.rows) << std::hex << c.key;
    }
}

}  // namespace
