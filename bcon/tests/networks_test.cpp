// SPDX-License-Identifier: MIT
// "Networks": QWK hubs with their call-out schedules and networked
// sub-boards, the sub-board choice, FidoNet addresses and options, PostLink
// hubs, Internet NetMail, and the MSGS.CNF that "Save Changes" writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bcon/kit/kit.h"
#include "bcon/networks.h"
#include "bcon/tests/area_screen.h"
#include "cnf/msgs_cnf.h"
#include "uifc/uifc.h"

namespace {

// Items of the menus.
enum { QWK, FIDO, POSTLINK, INTERNET };
// Item indexes of the QWK hub menu, in menu order, so pick(SCHEDULE) selects the seventh item; a
// reordered menu has to be matched here.
enum { HUB_ID, PACK, UNPACK, CALL_CMD, CALL_NODE, CALL_DAYS, SCHEDULE, HUB_SUBS };
// Item indexes of the menu for one netted sub-board entry.
enum { NETTED_SUB, NETTED_CONF, NETTED_CTRL_A };
// Only the first three FidoNet items are named; FidoOptionsAreSaved picks later items by their raw
// indexes 5, 8, 10 and 13.
enum { ADDRESSES, OUTBOUND, ORIGIN };

// Expected bytes of one QWK hub record as MSGS.CNF holds it: a 9-byte id, time, frequency, a days
// byte, node, the call-out command and two more 64-byte fields (left empty here), the entry count,
// the entries, then 64 zero bytes. Without entries that is 9+2+2+1+2+64*3+2+64 = 274 bytes, the
// length the tests compare.
std::string hub_record(const std::string& id, uint16_t time, uint16_t freq, uint8_t days, uint16_t node,
                       const std::string& cmd, const std::string& entries, uint16_t entry_count) {
    return str_field(id, 9) + u16_field(time) + u16_field(freq) + std::string(1, char(days)) + u16_field(node) +
           str_field(cmd, 64) + str_field("", 64) + str_field("", 64) + u16_field(entry_count) + entries +
           std::string(64, '\0');
}

// One networked sub-board entry as written: conference, sub-board index and the Ctrl-A byte, 5
// bytes, so two entries add the 10 bytes seen in AnEntryNamingAMissingSubBoardIsShownAndKept.
std::string entry_record(uint16_t conf, uint16_t sub, uint8_t ctrl_a) {
    return u16_field(conf) + u16_field(sub) + std::string(1, char(ctrl_a));
}

// Each test queues keys and text, then calls a screen function that consumes that script;
// snapshot() queues a capture of the screen at that point in the script, and the helpers below
// fill msgs_cfg directly so a test starts from a known configuration.
class Networks : public AreaScreen {
protected:
    // Frees the in-memory configuration before reading MSGS.CNF again; a failed read ends this
    // helper with a fatal gtest failure, which returns from the helper only, not from the calling
    // test.
    void reload_msgs() {
        free_msgs_cfg();
        ASSERT_TRUE(read_msgs_cnf(bcon_reader_messages));
    }
    // Two more groups with sub-boards: "Main" holds General (0) and Chatter
    // (2); "Net" holds Fido Echo (1) and Qwk Talk (3).
    void add_boards() {
        // The group appended here gets index 1, which is why the table below uses 1 for the "Net"
        // boards and 0 for the group already present.
        msg_group* net = list_append(msgs_cfg.groups);
        set_field(net->long_name, "Networked Areas");
        set_field(net->short_name, "Net");
        // Each board becomes a sub-board whose long name, short name and code are all the same
        // text, so any of them can be searched for in a screen shot.
        const struct {
            const char* name;
            uint16_t group;
        } boards[] = {{"Fido Echo", 1}, {"Chatter", 0}, {"Qwk Talk", 1}};
        for (const auto& b : boards) {
            subboard* sub = list_append(msgs_cfg.subs);
            sub->group = b.group;
            set_field(sub->long_name, b.name);
            set_field(sub->short_name, b.name);
            set_field(sub->code, b.name);
        }
    }
    // Node 1 and all seven day bits set are the values a hub inserted through the menu shows (see
    // NewHubDefaultsAndSavedRecord), so hubs made here match menu-made ones apart from the command
    // line.
    qwk_hub& add_hub(const char* id) {
        qwk_hub* hub = list_append(msgs_cfg.qwk_hubs);
        set_field(hub->id, id);
        hub->call_node = 1;
        hub->call_days = 0xFF;
        return *hub;
    }
    // Appends an entry directly, without the group and sub-board pickers, so the sub-board index
    // may name a sub-board that does not exist.
    void add_entry(qwk_hub& hub, uint16_t conf, uint16_t sub, uint8_t ctrl_a) {
        qwk_hub_sub* entry = list_append(hub.subs);
        entry->conf = conf;
        entry->sub = sub;
        entry->ctrl_a = ctrl_a;
    }
    // Field order is zone, net, node, point, the same order the 8-byte address is written in.
    void add_address(uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
        *list_append(msgs_cfg.fido_addrs) = fido_address{zone, net, node, point};
    }
    // Where MSGS.CNF holds the QWK hub count, for the lists as they are now.
    size_t qwk_hubs_at() const {
        // Sums the fixed and per-record sizes that precede the hub count: a 1034-byte block, a
        // 2-byte group count with 194 bytes per group, a sub count with 697 per sub, the FidoNet
        // address count with 8 per address, then two fixed blocks. With one group, one sub and no
        // address that is 1034+2+194+2+697+2+0+441+128 = 2500.
        return 1034 + 2 + msgs_cfg.groups.count * 194u + 2 + msgs_cfg.subs.count * 697u + 2 +
               msgs_cfg.fido_addrs.count * 8u + 441 + 128;
    }
    // Needs at least one snapshot in the script; back() on an empty list of shots is undefined.
    std::string last_shot() const { return script_screen::shots().back(); }
    // Any input still queued means the screen returned before reading it, so a test that exits
    // early fails here.
    void done() { EXPECT_EQ(script_screen::pending(), 0u); }
};

// ---- QWK hubs -----------------------------------------------------------------------

TEST_F(Networks, NewHubDefaultsAndSavedRecord) {
    // From the Networks menu: QWK, the hub list, Insert, then a lowercase id that the hub screen
    // shows uppercased.
    pick(QWK);
    pick(0);  // Network Hubs...
    keys({KEY_INS_CODE});
    type("hub1\r");
    keys({KEY_ENTER_CODE});
    snapshot();
    // Four ESCs climb back to the Networks menu and leave it; Home and Enter then answer the Save
    // Changes question with its first choice, which writes MSGS.CNF checked below.
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_HOME_CODE, KEY_ENTER_CODE});
    networks_menu();
    done();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = last_shot();
    EXPECT_TRUE(shows(shot, "HUB1 Network Hub")) << shot;
    EXPECT_EQ(line_from(shot, "Hub System ID", 31), "Hub System ID              HUB1") << shot;
    EXPECT_EQ(line_from(shot, "Call-out Command Line", 33), "Call-out Command Line      %!qnet") << shot;
    EXPECT_EQ(line_from(shot, "Call-out Node", 28), "Call-out Node              1") << shot;
    EXPECT_EQ(line_from(shot, "Call-out Days", 55), "Call-out Days              Sun Mon Tue Wed Thu Fri Sat ")
        << shot;
    EXPECT_EQ(line_from(shot, "Call-out Time", 32), "Call-out Time              00:00") << shot;
    EXPECT_TRUE(shows(shot, "Networked Sub-boards...")) << shot;
    // After the save the change count reads 0 again.
    EXPECT_EQ(changes, 0);

    const std::string bytes = file_bytes("MSGS.CNF");
    const size_t at = qwk_hubs_at();
    // The file must reach past the hub count and one full 274-byte record before the substrings
    // below are taken.
    ASSERT_GE(bytes.size(), at + 2 + 274) << "MSGS.CNF was written";
    EXPECT_EQ(bytes.substr(at, 2), u16_field(1));
    // The new hub carries the call-out command "%!qnet" with no time, no frequency, all days and
    // node 1.
    EXPECT_EQ(bytes.substr(at + 2, 274), hub_record("HUB1", 0, 0, 0xFF, 1, "%!qnet", "", 0));
    // The whole file length must equal what msgs_cnf_size computes for the same configuration, so
    // no block is written short or long.
    EXPECT_EQ(bytes.size(), msgs_cnf_size(msgs_cfg));
}

