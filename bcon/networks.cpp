// SPDX-License-Identifier: MIT
// "Networks": QWK packet networks with their hubs, call-outs and networked
// sub-boards; FidoNet EchoMail and NetMail; PostLink hubs; Internet NetMail.
// Everything is edited in msgs_cfg and written with MSGS.CNF when the
// operator leaves the Networks menu and answers Yes to "Save Changes".
// Reports as module "BCONNET" (help keys and error boxes; texts in
// bcon/help/bconnet.hlp).
#include "bcon/networks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "bcon/kit/kit.h"
#include "bcon/kit/list_editor.h"
#include "bcon/kit/menu_table.h"
#include "cnf/cnf_io.h"
#include "cnf/field_inputs.h"
#include "cnf/msgs_cnf.h"
#include "uifc/input_field.h"

namespace {

// The menus and lists that reopen where they were left, for the whole run.
int networks_cur = 0;
int qwk_menu_cur = 0;
int qwk_hubs_cur = 0;
int qwk_hubs_bar = 0;
int qwk_hub_cur = 0;
int groups_cur = 0;
int groups_bar = 0;
int group_subs_cur = 0;
int group_subs_bar = 0;
int fido_cur = 0;
int postlink_cur = 0;
int postlink_hubs_cur = 0;
int postlink_hubs_bar = 0;
int postlink_hub_cur = 0;
int internet_cur = 0;

// Insert a zero-filled record at index at of a list; a failed allocation is
// reported with access (the bytes the list asked for) and gives null.
template <typename T>
T* insert_or_report(counted_list<T>& records, int at, unsigned long access) {
    T* record = list_insert(records, static_cast<size_t>(at));
    if (!record) error_report(__LINE__, "BCONNET", ERR_ALLOC, "", access);
    return record;
}

// A text typed into a field that must not be emptied: an empty result puts
// the previous text back and counts as no change.
template <size_t N>
void edit_name(const char* prompt, char (&field)[N], int max) {
    char before[N];
    std::memcpy(before, field, N);
    changes_guard guard;
    input_field(CENTERED_SAVED, 0, 0, prompt, field, max, FIELD_UPPER | FIELD_EDIT);
    if (!field[0]) {
        std::memcpy(field, before, N);
        return;
    }
    guard.keep();
}

// ---- Call-out schedules (QWK and PostLink hubs) -----------------------------

// "Days to Perform Call-out": Enter toggles a day. mode places the window.
void edit_call_days(uint8_t& days, int mode) {
    int cur = 0;
    for (;;) {
        for (int day = 0; day < 7; ++day)
            set_line(day, "%s        %s", DAY_NAMES[day], yes_no_text(days & (1 << day)));
        end_list(7);
        set_help("BCONNET", 12);
        int day = list_menu(mode, 0, 0, 0, &cur, nullptr, "Days to Perform Call-out", opt_list);
        if (day < 0 || day >= 7) return;
        days ^= static_cast<uint8_t>(1 << day);
        changes = 1;
    }
}

std::string schedule_line(uint16_t time, uint16_t freq) {
    if (freq) return format_text("%-27.27s%u times a day", "Call-out Frequency", calls_per_day(freq));
    return format_text("%-27.27s%2.2d:%2.2d", "Call-out Time", time / 60, time % 60);
}

// A time of day: the hub is then called once a day at it.
void edit_call_time(uint16_t& time, uint16_t& freq) {
    char text[16];
    std::snprintf(text, sizeof text, "%2.2d:%2.2d", time / 60, time % 60);
    const std::string shown = text;
    changes_guard guard;
    set_help("BCONNET", 14);
    // A damaged time above 99:59 shows cut to the field's five characters;
    // Enter on it untouched leaves it as it is.
    if (input_field(CENTERED_SAVED, 0, 0, "Time to Perform Call-out (HH:MM)", text, 5, FIELD_UPPER | FIELD_EDIT) < 1 ||
        shown == text)
        return;
    uint16_t minutes;
    if (!parse_time_of_day(text, &minutes)) {
        set_help("BCONNET", 14);
        show_message(time_of_day_refusal);
        return;
    }
    guard.keep();
    if (minutes != time || freq != 0) changes = 1;
    time = minutes;
    freq = 0;
}

// A number of calls a day: the hub is then called every 1440/n minutes.
void edit_calls_per_day(uint16_t& time, uint16_t& freq) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", calls_per_day(freq));
    changes_guard guard;
    set_help("BCONNET", 15);
    if (input_field(CENTERED_SAVED, 0, 0, "Number of Call-outs Per Day", text, 4, FIELD_EDIT | FIELD_DIGITS) < 1)
        return;
    guard.keep();
    const uint16_t minutes = call_freq_for(leading_number(text));
    if (minutes != freq || time != 0) changes = 1;
    freq = minutes;
    time = 0;
}

