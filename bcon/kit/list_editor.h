// SPDX-License-Identifier: MIT
// One list editor for every list of records: Enter edits the record under
// the highlight, Ins inserts (at the highlight, or appends on the blank last
// line) while the list is below its limit, Del deletes, F5 copies the record
// into the list's clipboard and F6 pastes the clipboard over the record.
// After an insert or a delete the list's hooks re-point every reference by
// index that names a record behind the place that changed, so that no
// reference silently names another record.
//
//     list_editor shells{.title = "Command Shells", .mode = UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED,
//                        .width = 45, .cur = &shell_list_cur, .key = help("BCON", 40), .append_line = true};
//     bind_records(shells, main_cfg.shells, shell_clipboard);
//     shells.line = [](int i) { return format_text("%-25s", main_cfg.shells[i]->name); };
//     shells.insert = insert_shell;       // asks name and code, puts the record in
//     shells.after_insert = ...;          // re-point new_shell
//     run_list(shells);
#pragma once

#include <cstdarg>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bcon/kit/kit.h"
#include "cnf/cnf_io.h"

struct list_editor {
    std::string title{};
    int mode = UI_STAY_OPEN;  // window flags; the edit keys are added while they apply
    int left = 0, top = 0, width = 0;
    int* cur = nullptr;
    int* bar = nullptr;
    help_key key{};
    int level = -1;  // window level of the list; -1 leaves window_level as it is
    int limit = LIST_MENU_MAX_ITEMS;
    // Del and F5 are offered from this many records on (a list that must
    // always keep one record offers them from 2).
    int delete_from = 1;
    int copy_from = 1;
    bool append_line = false;  // a blank line after the last record; Ins there appends
    // Besides limit: true while the list takes no inserts for a reason of its
    // own. A list that shows part of a larger list (a group's sub-boards, a
    // section's programs) is full when the larger list is. Null: only limit
    // counts.
    std::function<bool()> full{};

    std::function<int()> count{};
    std::function<std::string(int)> line{};
    // Enter on a record.
    std::function<void(int)> edit{};
    // Ins: make a record at index at (0..count). Returns the index the new
    // record got (a list may always append), or -1 when nothing was inserted.
    // Null: the list takes no inserts.
    std::function<int(int at)> insert{};
    // Del: take the record out; null: the list takes no deletes.
    std::function<void(int)> remove{};
    // F5 / F6; null: no clipboard.
    std::function<void(int)> copy{};
    std::function<void(int)> paste{};
    std::function<bool()> clipboard_full{};
    // Called after a record was inserted at index at / removed from index at,
    // to re-point the references by index to the records that moved.
    std::function<void(int at)> after_insert{};
    std::function<void(int at)> after_remove{};
    // ESC: true leaves the list (null: always).
    std::function<bool()> leave{};
    // Del: asked before the record at index is removed (a record that takes
    // others with it); false keeps it. Null: Del removes at once.
    std::function<bool(int)> confirm_remove{};
};

// Runs the list until it is left.
void run_list(const list_editor& list);

// The list_menu flags the list opens with now.
int list_mode(const list_editor& list);

// Insert a zero-filled record at index at of a configuration list. A failed
// allocation is reported in the error box (module: the editor; what: the
// object the box names) and gives null.
void report_no_room(const char* module, int line, const char* what, unsigned long count);
template <typename T>
T* insert_record(counted_list<T>& records, int at, const char* module, const char* what = "") {
    T* record = list_insert(records, static_cast<size_t>(at));
    if (!record) report_no_room(module, __LINE__, what, records.count + 1UL);
    return record;
}

// Insert a zero-filled record holding a name and an internal code (as
// ask_name_and_code gives them) at index at and mark the change. Null when
// the allocation failed (reported).
template <typename T>
T* insert_named_record(counted_list<T>& records, int at, const char* module, const char* name, const char* code) {
    T* record = insert_record(records, at, module);
    if (!record) return nullptr;
    set_field(record->name, name);
    set_field(record->code, code);
    changes = 1;
    return record;
}

