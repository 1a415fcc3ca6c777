// SPDX-License-Identifier: MIT
// The installer: start-up, the main menu "Brindlemar Multinode BBS
// Installation", the disk menus, the path fields, the disk prompt and the
// installation steps.
#include "installer/installer.h"

#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dosfs/dosfs.h"
#include "dosfs/dosfs_config_lock.h"
#include "dosfs/dosfs_journal.h"
#include "installer/fileops.h"
#include "installer/lzh_check.h"
#include "installer/placing.h"
#include "screen/screen.h"
#include "uifc/input_field.h"
#include "uifc/list_menu.h"
#include "uifc/uifc.h"

const file_set file_sets[FILE_SETS] = {
    {"EXEC", 1, "Main Executables", "EXEC.LZH", "EXEC\\EXEC.LZH", "EXEC\\", {"EXEC", nullptr}},
    {"CFGS", 1, "Default Configuration", "CFGS.LZH", "CFGS.LZH", "", {"CTRL", nullptr}},
    {"TEXT", 1, "Text and Menus", "TEXT.LZH", "TEXT.LZH", "", {"CTRL", "TEXT"}},
    {"DOCS", 1, "Documentation", "DOCS.LZH", "DOCS\\DOCS.LZH", "DOCS\\", {"DOCS", nullptr}},
    {"UTIL", 2, "Utilities", "UTIL.LZH", "EXEC\\UTIL.LZH", "EXEC\\", {"EXEC", nullptr}},
    {"XTRN", 2, "Online External Programs", "XTRN.LZH", "XTRN.LZH", "", {"XTRN", nullptr}},
    {"XSDK", 2, "External Program SDK", "XSDK.LZH", "XTRN\\XSDK.LZH", "XTRN\\SDK\\", {"XTRN", "XTRN\\SDK"}},
};

installer_settings settings;
std::string installed_backup_dir;
std::vector<std::string> installed_made_parents;
bool installed_node_dir = false;
int installed_user_data_kept = 0;

