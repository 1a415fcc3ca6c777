// SPDX-License-Identifier: MIT
// "External Programs": the menu and its save step, the fixed events and the
// timed events with their clipboard, days menu and time parsing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bcon/external_programs.h"
#include "bcon/tests/area_screen.h"
#include "uifc/uifc.h"

namespace {

// MAIN.CNF with one node: the fixed settings start at 229 + 64.
constexpr size_t LOGON_EVENT_AT = 229 + 64 + 128;

// Builds one 162-byte timed event record in the layout XTRN.CNF uses: 9 bytes of code, 64 of
// command, 1 of days, 2 of time, 2 of node, 4 of flags, 64 of start directory and 16 zero bytes.
// The time therefore sits at offset 9 + 64 + 1 = 74, which is where the time test reads it, just
// after the 2-byte count.
std::string event_record(const std::string& code, const std::string& cmd, uint8_t days, uint16_t time,
                         uint16_t node, uint32_t flags, const std::string& dir) {
    return str_field(code, 9) + str_field(cmd, 64) + std::string(1, static_cast<char>(days)) + u16_field(time) +
           u16_field(node) + u32_field(flags) + str_field(dir, 64) + std::string(16, '\0');
}

// Items of the menus.
enum { FIXED_EVENTS, TIMED_EVENTS, SWAP_LIST, EDITORS, PROGRAMS };
// Items of a timed event's own menu, in menu order, so pick(TIME) chooses the sixth line.
enum { CODE, START_DIR, COMMAND, NODE, DAYS, TIME, EXCLUSIVE, FORCE_OFFLINE };

// Each test queues keys and snapshots, calls run(), and then checks xtrn_cfg, main_cfg, the
// changes counter and the files written.
class ExternalPrograms : public AreaScreen {
protected:
    void SetUp() override {
        AreaScreen::SetUp();
        // The event clipboard outlives a menu session, as the reload test shows. Clearing it keeps
        // a copy made in one test from offering F6 Put Item in the next.
        event_clipboard = timed_event{};
    }
    // Appends one event per code with command "<code>.BAT", node 1 and days 0x7F, the values the
    // expected records repeat. 0x7F sets seven day bits. Turning Monday and Tuesday off later
    // leaves 0x79, so bit 0 is Sunday, bit 1 Monday and bit 2 Tuesday.
    void add_events(std::initializer_list<const char*> codes) {
        for (const char* code : codes) {
            timed_event* e = list_append(xtrn_cfg.timed_events);
            // An ASSERT in this void helper returns only from the helper, not from the test body.
            ASSERT_NE(e, nullptr);
            set_field(e->code, code);
            std::snprintf(e->cmd, sizeof e->cmd, "%s.BAT", code);
            e->node = 1;
            e->days = 0x7F;
        }
    }
    // Runs the whole menu on the keys queued so far. A nonzero pending count means the screens
    // took a different path than the script expected.
    void run() {
        external_programs_menu();
        EXPECT_EQ(script_screen::pending(), 0u);
    }
    // From the External Programs menu into the Timed Events list, bar on top.
    void open_timed_events() {
        pick(TIMED_EVENTS);
        // Home puts the bar on the first event, whichever row the list opens on.
        keys({KEY_HOME_CODE});
    }
    // Out of the list and the menu, answering the save prompt.
    void leave_saving() { keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_HOME_CODE, KEY_ENTER_CODE}); }
    // Like leave_saving, but Down moves the save prompt's bar from Yes to No, so the edits stay in
    // memory and nothing is written.
    void leave_not_saving() { keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE}); }
    // The timed events as XTRN.CNF holds them: the count and records at the end.
    std::string events_in_file(int count) {
        std::string bytes = file_bytes("XTRN.CNF");
        // Each record takes 162 bytes after a 2-byte count, so six events take 2 + 6 * 162 = 974
        // bytes at the end of the file.
        size_t size = 2 + static_cast<size_t>(count) * 162;
        // A file shorter than that gives an empty string, so the comparison fails instead of
        // substr throwing.
        return bytes.size() < size ? "" : bytes.substr(bytes.size() - size);
    }
};

