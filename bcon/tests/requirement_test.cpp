// SPDX-License-Identifier: MIT
// The requirement string editor: the rewriting into the short notation, and
// the menu driven with keys on the headless screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bcon/kit/requirement.h"
#include "bcon/tests/area_screen.h"
#include "uifc/uifc.h"

namespace {

// ---- Compaction ----------------------------------------------------------------

struct compact_case {
    const char* what;
    const char* text;
    const char* result;
};

// Prints only the case name, so a failing parameter is reported by its label rather than as raw
// bytes of the struct.
void PrintTo(const compact_case& k, std::ostream* os) { *os << k.what; }

class Compaction : public ::testing::TestWithParam<compact_case> {};

// Each case checks the whole result of compact_requirement, so a case also fails if a stage runs
// that should not have run.
TEST_P(Compaction, StagesRunInOrderWhileTheTextIsTooLong) {
    EXPECT_EQ(compact_requirement(GetParam().text), GetParam().result);
}

// The first three cases put the threshold between 29 and 30 characters: 29 stays as it is, and 30
// is shortened only by turning AND into &. The lowercase case shows that the keyword stages match
// upper case only, while blanks still go at the last stage. The final case has no blanks or
// keywords, so it keeps all 35 characters.
const compact_case COMPACT_CASES[] = {
    {"short_text_untouched", "LEVEL 50 AND FLAG A", "LEVEL 50 AND FLAG A"},
    {"exactly_29_untouched", "LEVEL 50 AND FLAG A AND AGE 2", "LEVEL 50 AND FLAG A AND AGE 2"},
    {"30_characters_stop_after_stage_1", "LEVEL 50 AND FLAG A AND AGE 21", "LEVEL 50 & FLAG A & AGE 21"},
    {"stage_2_comparator_blanks", "LEVEL NOT = 50 AND AGE NOT 21 AND SEX M", "LEVEL!=50 & AGE!21 & SEX M"},
    {"stage_3_join_blanks", "LEVEL 50 AND FLAG A AND AGE 2 AND SEX M", "LEVEL 50 FLAG A AGE 2 SEX M"},
    {"stage_3_or", "LEVEL 50 OR FLAG A OR AGE 21 OR SEX F", "LEVEL 50|FLAG A|AGE 21|SEX F"},
    {"stops_after_stage_2", "DAY NOT Sun AND DAY NOT sat AND TIME 12", "DAY!Sun & DAY!sat & TIME 12"},
    {"stage_4_days_any_case", "DAY NOT Sun AND DAY NOT sat AND DAY NOT Wed AND TIME 12", "DAY!0 DAY!6 DAY!3 TIME 12"},
    {"stage_5_time_before_noon", "TIME NOT 12:00 AND DAY NOT = SUN AND LEVEL 50 AND FLAG 3B",
     "$T!12 $W!=0 $L 50 $F 3B"},
    {"stage_6_blanks_and_ands_go", "USER 12345 OR USER 23456 OR USER 34567 OR USER 45678",
     "$U12345|$U23456|$U34567|$U45678"},
    {"longer_equal_forms_first", "LEVEL EQUAL TO 50 AND AGE EQUALS 21 AND SEX EQUAL M",
     "LEVEL=50 & AGE=21 & SEX=M"},
    {"typed_keywords", "RIP AND ANSI AND NOT LOCAL AND NOT EXEMPT Z AND TUSED 9",
     "$* $[ &!$G &!$X Z $O 9"},
    {"typed_keywords_to_stage_6", "RIP AND ANSI AND NOT LOCAL AND NOT EXEMPT Z AND TUSED 9 AND REST T AND NULL",
     "$*$[!$G!$XZ$O9$ZT$0"},
    {"only_days_and_blanks_ignore_case", "level 50 and flag a and age 21 and x", "level50andflagaandage21andx"},
    {"nothing_to_shorten_stays_long", "ABCDEFGHIJKLMNPQRSTUVWXYZ0123456789",
     "ABCDEFGHIJKLMNPQRSTUVWXYZ0123456789"},
};

// The name generator uses `what` as the test name, so every `what` must be unique and a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(Cases, Compaction, ::testing::ValuesIn(COMPACT_CASES),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- The menu ------------------------------------------------------------------------

// Menu items.
enum { STRING, CLEAR, LEVEL, FLAG, AGE, SEX, BPS, PCR, CREDIT, UDR, UDFR, TIME, DAY, NODE, USER, TLEFT, EXPIRE };

// Adds the requirement buffer and a run helper on top of the headless screen fixture.
class RequirementEditor : public AreaScreen {
protected:
    // The buffer is REQUIREMENT_MAX + 1 bytes and starts zeroed. TypedStringIsCutToFortyCharacters
    // expects 40 characters to survive in it.
    char field[REQUIREMENT_MAX + 1] = {};
    // Start the editor on text with the keys queued; it ends on the ESC fed
    // when the script runs dry.
    std::string run(const char* text) {
        // snprintf cuts any text longer than the buffer and always writes the terminator, so the
        // editor gets a valid C string.
        std::snprintf(field, sizeof field, "%s", text);
        // The editor rewrites `field` in place; the helper returns its contents once the editor
        // comes back.
        edit_requirement("Main", field);
        // Fails any test that queued keys the editor never read, so a script cannot leave extra
        // keys unused and still pass.
        EXPECT_EQ(script_screen::pending(), 0u);
        return field;
    }
};

struct add_case {
    const char* what;
    const char* before;
    std::vector<uint16_t> keys;  // after Enter on the item
    int item;
    const char* after;
};

void PrintTo(const add_case& k, std::ostream* os) { *os << k.what; }

class AddCondition : public RequirementEditor, public ::testing::WithParamInterface<add_case> {};

// Turns '\r' into the Enter key code and passes every other byte through. Bytes go through uint8_t
// so that a char above 127 is not sign-extended. Example: "50\r" becomes '5', '0', KEY_ENTER_CODE.
std::vector<uint16_t> typed(const char* text) {
    std::vector<uint16_t> out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r')
            out.push_back(KEY_ENTER_CODE);
        else
            out.push_back(static_cast<uint8_t>(*p));
    }
    return out;
}

