// SPDX-License-Identifier: MIT
// "File Areas" (file libraries and their directories) and "File Options"
// (transfer settings, file type lists, transfer protocols, alternate paths).
// Reports as module "BCONXFER" (help keys and error boxes; texts in
// bcon/help/bconxfer.hlp).
#include "bcon/file_areas.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bcon/kit/kit.h"
#include "bcon/kit/list_editor.h"
#include "bcon/kit/menu_table.h"
#include "bcon/kit/requirement.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "cnf/field_inputs.h"
#include "uifc/input_field.h"

// Every clipboard starts zeroed; each one's fullness test reads a text field (short name, command,
// mnemonic or path), so all of them start out empty.
xfer_clipboards xfer_clipboard = {};

namespace {

// ---- Text inputs shared by the menus ------------------------------------------------

// Where the name and path inputs of the directory menus open: centred
// across the screen on row 17, below the menus they belong to.
constexpr int LOWER_FIELD = UI_SAVE_UNDER | UI_CENTER_X;
// Row 17 of the screen, below the library and directory menus that open these inputs.
constexpr int LOWER_FIELD_TOP = 17;

// A text row whose input opens centred across the screen on row 17.
menu_row lower_text(const char* label, char* field, help_key key, const char* prompt, int max, int kmode,
                    int shown = 0) {
    // With shown set, the value is cut to that many characters, so a 50-character path with shown
    // 40 displays its first 40; with shown 0 the whole field is displayed. The input itself always
    // edits up to max characters.
    return {label,
            [field, shown] { return shown ? std::string(field, strnlen(field, size_t(shown))) : std::string(field); },
            [field, prompt, max, kmode] { input_field(LOWER_FIELD, 0, LOWER_FIELD_TOP, prompt, field, max, kmode); },
            key,
            {}};
}

// The line of a row shows its value padded to width (the command lines of
// the item menus, which set the width of the window).
menu_row padded(menu_row row, int width) {
    // The value lambda is copied first so the new lambda can call the original and pad its text.
    auto value = row.value;
    // With width 40, a value "abc" is followed by 37 spaces; a longer value is not cut.
    row.value = [value, width] { return format_text("%-*s", width, value().c_str()); };
    return row;
}

// ---- File Libraries -------------------------------------------------------------------

int library_list_cur = 0;
// Cursor and bar of the library list, then the highlight of each menu below it, all kept for the
// whole run.
int library_list_bar = 0;
int library_menu_cur = 0;
int dir_list_cur = 0;
int dir_list_bar = 0;
int dir_menu_cur = 0;
int dir_toggles_cur = 0;
int dir_advanced_cur = 0;

// Insert: long and short name, then the new library at index.
int insert_library(int index) {
    // The long and short names are asked in turn, with the help topics 2 and 3, before the library
    // is added at index.
    return insert_long_short_named(file_cfg.libs, index, "BCONXFER", "libraries", "Main", "Library Long Name",
                                   help("BCONXFER", 2), "Library Short Name", help("BCONXFER", 3));
}

// A directory names its library by index: it follows its library when one
// is added before it; the directories of a deleted library go with it.
// A directory that names the place just past the last library (a damaged
// file) is moved on with it, so that a library added at the end does not
// take that directory in.
void follow_library_insert(int at) {
    // Runs after the insert, so the count already includes the new library; subtracting one gives
    // the count before it. With 5 libraries and an insert at 2, old_count is 5 and directories
    // naming 2 and above move on by one.
    const int old_count = file_cfg.libs.count - 1;
    for (file_dir* dir : file_cfg.dirs) follow_insert_keeping_stray(dir->lib, at, old_count);
}

void follow_library_remove(int at) {
    // Runs after the delete, so adding one gives the count before it. Directories for which
    // follow_remove returns false are taken out of file_cfg.dirs with the library.
    const int old_count = file_cfg.libs.count + 1;
    list_remove_if(file_cfg.dirs, [&](file_dir& dir) { return !follow_remove(dir.lib, at, old_count); });
}

// "Clone Options": the first directory of the library gives its settings
// (not its names, code, transfer path or library) to the others.
void clone_first_directory(int lib) {
    set_help("BCONXFER", 7);
    // ask_yes_no answers 0 for Yes; No, Escape or anything else leaves every directory untouched.
    if (ask_yes_no("Clone Options of First Directory into All of Library", 0) != 0) return;
    // The source is the first directory of the library in file order; every later one receives its
    // settings.
    const file_dir* source = nullptr;
    for (file_dir* dir : file_cfg.dirs) {
        if (dir->lib != lib) continue;
        if (!source) {
            source = dir;
            continue;
        }
        // Names, code, transfer path and library are not in this list, so each directory keeps its
        // identity.
        dir->flags = source->flags;
        std::memcpy(dir->access_req, source->access_req, sizeof dir->access_req);
        std::memcpy(dir->upload_req, source->upload_req, sizeof dir->upload_req);
        std::memcpy(dir->download_req, source->download_req, sizeof dir->download_req);
        std::memcpy(dir->operator_req, source->operator_req, sizeof dir->operator_req);
        std::memcpy(dir->exempt_req, source->exempt_req, sizeof dir->exempt_req);
        std::memcpy(dir->allowed_exts, source->allowed_exts, sizeof dir->allowed_exts);
        std::memcpy(dir->data_dir, source->data_dir, sizeof dir->data_dir);
        std::memcpy(dir->upload_sem, source->upload_sem, sizeof dir->upload_sem);
        dir->max_files = source->max_files;
        dir->unedited_value = source->unedited_value;
        dir->upload_credit_pct = source->upload_credit_pct;
        dir->download_credit_pct = source->download_credit_pct;
        dir->slow_device = source->slow_device;
        dir->sort_order = source->sort_order;
        // Set once per copied directory, so a library with a single directory clones nothing and
        // stays unchanged.
        changes = 1;
    }
}

// "<short name> Library".
// The title of a menu named after a record's short name ("<name> Library",
// "<name> Directory"), made anew after the name is edited.
struct named_title {
    // "%.30s %s" cuts the name to 30 characters, so the longest title, the name, a space and
    // "Directory", needs 41 bytes and fits in 48.
    char text[48];
    void set(const char* name, const char* what) { std::snprintf(text, sizeof text, "%.30s %s", name, what); }
};

void edit_library(int index) {
    // A reference into file_cfg.libs, held while the menu runs; the menu does not add or remove
    // libraries.
    file_lib& lib = *file_cfg.libs[size_t(index)];
    named_title title;
    title.set(lib.short_name, "Library");
    menu_row short_name =
        text("Short Name", lib.short_name, help("BCONXFER", 6), {.prompt = "Name to use for Prompts"});
    // The row's own input is saved and wrapped, so a short name edit also rewrites the title
    // buffer.
    auto edit_short_name = short_name.enter;
    short_name.enter = [&, edit_short_name] {
        edit_short_name();
        title.set(lib.short_name, "Library");
    };
    // title.text is handed over as a buffer, the one the wrapped short name row rewrites after
    // each edit.
    run_menu({.live_title = title.text,
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN,
              .left = 6,
              .top = 4,
              .width = 60,
              .cur = &library_menu_cur,
              .label_width = 27,
              .key = help("BCONXFER", 4),
              .level = 0,
              .field_mode = CENTERED_SAVED},
             {
                 {"Long Name", [&] { return std::string(lib.long_name); },
                  [&] { input_name("Name to use for Listings", lib.long_name, sizeof lib.long_name); },
                  help("BCONXFER", 5), {}},
                 short_name,
                 requirement("Access Requirements", lib.access_req,
                             [&] { return std::string(lib.short_name) + " Library"; }, 40),
                 {"Clone Options", {}, [index] { clone_first_directory(index); }, {}, {}},
                 submenu("File Directories...", [index] { file_dirs_menu(index); }),
             });
}

// ---- One directory -------------------------------------------------------------------

const char* anonymous_text(uint32_t flags) {
    // DIR_ANON_ONLY counts only together with DIR_ANON_OK; on its own it shows as "No".
    if (!(flags & DIR_ANON_OK)) return "No";
    return (flags & DIR_ANON_ONLY) ? "Only" : "Yes";
}

// "Allow Anonymous Uploads": Yes, No or Only.
void edit_anonymous(file_dir& dir) {
    // The choice opens on "No", entry 1 of answers.
    static const char* const answers[] = {"Yes", "No", "Only"};
    const int answer = choose_from("Allow Anonymous Uploads", answers, 3, 1);
    // Only the two anonymous bits are compared and replaced; every other flag is kept.
    const uint32_t pair = dir.flags & (DIR_ANON_OK | DIR_ANON_ONLY);
    uint32_t wanted = pair;
    if (answer == 0) wanted = DIR_ANON_OK;
    if (answer == 1) wanted = 0;
    // Any other answer, as when the choice is left without one, keeps wanted equal to pair, so
    // nothing changes. A directory with only DIR_ANON_OK answered "Only" gains DIR_ANON_ONLY as
    // well.
    if (answer == 2) wanted = DIR_ANON_OK | DIR_ANON_ONLY;
    if (wanted == pair) return;
    dir.flags = (dir.flags & ~(DIR_ANON_OK | DIR_ANON_ONLY)) | wanted;
    changes = 1;
}

// "Slow Media Device": Yes asks the device number (1 for a directory that
// was not on one); No takes the directory off it.
void edit_slow_device(file_dir& dir) {
    // ask_yes_no gives 0 for Yes and 1 for No; No takes the directory off its device.
    const int answer = ask_yes_no("Slow Media Device", 0);
    if (answer == 1 && dir.slow_device) {
        dir.slow_device = 0;
        changes = 1;
    }
    // Only Yes goes on to the device number; No and any other answer end here.
    if (answer != 0) return;
    // A directory that had no device gets 1 as the number the field starts from.
    if (!dir.slow_device) {
        dir.slow_device = 1;
        changes = 1;
    }
    // Three digits and the terminator, enough for any uint8_t value.
    char number[4];
    // A device number above 99 (from a file another program wrote) shows cut
    // and, left as it is, stays whole.
    std::snprintf(number, sizeof number, "%u", unsigned(dir.slow_device));
    set_help("BCONXFER", 35);
    // The field width comes from the FILE.CNF description of slow_device, not from the buffer
    // size.
    input_field(CENTERED_SAVED, 0, 0, "Device Number", number, field_input_of("FILE.CNF dirs/slow_device").digits, FIELD_EDIT | FIELD_UPPER);
    // The typed text's leading number becomes the device, stored as uint8_t; typing 0 takes the
    // directory off the device.
    dir.slow_device = static_cast<uint8_t>(leading_number(number));
}

void edit_dir_toggles(file_dir& dir) {
    run_menu({.title = "Toggle Options",
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
              .left = 3,
              .top = 2,
              .width = 36,
              .cur = &dir_toggles_cur,
              .label_width = 27,
              .key = help("BCONXFER", 22),
              .level = 3,
              .field_mode = CENTERED_SAVED},
             {
                 yes_no("Check for File Existence", dir.flags, DIR_CHECK_EXISTS, help("BCONXFER", 23),
                        {.question = "Check for File Existence When Listing"}),
                 {.enter = [&] { edit_slow_device(dir); },
                  .key = help("BCONXFER", 24),
                  .line =
                      [&] {
                          // A directory on device 3 shows "Slow Media Device #3", padded or cut to
                          // the 27-column label, then Yes; with no device it shows the bare label
                          // and No.
                          std::string label = "Slow Media Device";
                          if (dir.slow_device) label += format_text(" #%u", unsigned(dir.slow_device));
                          return format_text("%-27.27s%s", label.c_str(), yes_no_text(dir.slow_device != 0));
                      }},
                 yes_no("Force Content Ratings", dir.flags, DIR_FORCE_RATINGS, help("BCONXFER", 25),
                        {.question = "Force Content Ratings in Descriptions", .first = 1}),
                 yes_no("Upload Date in Listings", dir.flags, DIR_UPLOAD_DATE, help("BCONXFER", 26),
                        {.question = "Include Upload Date in Descriptions", .first = 1}),
                 yes_no("Multiple File Numberings", dir.flags, DIR_MULTI_NUMBERING, help("BCONXFER", 27),
                        {.question = "Ask for Multiple File Numberings"}),
                 yes_no("Search for Duplicates", dir.flags, DIR_DUP_SEARCH, help("BCONXFER", 28),
                        {.question = "Search for Duplicate Filenames"}),
                 yes_no("Import FILE_ID.DIZ", dir.flags, DIR_IMPORT_DIZ, help("BCONXFER", 29),
                        {.question = "Import FILE_ID.DIZ and DESC.XDI"}),
                 yes_no("Free Downloads", dir.flags, DIR_FREE_DOWNLOADS, help("BCONXFER", 30),
                        {.question = "Downloads are Free", .first = 1}),
                 yes_no("Free Download Time", dir.flags, DIR_FREE_DL_TIME, help("BCONXFER", 31),
                        {.question = "Free Download Time", .first = 1}),
                 yes_no("Credit Uploads", dir.flags, DIR_CREDIT_UPLOADS, help("BCONXFER", 32),
                        {.question = "Give Credit for Uploads"}),
                 yes_no("Credit Downloads", dir.flags, DIR_CREDIT_DOWNLOADS, help("BCONXFER", 33),
                        {.question = "Give Uploader Credit for Downloads"}),
                 {"Anonymous Uploads", [&] { return std::string(anonymous_text(dir.flags)); },
                  [&] { edit_anonymous(dir); }, help("BCONXFER", 34), {}},
             });
}

// The data directory a directory uses when its own field is empty.
std::string default_data_dir() { return std::string(main_cfg.data_dir) + "DIRS\\"; }

// The advanced settings are a second level of the directory menu, drawn at level 3 beside the
// Toggle Options menu.
void edit_dir_advanced(file_dir& dir) {
    run_menu({.title = "Advanced Options",
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
              .left = 3,
              .top = 4,
              .width = 60,
              .cur = &dir_advanced_cur,
              .label_width = 27,
              .key = help("BCONXFER", 36),
              .level = 3,
              .field_mode = CENTERED_SAVED},
             {
                 lower_text("Extensions Allowed", dir.allowed_exts, help("BCONXFER", 37),
                            "File Extensions Allowed", 40, UPPER_TEXT),
                 {"Data Directory", [&] { return dir.data_dir[0] ? std::string(dir.data_dir) : default_data_dir(); },
                  [&] { input_field(CENTERED_SAVED, 0, 0, "Data", dir.data_dir, 50, UPPER_TEXT); },
                  help("BCONXFER", 38), {}},
                 text("Upload Semaphore File", dir.upload_sem, help("BCONXFER", 39),
                      {.prompt = "Upload Semaphore", .kmode = UPPER_TEXT, .max = 50}),
                 choice("Sort Value and Direction", dir.sort_order,
                        {"Name Ascending", "Name Descending", "Date Ascending", "Date Descending"},
                        help("BCONXFER", 40)),
             });
}

// "<short name> Directory". The title follows an edited short name.
void edit_directory(file_dir& dir) {
    // The title buffer is set once here and again after each short name edit below.
    named_title title;
    title.set(dir.short_name, "Directory");
    // Each requirement title is a lambda that reads dir.short_name when called, so the title
    // follows a renamed directory; what is a string literal and lives as long as the program.
    auto requirement_title = [&](const char* what) {
        return [&dir, what] { return std::string(dir.short_name) + what; };
    };
    run_menu({.live_title = title.text,
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
              .width = 60,
              .cur = &dir_menu_cur,
              .label_width = 27,
              .key = help("BCONXFER", 13),
              .level = 2,
              .field_mode = CENTERED_SAVED},
             {
                 {"Long Name", [&] { return std::string(dir.long_name); },
                  [&] {
                      // Long and short names are typed in the lower field on row 17, below this
                      // menu; the code and requirements use their own inputs.
                      input_name("Name to use for Listings", dir.long_name, sizeof dir.long_name, LOWER_FIELD,
                                 LOWER_FIELD_TOP);
                  },
                  help("BCONXFER", 14), {}},
                 {"Short Name", [&] { return std::string(dir.short_name); },
                  [&] {
                      // The length passed leaves room for the terminator in short_name.
                      input_field(LOWER_FIELD, 0, LOWER_FIELD_TOP, "Name to use for Prompts", dir.short_name,
                                  sizeof dir.short_name - 1, FIELD_EDIT);
                      // Rewrites the title buffer that run_menu was given, so the new name shows
                      // in the title.
                      title.set(dir.short_name, "Directory");
                  },
                  help("BCONXFER", 15), {}},
                 {"Internal Code", [&] { return std::string(dir.code); },
                  [&] { edit_code("Internal Code (unique)", dir.code); }, help("BCONXFER", 16), {}},
                 requirement("Access Requirements", dir.access_req, requirement_title(" Access"), 40),
                 requirement("Upload Requirements", dir.upload_req, requirement_title(" Upload"), 40),
                 requirement("Download Requirements", dir.download_req, requirement_title(" Download"), 40),
                 requirement("Operator Requirements", dir.operator_req, requirement_title(" Operator"), 40),
                 requirement("Exemption Requirements", dir.exempt_req, requirement_title(" Exemption"), 40),
                 lower_text("Transfer File Path", dir.xfer_path, help("BCONXFER", 17),
                            "File Path", 50, UPPER_TEXT, 40),
                 number("Maximum Number of Files", dir.max_files, help("BCONXFER", 18),
                        {.field = "FILE.CNF dirs/max_files",
                         .over = over_most::refuse,
                         .too_big = "Maximum Files is %u",
                         .too_big_key = help("BCONXFER", 19)}),
                 number("Credit on Upload", dir.upload_credit_pct, help("BCONXFER", 20),
                        {.prompt = "Percentage of Credits to Credit Uploader on Upload", .field = "FILE.CNF dirs/upload_credit_pct", .unit = "%"}),
                 number("Credit on Download", dir.download_credit_pct, help("BCONXFER", 21),
                        {.prompt = "Percentage of Credits to Credit Uploader on Download", .field = "FILE.CNF dirs/download_credit_pct", .unit = "%"}),
                 submenu("Toggle Options...", [&] { edit_dir_toggles(dir); }),
                 submenu("Advanced Options...", [&] { edit_dir_advanced(dir); }),
             });
}

// ---- The directories of one library -------------------------------------------------

// The directories of one library as its list shows them: item position to
// index in file_cfg.dirs, and after the last item the number of directories
// (where the blank line appends).
struct library_dirs {
    // The library whose directories are shown; set by file_dirs_menu before the first refresh.
    int lib = 0;
    // Item position to index in file_cfg.dirs, with one extra entry, the total directory count,
    // for the blank line.
    std::vector<size_t> at;