// Insert of a record named by a long and a short name (a message group, a
// file library): the long name starts from proposal, the short one from the
// long one; each field with its help key, saved under and centred. An empty
// field or ESC cancels with nothing marked. Returns at, or -1.
template <typename T>
int insert_long_short_named(counted_list<T>& records, int at, const char* module, const char* what,
                            const char* proposal, const char* long_prompt, help_key long_key,
                            const char* short_prompt, help_key short_key) {
    changes_guard guard;
    char long_name[sizeof(T::long_name)];
    char short_name[sizeof(T::short_name)];
    set_field(long_name, proposal);
    if (!ask_new_name(long_prompt, long_name, int(sizeof long_name - 1), long_key)) return -1;
    set_field(short_name, long_name);
    if (!ask_new_name(short_prompt, short_name, int(sizeof short_name - 1), short_key)) return -1;
    T* record = insert_record(records, at, module, what);
    if (!record) return -1;
    set_field(record->long_name, long_name);
    set_field(record->short_name, short_name);
    guard.keep();
    changes = 1;
    return at;
}

// Count, remove, copy and paste of a list that shows every record of a
// configuration list in order. The clipboard is full while filled says so.
template <typename T, typename Filled>
void bind_records(list_editor& list, counted_list<T>& records, T& clipboard, Filled filled) {
    list.count = [&records] { return int(records.count); };
    list.remove = [&records](int i) {
        list_remove(records, static_cast<size_t>(i));
        changes = 1;
    };
    list.copy = [&records, &clipboard](int i) { clipboard = *records[size_t(i)]; };
    list.paste = [&records, &clipboard](int i) {
        *records[size_t(i)] = clipboard;
        changes = 1;
    };
    list.clipboard_full = [&clipboard, filled] { return bool(filled(clipboard)); };
}

// Count, remove, copy and paste of a list that shows the records of one owner
// (a section's programs, an action set's chat actions) out of a configuration
// list holding those of every owner; owner_field names a record's owner. The
// lines are the owner's records in list order. The list is full when the whole
// configuration list holds `limit` records. A pasted record joins this owner.
// Returns the index in records that a line stands for: the blank line after
// the last (line count()) stands for the end of the whole list.
template <typename T, typename Owner, typename Filled>
std::function<int(int line)> bind_members(list_editor& list, counted_list<T>& records, Owner T::*owner_field,
                                          int owner, T& clipboard, Filled filled) {
    auto lines = std::make_shared<std::vector<int>>();
    list.count = [&records, owner_field, owner, lines] {
        lines->clear();
        for (int i = 0; i < int(records.count); ++i)
            if (int(records[size_t(i)]->*owner_field) == owner) lines->push_back(i);
        return int(lines->size());
    };
    auto record_at = [&records, lines](int line) {
        return line >= 0 && line < int(lines->size()) ? (*lines)[size_t(line)] : int(records.count);
    };
    list.full = [&records, limit = list.limit] { return records.count >= limit; };
    list.remove = [&records, record_at](int line) {
        list_remove(records, size_t(record_at(line)));
        changes = 1;
    };
    list.copy = [&records, &clipboard, record_at](int line) { clipboard = *records[size_t(record_at(line))]; };
    list.paste = [&records, &clipboard, record_at, owner_field, owner](int line) {
        T& record = *records[size_t(record_at(line))];
        record = clipboard;
        record.*owner_field = static_cast<Owner>(owner);
        changes = 1;
    };
    list.clipboard_full = [&clipboard, filled] { return bool(filled(clipboard)); };
    return record_at;
}

// Re-pointing a reference by index (a record's group, the shell new users
// get, ...) after the list it points into changed; old_count is the number
// of records before the change. An index that named no record (a damaged
// file) is left alone, so that it never comes to name one by accident.
//
// After an insert at `at`: the reference follows its record.
template <typename Index>
void follow_insert(Index& index, int at, int old_count) {
    if (int(index) >= at && int(index) < old_count) index = static_cast<Index>(index + 1);
}
// The same for a reference that may name no record (a file written
// elsewhere): one standing just past the end moves on with the count, so
// the record appended at its index does not take it in. Higher ones stay
// stray too, as the count only ever reaches them one at a time.
template <typename Index>
void follow_insert_keeping_stray(Index& index, int at, int old_count) {
    if (int(index) == old_count && int(index) + 1 <= int(std::numeric_limits<Index>::max()))
        index = static_cast<Index>(index + 1);
    else
        follow_insert(index, at, old_count);
}
// After the record at `at` was removed: the reference follows its record;
// false when it named the removed record (left unchanged for the caller).
template <typename Index>
bool follow_remove(Index& index, int at, int old_count) {
    if (int(index) == at) return false;
    if (int(index) > at && int(index) < old_count) index = static_cast<Index>(index - 1);
    return true;
}
