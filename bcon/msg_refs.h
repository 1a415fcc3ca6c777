// SPDX-License-Identifier: MIT
// References by index inside the MSGS.CNF image, and how they follow the
// records when groups or sub-boards are inserted or removed: a sub-board
// names its group by index, a QWK hub entry names its sub-board by index.
// Every editor that inserts, removes or pastes groups or sub-boards calls
// these right after the change, so that no reference silently names a
// different record or none.
#pragma once

#include <cstdint>

#include "cnf/msgs_cnf.h"

// A sub-board was inserted at index at of cfg.subs: hub entries naming a
// sub-board at or behind it move up with it, and entries naming none stay
// naming none.
void subs_inserted(msgs_config& cfg, int at);
// The sub-board at index at was removed: hub entries naming it become
// QWK_HUB_SUB_NONE (dropped at the next reading), those behind it move down.
void subs_removed(msgs_config& cfg, int at);

// A group was inserted at index at of cfg.groups: sub-boards of that group
// and the later ones follow their groups, and sub-boards of no group stay
// of none.
void groups_inserted(msgs_config& cfg, int at);
// The group at index at was removed (its sub-boards already were): the
// sub-boards of later groups follow their groups.
void groups_removed(msgs_config& cfg, int at);

// Take every sub-board of group g out of cfg.subs in one pass, re-pointing
// the hub entries as one removal after the other would. Returns the number
// removed.
int remove_group_subs(msgs_config& cfg, int g);

// The smallest pointer-file slot that no sub-board uses.
uint16_t free_ptr_index(const msgs_config& cfg);
