// SPDX-License-Identifier: MIT
// References by index inside the MSGS.CNF image.
#include "bcon/msg_refs.h"

#include <cstdlib>
#include <vector>

#include "bcon/kit/list_editor.h"

void subs_inserted(msgs_config& cfg, int at) {
    const int old_count = cfg.subs.count - 1;
    for (qwk_hub* hub : cfg.qwk_hubs)
        for (qwk_hub_sub* entry : hub->subs) {
            // An entry that named no sub-board (a damaged file) moves up as
            // well: left as it was, one naming the old count would come to
            // name a sub-board appended at the end. 0xFFFF (none) and 0xFFFE
            // stay, far above any count.
            if (entry->sub >= old_count && entry->sub < QWK_HUB_SUB_NONE - 1) ++entry->sub;
            else follow_insert(entry->sub, at, old_count);
        }
}

void subs_removed(msgs_config& cfg, int at) {
    const int old_count = cfg.subs.count + 1;
    for (qwk_hub* hub : cfg.qwk_hubs)
        for (qwk_hub_sub* entry : hub->subs)
            if (!follow_remove(entry->sub, at, old_count)) entry->sub = QWK_HUB_SUB_NONE;
}

void groups_inserted(msgs_config& cfg, int at) {
    const int old_count = cfg.groups.count - 1;
    for (subboard* sub : cfg.subs) {
        // A sub-board of no group (a damaged file) moves up as well, so that
        // it never comes to belong to a group appended at the end.
        if (sub->group >= old_count && sub->group < UINT16_MAX) ++sub->group;
        else follow_insert(sub->group, at, old_count);
    }
}

void groups_removed(msgs_config& cfg, int at) {
    const int old_count = cfg.groups.count + 1;
    for (subboard* sub : cfg.subs) follow_remove(sub->group, at, old_count);
}

int remove_group_subs(msgs_config& cfg, int g) {
    const int old_count = cfg.subs.count;
    // new_index[i]: where sub-board i ends up, -1 when it goes.
    std::vector<int> new_index(size_t(old_count), -1);
    int kept = 0;
    for (int i = 0; i < old_count; ++i) {
        subboard* sub = cfg.subs[size_t(i)];
        if (sub->group == g) {
            list_release(cfg.subs, sub);
            continue;
        }
        new_index[size_t(i)] = kept;
        cfg.subs.items[kept++] = sub;
    }
    cfg.subs.count = static_cast<uint16_t>(kept);
    for (qwk_hub* hub : cfg.qwk_hubs)
        for (qwk_hub_sub* entry : hub->subs) {
            if (entry->sub >= old_count) continue;  // named no sub-board before either
            const int moved = new_index[entry->sub];
            entry->sub = moved < 0 ? QWK_HUB_SUB_NONE : static_cast<uint16_t>(moved);
        }
    return old_count - kept;
}

uint16_t free_ptr_index(const msgs_config& cfg) {
    // Among count+1 numbers one is always free.
    std::vector<bool> used(size_t(cfg.subs.count) + 1, false);
    for (const subboard* sub : cfg.subs)
        if (sub->ptr_index < used.size()) used[sub->ptr_index] = true;
    uint16_t n = 0;
    while (used[n]) ++n;
    return n;
}
