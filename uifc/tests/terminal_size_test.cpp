// SPDX-License-Identifier: MIT
// The interface library in a display that changes its size (the frame and
// list_menu follow it) and with pasted keys (they reach an open input field
// only).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "screen/headless.h"
#include "uifc/input_field.h"
#include "uifc/list_menu.h"
#include "uifc/uifc.h"

namespace {

// The character every backdrop cell holds; tests recognise the backdrop by reading this code back
// from screen cells.
constexpr uint8_t BACKDROP_CH = 0xB0;

// Keeps the item texts alive and offers them as an array of C strings, closed by an empty string,
// in the form list_menu takes.
struct item_list {
    std::vector<std::string> texts;
    std::vector<const char*> ptrs;
    // ptrs is filled only after texts holds its final strings, so each pointer refers into texts.
    // texts must not change afterwards, or the pointers no longer match it.
    explicit item_list(std::vector<std::string> t) : texts(std::move(t))
    {
        for (const std::string& s : texts)
            ptrs.push_back(s.c_str());
        // The empty string after the last item ends the list, so get() for n items has n + 1
        // entries.
        ptrs.push_back("");
    }
    const char* const* get() const { return ptrs.data(); }
};

// Builds items "Item 000" to "Item n-1" in three digits; for example, n = 40 gives "Item 000" to
// "Item 039". The fixed width lets a test find an item by its exact text.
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

// The rows of a snapshot (headless_dump text: UTF-8 rows joined with '\n').
std::vector<std::string> rows_of(const std::string& dump)
{
    // Each '\n' ends a row, so a dump of n rows without a trailing break gives n strings. An empty
    // dump gives one empty row, and a trailing '\n' adds an empty last row.
    std::vector<std::string> rows;
    size_t start = 0;
    for (;;) {
        const size_t end = dump.find('\n', start);
        // When no break is left, the rest of the dump up to its end is the last row.
        rows.push_back(dump.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return rows;
        start = end + 1;
    }
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Each test starts with the frame drawn on a headless screen of 25 rows and the shared library
// state reset. TearDown undoes this so that no test sees another's help text or change flag.
class SizeTest : public ::testing::Test {
protected:
    // Tests that need another start size call this again from inside the test, after SetUp has
    // already started at 25 rows.
    void start(int rows)
    {
        headless_start(rows, true);
        ui_init();
        draw_frame("Test Frame");
        // window_level and changes are program-wide, so they are reset here rather than inherited
        // from an earlier test.
        window_level = 0;
        changes = 0;
        // A non-null help_text overrides the help key, so F1 can open the help window without any
        // help files.
        help_text = "A help text";
    }
    void SetUp() override { start(25); }
    void TearDown() override
    {
        ui_bail();
        help_text = nullptr;
        changes = 0;
    }
    // Let a scripted resize arrive, as a wait for input does.
    static void arrive() { screen_wait_input(0); }
};

TEST_F(SizeTest, GrowingPaintsTheNewRowsAndMovesTheKeyLine)
{
    bottom_line(BOTTOM_INS);
    // The resize is only scripted; it is reported once screen_wait_input runs.
    headless_resize(50);
    arrive();
    EXPECT_EQ(screen_fit_rows(), 50);
    EXPECT_EQ(screen_rows(), 25) << "the model waits for the library";
    // Only this call makes the screen model, last_row and the console window take the new size.
    ASSERT_TRUE(ui_follow_screen());
    EXPECT_EQ(screen_rows(), 50);
    // last_row is rows - 1 = 49, and the console window ends one row above the key line, at 48.
    EXPECT_EQ(last_row, 49);
    EXPECT_EQ(con.bottom, 48);
    // Row 24 held the old key line, row 30 lies inside the gained area and row 48 is the last work
    // row. Both edge columns 0 and 79 are checked, so the painting is seen to span the full width.
    for (int row : {24, 30, 48}) {
        EXPECT_EQ(screen_get(0, row).ch, BACKDROP_CH) << "row " << row;
        EXPECT_EQ(screen_get(79, row).ch, BACKDROP_CH) << "row " << row;
    }
    // The key line now sits on row 49 and names the INS key chosen by bottom_line(BOTTOM_INS)
    // above.
    EXPECT_EQ(headless_text(3, 49, 28), "F1 Help  INS Add Item  ESC E");
    EXPECT_FALSE(ui_follow_screen()) << "once only";
}

TEST_F(SizeTest, ShrinkingKeepsTheKeyLineClearOfOldWindows)
{
    // Restarts at 50 rows so that a window can reach below what becomes the last row after the
    // shrink.
    start(50);
    bottom_line(0);
    // A window saved at 50 rows that reaches below row 25.
    ASSERT_TRUE(save_window(0, 10, 20, 40, 30));
    // The fill covers 0-based columns 9-39 and rows 19-29, the same cells as the 1-based rectangle
    // just saved, drawn as the window's contents.
    for (int row = 19; row < 30; ++row)
        for (int col = 9; col < 40; ++col)
            screen_put(col, row, 'w', 0x1F);
    headless_resize(25);
    arrive();
    ASSERT_TRUE(ui_follow_screen());
    EXPECT_EQ(screen_rows(), 25);
    EXPECT_EQ(last_row, 24);
    EXPECT_EQ(headless_text(3, 24, 16), "F1 Help  ESC Exi");
    // The screen saved at 50 rows is written back only down to last_row (1-based row 24). The key
    // line on 0-based row 24, inside the window's rectangle, is therefore not overwritten.
    restore_window(0);
    EXPECT_EQ(slots_in_use, 0);
    EXPECT_EQ(screen_get(20, 20).ch, BACKDROP_CH) << "the part on the screen comes back";
    EXPECT_EQ(headless_text(3, 24, 16), "F1 Help  ESC Exi") << "the key line stays";
}

TEST_F(SizeTest, TwentyFourRowsKeepTheModelAndLeaveOutTheKeyLine)
{
    // The display shows 24 rows, but the model stays at 25. ui_follow_screen therefore sees no
    // change, and the key line on row 24 falls outside the shown rows.
    headless_resize(24);
    arrive();
    EXPECT_EQ(screen_fit_rows(), 25);
    EXPECT_EQ(screen_shown_rows(), 24);
    EXPECT_FALSE(ui_follow_screen());
    EXPECT_EQ(last_row, 24);
}

TEST_F(SizeTest, AListFollowsAGrowingDisplayOnItsItem)
{
    const item_list items = numbered(40);
    int cur = 10;
    // At 25 rows the list shows 18 items; at 50 all 40 fit.
    headless_resize(50);
    // The snapshot is queued ahead of Enter, so it records the screen while list_menu waits with
    // the list drawn at the new size.
    headless_snapshot();
    // Enter takes the current item, so the expected result is the starting index 10.
    headless_key(KEY_ENTER_CODE);
    EXPECT_EQ(list_menu(UI_SAVE_UNDER, 0, 0, 0, &cur, nullptr, "Long", items.get()), 10);
    ASSERT_EQ(headless_snapshots().size(), 1u);
    const std::vector<std::string> rows = rows_of(headless_snapshots()[0]);
    ASSERT_EQ(rows.size(), 50u);
    // Item i is on row 5 + i, so the last item, 39, is on row 44, and the border follows on row
    // 45.
    EXPECT_TRUE(contains(rows[5 + 39], "Item 039")) << headless_snapshots()[0];
    EXPECT_TRUE(contains(rows[5 + 40], "╚")) << "the lower border under the last item";
    EXPECT_TRUE(contains(rows[49], "F1 Help"));
}

TEST_F(SizeTest, AListFollowsAShrinkingDisplayWhole)
{
    start(50);
    const item_list items = numbered(40);
    int cur = 30;
    // The shrink arrives while the list opens, so the list is laid out anew at 25 rows with item
    // 30 still current.
    headless_resize(25);
    headless_snapshot();
    headless_key(KEY_ENTER_CODE);
    EXPECT_EQ(list_menu(UI_SAVE_UNDER | UI_CENTER_X, 0, 0, 0, &cur, nullptr, "Long", items.get()), 30)
        << "still on the same item";
    ASSERT_EQ(headless_snapshots().size(), 1u);
    const std::string& dump = headless_snapshots()[0];
    const std::vector<std::string> rows = rows_of(dump);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_TRUE(contains(dump, "Item 030")) << dump;
    EXPECT_TRUE(contains(dump, "╚")) << "the window is whole: " << dump;
    EXPECT_TRUE(contains(rows[24], "F1 Help")) << dump;
    // Closing the list freed its save slot, leaving none in use.
    EXPECT_EQ(slots_in_use, 0);
}

TEST_F(SizeTest, APasteDoesNotDriveAMenu)
{
    const item_list items({"Apple", "Banana", "Cherry"});
    int cur = 0;
    // Typed, "Cherry" and Enter would choose item 2.
    headless_paste("Cherry\n");
    headless_paste("x\ny");
    headless_key(KEY_DOWN_CODE);
    headless_key(KEY_ENTER_CODE);
    // Down from item 0, then Enter, chooses item 1.
    EXPECT_EQ(list_menu(0, 0, 0, 0, &cur, nullptr, "Fruit", items.get()), 1);
    // Every scripted key, pasted ones included, was used up rather than left waiting.
    EXPECT_EQ(headless_pending(), 0u);
}

// One pasted input: kmode and max go to input_field, and value is the expected contents of buf
// after Enter.
struct paste_case {
    const char* name;
    int kmode;
    int max;
    const char* paste;
    const char* value;
};

TEST_F(SizeTest, APasteIsTypedIntoTheOpenField)
{
    const paste_case cases[] = {
        {"two lines become one", FIELD_EDIT, 40, "line one\nline two\n", "line one line two"},
        {"CR LF and blank lines", FIELD_EDIT, 40, "a\r\n\r\nb", "a b"},
        {"the field's rules apply", FIELD_EDIT | FIELD_DIGITS, 10, "12 ab\n34", "1234"},
        {"upper case", FIELD_EDIT | FIELD_UPPER, 10, "code", "CODE"},
        {"cut at the field's length", FIELD_EDIT, 5, "abcdefgh", "abcde"},
        {"no line break acts as Enter", FIELD_EDIT, 40, "\n\n\n", "old"},
    };
    // Each case starts from "old". Pasted text replaces it, while a paste of line breaks only
    // leaves it. Line breaks never end the edit: the scripted Enter after the paste does.
    for (const paste_case& c : cases) {
        SCOPED_TRACE(c.name);
        char buf[64];
        std::strcpy(buf, "old");
        headless_paste(c.paste);
        headless_key(KEY_ENTER_CODE);
        const int len = input_field(UI_SAVE_UNDER, 0, 0, "Value", buf, c.max, c.kmode);
        EXPECT_EQ(std::string(buf), c.value);
        // The return value is the length of the accepted value.
        EXPECT_EQ(len, int(std::strlen(c.value)));
        EXPECT_EQ(headless_pending(), 0u);
    }
}

TEST_F(SizeTest, APasteDuringHelpIsDropped)
{
    char buf[16] = "old";
    // F1 in the field; the paste neither leaves the help nor reaches the
    // field; ESC leaves the help and Enter keeps the value.
    headless_key(KEY_F1);
    headless_paste("zz");
    headless_key(KEY_ESC_CODE);
    headless_key(KEY_ENTER_CODE);
    // The result 3 is the length of the kept "old".
    EXPECT_EQ(input_field(0, 0, 0, "Value", buf, 10, FIELD_EDIT), 3);
    EXPECT_STREQ(buf, "old");
}

TEST_F(SizeTest, TypedKeysAfterAPasteAreKeysAgain)
{
    char buf[16] = "";
    // Pasted "ab" and typed "c" join into one value, and the typed '\r' ends the edit as Enter
    // does.
    headless_paste("ab");
    headless_type("c\r");
    // With kmode 0 the field still takes the paste, so acceptance rests on a field being open, not
    // on its mode bits.
    EXPECT_EQ(input_field(0, 0, 0, "Value", buf, 10, 0), 3);
    EXPECT_STREQ(buf, "abc");
}

}  // namespace
