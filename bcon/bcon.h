// The bcon shell: start-up, the top menu "Configure", and the small services
// every editor of bcon uses (help keys, the option list, the save prompt, the
// error box, the orderly exit, internal codes and three text conversions).
//
// Program-wide switches live where their readers are: ctrl_dir,
// skip_dir_checks and skip_status_update in cnf/cnf_globals.h; changes,
// show_free_memory and time_slice_mask in uifc/uifc.h; force_save here.
#pragma once

#include <cstdint>
#include <string>

#include "uifc/list_menu.h"
#include "uifc/uifc.h"

// Shown in the banner ("v2.00C") and in the title line ("v2.00").
constexpr const char* BCON_VERSION = "2.00";
constexpr char BCON_REVISION = 'C';

// ---- Help keys -------------------------------------------------------------

// Every menu and input field names its help topic just before it opens, with
// the module name and the number written out literally:
//
//     set_help("BCONSYS", 12);
//
// The text of each key lives in bcon/<module>.hlp (see bcon/bcon.hlp). A test
// finds every set_help call in bcon/ and checks that its key has a text that
// fits the help window, so keys must not be computed or passed in variables.
inline void set_help(const char* module, uint16_t line) {
    help_module = module;
    help_line = line;
}

// ---- Shared option list ------------------------------------------------------

// The option list every menu fills: entries 0..n-1 with its lines, entry n
// made empty, then passed to list_menu. 500 buffers of 75 bytes (74
// characters), set up by bcon_setup_screen and kept for the whole run.
extern char* opt_list[LIST_MENU_MAX_ITEMS];

// ---- Switches ----------------------------------------------------------------

// /f: on a normal exit, read and write back the five shared configuration
// files.
extern bool force_save;

// ---- Services ----------------------------------------------------------------

// The "Save Changes" prompt. With `changes` clear returns 2 at once (nothing
// drawn); otherwise asks Yes/No (flags: UI_CENTER_X+UI_CENTER_Y, optionally
// with UI_SAVE_UNDER) and returns 0 for Yes, 1 for No (both clear `changes`)
// or -1 for ESC (`changes` stays set).
int save_changes(int flags);

// End the program. A non-zero code first shows "Hit a key..." and waits for
// one; code 0 with /f first re-reads and re-writes the five shared
// configuration files. Then the screen is restored and the process ends.
[[noreturn]] void bail(int code);

// Action codes of error_report.
enum : int {
    ERR_OPEN = 0,      // "opening"
    ERR_CLOSE = 1,     // "closeing"
    ERR_FDOPEN = 2,    // "fdopen"
    ERR_READ = 3,      // "reading"
    ERR_WRITE = 4,     // "writing"
    ERR_REMOVE = 5,    // "removing"
    ERR_ALLOC = 6,     // "allocating memory"
    ERR_CHECK = 7,     // "checking"
    ERR_LEN = 8,       // "checking length"
    ERR_EXEC = 9,      // "executing"
};
// The word an action code prints ("UNKNOWN" for codes not listed).
const char* error_action_word(int action);

// The error box: source line, module, action, object (usually a path) and an
// access value, over the work area; waits for a key, then restores the
// screen and returns. Never ends the program.
void error_report(int line, const char* module, int action, const char* object,
                  unsigned long access);
// The same box with the action given as its word (the form the file code
// reports in).
void error_report_text(int line, const char* module, const char* action, const char* object,
                       unsigned long access);

// Draw the lines of the error box (no saving, no waiting); error_report_text
// is this between saving the screen, waiting for a key and restoring it.
void draw_error_report(int line, const char* module, const char* action, const char* object,
                       unsigned long access);

// Print "\aError allocating %u bytes of memory.\r\n" and end with code 1.
[[noreturn]] void alloc_fail(unsigned size);

// An internal code is valid when it is not empty and holds none of
// space \ / . | < > * ? + [ ] : = " ; ,   (length and case are the input
// field's business).
bool code_valid(const char* text);
// The inline help shown with the "Invalid Code" message.
extern const char* const invalid_code_help;
// What a caller does when code_valid rejects a code: the "Invalid Code"
// message with its inline help.
void report_invalid_code();

// Delete the normal files matching pattern in dir (a '\' is put between them
// when dir ends in neither '\' nor ':'). Each failed delete is reported with
// error_report. Returns the number of files deleted.
int delete_files(const char* dir, const char* pattern);

// Hexadecimal value of the text up to its first NUL or blank (no validation).
uint32_t hex_value(const char* text);

// value in decimal with "," between groups of three digits ("1,234"); dest
// needs room for 14 bytes. Returns dest.
char* comma_number(uint32_t value, char* dest);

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
    usage,             // an unknown switch: print the usage text, exit code 0
    ctrl_dir_too_long  // the control directory does not fit 63 characters
};

// Parse the arguments (argv[1] onward). current_dir stands in for a missing
// first argument.
command_line_result parse_command_line(int argc, const char* const* argv,
                                       const std::string& current_dir, bcon_options* options);

// The texts printed on standard output.
extern const char* const bcon_usage_text;
std::string bcon_banner();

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
void bcon_setup_screen(const std::string& program_path);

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

// Tests: called by bail just before the screen is shut down, with the exit
// code; lets a test look at the final screen. Null normally.
extern void (*bcon_before_exit)(int code);
