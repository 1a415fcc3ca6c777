// SPDX-License-Identifier: MIT
// CHAT.CNF: artificial gurus, chat action sets and actions, multinode chat
// channels and external sysop chat pagers, held in chat_cfg.
#pragma once

#include <cstdint>

#include "cnf/cnf_io.h"

// chat_channel.flags
enum : uint32_t {
    CHAN_PASSWORD = 0x01,
    CHAN_GURU_JOINS = 0x02,
};

struct chat_guru {
    char name[26];
    char code[9];
    char access_req[41];
};

struct chat_action_set {
    char name[26];
};

struct chat_action {
    uint16_t action_set;
    char cmd[10];
    char output[66];
};

struct chat_channel {
    uint16_t action_set;
    char name[26];
    char code[9];
    char access_req[41];
    uint32_t cost;
    uint16_t guru;
    uint32_t flags;
};

struct sysop_pager {
    char cmd[64];
    char access_req[41];
    uint32_t flags;  // XTRN_INTERCEPT_IO
};

struct chat_config {
    counted_list<chat_guru> gurus;
    counted_list<chat_action_set> action_sets;
    counted_list<chat_action> chat_actions;
    counted_list<chat_channel> channels;
    counted_list<sysop_pager> pagers;
};

extern chat_config chat_cfg;

// File record sizes.
constexpr unsigned CHAT_GURU_SIZE = 92;
constexpr unsigned CHAT_ACTION_SET_SIZE = 26;
constexpr unsigned CHAT_ACTION_SIZE = 94;
constexpr unsigned CHAT_CHANNEL_SIZE = 104;
constexpr unsigned CHAT_PAGER_SIZE = 125;

bool read_chat_cnf(const reader_messages& messages);
bool write_chat_cnf();
void free_chat_cfg();

// The bytes the writer stores for c (the part of the writer that touches no
// file).
cnf_image chat_cnf_image(const chat_config& c);
