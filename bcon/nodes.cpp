// SPDX-License-Identifier: MIT
// "Nodes": the node list and the configuration menu of one node.
// Reports as module "BCONNODE" (help keys and error boxes; texts in
// bcon/help/bconnode.hlp).
#include "bcon/nodes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bcon/kit/guarded_save.h"
#include "bcon/kit/kit.h"
#include "bcon/kit/list_editor.h"
#include "bcon/kit/menu_table.h"
#include "bcon/kit/reader_messages.h"
#include "bcon/kit/requirement.h"
#include "bcon/kit/save_review.h"
#include "bcon/modem.h"
#include "bcon/system.h"
#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "cnf/node_cnf.h"
#include "dosfs/dosfs.h"
#include "uifc/input_field.h"

namespace {

// Each list and menu reopens where it was left, for the whole run.
int node_list_cur = 0;
int node_list_bar = 0;
int node_menu_cur = 0;
int node_toggles_cur = 0;
int node_advanced_cur = 0;

// Get Item holds a node's configuration as the copy: it is simply the
// node_cfg then in memory.
bool copy_held = false;

void drop_copy() {
    if (!copy_held) return;
    free_node_cfg();
    copy_held = false;
}

// Reads the NODE.CNF of node index (from 0) into node_cfg, under the
// configuration lock. False when another program holds the lock (the
// sysop has been told). A file that cannot be used has printed its
// message; like every reader's, that ends the program.
bool read_node(int index) {
    dos_config_lock lock;
    if (!lock_for_reading(lock)) return false;
    set_field(current_node_dir, main_cfg.node_dirs[size_t(index)]->path);
    popup_notice("Reading NODE.CNF...");
    const bool ok = read_node_cnf(bcon_reader_messages);
    popup_notice(nullptr);
    if (!ok) bail(1);
    return true;
}

// After the sysop chose not to overwrite another program's change of
// MAIN.CNF: the list shows the file as it is now. False when another
// program holds the lock (the sysop has been told; nothing was read).
bool reread_main() {
    dos_config_lock lock;
    if (!lock_for_reading(lock)) return false;
    popup_notice("Reading MAIN.CNF...");
    const bool ok = read_main_cnf(bcon_reader_messages);
    popup_notice(nullptr);
    if (!ok) bail(1);
    return true;
}

// ---- The node list -----------------------------------------------------------------------

// Whether the node menu was left through a successful save: only then does
// a new control directory of the node become the one this program works on.
bool node_written = false;


// Enter: the node's menu. A NODE.CNF whose number is not its place in the
// list is corrected on disk first, so that it is saved where it belongs.
// When the sysop saved a new control directory for the node, the files are
// read from there on, starting with MAIN.CNF at once: the list must never
// write this system's node list into another directory's MAIN.CNF.
void enter_node(int index) {
    drop_copy();
    if (!read_node(index)) return;
    const auto number = static_cast<uint16_t>(index + 1);
    if (node_cfg.node_num != number) {
        node_cfg.node_num = number;
        guarded_save(write_node_cnf);
        last_read_node_num = number;
    }
    const std::string control_before(node_cfg.ctrl_dir, strnlen(node_cfg.ctrl_dir, sizeof node_cfg.ctrl_dir));
    edit_node();
    const std::string control_after(node_cfg.ctrl_dir, strnlen(node_cfg.ctrl_dir, sizeof node_cfg.ctrl_dir));
    free_node_cfg();
    if (node_written && control_after != control_before) {
        const std::string program_before = ctrl_dir_path();
        set_ctrl_dir(control_after);
        if (!reread_main()) set_ctrl_dir(program_before);
    }
}

// Del: whatever line is highlighted, the last node goes. Its directory and
// files stay on disk.
void delete_last_node(int) {
    const uint16_t count = main_cfg.node_dirs.count;
    char question[32];
    std::snprintf(question, sizeof question, "Delete Node %u", unsigned(count));
    set_help("BCONNODE", 2);
    if (ask_yes_no(question, 1) != 0) return;
    node_dir* last = main_cfg.node_dirs.items[count - 1];
    main_cfg.node_dirs.count = static_cast<uint16_t>(count - 1);
    const save_outcome saved = guarded_save(write_main_cnf);
    if (saved != save_outcome::saved) {
        // MAIN.CNF on disk still lists the node (a failed write has been
        // reported; a change by another program is shown as it is now).
        main_cfg.node_dirs.count = count;
        if (saved == save_outcome::dropped) reread_main();
        return;
    }
    list_release(main_cfg.node_dirs, last);
    // A NODE.CNF read earlier from the node just deleted no longer
    // describes this system; it must not make the next read of MAIN.CNF
    // refuse the smaller node count.
    if (last_read_node_num > main_cfg.node_dirs.count) last_read_node_num = main_cfg.node_dirs.count;
}

void trim_trailing_blanks(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = 0;
}

// The new node's directory, made when missing (a failure is not reported:
// the operator may be setting up a drive that is not there yet).
void make_node_dir(const char* path) {
    std::string dir = path;
    if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.pop_back();
    if (dos_get_attr(dir) >= 0 || !may_create_dirs()) return;
    dos_mkdir(dir);
}

// Ins: a new last node, a copy of the node before it with its own number
// and name. Its NODE.CNF is written first, then MAIN.CNF; when either write
// fails (reported by the writer), the node list stays as it was and
// MAIN.CNF on disk keeps the old node count.
int insert_node(int) {
    drop_copy();
    const uint16_t count = main_cfg.node_dirs.count;
    if (!read_node(count - 1)) return -1;
    const unsigned number = count + 1u;
    char path[NODE_DIR_SIZE];
    std::snprintf(path, sizeof path, "..\\NODE%u\\", number);
    char prompt[32];
    std::snprintf(prompt, sizeof prompt, "Node %u Path", number);
    set_help("BCONNODE", 3);
    const int length = input_field(CENTERED_SAVED, 0, 0, prompt, path, 50, FIELD_EDIT | FIELD_UPPER);
    changes = 0;  // the node list writes its files itself
    if (length < 0 || std::strlen(path) < 2) {
        free_node_cfg();
        return -1;
    }
    trim_trailing_blanks(path);
    // NODE.CNF is written before MAIN.CNF, whose writer would add the
    // backslash only then: without it now, "..\NODE2" would put the file
    // beside the directory as NODE2NODE.CNF.
    add_backslash(path, sizeof path);
    node_dir* entry = insert_record(main_cfg.node_dirs, count, "BCONNODE", "Node Directory");
    if (!entry) {
        free_node_cfg();
        return -1;
    }
    set_field(entry->path, path);
    make_node_dir(path);
    node_cfg.node_num = static_cast<uint16_t>(number);
    std::snprintf(node_cfg.node_name, sizeof node_cfg.node_name, "Node %u", number);
    const save_outcome outcome = guarded_save([] { return write_node_cnf() && write_main_cnf(); });
    const bool saved = outcome == save_outcome::saved;
    if (!saved) list_remove(main_cfg.node_dirs, count);
    free_node_cfg();
    if (outcome == save_outcome::dropped) reread_main();
    return saved ? count : -1;
}

// F5: the node's configuration becomes the copy.
void copy_node(int index) {
    drop_copy();
    copy_held = read_node(index);
}

// F6: the copy is written into the node's directory under the node's
// number; it keeps its name and stays held for further pastes. A paste
// counts as a change: the node menu opened next asks "Save Changes".
void paste_node(int index) {
    set_field(current_node_dir, main_cfg.node_dirs[size_t(index)]->path);
    node_cfg.node_num = static_cast<uint16_t>(index + 1);
    guarded_save(write_node_cnf);
    changes = 1;
}

// ---- The node's sub-menus -------------------------------------------------------------------

// "Temp Directory": an empty entry is refused.
void edit_temp_dir() {
    char dir[sizeof node_cfg.temp_dir];
    std::memcpy(dir, node_cfg.temp_dir, sizeof dir);
    changes_guard guard;
    if (input_field(field_mode(), 0, 0, "Temp Directory", dir, 50, FIELD_EDIT | FIELD_UPPER) < 0) return;
    if (!dir[0]) {
        set_help("BCONNODE", 31);
        show_message("Temp directory cannot be blank");
        return;
    }
    guard.keep();
    std::memcpy(node_cfg.temp_dir, dir, sizeof dir);
}

bool write_edited_node() {
    const bool written = write_node_cnf();
    if (!reviewing_save()) node_written = written;
    return written;
}

// A list of command lines run by keys while waiting for a call; opens on its
// first line each time.
struct command_keys {
    const char* title;
    char (*commands)[64];
    int count;
    const char* line_format;    // key number, command
    const char* prompt_format;  // key number
    int first_key;              // the number of the first key (0 or F1)
    help_key list_key;
    help_key field_key;
};

void edit_command_keys(const command_keys& keys) {
    std::vector<menu_row> rows;
    for (int k = 0; k < keys.count; ++k) {
        const int key_number = keys.first_key + k;
        char* command = keys.commands[k];
        menu_row row;
        row.line = [&keys, key_number, command] { return format_text(keys.line_format, key_number, command); };
        row.enter = [&keys, key_number, command] {
            char prompt[32];
            std::snprintf(prompt, sizeof prompt, keys.prompt_format, key_number);
            input_field(field_mode(), 0, 0, prompt, command, 50, FIELD_EDIT);
        };
        row.key = keys.field_key;
        rows.push_back(std::move(row));
    }
    int cur = 0;
    run_menu({.title = keys.title,
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_Y | UI_RIGHT_ALIGN,
              .left = 2,
              .width = 50,
              .cur = &cur,
              .key = keys.list_key,
              .field_mode = CENTERED_SAVED},
             rows);
}

}  // namespace

