// "Command Shells": the list of the shells of MAIN.CNF with insert, delete,
// copy and paste, and the menu of one shell.
#include "bcon/bcon_shells.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "bcon/bcon.h"
#include "bcon/requirement.h"
#include "cnf/cnf_io.h"
#include "uifc/input_field.h"
#include "uifc/list_menu.h"
#include "uifc/uifc.h"

shell_entry shell_clipboard = {};

namespace {

constexpr int MAX_SHELLS = LIST_MENU_MAX_ITEMS;
constexpr int FIELD_CENTRED = UI_SAVE_UNDER | UI_CENTER_X | UI_CENTER_Y;

int shell_list_cur = 0;

// The internal code proposed for a new shell: the name's first 8
// characters, cut at the first blank, in upper case.
void propose_code(const char* name, char* code) {
    int n = 0;
    while (n < 8 && name[n] && name[n] != ' ') {
        code[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[n])));
        ++n;
    }
    code[n] = 0;
}

// Insert: name, code, then the new record at index. The fields mark
// `changes` when their text differs from the proposal; a cancelled insert
// changed nothing, so the flag is put back as it was.
void insert_shell(int index) {
    const uint8_t changed_before = changes;
    char name[sizeof(shell_entry::name)] = "Menu Shell";
    char code[sizeof(shell_entry::code)];
    set_help("BCON", 41);
    if (input_field(FIELD_CENTRED, 0, 0, "Command Shell Name", name, sizeof name - 1, FIELD_EDIT) < 1) {
        changes = changed_before;
        return;
    }
    propose_code(name, code);
    set_help("BCON", 42);
    if (input_field(FIELD_CENTRED, 0, 0, "Command Shell Internal Code", code, sizeof code - 1,
                    FIELD_EDIT | FIELD_UPPER) < 1) {
        changes = changed_before;
        return;
    }
    if (!code_valid(code)) {
        report_invalid_code();
        changes = changed_before;
        return;
    }
    shell_entry* shell = list_insert(main_cfg.shells, static_cast<size_t>(index));
    if (!shell) {
        error_report(__LINE__, "BCON", ERR_ALLOC, "shells", main_cfg.shells.count + 1UL);
        changes = changed_before;
        return;
    }
    set_field(shell->name, name);
    set_field(shell->code, code);
    // new_shell is an index: keep it on the shell it designated.
    const int old_count = main_cfg.shells.count - 1;
    if (index <= main_cfg.new_shell && main_cfg.new_shell < old_count) ++main_cfg.new_shell;
    changes = 1;
}

// The menu of one shell, titled with its name.
void edit_shell(shell_entry& shell) {
    int cur = 0;
    for (;;) {
        std::snprintf(opt_list[0], OPT_LIST_TEXT_SIZE, "%-27.27s%s", "Name", shell.name);
        std::snprintf(opt_list[1], OPT_LIST_TEXT_SIZE, "%-27.27s%s", "Access Requirements", shell.access_req);
        std::snprintf(opt_list[2], OPT_LIST_TEXT_SIZE, "%-27.27s%s", "Internal Code", shell.code);
        opt_list[3][0] = 0;
        set_help("BCON", 43);
        int item = list_menu(UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y, 0, 0, 60, &cur, nullptr, shell.name,
                             opt_list);
        if (item == -1) return;
        if (item == 0) {
            char name[sizeof shell.name];
            std::memcpy(name, shell.name, sizeof name);
            const uint8_t changed_before = changes;
            set_help("BCON", 44);
            input_field(FIELD_CENTRED, 0, 0, "Command Shell Name", shell.name, sizeof shell.name - 1, FIELD_EDIT);
            // An emptied name would leave the shell unnamed in the list: the
            // old name stays, and nothing counts as changed.
            if (!shell.name[0]) {
                std::memcpy(shell.name, name, sizeof name);
                changes = changed_before;
            }
        } else if (item == 1) {
            char title[sizeof shell.name + 16];
            std::snprintf(title, sizeof title, "%s Command Shell", shell.name);
            edit_requirement(title, shell.access_req);
        } else if (item == 2) {
            char code[sizeof shell.code];
            std::memcpy(code, shell.code, sizeof code);
            const uint8_t changed_before = changes;
            set_help("BCON", 45);
            if (input_field(FIELD_CENTRED, 0, 0, "Internal Code (unique)", code, sizeof code - 1,
                            FIELD_EDIT | FIELD_UPPER) < 0)
                continue;
            if (code_valid(code)) {
                set_field(shell.code, code);
            } else {
                report_invalid_code();
                changes = changed_before;  // the refused code changed nothing
            }
        }
    }
}

// Delete: new_shell keeps designating the same shell; when that shell itself
// goes, new users get the first shell.
void delete_shell(int index) {
    list_remove(main_cfg.shells, static_cast<size_t>(index));
    if (index < main_cfg.new_shell)
        --main_cfg.new_shell;
    else if (index == main_cfg.new_shell)
        main_cfg.new_shell = 0;
    changes = 1;
}

int shell_list_mode() {
    int mode = UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED;
    if (main_cfg.shells.count > 0) mode |= UI_ALLOW_DELETE | UI_ALLOW_GET;
    if (main_cfg.shells.count < MAX_SHELLS) mode |= UI_ALLOW_INSERT | UI_INACTIVE_ON_INSERT | UI_APPEND_LINE;
    if (shell_clipboard.name[0]) mode |= UI_ALLOW_PUT;
    return mode;
}

}  // namespace

void edit_command_shells() {
    for (;;) {
        int count = main_cfg.shells.count;
        if (count > MAX_SHELLS) count = MAX_SHELLS;
        for (int i = 0; i < count; ++i)
            std::snprintf(opt_list[i], OPT_LIST_TEXT_SIZE, "%-25s", main_cfg.shells[i]->name);
        if (count < MAX_SHELLS) opt_list[count][0] = 0;
        set_help("BCON", 40);
        int result = list_menu(shell_list_mode(), 0, 0, 45, &shell_list_cur, nullptr, "Command Shells", opt_list);
        if (result == -1) {
            int answer = save_changes(UI_CENTER_X | UI_CENTER_Y);
            if (answer == -1) continue;
            // A failed write was reported; keep the edits and stay in the list
            // so the operator can try again or leave with "No".
            if (answer == 0 && !write_main_cnf()) {
                changes = 1;
                continue;
            }
            return;
        }
        const int index = result & RET_INDEX_MASK;
        const int action = result & RET_ACTION_MASK;
        const bool on_shell = index < main_cfg.shells.count;
        switch (action) {
        case RET_INSERT:
            if (main_cfg.shells.count < MAX_SHELLS) insert_shell(index > main_cfg.shells.count ? main_cfg.shells.count : index);
            break;
        case RET_DELETE:
            if (on_shell) {
                delete_shell(index);
            }
            break;
        case RET_GET:
            if (on_shell) shell_clipboard = *main_cfg.shells[index];
            break;
        case RET_PUT:
            if (on_shell && shell_clipboard.name[0]) {
                *main_cfg.shells[index] = shell_clipboard;
                changes = 1;
            }
            break;
        default:
            if (on_shell) edit_shell(*main_cfg.shells[index]);
            break;
        }
    }
}