// Enter on an empty id and ESC after typing "AB" both leave the list without a hub; with nothing
// changed no Save Changes question appears, so three ESCs are enough to leave all menus.
TEST_F(Networks, EmptyOrEscapedSystemIdAddsNoHub) {
    pick(QWK);
    pick(0);
    keys({KEY_INS_CODE});
    type("\r");
    keys({KEY_INS_CODE});
    type("AB\x1b");
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    networks_menu();
    done();
    EXPECT_EQ(msgs_cfg.qwk_hubs.count, 0);
    EXPECT_EQ(changes, 0) << "no Save Changes question";
    // MSGS.CNB reads empty, so leaving the menus wrote nothing to it.
    EXPECT_EQ(file_bytes("MSGS.CNB"), "");
}

// Home then Down puts the highlight on THIRD, so Insert places SECOND before it at index 1; Home
// and Delete then remove FIRST together with its one entry.
TEST_F(Networks, HubsInsertAtTheHighlightAndDeleteWithTheirEntries) {
    add_boards();
    add_entry(add_hub("FIRST"), 1, 0, CTRL_A_STRIP);
    add_hub("THIRD");
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_INS_CODE});
    type("SECOND\r");
    keys({KEY_HOME_CODE, KEY_DEL_CODE});
    snapshot();
    keys({KEY_ESC_CODE});
    edit_qwk_hubs();
    done();
    ASSERT_EQ(msgs_cfg.qwk_hubs.count, 2);
    EXPECT_STREQ(msgs_cfg.qwk_hubs[0]->id, "SECOND");
    EXPECT_STREQ(msgs_cfg.qwk_hubs[1]->id, "THIRD");
    // Deleting a hub only drops its entries; the fixture sub-board plus the three from add_boards
    // remain.
    EXPECT_EQ(msgs_cfg.subs.count, 4) << "the sub-boards stay";
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(shows(last_shot(), "QWK Network Hubs")) << last_shot();
}

// Ctrl-X (0x18) clears the field, and Enter on the empty field leaves the id and the title
// unchanged; only a typed id replaces both.
TEST_F(Networks, EmptiedHubIdKeepsTheOldOneAndRenamingRetitles) {
    add_hub("OLD");
    pick(HUB_ID);
    type("\x18\r");
    snapshot();
    pick(HUB_ID);
    type("NEWID\r");
    snapshot();
    keys({KEY_ESC_CODE});
    edit_qwk_hub(0);
    done();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "OLD Network Hub")) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[1], "NEWID Network Hub")) << script_screen::shots()[1];
    EXPECT_STREQ(msgs_cfg.qwk_hubs[0]->id, "NEWID");
}

// Schedule choice: the highlight starts on "No" (calls per day).
struct calls_case {
    // Text typed as calls per day, the call_freq it must store, and the menu line expected
    // afterwards.
    const char* typed;
    uint16_t freq;
    const char* line;
};

// A damaged call-out time above 99:59 shows cut to the field; Enter on it
// untouched leaves it as it was, with no message and no change.
TEST_F(Networks, ACallOutTimeWiderThanItsFieldConfirmedUntouchedStays) {
    qwk_hub& hub = add_hub("HUB");
    hub.call_time = 6000;  // 100:00
    pick(SCHEDULE);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // Yes: a specific time
    snapshot();
    // Enter on the untouched time field confirms it without parsing the cut-off text, so 6000
    // survives.
    keys({KEY_ENTER_CODE});
    keys({KEY_ESC_CODE});
    edit_qwk_hub(0);
    done();
    EXPECT_TRUE(shows(last_shot(), "(HH:MM): 100:0")) << last_shot();
    EXPECT_EQ(hub.call_time, 6000);
    EXPECT_EQ(changes, 0);
}

