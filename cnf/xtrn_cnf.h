// SPDX-License-Identifier: MIT
// XTRN.CNF: the global swap list, external editors, program sections,
// external programs (doors) and timed events, held in xtrn_cfg.
#pragma once

#include <cstdint>

#include "cnf/cnf_io.h"

// Program flags (xtrn_program.flags; editors and pagers use some of them).
enum : uint32_t {
    XTRN_MULTIUSER = 0x01,
    XTRN_INTERCEPT_IO = 0x04,
    XTRN_MODIFY_USER = 0x08,
    XTRN_WWIV_COLOR = 0x10,
    XTRN_EVENT_ONLY = 0x20,
    XTRN_DROP_IN_START_DIR = 0x40,
    XTRN_REAL_NAMES = 0x80,
    XTRN_SWAP_BBS = 0x100,
};

// xtrn_program.event
enum : uint8_t {
    XEVENT_NONE = 0,
    XEVENT_LOGON = 1,
    XEVENT_LOGOFF = 2,
    XEVENT_NEWUSER = 3,
    XEVENT_BIRTHDAY = 4,
};

// xtrn_program.drop_type
enum : uint8_t {
    DROP_NONE = 0,
    DROP_BRINDLEMAR = 1,
    DROP_WWIV = 2,
    DROP_GAP = 3,
    DROP_RBBS = 4,
    DROP_WILDCAT = 5,
    DROP_PCBOARD = 6,
    DROP_SPITFIRE = 7,
    DROP_MEGAMAIL = 8,
    DROP_SOLAR_REALMS = 9,
};

// timed_event.flags
enum : uint32_t {
    TEVENT_EXCLUSIVE = 0x01,
    TEVENT_FORCE_OFFLINE = 0x02,
};

struct swap_entry {
    char name[64];
};

struct xtrn_editor {
    char name[41];
    char code[9];
    char local_cmd[64];
    char remote_cmd[64];
    uint32_t flags;
    char access_req[41];
};

struct xtrn_section {
    char name[41];
    char code[9];
    char access_req[41];
};

struct xtrn_program {
    uint16_t section;
    char name[41];
    char code[9];
    char access_req[41];
    char run_req[41];
    uint8_t drop_type;
    uint32_t flags;
    uint8_t event;
    uint32_t cost;
    char cmd[64];
    char clean_cmd[64];
    char start_dir[64];  // kept without a trailing backslash
};

struct timed_event {
    char code[9];
    char cmd[64];
    uint8_t days;  // bit 0 Sunday .. bit 6 Saturday
    uint16_t time;  // minutes after midnight
    uint16_t node;
    uint32_t flags;
    char start_dir[64];
};

struct xtrn_config {
    counted_list<swap_entry> swap_list;
    counted_list<xtrn_editor> editors;
    counted_list<xtrn_section> sections;
    counted_list<xtrn_program> programs;
    counted_list<timed_event> timed_events;
};

extern xtrn_config xtrn_cfg;

// File record sizes.
constexpr unsigned XTRN_SWAP_SIZE = 64;
constexpr unsigned XTRN_EDITOR_SIZE = 239;
constexpr unsigned XTRN_SECTION_SIZE = 107;
constexpr unsigned XTRN_PROGRAM_SIZE = 352;
constexpr unsigned XTRN_EVENT_SIZE = 162;

// Reads ctrl_dir + "XTRN.CNF" into xtrn_cfg; false (after the messages) on
// failure, with the image left empty.
bool read_xtrn_cnf(const reader_messages& messages);
// Writes xtrn_cfg to XTRN.CNF (previous contents to XTRN.CNB), the programs
// grouped by section. False after the error report on failure.
bool write_xtrn_cnf();
void free_xtrn_cfg();

// The bytes the writer stores for x (the part of the writer that touches no
// file).
cnf_image xtrn_cnf_image(const xtrn_config& x);