// ---- Public ----------------------------------------------------------------------------------

void edit_nodes() {
    list_editor nodes{.title = "Nodes",
                      .mode = UI_BACKDROP | UI_STAY_OPEN | UI_INACTIVE_ON_INSERT | UI_INACTIVE_ON_DELETE,
                      .width = 13,
                      .cur = &node_list_cur,
                      .bar = &node_list_bar,
                      .key = help("BCONNODE", 1),
                      .limit = MAX_NODES,
                      .delete_from = 2,
                      .copy_from = 2};
    nodes.count = [] { return int(main_cfg.node_dirs.count); };
    nodes.line = [](int i) { return format_text("Node %d", i + 1); };
    nodes.edit = enter_node;
    nodes.insert = insert_node;
    nodes.remove = delete_last_node;
    nodes.copy = copy_node;
    nodes.paste = paste_node;
    nodes.clipboard_full = [] { return copy_held; };
    nodes.leave = [] {
        drop_copy();
        // Every change of the list was written when it was made.
        changes = 0;
        return true;
    };
    run_list(nodes);
}

void edit_node() {
    const text_options command = {.shown = 40, .max = 50};
    node_written = false;
    run_menu({.title = format_text("Node %u Configuration", unsigned(node_cfg.node_num)),
              .mode = UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN | UI_KEEP_IF_CHANGED,
              .width = 60,
              .cur = &node_menu_cur,
              .key = help("BCONNODE", 4),
              .field_mode = CENTERED_SAVED,
              .leave = [] { return leave_area(write_edited_node); }},
             {
                 text("Name", node_cfg.node_name, help("BCONNODE", 5), {.max = 40}),
                 text("Phone Number", node_cfg.node_phone, help("BCONNODE", 6), {.max = 12}),
                 text("Logon Prompt", node_cfg.logon_prompt, help("BCONNODE", 7), {.max = 40}),
                 number("Minimum Connect Rate", node_cfg.min_connect_rate, help("BCONNODE", 8),
                        {.field = "NODE.CNF min_connect_rate", .unit = "bps"}),
                 requirement("Logon Requirements", node_cfg.logon_req,
                             [] { return format_text("Node %u Logon", unsigned(node_cfg.node_num)); }, 40),
                 text("Local Text Editor", node_cfg.text_editor, help("BCONNODE", 9),
                      {.prompt = "Editor", .shown = command.shown, .max = command.max}),
                 text("Local Text Viewer", node_cfg.text_viewer, help("BCONNODE", 10),
                      {.prompt = "Viewer", .shown = command.shown, .max = command.max}),
                 submenu("Toggle Options...", edit_node_toggles),
                 submenu("Advanced Options...", edit_node_advanced),
                 submenu("Modem Configuration...", edit_modem),
                 submenu("Wait for Call Number Keys...", edit_number_keys),
                 submenu("Wait for Call Function Keys...", edit_function_keys),
             });
}