namespace {

// ---- Help texts (0x01 highlights, 0x02 inverts) ------------------------------

const char* const main_menu_help =
    "\x02 Brindlemar Installation \x02\r\n\r\n"
    "If do not have the \x01" "Brindlemar Utilities Disk\x01 (Distribution Disk 2), be\r\n"
    "sure to set \x01Install Distribution Disk 2\x01 to \x01None\x01.\r\n\r\n"
    "When you are happy with the installation settings and the destination\r\n"
    "path, select \x01Start Installation\x01 to continue or hit \x02 ESC \x02 to abort.";

const char* const disk1_help =
    "\x02 Distribution Disk 1 \x02\r\n\r\n"
    "If you are a installing Brindlemar for the first time, it is suggested\r\n"
    "that you install \x01" "All\x01 of Disk 1.\r\n\r\n"
    "If for some reason, you wish to partially install Brindlemar or update\r\n"
    "a previously installed version, you can toggle the installation of the\r\n"
    "following file sets:\r\n\r\n"
    "\x01" "EXEC\x01: Main executable files necessary for Brindlemar to run\r\n\r\n"
    "\x01" "CFGS\x01: Default configuration files\r\n\r\n"
    "\x01TEXT\x01: Text and menu files\r\n\r\n"
    "\x01" "DOCS\x01: Online ASCII documentation for the system operator";

const char* const disk2_help =
    "\x02 Distribution Disk 2 \x02\r\n\r\n"
    "This disk is optional for the execution of Brindlemar. This disk is\r\n"
    "also referred to as the \x01" "Brindlemar Utilities Disk\x01.\r\n\r\n"
    "If for some reason, you wish to partially install Brindlemar or update\r\n"
    "a previously installed version, you can toggle the installation of the\r\n"
    "following file sets:\r\n\r\n"
    "\x01UTIL\x01: Utilities to enhance the operation of Brindlemar\r\n\r\n"
    "\x01XTRN\x01: Online External Program Samples\r\n\r\n"
    "\x01XSDK\x01: External Program Software Development Kit (for programmers)";

const char* const source_path_help =
    "\x02 Source Path \x02\r\n\r\n"
    "This is the complete path (drive and directory) to install Brindlemar\r\n"
    "from. The suggested path is \x01" "A:\\\x01, but any valid DOS drive and\r\n"
    "directory may be used.";

const char* const target_path_help =
    "\x02 Target Path \x02\r\n\r\n"
    "This is the complete path (drive and directory) to install Brindlemar\r\n"
    "to. The suggested path is \x01" "C:\\BRBS\\\x01, but any valid DOS drive and\r\n"
    "directory may be used.";

const char* const disk_prompt_help =
    "\x02 Insert Distribution Disk \x02\r\n\r\n"
    "The archive of the next file set was not found in the \x01Source Path\x01.\r\n\r\n"
    "\x01Skip This Disk\x01 leaves out every file set of this disk and goes on\r\n"
    "with the next disk.\r\n\r\n"
    "\x01Okay, Try Again\x01 looks for the archive again (after you have put the\r\n"
    "disk in, or copied the archives into the source directory).\r\n\r\n"
    "\x01" "Change Source Path...\x01 lets you name the directory that holds the\r\n"
    "archives, and looks there.\r\n\r\n"
    "\x02 ESC \x02 stops the installation and returns to the main menu.";

const char* const abort_help =
    "\x02 Abort Installation \x02\r\n\r\n"
    "\x01Yes\x01 leaves the installation utility without installing anything.\r\n"
    "\x01No\x01 returns to the installation settings.";

// ---- The option list -----------------------------------------------------------

char opt_text[LIST_MENU_MAX_ITEMS][OPT_LIST_TEXT_SIZE];
const char* opt_list[LIST_MENU_MAX_ITEMS];

void set_option(int n, const char* text) {
    std::snprintf(opt_text[n], OPT_LIST_TEXT_SIZE, "%s", text);
    opt_list[n] = opt_text[n];
}

void end_options(int n) { set_option(n, ""); }

// ---- Paths ------------------------------------------------------------------------

// A path with a drive letter is a DOS path and is kept in upper case, as the
// configuration files keep paths; any other path (a host path such as
// /srv/bbs, or a relative one) keeps the case it was given in, so that new
// directories get the names the sysop typed.
std::string path_case(std::string path) {
    if (path.size() >= 2 && path[1] == ':')
        for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return path;
}

bool is_dos_path(const std::string& path) { return path.size() >= 2 && path[1] == ':'; }

bool ends_in_separator(const std::string& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// Appends the closing separator: '/' to a host path ("/srv/bbs/"), '\' to
// any other.
std::string with_backslash(std::string path) {
    if (!ends_in_separator(path)) path += !path.empty() && path[0] == '/' ? '/' : '\\';
    return path;
}

// "C:\" and "\" are roots; other directories are named without the
// trailing backslash.
std::string dir_name(const std::string& path) {
    if (path.size() <= 1 || (path.size() == 3 && path[1] == ':')) return path;
    return ends_in_separator(path) ? path.substr(0, path.size() - 1) : path;
}

// The directory as the path layer names it: under a mapped drive
// "C:\DIST", else its absolute host path ("/opt/brindlemar/dist").
std::string dos_name_of_dir(const std::string& host_dir) {
    std::string here, named;
    if (!dos_getcwd(&here) || dos_chdir(host_dir) != 0) return host_dir;
    if (!dos_getcwd(&named)) named = host_dir;
    dos_chdir(here);
    if (!named.empty() && named[0] == '\\')
        for (char& c : named)
            if (c == '\\') c = '/';
    return named;
}

std::vector<std::string> path_parts(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// dir relative to the current directory, e.g. "..\DIST\"; "" when there is
// none.
std::string relative_to_cwd(const std::string& host_dir) {
    char cwd[PATH_MAX];
    char* real = ::realpath(host_dir.c_str(), nullptr);
    if (real == nullptr || ::getcwd(cwd, sizeof cwd) == nullptr) {
        std::free(real);
        return "";
    }
    const std::vector<std::string> to = path_parts(real), from = path_parts(cwd);
    std::free(real);
    size_t common = 0;
    while (common < to.size() && common < from.size() && to[common] == from[common]) ++common;
    std::string rel;
    for (size_t i = common; i < from.size(); ++i) rel += "..\\";
    for (size_t i = common; i < to.size(); ++i) rel += to[i] + "\\";
    return rel.empty() ? ".\\" : rel;
}

}  // namespace

std::string target_problem(const std::string& text) {
    // A DOS path keeps the width the BBS's own paths have; a longer one is
    // refused rather than cut (a cut path could name another BBS).
    const size_t length = ends_in_separator(text) ? text.size() - 1 : text.size();
    if (is_dos_path(text) && length > TARGET_PATH_MAX)
        return "a path with a drive letter holds at most " + std::to_string(TARGET_PATH_MAX) + " characters";
    return "";
}

bool target_from_argument(const char* arg, std::string* target, std::string* why) {
    std::string text = arg;
    std::string reason;
    if (text.empty()) reason = "no path";
    if (text.size() == 1 && !std::isalpha(static_cast<unsigned char>(text[0]))) reason = "not a drive letter";
    if (text.size() == 1) text += ':';
    if (reason.empty()) reason = target_problem(text);
    if (!reason.empty()) {
        if (why) *why = reason;
        return false;
    }
    text = with_backslash(path_case(text));
    if (text.size() < 4) text += "BRBS\\";
    *target = text;
    return true;
}

std::string default_target() {
    const installer_settings fresh;
    std::string host;
    if (dos_host_path(fresh.target_path, &host)) return fresh.target_path;
    // The default drive is not mapped: a host folder beside where the
    // installer was started, named in full so that it reads the same from
    // anywhere.
    dos_clear_error();
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return fresh.target_path;
    const std::string dir = cwd;
    return (dir == "/" ? "" : dir) + "/bbs/";
}

#ifndef INSTALLER_DIST_FROM_BIN
#define INSTALLER_DIST_FROM_BIN "../share/brindlemar/dist/"
#endif

// The distribution set beside the program (a build tree) or, for an
// installed program (<prefix>/bin), the one installed with it
// (<prefix>/share/brindlemar/dist).
std::string dist_dir_of(const std::string& program_dir) {
    if (dos_get_attr(program_dir + "EXEC.LZH") >= 0) return program_dir;
    const std::string installed = program_dir + INSTALLER_DIST_FROM_BIN;
    if (dos_get_attr(installed + "EXEC.LZH") >= 0) return installed;
    return program_dir;
}

std::string source_from_program(const std::string& program_host_path) {
    const size_t slash = program_host_path.find_last_of('/');
    const std::string host_dir =
        slash == std::string::npos ? "." : dist_dir_of(program_host_path.substr(0, slash + 1));
    std::string named = with_backslash(path_case(dos_name_of_dir(host_dir)));
    if (static_cast<int>(named.size()) > SOURCE_PATH_MAX) {
        const std::string rel = relative_to_cwd(host_dir);
        if (!rel.empty() && rel.size() < named.size()) named = rel;
    }
    return named;
}

std::string disk_selection_text(int disk) {
    std::string chosen;
    int sets = 0, on = 0;
    for (int i = 0; i < FILE_SETS; ++i) {
        if (file_sets[i].disk != disk) continue;
        ++sets;
        if (settings.selected[i]) {
            ++on;
            chosen += std::string(file_sets[i].name) + " ";
        }
    }
    if (on == sets) return "All";
    if (on == 0) return "None";
    return "Selected: " + chosen;
}

namespace {

// ---- The path fields -----------------------------------------------------------

constexpr int FIELD_TOP = 15;

// Edits a path in an input field; an accepted text ends in '\'. An empty
// text is not taken (it would name the root of the file system).
void edit_path(int mode, const char* prompt, std::string* path, int max) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", path->c_str());
    // A longer value (a default source that has no shorter name) is edited
    // in a field as wide as itself, which may reach past the area the menu
    // repaints: the screen under it is saved then.
    const int field_max = std::max(max, static_cast<int>(std::strlen(buf)));
    if (field_max > max) mode |= UI_SAVE_UNDER;
    if (input_field(mode, 0, FIELD_TOP, prompt, buf, field_max, FIELD_EDIT) > 0)
        *path = with_backslash(path_case(buf));
}

void edit_source_path(int mode) {
    help_text = source_path_help;
    edit_path(mode, "Source Path", &settings.source_path, SOURCE_PATH_MAX);
}

// ---- Disk menus -------------------------------------------------------------------

void disk_menu(int disk) {
    static int cursors[2];
    int& cur = cursors[disk - 1];
    for (;;) {
        int n = 0;
        int set_of_line[FILE_SETS];
        for (int i = 0; i < FILE_SETS; ++i) {
            if (file_sets[i].disk != disk) continue;
            char line[OPT_LIST_TEXT_SIZE];
            std::snprintf(line, sizeof line, "%-30.30s%3s", file_sets[i].label,
                          settings.selected[i] ? "Yes" : "No");
            set_of_line[n] = i;
            set_option(n++, line);
        }
        const int sets = n;
        set_option(n++, "All");
        set_option(n++, "None");
        end_options(n);
        int choice;
        if (disk == 1) {
            help_text = disk1_help;
            choice = list_menu(0, 0, 0, 0, &cur, nullptr, "Distribution Disk 1", opt_list);
        } else {
            help_text = disk2_help;
            choice = list_menu(UI_RIGHT_ALIGN, 0, 0, 0, &cur, nullptr, "Distribution Disk 2", opt_list);
        }
        if (choice < 0) return;
        if (choice < sets) {
            settings.selected[set_of_line[choice]] = !settings.selected[set_of_line[choice]];
        } else {
            for (int i = 0; i < FILE_SETS; ++i)
                if (file_sets[i].disk == disk) settings.selected[i] = choice == sets;
        }
    }
}

// ---- The installation -----------------------------------------------------------------

// "Insert Distribution Disk ...": false when the installation is to stop.
enum class prompt_answer { skip, retry, stop };

prompt_answer disk_prompt(int disk) {
    set_option(0, "Skip This Disk");
    set_option(1, "Okay, Try Again");
    set_option(2, "Change Source Path...");
    end_options(3);
    int cur = 0;
    help_text = disk_prompt_help;
    const char* title = disk == 1 ? "Insert Distribution Disk 1" : "Insert Distribution Disk 2 (Utilities Disk)";
    switch (list_menu(UI_SAVE_UNDER | UI_CENTER_X | UI_CENTER_Y, 0, 0, 0, &cur, nullptr, title, opt_list)) {
    case 0:
        return prompt_answer::skip;
    case 1:
        return prompt_answer::retry;
    case 2:
        edit_source_path(UI_SAVE_UNDER | UI_CENTER_X);
        return prompt_answer::retry;
    default:
        return prompt_answer::stop;
    }
}

bool archive_present(const std::string& path) {
    const int attr = dos_get_attr(path);
    return attr >= 0 && !(attr & DOS_A_SUBDIR);
}

// The programs of the EXEC set: made writable before it is extracted over
// them and read-only afterwards. The BBS program itself is not part of this
// suite; when it lies in EXEC it is treated alike, and its absence is no
// error.
struct exec_program {
    const char* name;
    bool required;
};
const exec_program exec_programs[] = {{"BRBS", false}, {"BCON", true}, {"LINEWARD", true}};

void make_programs_writable(const std::string& exec_dir) {
    for (const exec_program& p : exec_programs) {
        const std::string path = exec_dir + p.name;
        if (dos_get_attr(path) >= 0) dos_set_attr(path, 0);
    }
}

void make_programs_read_only(const std::string& exec_dir) {
    for (const exec_program& p : exec_programs) {
        const std::string path = exec_dir + p.name;
        if (!p.required && dos_get_attr(path) < 0) continue;
        if (dos_get_attr(path) < 0 || dos_set_attr(path, DOS_A_RDONLY) != 0) {
            char text[80];
            std::snprintf(text, sizeof text, "Error setting %s to READ ONLY", p.name);
            show_message(text);
        }
    }
}

// The run of one installation: where the copies of replaced files go.
struct installation {
    bool target_made = false;
    std::string backup_dir;  // target + the dated folder, once one is named
    int copies_kept = 0, kept_user_data = 0;
    tree_owner owner;        // who gets what the installation makes
    std::vector<std::string> made_parents;  // missing parents of the target it made
};

// mkdir_if_missing, and a directory it made is given to the tree's owner.
bool make_tree_dir(const std::string& path, const tree_owner& owner) {
    const int attr = dos_get_attr(path);
    const bool existed = attr >= 0 && (attr & DOS_A_SUBDIR);
    if (!mkdir_if_missing(path)) return false;
    if (!existed) give_to_owner(owner, path);
    return true;
}

// Makes the missing parent directories of the target, as install -d does
// (the target itself is made afterwards), and notes which it made. False
// after the message of the one that cannot be made.
bool make_target_parents(const std::string& target, std::vector<std::string>* made) {
    const std::string dir = dir_name(target);
    size_t start = 0;
    if (is_dos_path(dir)) start = 2;
    for (size_t at = start + 1; at < dir.size(); ++at) {
        if (dir[at] != '\\' && dir[at] != '/') continue;
        const std::string parent = dir.substr(0, at);
        const int attr = dos_get_attr(parent);
        if (attr >= 0 && (attr & DOS_A_SUBDIR)) continue;
        if (!mkdir_if_missing(parent)) return false;
        made->push_back(parent);
    }
    return true;
}

// The staging directory is made fresh: whatever is found under its name (a
// folder left by a killed run, a link, anything put there) is removed
// without following a link, and a new one is made that only this user may
// enter, so that nobody can put anything in it while the archiver writes.
bool make_staging(const std::string& staging) {
    const std::string dir = dir_name(staging);
    std::string why;
    if (!remove_tree(dir, &why)) {
        full_screen_message("The staging folder " + printable_name(dir) +
                            " found from an earlier installation cannot be removed: " + printable_name(why) +
                            ".\r\nRemove it, then start the installation again.");
        return false;
    }
    std::string host;
    if (!dos_host_path(dir, &host) || ::mkdir(host.c_str(), 0700) != 0) {
        const std::string reason = host.empty() ? dos_last_error_text() : std::strerror(errno);
        full_screen_message("Unable to Create Directory '" + printable_name(dir) + "': " + reason + ".");
        return false;
    }
    return true;
}

// The sets whose files a sysop may have changed: configuration, text and
// menus, the doors and the kit. Their files are kept before they are
// replaced; the programs and the documentation are the suite's own.
bool keeps_copies(const file_set& set) {
    for (const char* name : {"CFGS", "TEXT", "XTRN", "XSDK"})
        if (std::strcmp(set.name, name) == 0) return true;
    return false;
}

// "BACKUP-20261217-093012\\" beside the control directory; a folder of
// that name from an earlier installation (in the same second) is never
// reused, so that no earlier copy is overwritten.
std::string dated_backup_name(const std::string& target) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "BACKUP-%Y%m%d-%H%M%S", &local);
    std::string name = stamp;
    for (int n = 2; dos_get_attr(target + name) >= 0; ++n) name = std::string(stamp) + "-" + std::to_string(n);
    return name + "\\";
}

