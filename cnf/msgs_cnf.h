// SPDX-License-Identifier: MIT
// MSGS.CNF: e-mail limits, message groups and sub-boards, and the network
// settings (FidoNet, QWK hubs, PostLink, Internet NetMail).
//
// The records keep the widths of the file; the order of the fields in memory
// is free, the file order is fixed by the reader and the writer.
//
// References by index (a sub-board's group, a QWK hub entry's sub-board) are
// kept as the file holds them, also when a damaged file gives a value out of
// range: every use must check the index against the list's count first.
#pragma once

#include <cstdint>

#include "cnf/cnf_io.h"

// ---- Sizes in the file ---------------------------------------------------

inline constexpr size_t MSGS_SETTINGS_SIZE = 1034;
inline constexpr size_t MSG_GROUP_FILE_SIZE = 194;
inline constexpr size_t SUBBOARD_FILE_SIZE = 697;
inline constexpr size_t FIDO_ADDRESS_FILE_SIZE = 8;
inline constexpr size_t QWK_HUB_FILE_SIZE = 274;  // plus 5 per networked sub-board
inline constexpr size_t QWK_HUB_SUB_FILE_SIZE = 5;
inline constexpr size_t POSTLINK_HUB_FILE_SIZE = 146;
inline constexpr size_t MSGS_CNF_EMPTY_SIZE = 1969;

// Limits of the lists, as the editors keep them.
inline constexpr unsigned MAX_MSG_GROUPS = 500;
inline constexpr unsigned MAX_SUBBOARDS = 20000;
inline constexpr unsigned MAX_SUBS_PER_GROUP = 500;
inline constexpr unsigned MAX_FIDO_ADDRESSES = 500;
inline constexpr unsigned MAX_QWK_HUBS = 500;
inline constexpr unsigned MAX_QWK_HUB_SUBS = 500;
inline constexpr unsigned MAX_POSTLINK_HUBS = 500;

// Maximum number of messages of the e-mail base.
inline constexpr uint32_t MAIL_MAX_MSGS = 5000;

// ---- Records ---------------------------------------------------------------

struct msg_group {
    char long_name[41];
    char short_name[16];
    char access_req[41];
};

// Sub-board flags.
enum : uint32_t {
    SUB_QWK_NETWORKED = 0x8,
    SUB_POSTLINK = 0x10,
    SUB_FIDO_ECHO = 0x20,
    SUB_PRIVATE_OK = 0x40,
    SUB_PRIVATE_ONLY = 0x80,
    SUB_ANON_OK = 0x100,
    SUB_ANON_ONLY = 0x200,
    SUB_REAL_NAMES = 0x400,
    SUB_USER_DELETE = 0x800,
    SUB_DELETE_LAST_ONLY = 0x1000,
    SUB_FORCED_SCAN = 0x2000,
    SUB_NO_TAG_ORIGIN = 0x4000,
    SUB_TO_USER_PROMPT = 0x8000,
    SUB_ASCII_EXPORT = 0x10000,
    SUB_QUOTING = 0x20000,
    SUB_DEFAULT_SCAN = 0x40000,
    SUB_FAST_ALLOC = 0x100000,
    SUB_KILL_READ = 0x200000,
    SUB_KILL_READ_PRIVATE = 0x400000,
    SUB_PERMANENT_OPS = 0x800000,
    SUB_NET_GATE = 0x1000000,
    // Memory only: the message base status must be brought in line with the
    // limits when the file is written. Never stored.
    SUB_STATUS_PENDING = 0x80000000,
};

struct subboard {
    uint16_t group;  // index in msgs_cfg.groups (may be out of range in a damaged file)
    char long_name[41];
    char short_name[26];
    char qwk_name[11];
    char code[9];
    char data_dir[64];  // empty: "SUBS\" under the data directory
    char access_req[41];
    char read_req[41];
    char post_req[41];
    char operator_req[41];
    uint32_t flags;
    char qwk_tagline[81];
    char origin_line[51];
    char echomail_sem[64];
    char echomail_dir[64];  // ends in a backslash when not empty
    fido_address fido_addr;
    uint32_t max_msgs;
    uint32_t max_crcs;
    uint16_t max_age;
    uint16_t ptr_index;
    char moderated_req[41];
};

// NetMail bits (fido_netmail_flags; inet_netmail_flags uses the first and the last).
enum : uint16_t {
    NETMAIL_ALLOW = 0x0001,
    NETMAIL_CRASH = 0x0002,
    NETMAIL_HOLD = 0x0004,
    NETMAIL_KILL_SENT = 0x0008,
    NETMAIL_ALIASES = 0x0010,
};