// "Perform Call-out at a Specific Time": Yes edits the time, No the number
// of calls a day; each clears the other.
void edit_call_schedule(uint16_t& time, uint16_t& freq) {
    set_help("BCONNET", 13);
    const int answer = ask_yes_no("Perform Call-out at a Specific Time", 1);
    if (answer == 0) edit_call_time(time, freq);
    if (answer == 1) edit_calls_per_day(time, freq);
}

// ---- Hubs (QWK and PostLink) ----------------------------------------------------

// Insert a hub at index at: its name is asked first (empty or ESC adds
// none); the new hub calls out with cmd from node 1 on every day, once a day
// at 00:00.
template <typename Hub, size_t N>
int insert_hub(counted_list<Hub>& hubs, char (Hub::*name)[N], const char* prompt, const char* cmd, int at) {
    char typed[N] = "";
    changes_guard guard;
    if (input_field(CENTERED_SAVED, 0, 0, prompt, typed, int(N - 1), FIELD_UPPER) < 1) return -1;
    Hub* hub = insert_or_report(hubs, at, 4UL * (hubs.count + 1UL));
    if (!hub) return -1;
    set_field(hub->*name, typed);
    set_field(hub->call_cmd, cmd);
    hub->call_node = 1;
    hub->call_days = 0xFF;
    guard.keep();
    changes = 1;
    return at;
}

// The call-out lines of a hub's menu: command, node, days (the days menu
// placed with days_mode) and schedule.
template <typename Hub>
std::vector<menu_row> call_out_rows(Hub& hub, int days_mode) {
    constexpr const char* call_node =
        std::is_same_v<Hub, qwk_hub> ? "MSGS.CNF qwk_hubs/call_node" : "MSGS.CNF postlink_hubs/call_node";
    return {
        text("Call-out Command Line", hub.call_cmd, help("BCONNET", 10),
             {.prompt = "Call-out Command", .shown = 40, .max = 50}),
        number("Call-out Node", hub.call_node, help("BCONNET", 11),
               {.prompt = "Node to Perform Call-out", .field = call_node}),
        {"Call-out Days", [&hub] { return std::string(days_text(hub.call_days)); },
         [&hub, days_mode] { edit_call_days(hub.call_days, days_mode); }, {}, {}},
        {"", {}, [&hub] { edit_call_schedule(hub.call_time, hub.call_freq); }, {}, {},
         [&hub] { return schedule_line(hub.call_time, hub.call_freq); }},
    };
}

// ---- Sub-boards and hub entries -------------------------------------------------

// What a hub entry's line shows of its sub-board: the group's and the
// sub-board's short names. An entry whose sub-board index is out of range (a
// damaged file) says so; it is kept and stored as it is until the operator
// deletes it or chooses a sub-board for it.
struct entry_names {
    std::string group;
    std::string sub;
};

entry_names names_of(const qwk_hub_sub& entry) {
    const subboard* sub = hub_entry_sub(msgs_cfg, entry);
    if (!sub) return {"", format_text("<no sub-board #%u>", entry.sub)};
    const msg_group* group = sub_group(msgs_cfg, *sub);
    return {group ? group->short_name : "", sub->short_name};
}

const char* ctrl_a_text(uint8_t mode) {
    if (mode == CTRL_A_STRIP) return "Strip out";
    if (mode == CTRL_A_LEAVE) return "Leave in";
    return "Expand to ANSI";
}

// "Ctrl-A Codes": the mode for the choice, or 0 for ESC.
uint8_t choose_ctrl_a() {
    static const char* const names[] = {"Strip out", "Leave in", "Expand to ANSI"};
    static const uint8_t modes[] = {CTRL_A_STRIP, CTRL_A_LEAVE, CTRL_A_EXPAND};
    set_help("BCONNET", 18);
    const int picked = choose_from("Ctrl-A Codes", names, 3, 0);
    return picked >= 0 ? modes[picked] : 0;
}

