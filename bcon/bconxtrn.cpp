// "External Programs" and the two event editors: "Fixed Events" (the logon,
// logoff and daily command lines of MAIN.CNF) and "Timed Events" (XTRN.CNF).
#include "bcon/bconxtrn.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bcon/bcon.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "uifc/input_field.h"
#include "uifc/list_menu.h"
#include "uifc/uifc.h"

timed_event event_clipboard = {};

namespace {

constexpr int MAX_EVENTS = LIST_MENU_MAX_ITEMS;
constexpr int FIELD_CENTRED = UI_SAVE_UNDER | UI_CENTER_X | UI_CENTER_Y;

const char* const DAY_NAMES[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Each menu reopens where it was left.
int programs_menu_cur = 0;
int fixed_events_cur = 0;
int timed_events_cur = 0;
int timed_events_bar = 0;
int timed_event_menu_cur = 0;

// ---- External Programs ------------------------------------------------------------

const char* const PROGRAMS_MENU_LABELS[] = {
    "Fixed Events", "Timed Events", "Global Swap List", "External Editors", "External Programs",
};
constexpr int PROGRAMS_MENU_ITEMS = 5;

void not_available_yet(const char* label) {
    std::string text = std::string(label) + " is not available yet";
    show_message(text.c_str());
}

// Yes to "Save Changes": XTRN.CNF first, then MAIN.CNF. A failed write was
// reported by the writer; the edits stay in memory and marked as changed.
bool save_external_programs() {
    if (!write_xtrn_cnf() || !write_main_cnf()) {
        changes = 1;
        return false;
    }
    return true;
}

// ---- Fixed Events -------------------------------------------------------------------

struct fixed_event {
    const char* label;
    char* field;
};

// ---- Timed Events -------------------------------------------------------------------

int timed_list_mode() {
    const int count = xtrn_cfg.timed_events.count;
    int mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_KEEP_IF_CHANGED;
    if (count > 0) mode |= UI_ALLOW_DELETE | UI_ALLOW_GET;
    if (count < MAX_EVENTS) mode |= UI_ALLOW_INSERT | UI_INACTIVE_ON_INSERT;
    if (event_clipboard.code[0]) mode |= UI_ALLOW_PUT;
    return mode;
}

// Insert: a new event always goes to the end of the list.
void insert_timed_event() {
    // The field marks `changes` for any typed code; a cancelled insert
    // changed nothing, so the flag is put back as it was.
    const uint8_t changed_before = changes;
    char code[sizeof(timed_event::code)] = "";
    set_help("BCONXTRN", 7);
    if (input_field(FIELD_CENTRED, 0, 0, "Event Internal Code", code, sizeof code - 1, FIELD_UPPER) < 1) {
        changes = changed_before;
        return;
    }
    if (!code_valid(code)) {
        report_invalid_code();
        changes = changed_before;
        return;
    }
    timed_event* event = list_append(xtrn_cfg.timed_events);
    if (!event) {
        error_report(__LINE__, "BCONXTRN", ERR_ALLOC, "", xtrn_cfg.timed_events.count + 1UL);
        changes = changed_before;
        return;
    }
    set_field(event->code, code);
    event->node = 1;
    event->days = 0xFF;
    changes = 1;
}

// "Yes"/"No" for one flag bit, starting on "No" whatever the current value.
void choose_event_flag(const char* title, timed_event& event, uint32_t flag) {
    std::strcpy(opt_list[0], "Yes");
    std::strcpy(opt_list[1], "No");
    opt_list[2][0] = 0;
    int cur = 1;
    window_level = 2;
    int choice = list_menu(FIELD_CENTRED, 0, 0, 0, &cur, nullptr, title, opt_list);
    if (choice == 0 && !(event.flags & flag)) {
        event.flags |= flag;
        changes = 1;
    } else if (choice == 1 && (event.flags & flag)) {
        event.flags &= ~flag;
        changes = 1;
    }
}

// "Days to Execute Event": Enter toggles a day.
void edit_event_days(timed_event& event) {
    int cur = 0;
    for (;;) {
        for (int day = 0; day < 7; ++day)
            std::snprintf(opt_list[day], OPT_LIST_TEXT_SIZE, "%s        %s", DAY_NAMES[day],
                          (event.days & (1 << day)) ? "Yes" : "No");
        opt_list[7][0] = 0;
        window_level = 2;
        set_help("BCONXTRN", 13);
        int day = list_menu(FIELD_CENTRED, 0, 0, 0, &cur, nullptr, "Days to Execute Event", opt_list);
        if (day < 0 || day >= 7) return;
        event.days ^= static_cast<uint8_t>(1 << day);
        changes = 1;
    }
}

void edit_event_code(timed_event& event) {
    char code[sizeof event.code];
    std::memcpy(code, event.code, sizeof code);
    const uint8_t changed_before = changes;
    set_help("BCONXTRN", 9);
    if (input_field(FIELD_CENTRED, 0, 0, "Internal Code (unique)", code, sizeof code - 1,
                    FIELD_UPPER | FIELD_EDIT) < 0)
        return;
    if (code_valid(code)) {
        set_field(event.code, code);
    } else {
        report_invalid_code();
        changes = changed_before;  // the refused code changed nothing
    }
}

void edit_event_node(timed_event& event) {
    char text[4];
    std::snprintf(text, sizeof text, "%u", event.node > 999 ? 999u : static_cast<unsigned>(event.node));
    set_help("BCONXTRN", 12);
    if (input_field(FIELD_CENTRED, 0, 0, "Node Number", text, 3, FIELD_EDIT | FIELD_DIGITS) < 0) return;
    event.node = static_cast<uint16_t>(std::strtoul(text, nullptr, 10));
}

void edit_event_time(timed_event& event) {
    char text[16];
    std::snprintf(text, sizeof text, "%2.2d:%2.2d", event.time / 60, event.time % 60);
    text[5] = 0;  // times above 99:59 are shown cut to the field's five characters
    const uint8_t changed_before = changes;
    set_help("BCONXTRN", 14);
    if (input_field(FIELD_CENTRED, 0, 0, "Time to Execute Event (HH:MM)", text, 5, FIELD_UPPER | FIELD_EDIT) < 1) {
        changes = changed_before;  // an emptied field leaves the time as it was
        return;
    }
    event.time = parse_event_time(text);
}

// The menu of one event, "<code> Timed Event".
void edit_timed_event(timed_event& event) {
    for (;;) {
        std::snprintf(opt_list[0], OPT_LIST_TEXT_SIZE, "%-32.32s%s", "Internal Code", event.code);
        std::snprintf(opt_list[1], OPT_LIST_TEXT_SIZE, "%-32.32s%.40s", "Start-up Directory", event.start_dir);
        std::snprintf(opt_list[2], OPT_LIST_TEXT_SIZE, "%-32.32s%.40s", "Command Line", event.cmd);
        std::snprintf(opt_list[3], OPT_LIST_TEXT_SIZE, "%-32.32s%u", "Execution Node", event.node);
        std::snprintf(opt_list[4], OPT_LIST_TEXT_SIZE, "%-32.32s%s", "Execution Days", days_text(event.days));
        std::snprintf(opt_list[5], OPT_LIST_TEXT_SIZE, "%-32.32s%02u:%02u", "Execution Time", event.time / 60u,
                      event.time % 60u);
        std::snprintf(opt_list[6], OPT_LIST_TEXT_SIZE, "%-32.32s%s", "Requires Exclusive Execution",
                      (event.flags & TEVENT_EXCLUSIVE) ? "Yes" : "No");
        std::snprintf(opt_list[7], OPT_LIST_TEXT_SIZE, "%-32.32s%s", "Force Users Off-line For Event",
                      (event.flags & TEVENT_FORCE_OFFLINE) ? "Yes" : "No");
        opt_list[8][0] = 0;
        char title[sizeof event.code + 16];
        std::snprintf(title, sizeof title, "%s Timed Event", event.code);
        window_level = 1;
        set_help("BCONXTRN", 8);
        int item = list_menu(UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_X | UI_BOTTOM_ALIGN, 0, 0, 70,
                             &timed_event_menu_cur, nullptr, title, opt_list);
        switch (item) {
        case -1:
            return;
        case 0:
            edit_event_code(event);
            break;
        case 1:
            set_help("BCONXTRN", 10);
            input_field(FIELD_CENTRED, 0, 0, "Directory", event.start_dir, 50, FIELD_UPPER | FIELD_EDIT);
            break;
        case 2:
            set_help("BCONXTRN", 11);
            input_field(FIELD_CENTRED, 0, 0, "Command", event.cmd, 50, FIELD_EDIT);
            break;
        case 3:
            edit_event_node(event);
            break;
        case 4:
            edit_event_days(event);
            break;
        case 5:
            edit_event_time(event);
            break;
        case 6:
            set_help("BCONXTRN", 15);
            choose_event_flag("Exclusive Execution", event, TEVENT_EXCLUSIVE);
            break;
        case 7:
            set_help("BCONXTRN", 16);
            choose_event_flag("Force Users Off-line for Event", event, TEVENT_FORCE_OFFLINE);
            break;
        default:
            break;
        }
    }
}

}  // namespace

uint16_t parse_event_time(const char* text) {
    unsigned long hours = 0;
    const char* p = text;
    while (*p >= '0' && *p <= '9') hours = hours * 10 + static_cast<unsigned long>(*p++ - '0');
    unsigned long minutes = 0;
    if (const char* colon = std::strchr(text, ':'))
        for (p = colon + 1; *p >= '0' && *p <= '9'; ++p) minutes = minutes * 10 + static_cast<unsigned long>(*p - '0');
    return static_cast<uint16_t>(hours * 60 + minutes);
}

void edit_fixed_events() {
    const fixed_event events[3] = {
        {"Logon Event", main_cfg.logon_event},
        {"Logoff Event", main_cfg.logoff_event},
        {"Daily Event", main_cfg.daily_event},
    };
    for (;;) {
        for (int i = 0; i < 3; ++i)
            std::snprintf(opt_list[i], OPT_LIST_TEXT_SIZE, "%-32.32s%.40s", events[i].label, events[i].field);
        opt_list[3][0] = 0;
        window_level = 0;
        set_help("BCONXTRN", 2);
        int item = list_menu(UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN | UI_KEEP_IF_CHANGED,
                             0, 0, 60, &fixed_events_cur, nullptr, "Fixed Events", opt_list);
        switch (item) {
        case -1:
            return;
        case 0:
            set_help("BCONXTRN", 3);
            input_field(FIELD_CENTRED, 0, 0, events[0].label, events[0].field, 50, FIELD_EDIT);
            break;
        case 1:
            set_help("BCONXTRN", 4);
            input_field(FIELD_CENTRED, 0, 0, events[1].label, events[1].field, 50, FIELD_EDIT);
            break;
        case 2:
            set_help("BCONXTRN", 5);
            input_field(FIELD_CENTRED, 0, 0, events[2].label, events[2].field, 50, FIELD_EDIT);
            break;
        default:
            break;
        }
    }
}

void edit_timed_events() {
    for (;;) {
        const int count = xtrn_cfg.timed_events.count < MAX_EVENTS ? xtrn_cfg.timed_events.count : MAX_EVENTS;
        for (int i = 0; i < count; ++i) {
            const timed_event& event = *xtrn_cfg.timed_events[i];
            std::snprintf(opt_list[i], OPT_LIST_TEXT_SIZE, "%-8.8s      %.50s", event.code, event.cmd);
        }
        if (count < MAX_EVENTS) opt_list[count][0] = 0;
        window_level = 0;
        set_help("BCONXTRN", 6);
        int result = list_menu(timed_list_mode(), 0, 0, 45, &timed_events_cur, &timed_events_bar, "Timed Events",
                               opt_list);
        if (result == -1) return;
        const int index = result & RET_INDEX_MASK;
        const bool on_event = index < xtrn_cfg.timed_events.count;
        switch (result & RET_ACTION_MASK) {
        case RET_INSERT:
            if (xtrn_cfg.timed_events.count < MAX_EVENTS) insert_timed_event();
            break;
        case RET_DELETE:
            if (on_event) {
                list_remove(xtrn_cfg.timed_events, static_cast<size_t>(index));
                changes = 1;
            }
            break;
        case RET_GET:
            if (on_event) event_clipboard = *xtrn_cfg.timed_events[index];
            break;
        case RET_PUT:
            if (on_event && event_clipboard.code[0]) {
                *xtrn_cfg.timed_events[index] = event_clipboard;
                changes = 1;
            }
            break;
        default:
            if (on_event) edit_timed_event(*xtrn_cfg.timed_events[index]);
            break;
        }
    }
}

void external_programs_menu() {
    for (;;) {
        for (int i = 0; i < PROGRAMS_MENU_ITEMS; ++i) std::strcpy(opt_list[i], PROGRAMS_MENU_LABELS[i]);
        opt_list[PROGRAMS_MENU_ITEMS][0] = 0;
        set_help("BCONXTRN", 1);
        int item = list_menu(UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED, 0, 0, 0, &programs_menu_cur, nullptr,
                             "External Programs", opt_list);
        if (item == -1) {
            int answer = save_changes(UI_CENTER_X | UI_CENTER_Y);
            if (answer == -1) continue;
            if (answer == 0 && !save_external_programs()) continue;
            return;
        }
        switch (item) {
        case 0:
            edit_fixed_events();
            break;
        case 1:
            edit_timed_events();
            break;
        case 2:
        case 3:
        case 4:
            not_available_yet(PROGRAMS_MENU_LABELS[item]);
            break;
        default:
            break;
        }
    }
}
