// SPDX-License-Identifier: MIT
// Program-wide values that the configuration file code shares with bcon.
// bcon sets them from its command line (and the node list sets
// current_node_dir); the readers and writers only read them.
#pragma once

#include <cstdint>
#include <string>

// The control directory of the configuration being worked on: where the
// shared files, the configuration lock and the journal are. Held once for
// the whole program, spelled as the sysop named it (a DOS or host path,
// relative to the current directory; messages show it so), with a '\'
// added unless it ends in '\' or ':' (a trailing '/' becomes '\'). Empty:
// the current directory. A node's NODE.CNF names a control directory too;
// that is the node's own field: reading it moves nothing here (bcon's node
// menu moves it only when the sysop saves a new one). Whatever the
// spelling, a file is known by its resolved host path (fingerprint.h).
void set_ctrl_dir(const std::string& path);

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
