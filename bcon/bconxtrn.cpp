// "External Programs" and the two event editors: "Fixed Events" (the logon,
// logoff and daily command lines of MAIN.CNF) and "Timed Events" (XTRN.CNF).
#include "bcon/bconxtrn.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bcon/kit.h"
#include "bcon/list_editor.h"
#include "bcon/menu_table.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "uifc/input_field.h"

// Zero at start and kept for the whole run; bind_records uses it as the event held by Get Item,
// and its predicate counts it as holding one only while its code is not empty.
timed_event event_clipboard = {};

namespace {

// Each menu reopens where it was left.
int programs_menu_cur = 0;
int fixed_events_cur = 0;
int timed_events_cur = 0;
// The Timed Events list keeps its bar position as well as its cursor, so it reopens scrolled as it
// was left.
int timed_events_bar = 0;
int timed_event_menu_cur = 0;

// Yes to "Save Changes": XTRN.CNF first, then MAIN.CNF. A failed write was
// reported by the writer; the edits stay in memory and marked as changed.
bool save_external_programs() { return write_xtrn_cnf() && write_main_cnf(); }

// ---- Timed Events -------------------------------------------------------------------

// Insert: a new event always goes to the end of the list.
int insert_timed_event(int) {
    char code[sizeof(timed_event::code)] = "";
    set_help("BCONXTRN", 7);
    // Escape or an empty code returns -1 before any record exists, so a cancelled insert leaves
    // the list and the change mark untouched.
    if (!input_code("Event Internal Code", code, sizeof code - 1, empty_code::cancels)) return -1;
    // The line the operator asked for is ignored; the position is always the current count, so the
    // new event is appended.
    const int at = xtrn_cfg.timed_events.count;
    timed_event* event = insert_record(xtrn_cfg.timed_events, at, "BCONXTRN");
    if (!event) return -1;
    set_field(event->code, code);
    // Defaults: node 1, and 0xFF sets every day bit, 0 to 6, so the event runs each day until
    // edited.
    event->node = 1;
    event->days = 0xFF;
    changes = 1;
    return at;
}

// "Days to Execute Event": Enter toggles a day.
void edit_event_days(timed_event& event) {
    int cur = 0;
    for (;;) {
        // The seven lines are rebuilt on each pass, so a toggled day shows its new Yes or No at
        // once.
        for (int day = 0; day < 7; ++day)
            set_line(day, "%s        %s", DAY_NAMES[day], yes_no_text(event.days & (1 << day)));
        end_list(7);
        set_help("BCONXTRN", 13);
        int day = list_menu(CENTERED_SAVED, 0, 0, 0, &cur, nullptr, "Days to Execute Event", opt_list);
        // Escape, or any choice outside the seven days, leaves the menu; only a toggle marks a
        // change.
        if (day < 0 || day >= 7) return;
        // XOR flips the chosen day's bit alone; for example, days 0x7F with day 2 chosen gives
        // 0x7B.
        event.days ^= static_cast<uint8_t>(1 << day);
        changes = 1;
    }
}

void edit_event_time(timed_event& event) {
    char text[16];
    // event.time counts minutes after midnight; 75 is shown as "01:15".
    std::snprintf(text, sizeof text, "%2.2d:%2.2d", event.time / 60, event.time % 60);
    text[5] = 0;  // times above 99:59 are shown cut to the field's five characters
    changes_guard guard;  // an emptied field leaves the time as it was
    if (input_field(CENTERED_SAVED, 0, 0, "Time to Execute Event (HH:MM)", text, 5, FIELD_UPPER | FIELD_EDIT) < 1)
        return;
    // keep() is reached only after the field returned some text, so a cancelled or emptied field
    // returns before it.
    guard.keep();
    event.time = parse_event_time(text);
}

// The menu of one event, "<code> Timed Event".
void edit_timed_event(timed_event& event) {
    // Level 1, because the menu opens over the Timed Events list. Each yes_no row flips one bit of
    // event.flags, and the title is built from the code when the menu opens.
    run_menu({.title = std::string(event.code) + " Timed Event",
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_X | UI_BOTTOM_ALIGN,
              .width = 70,
              .cur = &timed_event_menu_cur,
              .label_width = 32,
              .key = help("BCONXTRN", 8),
              .level = 1,
              .field_mode = CENTERED_SAVED},
             {
                 {"Internal Code", [&] { return std::string(event.code); },
                  [&] { edit_code("Internal Code (unique)", event.code); }, help("BCONXTRN", 9), {}},
                 text("Start-up Directory", event.start_dir, help("BCONXTRN", 10),
                      {.prompt = "Directory", .kmode = UPPER_TEXT, .shown = 40, .max = 50}),
                 text("Command Line", event.cmd, help("BCONXTRN", 11), {.prompt = "Command", .shown = 40, .max = 50}),
                 number("Execution Node", event.node, help("BCONXTRN", 12), {.prompt = "Node Number", .digits = 3}),
                 {"Execution Days", [&] { return std::string(days_text(event.days)); },
                  [&] { edit_event_days(event); }, {}, {}},
                 {"Execution Time", [&] { return format_text("%02u:%02u", event.time / 60u, event.time % 60u); },
                  [&] { edit_event_time(event); }, help("BCONXTRN", 14), {}},
                 yes_no("Requires Exclusive Execution", event.flags, TEVENT_EXCLUSIVE, help("BCONXTRN", 15),
                        {.question = "Exclusive Execution", .first = 1}),
                 yes_no("Force Users Off-line For Event", event.flags, TEVENT_FORCE_OFFLINE, help("BCONXTRN", 16),
                        {.question = "Force Users Off-line for Event", .first = 1}),
             });
}

}  // namespace