TEST_F(ExternalPrograms, MenuItemsAndTitle) {
    snapshot();
    // No keys are queued, so the script runs dry and the menu is left right after its one
    // snapshot.
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    std::vector<std::string> rows = rows_of(shot);
    int title = -1;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        if (rows[r].find("External Programs") != std::string::npos) { title = r; break; }
    ASSERT_GE(title, 0) << shot;
    const char* const labels[] = {"Fixed Events", "Timed Events", "Global Swap List", "External Editors",
                                  "External Programs"};
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(rows[static_cast<size_t>(title + 2 + i)].find(labels[i]), std::string::npos) << labels[i] << "\n"
                                                                                               << shot;
    // No .CNB backup means no save took place.
    EXPECT_EQ(file_bytes("XTRN.CNB"), "") << "nothing changed, nothing written";
}

TEST_F(ExternalPrograms, FixedEventLinesAndSavingWritesBothFiles) {
    // The value is longer than the 60-column window, so the test checks that only its start is
    // shown.
    set_field(main_cfg.daily_event, "A-DAILY-EVENT-COMMAND-LINE-LONGER-THAN-FORTY-CHARACTERS");
    pick(FIXED_EVENTS);
    // The first fixed event is the logon event.
    pick(0);
    type("LOGON.BAT %N\r");
    snapshot();
    leave_saving();
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    EXPECT_TRUE(shows(shot, "Fixed Events")) << shot;
    // 44 columns: the label padded to 32, plus the 12 characters typed.
    EXPECT_EQ(line_from(shot, "Logon Event", 44), "Logon Event                     LOGON.BAT %N") << shot;
    // An empty value shows as blanks after the label.
    EXPECT_EQ(line_from(shot, "Logoff Event", 32), "Logoff Event" + std::string(20, ' ')) << shot;
    // The window of 60 columns shows the start of a long value.
    EXPECT_EQ(line_from(shot, "Daily Event", 56), "Daily Event                     A-DAILY-EVENT-COMMAND-LI")
        << shot;
    // A save resets the count of unsaved changes to zero.
    EXPECT_EQ(changes, 0);
    // LOGON_EVENT_AT is 229 + 64 + 128 = 421. The command is stored NUL-padded to its 64-byte
    // field.
    EXPECT_EQ(file_bytes("MAIN.CNF").substr(LOGON_EVENT_AT, 64), str_field("LOGON.BAT %N", 64));
    EXPECT_NE(file_bytes("XTRN.CNB"), "") << "XTRN.CNF is written as well";
}

// Edits both the fixed events and the timed events, then answers No at the save prompt.
TEST_F(ExternalPrograms, NoLeavesBothFilesUntouched) {
    const std::string main_before = file_bytes("MAIN.CNF");
    const std::string xtrn_before = file_bytes("XTRN.CNF");
    pick(FIXED_EVENTS);
    pick(1);
    type("LOGOFF.BAT\r");
    // ESC leaves the Fixed Events menu for the External Programs menu, where open_timed_events
    // picks the next item.
    keys({KEY_ESC_CODE});
    open_timed_events();
    keys({KEY_INS_CODE});
    type("NEW\r");
    leave_not_saving();
    run();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(file_bytes("MAIN.CNF"), main_before);
    EXPECT_EQ(file_bytes("XTRN.CNF"), xtrn_before);
    // Without a save, neither backup file exists.
    EXPECT_EQ(file_bytes("MAIN.CNB"), "");
    EXPECT_EQ(file_bytes("XTRN.CNB"), "");
}

