// SPDX-License-Identifier: MIT
// "Message Areas" (message groups and their sub-boards) and "Message
// Options" (QWK ID, time zone, e-mail limits and permissions).
#pragma once

#include <cstdint>
#include <string>

#include "cnf/msgs_cnf.h"
#include "cnf/time_zones.h"  // time_zone_text, time_zone_offset_text

// The records last copied with F5; they live for the whole run. A clipboard
// holds a record while its short name is not empty.
extern msg_group group_clipboard;
extern subboard subboard_clipboard;

// "Message Areas": the group list; writes MSGS.CNF on "Save Changes".
void message_groups_menu();
// The sub-board list of one group.
void subboards_menu(int group);
// Reset sub-board sub's slot in every user's message pointer file
// ("USER\PTRS\*.IXB" under the data directory).
void clear_sub_pointers(int sub);
// How long clear_sub_pointers waits for the record lock of one pointer file
// (milliseconds) before it reports the file and goes on with the next.
extern unsigned pointer_lock_wait_ms;

// "Message Options"; writes MSGS.CNF and MAIN.CNF on "Save Changes".
void message_options_menu();

// The minutes east of Universal Time of a typed "HH:MM" text ("-5:30",
// "5:45", "8"); false when the text is outside 12 hours either way.
bool parse_time_zone(const char* text, int16_t* minutes);
