// SPDX-License-Identifier: MIT
// "Text File Sections": the list of sections with insert, delete, copy and
// paste, and the menu of one section.
// Reports as module "BCON" (help keys BCON 60 - 79, texts in
// bcon/help/bcontext.hlp).
#include "bcon/text_sections.h"

#include <string>

#include "bcon/kit/kit.h"
#include "bcon/kit/list_editor.h"
#include "bcon/kit/menu_table.h"
#include "bcon/kit/requirement.h"
#include "cnf/cnf_io.h"
#include "uifc/input_field.h"

text_section text_section_clipboard = {};

namespace {

int section_list_cur = 0;
int section_list_bar = 0;

// Insert: name, code, then the new record at index. A cancelled insert
// changed nothing, also when the name was typed already.
int insert_section(int index) {
    changes_guard guard;
    char name[sizeof(text_section::name)] = "ANSI Artwork";
    char code[sizeof(text_section::code)];
    set_help("BCON", 61);
    if (input_field(CENTERED_SAVED, 0, 0, "Text Section Name", name, sizeof name - 1, FIELD_EDIT) < 1) return -1;
    propose_code(name, code);
    set_help("BCON", 62);
    if (!input_code("Text Section Internal Code", code, sizeof code - 1, empty_code::cancels)) return -1;
    text_section* section = insert_record(file_cfg.text_sections, index, "BCON", "text sections");
    if (!section) return -1;
    set_field(section->name, name);
    set_field(section->code, code);
    guard.keep();
    changes = 1;
    return index;
}

// The menu of one section, titled with its name; it opens on its first line.
void edit_section(text_section& section) {
    run_menu({.live_title = section.name,
              .mode = UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y,
              .width = 60,
              .label_width = 27,
              .key = help("BCON", 63)},
             {
                 {"Name", [&] { return std::string(section.name); }, [&] { input_name("Text File Section Name", section.name, sizeof section.name); },
                  help("BCON", 64), {}},
                 requirement("Access Requirements", section.access_req,
                             [&] { return std::string(section.name) + " Text Section"; }),
                 {"Internal Code", [&] { return std::string(section.code); },
                  [&] { edit_code("Internal Code (unique)", section.code); }, help("BCON", 65), {}},
             });
}

}  // namespace

void text_sections_menu() {
    list_editor sections{.title = "Text File Sections",
                         .mode = UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED,
                         .width = 45,
                         .cur = &section_list_cur,
                         .bar = &section_list_bar,
                         .key = help("BCON", 60),
                         .limit = int(MAX_FILE_LIST_RECORDS),
                         .append_line = true};
    bind_records(sections, file_cfg.text_sections, text_section_clipboard,
                 [](const text_section& s) { return s.name[0] != 0; });
    sections.line = [](int i) { return format_text("%-25s", file_cfg.text_sections[size_t(i)]->name); };
    sections.insert = insert_section;
    sections.edit = [](int i) { edit_section(*file_cfg.text_sections[size_t(i)]); };
    sections.leave = [] { return leave_area(write_file_cnf); };
    run_list(sections);
}
