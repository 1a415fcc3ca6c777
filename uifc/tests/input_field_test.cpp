// SPDX-License-Identifier: MIT
// input_field and edit_line on the headless screen: the editing keys, the
// character classes, the first-key rule of FIELD_EDIT, trimming and
// `changes`, the masked echo, the box and the mouse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/headless.h"
#include "uifc/input_field.h"
#include "uifc/uifc.h"

namespace {

constexpr uint8_t A_FRAME = 0x1E;   // yellow on blue
constexpr uint8_t A_TEXT = 0x1F;    // white on blue
constexpr uint8_t A_MARKED = 0x71;  // blue on light grey
constexpr uint8_t A_SHADOW = 0x08;

// Control keys are full key codes with a scan byte above the control character.
constexpr uint16_t CTRL_A = 0x1E01;
constexpr uint16_t CTRL_C = 0x2E03;
constexpr uint16_t CTRL_X = 0x2D18;
constexpr uint16_t CTRL_Y = 0x1519;

// Keys: the characters of a text, as typed.
std::vector<uint16_t> typed(const std::string& text)
{
    std::vector<uint16_t> keys;
    for (char c : text)
        keys.push_back(uint16_t(uint8_t(c)));
    return keys;
}

// The left operand is taken by value, so a chain like typed("X") + ENTER builds a new sequence
// without touching either input.
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<uint16_t> ENTER = {KEY_ENTER_CODE};
const std::vector<uint16_t> ESC = {KEY_ESC_CODE};
// times copies of one key, e.g. key(KEY_LEFT_CODE, 5) for five presses.
std::vector<uint16_t> key(uint16_t k, int times = 1) { return std::vector<uint16_t>(size_t(times), k); }

class InputFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_start(25, true);
        ui_init();
        draw_frame("Test Frame");
        changes = 0;
        // An inline help text lets F1 open the help window without any help files.
        help_text = "A help text";
    }
    void TearDown() override
    {
        ui_bail();
        help_text = nullptr;
        changes = 0;
    }

    // A box at left 0, top 0 with the prompt "Name": the corner at column 4,
    // row 2; the field starts at column 12 of row 3.
    static constexpr int FIELD_COL = 12, FIELD_ROW = 3;

    // Holds the initial value going in and the edited value coming out; 300 bytes leaves room for
    // every case below.
    char buf[300] = {};
    // Queues all keys before the call; every case ends them with Enter, ESC or Ctrl-C, and the
    // case loop checks that none are left over.
    int edit(const std::string& initial, int max, int kmode, const std::vector<uint16_t>& keys,
             int mode = 0)
    {
        snprintf(buf, sizeof buf, "%s", initial.c_str());
        for (uint16_t k : keys)
            headless_key(k);
        return input_field(mode, 0, 0, "Name", buf, max, kmode);
    }
};

