// SPDX-License-Identifier: MIT
// The bcon program: start-up, the command line and the top menu "Configure".
// The services the editors share are in bcon/kit/kit.h.
//
// Program-wide switches live where their readers are: ctrl_dir,
// skip_dir_checks and skip_status_update in cnf/cnf_globals.h; changes,
// show_free_memory and time_slice_mask in uifc/uifc.h; force_save in
// bcon/kit/kit.h.
#pragma once

#include <cstdint>
#include <string>

#include "bcon/kit/kit.h"
#include "brindle_version.h"

// Shown in the banner ("v2.00C") and in the title line ("v2.00").
constexpr const char* BCON_VERSION = BRINDLE_VERSION_NUMBER;
constexpr char BCON_REVISION = BRINDLE_REVISION_LETTER;

// ---- Program entry -----------------------------------------------------------

// The command line.
struct bcon_options {
    std::string ctrl_dir;  // always ends in '\' or ':'
    bool show_free_memory = false;  // /m
    bool no_ems = false;            // /n
    bool skip_dir_checks = false;   // /s
    bool skip_status_update = false;  // /h
    bool force_save = false;        // /f
    uint16_t time_slice_mask = 1;   // /t#
};

enum class command_line_result {
    ok,
    usage,      // an unknown /x switch: print the usage text, exit code 0
    help,       // --help or -h: the usage text on standard output, exit code 0
    version,    // --version: the version line, exit code 0
    bad_option  // any other argument starting with '-': the usage text on
                // standard error, exit code 2
};

// Parse the arguments (argv[1] onward). current_dir stands in for a missing
// first argument. An argument starting with '-' is an option, never the
// control directory.
command_line_result parse_command_line(int argc, const char* const* argv,
                                       const std::string& current_dir, bcon_options* options);

// The texts printed on standard output.
extern const char* const bcon_usage_text;
std::string bcon_banner();
// "bcon (Brindlemar configuration suite) 2.00C\n"
std::string bcon_version_line();

// Where the help files are: beside the executable when the index is there,
// else in the data directory of an installation around the executable
// (<prefix>/bin/bcon and <prefix>/share/brindlemar), else in the data
// directory chosen at build time. Returns the directory with a trailing '/'.
std::string find_help_dir(const std::string& program_path);

// How the program gets its screen and where it lives.
struct bcon_start {
    // Start a display backend; false with a one-line reason when impossible.
    bool (*start_screen)(const char** why) = nullptr;
    // The executable's own path (for the help files).
    std::string program_path;
};

// The whole program. Returns only for the exits that happen before the
// screen is set up (usage: 0; a control directory too long or no usable
// terminal: 1); every later exit goes through bail.
int bcon_main(int argc, const char* const* argv, const bcon_start& start);

// Start-up after the screen backend runs: the interface library, the option
// lists, the help file paths, the file code's reporter and the title frame.
// work_dir: the directory bcon changed to at start (shown in the title
// line), empty when it works where it was started.
void bcon_setup_screen(const std::string& program_path, const std::string& work_dir = std::string());
// " - in <dir>" for the title line, at most room characters (the path cut
// at its start when needed).
std::string working_in_note(const std::string& dir, size_t room);

// ---- Top menu ----------------------------------------------------------------

// An area editor started from the top menu (or the Chat Features menu); runs
// until the operator leaves it. The files it needs are loaded before and freed
// after it.
using area_editor = void (*)();

constexpr int TOP_MENU_ITEMS = 11;
constexpr int CHAT_MENU_ITEMS = 4;

// The label of each top-menu item ("Nodes" ... "Text File Sections").
const char* top_menu_label(int item);

// Whether the item's editor exists yet.
bool top_menu_item_available(int item);

// One round of "Configure": shows the menu and returns the chosen item, or -1
// for ESC. The highlight is kept from one round to the next.
int top_menu_choose();
// Load the item's files, run its editor (or say it is not available yet),
// free the files.
void run_top_menu_item(int item);
// The "Exit BCON" prompt: true for Yes.
bool confirm_exit();
// The Chat Features sub-menu (CHAT.CNF loaded by the caller).
void chat_features_menu();
// The top-menu loop; never returns (Exit BCON ends through bail(0)).
[[noreturn]] void top_menu();