TEST_F(ExternalPrograms, TimedEventListLinesAndKeys) {
    add_events({"BACKUP", "LONGCODE"});
    // The command is longer than its column, so the list line shows only its start.
    set_field(xtrn_cfg.timed_events[1]->cmd,
              "A-COMMAND-LINE-OF-MORE-THAN-FIFTY-CHARACTERS-IN-ITS-FIELD-X");
    open_timed_events();
    snapshot();
    keys({KEY_ESC_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    EXPECT_TRUE(shows(shot, "Timed Events")) << shot;
    // Codes are padded to 14 columns before the command: BACKUP plus 8 blanks.
    EXPECT_EQ(line_from(shot, "BACKUP ", 24), "BACKUP        BACKUP.BAT") << shot;
    EXPECT_TRUE(shows(shot, "LONGCODE      A-COMMAND-LINE-OF-MORE-THAN")) << shot;
    EXPECT_TRUE(shows(shot, "INS Add Item")) << shot;
    EXPECT_TRUE(shows(shot, "DEL Delete Item")) << shot;
    // The clipboard was cleared in SetUp, so the F6 item is not offered.
    EXPECT_FALSE(shows(shot, "F6 Put Item")) << shot;
}

TEST_F(ExternalPrograms, InsertGoesToTheEndWhereverTheBarIs) {
    add_events({"ONE", "TWO", "THREE", "FOUR", "FIVE"});
    ASSERT_TRUE(write_xtrn_cnf());
    open_timed_events();  // bar on the first event
    keys({KEY_INS_CODE});
    // The code is typed in lower case and stored in upper case.
    type("six\r");
    leave_saving();
    run();
    ASSERT_EQ(xtrn_cfg.timed_events.count, 6);
    EXPECT_STREQ(xtrn_cfg.timed_events[5]->code, "SIX");
    // The first record is unchanged, even though the bar was on that row when INS was pressed.
    EXPECT_EQ(events_in_file(6).substr(0, 2 + 162), u16_field(6) + event_record("ONE", "ONE.BAT", 0x7F, 0, 1, 0, ""));
    // The new last record starts at 2 + 5 * 162 = 812. It has an empty command, days 0xFF, time 0
    // and node 1.
    EXPECT_EQ(events_in_file(6).substr(2 + 5 * 162), event_record("SIX", "", 0xFF, 0, 1, 0, ""));
}

TEST_F(ExternalPrograms, InsertIntoAnEmptyList) {
    open_timed_events();
    keys({KEY_INS_CODE});
    type("nightly\r");
    leave_saving();
    run();
    EXPECT_EQ(events_in_file(1), u16_field(1) + event_record("NIGHTLY", "", 0xFF, 0, 1, 0, ""));
}

// One way of declining the new event's code prompt. what names the test case, typed holds the
// keys, and message tells whether an Invalid Code box must be closed.
struct refused_insert {
    const char* what;
    const char* typed;
    bool message;
};

// Lets gtest print a case by its name.
void PrintTo(const refused_insert& k, std::ostream* os) { *os << k.what; }

class InsertRefused : public ExternalPrograms, public ::testing::WithParamInterface<refused_insert> {};

TEST_P(InsertRefused, AddsNothing) {
    open_timed_events();
    keys({KEY_INS_CODE});
    type(GetParam().typed);
    // The message box is captured, then Enter closes it before the script runs out.
    if (GetParam().message) {
        snapshot();
        keys({KEY_ENTER_CODE});
    }
    run();  // the script runs dry: ESC, ESC, no prompt
    EXPECT_EQ(xtrn_cfg.timed_events.count, 0);
    EXPECT_EQ(changes, 0);
    if (GetParam().message) {
        ASSERT_EQ(script_screen::shots().size(), 1u);
        EXPECT_TRUE(shows(script_screen::shots()[0], "Invalid Code")) << script_screen::shots()[0];
    }
}

// The cases are: ESC pressed in the middle of typing, Enter on an empty field, and a code
// containing a character the code check refuses.
const refused_insert REFUSED_INSERTS[] = {
    {"esc", "AB\x1b", false},
    {"empty", "\r", false},
    {"invalid_code", "A?B\r", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, InsertRefused, ::testing::ValuesIn(REFUSED_INSERTS),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ExternalPrograms, NewEventMenuLines) {
    open_timed_events();
    keys({KEY_INS_CODE});
    type("NIGHTLY\r");
    // Home and Enter open the only event; the second Home moves the bar to the top of the event's
    // menu.
    keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_HOME_CODE});
    snapshot();
    keys({KEY_ESC_CODE});  // the event menu
    leave_not_saving();
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    EXPECT_TRUE(shows(shot, "NIGHTLY Timed Event")) << shot;
    EXPECT_EQ(line_from(shot, "Internal Code", 39), "Internal Code                   NIGHTLY") << shot;
    EXPECT_EQ(line_from(shot, "Execution Node", 33), "Execution Node                  1") << shot;
    // A new event's days value of 0xFF shows all seven days.
    EXPECT_EQ(line_from(shot, "Execution Days", 59),
              "Execution Days                  Sun Mon Tue Wed Thu Fri Sat") << shot;
    EXPECT_EQ(line_from(shot, "Execution Time", 37), "Execution Time                  00:00") << shot;
    EXPECT_EQ(line_from(shot, "Requires Exclusive Execution", 34), "Requires Exclusive Execution    No") << shot;
    EXPECT_EQ(line_from(shot, "Force Users Off-line For Event", 34), "Force Users Off-line For Event  No") << shot;
}

// A typed time, the minutes after midnight it should be stored as, and how the menu shows it.
struct time_case {
    const char* typed;
    uint16_t minutes;
    const char* shown;
};

void PrintTo(const time_case& k, std::ostream* os) { *os << k.typed; }

class EventTime : public ExternalPrograms, public ::testing::WithParamInterface<time_case> {};

TEST_P(EventTime, TypedTimeIsStoredAndShown) {
    const time_case& k = GetParam();
    add_events({"EVENT"});
    // 61 minutes (01:01) differs from every expected value, so each case has to store its own.
    xtrn_cfg.timed_events[0]->time = 61;
    open_timed_events();
    keys({KEY_ENTER_CODE});
    pick(TIME);
    type(k.typed);
    keys({KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ESC_CODE});  // the event menu
    leave_saving();
    run();
    EXPECT_EQ(xtrn_cfg.timed_events[0]->time, k.minutes);
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_EQ(line_from(script_screen::shots()[0], "Execution Time", 32 + std::strlen(k.shown)),
              std::string("Execution Time                  ") + k.shown)
        << script_screen::shots()[0];
    // The time field sits at offset 74 of the only record, after the 2-byte count.
    EXPECT_EQ(events_in_file(1).substr(2 + 74, 2), u16_field(k.minutes));
}

// Hours alone and minutes alone are both accepted, and letters give 0. Minutes over 59 carry into
// the hours: "1:90" is 60 + 90 = 150 minutes, shown as 02:30.
const time_case TIME_CASES[] = {
    {"7:30", 450, "07:30"}, {"7", 420, "07:00"},   {"0:05", 5, "00:05"}, {"23:59", 1439, "23:59"},
    {"12:", 720, "12:00"},  {":30", 30, "00:30"},  {"AB", 0, "00:00"},   {"1:90", 150, "02:30"},
};

INSTANTIATE_TEST_SUITE_P(Cases, EventTime, ::testing::ValuesIn(TIME_CASES));

// A time that is no time of day is refused as the call-out times are, and
// the event keeps its time.
TEST_F(ExternalPrograms, TimesOutsideTheDayAreRefused) {
    // 25:99 is 25 * 60 + 99 = 1599 and 24:00 is 1440; both lie past the last minute of the day,
    // 23:59 = 1439.
    for (const char* typed : {"99999", "25:99", "24:00", "-1:00"}) {
        // Each pass starts from one new event, which is freed again at the end of the loop.
        add_events({"EVENT"});
        xtrn_cfg.timed_events[0]->time = 61;
        open_timed_events();
        keys({KEY_ENTER_CODE});
        pick(TIME);
        type(std::string(typed) + "\r");
        snapshot();
        keys({KEY_ENTER_CODE});  // the message
        keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});  // the event menu, the list, the area: nothing changed
        run();
        // back() takes the screen recorded by this pass.
        EXPECT_TRUE(shows(script_screen::shots().back(), "Enter a time of day from 00:00 to 23:59"))
            << typed << "\n" << script_screen::shots().back();
        EXPECT_EQ(xtrn_cfg.timed_events[0]->time, 61) << typed;
        EXPECT_EQ(changes, 0) << typed;
        list_free(xtrn_cfg.timed_events);
    }
}

