// SPDX-License-Identifier: MIT
// The four editors of "Chat Features": "Artificial Gurus", "Chat Action
// Sets" with the chat actions of each set, "Multinode Chat Channels" and
// "External Sysop Chat Pagers".
// Reports as module "BCONCHAT" (help keys and error boxes; texts in
// bcon/help/bconchat.hlp).
#include "bcon/chat_features.h"

#include <string>
#include <vector>

#include "bcon/kit/kit.h"
#include "bcon/kit/list_editor.h"
#include "bcon/kit/menu_table.h"
#include "bcon/kit/requirement.h"
#include "cnf/cnf_io.h"
#include "cnf/field_walk.h"  // INDEX_NAMES_NONE
#include "cnf/xtrn_cnf.h"
#include "uifc/input_field.h"

chat_guru guru_clipboard = {};
chat_action_set action_set_clipboard = {};
chat_action chat_action_clipboard = {};
chat_channel channel_clipboard = {};
sysop_pager pager_clipboard = {};

namespace {

// Each list reopens where it was left, and so does each record menu but the
// pager's.
int gurus_cur = 0, gurus_bar = 0, guru_menu_cur = 0;
int sets_cur = 0, sets_bar = 0, set_menu_cur = 0;
int actions_cur = 0, actions_bar = 0;
int channels_cur = 0, channels_bar = 0, channel_menu_cur = 0;
int pagers_cur = 0, pagers_bar = 0;

// The four main lists open at the lower right corner.
list_editor chat_list(const char* title, int* cur, int* bar, help_key key) {
    return {.title = title,
            .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
            .width = 45,
            .cur = cur,
            .bar = bar,
            .key = key,
            .level = 0,
            .append_line = true};
}

// A record menu in the middle of the screen.
menu_spec record_menu(std::function<std::string()> title, int* cur, help_key key) {
    return {.make_title = std::move(title),
            .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y,
            .width = 60,
            .cur = cur,
            .label_width = 27,
            .key = key,
            .level = 1,
            .field_mode = CENTERED_SAVED};
}

// The name of record `index` of list, or nothing when the index names no
// record (no records, or a damaged file).
template <typename T>
std::string name_at(const counted_list<T>& list, uint16_t index) {
    return index < list.count ? std::string(list[index]->name) : std::string();
}

// "Available Chat Gurus" / "Available Chat Action Sets": the choice becomes
// the channel's index; ESC changes nothing.
template <typename T>
menu_row pick_record(const char* label, uint16_t& index, const counted_list<T>& list, const char* title,
                     help_key key) {
    return {label, [&index, &list] { return name_at(list, index); },
            [&index, &list, title] {
                std::vector<const char*> names;
                for (const T* record : list) names.push_back(record->name);
                const int chosen =
                    choose_from(title, names.data(), int(names.size()), 0, UI_SAVE_UNDER | UI_RIGHT_ALIGN, 25);
                if (chosen < 0 || chosen == index) return;
                index = static_cast<uint16_t>(chosen);
                changes = 1;
            },
            key, {}};
}

// The channels, and the channel held for Put Item, name their guru and
// action set by index.
template <typename Fn>
void each_channel(Fn fn) {
    for (chat_channel* channel : chat_cfg.channels) fn(*channel);
    if (channel_clipboard.name[0]) fn(channel_clipboard);
}

// A channel's guru or action set that names no record holds
// INDEX_NAMES_NONE (65535), which every tool of the suite takes as "none"
// and no record can come to be named by (a list holds at most 500). When a
// guru or action set is inserted or deleted, a reference to the deleted
// record, or one that already named none in another way (0 while the list
// was empty, a value left by an older version), becomes that value; the
// others follow their record.
template <typename Index>
void channel_ref_inserted(Index& index, int at, int old_count) {
    if (int(index) >= old_count)
        index = INDEX_NAMES_NONE;
    else
        follow_insert(index, at, old_count);
}
template <typename Index>
void channel_ref_removed(Index& index, int at, int old_count) {
    if (int(index) >= old_count || !follow_remove(index, at, old_count)) index = INDEX_NAMES_NONE;
}

// ---- Artificial Gurus -------------------------------------------------------------------

int insert_guru(int at) {
    char name[sizeof(chat_guru::name)] = "";
    char code[sizeof(chat_guru::code)];
    if (!ask_name_and_code("Guru Name", name, sizeof name - 1, 0, help("BCONCHAT", 2), "Internal Code", code,
                           help("BCONCHAT", 3)))
        return -1;
    return insert_named_record(chat_cfg.gurus, at, "BCONCHAT", name, code) ? at : -1;
}

void edit_guru(chat_guru& guru) {
    run_menu(record_menu([&] { return std::string(guru.name); }, &guru_menu_cur, help("BCONCHAT", 4)),
             {
                 text("Guru Name", guru.name, help("BCONCHAT", 2), {.not_empty = true}),
                 {"Guru Internal Code", [&] { return std::string(guru.code); },
                  [&] { edit_code("Guru Internal Code", guru.code); }, help("BCONCHAT", 5), {}},
                 requirement("Access Requirements", guru.access_req, [&] { return std::string(guru.name); }, 40),
             });
}

// ---- Chat Action Sets and their actions ------------------------------------------------

int insert_action_set(int at) {
    char name[sizeof(chat_action_set::name)] = "";
    set_help("BCONCHAT", 7);
    changes_guard guard;
    if (input_field(CENTERED_SAVED, 0, 0, "Chat Action Set Name", name, sizeof name - 1, 0) < 1) return -1;
    chat_action_set* set = insert_record(chat_cfg.action_sets, at, "BCONCHAT");
    if (!set) return -1;
    set_field(set->name, name);
    guard.keep();
    changes = 1;
    return at;
}

// Channels (and the copied channel) and chat actions keep naming the same
// set after an insert; an action or channel of no set (a deleted set's, or
// from a file written elsewhere) must not come to belong to the set appended
// at its index. The actions of a deleted set go with it (asked first); a
// channel that used it names no set.
void action_set_inserted(int at) {
    const int old_count = chat_cfg.action_sets.count - 1;
    for (chat_action* action : chat_cfg.chat_actions) follow_insert_keeping_stray(action->action_set, at, old_count);
    each_channel([&](chat_channel& channel) { channel_ref_inserted(channel.action_set, at, old_count); });
}

// Del on a set that has chat actions asks first, as they go with it.
bool confirm_set_removal(int at) {
    int actions = 0;
    for (const chat_action* action : chat_cfg.chat_actions)
        if (action->action_set == at) ++actions;
    if (actions == 0) return true;
    const std::string question = format_text("Delete the set and its %d chat action%s?", actions,
                                             actions == 1 ? "" : "s");
    set_help("BCONCHAT", 6);
    return ask_yes_no(question.c_str(), 1) == 0;
}

void action_set_removed(int at) {
    const int old_count = chat_cfg.action_sets.count + 1;
    for (int i = int(chat_cfg.chat_actions.count) - 1; i >= 0; --i)
        if (!follow_remove(chat_cfg.chat_actions[size_t(i)]->action_set, at, old_count))
            list_remove(chat_cfg.chat_actions, size_t(i));
    each_channel([&](chat_channel& channel) { channel_ref_removed(channel.action_set, at, old_count); });
}

void edit_action_set(int index) {
    chat_action_set& set = *chat_cfg.action_sets[size_t(index)];
    run_menu(record_menu([&] { return std::string(set.name) + " Chat Action Set"; }, &set_menu_cur,
                         help("BCONCHAT", 8)),
             {
                 text("Action Set Name", set.name, help("BCONCHAT", 9), {.not_empty = true}),
                 submenu("Configure Chat Actions...", [index] { edit_chat_actions(index); }),
             });
}

int insert_chat_action(int at, int set) {
    changes_guard guard;
    char cmd[sizeof(chat_action::cmd)] = "";
    char output[sizeof(chat_action::output)] = "";
    set_help("BCONCHAT", 11);
    if (input_field(CENTERED_SAVED, 0, 0, "Action Command", cmd, sizeof cmd - 1, FIELD_UPPER) < 1) return -1;
    set_help("BCONCHAT", 12);
    if (input_field(CENTERED_SAVED, 0, 0, "", output, sizeof output - 1, FIELD_CTRL_A) < 1) return -1;
    chat_action* action = insert_record(chat_cfg.chat_actions, at, "BCONCHAT");
    if (!action) return -1;
    set_field(action->cmd, cmd);
    set_field(action->output, output);
    action->action_set = static_cast<uint16_t>(set);
    guard.keep();
    changes = 1;
    return at;
}

// Enter: the command, then the text; an emptied command is put back and
// ends the edit, an emptied text is put back.
void edit_chat_action(chat_action& action) {
    set_help("BCONCHAT", 13);
    if (!edit_not_empty(CENTERED_SAVED, "Chat Action Command", action.cmd, sizeof action.cmd,
                        sizeof action.cmd - 1, FIELD_UPPER | FIELD_EDIT))
        return;
    set_help("BCONCHAT", 12);
    edit_not_empty(CENTERED_SAVED, "", action.output, sizeof action.output, sizeof action.output - 1,
                   FIELD_EDIT | FIELD_CTRL_A);
}

// ---- Multinode Chat Channels ------------------------------------------------------------

int insert_channel(int at) {
    char name[sizeof(chat_channel::name)] = "Open";
    char code[sizeof(chat_channel::code)];
    if (!ask_name_and_code("Chat Channel Name", name, sizeof name - 1, FIELD_EDIT, help("BCONCHAT", 15),
                           "Internal Code", code, help("BCONCHAT", 16)))
        return -1;
    return insert_named_record(chat_cfg.channels, at, "BCONCHAT", name, code) ? at : -1;
}

void edit_channel(chat_channel& channel) {
    run_menu(record_menu([&] { return std::string(channel.name) + " Chat Channel"; }, &channel_menu_cur,
                         help("BCONCHAT", 17)),
             {
                 text("Name", channel.name, help("BCONCHAT", 15), {.prompt = "Chat Channel Name", .not_empty = true}),
                 {"Internal Code", [&] { return std::string(channel.code); },
                  [&] { edit_code("Internal Code", channel.code); }, help("BCONCHAT", 16), {}},
                 number("Cost in Credits", channel.cost, help("BCONCHAT", 18),
                        {.prompt = "Cost to Join (in Credits)", .field = "CHAT.CNF channels/cost"}),
                 requirement("Access Requirements", channel.access_req,
                             [&] { return std::string(channel.name) + " Chat Channel"; }, 40),
                 yes_no("Password Protection", channel.flags, CHAN_PASSWORD, help("BCONCHAT", 19),
                        {.question = "Allow Channel to be Password Protected", .first = 1}),
                 yes_no("Guru Joins When Empty", channel.flags, CHAN_GURU_JOINS, help("BCONCHAT", 20),
                        {.question = "Guru Joins This Channel When Empty", .first = 1}),
                 pick_record("Channel Guru", channel.guru, chat_cfg.gurus, "Available Chat Gurus",
                             help("BCONCHAT", 21)),
                 pick_record("Channel Action Set", channel.action_set, chat_cfg.action_sets,
                             "Available Chat Action Sets", help("BCONCHAT", 22)),
             });
}

// ---- External Sysop Chat Pagers ---------------------------------------------------------

int insert_pager(int at) {
    char cmd[sizeof(sysop_pager::cmd)] = "%!tone +chatpage.ton";
    set_help("BCONCHAT", 24);
    changes_guard guard;
    if (input_field(CENTERED_SAVED, 0, 0, "Command Line", cmd, 50, FIELD_EDIT) < 1) return -1;
    sysop_pager* pager = insert_record(chat_cfg.pagers, at, "BCONCHAT");
    if (!pager) return -1;
    set_field(pager->cmd, cmd);
    guard.keep();
    changes = 1;
    return at;
}

// "Sysop Chat Pager #<n>", counted from 1; opens on its first item each time.
void edit_pager(int index) {
    sysop_pager& pager = *chat_cfg.pagers[size_t(index)];
    const std::string title = format_text("Sysop Chat Pager #%d", index + 1);
    int cur = 0;
    run_menu(record_menu([title] { return title; }, &cur, help("BCONCHAT", 25)),
             {
                 text("Command Line", pager.cmd, help("BCONCHAT", 24), {.shown = 40, .max = 50, .not_empty = true}),
                 requirement("Access Requirements", pager.access_req, [title] { return title; }, 40),
                 yes_no("Intercept I/O Interrupts", pager.flags, XTRN_INTERCEPT_IO, help("BCONCHAT", 26),
                        {.first = 1}),
             });
}

}  // namespace