void edit_node_toggles() {
    uint32_t& toggles = node_cfg.node_toggles;
    uint8_t& swap = node_cfg.swap_flags;
    run_menu({.title = "Toggle Options",
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
              .left = 3,
              .top = 2,
              .width = 35,
              .cur = &node_toggles_cur,
              .key = help("BCONNODE", 11),
              .field_mode = CENTERED_SAVED},
             {
                 yes_no("Alarm When Answering", toggles, NODE_ALARM_ON_ANSWER, help("BCONNODE", 12),
                        {.question = "Sound Alarm When Answering", .first = 1}),
                 yes_no("Status Screen While WFC", toggles, NODE_WFC_STATUS, help("BCONNODE", 13),
                        {.question = "Display Status Screen While Waiting For Call"}),
                 yes_no("Use Editor for Messages", toggles, NODE_EDITOR_FOR_MSGS, help("BCONNODE", 14),
                        {.question = "Use Local Text Editor to Create Messages", .first = 1}),
                 yes_no("Use EMS for Overlays", toggles, NODE_EMS_OVERLAYS, help("BCONNODE", 15),
                        {.question = "Use Available EMS for Overlays"}),
                 yes_no("Allow Swapping", swap, SWAP_DISABLED, help("BCONNODE", 16), {.inverted = true}),
                 yes_no("Swap to EMS Memory", swap, SWAP_EMS, help("BCONNODE", 17)),
                 yes_no("Swap to XMS Memory", swap, SWAP_XMS, help("BCONNODE", 18)),
                 yes_no("Swap to Extended Memory", swap, SWAP_EXTENDED, help("BCONNODE", 19)),
                 yes_no("Windows/OS2 Time Slice API", toggles, NODE_WIN_OS2_SLICE, help("BCONNODE", 20),
                        {.question = "Use Windows/OS2 Time Slice API"}),
                 yes_no("DESQview Time Slice API", toggles, NODE_NO_DV_SLICE, help("BCONNODE", 21),
                        {.inverted = true}),
                 yes_no("DOS Idle Interrupts", toggles, NODE_DOS_IDLE, help("BCONNODE", 22)),
             });
}