// "Conference Number on Hub" in an empty field. False for an empty field,
// ESC or a number that does not fit (said so).
bool input_conference(uint16_t* conf) {
    char text[8] = "";
    changes_guard guard;
    set_help("BCONNET", 17);
    if (input_field(CENTERED_SAVED, 0, 0, "Conference Number on Hub", text,
                    field_input_of("MSGS.CNF qwk_hubs/subs/conf").digits, FIELD_DIGITS) < 1) return false;
    const uint64_t typed = leading_number(text);
    if (!number_fits(typed, UINT16_MAX, nullptr, help("BCONNET", 17))) return false;
    guard.keep();
    *conf = static_cast<uint16_t>(typed);
    return true;
}

// "Netted Sub-board": the entry's sub-board, conference number and Ctrl-A mode.
void edit_netted_sub(qwk_hub_sub& entry) {
    int cur = 0;
    run_menu({.title = "Netted Sub-board",
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y,
              .width = 62,
              .cur = &cur,
              .label_width = 22,
              .key = help("BCONNET", 19),
              .level = 3,
              .field_mode = CENTERED_SAVED},
             {
                 {"Sub-board",
                  [&] {
                      const entry_names names = names_of(entry);
                      return format_text("%.15s %.25s", names.group.c_str(), names.sub.c_str());
                  },
                  [&] {
                      const int sub = pick_sub_board();
                      if (sub < 0) return;
                      entry.sub = static_cast<uint16_t>(sub);
                      changes = 1;
                  },
                  {}, {}},
                 {"Conference Number", [&] { return format_text("%u", entry.conf); },
                  [&] {
                      uint16_t conf;
                      if (input_conference(&conf)) entry.conf = conf;
                  },
                  {}, {}},
                 // The list marks the settings changed also when it is left
                 // with ESC, as the operator has been in it.
                 {"Ctrl-A Codes", [&] { return std::string(ctrl_a_text(entry.ctrl_a)); },
                  [&] {
                      const uint8_t mode = choose_ctrl_a();
                      if (mode) entry.ctrl_a = mode;
                      changes = 1;
                  },
                  {}, {}},
             });
}

// Insert into a hub's networked sub-boards: sub-board, conference number and
// Ctrl-A mode; any ESC on the way ends the insert.
int insert_hub_sub(qwk_hub& hub, int at) {
    changes_guard guard;
    const int sub = pick_sub_board();
    if (sub < 0) return -1;
    uint16_t conf;
    if (!input_conference(&conf)) return -1;
    const uint8_t mode = choose_ctrl_a();
    if (!mode) return -1;
    qwk_hub_sub* entry = insert_or_report(hub.subs, at, hub.subs.count + 1UL);
    if (!entry) return -1;
    entry->sub = static_cast<uint16_t>(sub);
    entry->conf = conf;
    entry->ctrl_a = mode;
    guard.keep();
    changes = 1;
    return at;
}

// ---- QWK hubs ---------------------------------------------------------------------

int insert_qwk_hub(int at) {
    set_help("BCONNET", 5);
    return insert_hub(msgs_cfg.qwk_hubs, &qwk_hub::id, "System ID", "%!qnet", at);
}

void remove_qwk_hub(int at) {
    list_free(msgs_cfg.qwk_hubs[size_t(at)]->subs);
    list_remove(msgs_cfg.qwk_hubs, size_t(at));
    changes = 1;
}

// ---- PostLink hubs -------------------------------------------------------------------

int insert_postlink_hub(int at) {
    set_help("BCONNET", 54);
    return insert_hub(msgs_cfg.postlink_hubs, &postlink_hub::name, "Site Name", "%!pnet", at);
}

void edit_postlink_hub(postlink_hub& hub) {
    char title[40];
    auto retitle = [&] { std::snprintf(title, sizeof title, "%s Network Hub", hub.name); };
    retitle();
    const menu_spec menu = {.live_title = title,
                            .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y,
                            .cur = &postlink_hub_cur,
                            .label_width = 27,
                            .key = help("BCONNET", 55),
                            .level = 1,
                            .field_mode = CENTERED_SAVED};
    std::vector<menu_row> rows = {
        {"Hub Site Name", [&] { return std::string(hub.name); },
         [&] {
             edit_name("Hub Site Name", hub.name, sizeof hub.name - 1);
             retitle();
         },
         help("BCONNET", 56), {}},
    };
    for (menu_row& row : call_out_rows(hub, CENTERED_SAVED)) rows.push_back(std::move(row));
    run_menu(menu, rows);
}

