// SPDX-License-Identifier: MIT
// "External Program Sections": the sections list, the menu of one section,
// the list of its external programs and the menu of one program.
// Reports as module "BCONXTRN" (help keys 40 - 69, texts in
// bcon/help/bconprog.hlp).
#include "bcon/program_sections.h"

#include <cstdio>
#include <string>

#include "bcon/kit/kit.h"
#include "bcon/kit/list_editor.h"
#include "bcon/kit/requirement.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "uifc/input_field.h"

// Starts zeroed, so an empty name means nothing has been taken with Get Item yet, and the
// predicates passed to bind_records and bind_members keep Put Item hidden until a name is present.
xtrn_section section_clipboard = {};
// One clipboard serves the programs lists of every section, so a program taken in one section's
// list is still held when another section's list is opened.
xtrn_program program_clipboard = {};

namespace {

// Each menu reopens where it was left; one place for the programs lists of
// all sections.
int sections_cur = 0;
// Shared by every section's menu, so opening a second section starts on the row last used in the
// first.
int section_menu_cur = 0;
int programs_cur = 0;
// The list's bar position, kept next to programs_cur so both return together when any programs
// list is reopened.
int programs_bar = 0;
int program_menu_cur = 0;

// ---- Sections ------------------------------------------------------------------------

int insert_section(int at) {
    // Buffers are sized from the record fields; the name starts empty so the prompt opens blank,
    // and sizeof name - 1 leaves room for the terminating NUL.
    char name[sizeof(xtrn_section::name)] = "";
    char code[sizeof(xtrn_section::code)];
    // A cancel at either prompt returns -1, which tells the list editor that no line was added.
    if (!ask_name_and_code("External Program Section Name", name, sizeof name - 1, 0, help("BCONXTRN", 41),
                           "External Program Section Internal Code", code, help("BCONXTRN", 42)))
        return -1;
    // On success the new line's index goes back to the list editor; a failed insert_named_record
    // yields -1 like a cancel.
    return insert_named_record(xtrn_cfg.sections, at, "BCONXTRN", name, code) ? at : -1;
}

// Each program stays with its section: after an insert the programs of the
// sections behind it follow them; deleting a section deletes its programs.
// A program of no section (only in a file written elsewhere) must not come
// to belong to the section appended at its index.
void section_inserted(int at) {
    // sections.count already includes the new section, so old_count is the count before it; with 3
    // sections and an insert at 1, count is 4 and old_count 3, and programs of sections 1 and 2
    // move to 2 and 3.
    const int old_count = xtrn_cfg.sections.count - 1;
    // Each program's section index is updated in place through the reference.
    for (xtrn_program* program : xtrn_cfg.programs) follow_insert_keeping_stray(program->section, at, old_count);
}

void section_removed(int at) {
    // Walks backwards so that list_remove at i shifts only entries already visited. count + 1 is
    // the count before removal: with 4 sections and section 2 removed, count is 3 and 4 is passed;
    // a false return marks a program of the removed section.
    for (int i = int(xtrn_cfg.programs.count) - 1; i >= 0; --i)
        if (!follow_remove(xtrn_cfg.programs[size_t(i)]->section, at, xtrn_cfg.sections.count + 1))
            list_remove(xtrn_cfg.programs, size_t(i));
}

void edit_section(int index) {
    // The title lambda reads section.name on every redraw, so a rename in the Name row shows at
    // once.
    xtrn_section& section = *xtrn_cfg.sections[size_t(index)];
    run_menu({.make_title = [&] { return std::string(section.name) + " Program Section"; },
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y,
              .width = 60,
              .cur = &section_menu_cur,
              .label_width = 27,
              .key = help("BCONXTRN", 43),
              .level = 1,
              .field_mode = CENTERED_SAVED},
             {
                 text("Name", section.name, help("BCONXTRN", 41),
                      {.prompt = "External Program Section Name", .max = 40, .not_empty = true}),
                 {"Internal Code", [&] { return std::string(section.code); },
                  [&] { edit_code("Internal Code (unique)", section.code); }, help("BCONXTRN", 44), {}},
                 requirement("Access Requirements", section.access_req,
                             [&] { return std::string(section.name) + " External Program Section"; }, 40),
                 submenu("Available External Programs...", [index] { edit_section_programs(index); }),
             });
}

// ---- Programs ------------------------------------------------------------------------

// Insert: a new program at index at of the whole list, in section `section`.
int insert_program(int at, int section) {
    // The name limit of 25 matches the Name row of the program menu.
    char name[sizeof(xtrn_program::name)] = "";
    char code[sizeof(xtrn_program::code)];
    if (!ask_name_and_code("External Program Name", name, 25, 0, help("BCONXTRN", 46), "Internal Code", code,
                           help("BCONXTRN", 47)))
        return -1;
    // at is an index into the whole programs list, not the line of the section's list; the caller
    // maps it with program_at.
    xtrn_program* program = insert_named_record(xtrn_cfg.programs, at, "BCONXTRN", name, code);
    if (!program) return -1;
    // The new program joins the section whose list it was inserted from.
    program->section = static_cast<uint16_t>(section);
    return at;
}

// Indexed by the event value, so the order must follow the XEVENT_ values, with XEVENT_NONE as
// "No"; EVENT_COUNT must equal the array length.
const char* const EVENT_NAMES[] = {"No", "Logon", "Logoff", "New User", "Birthday"};
constexpr int EVENT_COUNT = 5;

std::string event_text(const xtrn_program& program) {
    // An out-of-range event shows as "No": event 7 gives "No", while event 1 with XTRN_EVENT_ONLY
    // gives "Logon, Only".
    std::string text = program.event < EVENT_COUNT ? EVENT_NAMES[program.event] : "No";
    if (program.event != XEVENT_NONE && (program.flags & XTRN_EVENT_ONLY)) text += ", Only";
    return text;
}

void edit_event(xtrn_program& program) {
    // An out-of-range stored event opens the chooser on "No".
    const int chosen = choose_from("Execute on Event", EVENT_NAMES, EVENT_COUNT,
                              program.event < EVENT_COUNT ? program.event : 0);
    // Escape leaves the event and flags as they were.
    if (chosen < 0) return;
    if (chosen != program.event) {
        program.event = static_cast<uint8_t>(chosen);
        changes = 1;
    }
    // With no event, the Only question is skipped and XTRN_EVENT_ONLY is left as is; event_text
    // hides it then.
    if (program.event == XEVENT_NONE) return;
    set_help("BCONXTRN", 59);
    const int answer = ask_yes_no("Execute as Event Only", 1);
    // 0 (Yes) sets XTRN_EVENT_ONLY, 1 clears it, and a negative answer (escape) leaves it.
    if (answer >= 0) set_bit(program.flags, XTRN_EVENT_ONLY, answer == 0);
}

struct drop_file {
    const char* bbs;
    const char* file;
};
// Entry type - 1 describes drop file type `type`; type 0 is "None" and has no entry.
const drop_file DROP_FILES[] = {
    {"Brindlemar", "XTRN.DAT"},    {"WWIV", "CHAIN.TXT"},      {"GAP", "DOOR.SYS"},
    {"RBBS/QuickBBS", "DORINFO#.DEF"}, {"Wildcat", "CALLINFO.BBS"}, {"PCBoard", "PCBOARD.SYS"},
    {"SpitFire", "SFDOORS.DAT"},   {"MegaMail", "UTIDOOR.TXT"}, {"Solar Realms", "DOORFILE.SR"},
};
// Must stay one more than the length of DROP_FILES, or drop_type_text would read past the array.
constexpr int DROP_TYPES = 10;  // "None" and the nine above

std::string drop_type_text(uint8_t type) {
    if (type == DROP_NONE || type >= DROP_TYPES) return "None";
    // Type 3 gives DROP_FILES[2], shown as "GAP" padded to 15 columns, a space, then "DOOR.SYS".
    return format_text("%-15s %s", DROP_FILES[type - 1].bbs, DROP_FILES[type - 1].file);
}

void edit_drop_type(xtrn_program& program) {
    // lines owns the strings whose c_str pointers go into names, so it must live as long as
    // choose_from uses names.
    std::string lines[DROP_TYPES];
    const char* names[DROP_TYPES];
    for (int type = 0; type < DROP_TYPES; ++type) {
        lines[type] = drop_type_text(static_cast<uint8_t>(type));
        names[type] = lines[type].c_str();
    }
    const int chosen = choose_from("BBS Drop File Type", names, DROP_TYPES,
                              program.drop_type < DROP_TYPES ? program.drop_type : 0);
    if (chosen < 0) return;
    if (chosen != program.drop_type) {
        program.drop_type = static_cast<uint8_t>(chosen);
        changes = 1;
    }
    // Real names only matter where users may have aliases.
    if (program.drop_type == DROP_NONE || !(main_cfg.new_questions & NQ_ALLOW_ALIAS)) return;
    set_help("BCONXTRN", 61);
    const int answer = ask_yes_no("Use Real Names", 1);
    if (answer >= 0) set_bit(program.flags, XTRN_REAL_NAMES, answer == 0);
}

void edit_drop_place(xtrn_program& program) {
    const char* const places[] = {"Node Directory", "Start-up Directory"};
    // The highlight always opens on "Node Directory", whatever the current setting; choosing 1
    // sets XTRN_DROP_IN_START_DIR and 0 clears it.
    const int chosen = choose_from("Create Drop File In", places, 2, 0);
    if (chosen >= 0) set_bit(program.flags, XTRN_DROP_IN_START_DIR, chosen == 1);
}

// The menu of one program, titled with its name.
void edit_program(xtrn_program& program) {
    // Level 3 places this menu below the sections list (0), a section's menu (1) and its programs
    // list (2).
    run_menu({.live_title = program.name,
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y,
              .width = 60,
              .cur = &program_menu_cur,
              .label_width = 27,
              .key = help("BCONXTRN", 48),
              .level = 3,
              .field_mode = CENTERED_SAVED},
             {
                 text("Name", program.name, help("BCONXTRN", 46),
                      {.prompt = "External Program Name", .max = 25, .not_empty = true}),
                 {"Internal Code", [&] { return std::string(program.code); },
                  [&] { edit_code("Internal Code", program.code); }, help("BCONXTRN", 47), {}},
                 text("Start-up Directory", program.start_dir, help("BCONXTRN", 49),
                      {.prompt = "Directory", .kmode = UPPER_TEXT, .shown = 40, .max = 50}),
                 text("Command Line", program.cmd, help("BCONXTRN", 50), {.prompt = "Command", .shown = 40, .max = 50}),
                 text("Clean-up Command Line", program.clean_cmd, help("BCONXTRN", 51),
                      {.prompt = "Clean-up", .shown = 40, .max = 50}),
                 number("Cost in Credits", program.cost, help("BCONXTRN", 52),
                        {.prompt = "Cost to Run (in Credits)", .field = "XTRN.CNF programs/cost"}),
                 requirement("Access Requirements", program.access_req,
                             [&] { return std::string(program.name) + " Access"; }, 40),
                 requirement("Execution Requirements", program.run_req,
                             [&] { return std::string(program.name) + " Execution"; }, 40),
                 yes_no("Multiple Concurrent Users", program.flags, XTRN_MULTIUSER, help("BCONXTRN", 53),
                        {.question = "Supports Multiple Users", .first = 1}),
                 intercept_io(program.flags, "Program Uses WWIV Color Codes", help("BCONXTRN", 54),
                              help("BCONXTRN", 55)),
                 yes_no("Swap BBS out of Memory", program.flags, XTRN_SWAP_BBS, help("BCONXTRN", 56),
                        {.question = "Swap BBS out of Memory", .first = 0}),
                 yes_no("Modify User Data", program.flags, XTRN_MODIFY_USER, help("BCONXTRN", 57),
                        {.question = "Program Can Modify User Data", .first = 1}),
                 {"Execute on Event", [&] { return event_text(program); }, [&] { edit_event(program); },
                  help("BCONXTRN", 58), {}},
                 {.label = "BBS Drop File Type",
                  .enter = [&] { edit_drop_type(program); },
                  .key = help("BCONXTRN", 60),
                  .line = [&] {
                      // The label is padded or cut to 23 columns, then "(R)" for real names,
                      // padded to 4 columns, then the type, so the row lines up with rows that use
                      // the 27-column label width.
                      return format_text("%-23.23s%-4s%s", "BBS Drop File Type",
                                         (program.flags & XTRN_REAL_NAMES) ? "(R)" : "",
                                         drop_type_text(program.drop_type).c_str());
                  }},
                 {"Place Drop File In",
                  [&] {
                      // Reads the flag on every redraw, so the row follows edit_drop_place at
                      // once.
                      return std::string((program.flags & XTRN_DROP_IN_START_DIR) ? "Start-Up Directory"
                                                                                  : "Node Directory");
                  },
                  [&] { edit_drop_place(program); }, help("BCONXTRN", 62), {}},
             });
}

}  // namespace