TEST_F(InputFieldTest, EditingKeysClassesAndChanges)
{
    // result is the returned length (the typed length, -1 on cancel), value the buffer afterwards,
    // changed the flag; e.g. "trailing blanks" returns 5 for "ABC  " but stores "ABC" and, being
    // equal to the old value, leaves changed at 0.
    struct {
        const char* what;
        std::string initial;
        int max;
        int kmode;
        std::vector<uint16_t> keys;
        int result;
        std::string value;
        int changed;
    } cases[] = {
        // FIELD_EDIT: the first printable key replaces the value, an editing
        // key keeps it.
        {"replace", "ABC", 10, FIELD_EDIT, typed("X") + ENTER, 1, "X", 1},
        {"keep, End", "ABC", 10, FIELD_EDIT, key(KEY_END_CODE) + typed("D") + ENTER, 4, "ABCD", 1},
        {"keep, Left, overwrite", "ABC", 10, FIELD_EDIT, key(KEY_LEFT_CODE) + typed("X") + ENTER, 3, "ABX", 1},
        {"keep, Home, Del", "ABC", 10, FIELD_EDIT, key(KEY_HOME_CODE) + key(KEY_DEL_CODE) + ENTER, 2, "BC", 1},
        {"keep, unused key", "ABC", 10, FIELD_EDIT, key(KEY_F2) + typed("D") + ENTER, 4, "ABCD", 1},
        {"Enter at once", "ABC", 10, FIELD_EDIT, ENTER, 3, "ABC", 0},
        {"Del first empties", "ABC", 10, FIELD_EDIT, key(KEY_DEL_CODE) + ENTER, 0, "", 1},
        {"blank first replaces", "ABC", 10, FIELD_EDIT, typed(" ") + ENTER, 1, "", 1},
        {"same value retyped", "ABC", 10, FIELD_EDIT, typed("ABC") + ENTER, 3, "ABC", 0},
        // A value longer than the field shows cut; left as it was shown it
        // is kept whole, and only an edit stores the part that was shown.
        {"cut at max, Enter keeps all", "ABCDEFGH", 5, FIELD_EDIT, ENTER, 5, "ABCDEFGH", 0},
        {"cut at max, moves keep all", "ABCDEFGH", 5, FIELD_EDIT, key(KEY_HOME_CODE) + key(KEY_RIGHT_CODE, 2) + ENTER, 5, "ABCDEFGH", 0},
        {"cut at max, edited", "ABCDEFGH", 5, FIELD_EDIT, key(KEY_END_CODE) + key(KEY_BS_CODE) + ENTER, 4, "ABCD", 1},
        {"cut at max, Home Del", "ABCDEFGH", 5, FIELD_EDIT, key(KEY_HOME_CODE) + key(KEY_DEL_CODE) + ENTER, 4, "BCDE", 1},
        {"cut at max, replaced by the same", "ABCDEFGH", 5, FIELD_EDIT, typed("ABCDE") + ENTER, 5, "ABCDE", 1},
        {"cut at max, ESC", "ABCDEFGH", 5, FIELD_EDIT, key(KEY_END_CODE) + key(KEY_BS_CODE) + ESC, -1, "ABCDEFGH", 0},
        {"rejected first key still replaces", "123", 5, FIELD_EDIT | FIELD_DIGITS, typed("x") + ENTER, 0, "", 1},
        {"Ctrl-A first key keeps", "AB", 5, FIELD_EDIT | FIELD_CTRL_A, key(CTRL_A) + typed("c") + ENTER, 4, "AB\x01" "c", 1},
        // Trailing blanks and controls are trimmed away with FIELD_EDIT; the
        // result is the typed length.
        {"trailing blanks", "ABC", 10, FIELD_EDIT, key(KEY_END_CODE) + typed("  ") + ENTER, 5, "ABC", 0},
        {"trailing Ctrl-A", "ABC", 10, FIELD_EDIT | FIELD_CTRL_A, key(KEY_END_CODE) + key(CTRL_A) + ENTER, 4, "ABC", 0},
        {"TAB in the old value cuts", "AB\tCD", 10, FIELD_EDIT, ENTER, 5, "AB", 1},
        // Without FIELD_EDIT the field starts empty; any accepted text counts
        // as a change.
        {"empty Enter", "OLD", 10, 0, ENTER, 0, "", 0},
        {"same text typed", "ABC", 10, 0, typed("ABC") + ENTER, 3, "ABC", 1},
        {"blanks kept", "", 10, 0, typed("A  ") + ENTER, 3, "A  ", 1},
        // Cancel: the buffer and changes stay.
        {"ESC", "ABC", 10, FIELD_EDIT, typed("XY") + ESC, -1, "ABC", 0},
        {"Ctrl-C", "ABC", 10, 0, typed("XY") + key(CTRL_C), -1, "ABC", 0},
        // Insert and overwrite limits.
        {"insert full", "", 5, 0, typed("ABCDE") + key(KEY_HOME_CODE) + key(KEY_INS_CODE) + typed("X") + ENTER, 5, "ABCDE", 1},
        {"insert", "", 5, 0, typed("ABCD") + key(KEY_HOME_CODE) + key(KEY_INS_CODE) + typed("XY") + ENTER, 5, "XABCD", 1},
        {"insert toggled off", "", 5, 0, typed("ABC") + key(KEY_HOME_CODE) + key(KEY_INS_CODE, 2) + typed("X") + ENTER, 3, "XBC", 1},
        {"overwrite full", "", 5, 0, typed("ABCDE") + key(KEY_HOME_CODE) + typed("XY") + ENTER, 5, "XYCDE", 1},
        {"overwrite at max", "", 5, 0, typed("ABCDE") + typed("Z") + ENTER, 5, "ABCDE", 1},
        {"max 0", "", 0, 0, typed("AB") + ENTER, 0, "", 0},
        // Character classes.
        {"digits", "", 10, FIELD_DIGITS, typed("-1.5e3 ") + ENTER, 3, "153", 1},
        {"letters", "", 10, FIELD_LETTERS, typed("a1-B z") + ENTER, 3, "aBz", 1},
        {"upper", "", 10, FIELD_UPPER, typed("abc1-z") + ENTER, 6, "ABC1-Z", 1},
        {"letters upper", "", 10, FIELD_LETTERS | FIELD_UPPER, typed("a1b") + ENTER, 2, "AB", 1},
        {"Ctrl-A accepted", "", 10, FIELD_CTRL_A, key(CTRL_A) + typed("Y") + ENTER, 2, "\x01Y", 1},
        {"Ctrl-A refused", "", 10, 0, key(CTRL_A) + typed("Y") + ENTER, 1, "Y", 1},
        {"Ctrl-A and digits", "", 10, FIELD_CTRL_A | FIELD_DIGITS, key(CTRL_A) + typed("1") + ENTER, 1, "1", 1},
        {"CP437 character", "", 10, 0, key(0x0082) + ENTER, 1, "\x82", 1},
        // Editing keys.
        {"BS at end", "", 10, 0, typed("ABC") + key(KEY_BS_CODE) + ENTER, 2, "AB", 1},
        {"BS inside", "", 10, 0, typed("ABC") + key(KEY_LEFT_CODE) + key(KEY_BS_CODE) + ENTER, 2, "AC", 1},
        {"BS at start", "", 10, 0, typed("AB") + key(KEY_HOME_CODE) + key(KEY_BS_CODE) + ENTER, 2, "AB", 1},
        {"Del at end", "", 10, 0, typed("AB") + key(KEY_DEL_CODE) + ENTER, 2, "AB", 1},
        {"Del inside", "", 10, 0, typed("ABC") + key(KEY_HOME_CODE) + key(KEY_DEL_CODE) + ENTER, 2, "BC", 1},
        {"Ctrl-X", "", 10, 0, typed("ABC") + key(CTRL_X) + typed("D") + ENTER, 1, "D", 1},
        {"Ctrl-Y", "", 10, 0, typed("ABCD") + key(KEY_HOME_CODE) + key(KEY_RIGHT_CODE) + key(CTRL_Y) + ENTER, 1, "A", 1},
        {"Left stops at 0", "", 10, 0, typed("AB") + key(KEY_LEFT_CODE, 5) + typed("X") + ENTER, 2, "XB", 1},
        {"Right stops at end", "", 10, 0, typed("AB") + key(KEY_HOME_CODE) + key(KEY_RIGHT_CODE, 5) + typed("C") + ENTER, 3, "ABC", 1},
        {"unused keys", "", 10, 0, typed("A") + key(KEY_TAB_CODE) + key(KEY_F5) + key(KEY_UP_CODE) + key(KEY_PGDN_CODE) + key(0x0E7F) + typed("B") + ENTER, 2, "AB", 1},
        {"F1 shows help and goes on", "", 10, 0, typed("A") + key(KEY_F1) + ESC + typed("B") + ENTER, 2, "AB", 1},
    };
    for (const auto& c : cases) {
        // Reset per case because input_field only ever sets changes.
        changes = 0;
        const int result = edit(c.initial, c.max, c.kmode, c.keys);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(std::string(buf), c.value) << c.what;
        EXPECT_EQ(changes, c.changed) << c.what;
        // Nothing may remain queued; the F1 case needs its ESC taken by the help window, not by
        // the field.
        EXPECT_EQ(headless_pending(), 0u) << c.what;
        // Every exit, accept or cancel, must leave the cursor hidden.
        EXPECT_EQ(screen_cursor_shape(), CURSOR_HIDDEN) << c.what;
    }
}

