// SPDX-License-Identifier: MIT
// The bcon shell: start-up, the top menu "Configure" with its Chat Features
// sub-menu and the exit prompt, and the services every editor uses.
#include "bcon/bcon.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bcon/chat_features.h"
#include "bcon/command_shells.h"
#include "bcon/external_programs.h"
#include "bcon/file_areas.h"
#include "bcon/kit/guarded_save.h"
#include "bcon/kit/reader_messages.h"
#include "bcon/message_areas.h"
#include "bcon/modem.h"
#include "bcon/networks.h"
#include "bcon/nodes.h"
#include "bcon/start_dir.h"
#include "bcon/system.h"
#include "bcon/text_sections.h"
#include "cnf/chat_cnf.h"
#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "cnf/file_cnf.h"
#include "cnf/force_save.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "cnf/report.h"
#include "cnf/xtrn_cnf.h"
#include "dosfs/dosfs.h"
#include "screen/screen.h"
#include "uifc/error_box.h"

#ifndef BCON_INSTALLED_HELP_DIR
#define BCON_INSTALLED_HELP_DIR "/usr/local/share/brindlemar"
#endif

namespace {

// ---- Text on standard output -------------------------------------------------

// Texts printed before the screen is set up are written with plain line
// ends, as a terminal or a log file on this system expects them.
void print_to(FILE* stream, const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r' && p[1] == '\n') continue;
        out += *p;
    }
    std::fputs(out.c_str(), stream);
    std::fflush(stream);
}

void print_stdout(const char* text) { print_to(stdout, text); }

// The first argument that starts with '-' (the one a bad_option names).
const char* first_option(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') return argv[i];
    return "";
}

}  // namespace

// ---- Command line ------------------------------------------------------------

const char* const bcon_usage_text =
    "\r\nusage: bcon <ctrl_dir> [/m] [/n] [/s] [/h] [/t#] [/f]\r\n"
    "       bcon --help | --version\r\n\r\n"
    "/m  =  show free memory\r\n"
    "/n  =  don't use EMS\r\n"
    "/s  =  don't check directories\r\n"
    "/f  =  force save of config files\r\n"
    "/h  =  don't update message base status headers\r\n"
    "/t# =  set supported time slice APIs to #\r\n";

std::string bcon_version_line() {
    return std::string("bcon (" BRINDLE_SUITE ") ") + BRINDLE_VERSION + "\n" + BRINDLE_VERSION_NOTICE;
}

std::string bcon_banner() {
    return std::string("\r\nBrindlemar Configuration Utility  v") + BCON_VERSION + BCON_REVISION + "\r\n";
}

namespace {

// The number of /t#, read as the C library's atoi reads it (blanks, a sign,
// digits) and kept in 16 bits: /t-1 switches every bit on.
uint16_t time_slice_number(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    const auto value = static_cast<uint16_t>(leading_number(text));
    return negative ? static_cast<uint16_t>(0x10000 - value) : value;
}

bool same_switch(const char* arg, const char* name) {
    for (; *arg && *name; ++arg, ++name)
        if (std::toupper(static_cast<unsigned char>(*arg)) != *name) return false;
    return *arg == 0 && *name == 0;
}

}  // namespace

command_line_result parse_command_line(int argc, const char* const* argv,
                                       const std::string& current_dir, bcon_options* options) {
    *options = bcon_options{};
    // Options of this system's own kind ("-h", "--help", "--version") may
    // stand anywhere; a control directory whose name starts with '-' is
    // named as ./-name.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.empty() || arg[0] != '-') continue;
        if (arg == "--help" || arg == "-h") return command_line_result::help;
        if (arg == "--version") return command_line_result::version;
        return command_line_result::bad_option;
    }
    options->ctrl_dir = argc > 1 ? argv[1] : current_dir;
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        if (same_switch(arg, "/M"))
            options->show_free_memory = true;
        else if (same_switch(arg, "/N"))
            options->no_ems = true;
        else if (arg[0] == '/' && (arg[1] == 'T' || arg[1] == 't'))
            options->time_slice_mask = time_slice_number(arg + 2);
        else if (same_switch(arg, "/S"))
            options->skip_dir_checks = true;
        else if (same_switch(arg, "/H"))
            options->skip_status_update = true;
        else if (same_switch(arg, "/F"))
            options->force_save = true;
        else
            return command_line_result::usage;
    }
    // The directory ends in '\\' or a drive colon, so that file names can be
    // appended directly. A trailing '/' (the host's separator) becomes '\\'.
    std::string& dir = options->ctrl_dir;
    if (!dir.empty() && dir.back() == '/') dir.back() = '\\';
    if (dir.empty() || (dir.back() != '\\' && dir.back() != ':')) dir += '\\';
    return command_line_result::ok;
}

