// Program-wide values that the configuration file code shares with bcon.
// bcon sets them from its command line (and the node list sets
// current_node_dir); the readers and writers only read them, except that
// reading a NODE.CNF replaces the control directory.
#pragma once

#include <cstdint>
#include <string>

// The control directory: the same 64 bytes as ctrl_dir of node_cfg, so that
// reading a node's NODE.CNF (or editing its control directory) moves every
// later read and write of the other files there. Always ends in '\' or ':'
// once bcon has set it up (empty means the current directory).
extern char (&ctrl_dir)[64];

// A control directory too long for ctrl_dir (a host path of any length named
// on the command line), with its trailing '\'. Used in ctrl_dir's place while
// ctrl_dir is empty, that is until a NODE.CNF read names the control
// directory itself. Empty when unused.
extern std::string long_ctrl_dir;

// Asked once before the writers (or the node list) create a directory, when
// the program could not tell that the relative paths of the configuration
// name the BBS's directories from the current one. Null: directories are
// created without asking. When it returns false, none is created.
extern bool (*confirm_creating_dirs)();

// The node directory the node list has just chosen; read_node_cnf reads
// NODE.CNF from here. Node directory entries hold up to 64 characters and a
// backslash the writer may append, hence 66 bytes.
constexpr unsigned NODE_DIR_SIZE = 66;
extern char current_node_dir[NODE_DIR_SIZE];

// Node number of the NODE.CNF read last in this run (0 when none was read);
// read_main_cnf checks total_nodes against it.
extern uint16_t last_read_node_num;

// /s: the writers neither check nor create the directories they name.
extern bool skip_dir_checks;
// /h: the MSGS.CNF writer leaves the message base status headers alone.
extern bool skip_status_update;