// Leading digits are read as hours and the digits after the first colon as minutes. "7:05" gives
// 425, while "12" without a colon gives 720. A string starting with a non-digit gives 0 hours.
uint16_t parse_event_time(const char* text) {
    unsigned long hours = 0;
    const char* p = text;
    while (*p >= '0' && *p <= '9') hours = hours * 10 + static_cast<unsigned long>(*p++ - '0');
    unsigned long minutes = 0;
    if (const char* colon = std::strchr(text, ':'))
        for (p = colon + 1; *p >= '0' && *p <= '9'; ++p) minutes = minutes * 10 + static_cast<unsigned long>(*p - '0');
    // The value is not limited to one day; "25:00" gives 1500, narrowed to 16 bits.
    return static_cast<uint16_t>(hours * 60 + minutes);
}

void edit_fixed_events() {
    // The three command lines share one option set: 40 characters shown, up to 50 typed.
    const text_options command = {.shown = 40, .max = 50};
    // Edits go straight into main_cfg; they are saved only by leaving External Programs.
    run_menu({.title = "Fixed Events",
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN | UI_KEEP_IF_CHANGED,
              .width = 60,
              .cur = &fixed_events_cur,
              .label_width = 32,
              .key = help("BCONXTRN", 2),
              .level = 0,
              .field_mode = CENTERED_SAVED},
             {
                 text("Logon Event", main_cfg.logon_event, help("BCONXTRN", 3), command),
                 text("Logoff Event", main_cfg.logoff_event, help("BCONXTRN", 4), command),
                 text("Daily Event", main_cfg.daily_event, help("BCONXTRN", 5), command),
             });
}

void edit_timed_events() {
    list_editor events{.title = "Timed Events",
                       .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_KEEP_IF_CHANGED,
                       .width = 45,
                       .cur = &timed_events_cur,
                       .bar = &timed_events_bar,
                       .key = help("BCONXTRN", 6),
                       .level = 0};
    // The list is bound to xtrn_cfg.timed_events and event_clipboard for insert, delete, copy and
    // paste.
    bind_records(events, xtrn_cfg.timed_events, event_clipboard,
                 [](const timed_event& e) { return e.code[0] != 0; });
    events.line = [](int i) {
        const timed_event& event = *xtrn_cfg.timed_events[size_t(i)];
        // Each line shows the code padded or cut to 8 characters, then up to 50 characters of the
        // command.
        return format_text("%-8.8s      %.50s", event.code, event.cmd);
    };
    events.insert = insert_timed_event;
    // Enter opens the menu of the record at line i; the events are edited in place.
    events.edit = [](int i) { edit_timed_event(*xtrn_cfg.timed_events[size_t(i)]); };
    run_list(events);
}

void external_programs_menu() {
    // Leaving goes through leave_area with save_external_programs, which writes XTRN.CNF and then
    // MAIN.CNF. The last three items only report that they are not available.
    run_menu({.title = "External Programs",
              .mode = UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED,
              .cur = &programs_menu_cur,
              .key = help("BCONXTRN", 1),
              .leave = [] { return leave_area(save_external_programs); }},
             {
                 submenu("Fixed Events", edit_fixed_events),
                 submenu("Timed Events", edit_timed_events),
                 submenu("Global Swap List", [] { not_available_yet("Global Swap List"); }),
                 submenu("External Editors", [] { not_available_yet("External Editors"); }),
                 submenu("External Programs", [] { not_available_yet("External Programs"); }),
             });
}