// call_freq stores 1440 divided by the calls per day, rounded down: 3 gives 480, 7 gives 205
// (1440/7 is 205.7), 1440 gives 1. A count above 1440, or 0, stores 0 and the menu falls back to
// showing the call-out time.
TEST_F(Networks, CallOutsPerDay) {
    const calls_case cases[] = {
        {"3", 480, "Call-out Frequency         3 times a day"},
        {"7", 205, "Call-out Frequency         7 times a day"},
        {"1440", 1, "Call-out Frequency         1440 times a day"},
        {"2000", 0, "Call-out Time              00:00"},
        {"0", 0, "Call-out Time              00:00"},
    };
    qwk_hub& hub = add_hub("HUB");
    for (const calls_case& c : cases) {
        // Starting each case from 100 makes a stored result of 0 distinguishable from an untouched
        // field.
        hub.call_freq = 100;
        pick(SCHEDULE);
        keys({KEY_ENTER_CODE});
        type(std::string(c.typed) + "\r");
        snapshot();
        keys({KEY_ESC_CODE});
        edit_qwk_hub(0);
        done();
        EXPECT_EQ(hub.call_freq, c.freq) << c.typed;
        EXPECT_EQ(hub.call_time, 0) << c.typed;
        // The first 12 characters of the expected line ("Call-out Fre" or "Call-out Tim") locate
        // the line to compare, so one table covers both menu layouts.
        EXPECT_EQ(line_from(last_shot(), std::string(c.line, 12), std::strlen(c.line)), c.line) << c.typed << "\n" << last_shot();
    }
}

// 14:30 is stored as 14*60+30 = 870 minutes and zeroes the frequency; going back to 3 calls a day
// stores 480 and zeroes the time again.
TEST_F(Networks, TimeAndFrequencyClearEachOther) {
    qwk_hub& hub = add_hub("HUB");
    hub.call_freq = 480;
    pick(SCHEDULE);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // Yes: a specific time
    type("14:30\r");
    snapshot();
    keys({KEY_ESC_CODE});
    edit_qwk_hub(0);
    done();
    EXPECT_EQ(hub.call_time, 870);
    EXPECT_EQ(hub.call_freq, 0);
    EXPECT_EQ(line_from(last_shot(), "Call-out Time", 32), "Call-out Time              14:30") << last_shot();

    pick(SCHEDULE);
    keys({KEY_ENTER_CODE});
    type("3\r");
    keys({KEY_ESC_CODE});
    edit_qwk_hub(0);
    done();
    EXPECT_EQ(hub.call_time, 0);
    EXPECT_EQ(hub.call_freq, 480);
}

// Three ways out of the schedule edit: ESC at the Yes/No question, an emptied time, and ESC while
// typing a count. None of them may touch the time of 75 or the frequency, or count as a change.
TEST_F(Networks, EmptyEscapedOrEscapedChoiceChangesNothing) {
    qwk_hub& hub = add_hub("HUB");
    hub.call_time = 75;
    pick(SCHEDULE);
    keys({KEY_ESC_CODE});  // the Yes/No question
    pick(SCHEDULE);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    type("\x18\r");  // emptied time
    pick(SCHEDULE);
    keys({KEY_ENTER_CODE});
    type("5\x1b");  // ESC in calls per day
    keys({KEY_ESC_CODE});
    edit_qwk_hub(0);
    done();
    EXPECT_EQ(hub.call_time, 75);
    EXPECT_EQ(hub.call_freq, 0);
    EXPECT_EQ(changes, 0);
}