TEST_F(ExternalPrograms, EmptyTimeOrEscKeepsTheTime) {
    add_events({"EVENT"});
    xtrn_cfg.timed_events[0]->time = 61;
    open_timed_events();
    keys({KEY_ENTER_CODE});
    pick(TIME);
    snapshot();
    // Five backspaces empty the field, and Enter on an empty field keeps the time. The ESC pressed
    // after typing 12:00 then throws that entry away.
    type("\b\b\b\b\b\r");
    pick(TIME);
    type("12:00\x1b");
    run();
    EXPECT_EQ(xtrn_cfg.timed_events[0]->time, 61);
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Time to Execute Event (HH:MM)")) << script_screen::shots()[0];
    // 61 minutes is shown as 01:01.
    EXPECT_TRUE(shows(script_screen::shots()[0], "01:01")) << "the field opens on the time\n"
                                                           << script_screen::shots()[0];
}

TEST_F(ExternalPrograms, EventFieldsAndFlagsAreSaved) {
    add_events({"EVENT"});
    open_timed_events();
    keys({KEY_ENTER_CODE});
    pick(START_DIR);
    // The start directory is stored in upper case, as the expected record's ..\\EXEC shows.
    type("..\\exec\r");
    pick(COMMAND);
    // The command keeps its letter case.
    type("pack.bat /all\r");
    pick(NODE);
    type("12\r");
    pick(DAYS);
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE});  // Monday off; the bar stays there
    snapshot();
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE, KEY_ESC_CODE});  // Tuesday off
    pick(EXCLUSIVE);
    snapshot();
    // With the flag clear, the Yes/No list opens on No, so Up reaches Yes.
    keys({KEY_UP_CODE, KEY_ENTER_CODE});  // "Yes"
    pick(FORCE_OFFLINE);
    keys({KEY_ENTER_CODE});  // "No": stays clear
    pick(CODE);
    // The code is changed last, which checks that the renamed event still saves every field
    // entered before it.
    type("packer\r");
    keys({KEY_ESC_CODE});  // the event menu
    leave_saving();
    run();
    // Days 0x7F without Monday and Tuesday give 0x79; node 12 and only TEVENT_EXCLUSIVE are set.
    EXPECT_EQ(events_in_file(1),
              u16_field(1) + event_record("PACKER", "pack.bat /all", 0x79, 0, 12, TEVENT_EXCLUSIVE, "..\\EXEC"));
    ASSERT_EQ(script_screen::shots().size(), 2u);
    const std::string& days = script_screen::shots()[0];
    EXPECT_TRUE(shows(days, "Days to Execute Event")) << days;
    EXPECT_TRUE(shows(days, "Sun        Yes")) << days;
    EXPECT_TRUE(shows(days, "Mon        No")) << days;
    EXPECT_TRUE(shows(days, "Tue        Yes")) << days;
    EXPECT_TRUE(shows(script_screen::shots()[1], "Exclusive Execution")) << script_screen::shots()[1];
}