    // With dirs of libraries 0, 1, 0, 1 and lib 1, at becomes {1, 3, 4} and 2 is returned; the 4
    // is where the blank line inserts.
    int refresh() {
        at.clear();
        for (size_t i = 0; i < file_cfg.dirs.count; ++i)
            if (file_cfg.dirs[i]->lib == lib) at.push_back(i);
        const int shown = int(at.size());
        at.push_back(file_cfg.dirs.count);
        return shown;
    }
    // Valid only for items below the count refresh returned; the last entry of at is the end of
    // the list, not a directory.
    file_dir& dir(int item) const { return *file_cfg.dirs[at[size_t(item)]]; }
};

// A new directory starts with the flags most directories want; an OFFLINE
// directory (files listed but not on line) with none.
uint32_t new_directory_flags(const char* short_name) {
    // strcasecmp lets "offline" in any case match.
    if (strcasecmp(short_name, "OFFLINE") == 0) return 0;
    return DIR_CHECK_EXISTS | DIR_MULTI_NUMBERING | DIR_DUP_SEARCH | DIR_CREDIT_UPLOADS | DIR_CREDIT_DOWNLOADS |
           DIR_IMPORT_DIZ;
}

// Insert: names, code and transfer path, then the new directory before the
// one shown at item (or after all directories on the blank line).
int insert_directory(const library_dirs& view, int item) {
    // The guard is kept only once every prompt has been answered and the record is filled in.
    changes_guard guard;
    // The long name field opens with "Games" as an editable proposal.
    char long_name[sizeof(file_dir::long_name)] = "Games";
    set_help("BCONXFER", 9);
    if (input_field(CENTERED_SAVED, 0, 0, "Directory Long Name", long_name, sizeof long_name - 1, FIELD_EDIT) < 1)
        return -1;
    char short_name[sizeof(file_dir::short_name)];
    // The short name is proposed from the long name, cut to its field size.
    set_field(short_name, long_name);
    set_help("BCONXFER", 10);
    if (input_field(CENTERED_SAVED, 0, 0, "Directory Short Name", short_name, sizeof short_name - 1, FIELD_EDIT) <
        1)
        return -1;
    char code[sizeof(file_dir::code)];
    // The proposed code is made from the short name and can be edited before it is accepted.
    propose_code(short_name, code);
    set_help("BCONXFER", 11);
    if (!input_code("Directory Internal Code", code, sizeof code - 1, empty_code::cancels)) return -1;
    char path[51];
    set_field(path, (std::string(main_cfg.data_dir) + "DIRS\\" + code).c_str());
    set_help("BCONXFER", 12);
    // The box adds the colon after the prompt.
    if (input_field(CENTERED_SAVED, 0, 0, "Directory File Path", path, 50, UPPER_TEXT) < 1) return -1;
    // The insert place is an index in the whole directory list: with at = {1, 3, 4}, item 1
    // inserts at 3, before the library's second directory, and item 2 inserts at 4, after all
    // directories.
    file_dir* dir = insert_record(file_cfg.dirs, int(view.at[size_t(item)]), "BCONXFER", "directories");
    if (!dir) return -1;
    // The library is set by index, which follow_library_insert and follow_library_remove keep up
    // to date.
    dir->lib = static_cast<uint16_t>(view.lib);
    set_field(dir->code, code);
    set_field(dir->long_name, long_name);
    set_field(dir->short_name, short_name);
    set_field(dir->xfer_path, path);
    dir->max_files = 500;
    // Credit percentages start from the File Options defaults.
    dir->upload_credit_pct = file_cfg.credit_on_upload_pct;
    dir->download_credit_pct = file_cfg.credit_on_download_pct;
    dir->flags = new_directory_flags(short_name);
    guard.keep();
    changes = 1;
    // The item is returned, not the file index; after the next refresh, this position of the
    // library's list holds the new directory.
    return item;
}

}  // namespace

