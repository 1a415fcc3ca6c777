// SPDX-License-Identifier: MIT
// "Message Areas" and "Message Options": the references by index that follow
// inserted and deleted groups and sub-boards, the group and sub-board lists
// and menus on the headless screen, data deletion and pointer clearing, the
// time zones, and the files and message bases written on saving.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bcon/message_areas.h"
#include "bcon/msg_refs.h"
#include "bcon/tests/area_screen.h"
#include "cnf/msgs_cnf.h"
#include "uifc/uifc.h"
#include "xmb/xmb.h"

namespace {

// ---- The image, built by hand ----------------------------------------------------------------

struct sub_spec {
    // Index of the owning group. Tests also pass values past the end of the group list (7, 2,
    // 0xFFFF) to stand for a damaged file, so the field is an int that is narrowed to uint16_t
    // when stored.
    int group;
    // One string serves as long name, short name and code, so codes() and the screen show the same
    // text for a record.
    const char* code;
    // Slot in every user's pointer file. Tests set it apart from the list position (e.g. 2, 0, 1)
    // so that the slot, not the index, is what a deletion clears or an insertion reuses.
    uint16_t ptr_index;
};

// Replaces the group list with n groups named "Group i" / "Gi". The emptying loop first lets a
// test call it again on a filled image. It returns void because gtest's ASSERT_* macros need a
// void function.
void set_groups(msgs_config& cfg, int n) {
    while (cfg.groups.count) list_remove(cfg.groups, 0);
    for (int i = 0; i < n; ++i) {
        msg_group* g = list_append(cfg.groups);
        ASSERT_NE(g, nullptr);
        std::snprintf(g->long_name, sizeof g->long_name, "Group %d", i);
        std::snprintf(g->short_name, sizeof g->short_name, "G%d", i);
    }
}

void set_subs(msgs_config& cfg, const std::vector<sub_spec>& subs) {
    // Any earlier records go first, so each call leaves exactly the records given, in order.
    list_free(cfg.subs);
    // The pointer array in one piece, as the reader makes it (growing it one
    // record at a time would make 20000 sub-boards slow to set up).
    cfg.subs.items = static_cast<subboard**>(std::malloc((subs.size() + 1) * sizeof(subboard*)));
    // This ASSERT returns from the helper only. The test goes on with no sub-boards.
    ASSERT_NE(cfg.subs.items, nullptr);
    // count rises as each record is stored, so it always equals the number of records filled so
    // far.
    for (const sub_spec& spec : subs) {
        // calloc zeroes every field not set below, so strings start empty and no other option is
        // on.
        subboard* s = static_cast<subboard*>(std::calloc(1, sizeof(subboard)));
        ASSERT_NE(s, nullptr);
        cfg.subs.items[cfg.subs.count++] = s;
        s->group = static_cast<uint16_t>(spec.group);
        set_field(s->long_name, spec.code);
        set_field(s->short_name, spec.code);
        set_field(s->code, spec.code);
        s->ptr_index = spec.ptr_index;
        // Every record starts at 500 messages with only SUB_FAST_ALLOC set. The tests compare
        // against this base, e.g. an untouched sub-board still reads SUB_FAST_ALLOC after a clone
        // or a toggle run.
        s->max_msgs = 500;
        s->flags = SUB_FAST_ALLOC;
    }
}

// One hub listing the given sub-board indices.
void set_hub(msgs_config& cfg, const std::vector<uint16_t>& subs) {
    // Each hub's entry list is freed before the hubs are removed. This leaves one hub, at index 0,
    // which is the one hub_subs reads.
    for (qwk_hub* h : cfg.qwk_hubs) list_free(h->subs);
    while (cfg.qwk_hubs.count) list_remove(cfg.qwk_hubs, 0);
    qwk_hub* hub = list_append(cfg.qwk_hubs);
    ASSERT_NE(hub, nullptr);
    set_field(hub->id, "HUB");
    for (uint16_t s : subs) {
        qwk_hub_sub* e = list_append(hub->subs);
        ASSERT_NE(e, nullptr);
        e->sub = s;
        // conf is sub + 100 (sub 3 gives 103). The tests compare only the sub field.
        e->conf = static_cast<uint16_t>(s + 100);
    }
}

// Reads hub 0 only, so a hub must exist (set_hub makes it).
std::vector<uint16_t> hub_subs(const msgs_config& cfg) {
    std::vector<uint16_t> out;
    for (const qwk_hub_sub* e : cfg.qwk_hubs[0]->subs) out.push_back(e->sub);
    return out;
}

std::vector<std::string> codes(const msgs_config& cfg) {
    std::vector<std::string> out;
    for (const subboard* s : cfg.subs) out.push_back(s->code);
    return out;
}

// Group indices in list order, widened to int so they compare with plain literals such as 0xFFFF.
std::vector<int> groups_of(const msgs_config& cfg) {
    std::vector<int> out;
    for (const subboard* s : cfg.subs) out.push_back(s->group);
    return out;
}

// ---- References by index, without the screen -------------------------------------------------

class MsgRefs : public ::testing::Test {
protected:
    // Value-initialised, so every list starts empty. Each test fills only what it needs.
    msgs_config cfg{};
    void TearDown() override {
        // Entry lists belong to their hubs and are freed before the hub list itself, then groups
        // and sub-boards.
        for (qwk_hub* h : cfg.qwk_hubs) list_free(h->subs);
        list_free(cfg.qwk_hubs);
        list_free(cfg.groups);
        list_free(cfg.subs);
    }
};

// Inserting at 1 raises every entry >= 1: 1,2,3 become 2,3,4, and 9 becomes 10, so it still names
// nothing among 5 records. Removing index 3 ("C") turns its entry into QWK_HUB_SUB_NONE and lowers
// 4 to 3. The 10 is left as it was.
TEST_F(MsgRefs, HubEntriesFollowInsertedAndRemovedSubboards) {
    set_subs(cfg, {{0, "A", 0}, {0, "B", 1}, {0, "C", 2}, {0, "D", 3}});
    // 9 names no sub-board (a damaged file): it must never come to name one.
    set_hub(cfg, {0, 1, 2, 3, QWK_HUB_SUB_NONE, 9});
    ASSERT_NE(list_insert(cfg.subs, 1), nullptr);
    subs_inserted(cfg, 1);
    EXPECT_EQ(hub_subs(cfg), (std::vector<uint16_t>{0, 2, 3, 4, QWK_HUB_SUB_NONE, 10}));

    list_remove(cfg.subs, 3);  // "C"
    subs_removed(cfg, 3);
    EXPECT_EQ(hub_subs(cfg), (std::vector<uint16_t>{0, 2, QWK_HUB_SUB_NONE, 3, QWK_HUB_SUB_NONE, 10}));
    EXPECT_STREQ(cfg.subs[3]->code, "D");
}

// With 3 records, appending at 3 raises the past-the-end entries 3 and 4 to 4 and 5, so neither
// comes to name the new record. Inserting at 0 then raises everything but 0xFFFE and
// QWK_HUB_SUB_NONE by one.
TEST_F(MsgRefs, HubEntriesNamingNoSubboardNeverComeToNameANewOne) {
    set_subs(cfg, {{0, "A", 0}, {0, "B", 1}, {0, "C", 2}});
    // 3 and 4 name no sub-board (a damaged file); 0xFFFE and 0xFFFF stay.
    set_hub(cfg, {0, 3, 4, 0xFFFE, QWK_HUB_SUB_NONE});
    ASSERT_NE(list_insert(cfg.subs, 3), nullptr);  // appended, as into a group without sub-boards
    subs_inserted(cfg, 3);
    EXPECT_EQ(hub_subs(cfg), (std::vector<uint16_t>{0, 4, 5, 0xFFFE, QWK_HUB_SUB_NONE}));
    ASSERT_NE(list_insert(cfg.subs, 0), nullptr);
    subs_inserted(cfg, 0);
    EXPECT_EQ(hub_subs(cfg), (std::vector<uint16_t>{1, 5, 6, 0xFFFE, QWK_HUB_SUB_NONE}));
    // Only the entry that was 0 (now 1, still "A") may resolve. Every raised or reserved entry
    // must resolve to no record through hub_entry_sub.
    for (const qwk_hub_sub* entry : cfg.qwk_hubs[0]->subs) {
        if (entry->sub != 1) {
            EXPECT_EQ(hub_entry_sub(cfg, *entry), nullptr);
        }
    }
}

// Group order is list_remove, then remove_group_subs while the sub-boards still carry the removed
// index, then groups_removed to lower the later groups. The insert raised 1,2,7 to 2,3,8. The
// removal drops "A" and lowers 2,3 to 1,2, and 8 stays 8.
TEST_F(MsgRefs, SubboardsFollowInsertedAndRemovedGroups) {
    set_groups(cfg, 3);
    set_subs(cfg, {{0, "A", 0}, {1, "B", 1}, {2, "C", 2}, {7, "X", 3}});
    ASSERT_NE(list_insert(cfg.groups, 1), nullptr);
    groups_inserted(cfg, 1);
    EXPECT_EQ(groups_of(cfg), (std::vector<int>{0, 2, 3, 8}));
    list_remove(cfg.groups, 0);
    remove_group_subs(cfg, 0);
    groups_removed(cfg, 0);
    EXPECT_EQ(codes(cfg), (std::vector<std::string>{"B", "C", "X"}));
    EXPECT_EQ(groups_of(cfg), (std::vector<int>{1, 2, 8}));
}

// Values that name no group keep that property. The appended group at 2 raises 2 to 3, beyond the
// new count of 3, and 0xFFFF never moves. The insert at 0 then raises 0 and 3 to 1 and 4.
TEST_F(MsgRefs, ASubboardOfNoGroupNeverComesToBelongToANewOne) {
    set_groups(cfg, 2);
    // Group 2 and 0xFFFF name no group (a damaged file).
    set_subs(cfg, {{0, "A", 0}, {2, "X", 1}, {0xFFFF, "Y", 2}});
    ASSERT_NE(list_insert(cfg.groups, 2), nullptr);  // appended
    groups_inserted(cfg, 2);
    EXPECT_EQ(groups_of(cfg), (std::vector<int>{0, 3, 0xFFFF}));
    ASSERT_NE(list_insert(cfg.groups, 0), nullptr);
    groups_inserted(cfg, 0);
    EXPECT_EQ(groups_of(cfg), (std::vector<int>{1, 4, 0xFFFF}));
}

// Group 1 holds "B" (index 1) and "D" (index 3), so 2 records go. The hub shows the same result as
// two single removals: 1 and 3 become QWK_HUB_SUB_NONE, 2 and 4 fall to 1 and 2, and 5, past the
// end already, is kept.
TEST_F(MsgRefs, RemovingAGroupsSubboardsRepointsHubsAsSingleRemovalsWould) {
    set_subs(cfg, {{0, "A", 0}, {1, "B", 1}, {0, "C", 2}, {1, "D", 3}, {2, "E", 4}});
    set_hub(cfg, {0, 1, 2, 3, 4, 5});
    EXPECT_EQ(remove_group_subs(cfg, 1), 2);
    EXPECT_EQ(codes(cfg), (std::vector<std::string>{"A", "C", "E"}));
    EXPECT_EQ(hub_subs(cfg), (std::vector<uint16_t>{0, QWK_HUB_SUB_NONE, 1, QWK_HUB_SUB_NONE, 2, 5}));
}

// The result is the smallest slot no record uses. Empty gives 0, slots 0..4 give 5, and
// {4,0,2,1,65535} gives 3, since 65535 fills no gap below it.
TEST_F(MsgRefs, PointerIndexIsTheLowestFree) {
    set_subs(cfg, {});
    EXPECT_EQ(free_ptr_index(cfg), 0);
    set_subs(cfg, {{0, "A", 0}, {0, "B", 1}, {0, "C", 2}, {0, "D", 3}, {0, "E", 4}});
    EXPECT_EQ(free_ptr_index(cfg), 5);
    set_subs(cfg, {{0, "A", 4}, {0, "B", 0}, {0, "C", 2}, {0, "D", 1}, {0, "E", 65535}});
    EXPECT_EQ(free_ptr_index(cfg), 3);
}

// ---- Time zones ------------------------------------------------------------------------------

TEST(TimeZones, DisplayForms) {
    // Codes made of the TZ_ flags plus minutes show as zone names. Plain minute values show as a
    // signed, zero-padded hh:mm, and negatives are passed through uint16_t, so uint16_t(-330)
    // shows "-05:30".
    const struct {
        uint16_t code;
        const char* text;
    } cases[] = {
        {0, "UT"},           {TZ_EAST + 60, "BER"}, {TZ_WEST + 660, "MID"}, {TZ_EAST + 345, "KAT"},
        {0x412C, "EST"},     {0xC12C, "EDT"},        {TZ_US + 660, "BST"},   {TZ_US + TZ_DST + 600, "HDT"},
        {uint16_t(-330), "-05:30"}, {345, "05:45"}, {uint16_t(-30), "-00:30"},
    };
    for (const auto& c : cases) EXPECT_EQ(time_zone_text(c.code), c.text) << c.code;
}

// The accepted forms are hours alone or h:mm, with an optional minus, within 12 hours either way.
// "12" and "-12:00" pass, while "13" and "99:99" fail, and an empty text is accepted as 0.
TEST(TimeZones, OtherTextParsing) {
    const struct {
        const char* text;
        bool ok;
        int minutes;
    } cases[] = {
        {"-5:30", true, -330}, {"5:45", true, 345}, {"8", true, 480},      {"-00:30", true, -30},
        {"00:00", true, 0},    {"12", true, 720},   {"-12:00", true, -720}, {"13", false, 0},
        {"99:99", false, 0},   {"", true, 0},
    };
    for (const auto& c : cases) {
        // 1234 matches no expected value, so an accepted text must have written minutes for the
        // check to pass.
        int16_t minutes = 1234;
        EXPECT_EQ(parse_time_zone(c.text, &minutes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(minutes, c.minutes) << c.text;
        }
    }
    // What the input starts with reads back as the same value.
    for (int m : {-720, -330, -30, 0, 30, 345, 720}) {
        int16_t back = 0;
        ASSERT_TRUE(parse_time_zone(time_zone_offset_text(int16_t(m)).c_str(), &back));
        EXPECT_EQ(back, m);
    }
}

// ---- The editors on the headless screen --------------------------------------------------------

// Items of the menus.
enum { G_LONG, G_SHORT, G_ACCESS, G_CLONE, G_SUBS };
// The enumerators are the item positions, counted from 0, that tests hand to pick(). They follow
// the sub-board menu's order line for line.
enum {
    S_LONG, S_SHORT, S_QWK, S_CODE, S_ACCESS, S_READ, S_POST, S_OPERATOR, S_MODERATED,
    S_MAX_MSGS, S_STORAGE, S_DIR, S_AGE, S_CRCS, S_TOGGLES, S_NETWORK
};
// Positions in the Message Options menu, used the same way with pick().
enum { O_QWK_ID, O_ZONE, O_MAX_QWK, O_MAIL_AGE, O_MAIL_CRCS, O_ANON, O_QUOTING, O_UPLOADS, O_ATTRIBUTES };

class MessageAreas : public AreaScreen {
protected:
    // The clipboards are static, so they are cleared here, or a copy from one test could be pasted
    // in the next. The long lock wait is lowered to 0 only in the test that expects a held slot to
    // be reported.
    void SetUp() override {
        AreaScreen::SetUp();
        group_clipboard = msg_group{};
        subboard_clipboard = subboard{};
        pointer_lock_wait_ms = 10000;
    }
    // The lock test installs a fake clock, so the real one is put back before the next test.
    void TearDown() override {
        xmb_set_clock(nullptr);
        AreaScreen::TearDown();
    }
    // All keys are queued before the menu runs. pending() == 0 fails a test whose script was not
    // used up, such as an ESC too many or a prompt that never came.
    void run() {
        message_groups_menu();
        EXPECT_EQ(script_screen::pending(), 0u);
    }
    // The same check for the Message Options menu.
    void run_options() {
        message_options_menu();
        EXPECT_EQ(script_screen::pending(), 0u);
    }
    // From the group list into the sub-board list of group g.
    void open_subs(int g) {
        // pick(g) opens group g's menu from the group list, and G_SUBS opens its sub-board list.
        // HOME puts the cursor on the first line whatever the list remembered.
        pick(g);
        pick(G_SUBS);
        keys({KEY_HOME_CODE});
    }
    // Out of a sub-board list, the group menu and the group list.
    void leave_saving() { keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_HOME_CODE, KEY_ENTER_CODE}); }
    // Like leave_saving, but END picks the last answer, "No", to "Save Changes", so what the
    // editors left stays in memory and no file is written.
    void leave_not_saving() { keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE}); }
    // HOME selects the first answer, "Yes", before Enter.
    void answer_yes() { keys({KEY_HOME_CODE, KEY_ENTER_CODE}); }

    std::string data_file(const std::string& name) const { return dir.file("BBS/DATA/" + name); }
    void make_file(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(write_text_file(data_file(name), bytes)) << name;
    }
    // The result of read_whole_file is not checked. Tests compare the returned bytes with the
    // expected content.
    std::string data_bytes(const std::string& name) const {
        std::string bytes;
        read_whole_file(data_file(name), &bytes);
        return bytes;
    }
    // Make the base files of a code in SUBS.
    void make_base(const std::string& code) {
        // Each of the three base files holds just the code as text. base_exists looks at the .XHD
        // file only.
        dos_mkdir(dir.file("BBS/DATA/SUBS"));
        for (const char* ext : {".XHD", ".XDT", ".XID"}) make_file("SUBS/" + code + ext, code);
    }
    bool base_exists(const std::string& code) const { return path_exists(data_file("SUBS/" + code + ".XHD")); }
    // A user's pointer file of n slots of 0x11.
    void make_pointers(const std::string& name, int slots) {
        // Each slot is 10 bytes of 0x11, so slot n spans bytes 10n to 10n+9 and a cleared slot
        // stands out against its neighbours.
        dos_mkdir(dir.file("BBS/DATA/USER"));
        dos_mkdir(dir.file("BBS/DATA/USER/PTRS"));
        make_file("USER/PTRS/" + name, std::string(size_t(slots) * 10, '\x11'));
    }
};