TEST_F(ExternalPrograms, YesNoChoicesChangeOnlyWhatDiffers) {
    add_events({"EVENT"});
    // 0x100 is a bit that neither choice owns, so the test can check that it is kept.
    xtrn_cfg.timed_events[0]->flags = TEVENT_FORCE_OFFLINE | 0x100;
    open_timed_events();
    keys({KEY_ENTER_CODE});
    pick(FORCE_OFFLINE);
    keys({KEY_UP_CODE, KEY_ENTER_CODE});  // "Yes": already set
    pick(EXCLUSIVE);
    keys({KEY_ESC_CODE});                 // ESC changes nothing
    run();
    EXPECT_EQ(changes, 0);
    // Choosing the value already held counts as no change.
    EXPECT_EQ(xtrn_cfg.timed_events[0]->flags, TEVENT_FORCE_OFFLINE | 0x100u);

    open_timed_events();
    keys({KEY_ENTER_CODE});
    pick(FORCE_OFFLINE);
    keys({KEY_ENTER_CODE});  // starts on "No": clears it
    // ESC leaves the event menu, the list and the menu, then No answers the save prompt; the check
    // below is on memory.
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});
    run();
    EXPECT_EQ(xtrn_cfg.timed_events[0]->flags, 0x100u) << "other bits are kept";
}

