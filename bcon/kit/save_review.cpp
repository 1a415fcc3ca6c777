#include "bcon/kit/save_review.h"

#include <cstring>
#include <utility>

#include "bcon/kit/kit.h"
#include "cnf/chat_cnf.h"
#include "cnf/cnf_globals.h"
#include "cnf/config_diff.h"
#include "cnf/file_cnf.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "cnf/node_cnf.h"
#include "cnf/xtrn_cnf.h"
#include "uifc/list_menu.h"
#include "uifc/uifc.h"

unsigned review_files = 0;

void note_file_read(bool (*read)(const reader_messages&)) {
    if (read == read_main_cnf) review_files |= REVIEW_MAIN;
    if (read == read_msgs_cnf) review_files |= REVIEW_MSGS;
    if (read == read_file_cnf) review_files |= REVIEW_FILE;
    if (read == read_xtrn_cnf) review_files |= REVIEW_XTRN;
    if (read == read_chat_cnf) review_files |= REVIEW_CHAT;
}

namespace {

// The readers print nothing for the comparison.
const reader_messages quiet_messages = {"", "", "", "", ""};

// The file as it is on disk, read into `old_image` with the program's own
// reader: the image in memory is lent out meanwhile. False when the file
// cannot be read (then everything in memory is new).
template <typename Config>
bool read_from_disk(Config& global, Config* old_image, bool (*read)(const reader_messages&), void (*release)()) {
    const uint16_t saved_node_num = last_read_node_num;
    std::swap(global, *old_image);  // the image in memory waits in old_image
    const bool ok = read(quiet_messages);
    if (!ok) release();
    std::swap(global, *old_image);  // back; old_image holds the file
    last_read_node_num = saved_node_num;
    return ok;
}

// Frees an image that is not the program's own with the program's routine.
template <typename Config>
void free_other(Config& global, Config& image, void (*release)()) {
    std::swap(global, image);
    release();
    std::swap(global, image);
}

template <typename Config>
void compare_file(const char* name, Config& global, file_walk<Config> walk, bool (*read)(const reader_messages&),
                 void (*release)(), std::vector<std::string>* lines) {
    Config old_image{};
    const bool on_disk = read_from_disk(global, &old_image, read, release);
    const change_list changes = diff_configs(walk, old_image, global);
    free_other(global, old_image, release);
    if (!on_disk) {
        lines->push_back(std::string(name) + ": cannot be read; all of it will be written");
        return;
    }
    if (changes.empty()) return;
    lines->push_back(std::string(name) + ":");
    for (const std::string& c : changes) lines->push_back("  " + c);
}

void free_node_image() { list_free(node_cfg.results); }

// The review window: the lines, scrollable; ESC closes it.
void show_review() {
    std::vector<std::string> lines = pending_changes();
    if (lines.empty()) lines.push_back("Nothing differs from the files on disk.");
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

std::vector<std::string> pending_changes() {
    std::vector<std::string> lines;
    if (review_files & REVIEW_MAIN) compare_file("MAIN.CNF", main_cfg, walk_main, read_main_cnf, free_main_cfg, &lines);
    if (review_files & REVIEW_MSGS) compare_file("MSGS.CNF", msgs_cfg, walk_msgs, read_msgs_cnf, free_msgs_cfg, &lines);
    if (review_files & REVIEW_FILE) compare_file("FILE.CNF", file_cfg, walk_file, read_file_cnf, free_file_cfg, &lines);
    if (review_files & REVIEW_XTRN) compare_file("XTRN.CNF", xtrn_cfg, walk_xtrn, read_xtrn_cnf, free_xtrn_cfg, &lines);
    if (review_files & REVIEW_CHAT) compare_file("CHAT.CNF", chat_cfg, walk_chat, read_chat_cnf, free_chat_cfg, &lines);
    if (node_cfg.node_num != 0) {
        // The node's file is in the directory its number names.
        char saved_node_dir[sizeof current_node_dir];
        std::memcpy(saved_node_dir, current_node_dir, sizeof saved_node_dir);
        if (main_cfg.node_dirs.count >= node_cfg.node_num)
            set_field(current_node_dir, main_cfg.node_dirs[node_cfg.node_num - 1u]->path);
        compare_file("NODE.CNF", node_cfg, walk_node, read_node_cnf, free_node_image, &lines);
        std::memcpy(current_node_dir, saved_node_dir, sizeof saved_node_dir);
    }
    return lines;
}

int ask_save_changes(int mode) {
    static const char* const answers[] = {"Yes", "No", ""};
    int cur = 0;
    for (;;) {
        const int answer = list_menu(mode | UI_ALLOW_REVIEW, 0, 0, 0, &cur, nullptr, "Save Changes", answers);
        if (answer >= 0 && (answer & RET_ACTION_MASK) == RET_REVIEW) {
            show_review();
            continue;
        }
        return answer == 0 || answer == 1 ? answer : -1;
    }
}