// The disk prompt while the set's archive is missing. False when the
// installation is to stop; the set may have been deselected ("Skip This
// Disk").
bool find_archive(int index) {
    const file_set& set = file_sets[index];
    while (settings.selected[index] && !archive_present(settings.source_path + set.archive)) {
        switch (disk_prompt(set.disk)) {
        case prompt_answer::skip:
            for (int i = 0; i < FILE_SETS; ++i)
                if (file_sets[i].disk == set.disk) settings.selected[i] = false;
            break;
        case prompt_answer::retry:
            break;
        case prompt_answer::stop:
            return false;
        }
    }
    return true;
}

// The sets that write into the control directory.
bool writes_configuration(const file_set& set) {
    return std::strcmp(set.name, "CFGS") == 0 || std::strcmp(set.name, "TEXT") == 0;
}

constexpr int CONFIG_LOCK_WAIT_MS = 3000;

// Takes the configuration lock of the target's control directory, so that
// no bcon or bcon-text reads or saves the configuration while a set puts
// its files there. False (after a message) when it cannot be had.
bool lock_configuration(dos_config_lock& lock, const file_set& set) {
    static bool unsupported_said = false;
    const std::string ctrl = settings.target_path + "CTRL";
    switch (dos_config_lock_take(lock, ctrl, "installer", CONFIG_LOCK_WAIT_MS)) {
    case DOS_LOCK_HELD:
        return true;
    case DOS_LOCK_UNSUPPORTED:
        if (!unsupported_said) full_screen_message(dos_config_lock_unsupported_text(ctrl));
        unsupported_said = true;
        return true;
    case DOS_LOCK_BUSY:
        full_screen_message(dos_config_lock_busy_text(lock) + "\r\nThe " + set.name +
                            " set was not installed: start the installation again once it is done.");
        return false;
    default:
        full_screen_message("The " + std::string(set.name) + " set was not installed: " + dos_last_error_text() +
                            ".");
        return false;
    }
}