// ---- Where bcon works -----------------------------------------------------------

namespace {

// The title line holds the title up to the clock.
constexpr size_t TITLE_WIDTH = 50;

std::string not_found_node_dir;

const char* const dirs_from_here_help =
    "\x01Create Directories:\x01\n\n"
    "The configuration names its directories relative to the current\n"
    "directory, as the BBS does when it runs in a node directory. The first\n"
    "node directory of MAIN.CNF is not found from here, so the directories\n"
    "a save creates may land outside the BBS. Answer \x01No\x01 and start bcon\n"
    "in a node directory of the BBS (or in the BBS's own directory) instead.";

// Asked once, before the first directory a save would create.
bool confirm_dirs_from_here() {
    std::string cwd, here = ".";
    if (dos_getcwd(&cwd) && !dos_host_path(cwd, &here)) here = cwd;
    std::string text = not_found_node_dir.empty()
                           ? "MAIN.CNF names no node directory found from " + here
                           : "Node directory " + not_found_node_dir + " is not found from " + here;
    if (text.size() > 70) text = "..." + text.substr(text.size() - 67);
    show_message(text.c_str());
    help_text = dirs_from_here_help;
    const bool yes = ask_yes_no("Create Directories Relative to Here", 1) == 0;
    help_text = nullptr;
    return yes;
}

}  // namespace

std::string working_in_note(const std::string& dir, size_t room) {
    const std::string lead = " - in ";
    if (room <= lead.size() + 4) return std::string();
    const size_t path_room = room - lead.size();
    if (dir.size() <= path_room) return lead + dir;
    return lead + "..." + dir.substr(dir.size() - (path_room - 3));
}

// ---- Help files ----------------------------------------------------------------

std::string find_help_dir(const std::string& program_path) {
    std::string exe_dir;
    size_t slash = program_path.find_last_of('/');
    if (slash != std::string::npos) exe_dir = program_path.substr(0, slash + 1);
    if (!exe_dir.empty()) {
        if (help_index_in(exe_dir)) return exe_dir;
        std::string installed = exe_dir + "../share/brindlemar/";
        if (help_index_in(installed)) return installed;
    }
    return std::string(BCON_INSTALLED_HELP_DIR) + "/";
}

// ---- The file code's reporter ----------------------------------------------------

