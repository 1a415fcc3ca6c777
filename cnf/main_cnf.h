// SPDX-License-Identifier: MIT
// MAIN.CNF: the system-wide settings (identity, nodes, directories, events,
// policies, new-user and expiry values, quick-validation sets, security
// levels and command shells), held in main_cfg.
#pragma once

#include <cstdint>

#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"

// sys_toggles
enum : uint32_t {
    SYS_CLOSED_TO_NEW_USERS = 0x1,
    SYS_COUNT_SYSOP_STATS = 0x2,
    SYS_SILENT_LOCAL = 0x4,
    SYS_USER_PASSWORD_CHANGE = 0x8,
    SYS_ANONYMOUS_EMAIL = 0x20,
    SYS_LOCATION_IN_LISTS = 0x40,
    SYS_ATTR_WILDCAT = 0x80,
    SYS_ATTR_PCBOARD = 0x100,
    SYS_ATTR_WWIV = 0x200,
    SYS_ATTR_CELERITY = 0x400,
    SYS_ATTR_RENEGADE = 0x800,
    SYS_ECHO_LOCAL_PASSWORDS = 0x1000,
    SYS_LOCAL_PASSWORDS = 0x2000,
    SYS_LOCAL_SYSOP = 0x4000,
    SYS_REMOTE_SYSOP = 0x8000,
    SYS_EMAIL_QUOTING = 0x10000,
    SYS_EUROPEAN_DATES = 0x20000,
    SYS_24_HOUR_TIME = 0x40000,
    SYS_TIME_BANKING = 0x80000,
    SYS_EMAIL_ATTACHMENTS = 0x100000,
    SYS_SHORT_PAGE = 0x200000,
    SYS_EXPIRE_ON_TIMEOUT = 0x400000,
    SYS_QUICK_VALIDATION_KEYS = 0x1000000,
    SYS_ERROR_ALARM = 0x2000000,
};

// new_questions
enum : uint32_t {
    NQ_ALLOW_ALIAS = 0x1,
    NQ_ASK_LOCATION = 0x2,
    NQ_ASK_ADDRESS = 0x4,
    NQ_ASK_PHONE = 0x8,
    NQ_ASK_HANDLE = 0x10,
    NQ_UNIQUE_HANDLE = 0x20,
    NQ_ASK_GENDER = 0x40,
    NQ_ASK_BIRTHDAY = 0x80,
    NQ_ASK_COMPUTER = 0x100,
    NQ_COMPUTER_CHOICES = 0x200,
    NQ_ASK_REAL_NAME = 0x400,
    NQ_UNIQUE_REAL_NAME = 0x800,
    NQ_ASK_COMPANY = 0x1000,
    NQ_NO_HIGH_ASCII = 0x2000,
    NQ_ASK_SHELL = 0x4000,
    NQ_ASK_EDITOR = 0x8000,
    NQ_SKIP_DEFAULTS = 0x10000,
};

// new_toggles: defaults of a new user's own toggles
enum : uint32_t {
    UT_PAUSE = 0x10,
    UT_SPIN = 0x20,
    UT_EXPERT = 0x80,
    UT_AUTO_FILE_SCAN = 0x100,
    UT_CLEAR_SCREEN = 0x200,
    UT_BATCH_FLAG = 0x800,
    UT_REMEMBER_SUB = 0x2000,
    UT_ASK_NEW_SCAN = 0x4000,
    UT_ASK_OWN_SCAN = 0x10000,
    UT_NO_HOT_KEYS = 0x40000,
};

// time_zone: a named zone (one of these plus minutes) or signed minutes east.
enum : uint16_t {
    TZ_EAST = 0x1000,
    TZ_WEST = 0x2000,
    TZ_US = 0x4000,
    TZ_DST = 0x8000,
};

constexpr unsigned MAX_NODES = 250;
constexpr unsigned MAX_LEVEL_MINUTES = 500;  // time_per_day, time_per_call, lines_per_msg
constexpr unsigned QUICK_VALID_SETS = 10;
constexpr unsigned SECURITY_LEVELS = 100;