// Extracts the copied archive into a staging directory inside the set's
// directory, checks it and moves its files into place.
bool extract_and_place(const file_set& set, const std::string& copy, installation& run) {
    const std::string& target = settings.target_path;
    placing p;
    p.target = target;
    p.dest = target + set.extract_to;
    p.staging = p.dest + STAGING_NAME + "\\";
    p.owner = run.owner;
    if (!make_staging(p.staging)) return false;
    if (run_archiver(settings.source_path, copy, p.staging) != 0) {
        remove_tree(p.staging);
        return false;
    }
    p.keep_copies = keeps_copies(set);
    if (p.keep_copies) {
        if (run.backup_dir.empty()) run.backup_dir = target + dated_backup_name(target);
        p.backup_dir = run.backup_dir;
    }
    dos_config_lock lock;
    if (writes_configuration(set) && !lock_configuration(lock, set)) {
        remove_tree(p.staging);
        return false;
    }
    if (writes_configuration(set)) p.journal_dir = target + "CTRL";
    const bool ok = place_extracted(p);
    dos_config_lock_release(lock);
    remove_tree(p.staging);
    if (p.copies_kept > 0) give_tree_to_owner(run.owner, dir_name(run.backup_dir));
    run.copies_kept += p.copies_kept;
    run.kept_user_data += p.kept_user_data;
    if (!ok)
        full_screen_message("The " + std::string(set.name) + " set was not installed: " + p.problem + ".\r\n" +
                            (p.replaced == 0 ? std::string("No file of the target was replaced.")
                                             : std::to_string(p.replaced) + " files were replaced, each whole."));
    return ok;
}

