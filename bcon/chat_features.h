// SPDX-License-Identifier: MIT
// The chat features of CHAT.CNF: artificial gurus, chat action sets with
// their chat actions, multinode chat channels and external sysop chat pagers.
// Each editor changes chat_cfg in memory; the Chat Features menu saves it.
#pragma once

#include "cnf/chat_cnf.h"

// "Artificial Gurus".
void edit_gurus();
// "Chat Action Sets", each with its chat actions.
void edit_action_sets();
// The chat actions of action set `set` (an index into chat_cfg.action_sets).
void edit_chat_actions(int set);
// "Multinode Chat Channels".
void edit_channels();
// "External Sysop Chat Pagers".
void edit_pagers();

// The records held by Get Item for Put Item, one per kind; zero at start and
// kept for the whole run. Put Item is offered while the record's first text
// (name, or command for chat actions and pagers) is not empty.
extern chat_guru guru_clipboard;
extern chat_action_set action_set_clipboard;
extern chat_action chat_action_clipboard;
extern chat_channel channel_clipboard;
extern sysop_pager pager_clipboard;