// Takes the left vector by value and appends to that copy, so the case table can chain entry(0) +
// typed("50\r") without changing either operand.
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Highlight entry n of a pop-up list (which opens on its first entry) and
// press Enter.
std::vector<uint16_t> entry(int n) {
    // entry(2) gives DOWN, DOWN, ENTER, which picks the third entry counted from the first.
    std::vector<uint16_t> out;
    for (int i = 0; i < n; ++i) out.push_back(KEY_DOWN_CODE);
    out.push_back(KEY_ENTER_CODE);
    return out;
}

const std::vector<uint16_t> ESC = {KEY_ESC_CODE};

// The item is picked and the case's keys are queued before run starts the editor. The ESC fed when
// the script runs dry then closes the menu.
TEST_P(AddCondition, AppendsKeywordComparatorAndValue) {
    const add_case& k = GetParam();
    pick(k.item);
    for (uint16_t c : k.keys) script_screen::key(c);
    EXPECT_EQ(run(k.before), k.after);
}

// The level cases expect logic entries 0 to 3 to give no comparator, "=", "NOT =" and "NOT". Sex
// skips the logic list. With text already present, a list after the value picks AND (entry 0) or
// OR (entry 1). The connect-rate cases expect 300 to 29999 to be stored in hundreds (2400 becomes
// 24), while 110 and 38400 are kept as typed.
const add_case ADD_CASES[] = {
    {"level_greater_or_equal", "", entry(0) + typed("50\r"), LEVEL, "LEVEL 50"},
    {"level_equal", "", entry(1) + typed("50\r"), LEVEL, "LEVEL = 50"},
    {"level_not_equal", "", entry(2) + typed("50\r"), LEVEL, "LEVEL NOT = 50"},
    {"level_less_than", "", entry(3) + typed("50\r"), LEVEL, "LEVEL NOT 50"},
    {"level_field_takes_two_digits", "", entry(0) + typed("1234\r"), LEVEL, "LEVEL 12"},
    {"level_field_takes_digits_only", "", entry(0) + typed("A5B\r"), LEVEL, "LEVEL 5"},
    {"flag_set_1", "", entry(0) + typed("b\r"), FLAG, "FLAG B"},
    {"flag_set_3", "", entry(2) + typed("B\r"), FLAG, "FLAG 3B"},
    {"flag_letters_only", "", entry(3) + typed("7Z\r"), FLAG, "FLAG 4Z"},
    {"age", "", entry(0) + typed("21\r"), AGE, "AGE 21"},
    {"sex_without_logic", "", typed("f\r"), SEX, "SEX F"},
    {"bps_2400_in_hundreds", "", entry(0) + typed("2400\r"), BPS, "BPS 24"},
    {"bps_300_in_hundreds", "", entry(0) + typed("300\r"), BPS, "BPS 3"},
    {"bps_29999_in_hundreds", "", entry(0) + typed("29999\r"), BPS, "BPS 299"},
    {"bps_38400_as_typed", "", entry(0) + typed("38400\r"), BPS, "BPS 38400"},
    {"bps_110_as_typed", "", entry(0) + typed("110\r"), BPS, "BPS 110"},
    {"post_call_ratio", "", entry(0) + typed("10\r"), PCR, "PCR 10"},
    {"credits", "", entry(3) + typed("12345\r"), CREDIT, "CREDIT NOT 12345"},
    {"ud_ratio", "", entry(0) + typed("25\r"), UDR, "UDR 25"},
    {"ud_file_ratio", "", entry(1) + typed("50\r"), UDFR, "UDFR = 50"},
    {"time_before", "", entry(0) + typed("12:00\r"), TIME, "TIME NOT 12:00"},
    {"time_after", "", entry(1) + typed("18:30\r"), TIME, "TIME 18:30"},
    {"day_of_week", "", entry(1) + entry(1), DAY, "DAY = MON"},
    {"day_not_saturday", "", entry(2) + entry(6), DAY, "DAY NOT = SAT"},
    {"node", "", entry(1) + typed("3\r"), NODE, "NODE = 3"},
    {"user", "", entry(1) + typed("1\r"), USER, "USER = 1"},
    {"time_left", "", entry(0) + typed("30\r"), TLEFT, "TLEFT 30"},
    {"expire", "", entry(3) + typed("7\r"), EXPIRE, "EXPIRE NOT 7"},
    {"and_joins", "LEVEL 50", typed("f\r") + entry(0), SEX, "LEVEL 50 AND SEX F"},
    {"or_joins", "LEVEL 50", typed("f\r") + entry(1), SEX, "LEVEL 50 OR SEX F"},
    {"added_to_30_then_compacted", "LEVEL 50 AND FLAG A", entry(0) + typed("21\r") + entry(0), AGE,
     "LEVEL 50 & FLAG A & AGE 21"},
    {"added_to_exactly_29", "LEVEL 50 AND FLAG A AND AGE 2", typed("M\r") + entry(0), SEX,
     "LEVEL 50 FLAG A AGE 2 SEX M"},
    {"esc_on_logic_adds_nothing", "", ESC, LEVEL, ""},
    {"esc_on_flag_set_adds_nothing", "", ESC, FLAG, ""},
    {"esc_on_time_relationship_adds_nothing", "", ESC, TIME, ""},
    {"esc_on_day_list_adds_nothing", "", entry(0) + ESC, DAY, ""},
    {"empty_value_adds_nothing", "", entry(0) + typed("\r"), LEVEL, ""},
    {"esc_on_value_adds_nothing", "", entry(0) + typed("50") + ESC, LEVEL, ""},
    {"esc_on_and_or_adds_nothing", "LEVEL 50", typed("F\r") + ESC, SEX, "LEVEL 50"},
};