// One file set whose archive was found: the target (before the first set),
// its directories, the copy, the extraction, and the removal of the copy.
// False when the installation is to stop.
bool install_set(int index, installation& run) {
    const file_set& set = file_sets[index];
    const std::string& target = settings.target_path;
    if (!run.target_made) {
        run.owner = owner_of_tree(target);
        if (!make_target_parents(target, &run.made_parents) || !mkdir_if_missing(dir_name(target)) ||
            !make_tree_dir(target + "EXEC", run.owner))
            return false;
        run.target_made = true;
    }
    for (const char* dir : set.dirs)
        if (dir != nullptr && !make_tree_dir(target + dir, run.owner)) return false;

    const std::string copy = target + set.copy_to;
    if (copy_file(settings.source_path + set.archive, copy) != 0) return false;
    const bool exec = std::strcmp(set.name, "EXEC") == 0;
    if (exec) make_programs_writable(target + "EXEC\\");
    const bool ok = extract_and_place(set, copy, run);
    if (exec && ok) make_programs_read_only(target + "EXEC\\");
    // The copy goes in any case; the source archive is the one to keep.
    if (!same_file(copy, settings.source_path + set.archive)) dos_delete(copy);
    return ok;
}

int cfgs_index() {
    for (int i = 0; i < FILE_SETS; ++i)
        if (std::strcmp(file_sets[i].name, "CFGS") == 0) return i;
    return -1;
}

