// SPDX-License-Identifier: MIT
// The installer: its settings, the file sets of the two distribution disks,
// the main menu "Brindlemar Multinode BBS Installation" with the disk menus
// and path fields, and the installation itself.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// ---- File sets -------------------------------------------------------------

constexpr int FILE_SETS = 7;

struct file_set {
    const char* name;        // "EXEC"
    int disk;                // 1 or 2
    const char* label;       // line of the disk menu
    const char* archive;     // in the source path
    const char* copy_to;     // target path + this
    const char* extract_to;  // target path + this ("" for the target itself)
    const char* dirs[2];     // made first (target path + each), null when unused
};

// In installation order: EXEC, CFGS, TEXT, DOCS (disk 1), UTIL, XTRN, XSDK (disk 2).
extern const file_set file_sets[FILE_SETS];

// ---- Settings --------------------------------------------------------------

// A target with a drive letter (a DOS path): characters before the closing
// backslash. A host path may be of any length.
constexpr int TARGET_PATH_MAX = 20;
// The Target Path field: as wide as the screen allows; a longer path, up to
// the most a field holds, scrolls sideways in it.
constexpr int TARGET_FIELD_WIDTH = 60;
constexpr int TARGET_PATH_FIELD_MAX = 255;
// The source field is wider than the 30 characters a diskette path needed,
// as the installer's own directory (the default) is a host path: 55, the
// widest that stays inside the area the main menu repaints.
constexpr int SOURCE_PATH_MAX = 55;

struct installer_settings {
    std::string target_path = "C:\\BRBS\\";  // always ends in '\'
    std::string source_path;                 // ends in '\' after an edit
    bool selected[FILE_SETS] = {true, true, true, true, true, true, true};
};
extern installer_settings settings;

// The target path from the command-line argument (or the field): a path
// with a drive letter in upper case, a single letter gets ":", a separator
// is appended when missing, and a drive root gets "BRBS\". False (and why,
// when asked) for a single character that is not a letter, an empty text,
// and a path with a drive letter longer than TARGET_PATH_MAX characters
// (never cut).
bool target_from_argument(const char* arg, std::string* target, std::string* why = nullptr);
// Why a typed target cannot be used ("" when it can): a path with a drive
// letter longer than TARGET_PATH_MAX characters.
std::string target_problem(const std::string& text);

// The target without an argument: "C:\BRBS\" where the drive C: is mapped
// (BRINDLE_DRIVES), else the folder "bbs" in the current directory, as an
// absolute host path ending in '/'.
std::string default_target();

// The missing folders above the target that the last installation made.
extern std::vector<std::string> installed_made_parents;
// The folder that holds the copies of the files the last installation
// replaced ("" when it replaced none).
extern std::string installed_backup_dir;
// Whether the target has its first node directory NODE1 after the last
// installation.
extern bool installed_node_dir;
// How many existing files of user data the last installation left alone.
extern int installed_user_data_kept;

// The default source path: the directory of the installer program (a host
// path), or the distribution set installed with it when its own directory
// holds none, in upper case and ending in '\'. Of the equivalent names (on a
// mapped drive, absolute, relative to the current directory) the shortest
// is taken, so that it fits the field where it can.
std::string source_from_program(const std::string& program_host_path);

// The value a disk line shows: "All", "None" or "Selected: EXEC DOCS ".
std::string disk_selection_text(int disk);

// ---- Running -----------------------------------------------------------------

struct installer_start {
    bool (*start_screen)(const char** why) = nullptr;
    std::string program_path;  // host path of the installer executable
};

// The whole program: start-up, the main menu and, when chosen, the
// installation, bcon on the new tree and the closing notice (on standard
// output, after the screen is given back). Returns the exit code.
int installer_main(int argc, const char* const* argv, const installer_start& start);

// Leaving: with a non-zero code a key is waited for first; then the screen
// is restored. Returns code.
int install_exit(int code);

// The installation with the current settings (the flow after "Start
// Installation"). Returns true when everything was installed and bcon has
// run; false when a step failed or was cancelled (the main menu follows).
bool run_installation();

// The inline help texts of the menus and fields (a test checks that each
// fits the help window).
std::vector<const char*> installer_help_texts();

// The closing notice for a tree installed at target (printed on out, the
// highlighted line in bold when emphasise is set): where the copies of
// replaced files are, and the node directory to start the BBS from when
// there is one, in one path style (a path with a drive letter with
// backslashes, any other with slashes).
void print_closing_notice(std::FILE* out, const std::string& target, bool emphasise);