// Named by `what`, as in the compaction suite.
INSTANTIATE_TEST_SUITE_P(Cases, AddCondition, ::testing::ValuesIn(ADD_CASES),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(RequirementEditor, MenuShowsTheTitleTheStringAndTheItems) {
    // HOME moves the highlight onto the first menu entry, the string row, without selecting it.
    keys({KEY_HOME_CODE});
    snapshot();
    run("LEVEL 50");
    // Exactly one capture is expected, so the snapshot must fire once during the single run.
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    EXPECT_TRUE(shows(shot, "Main Requirements")) << shot;
    EXPECT_TRUE(shows(shot, "Requirement String (LEVEL 50)")) << shot;
    const char* const labels[] = {
        "Clear Requirements",
        "Set Required Level",
        "Set Required Flag",
        "Set Required Age",
        "Set Required Sex",
        "Set Required Connect Rate",
        "Set Required Post/Call Ratio",
        "Set Required Number of Credits",
        "Set Required Upload/Download Ratio",
        "Set Required Upload/Download File Ratio",
        "Set Required Time of Day",
        "Set Required Day of Week",
        "Set Required Node Number",
        "Set Required User Number",
        "Set Required Time Remaining",
        "Set Required Days Till Expiration",
    };
    std::vector<std::string> rows = rows_of(shot);
    size_t row = 0;
    while (row < rows.size() && rows[row].find("Requirement String (") == std::string::npos) ++row;
    for (const char* label : labels) {
        ++row;
        ASSERT_LT(row, rows.size());
        EXPECT_NE(rows[row].find(label), std::string::npos) << label << "\n" << shot;
    }
    EXPECT_EQ(window_level, 0) << "the editor leaves the window level as it found it";
    EXPECT_EQ(slots_in_use, 0) << "every window is closed again";
}

// The first run picks Age and leaves with two ESCs. The second run presses Enter at once and still
// reaches Age. So the highlight position outlives a call to edit_requirement.
TEST_F(RequirementEditor, TheMenuReopensOnTheItemUsedLast) {
    pick(AGE);
    keys({KEY_ESC_CODE, KEY_ESC_CODE});  // leave "Select Logic" and the menu
    run("");
    keys({KEY_ENTER_CODE, KEY_ENTER_CODE});  // Enter: Age again, first logic
    type("21\r");
    EXPECT_EQ(run(""), "AGE 21");
}

// Takes one capture while the time list is open, then checks that the menu title is still drawn
// beneath it.
TEST_F(RequirementEditor, PopUpListsOpenOneLevelAboveTheMenu) {
    pick(TIME);
    snapshot();
    keys({KEY_ESC_CODE});
    run("");
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    EXPECT_TRUE(shows(shot, "Time Relationship")) << shot;
    EXPECT_TRUE(shows(shot, "Before")) << shot;
    EXPECT_TRUE(shows(shot, "After")) << shot;
    EXPECT_TRUE(shows(shot, "Main Requirements")) << "the menu stays under the list\n" << shot;
}

// Enter alone answers the prompt on its starting entry, so the text and the change count stay as
// they were. UP moves to Yes, which empties the string and counts one change.
TEST_F(RequirementEditor, ClearAsksWithNoPreselected) {
    pick(CLEAR);
    keys({KEY_ENTER_CODE});  // the highlight starts on "No"
    EXPECT_EQ(run("LEVEL 50"), "LEVEL 50");
    EXPECT_EQ(changes, 0);

    pick(CLEAR);
    keys({KEY_UP_CODE, KEY_ENTER_CODE});  // "Yes"
    EXPECT_EQ(run("LEVEL 50"), "");
    EXPECT_EQ(changes, 1);
}

// No value is typed here: both Enters choose list entries. The condition is still appended and
// counts as one change.
TEST_F(RequirementEditor, AConditionFromListsOnlyCountsAsAChange) {
    pick(DAY);
    keys({KEY_ENTER_CODE, KEY_ENTER_CODE});  // Greater than or Equal, Sun
    EXPECT_EQ(run(""), "DAY SUN");
    EXPECT_EQ(changes, 1);
}

// With no keys queued, only the closing ESC is read, so the text is unchanged and no change is
// counted.
TEST_F(RequirementEditor, LeavingWithoutEditsChangesNothing) {
    EXPECT_EQ(run("LEVEL 50 AND FLAG A"), "LEVEL 50 AND FLAG A");
    EXPECT_EQ(changes, 0);
}

// The typed lowercase text comes back in upper case and replaces the old string entirely instead
// of being appended to it.
TEST_F(RequirementEditor, TypedStringReplacesTheTextAsTyped) {
    pick(STRING);
    type("level 60 or flag 2b\r");
    EXPECT_EQ(run("LEVEL 50"), "LEVEL 60 OR FLAG 2B");
    EXPECT_EQ(changes, 1);
}

// 45 characters are typed, and only the first 40 are kept.
TEST_F(RequirementEditor, TypedStringIsCutToFortyCharacters) {
    pick(STRING);
    type("ABCDEFGHIJKLMNPQRSTUVWXYZ0123456789ABCDEFGHIJ\r");
    EXPECT_EQ(run(""), "ABCDEFGHIJKLMNPQRSTUVWXYZ0123456789ABCDE");
}

// The 40-character string is compacted as soon as the editor opens, before any key is read. It
// stops at the join-blank stage, as the compaction cases do.
TEST_F(RequirementEditor, OpeningCompactsALongString) {
    EXPECT_EQ(run("LEVEL 50 AND FLAG A AND AGE 21 AND SEX M"), "LEVEL 50 FLAG A AGE 21 SEX M");
}

// The thirty characters cannot be shortened, so picking Level shows a message instead of the logic
// list. One Enter dismisses it, and the text is returned unchanged.
TEST_F(RequirementEditor, NothingIsAddedToAStringThatStaysTooLong) {
    const char* thirty = "ABCDEFGHIJKLMNPQRSTUVWXYZ01234";
    ASSERT_EQ(std::strlen(thirty), 30u);
    pick(LEVEL);
    keys({KEY_ENTER_CODE});  // OK on the message
    EXPECT_EQ(run(thirty), thirty);
}

// The same over-long text as above, this time captured while the message is on screen.
TEST_F(RequirementEditor, TooLongMessageIsShown) {
    pick(AGE);
    snapshot();
    keys({KEY_ENTER_CODE});
    run("ABCDEFGHIJKLMNPQRSTUVWXYZ01234");
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Maximum string length reached")) << script_screen::shots()[0];
}

// No keys follow the pick, so the ESC fed when the script runs dry answers the prompt, and the
// text stays as it was.
TEST_F(RequirementEditor, ClearPromptStartsOnNo) {
    pick(CLEAR);
    snapshot();
    run("LEVEL 50");
    EXPECT_STREQ(field, "LEVEL 50") << "ESC answers nothing";
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    EXPECT_TRUE(shows(shot, "Are You Sure")) << shot;
    EXPECT_TRUE(shows(shot, "Yes")) << shot;
}

}  // namespace