// bcon on the new control directory, from the node directory, in the
// terminal the installer gives up for it.
void run_bcon(bool with_defaults) {
    // Without NODE1 (no default configuration) bcon starts here instead.
    dos_chdir(settings.target_path + "NODE1");
    ui_bail();
    screen_stop();
    std::vector<std::string> args = {"..\\CTRL"};
    if (with_defaults) args.push_back("/F");
    if (dos_spawn_wait("..\\EXEC\\BCON", args) < 0)
        std::fprintf(stderr, "installer: %s\n", dos_last_error_text().c_str());
}

// ---- A target that already holds a BBS --------------------------------------------

const char* const config_files[] = {"MAIN.CNF", "MSGS.CNF", "FILE.CNF", "XTRN.CNF", "CHAT.CNF"};

bool target_holds_bbs(const std::string& target) {
    for (const char* name : config_files) {
        const int attr = dos_get_attr(target + "CTRL\\" + name);
        if (attr >= 0 && !(attr & DOS_A_SUBDIR)) return true;
    }
    return false;
}

// The target that was last found to hold a BBS, so that it is said once.
std::string warned_target;

// When the target holds a control directory with configuration files:
// says so (once per target) and turns the configuration set off. True when
// the sysop was told now.
bool warn_existing_bbs() {
    const std::string& target = settings.target_path;
    if (!target_holds_bbs(target) || warned_target == target) return false;
    warned_target = target;
    settings.selected[cfgs_index()] = false;
    full_screen_message(
        "The target " + printable_name(target) +
        " already holds a BBS: its control directory CTRL has configuration files.\r\n\r\n"
        "The Default Configuration set (CFGS) is turned off, so that the configuration stays as it is. "
        "Turn it on in Install Distribution Disk 1 only to replace the configuration with the defaults; "
        "a copy of every configuration and text file replaced is kept first, in a dated folder beside CTRL.\r\n\r\n"
        "Message bases, users, message pointers, logs and door data are never replaced.\r\n");
    return true;
}