void edit_node_advanced() {
    menu_row cost = number("Cost Per Call", node_cfg.cost_per_call, help("BCONNODE", 27),
                           {.prompt = "Billing Node Cost Per Call (in dollars)", .field = "NODE.CNF cost_per_call"});
    cost.value = [] { return format_text("$%d.00", node_cfg.cost_per_call); };
    run_menu({.title = "Advanced Options",
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_Y | UI_RIGHT_ALIGN,
              .left = 2,
              .width = 60,
              .cur = &node_advanced_cur,
              .key = help("BCONNODE", 23),
              .field_mode = CENTERED_SAVED},
             {
                 number("Validation User", node_cfg.validation_user, help("BCONNODE", 24),
                        {.prompt = "Validation User Number (0=Nobody)", .field = "NODE.CNF validation_user", .zero_text = "Nobody"}),
                 number("Screen Length", node_cfg.screen_length, help("BCONNODE", 25),
                        {.prompt = "Screen Length (0=Auto-Detect)", .field = "NODE.CNF screen_length", .zero_text = "Auto-Detect"}),
                 number("Screen Blanker", node_cfg.blank_minutes, help("BCONNODE", 26),
                        {.prompt = "Minutes Inactive Before Blanking Screen (0=Disabled)",
                         .field = "NODE.CNF blank_minutes",
                         .zero_text = "Disabled"}),
                 cost,
                 text("Daily Event", node_cfg.node_daily_event, help("BCONNODE", 28), {.shown = 40, .max = 50}),
                 directory_row("Control Directory", "Control Dir Parent", "CTRL", node_cfg.ctrl_dir,
                               help("BCONNODE", 29)),
                 directory_row("Text Directory", "Text Dir Parent", "TEXT", node_cfg.text_dir, help("BCONNODE", 30)),
                 {"Temporary Directory", [] { return std::string(node_cfg.temp_dir, strnlen(node_cfg.temp_dir, 40)); },
                  edit_temp_dir, help("BCONNODE", 31), {}, {}},
                 text("Swap Directory", node_cfg.swap_dir, help("BCONNODE", 32),
                      {.kmode = UPPER_TEXT, .shown = 40, .max = 50}),
             });
}

void edit_number_keys() {
    static const command_keys keys = {"Number Key Commands", node_cfg.number_keys, 10, "%d  %s",
                                      "%d Key Command Line", 0, help("BCONNODE", 33), help("BCONNODE", 34)};
    edit_command_keys(keys);
}

void edit_function_keys() {
    static const command_keys keys = {"Function Key (Shrinking) Commands", node_cfg.function_keys, 12, "F%-2d  %s",
                                      "F%d Key Command Line", 1, help("BCONNODE", 35), help("BCONNODE", 36)};
    edit_command_keys(keys);
}