// Ten bytes, the size of one pointer slot in make_pointers, holding what a cleared slot must
// contain.
const std::string CLEARED_SLOT = std::string(8, '\0') + "\xFF" + std::string(1, '\0');

TEST_F(MessageAreas, GroupListAndSubboardListShowTheirRecords) {
    set_groups(msgs_cfg, 2);
    set_subs(msgs_cfg, {{1, "OTHER", 0}, {0, "FIRST", 1}, {0, "SECOND", 2}});
    snapshot();
    open_subs(0);
    snapshot();
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    // snapshot() calls are queued between the keys and taken when the run reaches them, so two
    // shots come back: the group list, then group 0's sub-boards.
    ASSERT_EQ(script_screen::shots().size(), 2u);
    const std::string& groups = script_screen::shots()[0];
    EXPECT_TRUE(shows(groups, "Message Groups")) << groups;
    // The line is cut to 26 characters, so the name must appear padded with spaces to that width.
    EXPECT_EQ(line_from(groups, "Group 0", 26), "Group 0                   ") << groups;
    const std::string& subs = script_screen::shots()[1];
    EXPECT_TRUE(shows(subs, "G0 Sub-boards")) << subs;
    EXPECT_TRUE(shows(subs, "FIRST")) << subs;
    EXPECT_TRUE(shows(subs, "SECOND")) << subs;
    // "OTHER" comes first in the whole list but belongs to group 1, so group 0's list must skip
    // it.
    EXPECT_FALSE(shows(subs, "OTHER")) << subs;
    EXPECT_EQ(changes, 0);
}