void file_dirs_menu(int lib) {
    library_dirs view;
    view.lib = lib;
    // Ins is offered while the library has fewer than 500 directories and
    // all libraries together fewer than 20000; only this list's inserts and
    // deletes change either count while it runs.
    const int others = int(file_cfg.dirs.count) - view.refresh();
    // With the limits of 20000 and 500, 19800 directories of which 100 are here gives others 19700
    // and room 300, so the limit is 300; with fewer elsewhere, 500 applies.
    const int room = int(MAX_FILE_DIRS) - others;
    list_editor dirs{.title = std::string(file_cfg.libs[size_t(lib)]->short_name) + " Directories",
                     .mode = UI_SAVE_UNDER | UI_STAY_OPEN,
                     .left = 24,
                     .top = 1,
                     .width = 45,
                     .cur = &dir_list_cur,
                     .bar = &dir_list_bar,
                     .key = help("BCONXFER", 8),
                     .level = 1,
                     .limit = room < int(MAX_DIRS_PER_LIB) ? room : int(MAX_DIRS_PER_LIB),
                     .append_line = true};
    // Every count call rebuilds the map, so positions used afterwards match the current directory
    // list.
    dirs.count = [&view] { return view.refresh(); };
    dirs.line = [&view](int i) { return format_text("%-25s", view.dir(i).long_name); };
    dirs.insert = [&view](int item) { return insert_directory(view, item); };
    dirs.edit = [&view](int i) { edit_directory(view.dir(i)); };
    dirs.remove = [&view](int i) {
        // Deletes by index in the whole list, taken from the map built for this library.
        list_remove(file_cfg.dirs, view.at[size_t(i)]);
        changes = 1;
    };
    // The whole record is copied, including its library.
    dirs.copy = [&view](int i) { xfer_clipboard.dir = view.dir(i); };
    dirs.paste = [&view](int i) {
        file_dir& dir = view.dir(i);
        // Pasting overwrites the whole record, then restores the library, so a directory copied
        // from another library stays in this one.
        dir = xfer_clipboard.dir;
        dir.lib = static_cast<uint16_t>(view.lib);
        changes = 1;
    };
    // The directory clipboard counts as full while its short name is not empty.
    dirs.clipboard_full = [] { return xfer_clipboard.dir.short_name[0] != 0; };
    run_list(dirs);
}