// Hours and minutes are added as hours*60+minutes and accepted while the total stays under 1440:
// "7:5" gives 425, a lone "7" gives 420, "1:90" gives 150 and "1:2:3" gives 62. "24:00" (1440),
// "99:99", "99999" and negative parts are refused.
TEST_F(Networks, CallTimesOutsideTheDayAreRefused) {
    const struct {
        const char* text;
        bool ok;
        uint16_t minutes;
    } cases[] = {
        {"00:00", true, 0},    {"23:59", true, 1439}, {"7:5", true, 425},  {"7", true, 420},
        {"1:90", true, 150},   {"abc", true, 0},      {" 2:3", true, 123}, {"24:00", false, 0},
        {"99:99", false, 0},   {"-1:00", false, 0},   {"0:-5", false, 0},  {"99999", false, 0},
        {"1:2:3", true, 62},
    };
    for (const auto& c : cases) {
        // 4242 is a sentinel; the output is only compared for accepted text, so refused text may
        // leave it as it is.
        uint16_t minutes = 4242;
        EXPECT_EQ(parse_time_of_day(c.text, &minutes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(minutes, c.minutes) << c.text;
        }
    }

    qwk_hub& hub = add_hub("HUB");
    hub.call_time = 60;
    pick(SCHEDULE);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    // 25:00 is refused with a message that Enter dismisses, and the earlier time of 60 stays.
    type("25:00\r");
    snapshot();
    keys({KEY_ENTER_CODE});  // the message
    keys({KEY_ESC_CODE});
    edit_qwk_hub(0);
    done();
    EXPECT_TRUE(shows(script_screen::shots()[0], "Enter a time of day from 00:00 to 23:59"))
        << script_screen::shots()[0];
    EXPECT_EQ(hub.call_time, 60);
    EXPECT_EQ(changes, 0);
}

// Enter toggles Sunday at the top of the list, End moves to Saturday and Enter toggles it; Sunday
// is bit 0x01 and Saturday 0x40, so the mask 0x41 is cleared. Two ESCs leave the day list and the
// hub menu.
TEST_F(Networks, CallOutDaysToggle) {
    qwk_hub& hub = add_hub("HUB");
    pick(CALL_DAYS);
    keys({KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE});  // Sunday and Saturday off
    snapshot();
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    edit_qwk_hub(0);
    done();
    EXPECT_EQ(hub.call_days, 0xFF & ~0x41);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(shows(last_shot(), "Days to Perform Call-out")) << last_shot();
    EXPECT_EQ(line_from(last_shot(), "Sun ", 14), "Sun        No ") << last_shot();
}

// Pack and unpack commands and the call-out node are stored as typed.
TEST_F(Networks, CommandsAndNode) {
    qwk_hub& hub = add_hub("HUB");
    pick(PACK);
    type("PKZIP %F\r");
    pick(UNPACK);
    type("PKUNZIP %F\r");
    pick(CALL_NODE);
    type("12\r");
    keys({KEY_ESC_CODE});
    edit_qwk_hub(0);
    done();
    EXPECT_STREQ(hub.pack_cmd, "PKZIP %F");
    EXPECT_STREQ(hub.unpack_cmd, "PKUNZIP %F");
    EXPECT_EQ(hub.call_node, 12);
}

// ---- Networked sub-boards ---------------------------------------------------------------

TEST_F(Networks, InsertANetworkedSubBoard) {
    // The hub starts with one entry (conference 7, sub-board 0); Home then Insert places the new
    // entry before it.
    add_boards();
    qwk_hub& hub = add_hub("HUB");
    add_entry(hub, 7, 0, CTRL_A_STRIP);
    keys({KEY_HOME_CODE, KEY_INS_CODE});  // before the first entry
    snapshot();                           // the message groups
    // The sub-board list holds only the chosen group's boards, Fido Echo then Qwk Talk, so list
    // item 1 is Qwk Talk, global sub-board index 3.
    pick(1);                              // Networked Areas
    snapshot();                           // its sub-boards
    pick(1);                              // Qwk Talk
    type("123\r");
    // Item 1 of the Ctrl-A choices is Leave in.
    pick(1);  // Leave in
    snapshot();
    keys({KEY_ESC_CODE});
    edit_hub_subs(0);
    done();
    ASSERT_EQ(hub.subs.count, 2);
    EXPECT_EQ(hub.subs[0]->sub, 3);
    EXPECT_EQ(hub.subs[0]->conf, 123);
    EXPECT_EQ(hub.subs[0]->ctrl_a, CTRL_A_LEAVE);
    EXPECT_EQ(hub.subs[1]->conf, 7);
    EXPECT_EQ(changes, 1);
    const auto& shots = script_screen::shots();
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_TRUE(shows(shots[0], "Message Groups")) << shots[0];
    EXPECT_TRUE(shows(shots[0], "Networked Areas")) << shots[0];
    EXPECT_TRUE(shows(shots[1], "Net Sub-boards")) << shots[1];
    EXPECT_TRUE(shows(shots[1], "Fido Echo")) << shots[1];
    EXPECT_FALSE(shows(shots[1], "Chatter")) << "another group's sub-board\n" << shots[1];
    // Each entry line shows its group's short name and the sub-board name; the old conference 7
    // entry on sub-board 0 shows as Main General.
    EXPECT_EQ(line_from(shots[2], "Net ", 24), "Net             Qwk Talk") << shots[2];
    EXPECT_EQ(line_from(shots[2], "Main ", 23), "Main            General") << shots[2];
}

// Each insert is abandoned at a different step: ESC at the groups; ESC at the sub-boards, which
// returns to the groups, then ESC there; an empty conference number; and ESC at the Ctrl-A choice
// after a conference of 5.
TEST_F(Networks, EscAnywhereInTheInsertAddsNothing) {
    add_boards();
    qwk_hub& hub = add_hub("HUB");
    keys({KEY_INS_CODE, KEY_ESC_CODE});                // the groups
    keys({KEY_INS_CODE, KEY_ENTER_CODE, KEY_ESC_CODE, KEY_ESC_CODE});  // the sub-boards, then the groups
    keys({KEY_INS_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});
    type("\r");  // an empty conference number
    keys({KEY_INS_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});
    type("5\r");
    keys({KEY_ESC_CODE});  // the Ctrl-A codes
    keys({KEY_ESC_CODE});
    edit_hub_subs(0);
    done();
    EXPECT_EQ(hub.subs.count, 0);
    EXPECT_EQ(changes, 0);
}

// 70000 does not fit 16 bits and is refused with a message that Enter dismisses; 65535 is
// accepted. The two ESCs leave the entry menu and the list.
TEST_F(Networks, ConferenceNumbersAbove65535AreRefused) {
    add_boards();
    qwk_hub& hub = add_hub("HUB");
    add_entry(hub, 7, 0, CTRL_A_STRIP);
    pick(0);
    pick(NETTED_CONF);
    type("70000\r");
    snapshot();
    keys({KEY_ENTER_CODE});
    pick(NETTED_CONF);
    type("65535\r");
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    edit_hub_subs(0);
    done();
    EXPECT_TRUE(shows(script_screen::shots()[0], "Maximum is 65535")) << script_screen::shots()[0];
    EXPECT_EQ(hub.subs[0]->conf, 65535);
}

// The netted sub-board carries flags of its own; removing the entry that names it must leave its
// whole record byte-for-byte as copied beforehand.
TEST_F(Networks, DeletingAnEntryLeavesTheSubBoardAlone) {
    add_boards();
    msgs_cfg.subs[1]->flags = SUB_QWK_NETWORKED | SUB_FIDO_ECHO;
    const subboard before = *msgs_cfg.subs[1];
    qwk_hub& hub = add_hub("HUB");
    add_entry(hub, 1, 1, CTRL_A_STRIP);
    add_entry(hub, 2, 2, CTRL_A_EXPAND);
    // Home puts the highlight on the first entry (conference 1), so Delete removes that one and
    // conference 2 remains.
    keys({KEY_HOME_CODE, KEY_DEL_CODE, KEY_ESC_CODE});
    edit_hub_subs(0);
    done();
    ASSERT_EQ(hub.subs.count, 1);
    EXPECT_EQ(hub.subs[0]->conf, 2);
    EXPECT_EQ(msgs_cfg.subs.count, 4);
    EXPECT_EQ(std::memcmp(msgs_cfg.subs[1], &before, sizeof before), 0);
    EXPECT_EQ(changes, 1);
}

// First pass opens the entry, enters the Ctrl-A list and leaves it with ESC, checking what the
// entry menu shows for sub-board 1 and conference 42.
TEST_F(Networks, NettedSubBoardMenuAndCtrlACodes) {
    add_boards();
    qwk_hub& hub = add_hub("HUB");
    add_entry(hub, 42, 1, CTRL_A_LEAVE);
    pick(0);
    snapshot();
    pick(NETTED_CTRL_A);
    keys({KEY_ESC_CODE});  // ESC in the list: the mode stays
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    edit_hub_subs(0);
    done();
    const std::string& shot = last_shot();
    EXPECT_TRUE(shows(shot, "Netted Sub-board")) << shot;
    EXPECT_EQ(line_from(shot, "Sub-board             N", 35), "Sub-board             Net Fido Echo") << shot;
    EXPECT_EQ(line_from(shot, "Conference Number", 24), "Conference Number     42") << shot;
    EXPECT_EQ(line_from(shot, "Ctrl-A Codes", 30), "Ctrl-A Codes          Leave in") << shot;
    EXPECT_EQ(hub.subs[0]->ctrl_a, CTRL_A_LEAVE);
    EXPECT_EQ(changes, 1) << "Save Changes is asked on leaving";

    // Second pass: item 2 of the Ctrl-A list is Expand to ANSI, and Main then Chatter picks global
    // sub-board index 2 through the same group and sub-board pickers as an insert.
    changes = 0;
    pick(0);
    pick(NETTED_CTRL_A);
    pick(2);  // Expand to ANSI
    pick(NETTED_SUB);
    pick(0);  // Main
    pick(1);  // Chatter
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    edit_hub_subs(0);
    done();
    EXPECT_EQ(hub.subs[0]->ctrl_a, CTRL_A_EXPAND);
    EXPECT_EQ(hub.subs[0]->sub, 2);
}

// An index with no sub-board behind it is shown as a placeholder naming the number, both in the
// list and in the entry menu, rather than being dropped.
TEST_F(Networks, AnEntryNamingAMissingSubBoardIsShownAndKept) {
    qwk_hub& hub = add_hub("HUB");
    add_entry(hub, 9, 77, CTRL_A_STRIP);
    add_entry(hub, 10, 0, CTRL_A_STRIP);
    snapshot();
    pick(0);
    snapshot();
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    edit_hub_subs(0);
    done();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_EQ(line_from(script_screen::shots()[0], "<no sub-board", 18), "<no sub-board #77>")
        << script_screen::shots()[0];
    EXPECT_EQ(line_from(script_screen::shots()[1], "Sub-board              <", 41),
              "Sub-board              <no sub-board #77>")
        << script_screen::shots()[1];
    // Written back as it was, and read again: kept, as the reader keeps it.
    ASSERT_TRUE(write_msgs_cnf());
    reload_msgs();
    ASSERT_EQ(msgs_cfg.qwk_hubs.count, 1);
    ASSERT_EQ(msgs_cfg.qwk_hubs[0]->subs.count, 2);
    EXPECT_EQ(msgs_cfg.qwk_hubs[0]->subs[0]->sub, 77);
    const std::string bytes = file_bytes("MSGS.CNF");
    // The hub record now holds two 5-byte entries; sub-board 77 is written back unchanged, and the
    // command field stays empty because add_hub sets none.
    EXPECT_EQ(bytes.substr(qwk_hubs_at() + 2, 274 + 10),
              hub_record("HUB", 0, 0, 0xFF, 1, "", entry_record(9, 77, 4) + entry_record(10, 0, 4), 2));
}

// A group appended with no sub-boards; Home then Down selects it. Its sub-board list is shown with
// nothing to pick, and the two ESCs back out of it and of the groups, so pick_sub_board returns
// -1.
TEST_F(Networks, AGroupWithoutSubBoardsOffersNothing) {
    msg_group* empty = list_append(msgs_cfg.groups);
    set_field(empty->long_name, "Empty Group");
    set_field(empty->short_name, "Empty");
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    EXPECT_EQ(pick_sub_board(), -1);
    done();
    EXPECT_TRUE(shows(last_shot(), "Empty Sub-boards")) << last_shot();
}

// ---- FidoNet --------------------------------------------------------------------------------

TEST_F(Networks, NoAddressesShowNothingAndInsertProposes111) {
    // With no address at all, the System Addresses line shows blank and Default Outbound Address
    // shows No; Insert then proposes 1:1/0, which Enter accepts.
    snapshot();
    pick(ADDRESSES);
    keys({KEY_INS_CODE});
    snapshot();
    keys({KEY_ENTER_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    edit_fido_settings();
    done();
    const auto& shots = script_screen::shots();
    ASSERT_EQ(shots.size(), 2u);
    // 24 spaces after the label: the address column is empty.
    EXPECT_EQ(line_from(shots[0], "System Addresses", 40), "System Addresses" + std::string(24, ' ')) << shots[0];
    EXPECT_EQ(line_from(shots[0], "Default Outbound Address", 29), "Default Outbound Address   No") << shots[0];
    EXPECT_TRUE(shows(shots[1], "Address: 1:1/0")) << shots[1];
    ASSERT_EQ(msgs_cfg.fido_addrs.count, 1);
    EXPECT_STREQ(fido_address_text(*msgs_cfg.fido_addrs[0]), "1:1/0");
}

// End moves below the last address so Insert appends. A full address is kept as typed, while a
// lone "7" takes zone and net from the main address 1:234/5 and becomes 1:234/7.
TEST_F(Networks, AkasArePartialAddressesOfTheMainOne) {
    add_address(1, 234, 5, 0);
    pick(ADDRESSES);
    keys({KEY_END_CODE, KEY_INS_CODE});
    type("2:345/6.7\r");
    keys({KEY_END_CODE, KEY_INS_CODE});
    type("7\r");
    snapshot();
    keys({KEY_ESC_CODE});
    snapshot();
    keys({KEY_ESC_CODE});
    edit_fido_settings();
    done();
    ASSERT_EQ(msgs_cfg.fido_addrs.count, 3);
    EXPECT_STREQ(fido_address_text(*msgs_cfg.fido_addrs[1]), "2:345/6.7");
    EXPECT_STREQ(fido_address_text(*msgs_cfg.fido_addrs[2]), "1:234/7");
    const auto& shots = script_screen::shots();
    EXPECT_EQ(line_from(shots[0], "Main", 16), "Main     1:234/5") << shots[0];
    EXPECT_EQ(line_from(shots[0], "AKA 1", 18), "AKA 1    2:345/6.7") << shots[0];
    EXPECT_EQ(line_from(shots[0], "AKA 2", 16), "AKA 2    1:234/7") << shots[0];
    // The menu line shows only the main address, the first in the list.
    EXPECT_EQ(line_from(shots[1], "System Addresses", 34), "System Addresses           1:234/5") << shots[1];
}

// A part of an address beyond 16 bits is refused rather than wrapped: an
// insert adds nothing, an edit keeps the address.
TEST_F(Networks, AddressPartsBeyond65535AreRefused) {
    add_address(1, 234, 5, 0);
    pick(ADDRESSES);
    keys({KEY_END_CODE, KEY_INS_CODE});
    // Enter dismisses the refusal message; Home and Enter then edit the main address, whose point
    // of 99999 is refused in the same way.
    type("\x18" "70000:1/1\r");  // Ctrl-X empties the proposed address
    snapshot();
    keys({KEY_ENTER_CODE});
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    type("\x18" "1:234/5.99999\r");
    snapshot();
    keys({KEY_ENTER_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    edit_fido_settings();
    done();
    const auto& shots = script_screen::shots();
    ASSERT_EQ(shots.size(), 2u);
    for (const std::string& shot : shots) EXPECT_TRUE(shows(shot, "Maximum is 65535")) << shot;
    ASSERT_EQ(msgs_cfg.fido_addrs.count, 1);
    EXPECT_STREQ(fido_address_text(*msgs_cfg.fido_addrs[0]), "1:234/5");
    EXPECT_EQ(changes, 0);
}

// Home then Insert places the new address at index 0, so it becomes the main address and the old
// one an AKA.
TEST_F(Networks, ANewFirstAddressBecomesTheMainOne) {
    add_address(1, 234, 5, 0);
    pick(ADDRESSES);
    keys({KEY_HOME_CODE, KEY_INS_CODE});
    type("3:1/1\r");
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    edit_fido_settings();
    done();
    ASSERT_EQ(msgs_cfg.fido_addrs.count, 2);
    EXPECT_STREQ(fido_address_text(*msgs_cfg.fido_addrs[0]), "3:1/1");
    EXPECT_STREQ(fido_address_text(*msgs_cfg.fido_addrs[1]), "1:234/5");
}

// Both edits take their missing parts from the main address; ".3" on the main address drops its
// node to 0, giving 1:234/0.3.
TEST_F(Networks, EditedAddressesAreReadBack) {
    add_address(1, 234, 5, 0);
    add_address(2, 345, 6, 7);
    pick(ADDRESSES);
    pick(1);
    type("\x18\r");  // cleared: the main address's zone and net, node 0
    pick(0);
    type(".3\r");  // a point of the main address's own net
    pick(1);
    // Opening the second address and leaving with ESC parses its shown text again; 1:234/0 is
    // unchanged by that.
    keys({KEY_ESC_CODE});  // read back unchanged
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    edit_fido_settings();
    done();
    EXPECT_STREQ(fido_address_text(*msgs_cfg.fido_addrs[0]), "1:234/0.3");
    EXPECT_STREQ(fido_address_text(*msgs_cfg.fido_addrs[1]), "1:234/0");
}

// An empty result ends the insert; any other, ESC included, inserts (ESC:
// the proposed main address, or 1:1/0 when there is none).
TEST_F(Networks, AnEmptyInsertAddsNoAddressButEscInsertsTheProposedOne) {
    add_address(1, 234, 5, 0);
    pick(ADDRESSES);
    keys({KEY_INS_CODE});
    type("\x18\r");
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    edit_fido_settings();
    EXPECT_EQ(msgs_cfg.fido_addrs.count, 1);
    EXPECT_EQ(changes, 0);

    pick(ADDRESSES);
    // End moves to the blank line below the last address, so the inserted one is appended at index
    // 1.
    keys({KEY_END_CODE, KEY_INS_CODE});  // on the blank line
    type("2:3/4");
    keys({KEY_ESC_CODE});
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    edit_fido_settings();
    ASSERT_EQ(msgs_cfg.fido_addrs.count, 2);
    EXPECT_STREQ(fido_address_text(*msgs_cfg.fido_addrs[1]), "1:234/5") << "the text proposed, not the one typed";
    EXPECT_EQ(changes, 1);

    changes = 0;
    // Index 1 is removed before index 0 so the second call still names an existing element.
    list_remove(msgs_cfg.fido_addrs, 1);
    list_remove(msgs_cfg.fido_addrs, 0);
    pick(ADDRESSES);
    keys({KEY_INS_CODE, KEY_ESC_CODE});
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    edit_fido_settings();
    done();
    ASSERT_EQ(msgs_cfg.fido_addrs.count, 1);
    EXPECT_STREQ(fido_address_text(*msgs_cfg.fido_addrs[0]), "1:1/0");
    EXPECT_EQ(changes, 1);
}

// Whatever the text, with or without a main address to fill missing parts, parsing yields a
// non-zero zone, and parsing the printed result again gives the same bytes.
TEST_F(Networks, AnyTextReadsBackToTheSameAddress) {
    const char* const texts[] = {"",       "   ",        "-1:-2/-3.-4", "99999:70000/65536.1", "1:2:3/4/5.6.7",
                                 "abc",    "+5",         "1:/",         ":/.",                 "/",
                                 ".",      "0:0/0",      "4294967297",  "1:1/1.",              "x:y/z.w",
                                 "::::", "65535:65535/65535.65535"};
    const fido_address main = {1, 234, 5, 0};
    // Each text is tried once with no default (nullptr) and once with 1:234/5 as the default.
    for (const fido_address* def : {static_cast<const fido_address*>(nullptr), &main}) {
        for (const char* text : texts) {
            const fido_address first = fido_address_parse(text, def);
            EXPECT_NE(first.zone, 0) << text;
            const std::string shown = fido_address_text(first);
            const fido_address again = fido_address_parse(shown.c_str(), def);
            EXPECT_EQ(std::memcmp(&first, &again, sizeof first), 0) << text << " -> " << shown;
        }
    }
}

// A zone of 0 marks no default outbound address; choosing No while none is set asks for nothing
// and keeps it so.
TEST_F(Networks, DefaultOutboundAddress) {
    add_address(1, 234, 5, 0);
    pick(OUTBOUND);
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE});  // No, none set: nothing asked
    EXPECT_EQ(msgs_cfg.fido_default_outbound.zone, 0);
    pick(OUTBOUND);
    keys({KEY_ENTER_CODE});  // Yes
    snapshot();
    // "0" is read with the main address as default: zone 1 and net 234 from it, node 0, giving
    // 1:234/0.
    type("0\r");  // node 0 of the main address's net
    snapshot();
    keys({KEY_ESC_CODE});
    edit_fido_settings();
    done();
    const auto& shots = script_screen::shots();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shows(shots[0], "Outbound Address: 1:0/0")) << shots[0];
    EXPECT_STREQ(fido_address_text(msgs_cfg.fido_default_outbound), "1:234/0");
    EXPECT_EQ(line_from(shots[1], "Default Outbound Address", 34), "Default Outbound Address   1:234/0") << shots[1];

    changes = 0;
    pick(OUTBOUND);
    // No while an address is set clears the zone back to 0 and counts as a change.
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE});  // No, set: switched off
    keys({KEY_ESC_CODE});
    edit_fido_settings();
    done();
    EXPECT_EQ(msgs_cfg.fido_default_outbound.zone, 0);
    EXPECT_EQ(changes, 1);
}