// Both lambdas hold a reference to flags, so the flags passed in must outlive the returned row.
menu_row intercept_io(uint32_t& flags, const char* wwiv_question, help_key key, help_key wwiv_key) {
    return {"Intercept I/O Interrupts",
            [&flags] {
                // Shows "Yes, WWIV" only when both flags are set; after a "No" answer the WWIV
                // flag is cleared as well, so "No, WWIV" appears only in flags that were set that
                // way elsewhere.
                return std::string(yes_no_text(flags & XTRN_INTERCEPT_IO)) +
                       ((flags & XTRN_WWIV_COLOR) ? ", WWIV" : "");
            },
            [&flags, wwiv_question, wwiv_key] {
                const int answer = ask_yes_no("Intercept I/O Interrupts", 1);
                // Escape at the first question leaves both flags.
                if (answer < 0) return;
                set_bit(flags, XTRN_INTERCEPT_IO, answer == 0);
                if (answer == 1) set_bit(flags, XTRN_WWIV_COLOR, false);
                // The WWIV question is asked only while interception is on; escaping it keeps
                // XTRN_WWIV_COLOR as it was.
                if (!(flags & XTRN_INTERCEPT_IO)) return;
                use_help(wwiv_key);
                const int wwiv = ask_yes_no(wwiv_question, 1);
                if (wwiv >= 0) set_bit(flags, XTRN_WWIV_COLOR, wwiv == 0);
            },
            key,
            {}};
}

