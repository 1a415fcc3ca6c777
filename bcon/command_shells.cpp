// SPDX-License-Identifier: MIT
// "Command Shells": the list of the shells of MAIN.CNF with insert, delete,
// copy and paste, and the menu of one shell.
// Reports as module "BCON" (help keys BCON 40 - 59, texts in
// bcon/help/bcon_shells.hlp).
#include "bcon/command_shells.h"

#include <string>

#include "bcon/kit/kit.h"
#include "bcon/kit/list_editor.h"
#include "bcon/kit/menu_table.h"
#include "bcon/kit/requirement.h"
#include "cnf/cnf_io.h"
#include "uifc/input_field.h"

shell_entry shell_clipboard = {};

namespace {

int shell_list_cur = 0;

// Insert: name, code, then the new record at index. A cancelled insert
// changed nothing, also when the name was typed already.
int insert_shell(int index) {
    changes_guard guard;
    char name[sizeof(shell_entry::name)] = "Menu Shell";
    char code[sizeof(shell_entry::code)];
    set_help("BCON", 41);
    if (input_field(CENTERED_SAVED, 0, 0, "Command Shell Name", name, sizeof name - 1, FIELD_EDIT) < 1) return -1;
    propose_code(name, code);
    set_help("BCON", 42);
    if (!input_code("Command Shell Internal Code", code, sizeof code - 1, empty_code::cancels)) return -1;
    shell_entry* shell = insert_record(main_cfg.shells, index, "BCON", "shells");
    if (!shell) return -1;
    set_field(shell->name, name);
    set_field(shell->code, code);
    guard.keep();
    changes = 1;
    return index;
}

// The menu of one shell, titled with its name.
void edit_shell(shell_entry& shell) {
    run_menu({.live_title = shell.name,
              .mode = UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y,
              .width = 60,
              .label_width = 27,
              .key = help("BCON", 43)},
             {
                 {"Name", [&] { return std::string(shell.name); }, [&] { input_name("Command Shell Name", shell.name, sizeof shell.name); },
                  help("BCON", 44), {}},
                 {"Access Requirements", [&] { return std::string(shell.access_req); },
                  [&] { edit_requirement((std::string(shell.name) + " Command Shell").c_str(), shell.access_req); },
                  {}, {}},
                 {"Internal Code", [&] { return std::string(shell.code); },
                  [&] { edit_code("Internal Code (unique)", shell.code); }, help("BCON", 45), {}},
             });
}

}  // namespace

void edit_command_shells() {
    list_editor shells{.title = "Command Shells",
                       .mode = UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED,
                       .width = 45,
                       .cur = &shell_list_cur,
                       .key = help("BCON", 40),
                       .append_line = true};
    bind_records(shells, main_cfg.shells, shell_clipboard,
                 [](const shell_entry& s) { return s.name[0] != 0; });
    shells.line = [](int i) { return format_text("%-25s", main_cfg.shells[size_t(i)]->name); };
    shells.insert = insert_shell;
    shells.edit = [](int i) { edit_shell(*main_cfg.shells[size_t(i)]); };
    // new_shell is an index: it keeps designating the same shell; when that
    // shell itself goes, new users get the first shell.
    shells.after_insert = [](int at) { follow_insert(main_cfg.new_shell, at, main_cfg.shells.count - 1); };
    shells.after_remove = [](int at) {
        if (!follow_remove(main_cfg.new_shell, at, main_cfg.shells.count + 1)) main_cfg.new_shell = 0;
    };
    shells.leave = [] { return leave_area(write_main_cnf); };
    run_list(shells);
}