// ESC in the address field of an outbound address already set reads the
// text back and counts as a change; an empty field changes nothing.
TEST_F(Networks, EscOnTheOutboundAddressCountsAsAChange) {
    msgs_cfg.fido_default_outbound = fido_address{2, 345, 6, 0};
    pick(OUTBOUND);
    keys({KEY_ENTER_CODE});  // Yes, already set
    type("9:9/9");
    keys({KEY_ESC_CODE});
    keys({KEY_ESC_CODE});
    edit_fido_settings();
    EXPECT_STREQ(fido_address_text(msgs_cfg.fido_default_outbound), "2:345/6");
    EXPECT_EQ(changes, 1);

    changes = 0;
    pick(OUTBOUND);
    keys({KEY_ENTER_CODE});
    type("\x18\r");  // emptied
    keys({KEY_ESC_CODE});
    edit_fido_settings();
    done();
    EXPECT_STREQ(fido_address_text(msgs_cfg.fido_default_outbound), "2:345/6");
    EXPECT_EQ(changes, 0);
}

// Neither No with nothing set nor ESC at the question counts as a change.
TEST_F(Networks, NoWhenNoOutboundIsSetChangesNothing) {
    pick(OUTBOUND);
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE});
    pick(OUTBOUND);
    keys({KEY_ESC_CODE});
    keys({KEY_ESC_CODE});
    edit_fido_settings();
    done();
    EXPECT_EQ(msgs_cfg.fido_default_outbound.zone, 0);
    EXPECT_EQ(changes, 0);
}