TEST_F(InputFieldTest, ChangesIsNeverCleared)
{
    // A preset flag survives both an unchanged Enter and an ESC.
    changes = 1;
    edit("ABC", 10, FIELD_EDIT, ENTER);
    EXPECT_EQ(changes, 1);
    edit("ABC", 10, FIELD_EDIT, ESC);
    EXPECT_EQ(changes, 1);
}

TEST_F(InputFieldTest, BoxAndColours)
{
    edit("", 10, 0, typed("Hi") + ENTER);
    // Width: "Name" + 6 + 10 = 20.
    EXPECT_EQ(headless_text(4, 2, 20), "\xC9" + std::string(18, '\xCD') + "\xBB");
    EXPECT_EQ(headless_text(4, 3, 20), "\xBA Name: Hi         \xBA");
    EXPECT_EQ(headless_text(4, 4, 20), "\xC8" + std::string(18, '\xCD') + "\xBC");
    // Borders take the frame attribute, columns 5-22 of the prompt row the text attribute.
    EXPECT_EQ(headless_attr(4, 2), A_FRAME);
    EXPECT_EQ(headless_attr(4, 3), A_FRAME);
    EXPECT_EQ(headless_attr(23, 3), A_FRAME);
    for (int col = 5; col < 23; ++col)
        EXPECT_EQ(headless_attr(col, 3), A_TEXT) << col;
    // Shadow.
    for (int row = 3; row <= 4; ++row) {
        EXPECT_EQ(headless_attr(24, row), A_SHADOW);
        EXPECT_EQ(headless_attr(25, row), A_SHADOW);
    }
    for (int col = 6; col <= 25; ++col)
        EXPECT_EQ(headless_attr(col, 5), A_SHADOW) << col;
    EXPECT_NE(headless_attr(5, 5), A_SHADOW);
    EXPECT_NE(headless_attr(24, 2), A_SHADOW);
}

