// SPDX-License-Identifier: MIT
// "External Programs" with the two event editors, "Fixed Events" (the logon,
// logoff and daily command lines of MAIN.CNF) and "Timed Events" (XTRN.CNF),
// and the "External Editors" and "Global Swap List" of XTRN.CNF. The program
// sections are in program_sections.cpp.
// Reports as module "BCONXTRN" (help keys and error boxes; texts in
// bcon/help/bconxtrn.hlp).
#include "bcon/external_programs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bcon/kit/kit.h"
#include "bcon/kit/list_editor.h"
#include "bcon/kit/menu_table.h"
#include "bcon/kit/requirement.h"
#include "bcon/program_sections.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "uifc/input_field.h"

// Starts zeroed, so its code is empty and the Timed Events list offers no Put Item until Get Item
// has filled it; editor_clipboard below works the same way through its name.
timed_event event_clipboard = {};
xtrn_editor editor_clipboard = {};

namespace {

// Each menu reopens where it was left.
int programs_menu_cur = 0;
// Highlight positions live at file scope rather than in the functions, so they survive between
// openings; each list window also keeps its scroll position in a matching _bar variable.
int fixed_events_cur = 0;
int timed_events_cur = 0;
int timed_events_bar = 0;
// Shared by the menus of all events, so opening a second event starts on the row the first one was
// left on; editor_menu_cur does the same for the editors.
int timed_event_menu_cur = 0;
int editors_cur = 0;
int editors_bar = 0;
int editor_menu_cur = 0;
int swap_list_cur = 0;
int swap_list_bar = 0;

// Yes to "Save Changes": XTRN.CNF first, then MAIN.CNF. A failed write was
// reported by the writer; the edits stay in memory and marked as changed.
bool save_external_programs() { return write_xtrn_cnf() && write_main_cnf(); }

// ---- Timed Events -------------------------------------------------------------------

// Insert: a new event always goes to the end of the list.
int insert_timed_event(int) {
    // Sized like the record's field, and the length passed is one less to keep room for the
    // terminator. With empty_code::cancels an emptied code ends the insert before any record
    // exists.
    char code[sizeof(timed_event::code)] = "";
    set_help("BCONXTRN", 7);
    if (!input_code("Event Internal Code", code, sizeof code - 1, empty_code::cancels)) return -1;
    // The index the list editor passes in is not used: at is the current count, so with three
    // events the new one becomes index 3, and that index is what the function returns.
    const int at = xtrn_cfg.timed_events.count;
    timed_event* event = insert_record(xtrn_cfg.timed_events, at, "BCONXTRN");
    // A null record means nothing was added; -1 is returned for every cancel or failure in this
    // function.
    if (!event) return -1;
    set_field(event->code, code);
    // New events run on node 1 with every day bit set, so edit_event_days shows Yes for all seven
    // days.
    event->node = 1;
    event->days = 0xFF;
    changes = 1;
    return at;
}

// "Days to Execute Event": Enter toggles a day.
void edit_event_days(timed_event& event) {
    // Local to the call, so toggling a day redraws the list with the highlight still on that day,
    // while each new opening starts on the first day.
    int cur = 0;
    for (;;) {
        for (int day = 0; day < 7; ++day)
            set_line(day, "%s        %s", DAY_NAMES[day], yes_no_text(event.days & (1 << day)));
        end_list(7);
        set_help("BCONXTRN", 13);
        int day = list_menu(CENTERED_SAVED, 0, 0, 0, &cur, nullptr, "Days to Execute Event", opt_list);
        // Escape, or any index outside the seven days, ends the loop; toggles already made stay in
        // event.days.
        if (day < 0 || day >= 7) return;
        // Flips one bit: with days 0xFF, choosing day 2 clears the bit of value 4 and leaves 0xFB.
        event.days ^= static_cast<uint8_t>(1 << day);
        changes = 1;
    }
}

void edit_event_time(timed_event& event) {
    char text[16];
    // Stored as minutes since midnight and shown as HH:MM, so 605 gives "10:05".
    std::snprintf(text, sizeof text, "%2.2d:%2.2d", event.time / 60, event.time % 60);
    const std::string shown = text;
    changes_guard guard;  // an emptied field leaves the time as it was
    // Times above 99:59 show cut to the field's five characters; Enter on
    // one untouched leaves it as it is.
    if (input_field(CENTERED_SAVED, 0, 0, "Time to Execute Event (HH:MM)", text, 5, FIELD_UPPER | FIELD_EDIT) < 1 ||
        shown == text)
        return;
    uint16_t minutes;
    // A text that does not parse is refused with help topic 14, and the stored time is left
    // unchanged.
    if (!parse_time_of_day(text, &minutes)) {
        set_help("BCONXTRN", 14);
        show_message(time_of_day_refusal);
        return;
    }
    // Only reached with a parsed value, so the guard is kept only for an actual new time.
    guard.keep();
    event.time = minutes;
}

// The menu of one event, "<code> Timed Event", retitled when the code changes.
void edit_timed_event(timed_event& event) {
    // The title comes from a lambda that reads event.code whenever it is called, and the Days and
    // Time rows likewise format the current fields, so each edit shows in the menu without
    // rebuilding it.
    run_menu({.make_title = [&] { return std::string(event.code) + " Timed Event"; },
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
                 number("Execution Node", event.node, help("BCONXTRN", 12), {.prompt = "Node Number", .field = "XTRN.CNF timed_events/node"}),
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

// ---- External Editors -------------------------------------------------------------

int insert_editor(int at) {
    // Both buffers follow the record's field sizes; the name length passed leaves room for the
    // terminator.
    char name[sizeof(xtrn_editor::name)] = "";
    char code[sizeof(xtrn_editor::code)];
    if (!ask_name_and_code("External Editor Name", name, sizeof name - 1, 0, help("BCONXTRN", 23),
                           "External Editor Internal Code", code, help("BCONXTRN", 24)))
        return -1;
    // Returns the index it was given, so unlike a timed event a new editor goes where Insert was
    // pressed, including the blank line that append_line adds after the last editor.
    return insert_named_record(xtrn_cfg.editors, at, "BCONXTRN", name, code) ? at : -1;
}

// The menu of one editor, "<name> Editor".
void edit_external_editor(xtrn_editor& editor) {
    // Both command lines share this layout, 40 characters shown of at most 50, and differ only in
    // their prompt.
    const text_options command = {.shown = 40, .max = 50};
    text_options local = command, remote = command;
    local.prompt = "Local";
    remote.prompt = "Remote";
    run_menu({.make_title = [&] { return std::string(editor.name) + " Editor"; },
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_X | UI_BOTTOM_ALIGN,
              .width = 70,
              .cur = &editor_menu_cur,
              .label_width = 32,
              .key = help("BCONXTRN", 25),
              .level = 1,
              .field_mode = CENTERED_SAVED},
             {
                 text("Name", editor.name, help("BCONXTRN", 23),
                      {.prompt = "External Editor Name", .not_empty = true}),
                 {"Internal Code", [&] { return std::string(editor.code); },
                  [&] { edit_code("Internal Code (unique)", editor.code); }, help("BCONXTRN", 26), {}},
                 text("Local Command Line", editor.local_cmd, help("BCONXTRN", 27), local),
                 text("Remote Command Line", editor.remote_cmd, help("BCONXTRN", 28), remote),
                 requirement("Access Requirements", editor.access_req,
                             [&] { return std::string(editor.name) + " External Editor"; }, 40),
                 intercept_io(editor.flags, "Editor Uses WWIV Color Codes", help("BCONXTRN", 29),
                              help("BCONXTRN", 30)),
             });
}

// ---- Global Swap List -----------------------------------------------------------------

constexpr int SWAP_NAME_MAX = 12;  // a DOS file name with its extension

int insert_swap_entry(int at) {
    // Twelve characters plus the terminator.
    char name[SWAP_NAME_MAX + 1] = "";
    set_help("BCONXTRN", 21);
    changes_guard guard;
    // A result below 1 ends the insert before any record is made, and the guard is not kept on
    // that path.
    if (input_field(CENTERED_SAVED, 0, 0, "Program Name", name, SWAP_NAME_MAX, FIELD_UPPER) < 1) return -1;
    swap_entry* entry = insert_record(xtrn_cfg.swap_list, at, "BCONXTRN");
    // A failed insert_record leaves the list as it was and the insert returns -1.
    if (!entry) return -1;
    set_field(entry->name, name);
    guard.keep();
    changes = 1;
    return at;
}

// Enter: the name in a field of 12 characters. A longer name (from a file
// written elsewhere) is replaced only by a text that differs from the part
// the field shows, so looking at it and pressing Enter keeps it whole.
void edit_swap_entry(int index) {
    // A reference, so the edit writes straight into the stored entry.
    swap_entry& entry = *xtrn_cfg.swap_list[size_t(index)];
    char name[SWAP_NAME_MAX + 1];
    // For a stored name longer than 12 characters, only its first part lands in the buffer; shown
    // keeps that text for the comparison below.
    set_field(name, entry.name);
    const std::string shown = name;
    set_help("BCONXTRN", 21);
    changes_guard guard;
    if (input_field(CENTERED_SAVED, 0, 0, "Program Name", name, SWAP_NAME_MAX, FIELD_UPPER | FIELD_EDIT) < 1 ||
        shown == name)
        return;
    // Reached only when the typed text differs from what the field showed, so only then is a long
    // stored name replaced.
    set_field(entry.name, name);
    guard.keep();
    changes = 1;
}

}  // namespace

// One command-row layout is reused for all three events; the rows write straight into main_cfg,
// and from External Programs the saving is done on leaving that menu.
void edit_fixed_events() {
    const text_options command = {.shown = 40, .max = 50};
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
    // bind_records ties the list to the records and the clipboard; the lambda reports the
    // clipboard as full while its code is not empty.
    bind_records(events, xtrn_cfg.timed_events, event_clipboard,
                 [](const timed_event& e) { return e.code[0] != 0; });
    events.line = [](int i) {
        const timed_event& event = *xtrn_cfg.timed_events[size_t(i)];
        // Code padded or cut to 8 columns, then the command cut to 50 characters.
        return format_text("%-8.8s      %.50s", event.code, event.cmd);
    };
    // insert_timed_event ignores the item it is given, so Insert anywhere in this list appends.
    events.insert = insert_timed_event;
    events.edit = [](int i) { edit_timed_event(*xtrn_cfg.timed_events[size_t(i)]); };
    run_list(events);
}

void edit_external_editors() {
    list_editor editors{.title = "External Editors",
                        .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_KEEP_IF_CHANGED,
                        .width = 45,
                        .cur = &editors_cur,
                        .bar = &editors_bar,
                        .key = help("BCONXTRN", 22),
                        .level = 0,
                        .append_line = true};
    bind_records(editors, xtrn_cfg.editors, editor_clipboard, [](const xtrn_editor& e) { return e.name[0] != 0; });
    editors.line = [](int i) {
        const xtrn_editor& editor = *xtrn_cfg.editors[size_t(i)];
        // Editors are listed by code and local command, not by name; the name appears in the
        // editor's menu title.
        return format_text("%-8.8s    %.40s", editor.code, editor.local_cmd);
    };
    editors.insert = insert_editor;
    editors.edit = [](int i) { edit_external_editor(*xtrn_cfg.editors[size_t(i)]); };
    run_list(editors);
}

void edit_swap_list() {
    list_editor swaps{.title = "Global Swap List",
                      .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_X | UI_KEEP_IF_CHANGED,
                      .width = 17,
                      .cur = &swap_list_cur,
                      .bar = &swap_list_bar,
                      .key = help("BCONXTRN", 20),
                      .level = 0,
                      .append_line = true};
    // The swap list has no clipboard and does not use bind_records, so its count and remove are
    // set here directly.
    swaps.count = [] { return int(xtrn_cfg.swap_list.count); };
    swaps.line = [](int i) { return format_text("%-25s", xtrn_cfg.swap_list[size_t(i)]->name); };
    swaps.insert = insert_swap_entry;
    swaps.remove = [](int i) {
        // Deleting counts as a change, so leaving the External Programs menu will ask to save.
        list_remove(xtrn_cfg.swap_list, size_t(i));
        changes = 1;
    };
    // edit_swap_entry takes the index itself and looks the entry up again.
    swaps.edit = edit_swap_entry;
    run_list(swaps);
}

// On leaving, leave_area receives save_external_programs to run if the operator answers Yes to
// saving.
void external_programs_menu() {
    run_menu({.title = "External Programs",
              .mode = UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED,
              .cur = &programs_menu_cur,
              .key = help("BCONXTRN", 1),
              .leave = [] { return leave_area(save_external_programs); }},
             {
                 submenu("Fixed Events", edit_fixed_events),
                 submenu("Timed Events", edit_timed_events),
                 submenu("Global Swap List", edit_swap_list),
                 submenu("External Editors", edit_external_editors),
                 submenu("External Programs", edit_program_sections),
             });
}