// The inbound directory shows uppercased in the menu and is written uppercased with a trailing
// backslash; of the two NetMail bits only Crash ends up set.
TEST_F(Networks, FidoOptionsAreSaved) {
    add_address(1, 234, 5, 0);
    pick(ORIGIN);
    type("My BBS\r");
    pick(5);
    type("c:\\mailer\\in\r");
    pick(8);
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE});  // Allow: No
    pick(10);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // Crash: Yes
    pick(13);
    type("25\r");
    snapshot();
    keys({KEY_ESC_CODE});
    edit_fido_settings();
    done();
    const std::string& shot = last_shot();
    EXPECT_EQ(line_from(shot, "Default Origin Line", 40), "Default Origin Line" + std::string(21, ' ')) << shot;
    EXPECT_EQ(line_from(shot, "Inbound File Directory", 39), "Inbound File Directory     C:\\MAILER\\IN") << shot;
    EXPECT_EQ(line_from(shot, "Allow Sending of NetMail", 29), "Allow Sending of NetMail   No") << shot;
    EXPECT_EQ(line_from(shot, "Cost to Send NetMail", 29), "Cost to Send NetMail       25") << shot;
    ASSERT_TRUE(write_msgs_cnf());
    const std::string bytes = file_bytes("MSGS.CNF");
    // The FidoNet block starts after the 1034-byte block, one group and one sub-board: its address
    // count, the 8-byte addresses, a 51-byte origin line, four 64-byte fields, the 64-byte inbound
    // directory, the 16-bit NetMail flags and a 32-bit cost.
    const size_t fido = 1034 + 2 + 194 + 2 + 697;
    EXPECT_EQ(bytes.substr(fido, 2 + 8), u16_field(1) + u16_field(1) + u16_field(234) + u16_field(5) + u16_field(0));
    EXPECT_EQ(bytes.substr(fido + 10, 51), str_field("My BBS", 51));
    EXPECT_EQ(bytes.substr(fido + 10 + 51 + 64 * 4, 64), str_field("C:\\MAILER\\IN\\", 64));
    EXPECT_EQ(msgs_cfg.fido_netmail_flags & (NETMAIL_ALLOW | NETMAIL_CRASH), NETMAIL_CRASH);
    EXPECT_EQ(bytes.substr(fido + 10 + 51 + 64 * 5, 2 + 4), u16_field(msgs_cfg.fido_netmail_flags) + u32_field(25));
}