void edit_target_path() {
    help_text = target_path_help;
    char buf[TARGET_PATH_FIELD_MAX + 1];
    std::snprintf(buf, sizeof buf, "%s", settings.target_path.c_str());
    if (settings.target_path.size() > TARGET_PATH_FIELD_MAX) {
        // Longer than the field holds (from the command line): edited from
        // empty rather than shown cut.
        buf[0] = '\0';
    }
    // Wider than the area the main menu repaints: the screen under it is
    // saved. A longer path scrolls sideways in it.
    if (input_field_scrolled(UI_CENTER_X | UI_SAVE_UNDER, 0, FIELD_TOP, "Target Path", buf, TARGET_PATH_FIELD_MAX,
                             TARGET_FIELD_WIDTH, FIELD_EDIT) <= 0)
        return;
    const std::string why = target_problem(buf);
    if (!why.empty()) {
        full_screen_message("Invalid install path - '" + printable_name(buf) + "': " + why +
                            ".\r\nThe target path stays " + printable_name(settings.target_path) + ".");
        return;
    }
    settings.target_path = with_backslash(path_case(buf));
}

// ---- The main menu -------------------------------------------------------------------

enum class menu_result { stay, leave };

bool ask_abort() {
    set_option(0, "Yes");
    set_option(1, "No");
    end_options(2);
    int cur = 0;
    help_text = abort_help;
    return list_menu(UI_CENTER_X | UI_CENTER_Y, 0, 0, 20, &cur, nullptr, "Abort Installation", opt_list) == 0;
}

// The main menu shows 26 characters of a value; a longer path is shown by
// its end, where the directory names that tell paths apart are.
constexpr size_t MENU_VALUE_WIDTH = 26;
std::string shown_path(const std::string& path) {
    if (path.size() <= MENU_VALUE_WIDTH) return path;
    return "..." + path.substr(path.size() - (MENU_VALUE_WIDTH - 3));
}

void fill_main_menu() {
    const std::string values[4] = {disk_selection_text(1), disk_selection_text(2), shown_path(settings.source_path),
                                   shown_path(settings.target_path)};
    const char* labels[4] = {"Install Distribution Disk 1", "Install Distribution Disk 2", "Source Path",
                             "Target Path"};
    for (int i = 0; i < 4; ++i) {
        char line[OPT_LIST_TEXT_SIZE];
        std::snprintf(line, sizeof line, "%-30.30s%s", labels[i], values[i].c_str());
        set_option(i, line);
    }
    set_option(4, "Start Installation");
    end_options(5);
}

}  // namespace

std::vector<const char*> installer_help_texts() {
    return {main_menu_help, disk1_help,        disk2_help, source_path_help,
            target_path_help, disk_prompt_help, abort_help};
}

namespace {

// A save or an installation killed while it replaced configuration files
// left a journal in the target's control directory: it is completed or
// undone before anything is installed there, and the sysop is told which.
bool recover_interrupted_save() {
    const std::string ctrl = settings.target_path + "CTRL";
    if (!dos_journal_pending(ctrl)) return true;
    dos_config_lock lock;
    const file_set& cfgs = file_sets[cfgs_index()];
    if (!lock_configuration(lock, cfgs)) return false;
    const std::string done = dos_journal_recover(ctrl);
    if (!done.empty()) full_screen_message(printable_name(ctrl) + ": " + done);
    if (dos_journal_pending(ctrl)) {
        full_screen_message("The interrupted save in " + printable_name(ctrl) +
                            " could not be finished: " + dos_last_error_text() + ".");
        return false;
    }
    return true;
}

}  // namespace

bool run_installation() {
    if (!recover_interrupted_save()) return false;
    installation run;
    for (int i = 0; i < FILE_SETS; ++i) {
        if (!settings.selected[i]) continue;
        // Nothing is made in the target before the first archive is found.
        if (!find_archive(i)) return false;
        if (settings.selected[i] && !install_set(i, run)) {
            if (run.copies_kept > 0)
                full_screen_message("The files the installation replaced before it stopped were kept in " +
                                    printable_name(dir_name(run.backup_dir)) + ".");
            return false;
        }
    }
    if (!run.target_made) {
        show_message("No file set was installed");
        return false;
    }
    installed_backup_dir = run.copies_kept > 0 ? run.backup_dir : "";
    installed_made_parents = run.made_parents;
    installed_user_data_kept = run.kept_user_data;
    // Looked at before bcon is started from it (the current directory changes).
    const int node = dos_get_attr(settings.target_path + "NODE1");
    installed_node_dir = node >= 0 && (node & DOS_A_SUBDIR);
    run_bcon(settings.selected[cfgs_index()]);
    return true;
}