// ---- FidoNet ---------------------------------------------------------------------------

const fido_address* main_address() { return msgs_cfg.fido_addrs.count ? msgs_cfg.fido_addrs[0] : nullptr; }

// Every part of a typed address fits its 16 bits; otherwise it is refused
// ("Maximum is 65535") and the address stays as it was.
bool address_fits(const char* text, help_key key) {
    return number_fits(fido_address_largest_part(text), UINT16_MAX, nullptr, key);
}

// Insert into the System Addresses: the field starts with the main address
// (or 1:1/0); parts left out are taken from the main address.
int insert_fido_address(int at) {
    char text[32];
    set_field(text, main_address() ? fido_address_text(*main_address()) : "1:1/0");
    changes_guard guard;
    set_help("BCONNET", 32);
    // An empty result ends the insert; any other, ESC included (the proposed
    // address), inserts.
    if (input_field(CENTERED_SAVED, 0, 0, "Address", text, 25, FIELD_UPPER | FIELD_EDIT) == 0) return -1;
    if (!address_fits(text, help("BCONNET", 32))) return -1;
    const fido_address parsed = fido_address_parse(text, main_address());
    fido_address* address = insert_or_report(msgs_cfg.fido_addrs, at, 8UL * (msgs_cfg.fido_addrs.count + 1UL));
    if (!address) return -1;
    *address = parsed;
    guard.keep();
    changes = 1;
    return at;
}

// Enter on an address: its text is edited and read back in every case, so
// an emptied field gives the main address's zone and net with node 0.
void edit_fido_address(fido_address& address) {
    char text[32];
    set_field(text, fido_address_text(address));
    set_help("BCONNET", 32);
    changes_guard guard;
    input_field(CENTERED_SAVED, 0, 0, "Address", text, 25, FIELD_EDIT);
    if (!address_fits(text, help("BCONNET", 32))) return;
    guard.keep();
    const fido_address parsed = fido_address_parse(text, main_address());
    if (std::memcmp(&parsed, &address, sizeof parsed) != 0) changes = 1;
    address = parsed;
}

void edit_fido_addresses() {
    list_editor addresses{.title = "System Addresses",
                          .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN,
                          .key = help("BCONNET", 31),
                          .limit = int(MAX_FIDO_ADDRESSES),
                          .append_line = true};
    addresses.count = [] { return int(msgs_cfg.fido_addrs.count); };
    addresses.line = [](int i) {
        const std::string name = i == 0 ? "Main" : format_text("AKA %d", i);
        return format_text("%-8.8s %-16s", name.c_str(), fido_address_text(*msgs_cfg.fido_addrs[size_t(i)]));
    };
    addresses.insert = insert_fido_address;
    addresses.remove = [](int i) {
        list_remove(msgs_cfg.fido_addrs, size_t(i));
        changes = 1;
    };
    addresses.edit = [](int i) { edit_fido_address(*msgs_cfg.fido_addrs[size_t(i)]); };
    run_list(addresses);
}

// "Use Default Outbound NetMail Address": No switches it off (zone 0), Yes
// switches it on and edits the address.
void edit_default_outbound() {
    fido_address& outbound = msgs_cfg.fido_default_outbound;
    set_help("BCONNET", 33);
    const int answer = ask_yes_no("Use Default Outbound NetMail Address", 0);
    if (answer == 1 && outbound.zone != 0) {
        outbound.zone = 0;
        changes = 1;
    }
    if (answer != 0) return;
    if (outbound.zone == 0) {
        outbound.zone = 1;
        changes = 1;
    }
    char text[32];
    set_field(text, fido_address_text(outbound));
    changes_guard guard;
    set_help("BCONNET", 34);
    if (input_field(CENTERED_SAVED, 0, 0, "Outbound Address", text, 25, FIELD_EDIT) == 0) return;
    if (!address_fits(text, help("BCONNET", 34))) return;
    // Any other result, ESC included, is read back and counts as a change.
    guard.keep();
    outbound = fido_address_parse(text, main_address());
    changes = 1;
}

}  // namespace

// ---- Call-out schedules ----------------------------------------------------------------

unsigned calls_per_day(uint16_t freq) { return freq >= 1 && freq <= 1440 ? 1440u / freq : 0u; }

uint16_t call_freq_for(uint64_t calls) {
    return calls >= 1 && calls <= 1440 ? static_cast<uint16_t>(1440 / calls) : 0;
}

