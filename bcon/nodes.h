// SPDX-License-Identifier: MIT
// "Nodes": the node list (the node directories of MAIN.CNF) and the
// configuration menu of one node over node_cfg (its NODE.CNF), with the
// node's toggles, advanced options and wait-for-call key commands. The
// modem menu it opens is in bcon/modem.h.
//
// The caller (the top menu) reads MAIN.CNF before and frees it after. The
// node list writes its files itself, at once: adding a node writes the new
// NODE.CNF and MAIN.CNF, deleting one writes MAIN.CNF, pasting writes the
// target's NODE.CNF. A node's own menu writes NODE.CNF on "Save Changes".
// Help keys of module "BCONNODE" (texts in bcon/help/bconnode.hlp).
#pragma once

// The node list "Nodes"; runs until ESC.
void edit_nodes();

// The menu "Node %d Configuration" of the node in node_cfg; returns after the
// save prompt.
void edit_node();

// Its sub-menus; each runs until ESC.
void edit_node_toggles();
void edit_node_advanced();
void edit_number_keys();
void edit_function_keys();
