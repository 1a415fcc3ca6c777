// SPDX-License-Identifier: MIT
// "Networks": the network settings of MSGS.CNF. QWK packet networks (the
// default tagline, the hubs with their call-outs and networked sub-boards),
// FidoNet EchoMail and NetMail, PostLink hubs and Internet NetMail.
#pragma once

#include <cstdint>

// The Networks menu; main_cfg and msgs_cfg are loaded by the caller. On
// leaving asks "Save Changes"; Yes writes MSGS.CNF.
void networks_menu();

// "QWK Network Hubs", the menu of one hub and its "Networked Sub-boards".
void edit_qwk_hubs();
void edit_qwk_hub(int hub);
void edit_hub_subs(int hub);

// The sub-board choice: a message group, then one of its sub-boards.
// Returns the sub-board's index in msgs_cfg.subs, or -1 when the operator
// leaves without choosing.
int pick_sub_board();

// "FidoNet EchoMail and NetMail", "PostLink Networks", "Internet NetMail".
void edit_fido_settings();
void edit_postlink();
void edit_internet();

// ---- Call-out schedules ----------------------------------------------------

// Calls per day shown for a hub called every freq minutes: 1440 / freq when
// freq is 1 to 1440, else 0.
unsigned calls_per_day(uint16_t freq);
// Minutes between calls stored for calls a day: 1440 / calls when calls is
// 1 to 1440, else 0 (then the hub is called once a day at its time).
uint16_t call_freq_for(uint64_t calls);

