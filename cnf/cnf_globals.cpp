// SPDX-License-Identifier: MIT
// The program's control directory, held apart from every node image.
#include "cnf/cnf_globals.h"

#include "cnf/cnf_io.h"
#include "cnf/node_cnf.h"

node_config node_cfg;
bool (*confirm_creating_dirs)() = nullptr;

namespace {

std::string control_dir;

}  // namespace

void set_ctrl_dir(const std::string& path) {
    control_dir = path;
    if (control_dir.empty()) return;
    if (control_dir.back() == '/') control_dir.back() = '\\';
    if (control_dir.back() != '\\' && control_dir.back() != ':') control_dir += '\\';
}

std::string ctrl_dir_path() { return control_dir; }