TEST_F(InputFieldTest, EmptyPromptAndCentring)
{
    snprintf(buf, sizeof buf, "x");
    headless_key(KEY_ENTER_CODE);
    // An empty prompt leaves only the field and its frame: width 6 + 4 = 10.
    input_field(UI_CENTER_X | UI_CENTER_Y, 0, 0, "", buf, 6, FIELD_EDIT);
    // Width 6 + 4 = 10: left = 36 - 5 = 31, top = 12 - 3 = 9.
    EXPECT_EQ(headless_text(35, 11, 10), "\xC9" + std::string(8, '\xCD') + "\xBB");
    EXPECT_EQ(headless_text(35, 12, 10), "\xBA x      \xBA");
}

TEST_F(InputFieldTest, SaveUnderRestoresTheScreen)
{
    std::vector<uint8_t> before(80 * 25 * 2), after(80 * 25 * 2);
    // The same rectangle is read before and after, so any cell the box or its shadow leaves behind
    // shows as a difference.
    screen_save_rect(1, 2, 80, 24, before.data());
    edit("ABC", 20, FIELD_EDIT, typed("Z") + ENTER, UI_SAVE_UNDER | UI_CENTER_X | UI_CENTER_Y);
    screen_save_rect(1, 2, 80, 24, after.data());
    EXPECT_EQ(before, after);
    EXPECT_EQ(std::string(buf), "Z");
}

TEST_F(InputFieldTest, FirstKeyDisplay)
{
    // Until the first key the value shows in the marked colours; a left
    // release then accepts it unchanged.
    snprintf(buf, sizeof buf, "ABCDEFG");
    headless_mouse_release(0, 1, 1);
    // The release accepts the 5 characters shown, while the buffer keeps all 7.
    EXPECT_EQ(input_field(0, 0, 0, "Name", buf, 5, FIELD_EDIT), 5);
    EXPECT_EQ(headless_text(FIELD_COL, FIELD_ROW, 6), "ABCDE ");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(headless_attr(FIELD_COL + i, FIELD_ROW), A_MARKED);
    EXPECT_EQ(std::string(buf), "ABCDEFG") << "a value accepted untouched stays as it was";
    EXPECT_EQ(changes, 0);

    // An editing key shows it in the text colours.
    edit("ABC", 5, FIELD_EDIT, key(KEY_END_CODE) + ENTER);
    EXPECT_EQ(headless_text(FIELD_COL, FIELD_ROW, 4), "ABC ");
    EXPECT_EQ(headless_attr(FIELD_COL, FIELD_ROW), A_TEXT);

    // A printable key blanks it.
    edit("ABCDE", 5, FIELD_EDIT, typed("x") + ENTER);
    EXPECT_EQ(headless_text(FIELD_COL, FIELD_ROW, 6), "x     ");
    EXPECT_EQ(headless_attr(FIELD_COL + 3, FIELD_ROW), A_TEXT);

    // A right release there cancels.
    snprintf(buf, sizeof buf, "ABC");
    // A right release on the untouched value returns -1 and leaves the buffer as it was.
    headless_mouse_release(1, 1, 1);
    EXPECT_EQ(input_field(0, 0, 0, "Name", buf, 5, FIELD_EDIT), -1);
    EXPECT_EQ(std::string(buf), "ABC");
}