// The top list of libraries; .limit caps it at MAX_FILE_LIBS, and the blank line at the end
// appends.
void file_libraries_menu() {
    list_editor libs{.title = "File Libraries",
                     .mode = UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED,
                     .width = 45,
                     .cur = &library_list_cur,
                     .bar = &library_list_bar,
                     .key = help("BCONXFER", 1),
                     .limit = int(MAX_FILE_LIBS),
                     .append_line = true};
    bind_records(libs, file_cfg.libs, xfer_clipboard.lib, [](const file_lib& l) { return l.short_name[0] != 0; });
    libs.line = [](int i) { return format_text("%-25s", file_cfg.libs[size_t(i)]->long_name); };
    libs.insert = insert_library;
    libs.edit = edit_library;
    // After a library is inserted or deleted, the directories' library indexes are shifted or
    // removed to match.
    libs.after_insert = follow_library_insert;
    libs.after_remove = follow_library_remove;
    // On leaving, leave_area receives write_file_cnf to run if the operator answers Yes to saving.
    libs.leave = [] { return leave_area(write_file_cnf); };
    run_list(libs);
}

// ---- File Options ------------------------------------------------------------------------

namespace {

// The highlight and bar of a list, kept for the run.
struct list_place {
    // Highlighted item of a list.
    int cur = 0;
    // Scroll position of the same list.
    int bar = 0;
};

int options_menu_cur = 0;
// One place per list, so each of the five file type lists, the protocols and the paths reopen
// where they were left.
list_place viewable_place, testable_place, download_event_place, extractable_place, compressable_place;
list_place protocol_place, path_place;

// The limit of the protocol list, passed as its .limit.
constexpr int MAX_PROTOCOLS = 250;

// The texts and help topics of one of the five file type lists.
struct file_list_texts {
    // Also the name insert_record is given for the list.
    const char* title;       // of the list
    const char* item_title;  // of an entry's menu; with the extension, the requirement title
    const char* ext_prompt;
    // With first_cmd and first_working, what insert_copy writes into a list that was empty.
    const char* first_ext;  // what the first entry of an empty list gets
    const char* first_cmd;
    // Empty for the file type lists, whose entries have no working text.
    const char* first_working;  // file actions only
    // working_key is empty ({}) for the lists without a working string.
    help_key list_key, item_key, ext_key, cmd_key, working_key;
};

const file_list_texts VIEWABLE_TEXTS = {
    "Viewable File Types", "Viewable File Type", "Viewable File Type Extension", "ZIP", "%!pkunzip -v %f", "",
    help("BCONXFER", 60), help("BCONXFER", 65), help("BCONXFER", 70), help("BCONXFER", 75), {}};
const file_list_texts TESTABLE_TEXTS = {
    "Testable File Types", "Testable File Type", "Testable File Type Extension", "ZIP", "%!pkunzip -t %f",
    "Testing ZIP Integrity...", help("BCONXFER", 61), help("BCONXFER", 66), help("BCONXFER", 71),
    help("BCONXFER", 76), help("BCONXFER", 80)};
const file_list_texts DOWNLOAD_EVENT_TEXTS = {
    "Download Events", "Download Event", "Download Event Extension", "ZIP", "%!pkzip -z %f < ..\\text\\zipmsg.txt",
    "Adding ZIP Comment...", help("BCONXFER", 62), help("BCONXFER", 67), help("BCONXFER", 72),
    help("BCONXFER", 77), help("BCONXFER", 81)};
const file_list_texts EXTRACTABLE_TEXTS = {
    "Extractable File Types", "Extractable File Type", "Extractable File Type Extension", "ZIP",
    "%!pkunzip -o %f %g %s", "", help("BCONXFER", 63), help("BCONXFER", 68), help("BCONXFER", 73),
    help("BCONXFER", 78), {}};
const file_list_texts COMPRESSABLE_TEXTS = {
    "Compressable File Types", "Compressable File Type", "Compressable File Type Extension", "ZIP",
    "%!pkzip %f %s", "", help("BCONXFER", 64), help("BCONXFER", 69), help("BCONXFER", 74), help("BCONXFER", 79),
    {}};

// Chosen by overload from the template, for lists of file_type, which have no working text.
void set_first_entry(file_type& entry, const file_list_texts& texts) {
    set_field(entry.ext, texts.first_ext);
    set_field(entry.cmd, texts.first_cmd);
}

// The file_action overload also sets the working text.
void set_first_entry(file_action& entry, const file_list_texts& texts) {
    set_field(entry.ext, texts.first_ext);
    set_field(entry.cmd, texts.first_cmd);
    set_field(entry.working_text, texts.first_working);
}

// Both entry kinds count as a full clipboard while their command is not empty.
bool clipboard_filled(const file_type& entry) { return entry.cmd[0] != 0; }
bool clipboard_filled(const file_action& entry) { return entry.cmd[0] != 0; }

// The lines of an entry's menu that both kinds of file list have: the
// extension and the command line.
std::vector<menu_row> file_entry_rows(char (&ext)[4], char (&cmd)[64], const file_list_texts& texts) {
    // The extension takes three upper-case characters; the command line shows padded to 40, which
    // sets the window width.
    return {
        text("File Extension", ext, texts.ext_key, {.prompt = texts.ext_prompt, .kmode = UPPER_TEXT, .max = 3}),
        padded(text("Command Line", cmd, texts.cmd_key, {.max = 50}), 40),
    };
}

menu_row file_entry_requirement(char* access_req, const char* ext, const file_list_texts& texts) {
    // The title lambda reads ext through its pointer when called, so it follows an edited
    // extension: "Viewable File Type ZIP".
    return requirement("Access Requirements", access_req,
                       [ext, &texts] { return std::string(texts.item_title) + " " + ext; });
}

std::vector<menu_row> file_entry_menu(file_type& entry, const file_list_texts& texts) {
    // The two shared rows come first; each kind adds its own rows after them.
    std::vector<menu_row> rows = file_entry_rows(entry.ext, entry.cmd, texts);
    rows.push_back(file_entry_requirement(entry.access_req, entry.ext, texts));
    return rows;
}

std::vector<menu_row> file_entry_menu(file_action& entry, const file_list_texts& texts) {
    std::vector<menu_row> rows = file_entry_rows(entry.ext, entry.cmd, texts);
    // The working string row sits between the command line and the access requirements.
    rows.push_back(text("Working String", entry.working_text, texts.working_key,
                        {.kmode = FIELD_EDIT | FIELD_CTRL_A, .max = 40}));
    rows.push_back(file_entry_requirement(entry.access_req, entry.ext, texts));
    return rows;
}

// The menu of an entry of a file list, protocol list and the like.
menu_spec entry_menu_spec(const char* title, help_key key, int label_width) {
    // No position or width is given; the window is placed right and bottom by its mode flags.
    return {.title = title,
            .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
            .label_width = label_width,
            .key = key,
            .field_mode = CENTERED_SAVED};
}

// The window of a list of File Options.
list_editor options_list(const char* title, help_key key, int* cur, int* bar, int limit) {
    // No append_line, so these lists have no blank line after the last entry.
    return {.title = title,
            .mode = UI_SAVE_UNDER | UI_STAY_OPEN,
            .width = 50,
            .cur = cur,
            .bar = bar,
            .key = key,
            .level = 0,
            .limit = limit};
}

// Insert into a list of File Options: a copy of the entry that was at index
// (there is no blank line, so there always is one), or the first entry of
// an empty list.
template <typename T, typename First>
int insert_copy(counted_list<T>& records, int index, const char* what, First first) {
    // Tested before the insert, since afterwards the count is at least one.
    const bool was_empty = records.count == 0;
    T* entry = insert_record(records, index, "BCONXFER", what);
    if (!entry) return -1;
    if (was_empty)
        first(*entry);
    else
        *entry = *records[size_t(index) + 1];
    changes = 1;
    // The new entry's index is returned.
    return index;
}

// One of the five file type lists.
template <typename T>
void edit_file_list(counted_list<T>& records, T& clipboard, const file_list_texts& texts, list_place& place) {
    // Every one of the five file type lists has the same limit, MAX_FILE_LIST_RECORDS.
    list_editor list = options_list(texts.title, texts.list_key, &place.cur, &place.bar, int(MAX_FILE_LIST_RECORDS));
    bind_records(list, records, clipboard, [](const T& entry) { return clipboard_filled(entry); });
    list.line = [&records](int i) {
        const T& entry = *records[size_t(i)];
        // Extension padded or cut to 3 columns, then the command padded to 40.
        return format_text("%-3.3s  %-40s", entry.ext, entry.cmd);
    };
    list.insert = [&records, &texts](int at) {
        // The list title is also the name passed to insert_record.
        return insert_copy(records, at, texts.title, [&texts](T& entry) { set_first_entry(entry, texts); });
    };
    list.edit = [&records, &texts](int i) {
        T& entry = *records[size_t(i)];
        // The entry's menu has a label width of 22; file_entry_menu picks its rows by the entry
        // type.
        run_menu(entry_menu_spec(texts.item_title, texts.item_key, 22), file_entry_menu(entry, texts));
    };
    run_list(list);
}

// ---- Transfer protocols ----

void set_first_protocol(xfer_protocol& p) {
    // The first protocol of an empty list gets the command key Y, DSZLOG on, and one command line
    // for each of the four transfer directions.
    p.mnemonic = 'Y';
    p.flags = PROT_DSZLOG;
    set_field(p.upload_cmd, "%!dsz port %p estimate 0 %e rb %f");
    set_field(p.download_cmd, "%!dsz port %p estimate 0 %e sb %f");
    set_field(p.batch_upload_cmd, "%!dsz port %p estimate 0 %e rb %f");
    set_field(p.batch_download_cmd, "%!dsz port %p estimate 0 %e sb @%f");
}

// The command key: its first character, 0 when emptied.
void edit_mnemonic(xfer_protocol& p) {
    // key holds one character and the terminator; a protocol with mnemonic 0 opens an empty field.
    char key[2] = {p.mnemonic, 0};
    input_field(CENTERED_SAVED, 0, 0, "Mnemonic (Command Key)", key, 1, UPPER_TEXT);
    // The first character of the field, 0 when emptied; its line then shows a blank.
    p.mnemonic = key[0];
}

void edit_protocol(xfer_protocol& p) {
    // All command rows share this layout and differ only in prompt.
    const text_options command = {.max = 50};
    auto command_row = [&](const char* label, const char* prompt, char (&field)[64], help_key key) {
        text_options options = command;
        options.prompt = prompt;
        // Each command row shows padded to 40, which sets the window width.
        return padded(text(label, field, key, options), 40);
    };
    // The menu is titled by its kind, not by the protocol name, and has a label width of 25.
    run_menu(entry_menu_spec("File Transfer Protocol", help("BCONXFER", 86), 25),
             {
                 {"Mnemonic (Command Key)", [&] { return p.mnemonic ? std::string(1, p.mnemonic) : std::string(); },
                  [&] { edit_mnemonic(p); }, help("BCONXFER", 87), {}},
                 padded(text("Protocol Name", p.name, help("BCONXFER", 88)), 40),
                 requirement("Access Requirements", p.access_req, [&] { return std::string("Protocol ") + p.name; }),
                 command_row("Upload Command Line", "Upload Command", p.upload_cmd, help("BCONXFER", 89)),
                 command_row("Download Command Line", "Download Command", p.download_cmd, help("BCONXFER", 90)),
                 command_row("Batch UL Command Line", "Batch UL Command", p.batch_upload_cmd, help("BCONXFER", 91)),
                 command_row("Batch DL Command Line", "Batch DL Command", p.batch_download_cmd,
                             help("BCONXFER", 92)),
                 command_row("Bidir Command Line", "Bi-dir Command", p.bidir_cmd, help("BCONXFER", 93)),
                 yes_no("Uses DSZLOG", p.flags, PROT_DSZLOG, help("BCONXFER", 94)),
             });
}

void edit_protocols() {
    list_editor list = options_list("File Transfer Protocols", help("BCONXFER", 85), &protocol_place.cur,
                                    &protocol_place.bar, int(MAX_PROTOCOLS));
    // The protocol clipboard counts as full while its mnemonic is not 0.
    bind_records(list, file_cfg.protocols, xfer_clipboard.protocol,
                 [](const xfer_protocol& p) { return p.mnemonic != 0; });
    // A protocol without a command key shows a blank, so that its line does
    // not end the list.
    list.line = [](int i) {
        const xfer_protocol& p = *file_cfg.protocols[size_t(i)];
        // The upload command stands for the protocol in the list.
        return format_text("%c  %-40s", p.mnemonic ? p.mnemonic : ' ', p.upload_cmd);
    };
    // set_first_protocol fills the first protocol of an empty list; otherwise the new entry is a
    // copy of its neighbour.
    list.insert = [](int at) { return insert_copy(file_cfg.protocols, at, "protocols", set_first_protocol); };
    list.edit = [](int i) { edit_protocol(*file_cfg.protocols[size_t(i)]); };
    run_list(list);
}

// ---- Alternate file paths ----

void edit_alt_paths() {
    list_editor list = options_list("Alternate File Paths", help("BCONXFER", 95), &path_place.cur, &path_place.bar,
                                    int(MAX_FILE_LIST_RECORDS));
    // The alternate path clipboard counts as full while its path is not empty.
    bind_records(list, file_cfg.alt_paths, xfer_clipboard.path, [](const alt_path& a) { return a.path[0] != 0; });
    // Entries are numbered from 1, so index 0 shows as "  1: " followed by its path.
    list.line = [](int i) { return format_text("%3d: %-40s", i + 1, file_cfg.alt_paths[size_t(i)]->path); };
    // An empty list starts its first entry with nothing set in it.
    list.insert = [](int at) { return insert_copy(file_cfg.alt_paths, at, "alternate paths", [](alt_path&) {}); };
    list.edit = [](int i) {
        char prompt[24];
        // The prompt carries the same 1-based number as the list line, e.g. "Path 3" for index 2.
        std::snprintf(prompt, sizeof prompt, "Path %d", i + 1);
        set_help("BCONXFER", 96);
        // The input writes straight into the stored path, up to 50 upper-case characters.
        input_field(CENTERED_SAVED, 0, 0, prompt, file_cfg.alt_paths[size_t(i)]->path, 50, UPPER_TEXT);
    };
    run_list(list);
}

// ---- The menu ----

std::string leech_text() {
    // A percentage of 0 turns detection off, and the time is then not shown.
    if (!file_cfg.leech_pct) return "Disabled";
    // 50 percent with 30 seconds shows "50% after 30 seconds".
    return format_text("%u%% after %u seconds", unsigned(file_cfg.leech_pct), unsigned(file_cfg.leech_secs));
}

// The percentage, and when detection is on, the time after which it applies.
void edit_leech_detection() {
    uint64_t typed;
    // The field width comes from the FILE.CNF description; a cancelled input changes nothing.
    if (!number_input("Leech Protocol Detection Percentage (0=Disabled)", field_input_of("FILE.CNF leech_pct").digits, file_cfg.leech_pct, &typed)) return;
    file_cfg.leech_pct = static_cast<uint16_t>(typed);
    // With detection off, the time is not asked and keeps its old value.
    if (!file_cfg.leech_pct) return;
    // Only the second input sets its own help topic; the first uses the one the row set.
    set_help("BCONXFER", 58);
    // The time keeps its old value when its input is cancelled.
    if (number_input("Leech Protocol Minimum Time (in Seconds)", field_input_of("FILE.CNF leech_secs").digits, file_cfg.leech_secs, &typed))
        file_cfg.leech_secs = static_cast<uint16_t>(typed);
}

// A queue or list size of at most 500.
number_options limited(const char* prompt, const char* field, const char* too_big) {
    // The size is refused above the maximum, with the too_big message and help topic 59.
    return {.prompt = prompt,
            .field = field,
            .over = over_most::refuse,
            .too_big = too_big,
            .too_big_key = help("BCONXFER", 59)};
}

}  // namespace