struct quick_valid_set {
    uint8_t level;
    uint16_t expire_extend_days;
    uint32_t flags1;
    uint32_t flags2;
    uint32_t flags3;
    uint32_t flags4;
    uint32_t credits;
    uint32_t exemptions;
    uint32_t restrictions;
};

struct level_limits {
    uint16_t time_per_day;
    uint16_t time_per_call;
    uint16_t calls_per_day;
    uint32_t free_credits_per_day;
    uint16_t lines_per_msg;
    uint16_t posts_per_day;
    uint16_t email_per_day;
};

struct shell_entry {
    char name[41];
    char access_req[41];
    char code[9];
    uint32_t misc;
};

// One node directory: up to 64 characters as stored, and room for the
// backslash the writer may add.
struct node_dir {
    char path[NODE_DIR_SIZE];
};

struct main_config {
    char bbs_name[41];
    char qwk_id[9];
    char location[41];
    char phone_format[13];
    char sysop_name[41];
    char spare_text[41];
    char sys_password[41];
    counted_list<node_dir> node_dirs;  // count: total_nodes

    char data_dir[64];
    char exec_dir[64];
    char logon_event[64];
    char logoff_event[64];
    char daily_event[64];
    uint16_t time_zone;
    uint32_t sys_toggles;
    uint16_t last_node;
    uint16_t first_auto_node;
    uint32_t new_questions;
    uint16_t pwd_days;
    uint16_t keep_deleted_days;
    uint8_t expire_warn_days;
    uint16_t inactive_days;
    uint8_t default_status_line;
    char sysop_chat_req[41];
    uint16_t minutes_per_100k;
    uint32_t max_minutes;
    uint32_t credits_per_dollar;
    char new_password[41];
    char new_magic_word[21];
    char new_sif[9];
    char new_sof[9];
    uint8_t new_level;
    uint32_t new_flags1;
    uint32_t new_flags2;
    uint32_t new_flags3;
    uint32_t new_flags4;
    uint32_t new_exemptions;
    uint32_t new_restrictions;
    uint32_t new_credits;
    uint32_t new_minutes;
    char new_editor[9];
    uint16_t new_expire_days;
    uint16_t new_shell;
    uint32_t new_toggles;
    uint8_t expired_level;
    uint32_t expired_flags1;
    uint32_t expired_flags2;
    uint32_t expired_flags3;
    uint32_t expired_flags4;
    uint32_t expired_exemptions;
    uint32_t expired_restrictions;

    quick_valid_set quick_valid[QUICK_VALID_SETS];
    level_limits levels[SECURITY_LEVELS];
    counted_list<shell_entry> shells;  // count: total_shells
};

extern main_config main_cfg;

// Size of the file without nodes and shells, per node and per shell.
constexpr unsigned MAIN_CNF_FIXED_SIZE = 5489;
constexpr unsigned MAIN_CNF_NODE_SIZE = 64;
constexpr unsigned MAIN_CNF_SHELL_SIZE = 111;

// Reads ctrl_dir + "MAIN.CNF" into main_cfg. On failure the messages are
// printed, the image is left empty and false is returned (the caller ends
// the program).
bool read_main_cnf(const reader_messages& messages);
// The first node directory that dir + "MAIN.CNF" names, as stored; false
// when the file cannot be read or names no node. Prints nothing.
bool read_first_node_dir(const std::string& dir, std::string* node_dir);
// Writes main_cfg to MAIN.CNF (previous contents to MAIN.CNB) and, unless
// skip_dir_checks, creates the data directory tree. Returns false after the
// error report when the file could not be saved.
bool write_main_cnf();
void free_main_cfg();

// The bytes the writer stores for m (the part of the writer that touches no
// file). Applies the writer's corrections to m on the way: trailing
// backslashes of the directories, a new_shell that names no shell.
cnf_image main_cnf_image(main_config& m);
