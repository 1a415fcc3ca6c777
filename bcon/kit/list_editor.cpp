// SPDX-License-Identifier: MIT
// The list editor of list_editor.h.
#include "bcon/kit/list_editor.h"

#include <cstdio>

namespace {

// A list without a count hook counts as empty, so Del, F5 and F6 are never offered and Enter finds
// no record.
int record_count(const list_editor& list) { return list.count ? list.count() : 0; }

// The clipboard counts only when the list can also paste, so a list with copy but no paste never
// offers F6.
bool has_clipboard(const list_editor& list) {
    return list.paste && list.clipboard_full && list.clipboard_full();
}

// At most LIST_MENU_MAX_ITEMS lines are filled; records beyond that are not shown.
void fill_lines(const list_editor& list, int count) {
    const int shown = count < LIST_MENU_MAX_ITEMS ? count : LIST_MENU_MAX_ITEMS;
    for (int i = 0; i < shown; ++i) set_line(i, "%s", list.line(i).c_str());
    end_list(shown);
}

// Ins needs an insert hook, room under limit and no veto from full. For example, a limit of 500
// with 500 records offers no Ins.
bool takes_inserts(const list_editor& list, int count) {
    return list.insert && count < list.limit && !(list.full && list.full());
}

void insert_at(const list_editor& list, int index, int count) {
    if (!takes_inserts(list, count)) return;
    const int at = index > count ? count : index;
    const int made = list.insert(at);
    if (made >= 0 && list.after_insert) list.after_insert(made);
}

// When confirm_remove refuses, the hooks after it never run, so after_remove only follows a real
// removal.
void remove_at(const list_editor& list, int index) {
    if (list.confirm_remove && !list.confirm_remove(index)) return;
    list.remove(index);
    if (list.after_remove) list.after_remove(index);
}

}  // namespace

void report_no_room(const char* module, int line, const char* what, unsigned long count) {
    error_report(line, module, ERR_ALLOC, what, count);
}

// The flags are worked out from the current count on every pass. For example, delete_from 2 with
// one record gives no UI_ALLOW_DELETE.
int list_mode(const list_editor& list) {
    const int count = record_count(list);
    int mode = list.mode;
    if (count > 0 && count >= list.delete_from && list.remove) mode |= UI_ALLOW_DELETE;
    if (count > 0 && count >= list.copy_from && list.copy) mode |= UI_ALLOW_GET;
    if (takes_inserts(list, count)) {
        mode |= UI_ALLOW_INSERT | UI_INACTIVE_ON_INSERT;
        if (list.append_line) mode |= UI_APPEND_LINE;
    }
    if (has_clipboard(list)) mode |= UI_ALLOW_PUT;
    return mode;
}

void run_list(const list_editor& list) {
    int own_cur = 0;
    int* cur = list.cur ? list.cur : &own_cur;
    for (;;) {
        const int count = record_count(list);
        fill_lines(list, count);
        if (list.level >= 0) window_level = static_cast<uint8_t>(list.level);
        use_help(list.key);
        const int result = list_menu(list_mode(list), list.left, list.top, list.width, cur, list.bar,
                                     list.title.c_str(), opt_list);
        // -1 is ESC; a leave hook that says false keeps the list open and it is drawn again.
        if (result == -1) {
            if (!list.leave || list.leave()) return;
            continue;
        }
        const int index = result & RET_INDEX_MASK;
        // The blank append line has index count, so Enter, Del, F5 and F6 there do nothing.
        const bool on_record = index < count;
        // A list that saved the screen under it holds the slot of its level:
        // what its keys open goes one level higher.
        window_level_scope level((list.mode & UI_SAVE_UNDER) ? window_level_above() : window_level);
        switch (result & RET_ACTION_MASK) {
        case RET_INSERT:
            insert_at(list, index, count);
            break;
        case RET_DELETE:
            if (on_record && list.remove && count >= list.delete_from) remove_at(list, index);
            break;
        case RET_GET:
            if (on_record && list.copy && count >= list.copy_from) list.copy(index);
            break;
        case RET_PUT:
            if (on_record && has_clipboard(list)) list.paste(index);
            break;
        default:
            if (on_record && list.edit) list.edit(index);
            break;
        }
    }
}