TEST_F(InputFieldTest, ScreenFollowsTheEdits)
{
    struct {
        std::vector<uint16_t> keys;
        std::string shown;  // the field and the cell after it
    } cases[] = {
        {typed("ABCDE") + key(KEY_BS_CODE, 2), "ABC      "},
        {typed("ABCDE") + key(KEY_HOME_CODE) + key(KEY_DEL_CODE, 2), "CDE      "},
        {typed("ABCDE") + key(KEY_HOME_CODE) + key(KEY_RIGHT_CODE) + key(KEY_BS_CODE), "BCDE     "},
        {typed("ABC") + key(KEY_HOME_CODE) + key(KEY_INS_CODE) + typed("XY"), "XYABC    "},
        {typed("ABCDE") + key(KEY_LEFT_CODE, 3) + key(CTRL_Y), "AB       "},
        {typed("ABCDE") + key(CTRL_X), "         "},
    };
    for (const auto& c : cases) {
        // Nine cells are read for a field of 8, so characters left behind after a deletion or past
        // the field would show.
        edit("", 8, 0, c.keys + ENTER);
        EXPECT_EQ(headless_text(FIELD_COL, FIELD_ROW, 9), c.shown);
    }
}

// The buffer gets the real value with FIELD_UPPER applied; the screen shows one asterisk per
// character, e.g. OLDPASS less two gives "OLDPA" and five asterisks.
TEST_F(InputFieldTest, PasswordEchoesAsterisks)
{
    struct {
        std::string initial;
        int kmode;
        std::vector<uint16_t> keys;
        std::string value;
        std::string shown;
    } cases[] = {
        {"", FIELD_PASSWORD, typed("secret") + ENTER, "secret", "******  "},
        {"", FIELD_PASSWORD | FIELD_UPPER, typed("pw1") + ENTER, "PW1", "***     "},
        {"OLDPASS", FIELD_PASSWORD | FIELD_EDIT | FIELD_UPPER, typed("new") + ENTER, "NEW", "***     "},
        {"OLDPASS", FIELD_PASSWORD | FIELD_EDIT, key(KEY_END_CODE) + key(KEY_BS_CODE, 2) + ENTER, "OLDPA", "*****   "},
        {"", FIELD_PASSWORD, typed("abc") + key(KEY_HOME_CODE) + key(KEY_INS_CODE) + typed("x") + ENTER, "xabc", "****    "},
    };
    for (const auto& c : cases) {
        edit(c.initial, 8, c.kmode, c.keys);
        EXPECT_EQ(std::string(buf), c.value);
        EXPECT_EQ(headless_text(FIELD_COL, FIELD_ROW, 8), c.shown);
    }
    // Before the first key the old value is masked as well.
    snprintf(buf, sizeof buf, "HIDDEN");
    headless_mouse_release(0, 1, 1);
    // The release accepts the masked old value unchanged and returns its 6 characters.
    EXPECT_EQ(input_field(0, 0, 0, "Name", buf, 8, FIELD_PASSWORD | FIELD_EDIT), 6);
    EXPECT_EQ(headless_text(FIELD_COL, FIELD_ROW, 8), "******  ");
}

