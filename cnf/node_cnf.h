// SPDX-License-Identifier: MIT
// NODE.CNF: the settings of one node, kept in its own directory. Only one
// node's configuration is held in memory at a time (node_cfg).
#pragma once

#include <cstdint>

#include "cnf/cnf_io.h"

// node_toggles
enum : uint32_t {
    NODE_ALARM_ON_ANSWER = 0x1,
    NODE_WFC_STATUS = 0x2,
    NODE_EDITOR_FOR_MSGS = 0x8,
    NODE_EMS_OVERLAYS = 0x10,
    NODE_WIN_OS2_SLICE = 0x20,
    NODE_DOS_IDLE = 0x40,
    NODE_NO_DV_SLICE = 0x80,
};

// swap_flags
enum : uint8_t {
    SWAP_XMS = 0x1,
    SWAP_EMS = 0x2,
    SWAP_EXTENDED = 0x4,
    SWAP_DISABLED = 0x80,
};

// modem_flags
enum : uint32_t {
    MODEM_CTS = 0x1,
    MODEM_RTS = 0x2,
    MODEM_LOCKED_RATE = 0x4,
    MODEM_CALLER_ID = 0x8,
    MODEM_DUMB = 0x10,
    MODEM_NO_DTR_DROP = 0x20,
};

// com_base values below 256 name a COM type instead of a UART address.
enum : uint16_t {
    COM_TYPE_PC_BIOS = 11,
    COM_TYPE_DIGIBOARD = 13,
    COM_TYPE_PS2_BIOS = 14,
    COM_TYPE_FOSSIL = 15,
};

// A modem result code. In the file the rate comes before the cps.
struct result_code {
    uint16_t result_num;
    uint16_t cps;
    uint16_t rate;
    char description[9];
};

struct node_config {
    uint16_t node_num;
    char node_name[41];
    char node_phone[13];
    char logon_prompt[64];
    uint32_t node_toggles;
    uint16_t spare_word;
    uint8_t swap_flags;
    char swap_dir[64];
    uint16_t validation_user;
    uint16_t min_connect_rate;
    char logon_req[41];
    uint8_t cost_per_call;
    char text_editor[64];
    char text_viewer[64];
    char node_daily_event[64];
    uint8_t screen_length;
    uint8_t blank_minutes;
    char ctrl_dir[64];  // also the program's control directory (cnf_globals.h)
    char text_dir[64];
    char temp_dir[64];
    char number_keys[10][64];
    char function_keys[12][64];
    char hangup_str[64];
    // modem
    uint8_t com_port;
    uint16_t com_irq;
    uint16_t com_base;
    uint32_t dte_rate;
    uint32_t modem_flags;
    char init_str[64];
    char special_init_str[64];
    char terminal_init_str[64];
    char dial_str[64];
    char offhook_str[64];
    char answer_str[64];
    uint16_t reinit_minutes;
    uint16_t answer_delay;
    uint8_t answer_rings;
    counted_list<result_code> results;  // count: total_results
};

extern node_config node_cfg;

// Size of the file without result codes, and per result code.
constexpr unsigned NODE_CNF_FIXED_SIZE = 3459;
constexpr unsigned NODE_CNF_RESULT_SIZE = 15;

// Reads current_node_dir + "NODE.CNF" into node_cfg (its ctrl_dir is the
// node's setting only: the program's control directory stays). On failure the messages are printed and false is
// returned (the caller ends the program).
bool read_node_cnf(const reader_messages& messages);
// Writes node_cfg to NODE.CNF in the directory of node node_num (from
// main_cfg's node directories), keeping the previous file as NODE.CNB.
// Returns false after the error report when the file could not be saved.
bool write_node_cnf();
// The same into a given directory (used when no MAIN.CNF is loaded, for
// example by the configuration generator).
bool write_node_cnf_to(const char* node_dir);
void free_node_cfg();

// The bytes the writer stores for n (the part of the writer that touches no
// file). Adds the trailing backslashes of the three directories to n.
cnf_image node_cnf_image(node_config& n);