// ---- PostLink and Internet -----------------------------------------------------------------

TEST_F(Networks, NewPostLinkHubDefaults) {
    // Item 0 is the hub list; the new hub is opened with Enter, then two ESCs return to the
    // PostLink menu whose items 1 and 2 are the site name and number.
    pick(0);
    keys({KEY_INS_CODE});
    type("plhub\r");
    keys({KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    pick(1);
    type("mysite\r");
    pick(2);
    type("4711\r");
    snapshot();
    keys({KEY_ESC_CODE});
    edit_postlink();
    done();
    const auto& shots = script_screen::shots();
    ASSERT_EQ(shots.size(), 2u);
    const std::string& hub = shots[0];
    EXPECT_TRUE(shows(hub, "PLHUB Network Hub")) << hub;
    EXPECT_EQ(line_from(hub, "Hub Site Name", 32), "Hub Site Name              PLHUB") << hub;
    EXPECT_EQ(line_from(hub, "Call-out Command Line", 33), "Call-out Command Line      %!pnet") << hub;
    EXPECT_EQ(line_from(hub, "Call-out Node", 28), "Call-out Node              1") << hub;
    EXPECT_EQ(line_from(hub, "Call-out Days", 55), "Call-out Days              Sun Mon Tue Wed Thu Fri Sat ") << hub;
    EXPECT_EQ(line_from(hub, "Call-out Time", 32), "Call-out Time              00:00") << hub;
    EXPECT_EQ(line_from(shots[1], "Site Name", 26), "Site Name           MYSITE") << shots[1];
    EXPECT_EQ(line_from(shots[1], "Site Number", 24), "Site Number         4711") << shots[1];

    ASSERT_TRUE(write_msgs_cnf());
    const std::string bytes = file_bytes("MSGS.CNF");
    // With no QWK hubs the PostLink block follows the QWK hub count and 64 more bytes.
    const size_t postlink = qwk_hubs_at() + 2 + 64;
    // 11 zero bytes, the 32-bit site number 4711 and a hub count of 1.
    EXPECT_EQ(bytes.substr(postlink, 11 + 4 + 2), std::string(11, '\0') + u32_field(4711) + u16_field(1));
    // A PostLink hub record is 146 bytes: an 11-byte name, time, frequency, the days byte (0xFF,
    // all days), node 1, the 64-byte command "%!pnet" and 64 zero bytes.
    EXPECT_EQ(bytes.substr(postlink + 17, 146), str_field("PLHUB", 11) + u16_field(0) + u16_field(0) +
                                                     std::string(1, '\xFF') + u16_field(1) + str_field("%!pnet", 64) +
                                                     std::string(64, '\0'));
    // The site name follows the hub records in 13 bytes, uppercased.
    EXPECT_EQ(bytes.substr(postlink + 17 + 146, 13), str_field("MYSITE", 13));
}

// Menu item 4 of a PostLink hub is the schedule and item 3 the days; Enter at the schedule
// question answers No (calls per day), so 7 stores 1440/7 = 205. Down and Enter toggle Monday, bit
// 0x02.
TEST_F(Networks, PostLinkHubScheduleWorksAsForQwkHubs) {
    postlink_hub* hub = list_append(msgs_cfg.postlink_hubs);
    set_field(hub->name, "P");
    pick(0);
    pick(0);
    pick(4);
    keys({KEY_ENTER_CODE});
    type("7\r");
    pick(3);
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE, KEY_ESC_CODE});  // Monday
    pick(0);
    type("\x18\r");  // emptied: the name stays
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    edit_postlink();
    done();
    EXPECT_EQ(hub->call_freq, 205);
    EXPECT_EQ(hub->call_days, 0x02);
    EXPECT_STREQ(hub->name, "P");

    pick(0);
    // Home and Delete remove the only hub; the two ESCs leave the list and the PostLink menu.
    keys({KEY_HOME_CODE, KEY_DEL_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    edit_postlink();
    done();
    EXPECT_EQ(msgs_cfg.postlink_hubs.count, 0);
    EXPECT_EQ(changes, 1);
}

// Items 0, 1, 3 and 4 of the Internet menu: system address, a path that is stored uppercased,
// aliases Yes, and a number.
TEST_F(Networks, InternetNetMail) {
    pick(0);
    type("bbs.example.org\r");
    pick(1);
    type("c:\\gate\\out.now\r");
    pick(3);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // aliases: Yes
    pick(4);
    type("3\r");
    snapshot();
    keys({KEY_ESC_CODE});
    edit_internet();
    done();
    EXPECT_EQ(line_from(last_shot(), "System Address", 42), "System Address             bbs.example.org")
        << last_shot();
    ASSERT_TRUE(write_msgs_cnf());
    const std::string bytes = file_bytes("MSGS.CNF");
    ASSERT_GE(bytes.size(), 200u);
    EXPECT_TRUE(msgs_cfg.inet_netmail_flags & NETMAIL_ALIASES);
    // The Internet block ends the file: 128-byte address, 64-byte path, 32-bit flags and the
    // 32-bit number, 200 bytes in all.
    EXPECT_EQ(bytes.substr(bytes.size() - 200), str_field("bbs.example.org", 128) + str_field("C:\\GATE\\OUT.NOW", 64) +
                                                    u32_field(msgs_cfg.inet_netmail_flags) + u32_field(3));
}

// ---- The Networks menu ---------------------------------------------------------------------

TEST_F(Networks, MenuItemsAndEscWithoutChanges) {
    snapshot();
    keys({KEY_ESC_CODE});
    networks_menu();
    done();
    const std::string& shot = last_shot();
    for (const char* item : {"QWK Packet Networks", "FidoNet EchoMail and NetMail", "PostLink Networks",
                             "Internet NetMail"})
        EXPECT_TRUE(shows(shot, item)) << item << "\n" << shot;
    // Leaving without changes writes nothing to MSGS.CNB.
    EXPECT_EQ(file_bytes("MSGS.CNB"), "");
}

TEST_F(Networks, DefaultTaglineAndNoLeavesTheFileAlone) {
    const std::string before = file_bytes("MSGS.CNF");
    pick(QWK);
    pick(1);
    type("Tag\r");
    // Down and Enter answer the Save Changes question with No: the tagline stays in memory while
    // the file is left byte-for-byte as before and the change count goes back to 0.
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});
    networks_menu();
    done();
    EXPECT_STREQ(msgs_cfg.qwk_default_tagline, "Tag");
    EXPECT_EQ(file_bytes("MSGS.CNF"), before);
    EXPECT_EQ(changes, 0);
}

TEST_F(Networks, AFailedHubAllocationIsReportedAndInsertsNothing) {
    keys({KEY_INS_CODE});
    type("HUB\r");
    snapshot();
    // Enter dismisses the error message and ESC leaves the hub list.
    keys({KEY_ENTER_CODE, KEY_ESC_CODE});
    // The first allocation inside edit_qwk_hubs fails, so the inserted hub cannot be added;
    // setting 0 afterwards restores normal allocation for the rest of the run.
    cnf_test_fail_nth_alloc(1);
    edit_qwk_hubs();
    cnf_test_fail_nth_alloc(0);
    done();
    EXPECT_EQ(msgs_cfg.qwk_hubs.count, 0);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(shows(last_shot(), "allocating memory")) << last_shot();
}

}  // namespace