TEST_F(MessageAreas, InsertedSubboardGoesBeforeTheItemOrAfterAllSubboardsAndGetsTheLowestFreeSlot) {
    set_groups(msgs_cfg, 2);
    set_subs(msgs_cfg, {{0, "A", 0}, {0, "B", 1}, {1, "C", 2}, {1, "D", 4}});
    set_hub(msgs_cfg, {0, 1, 2, 3});
    open_subs(0);
    // The cursor on "B", global index 1, makes the insert go before it. The hub entries 1, 2 and 3
    // are raised to 2, 3 and 4.
    keys({KEY_DOWN_CODE, KEY_INS_CODE});  // before "B"
    type("New One\r");
    keys({KEY_ENTER_CODE, KEY_ENTER_CODE});  // short and QWK names as proposed
    type("NEW1\r");
    // END moves to the empty line after the group's last sub-board. The record appended there goes
    // after every sub-board, behind group 1's "C" and "D".
    keys({KEY_END_CODE, KEY_INS_CODE});  // the appended line
    type("Last\r");
    keys({KEY_ENTER_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});  // code proposed: "LAST"
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    run();
    EXPECT_EQ(codes(msgs_cfg), (std::vector<std::string>{"A", "NEW1", "B", "C", "D", "LAST"}));
    EXPECT_EQ(groups_of(msgs_cfg), (std::vector<int>{0, 0, 0, 1, 1, 0}));
    // Slots 0, 1, 2 and 4 are in use, so "NEW1" takes 3. With 0 to 4 then taken, "LAST" takes 5.
    EXPECT_EQ(msgs_cfg.subs[1]->ptr_index, 3);
    EXPECT_EQ(msgs_cfg.subs[5]->ptr_index, 5);
    EXPECT_EQ(hub_subs(msgs_cfg), (std::vector<uint16_t>{0, 2, 3, 4}));
    const subboard& made = *msgs_cfg.subs[1];
    EXPECT_STREQ(made.long_name, "New One");
    EXPECT_STREQ(made.short_name, "New One");
    EXPECT_STREQ(made.qwk_name, "New One");
    EXPECT_EQ(made.max_msgs, 500u);
    EXPECT_EQ(made.flags,
              SUB_STATUS_PENDING | SUB_FAST_ALLOC | SUB_DEFAULT_SCAN | SUB_QUOTING | SUB_TO_USER_PROMPT);
}