// ---- Sub-board choice --------------------------------------------------------------------

int pick_sub_board() {
    const int groups = msgs_cfg.groups.count < LIST_MENU_MAX_ITEMS - 1 ? msgs_cfg.groups.count
                                                                         : LIST_MENU_MAX_ITEMS - 1;
    for (;;) {
        for (int g = 0; g < groups; ++g) set_line(g, "%-25s", msgs_cfg.groups[size_t(g)]->long_name);
        end_list(groups);
        if (groups_cur >= groups) groups_cur = groups > 0 ? groups - 1 : 0;
        set_help("BCONNET", 20);
        const int group = list_menu(UI_SAVE_UNDER | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN, 0, 0, 45, &groups_cur,
                                    &groups_bar, "Message Groups", opt_list);
        if (group == -1) return -1;
        if (group < 0 || group >= groups) continue;
        // The sub-boards of the group, in the order of the sub-board list.
        std::vector<int> members;
        for (int s = 0; s < msgs_cfg.subs.count && int(members.size()) < LIST_MENU_MAX_ITEMS - 1; ++s)
            if (msgs_cfg.subs[size_t(s)]->group == group) members.push_back(s);
        const int count = int(members.size());
        for (int i = 0; i < count; ++i) set_line(i, "%-25s", msgs_cfg.subs[size_t(members[size_t(i)])]->long_name);
        end_list(count);
        if (group_subs_cur >= count) group_subs_cur = count > 0 ? count - 1 : 0;
        const std::string title = format_text("%s Sub-boards", msgs_cfg.groups[size_t(group)]->short_name);
        set_help("BCONNET", 21);
        const int chosen = list_menu(UI_SAVE_UNDER | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN, 0, 0, 45, &group_subs_cur,
                                     &group_subs_bar, title.c_str(), opt_list);
        if (chosen >= 0 && chosen < count) return members[size_t(chosen)];
    }
}

// ---- QWK Packet Networks ------------------------------------------------------------------

void edit_hub_subs(int hub_index) {
    qwk_hub& hub = *msgs_cfg.qwk_hubs[size_t(hub_index)];
    list_editor entries{.title = "Networked Sub-boards",
                        .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_BOTTOM_ALIGN,
                        .key = help("BCONNET", 16),
                        .level = 2,
                        .limit = int(MAX_QWK_HUB_SUBS),
                        .append_line = true};
    entries.count = [&] { return int(hub.subs.count); };
    entries.line = [&](int i) {
        const entry_names names = names_of(*hub.subs[size_t(i)]);
        return format_text("%-*.*s %-*.*s", 15, 15, names.group.c_str(), 25, 25, names.sub.c_str());
    };
    entries.insert = [&](int at) { return insert_hub_sub(hub, at); };
    // The entry goes; the sub-board itself stays as it is.
    entries.remove = [&](int i) {
        list_remove(hub.subs, size_t(i));
        changes = 1;
    };
    entries.edit = [&](int i) { edit_netted_sub(*hub.subs[size_t(i)]); };
    run_list(entries);
}

void edit_qwk_hub(int hub_index) {
    qwk_hub& hub = *msgs_cfg.qwk_hubs[size_t(hub_index)];
    char title[40];
    auto retitle = [&] { std::snprintf(title, sizeof title, "%s Network Hub", hub.id); };
    retitle();
    const menu_spec menu = {.live_title = title,
                            .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y,
                            .cur = &qwk_hub_cur,
                            .label_width = 27,
                            .key = help("BCONNET", 6),
                            .level = 1,
                            .field_mode = CENTERED_SAVED};
    std::vector<menu_row> rows = {
        {"Hub System ID", [&] { return std::string(hub.id); },
         [&] {
             edit_name("QWK Network Hub System ID", hub.id, sizeof hub.id - 1);
             retitle();
         },
         help("BCONNET", 7), {}},
        text("Pack Command Line", hub.pack_cmd, help("BCONNET", 8),
             {.prompt = "Packet Creation", .shown = 40, .max = 50}),
        text("Unpack Command Line", hub.unpack_cmd, help("BCONNET", 9),
             {.prompt = "Packet Extraction", .shown = 40, .max = 50}),
    };
    for (menu_row& row : call_out_rows(hub, CENTERED)) rows.push_back(std::move(row));
    rows.push_back(submenu("Networked Sub-boards...", [hub_index] { edit_hub_subs(hub_index); }));
    run_menu(menu, rows);
}