void edit_gurus() {
    list_editor gurus = chat_list("Artificial Gurus", &gurus_cur, &gurus_bar, help("BCONCHAT", 1));
    bind_records(gurus, chat_cfg.gurus, guru_clipboard, [](const chat_guru& g) { return g.name[0] != 0; });
    gurus.line = [](int i) { return format_text("%-25s", chat_cfg.gurus[size_t(i)]->name); };
    gurus.insert = insert_guru;
    gurus.edit = [](int i) { edit_guru(*chat_cfg.gurus[size_t(i)]); };
    // Channels (and the copied channel) keep their guru; a channel whose guru
    // is deleted names none, and keeps naming none after later inserts.
    gurus.after_insert = [](int at) {
        each_channel([at](chat_channel& channel) { channel_ref_inserted(channel.guru, at, chat_cfg.gurus.count - 1); });
    };
    gurus.after_remove = [](int at) {
        each_channel([at](chat_channel& channel) { channel_ref_removed(channel.guru, at, chat_cfg.gurus.count + 1); });
    };
    run_list(gurus);
}

void edit_action_sets() {
    list_editor sets = chat_list("Chat Action Sets", &sets_cur, &sets_bar, help("BCONCHAT", 6));
    bind_records(sets, chat_cfg.action_sets, action_set_clipboard,
                 [](const chat_action_set& s) { return s.name[0] != 0; });
    sets.line = [](int i) { return format_text("%-25s", chat_cfg.action_sets[size_t(i)]->name); };
    sets.insert = insert_action_set;
    sets.edit = edit_action_set;
    sets.after_insert = action_set_inserted;
    sets.after_remove = action_set_removed;
    sets.confirm_remove = confirm_set_removal;
    run_list(sets);
}