int install_exit(int code) {
    if (code != 0) ui_getkey(false);
    ui_bail();
    screen_stop();
    return code;
}

namespace {

// A path in one style: a DOS path (with a drive letter) with backslashes,
// any other with the host's slashes.
std::string one_style(std::string path) {
    if (!is_dos_path(path))
        for (char& c : path)
            if (c == '\\') c = '/';
    return path;
}

}  // namespace

void print_closing_notice(std::FILE* out, const std::string& target, bool emphasise) {
    std::fputs(
        "\n"
        "Brindlemar BBS and its utilities use file and record locking to maintain\n"
        "data integrity in a multinode environment. On this system the locking is\n"
        "done by the operating system itself: there is no sharing driver to load.\n\n"
        "Every node of the BBS and every utility must work on the same file system,\n"
        "one that supports record locks (any local Linux file system does; over a\n"
        "network, use a file system whose locks reach every machine).\n\n",
        out);
    if (!installed_made_parents.empty()) {
        std::fputs("The installation made the missing folders above the target:", out);
        for (const std::string& dir : installed_made_parents) std::fprintf(out, " %s", one_style(dir).c_str());
        std::fputs("\n\n", out);
    }
    if (!installed_backup_dir.empty())
        std::fprintf(out, "The files the installation replaced were kept in %s\n\n",
                     one_style(dir_name(installed_backup_dir)).c_str());
    if (installed_user_data_kept > 0)
        std::fprintf(out, "%d files of user data (messages, users, logs, door data) were left as they were.\n\n",
                     installed_user_data_kept);
    if (!installed_node_dir) {
        std::fprintf(out, "No node directory was installed: make one with bcon (Nodes) on %s\n",
                     one_style(target + "CTRL").c_str());
        std::fflush(out);
        return;
    }
    if (emphasise) std::fputs("\x1b[1m", out);
    std::fprintf(out, "Start the BBS from its node directory: %s\n", one_style(target + "NODE1").c_str());
    if (emphasise) std::fputs("\x1b[0m", out);
    std::fflush(out);
}

int installer_main(int argc, const char* const* argv, const installer_start& start) {
    installer_settings fresh;
    settings = fresh;
    installed_backup_dir.clear();
    installed_made_parents.clear();
    installed_node_dir = false;
    installed_user_data_kept = 0;
    warned_target.clear();
    std::string bad_target;
    if (argc > 1 && !target_from_argument(argv[1], &settings.target_path, &bad_target)) {
        const std::string reason = std::strlen(argv[1]) == 1 ? "" : " (" + bad_target + ")";
        bad_target = "Invalid install path - '" + printable_name(argv[1]) + "'" + reason;
        // A copy stays on standard error once the screen is given back.
        std::fprintf(stderr, "\a%s\n", bad_target.c_str());
    }
    if (argc <= 1) settings.target_path = default_target();
    settings.source_path = source_from_program(start.program_path);

    const char* why = "no display";
    if (!start.start_screen || !start.start_screen(&why)) {
        std::fprintf(stderr, "installer: cannot use the terminal: %s\n", why);
        return 1;
    }
    ui_init();
    if (!bad_target.empty()) {
        lputs(("\a\r\n" + bad_target + "\r\n").c_str());
        screen_refresh();
        return install_exit(1);
    }
    draw_frame("Brindlemar Installation Utility  Version 2.0");
    warn_existing_bbs();

    int cur = 0;
    for (;;) {
        fill_main_menu();
        help_text = main_menu_help;
        const int choice = list_menu(UI_BACKDROP | UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y | UI_KEEP_ON_ESC, 0, 0,
                                     60, &cur, nullptr, "Brindlemar Multinode BBS Installation", opt_list);
        switch (choice) {
        case -1:
            if (ask_abort()) return install_exit(0);
            break;
        case 0:
            disk_menu(1);
            break;
        case 1:
            disk_menu(2);
            break;
        case 2:
            edit_source_path(UI_CENTER_X);
            break;
        case 3:
            edit_target_path();
            warn_existing_bbs();
            break;
        case 4:
            // A target that became a BBS since it was chosen is said first.
            if (warn_existing_bbs()) break;
            if (run_installation()) {
                print_closing_notice(stdout, settings.target_path, ::isatty(STDOUT_FILENO) != 0);
                return 0;
            }
            break;
        default:
            break;
        }
    }
}