void edit_qwk_hubs() {
    list_editor hubs{.title = "QWK Network Hubs",
                     .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN,
                     .cur = &qwk_hubs_cur,
                     .bar = &qwk_hubs_bar,
                     .key = help("BCONNET", 4),
                     .level = 0,
                     .limit = int(MAX_QWK_HUBS),
                     .append_line = true};
    hubs.count = [] { return int(msgs_cfg.qwk_hubs.count); };
    hubs.line = [](int i) { return format_text("%-8.8s", msgs_cfg.qwk_hubs[size_t(i)]->id); };
    hubs.insert = insert_qwk_hub;
    hubs.remove = remove_qwk_hub;
    hubs.edit = edit_qwk_hub;
    run_list(hubs);
}

namespace {

void edit_qwk_networks() {
    run_menu({.title = "QWK Packet Networks",
              .mode = UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN | UI_KEEP_IF_CHANGED,
              .cur = &qwk_menu_cur,
              .key = help("BCONNET", 2),
              .level = 0,
              .field_mode = CENTERED_SAVED},
             {
                 submenu("Network Hubs...", edit_qwk_hubs),
                 {"Default Tagline", {},
                  [] {
                      input_field(CENTERED_SAVED, 0, 0, "", msgs_cfg.qwk_default_tagline, 63,
                                  FIELD_EDIT | FIELD_CTRL_A);
                  },
                  help("BCONNET", 3), {}},
             });
}

}  // namespace

// ---- FidoNet, PostLink, Internet ------------------------------------------------------------

void edit_fido_settings() {
    const text_options upper = {.kmode = UPPER_TEXT, .shown = 40, .max = 50};
    text_options netmail_sem = upper, echomail_sem = upper, inbound = upper, echo_base = upper, netmail = upper;
    netmail_sem.prompt = "NetMail Semaphore";
    echomail_sem.prompt = "EchoMail Semaphore";
    inbound.prompt = "Inbound Files";
    echo_base.prompt = "EchoMail Base";
    netmail.prompt = "NetMail";
    uint16_t& flags = msgs_cfg.fido_netmail_flags;
    run_menu({.title = "FidoNet EchoMail and NetMail",
              .mode = UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y | UI_KEEP_IF_CHANGED,
              .width = 60,
              .cur = &fido_cur,
              .label_width = 27,
              .key = help("BCONNET", 30),
              .level = 0,
              .field_mode = CENTERED_SAVED},
             {
                 {"System Addresses",
                  [] { return std::string(main_address() ? fido_address_text(*main_address()) : ""); },
                  edit_fido_addresses, {}, {}},
                 {"Default Outbound Address",
                  [] {
                      const fido_address& outbound = msgs_cfg.fido_default_outbound;
                      return std::string(outbound.zone ? fido_address_text(outbound) : "No");
                  },
                  edit_default_outbound, {}, {}},
                 {"Default Origin Line", [] { return std::string(); },
                  [] {
                      input_field(CENTERED_SAVED, 0, 0, "* Origin", msgs_cfg.fido_default_origin, 50, FIELD_EDIT);
                  },
                  help("BCONNET", 35), {}},
                 text("NetMail Semaphore", msgs_cfg.fido_netmail_sem, help("BCONNET", 36), netmail_sem),
                 text("EchoMail Semaphore", msgs_cfg.fido_echomail_sem, help("BCONNET", 37), echomail_sem),
                 text("Inbound File Directory", msgs_cfg.fido_inbound_dir, help("BCONNET", 38), inbound),
                 text("EchoMail Base Directory", msgs_cfg.fido_echomail_base_dir, help("BCONNET", 39), echo_base),
                 text("NetMail Directory", msgs_cfg.fido_netmail_dir, help("BCONNET", 40), netmail),
                 yes_no("Allow Sending of NetMail", flags, NETMAIL_ALLOW, help("BCONNET", 41),
                        {.question = "Allow Users to Send NetMail", .first = 0}),
                 yes_no("Send NetMail Using Alias", flags, NETMAIL_ALIASES, help("BCONNET", 42),
                        {.question = "Use Aliases in NetMail", .first = 1}),
                 yes_no("NetMail Defaults to Crash", flags, NETMAIL_CRASH, help("BCONNET", 43),
                        {.question = "NetMail Defaults to Crash Status", .first = 1}),
                 yes_no("NetMail Defaults to Hold", flags, NETMAIL_HOLD, help("BCONNET", 44),
                        {.question = "NetMail Defaults to Hold Status", .first = 1}),
                 yes_no("Kill NetMail After Sent", flags, NETMAIL_KILL_SENT, help("BCONNET", 45),
                        {.question = "Kill NetMail After it is Sent", .first = 0}),
                 number("Cost to Send NetMail", msgs_cfg.fido_netmail_cost, help("BCONNET", 46),
                        {.prompt = "Cost in Credits to Send NetMail", .field = "MSGS.CNF fido_netmail_cost"}),
             });
}