TEST_F(InputFieldTest, Mouse)
{
    // Left release accepts what was typed, right release cancels.
    snprintf(buf, sizeof buf, "old");
    // Without FIELD_EDIT the field starts empty, so "AB" replaces "old"; the release at 70,20 lies
    // outside the box.
    headless_type("AB");
    headless_mouse_release(0, 70, 20);
    EXPECT_EQ(input_field(0, 0, 0, "Name", buf, 8, 0), 2);
    EXPECT_EQ(std::string(buf), "AB");

    snprintf(buf, sizeof buf, "old");
    headless_type("AB");
    headless_mouse_release(1, 70, 20);
    EXPECT_EQ(input_field(0, 0, 0, "Name", buf, 8, 0), -1);
    EXPECT_EQ(std::string(buf), "old");
}

TEST_F(InputFieldTest, EditLineAtTheConsoleCursor)
{
    // The console cursor is 1-based: (10, 6) puts the text at 0-based column 9, row 5.
    con_gotoxy(10, 6);
    con_attr(0x07);
    // 8 bytes hold the 7-character maximum and its terminator.
    char line[8] = "";
    // A carriage return ends the edit as Enter does.
    headless_type("hey\r");
    EXPECT_EQ(edit_line(line, 7, 0), 3);
    EXPECT_EQ(std::string(line), "hey");
    EXPECT_EQ(headless_text(9, 5, 3), "hey");
    EXPECT_EQ(headless_attr(9, 5), 0x07);
}

TEST_F(InputFieldTest, LongFieldsStayOnTheScreen)
{
    // A wide prompt and field: the box is kept within the 80 columns.
    std::string prompt(20, 'P');
    char value[80] = "";
    headless_type(std::string(60, 'v') + "\r");
    EXPECT_EQ(input_field(UI_SAVE_UNDER, 30, 0, prompt.c_str(), value, 60, 0), 60);
    EXPECT_EQ(std::string(value), std::string(60, 'v'));
}

}  // namespace

namespace {

// A field that shows fewer characters than it holds: the text scrolls
// sideways with the cursor, the box keeps its width, and the whole value is
// kept and returned.
TEST_F(InputFieldTest, ScrolledFieldShowsThePartAroundTheCursor)
{
    // The buffer holds up to 60 characters but only 10 cells are shown.
    const std::string long_text = "/srv/bbs/a-path-longer-than-the-box";  // 35 characters
    snprintf(buf, sizeof buf, "%s", long_text.c_str());
    headless_key(KEY_HOME_CODE);  // not printable: the value stays, the cursor goes to its start
    // Snapshots queued between keys record the screen at that point of the input: after Home, then
    // after End.
    headless_snapshot();
    headless_key(KEY_END_CODE);
    headless_snapshot();
    for (uint16_t k : typed("/x") + ENTER)
        headless_key(k);
    // 35 + 2 typed characters gives 37; the whole value is kept although the box shows 10 cells.
    EXPECT_EQ(input_field_scrolled(0, 0, 0, "Name", buf, 60, 10, FIELD_EDIT), 37);
    EXPECT_EQ(std::string(buf), long_text + "/x");
    const auto& shots = headless_snapshots();
    ASSERT_EQ(shots.size(), 2u);
    // Width: "Name" + 6 + 10 = 20; the box is no wider.
    auto row = [](const std::string& shot) {
        std::vector<std::string> rows;
        size_t pos = 0, end;
        while ((end = shot.find('\n', pos)) != std::string::npos) {
            rows.push_back(shot.substr(pos, end - pos));
            pos = end + 1;
        }
        return rows.size() > 3 ? rows[3] : std::string();
    };
    EXPECT_NE(row(shots[0]).find("Name: /srv/bbs/a"), std::string::npos) << row(shots[0]);
    // After End the cursor sits at 35, so the field shows characters 26-34 with the cursor cell
    // blank after them.
    EXPECT_NE(row(shots[1]).find("Name: n-the-box  "), std::string::npos) << row(shots[1]);  // the cursor after the end
    // After "/x" the cursor is at 37 and the field shows characters 28-36, again with the cursor
    // in the last cell.
    EXPECT_EQ(headless_text(4, 3, 20), "\xBA Name: the-box/x  \xBA");
}

}  // namespace