void file_options_menu() {
    // Short aliases, captured by reference in the submenu lambdas, which run only while this
    // function's run_menu does.
    file_config& f = file_cfg;
    xfer_clipboards& clip = xfer_clipboard;
    // Unlike the other menus, its fields use CENTERED rather than CENTERED_SAVED; leaving writes
    // FILE.CNF through leave_area.
    run_menu({.title = "File Transfer Configuration",
              .mode = UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED,
              .width = 72,
              .cur = &options_menu_cur,
              .label_width = 33,
              .key = help("BCONXFER", 50),
              .field_mode = CENTERED,
              .leave = [] { return leave_area(write_file_cnf); }},
             {
                 number("Min Bytes Free Disk Space", f.min_free_disk_k, help("BCONXFER", 51),
                        {.prompt = "Minimum Kilobytes Free Disk Space to Allow Uploads", .field = "FILE.CNF min_free_disk_k", .unit = "k"}),
                 number("Max Files in Batch UL Queue", f.max_batch_uploads, help("BCONXFER", 52),
                        limited("Maximum Files in Batch Upload Queue", "FILE.CNF max_batch_uploads", "Maximum Batch Upload Queue is %u")),
                 number("Max Files in Batch DL Queue", f.max_batch_downloads, help("BCONXFER", 53),
                        limited("Maximum Files in Batch Download Queue", "FILE.CNF max_batch_downloads", "Maximum Batch Download Queue is %u")),
                 number("Max Users in User Transfers", f.max_user_xfer_dests, help("BCONXFER", 54),
                        limited("Maximum Destination Users in User to User Transfers", "FILE.CNF max_user_xfer_dests",
                                "Maximum Destination Users is %u")),
                 number("Default Credit on Upload", f.credit_on_upload_pct, help("BCONXFER", 55),
                        {.prompt = "Default Percentage of Credits to Credit Uploader on Upload",
                         .field = "FILE.CNF credit_on_upload_pct",
                         .unit = "%"}),
                 number("Default Credit on Download", f.credit_on_download_pct, help("BCONXFER", 56),
                        {.prompt = "Default Percentage of Credits to Credit Uploader on Download",
                         .field = "FILE.CNF credit_on_download_pct",
                         .unit = "%"}),
                 {"Leech Protocol Detection", leech_text, edit_leech_detection, help("BCONXFER", 57), {}},
                 submenu("Viewable Files...", [&] { edit_file_list(f.viewables, clip.viewable, VIEWABLE_TEXTS, viewable_place); }),
                 submenu("Testable Files...", [&] { edit_file_list(f.testables, clip.testable, TESTABLE_TEXTS, testable_place); }),
                 submenu("Download Events...",
                         [&] { edit_file_list(f.download_events, clip.download_event, DOWNLOAD_EVENT_TEXTS, download_event_place); }),
                 submenu("Extractable Files...",
                         [&] { edit_file_list(f.extractables, clip.extractable, EXTRACTABLE_TEXTS, extractable_place); }),
                 submenu("Compressable Files...",
                         [&] { edit_file_list(f.compressables, clip.compressable, COMPRESSABLE_TEXTS, compressable_place); }),
                 submenu("Transfer Protocols...", edit_protocols),
                 submenu("Alternate File Paths...", edit_alt_paths),
             });
}