void edit_postlink() {
    auto hubs_list = [] {
        list_editor hubs{.title = "PostLink Hubs",
                         .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN,
                         .cur = &postlink_hubs_cur,
                         .bar = &postlink_hubs_bar,
                         .key = help("BCONNET", 53),
                         .level = 0,
                         .limit = int(MAX_POSTLINK_HUBS),
                         .append_line = true};
        hubs.count = [] { return int(msgs_cfg.postlink_hubs.count); };
        hubs.line = [](int i) { return format_text("%-10.10s", msgs_cfg.postlink_hubs[size_t(i)]->name); };
        hubs.insert = insert_postlink_hub;
        hubs.remove = [](int i) {
            list_remove(msgs_cfg.postlink_hubs, size_t(i));
            changes = 1;
        };
        hubs.edit = [](int i) { edit_postlink_hub(*msgs_cfg.postlink_hubs[size_t(i)]); };
        run_list(hubs);
    };
    run_menu({.title = "PostLink Networks",
              .mode = UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN | UI_KEEP_IF_CHANGED,
              .cur = &postlink_cur,
              .label_width = 20,
              .value_width = 12,
              .key = help("BCONNET", 50),
              .level = 0,
              .field_mode = CENTERED_SAVED},
             {
                 submenu("Network Hubs...", hubs_list),
                 text("Site Name", msgs_cfg.postlink_site_name, help("BCONNET", 51), {.kmode = UPPER_TEXT, .max = 12}),
                 number("Site Number", msgs_cfg.postlink_site_number, help("BCONNET", 52), {.field = "MSGS.CNF postlink_site_number"}),
             });
}

void edit_internet() {
    uint32_t& flags = msgs_cfg.inet_netmail_flags;
    run_menu({.title = "Internet NetMail",
              .mode = UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y | UI_KEEP_IF_CHANGED,
              .width = 60,
              .cur = &internet_cur,
              .label_width = 27,
              .key = help("BCONNET", 60),
              .level = 0,
              .field_mode = CENTERED_SAVED},
             {
                 text("System Address", msgs_cfg.inet_address, help("BCONNET", 61), {.prompt = "", .max = 60}),
                 text("NetMail Semaphore", msgs_cfg.inet_netmail_sem, help("BCONNET", 62),
                      {.prompt = "Semaphore File", .kmode = UPPER_TEXT, .shown = 40, .max = 50}),
                 yes_no("Allow Sending of NetMail", flags, NETMAIL_ALLOW, help("BCONNET", 63),
                        {.question = "Allow Users to Send NetMail", .first = 0}),
                 yes_no("Send NetMail Using Alias", flags, NETMAIL_ALIASES, help("BCONNET", 64),
                        {.question = "Use Aliases in NetMail", .first = 1}),
                 number("Cost to Send NetMail", msgs_cfg.inet_netmail_cost, help("BCONNET", 65),
                        {.prompt = "Cost in Credits to Send NetMail", .field = "MSGS.CNF inet_netmail_cost"}),
             });
}

// ---- Networks ----------------------------------------------------------------------------------

// The "Save Changes" question on leaving is the one every area asks: it
// saves no screen under it, as the backdrop of the top menu is drawn anew
// after it, and a question that stays open would otherwise hold its save
// slot until the next window at its level restored the old screen.
void networks_menu() {
    run_menu({.title = "Networks",
              .mode = UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED,
              .cur = &networks_cur,
              .key = help("BCONNET", 1),
              .leave = [] { return leave_area(write_msgs_cnf); }},
             {
                 submenu("QWK Packet Networks", edit_qwk_networks),
                 submenu("FidoNet EchoMail and NetMail", edit_fido_settings),
                 submenu("PostLink Networks", edit_postlink),
                 submenu("Internet NetMail", edit_internet),
             });
}