// A text longer than its input (a file another program wrote) and a FidoNet
// address with five digits in every part, each confirmed untouched: both
// stay whole, and nothing counts as changed. An edit of the text shown cut
// stores what was edited; an address with five-digit parts can be typed.
TEST_F(MessageAreas, ALongTextAndAFiveDigitAddressConfirmedUntouchedStayWhole) {
    // Confirming the shown 50 characters unchanged must keep all 59. Only an edit stores the
    // input's text.
    const std::string long_dir = "D:\\" + std::string(55, 'S') + "\\";  // 59 characters, the input takes 50
    set_field(msgs_cfg.subs[0]->data_dir, long_dir.c_str());
    msgs_cfg.subs[0]->fido_addr = fido_address{12345, 12345, 12345, 12345};
    const subboard before = *msgs_cfg.subs[0];
    open_subs(0);
    keys({KEY_ENTER_CODE});  // General
    pick(S_DIR);
    snapshot();
    keys({KEY_ENTER_CODE});
    pick(S_NETWORK);
    pick(7);  // FidoNet Address
    snapshot();
    keys({KEY_ENTER_CODE});
    // The menus remember their lines for the run: left on their first.
    keys({KEY_HOME_CODE, KEY_ESC_CODE, KEY_HOME_CODE, KEY_ESC_CODE});
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});  // no Save Changes follows
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], long_dir.substr(0, 50))) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[1], "FidoNet Address: 12345:12345/12345.12345"))
        << script_screen::shots()[1];
    EXPECT_EQ(std::string(msgs_cfg.subs[0]->data_dir), long_dir);
    // Compared as raw bytes, so every part of the address must be exactly as before.
    EXPECT_EQ(std::memcmp(&msgs_cfg.subs[0]->fido_addr, &before.fido_addr, sizeof before.fido_addr), 0);
    EXPECT_EQ(changes, 0);

    open_subs(0);
    keys({KEY_ENTER_CODE});
    pick(S_DIR);
    // END then one backspace edits the shown text, so the stored directory is its first 49
    // characters.
    keys({KEY_END_CODE, KEY_BS_CODE, KEY_ENTER_CODE});  // the shown 50 characters, less one
    pick(S_NETWORK);
    pick(7);
    type("23456:23456/23456.23456\r");
    keys({KEY_HOME_CODE, KEY_ESC_CODE, KEY_HOME_CODE, KEY_ESC_CODE});
    leave_not_saving();
    run();
    EXPECT_EQ(std::string(msgs_cfg.subs[0]->data_dir), long_dir.substr(0, 49));
    EXPECT_STREQ(fido_address_text(msgs_cfg.subs[0]->fido_addr), "23456:23456/23456.23456");
}

TEST_F(MessageAreas, ASubboardAddedToAnEmptyGroupIsNotNamedByADamagedHubEntry) {
    set_groups(msgs_cfg, 2);
    set_subs(msgs_cfg, {{0, "A", 0}, {0, "B", 1}});
    // With two sub-boards, entry 2 is past the end. Appending "NET" at index 2 raises it to 3, so
    // the hub keeps naming no record rather than the new one.
    set_hub(msgs_cfg, {1, 2});  // 2 names no sub-board
    open_subs(1);
    keys({KEY_INS_CODE});
    type("Net\r");
    keys({KEY_ENTER_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});  // names and code as proposed
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    run();
    EXPECT_EQ(codes(msgs_cfg), (std::vector<std::string>{"A", "B", "NET"}));
    EXPECT_EQ(hub_subs(msgs_cfg), (std::vector<uint16_t>{1, 3}));
}

