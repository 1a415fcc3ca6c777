// SPDX-License-Identifier: MIT
// Where bcon works from. The configuration names the node directories, the
// data directory and most others relative to the current directory, as the
// BBS (started in a node directory) takes them. bcon started elsewhere, on
// a control directory named by its host path, would read and create those
// directories in the wrong place; this finds the place they are named from.
#pragma once

#include <string>

struct start_place {
    // The control directory for ctrl_dir (ends in '\' or ':'); empty when
    // it does not fit there, and long_ctrl_dir holds it instead.
    std::string ctrl_dir;
    std::string long_ctrl_dir;
    // The host directory bcon changed to; empty when it stayed where it was
    // started.
    std::string moved_to;
    // The first node directory of MAIN.CNF is found from the directory bcon
    // works in (false as well when MAIN.CNF cannot be read).
    bool nodes_found = false;
    // The first node directory as MAIN.CNF stores it (empty when unknown).
    std::string first_node_dir;
};

// given: the control directory from the command line, ending in '\' or ':'.
// When the first node directory of its MAIN.CNF is not found from the
// current directory but is from the control directory's parent (the BBS's
// root, for node directories named "NODE1\") or from the control directory
// itself (for "..\NODE1\"), bcon changes to that directory. The control
// directory is then named so that it still means the same: as given when
// that is absolute, else by its full host path.
start_place choose_start_place(const std::string& given);

// The longest control directory that ctrl_dir holds.
constexpr size_t CTRL_DIR_MAX = 63;
