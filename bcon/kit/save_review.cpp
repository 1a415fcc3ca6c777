// SPDX-License-Identifier: MIT
#include "bcon/kit/save_review.h"

#include "bcon/kit/kit.h"
#include "cnf/config_diff.h"
#include "cnf/report.h"
#include "cnf/save_set.h"
#include "uifc/list_menu.h"
#include "uifc/uifc.h"

void (*review_listed)(const std::vector<std::string>& lines) = nullptr;

namespace {

bool reviewing = false;

// The save of the review runs without its "Writing ..." notices.
void no_notice(const char*) {}

// The files `write` would replace, with their new contents; false when
// the save itself fails (it has been reported).
bool files_to_save(const std::function<bool()>& write, std::vector<cnf_save_set::deferred_file>* files) {
    cnf_reporter quiet = cnf_report();
    quiet.notice = no_notice;
    const cnf_reporter* before = &cnf_report();
    cnf_set_reporter(&quiet);
    reviewing = true;
    bool ok;
    {
        cnf_save_set set;
        ok = write();
        *files = set.files();
    }  // dropped: nothing written
    reviewing = false;
    cnf_set_reporter(before);
    return ok;
}

// The name a file has in the list: its name, a node's file with its
// directory in front.
std::string listed_name(const cnf_save_set::deferred_file& f, cnf_kind kind) {
    return kind == CNF_NODE ? f.dir + f.file_name : f.file_name;
}

void compare_file(const cnf_save_set::deferred_file& f, std::vector<std::string>* lines) {
    cnf_kind kind;
    if (!cnf_kind_of(f.file_name, &kind)) return;
    const std::string name = listed_name(f, kind);
    std::vector<uint8_t> on_disk;
    flat_image before, after;
    std::string why;
    if (!file_exists(f.dir + f.file_name)) {
        lines->push_back(name + ": a new file");
        return;
    }
    if (!cnf_file_bytes(f.dir + f.file_name, &on_disk) || !flatten_bytes(kind, on_disk, &before, &why)) {
        lines->push_back(name + ": the file on disk cannot be read; all of it will be written");
        return;
    }
    if (!flatten_bytes(kind, f.bytes, &after, &why)) {
        lines->push_back(name + ": what would be written cannot be read back: " + why);
        return;
    }
    const change_list changes = diff_images(before, after);
    if (changes.empty())
        lines->push_back(name + ": written as it is (no field changes)");
    else
        add_file_changes(name, changes, lines);
}

// The review window: the lines, scrollable; ESC closes it.
void show_review(const std::function<bool()>& write) {
    std::vector<std::string> lines = pending_changes(write);
    if (review_listed) review_listed(lines);
    if (lines.empty()) lines.push_back("Nothing would be written.");
    // Each line as the list shows it: cut to the window, at most as many as
    // a list holds.
    const size_t room = OPT_LIST_TEXT_SIZE - 1;
    std::vector<std::string> shown;
    for (const std::string& l : lines) {
        if (shown.size() + 1 >= LIST_MENU_MAX_ITEMS) {
            shown.push_back("... and " + std::to_string(lines.size() - shown.size()) + " more lines");
            break;
        }
        shown.push_back(l.size() > room ? l.substr(0, room - 3) + "..." : l);
    }
    std::vector<const char*> items;
    for (const std::string& s : shown) items.push_back(s.c_str());
    items.push_back("");
    window_level_scope level(window_level_above());
    set_help("BCON", 5);
    int cur = 0, bar = 0;
    while (list_menu(UI_SAVE_UNDER | UI_CENTER_X | UI_CENTER_Y, 0, 0, 78, &cur, &bar, "Changes to Save",
                     items.data()) != -1) {
    }
    set_help("BCON", 3);
}

}  // namespace

bool reviewing_save() { return reviewing; }

std::vector<std::string> pending_changes(const std::function<bool()>& write) {
    std::vector<std::string> lines;
    std::vector<cnf_save_set::deferred_file> files;
    if (!files_to_save(write, &files)) {
        lines.push_back("The save would fail (see the message shown); nothing would be written.");
        return lines;
    }
    for (const cnf_save_set::deferred_file& f : files) compare_file(f, &lines);
    return lines;
}

int ask_save_changes(int mode, const std::function<bool()>& write) {
    static const char* const answers[] = {"Yes", "No", ""};
    int cur = 0;
    for (;;) {
        const int answer =
            list_menu(mode | (write ? UI_ALLOW_REVIEW : 0), 0, 0, 0, &cur, nullptr, "Save Changes", answers);
        if (answer >= 0 && (answer & RET_ACTION_MASK) == RET_REVIEW) {
            show_review(write);
            continue;
        }
        return answer == 0 || answer == 1 ? answer : -1;
    }
}