TEST_F(MessageAreas, DeletedPointerSlotIsReused) {
    set_groups(msgs_cfg, 1);
    set_subs(msgs_cfg, {{0, "A", 0}, {0, "B", 1}, {0, "C", 2}, {0, "D", 3}, {0, "E", 4}});
    open_subs(0);
    // Deleting "D" frees slot 3. Enter takes the highlighted answer to the data question, which
    // keeps the files.
    keys({KEY_DOWN_CODE, KEY_DOWN_CODE, KEY_DOWN_CODE, KEY_DEL_CODE, KEY_ENTER_CODE});  // "D", answer "No"
    // Appending with Enter on every prompt takes all proposals, giving the code "GENERAL".
    keys({KEY_END_CODE, KEY_INS_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    run();
    ASSERT_EQ(codes(msgs_cfg), (std::vector<std::string>{"A", "B", "C", "E", "GENERAL"}));
    // The appended record reuses slot 3, the lowest free one.
    EXPECT_EQ(msgs_cfg.subs[4]->ptr_index, 3);
}

TEST_F(MessageAreas, TwentyThousandSubboardsOfferNoInsertInAnyGroup) {
    set_groups(msgs_cfg, 2);
    std::vector<sub_spec> subs;
    // MAX_SUBBOARDS records, all in group 1, fill the image. Group 0's list is empty yet must not
    // offer an insert.
    for (unsigned i = 0; i < MAX_SUBBOARDS; ++i) subs.push_back({1, "S", uint16_t(i)});
    set_subs(msgs_cfg, subs);
    open_subs(0);
    snapshot();
    // INS does nothing here. Three ESCs then leave with no save prompt, since changes stays 0.
    keys({KEY_INS_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_FALSE(shows(script_screen::shots()[0], "INS Add Item")) << script_screen::shots()[0];
    EXPECT_EQ(msgs_cfg.subs.count, MAX_SUBBOARDS);
    EXPECT_EQ(changes, 0);
}

TEST(InternalCodes, NoValidCodeNamesAnotherDirectoryOrSeveralFiles) {
    // Each of these is refused: a dot, either path separator, a drive colon, wildcards, a space,
    // and the empty code.
    for (const char* code : {"..", "A/B", "A\\B", "C:X", "*", "GEN?", "A.B", "", "A B"})
        EXPECT_FALSE(code_valid(code)) << code;
    EXPECT_TRUE(code_valid("GENERAL"));
}

TEST_F(MessageAreas, InvalidCodeAddsNothing) {
    set_groups(msgs_cfg, 1);
    set_subs(msgs_cfg, {{0, "A", 0}});
    open_subs(0);
    // END, INS and three Enters accept the proposed names. The typed "BAD*" then replaces the
    // proposed code.
    keys({KEY_END_CODE, KEY_INS_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});
    type("BAD*\r");
    snapshot();
    keys({KEY_ENTER_CODE});
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    // The message is dismissed with Enter. The record is not added, and nothing counts as changed.
    EXPECT_TRUE(shows(script_screen::shots()[0], "Invalid Code")) << script_screen::shots()[0];
    EXPECT_EQ(codes(msgs_cfg), (std::vector<std::string>{"A"}));
    EXPECT_EQ(changes, 0);
}

TEST_F(MessageAreas, DeletingASubboardRepointsHubEntries) {
    set_groups(msgs_cfg, 2);
    // Group 0 holds "A" and "B" at global indices 1 and 2, between group 1's records.
    set_subs(msgs_cfg, {{1, "X", 0}, {0, "A", 1}, {0, "B", 2}, {1, "Y", 3}});
    set_hub(msgs_cfg, {0, 1, 2, 3});
    open_subs(0);
    keys({KEY_DEL_CODE, KEY_ESC_CODE});  // "A"; ESC counts as "No"
    leave_not_saving();
    run();
    EXPECT_EQ(codes(msgs_cfg), (std::vector<std::string>{"X", "B", "Y"}));
    // Removing index 1 turns its hub entry into QWK_HUB_SUB_NONE and lowers 2 and 3 to 1 and 2.
    // Entry 0 ("X") is unchanged.
    EXPECT_EQ(hub_subs(msgs_cfg), (std::vector<uint16_t>{0, QWK_HUB_SUB_NONE, 1, 2}));
}

TEST_F(MessageAreas, DeleteDataRemovesOnlyThatSubboardsFilesAndClearsItsSlots) {
    set_groups(msgs_cfg, 1);
    // The codes share a prefix, and the first record uses slot 2 while sitting at index 0. This
    // tells deletion by exact code and by slot apart from deletion by prefix or by position.
    set_subs(msgs_cfg, {{0, "GEN", 2}, {0, "GENERAL", 0}, {0, "GENX", 1}});
    for (const char* code : {"GEN", "GENERAL", "GENX"}) make_base(code);
    make_file("SUBS/GEN.TXT", "not a base file");
    make_pointers("0001.IXB", 4);
    // This file has slots 0 and 1 only, so slot 2 is past its end.
    make_pointers("0002.IXB", 2);  // too short for slot 2
    open_subs(0);
    keys({KEY_DEL_CODE});
    answer_yes();
    leave_not_saving();
    run();
    EXPECT_EQ(codes(msgs_cfg), (std::vector<std::string>{"GENERAL", "GENX"}));
    EXPECT_FALSE(base_exists("GEN"));
    EXPECT_FALSE(path_exists(data_file("SUBS/GEN.XDT")));
    // Only the base files go. Another file with the same name but a different extension stays.
    EXPECT_TRUE(path_exists(data_file("SUBS/GEN.TXT")));
    EXPECT_TRUE(base_exists("GENERAL"));
    EXPECT_TRUE(base_exists("GENX"));
    const std::string ones(10, '\x11');
    // Slot 2 of the four, bytes 20 to 29, is cleared, and the other slots keep their 0x11 bytes.
    EXPECT_EQ(data_bytes("USER/PTRS/0001.IXB"), ones + ones + CLEARED_SLOT + ones);
    // The short file is neither extended nor changed.
    EXPECT_EQ(data_bytes("USER/PTRS/0002.IXB"), ones + ones);
}

TEST_F(MessageAreas, DeleteDataKeepsFilesOfAnInvalidOrSharedCode) {
    set_groups(msgs_cfg, 1);
    // The invalid code and the code shared by two records give two paths where deleting data must
    // keep the files.
    set_subs(msgs_cfg, {{0, "G*", 0}, {0, "SHARED", 1}, {0, "SHARED", 2}});
    make_base("GEN");
    make_base("SHARED");
    open_subs(0);
    keys({KEY_DEL_CODE});
    answer_yes();
    snapshot();
    // The record is deleted even though its files are kept. After it goes, HOME selects the first
    // of the two "SHARED" records.
    keys({KEY_ENTER_CODE});  // the message
    keys({KEY_HOME_CODE, KEY_DEL_CODE});
    answer_yes();
    snapshot();
    keys({KEY_ENTER_CODE});
    leave_not_saving();
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Invalid Code")) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[1], "shared")) << script_screen::shots()[1];
    EXPECT_TRUE(base_exists("GEN"));
    EXPECT_TRUE(base_exists("SHARED"));
    // Both deletions removed their records, leaving the second "SHARED".
    EXPECT_EQ(codes(msgs_cfg), (std::vector<std::string>{"SHARED"}));
}

TEST_F(MessageAreas, PointerSlotHeldByANodeIsReportedAndLeftAlone) {
    set_groups(msgs_cfg, 1);
    set_subs(msgs_cfg, {{0, "A", 1}});
    make_pointers("0001.IXB", 3);
    // A second handle stands for a node holding the file. Locking bytes 10 to 19 holds slot 1, the
    // slot of "A".
    const int node = dos_open(data_file("USER/PTRS/0001.IXB"), DOS_O_RDWR, DOS_SH_DENY_NONE);
    ASSERT_GE(node, 0);
    ASSERT_EQ(dos_lock(node, 10, 10), 0);
    // A wait of 0 makes the held lock be reported at once instead of waited on.
    pointer_lock_wait_ms = 0;
    open_subs(0);
    keys({KEY_DEL_CODE});
    answer_yes();
    snapshot();
    keys({KEY_ENTER_CODE});  // the error box
    leave_not_saving();
    run();
    dos_close(node);
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "locking")) << script_screen::shots()[0];
    // All three slots, 30 bytes, stay as made, including the held slot.
    EXPECT_EQ(data_bytes("USER/PTRS/0001.IXB"), std::string(30, '\x11'));
}

TEST_F(MessageAreas, DeletingAGroupRenumbersLaterGroupsAndRepointsHubs) {
    set_groups(msgs_cfg, 3);
    set_subs(msgs_cfg, {{0, "A", 0}, {1, "B", 1}, {2, "C", 2}, {1, "D", 3}, {2, "E", 4}});
    set_hub(msgs_cfg, {0, 1, 2, 3, 4});
    make_base("B");
    make_base("D");
    make_pointers("0001.IXB", 5);
    // From the group list, DOWN and DEL delete group 1. ESC on the data question counts as "No",
    // so its bases and pointer slots stay.
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_DEL_CODE, KEY_ESC_CODE});  // ESC: the files stay
    keys({KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    run();
    EXPECT_EQ(msgs_cfg.groups.count, 2);
    EXPECT_STREQ(msgs_cfg.groups[1]->long_name, "Group 2");
    EXPECT_EQ(codes(msgs_cfg), (std::vector<std::string>{"A", "C", "E"}));
    // "C" and "E" belonged to group 2 and now point to group 1, the old group 2.
    EXPECT_EQ(groups_of(msgs_cfg), (std::vector<int>{0, 1, 1}));
    // "B" and "D" had indices 1 and 3, so their entries become QWK_HUB_SUB_NONE, and 2 and 4 fall
    // to 1 and 2.
    EXPECT_EQ(hub_subs(msgs_cfg), (std::vector<uint16_t>{0, QWK_HUB_SUB_NONE, 1, QWK_HUB_SUB_NONE, 2}));
    EXPECT_TRUE(base_exists("B"));
    EXPECT_TRUE(base_exists("D"));
    EXPECT_EQ(data_bytes("USER/PTRS/0001.IXB"), std::string(50, '\x11'));
}

TEST_F(MessageAreas, DeletingAGroupWithAllDataDeletesEachSubboardsBase) {
    set_groups(msgs_cfg, 2);
    set_subs(msgs_cfg, {{0, "A", 0}, {1, "B", 1}, {1, "D", 3}});
    for (const char* code : {"A", "B", "D"}) make_base(code);
    make_pointers("0001.IXB", 4);
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_DEL_CODE});
    // "Yes" to deleting all data removes group 1's "B" and "D" with their files.
    answer_yes();
    keys({KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    run();
    EXPECT_EQ(codes(msgs_cfg), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(base_exists("A"));
    EXPECT_FALSE(base_exists("B"));
    EXPECT_FALSE(base_exists("D"));
    const std::string ones(10, '\x11');
    // Slots 1 and 3 ("B" and "D") are cleared, and slots 0 and 2 keep their bytes.
    EXPECT_EQ(data_bytes("USER/PTRS/0001.IXB"), ones + CLEARED_SLOT + ones + CLEARED_SLOT);
}

TEST_F(MessageAreas, InsertingAGroupRaisesTheGroupsOfLaterSubboards) {
    set_groups(msgs_cfg, 2);
    set_subs(msgs_cfg, {{0, "A", 0}, {1, "B", 1}});
    // The new group goes before group 1, at index 1.
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_INS_CODE});
    type("Middle Group\r");
    // Enter accepts the proposed short name, which is the long name.
    keys({KEY_ENTER_CODE});
    keys({KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    run();
    ASSERT_EQ(msgs_cfg.groups.count, 3);
    EXPECT_STREQ(msgs_cfg.groups[1]->long_name, "Middle Group");
    EXPECT_STREQ(msgs_cfg.groups[1]->short_name, "Middle Group");
    // "B" was in group 1, which is now index 2, so its group is raised. "A" in group 0 keeps its
    // index.
    EXPECT_EQ(groups_of(msgs_cfg), (std::vector<int>{0, 2}));
}

TEST_F(MessageAreas, CloneOptions) {
    set_groups(msgs_cfg, 2);
    // Each group has two sub-boards, interleaved in the list. Group 0 has "SRC" and "DST".
    set_subs(msgs_cfg, {{1, "ONLY", 0}, {0, "SRC", 1}, {1, "OTHER", 2}, {0, "DST", 3}});
    subboard& src = *msgs_cfg.subs[1];
    src.flags = SUB_PRIVATE_OK | SUB_QUOTING;
    src.max_msgs = 40000;
    src.max_age = 30;
    set_field(src.post_req, "LEVEL 20");
    set_field(src.data_dir, "C:\\MSGS\\");
    // The group with one sub-board (group 1 has two: ONLY and OTHER; here
    // group 0 is cloned, then a group of one).
    pick(0);
    pick(G_CLONE);
    // Enter takes the first answer. The following ESCs leave the group menu and answer "No" to
    // saving.
    keys({KEY_ENTER_CODE});  // "Yes" is highlighted first
    keys({KEY_ESC_CODE});
    keys({KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    run();
    const subboard& dst = *msgs_cfg.subs[3];
    // The options come across from "SRC" and "DST" is marked SUB_STATUS_PENDING. Its code and slot
    // stay its own.
    EXPECT_EQ(dst.flags, SUB_PRIVATE_OK | SUB_QUOTING | SUB_STATUS_PENDING);
    EXPECT_EQ(dst.max_msgs, 40000u);
    EXPECT_EQ(dst.max_age, 30);
    EXPECT_STREQ(dst.post_req, "LEVEL 20");
    EXPECT_STREQ(dst.data_dir, "C:\\MSGS\\");
    EXPECT_STREQ(dst.code, "DST");
    EXPECT_EQ(dst.ptr_index, 3);
    EXPECT_EQ(src.flags, SUB_PRIVATE_OK | SUB_QUOTING) << "the source is not marked";
    EXPECT_EQ(msgs_cfg.subs[2]->flags, SUB_FAST_ALLOC) << "another group";
}

TEST_F(MessageAreas, CloningAGroupOfOneChangesNothing) {
    set_groups(msgs_cfg, 1);
    set_subs(msgs_cfg, {{0, "ONLY", 0}});
    pick(0);
    pick(G_CLONE);
    // With no other sub-board to copy to, nothing changes, so no save prompt comes and two ESCs
    // are enough.
    keys({KEY_ENTER_CODE, KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(msgs_cfg.subs[0]->flags, SUB_FAST_ALLOC);
}

TEST_F(MessageAreas, MaximumMessagesOf40000IsStoredShownAndMarksTheBase) {
    set_groups(msgs_cfg, 1);
    set_subs(msgs_cfg, {{0, "A", 0}});
    open_subs(0);
    keys({KEY_ENTER_CODE});
    pick(S_MAX_MSGS);
    // 40000 is accepted as the limit. Because the stored maximum changed, the record is marked
    // SUB_STATUS_PENDING.
    type("40000\r");
    snapshot();
    keys({KEY_ESC_CODE});
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    run();
    EXPECT_EQ(msgs_cfg.subs[0]->max_msgs, 40000u);
    EXPECT_TRUE(msgs_cfg.subs[0]->flags & SUB_STATUS_PENDING);
    ASSERT_EQ(script_screen::shots().size(), 1u);
    // The line cut at 32 characters must end with the value right after the padded label.
    EXPECT_EQ(line_from(script_screen::shots()[0], "Maximum Messages", 32), "Maximum Messages           40000")
        << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[0], "A Sub-board")) << script_screen::shots()[0];
}

TEST_F(MessageAreas, PrivateOnlyStaysSetUnderNoAndYesClearsIt) {
    set_groups(msgs_cfg, 1);
    set_subs(msgs_cfg, {{0, "A", 0}});
    subboard& sub = *msgs_cfg.subs[0];
    // Both bits set, which the menu shows as "Only".
    sub.flags = SUB_PRIVATE_OK | SUB_PRIVATE_ONLY;
    open_subs(0);
    keys({KEY_ENTER_CODE});
    pick(S_TOGGLES);
    snapshot();
    // Enter on the item opens the question and Enter again takes its first answer, "No". The shot
    // then shows "No".
    keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});  // "No" is highlighted first
    snapshot();
    // Answering "Yes" sets SUB_PRIVATE_OK and clears SUB_PRIVATE_ONLY, so only the first bit
    // remains.
    keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_HOME_CODE, KEY_ENTER_CODE});  // "Yes"
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_EQ(line_from(script_screen::shots()[0], "Allow Private Posts", 31), "Allow Private Posts        Only");
    EXPECT_EQ(line_from(script_screen::shots()[1], "Allow Private Posts", 30), "Allow Private Posts        No ");
    EXPECT_EQ(sub.flags & (SUB_PRIVATE_OK | SUB_PRIVATE_ONLY), SUB_PRIVATE_OK);
}

TEST_F(MessageAreas, ToggleTable) {
    // One row per answer, given by toggle item and answer position, with the flags before and
    // after.
    struct toggle_case {
        int item;
        int answer;  // 0 Yes, 1 No, 2 the third
        uint32_t before, after;
    };
    const toggle_case cases[] = {
        {2, 0, 0, SUB_REAL_NAMES},
        {3, 2, SUB_USER_DELETE, SUB_USER_DELETE | SUB_DELETE_LAST_ONLY},
        {3, 1, SUB_USER_DELETE | SUB_DELETE_LAST_ONLY, SUB_DELETE_LAST_ONLY},
        {9, 2, SUB_KILL_READ, SUB_KILL_READ_PRIVATE},
        {9, 0, SUB_KILL_READ_PRIVATE, SUB_KILL_READ},
        {9, 1, SUB_KILL_READ | SUB_KILL_READ_PRIVATE, 0},
        {1, 2, SUB_ANON_OK, SUB_ANON_OK | SUB_ANON_ONLY},
    };
    set_groups(msgs_cfg, 1);
    set_subs(msgs_cfg, {{0, "A", 0}});
    for (const toggle_case& c : cases) {
        // Flags are set directly before each run, so no row depends on the rows before it.
        msgs_cfg.subs[0]->flags = c.before;
        open_subs(0);
        keys({KEY_ENTER_CODE});
        pick(S_TOGGLES);
        pick(c.item);
        keys({KEY_HOME_CODE});
        // The answer position is reached by that many DOWN keys from HOME.
        for (int i = 0; i < c.answer; ++i) keys({KEY_DOWN_CODE});
        // Five ESCs close the question, toggles, sub-board menu, sub-board list and group menu.
        // END and Enter then refuse to save.
        keys({KEY_ENTER_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE,
              KEY_END_CODE, KEY_ENTER_CODE});
        run();
        EXPECT_EQ(msgs_cfg.subs[0]->flags, c.after) << c.item << " " << c.answer;
    }
}

TEST_F(MessageAreas, PasteKeepsSlotAndGroupButTakesTheCode) {
    set_groups(msgs_cfg, 2);
    // "COPIED" is in group 1 with slot 7, and its max_msgs is set to 1234 just below. "TARGET" is
    // in group 0 with slot 3.
    set_subs(msgs_cfg, {{1, "COPIED", 7}, {0, "TARGET", 3}});
    msgs_cfg.subs[0]->max_msgs = 1234;
    open_subs(1);
    // F5 copies group 1's only record. Two ESCs go back to the group list.
    keys({KEY_F5, KEY_ESC_CODE, KEY_ESC_CODE});
    open_subs(0);
    keys({KEY_F6});
    leave_not_saving();
    run();
    const subboard& target = *msgs_cfg.subs[1];
    EXPECT_STREQ(target.code, "COPIED");
    EXPECT_EQ(target.max_msgs, 1234u);
    // The paste takes the code and options but keeps the target's slot and group.
    EXPECT_EQ(target.ptr_index, 3);
    EXPECT_EQ(target.group, 0);
}

TEST_F(MessageAreas, NetworkOptions) {
    set_groups(msgs_cfg, 1);
    set_subs(msgs_cfg, {{0, "NET", 0}});
    set_field(msgs_cfg.fido_echomail_base_dir, "C:\\ECHO\\");
    fido_address* main_address = list_append(msgs_cfg.fido_addrs);
    ASSERT_NE(main_address, nullptr);
    *main_address = fido_address{1, 234, 5, 0};
    open_subs(0);
    keys({KEY_ENTER_CODE});
    pick(S_NETWORK);
    snapshot();
    // Enter, END and Enter answer the first item's question with its last answer, "No".
    keys({KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE});  // Append Tag/Origin Line: No
    pick(3);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // QWK Networked: Yes
    pick(7);
    type("2:345/6.7\r");  // FidoNet Address
    pick(10);
    type("c:\\sems\\echo.now\r");  // EchoMail Semaphore File
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    leave_not_saving();
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    // An empty echomail_dir is shown as the base directory plus the code. The record itself keeps
    // the field empty.
    EXPECT_EQ(line_from(shot, "EchoMail Directory", 39), "EchoMail Directory         C:\\ECHO\\NET\\") << shot;
    // An unset sub-board address shows as 0:0/0, not as the main address.
    EXPECT_EQ(line_from(shot, "FidoNet Address", 32), "FidoNet Address            0:0/0") << shot;
    const subboard& sub = *msgs_cfg.subs[0];
    EXPECT_EQ(sub.flags, SUB_FAST_ALLOC | SUB_NO_TAG_ORIGIN | SUB_QWK_NETWORKED);
    EXPECT_EQ(std::string(fido_address_text(sub.fido_addr)), "2:345/6.7");
    // The typed path is stored upper-cased.
    EXPECT_STREQ(sub.echomail_sem, "C:\\SEMS\\ECHO.NOW");
    EXPECT_STREQ(sub.echomail_dir, "") << "the default stays empty in the record";
}

TEST_F(MessageAreas, AnEmptiedGroupLongNamePutsThePreviousBack) {
    set_groups(msgs_cfg, 1);
    pick(0);
    pick(G_LONG);
    keys({KEY_END_CODE});
    // Ten backspaces empty the seven-character name, and confirming an empty long name puts "Group
    // 0" back.
    for (int i = 0; i < 10; ++i) keys({KEY_BS_CODE});
    keys({KEY_ENTER_CODE});
    pick(G_SHORT);
    type("Local\r");
    snapshot();
    keys({KEY_ESC_CODE});
    keys({KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    run();
    EXPECT_STREQ(msgs_cfg.groups[0]->long_name, "Group 0");
    EXPECT_STREQ(msgs_cfg.groups[0]->short_name, "Local");
    ASSERT_EQ(script_screen::shots().size(), 1u);
    // The menu's title follows the short name.
    EXPECT_TRUE(shows(script_screen::shots()[0], "Local Group")) << script_screen::shots()[0];
}

// ---- Saving ----------------------------------------------------------------------------------

uint32_t u32_at(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // Little-endian: the byte at at+3 is shifted in first. Bytes FA 00 00 00 give 250.
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
}

TEST_F(MessageAreas, SavingWritesTheFileAndBringsTheChangedBaseInLine) {
    set_groups(msgs_cfg, 1);
    // Only "NEWBASE" is changed, and no base files exist beforehand.
    set_subs(msgs_cfg, {{0, "KEEP", 0}, {0, "NEWBASE", 1}});
    open_subs(0);
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE});
    pick(S_MAX_MSGS);
    type("250\r");
    keys({KEY_ESC_CODE});
    leave_saving();
    run();
    // Saving resets the change count.
    EXPECT_EQ(changes, 0);
    const std::string file = file_bytes("MSGS.CNF");
    EXPECT_EQ(file.size(), msgs_cnf_size(msgs_cfg));
    EXPECT_FALSE(file_bytes("MSGS.CNB").empty());
    // The second sub-board's max_msgs in the file.
    const size_t second = MSGS_SETTINGS_SIZE + 2 + MSG_GROUP_FILE_SIZE + 2 + SUBBOARD_FILE_SIZE;
    EXPECT_EQ(u32_at(file, second + 589), 250u);
    const std::string header = data_bytes("SUBS/NEWBASE.XHD");
    ASSERT_EQ(header.size(), 32u);
    EXPECT_EQ(header.substr(0, 4), "XMB\x1A");
    EXPECT_EQ(u32_at(header, 8 + 16), 250u);
    // No base is created for a record that was not changed.
    EXPECT_FALSE(base_exists("KEEP")) << "an unchanged sub-board's base is not touched";
    // Saving also writes the mail base with MAIL_MAX_MSGS.
    EXPECT_EQ(u32_at(data_bytes("MAIL.XHD"), 8 + 16), MAIL_MAX_MSGS);
}

// A clock on which every lock time-out has passed at the next look.
uint64_t fake_now = 0;
// Each read of the clock adds 60000, and the wait function returns at once. fake_now is global, so
// the time keeps rising across reads.
const xmb_clock instant_clock = {[] { return fake_now += 60000; }, [](unsigned) {}};

TEST_F(MessageAreas, ABaseLockedByANodeIsReportedByNameAndTheFileStaysSaved) {
    set_groups(msgs_cfg, 1);
    set_subs(msgs_cfg, {{0, "BUSY", 0}});
    dos_mkdir(dir.file("BBS/DATA/SUBS"));
    xmb_status status{};
    status.max_msgs = 500;
    uint8_t bytes[XMB_STATUS_SIZE];
    xmb_status_to_bytes(status, bytes);
    // A hand-made 32-byte header: 8 fixed bytes followed by the serialised status with max_msgs
    // 500.
    make_file("SUBS/BUSY.XHD", std::string("XMB\x1A\x10\x01\x20\x00", 8) +
                                   std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
    const int node = dos_open(data_file("SUBS/BUSY.XHD"), DOS_O_RDWR, DOS_SH_DENY_NONE);
    ASSERT_GE(node, 0);
    // The second handle locks the whole 32-byte header. With the instant clock, the wait for it
    // gives up at the first look.
    ASSERT_EQ(dos_lock(node, 0, 32), 0);
    xmb_set_clock(&instant_clock);
    open_subs(0);
    keys({KEY_ENTER_CODE});
    pick(S_MAX_MSGS);
    type("100\r");
    keys({KEY_ESC_CODE});
    leave_saving();
    snapshot();
    keys({KEY_ENTER_CODE});  // the error box
    run();
    dos_close(node);
    ASSERT_EQ(script_screen::shots().size(), 1u);
    // The error names the base by its path under the data directory.
    EXPECT_TRUE(shows(script_screen::shots()[0], "SUBS\\BUSY")) << script_screen::shots()[0];
    const size_t first = MSGS_SETTINGS_SIZE + 2 + MSG_GROUP_FILE_SIZE + 2;
    // MSGS.CNF is still written with the new value 100, while the locked base keeps 500.
    EXPECT_EQ(u32_at(file_bytes("MSGS.CNF"), first + 589), 100u);
    EXPECT_EQ(u32_at(data_bytes("SUBS/BUSY.XHD"), 8 + 16), 500u);
}

// ---- Message Options -------------------------------------------------------------------------

TEST_F(MessageAreas, OptionsMenuLinesAndQwkLimit) {
    // 0 is shown as "Unlimited".
    msgs_cfg.max_qwk_msgs = 0;
    snapshot();
    pick(O_MAX_QWK);
    type("40000\r");
    snapshot();
    // HOME and Enter answer "Yes" to saving, so reload() reads the value back from the written
    // files.
    keys({KEY_ESC_CODE, KEY_HOME_CODE, KEY_ENTER_CODE});
    run_options();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    const std::string& before = script_screen::shots()[0];
    EXPECT_TRUE(shows(before, "Message Options")) << before;
    EXPECT_EQ(line_from(before, "Maximum QWK Messages", 36), "Maximum QWK Messages       Unlimited") << before;
    EXPECT_EQ(line_from(before, "Local Time Zone", 29), "Local Time Zone            UT") << before;
    EXPECT_EQ(line_from(before, "Purge E-mail by Age", 35), "Purge E-mail by Age        Disabled") << before;
    EXPECT_EQ(line_from(script_screen::shots()[1], "Maximum QWK Messages", 32), "Maximum QWK Messages       40000");
    EXPECT_EQ(msgs_cfg.max_qwk_msgs, 40000u);
    reload();
    EXPECT_EQ(msgs_cfg.max_qwk_msgs, 40000u);
}

TEST_F(MessageAreas, TimeZoneSelection) {
    struct zone_case {
        std::vector<uint16_t> keys;
        // When the text is not empty, it is typed after the keys.
        std::string text;  // typed into "Other..."; empty: none
        uint16_t before, after;
    };
    // Short names keep the key lists in the table readable.
    const uint16_t DOWN = KEY_DOWN_CODE, ENTER = KEY_ENTER_CODE, HOME = KEY_HOME_CODE, END = KEY_END_CODE,
                   ESC = KEY_ESC_CODE;
    const zone_case cases[] = {
        // US: "Eastern", then Daylight Savings Yes / ESC.
        {{HOME, ENTER, DOWN, ENTER, HOME, ENTER}, "", 0, 0xC12C},
        {{HOME, ENTER, DOWN, ENTER, ESC}, "", 0, 0x412C},
        // Not US: "Berlin" (item 10).
        {{END, ENTER, HOME, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, ENTER}, "", 0, TZ_EAST + 60},
        // "Other..." (the last item).
        {{END, ENTER, END, ENTER}, "-5:30\r", 0, uint16_t(-330)},
        {{END, ENTER, END, ENTER}, "5:45\r", 0, 345},
        {{END, ENTER, END, ENTER}, "8\r", 0, 480},
        // A named zone starts the input at 00:00: Enter keeps that.
        {{END, ENTER, END, ENTER, ENTER}, "", TZ_EAST + 60, 0},
        // ESC on the first question changes nothing (and no save prompt follows).
        {{ESC}, "", TZ_EAST + 60, TZ_EAST + 60},
    };
    for (const zone_case& c : cases) {
        // Each row sets its starting zone, so the rows do not depend on each other.
        main_cfg.time_zone = c.before;
        pick(O_ZONE);
        for (uint16_t k : c.keys) keys({k});
        if (!c.text.empty()) type(c.text);
        keys({KEY_ESC_CODE});
        // One key means only the single ESC, which changes nothing, so no save prompt follows.
        if (c.keys.size() > 1) keys({KEY_END_CODE, KEY_ENTER_CODE});  // "No" to "Save Changes"
        run_options();
        EXPECT_EQ(main_cfg.time_zone, c.after) << c.text << " " << c.keys.size();
    }
}

TEST_F(MessageAreas, OtherTimeZoneStartsFromTheCurrentOffset) {
    main_cfg.time_zone = uint16_t(-330);
    pick(O_ZONE);
    keys({KEY_END_CODE, KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    snapshot();
    // The input starts at the current offset, shown as "-05:30". Enter keeps it.
    keys({KEY_ENTER_CODE});
    keys({KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    run_options();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "-05:30")) << script_screen::shots()[0];
    EXPECT_EQ(main_cfg.time_zone, uint16_t(-330));
}

TEST_F(MessageAreas, EscOrARefusedOtherTimeZoneKeepsTheZoneItHad) {
    main_cfg.time_zone = TZ_EAST + 60;  // Berlin
    // "Other...", then ESC on its input.
    pick(O_ZONE);
    // ESC on the input leaves the zone as it was.
    keys({KEY_END_CODE, KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE, KEY_ESC_CODE});
    // "Other...", then an offset beyond 12 hours.
    pick(O_ZONE);
    keys({KEY_END_CODE, KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    // 13 is beyond the 12-hour range, so it is refused with a message.
    type("13\r");
    snapshot();
    keys({KEY_ENTER_CODE});  // the message
    keys({KEY_ESC_CODE});    // nothing changed: no save prompt
    run_options();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "within 12 hours")) << script_screen::shots()[0];
    EXPECT_EQ(main_cfg.time_zone, TZ_EAST + 60);
    EXPECT_EQ(changes, 0);
}

TEST_F(MessageAreas, InvertingWildcatTwiceKeepsTheTogglesButMarksAChange) {
    const uint32_t before = main_cfg.sys_toggles;
    pick(O_ATTRIBUTES);
    // The third item of the attributes menu toggles Wildcat. The shot is taken after the first
    // toggle.
    keys({KEY_DOWN_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});
    snapshot();
    // The second Enter toggles it back. The toggles match the start, yet the change count still
    // brings a save prompt.
    keys({KEY_ENTER_CODE, KEY_ESC_CODE});
    keys({KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
    run_options();
    EXPECT_EQ(main_cfg.sys_toggles, before);
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Wildcat         Yes")) << script_screen::shots()[0];
    EXPECT_EQ(changes, 0) << "the save prompt was answered";
}

TEST_F(MessageAreas, InvalidBbsIdIsRefused) {
    set_field(main_cfg.qwk_id, "MYBBS");
    pick(O_QWK_ID);
    // The dot makes the ID invalid. After the message, the old ID stays and nothing counts as
    // changed, so a single ESC leaves.
    type("MY.BBS\r");
    snapshot();
    keys({KEY_ENTER_CODE});
    keys({KEY_ESC_CODE});
    run_options();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Invalid ID")) << script_screen::shots()[0];
    EXPECT_STREQ(main_cfg.qwk_id, "MYBBS");
    EXPECT_EQ(changes, 0);
}

TEST_F(MessageAreas, OptionsSaveWritesBothFiles) {
    pick(O_ANON);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(O_MAIL_AGE);
    type("30\r");
    // HOME and Enter answer "Yes" to saving. reload() then shows that both MSGS.CNF and MAIN.CNF
    // hold the new values.
    keys({KEY_ESC_CODE, KEY_HOME_CODE, KEY_ENTER_CODE});
    run_options();
    reload();
    EXPECT_TRUE(main_cfg.sys_toggles & SYS_ANONYMOUS_EMAIL);
    EXPECT_EQ(msgs_cfg.mail_max_age, 30);
    // Saving also updates the mail base. The low 16 bits of its status word read 30, the age just
    // set.
    EXPECT_EQ(u32_at(data_bytes("MAIL.XHD"), 8 + 20) & 0xFFFF, 30u);
}

}  // namespace