// Ctrl-A code handling of a networked sub-board.
enum : uint8_t {
    CTRL_A_EXPAND = 1,
    CTRL_A_LEAVE = 2,
    CTRL_A_STRIP = 4,
};

inline constexpr uint16_t QWK_HUB_SUB_NONE = 0xFFFF;

struct qwk_hub_sub {
    uint16_t conf;  // conference number on the hub
    uint16_t sub;   // index in msgs_cfg.subs (may be out of range in a damaged file)
    uint8_t ctrl_a;
};

// A hub owns its list of networked sub-boards; free_msgs_cfg frees it.
// Copying a hub record as a whole would share that list.
struct qwk_hub {
    char id[9];
    uint16_t call_time;
    uint16_t call_freq;
    uint8_t call_days;
    uint16_t call_node;
    char call_cmd[64];
    char pack_cmd[64];
    char unpack_cmd[64];
    counted_list<qwk_hub_sub> subs;
};

struct postlink_hub {
    char name[11];
    uint16_t call_time;
    uint16_t call_freq;
    uint8_t call_days;
    uint16_t call_node;
    char call_cmd[64];
};

// ---- The image -------------------------------------------------------------

struct msgs_config {
    uint32_t max_qwk_msgs;
    uint32_t mail_max_crcs;
    uint16_t mail_max_age;

    counted_list<msg_group> groups;
    counted_list<subboard> subs;

    counted_list<fido_address> fido_addrs;
    char fido_default_origin[51];
    char fido_netmail_sem[64];
    char fido_echomail_sem[64];
    char fido_netmail_dir[64];
    char fido_echomail_base_dir[64];
    char fido_inbound_dir[64];
    uint16_t fido_netmail_flags;
    uint32_t fido_netmail_cost;
    fido_address fido_default_outbound;

    char qwk_default_tagline[128];
    counted_list<qwk_hub> qwk_hubs;

    uint32_t postlink_site_number;
    counted_list<postlink_hub> postlink_hubs;
    char postlink_site_name[13];

    char inet_address[128];
    char inet_netmail_sem[64];
    uint32_t inet_netmail_flags;
    uint32_t inet_netmail_cost;
};

extern msgs_config msgs_cfg;

// ---- References by index ---------------------------------------------------

// The group of a sub-board, or null when its index is out of range (a
// damaged file). The index itself is kept and stored unchanged.
msg_group* sub_group(const msgs_config& cfg, const subboard& sub);
// The sub-board a QWK hub entry names, or null when the index is out of
// range (0xFFFF included).
subboard* hub_entry_sub(const msgs_config& cfg, const qwk_hub_sub& entry);

// ---- Operations ------------------------------------------------------------

// Reads ctrl_dir + "MSGS.CNF" into msgs_cfg. On failure (file cannot be
// opened, memory runs out) the messages are printed and false is returned;
// the caller ends the program. Whatever was read is released by
// free_msgs_cfg in either case.
bool read_msgs_cnf(const reader_messages& messages);

// Writes msgs_cfg to ctrl_dir + "MSGS.CNF" (previous contents kept as
// MSGS.CNB), then, unless skip_dir_checks, creates the sub-boards'
// directories, and, unless skip_status_update, brings the message bases of
// the sub-boards marked SUB_STATUS_PENDING and the e-mail base in line.
// A failure is reported through the error box; returns false when the file
// was not written (then no directory and no message base is touched).
bool write_msgs_cnf();

// Frees every record and list of msgs_cfg.
void free_msgs_cfg();

// The bytes the writer stores for cfg (the part of the writer that touches
// no file). Applies the writer's corrections to cfg on the way: trailing
// backslashes of the directory fields.
cnf_image msgs_cnf_image(msgs_config& cfg);
// The size of that image in bytes.
size_t msgs_cnf_size(const msgs_config& cfg);

// Base path of a sub-board's message base ("%s%s" of data_dir and code, or
// "%sSUBS\%s" under the data directory of MAIN.CNF), and of the e-mail base.
std::string sub_base_path(const subboard& sub);
std::string mail_base_path();

// Bring one message base in line (open, create when new, lock, compare,
// write); failures are reported through the error box, and kept for
// last_status_failures.
void update_sub_status(const subboard& sub);
void update_mail_status();

// A message base whose status could not be brought in line.
struct status_failure {
    std::string base_path;
    std::string action;  // "opening", "creating", "locking", "reading", "writing"
    std::string reason;  // in words (xmb_update_result::reason)
};
// The failures of the status updates of the last write of MSGS.CNF (for a
// program that reports them at its end, as bcon-text import does).
const std::vector<status_failure>& last_status_failures();