TEST_F(ExternalPrograms, EmptyNodeGivesZeroAndAnInvalidCodeIsRefused) {
    add_events({"EVENT"});
    open_timed_events();
    keys({KEY_ENTER_CODE});
    pick(NODE);
    // Backspace erases the single digit of node 1, and an empty node is stored as 0.
    type("\b\r");
    pick(CODE);
    // The slash makes the code invalid, so the old code stays.
    type("NO/GOOD\r");
    keys({KEY_ENTER_CODE});  // OK on "Invalid Code"
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});
    run();
    EXPECT_EQ(xtrn_cfg.timed_events[0]->node, 0);
    EXPECT_STREQ(xtrn_cfg.timed_events[0]->code, "EVENT");
}

TEST_F(ExternalPrograms, ChangedCodeRetitlesTheEventMenu) {
    add_events({"NIGHTLY"});
    open_timed_events();
    keys({KEY_ENTER_CODE});
    pick(CODE);
    // Seven backspaces erase the seven characters of NIGHTLY.
    type("\b\b\b\b\b\b\bDAILY\r");
    snapshot();
    keys({KEY_ESC_CODE});  // the event menu
    leave_not_saving();
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    EXPECT_TRUE(shows(shot, "DAILY Timed Event")) << shot;
    EXPECT_FALSE(shows(shot, "NIGHTLY Timed Event")) << shot;
}

TEST_F(ExternalPrograms, DeleteRemovesTheEventAtTheBar) {
    add_events({"ONE", "TWO", "THREE"});
    open_timed_events();
    // Down puts the bar on TWO.
    keys({KEY_DOWN_CODE, KEY_DEL_CODE});
    leave_saving();
    run();
    std::string tail = events_in_file(2);
    EXPECT_EQ(tail, u16_field(2) + event_record("ONE", "ONE.BAT", 0x7F, 0, 1, 0, "") +
                        event_record("THREE", "THREE.BAT", 0x7F, 0, 1, 0, ""));
}

TEST_F(ExternalPrograms, ClipboardSurvivesLeavingWithoutSavingAndAReload) {
    add_events({"FIRST", "SECOND"});
    xtrn_cfg.timed_events[0]->time = 450;
    xtrn_cfg.timed_events[0]->flags = TEVENT_EXCLUSIVE;
    // Written to disk so that reload() reads both events back.
    ASSERT_TRUE(write_xtrn_cnf());
    open_timed_events();
    keys({KEY_F5});  // copy FIRST
    keys({KEY_ESC_CODE, KEY_ESC_CODE});  // nothing changed: no prompt
    run();
    // Rereads the configuration; the clipboard is kept apart from it and still holds FIRST.
    reload();
    open_timed_events();
    keys({KEY_DOWN_CODE});
    snapshot();
    // F6 on SECOND overwrites it with the copy, so the count stays 2 and both records are FIRST's.
    keys({KEY_F6});
    leave_saving();
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "F6 Put Item")) << script_screen::shots()[0];
    const std::string first = event_record("FIRST", "FIRST.BAT", 0x7F, 450, 1, TEVENT_EXCLUSIVE, "");
    EXPECT_EQ(events_in_file(2), u16_field(2) + first + first);
}

}  // namespace