void edit_chat_actions(int set) {
    list_editor actions{.title = std::string(chat_cfg.action_sets[size_t(set)]->name) + " Chat Actions",
                        .mode = UI_SAVE_UNDER | UI_STAY_OPEN,
                        .width = 70,
                        .cur = &actions_cur,
                        .bar = &actions_bar,
                        .key = help("BCONCHAT", 10),
                        .level = 2,
                        .append_line = true};
    auto action_at = bind_members(actions, chat_cfg.chat_actions, &chat_action::action_set, set,
                                  chat_action_clipboard, [](const chat_action& a) { return a.cmd[0] != 0; });
    actions.line = [action_at](int i) {
        const chat_action& action = *chat_cfg.chat_actions[size_t(action_at(i))];
        return format_text("%-*.*s %s", 9, 9, action.cmd, action.output);
    };
    actions.insert = [action_at, set](int line) { return insert_chat_action(action_at(line), set); };
    actions.edit = [action_at](int i) { edit_chat_action(*chat_cfg.chat_actions[size_t(action_at(i))]); };
    run_list(actions);
}

void edit_channels() {
    list_editor channels =
        chat_list("Multinode Chat Channels", &channels_cur, &channels_bar, help("BCONCHAT", 14));
    bind_records(channels, chat_cfg.channels, channel_clipboard, [](const chat_channel& c) { return c.name[0] != 0; });
    channels.line = [](int i) { return format_text("%-25s", chat_cfg.channels[size_t(i)]->name); };
    channels.insert = insert_channel;
    channels.edit = [](int i) { edit_channel(*chat_cfg.channels[size_t(i)]); };
    run_list(channels);
}

void edit_pagers() {
    list_editor pagers = chat_list("External Sysop Chat Pagers", &pagers_cur, &pagers_bar, help("BCONCHAT", 23));
    bind_records(pagers, chat_cfg.pagers, pager_clipboard, [](const sysop_pager& p) { return p.cmd[0] != 0; });
    pagers.line = [](int i) {
        const sysop_pager& pager = *chat_cfg.pagers[size_t(i)];
        return format_text("%-40.40s %.20s", pager.cmd, pager.access_req);
    };
    pagers.insert = insert_pager;
    pagers.edit = edit_pager;
    run_list(pagers);
}
