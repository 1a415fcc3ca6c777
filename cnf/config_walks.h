// SPDX-License-Identifier: MIT
// The walk of each configuration file: every field in file order, with its
// key (the field's name in the code), its width and the editors' rules.
#pragma once

#include "cnf/chat_cnf.h"
#include "cnf/file_cnf.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "cnf/node_cnf.h"
#include "cnf/xtrn_cnf.h"
#include "cnf/field_walk.h"

// The lists of the images must be empty when an importing walk starts.
void walk_main(field_walk& w, main_config& m);
void walk_node(field_walk& w, node_config& n);
void walk_msgs(field_walk& w, msgs_config& m);
void walk_file(field_walk& w, file_config& f);
void walk_xtrn(field_walk& w, xtrn_config& x);
void walk_chat(field_walk& w, chat_config& c);

// The editors' rule for internal codes: not empty and none of the
// characters that DOS file names or the BBS's command syntax reserve.
bool code_valid(const char* text);