namespace {

void report_notice(const char* text) { popup_notice(text); }
// The file code's console text is not written over the screen at the
// cursor, where it stayed on the backdrop unreadable: a failed read shows it
// in the box bail opens (cnf_reader_report), a failed save has the error box
// with its reason.
void report_print(const char*) {}
// The file code reports right after the failure, so the file layer's last
// error is its reason; the box shows the part after the path ("No space left
// on device"), as the object line names the path already.
std::string failure_reason() {
    const std::string& text = dos_last_error_text();
    if (dos_last_error() == DOS_OK || text.empty()) return std::string();
    const size_t colon = text.rfind(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

void report_error(const char* module, int line, const char* action, const char* object,
                  unsigned long access) {
    const std::string reason = failure_reason();
    error_report_text(line, module, action, object, access, reason.c_str());
}
void report_message(const char* text) { show_message(text); }

const cnf_reporter bcon_reporter = {report_notice, report_print, report_error, report_message};

char top_menu_text[TOP_MENU_ITEMS + 1][64];
const char* top_menu_list[TOP_MENU_ITEMS + 1];

}  // namespace

void bcon_setup_screen(const std::string& program_path, const std::string& work_dir) {
    ui_init();
    setup_option_list();
    std::string help_dir = find_help_dir(program_path);
    help_dat_path = help_dir + "BCONHELP.DAT";
    help_ixb_path = help_dir + "BCONHELP.IXB";
    cnf_set_reporter(&bcon_reporter);
    std::string title = std::string("Brindlemar Configuration v") + BCON_VERSION;
    if (!work_dir.empty()) title += working_in_note(work_dir, TITLE_WIDTH - title.size());
    draw_frame(title.c_str());
    for (int i = 0; i < TOP_MENU_ITEMS; ++i) {
        set_field(top_menu_text[i], top_menu_label(i));
        top_menu_list[i] = top_menu_text[i];
    }
    top_menu_text[TOP_MENU_ITEMS][0] = 0;
    top_menu_list[TOP_MENU_ITEMS] = top_menu_text[TOP_MENU_ITEMS];
}

int bcon_main(int argc, const char* const* argv, const bcon_start& start) {
    // The current directory in DOS form ("C:\BBS\CTRL" under a mapped drive).
    std::string current_dir;
    if (!dos_getcwd(&current_dir)) current_dir = ".";
    // A host directory (not under a mapped drive) is named the host's way,
    // so that messages show it as the sysop knows it.
    if (!current_dir.empty() && current_dir[0] == '\\')
        for (char& c : current_dir)
            if (c == '\\') c = '/';
    bcon_options options;
    const command_line_result parsed = parse_command_line(argc, argv, current_dir, &options);
    switch (parsed) {
    case command_line_result::help:
        print_stdout(bcon_usage_text + 2);  // without the blank line before it
        return 0;
    case command_line_result::version:
        print_stdout(bcon_version_line().c_str());
        return 0;
    case command_line_result::bad_option:
        std::fprintf(stderr, "bcon: unknown option %s\n", first_option(argc, argv));
        print_to(stderr, bcon_usage_text + 2);
        return 2;
    default:
        break;
    }
    print_stdout(bcon_banner().c_str());
    if (parsed == command_line_result::usage) {
        print_stdout(bcon_usage_text);
        return 0;
    }
    // A mistyped or missing control directory is named before any screen is
    // drawn, in one plain line.
    const std::string problem =
        ctrl_dir_problem(options.ctrl_dir, ctrl_dir_shown(argc > 1 ? argv[1] : current_dir), "bcon /srv/bbs/CTRL");
    if (!problem.empty()) {
        std::fprintf(stderr, "bcon: %s\n", problem.c_str());
        return 1;
    }
    const start_place place = choose_start_place(options.ctrl_dir);
    set_ctrl_dir(place.ctrl_dir.empty() ? place.long_ctrl_dir : place.ctrl_dir);
    // Without a node directory found, relative paths may name places far
    // from the BBS: the first directory a save would create is asked first.
    if (!place.nodes_found) {
        not_found_node_dir = place.first_node_dir;
        confirm_creating_dirs = confirm_dirs_from_here;
    }
    show_free_memory = options.show_free_memory;
    skip_dir_checks = options.skip_dir_checks;
    skip_status_update = options.skip_status_update;
    force_save = options.force_save;
    time_slice_mask = options.time_slice_mask;
    // There is no expanded memory here, so /n has nothing to switch off and
    // the "EMS:" line is left out.

    const char* why = "no display";
    if (!start.start_screen || !start.start_screen(&why)) {
        std::fprintf(stderr, "bcon: cannot use the terminal: %s\n", why);
        return 1;
    }
    bcon_setup_screen(start.program_path, place.moved_to);
    // The modem type index (MDMS.IXT); a missing index is reported in the
    // error box, so it is read once the screen is up.
    load_modem_types();
    top_menu();
}

// ---- Top menu ----------------------------------------------------------------------

namespace {

// The configuration files an area may need, with the notice shown while each
// is read.
struct cnf_file_ops {
    const char* notice;
    bool (*read)(const reader_messages& messages);
    void (*release)();
};

const cnf_file_ops MAIN_FILE = {"Reading MAIN.CNF...", read_main_cnf, free_main_cfg};
const cnf_file_ops XTRN_FILE = {"Reading XTRN.CNF...", read_xtrn_cnf, free_xtrn_cfg};
const cnf_file_ops MSGS_FILE = {"Reading MSGS.CNF...", read_msgs_cnf, free_msgs_cfg};
const cnf_file_ops FILE_FILE = {"Reading FILE.CNF...", read_file_cnf, free_file_cfg};
const cnf_file_ops CHAT_FILE = {"Reading CHAT.CNF...", read_chat_cnf, free_chat_cfg};

struct top_menu_item {
    const char* label;
    const cnf_file_ops* files[2];  // read in this order, freed in reverse; null when unused
    area_editor editor;            // null: the area is not available yet
};

// The eleven items of "Configure". An area plugs in by naming its editor
// here; until then its item says that it is not available yet.
const top_menu_item top_menu_items[TOP_MENU_ITEMS] = {
    {"Nodes", {&MAIN_FILE, nullptr}, edit_nodes},
    {"System", {&MAIN_FILE, &XTRN_FILE}, edit_system_config},
    {"Networks", {&MAIN_FILE, &MSGS_FILE}, networks_menu},
    {"File Areas", {&MAIN_FILE, &FILE_FILE}, file_libraries_menu},
    {"File Options", {&MAIN_FILE, &FILE_FILE}, file_options_menu},
    {"Chat Features", {&CHAT_FILE, nullptr}, chat_features_menu},
    {"Message Areas", {&MAIN_FILE, &MSGS_FILE}, message_groups_menu},
    {"Message Options", {&MAIN_FILE, &MSGS_FILE}, message_options_menu},
    {"Command Shells", {&MAIN_FILE, nullptr}, edit_command_shells},
    {"External Programs", {&MAIN_FILE, &XTRN_FILE}, external_programs_menu},
    {"Text File Sections", {&MAIN_FILE, &FILE_FILE}, text_sections_menu},
};

struct chat_menu_item {
    const char* label;
    area_editor editor;  // null: not available yet
};

// The four chat editors; each plugs in here.
const chat_menu_item chat_menu_items[CHAT_MENU_ITEMS] = {
    {"Artificial Gurus", edit_gurus},
    {"Multinode Chat Actions", edit_action_sets},
    {"Multinode Chat Channels", edit_channels},
    {"External Sysop Chat Pagers", edit_pagers},
};

int top_menu_cur = 0;
int chat_menu_cur = 0;

}  // namespace

bool top_menu_item_available(int item) {
    return item >= 0 && item < TOP_MENU_ITEMS && top_menu_items[item].editor != nullptr;
}

const char* top_menu_label(int item) {
    if (item < 0 || item >= TOP_MENU_ITEMS) return "";
    return top_menu_items[item].label;
}

int top_menu_choose() {
    set_help("BCON", 1);
    return list_menu(UI_BACKDROP | UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y | UI_KEEP_ON_ESC, 0, 0, 30,
                     &top_menu_cur, nullptr, "Configure", top_menu_list);
}

void run_top_menu_item(int item) {
    if (item < 0 || item >= TOP_MENU_ITEMS) return;
    const top_menu_item& entry = top_menu_items[item];
    if (!entry.editor) {
        not_available_yet(entry.label);
        return;
    }
    {
        // The files are read under the configuration lock, so an area never
        // sees half of another program's save; the lock is let go before
        // editing starts.
        dos_config_lock lock;
        if (!lock_for_reading(lock)) return;
        start_area_reads();
        for (const cnf_file_ops* file : entry.files) {
            if (!file) continue;
            popup_notice(file->notice);
            bool ok = file->read(bcon_reader_messages);
            popup_notice(nullptr);
            if (!ok) bail(1);
        }
    }
    entry.editor();
    for (int i = 1; i >= 0; --i)
        if (entry.files[i]) entry.files[i]->release();
}

bool confirm_exit() {
    set_help("BCON", 2);
    return ask_yes_no("Exit BCON", 0, UI_CENTER_X | UI_CENTER_Y) == 0;
}

void chat_features_menu() {
    for (;;) {
        for (int i = 0; i < CHAT_MENU_ITEMS; ++i) std::strcpy(opt_list[i], chat_menu_items[i].label);
        opt_list[CHAT_MENU_ITEMS][0] = 0;
        // Its own topic, so that F1 here does not show whatever topic a chat
        // editor set last.
        set_help("BCON", 4);
        int choice = list_menu(UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED, 0, 0, 0, &chat_menu_cur,
                               nullptr, "Chat Features", opt_list);
        if (choice == -1) {
            if (leave_area(write_chat_cnf)) return;
            continue;
        }
        if (choice < 0 || choice >= CHAT_MENU_ITEMS) continue;
        const chat_menu_item& entry = chat_menu_items[choice];
        if (entry.editor)
            entry.editor();
        else
            not_available_yet(entry.label);
    }
}

void top_menu() {
    for (;;) {
        int choice = top_menu_choose();
        if (choice == -1) {
            if (confirm_exit()) bail(0);
            continue;
        }
        run_top_menu_item(choice);
    }
}