void edit_section_programs(int section) {
    list_editor programs{.title = std::string(xtrn_cfg.sections[size_t(section)]->name) + " External Programs",
                         .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_KEEP_IF_CHANGED,
                         .width = 45,
                         .cur = &programs_cur,
                         .bar = &programs_bar,
                         .key = help("BCONXTRN", 45),
                         .level = 2,
                         .append_line = true};
    // program_at maps a line of this list to an index in the whole xtrn_cfg.programs among the
    // programs whose section equals `section`; the predicate offers Put Item only while the
    // clipboard holds a name.
    auto program_at = bind_members(programs, xtrn_cfg.programs, &xtrn_program::section, section, program_clipboard,
                                   [](const xtrn_program& p) { return p.name[0] != 0; });
    programs.line = [program_at](int i) {
        return format_text("%-25s", xtrn_cfg.programs[size_t(program_at(i))]->name);
    };
    // section is captured by value so each inserted program is tagged with this list's section.
    programs.insert = [program_at, section](int line) { return insert_program(program_at(line), section); };
    programs.edit = [program_at](int i) { edit_program(*xtrn_cfg.programs[size_t(program_at(i))]); };
    run_list(programs);
}

void edit_program_sections() {
    list_editor sections{.title = "External Program Sections",
                         .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_BOTTOM_ALIGN | UI_KEEP_IF_CHANGED,
                         .width = 45,
                         .cur = &sections_cur,
                         .key = help("BCONXTRN", 40),
                         .level = 0,
                         .append_line = true};
    // bind_records links the list to xtrn_cfg.sections and section_clipboard; Put Item is offered
    // only for a clipboard with a name.
    bind_records(sections, xtrn_cfg.sections, section_clipboard, [](const xtrn_section& s) { return s.name[0] != 0; });
    sections.line = [](int i) { return format_text("%-25s", xtrn_cfg.sections[size_t(i)]->name); };
    sections.insert = insert_section;
    sections.edit = edit_section;
    // These two hooks keep each program's section index in step with inserts and deletes in the
    // sections list.
    sections.after_insert = section_inserted;
    sections.after_remove = section_removed;
    run_list(sections);
}
