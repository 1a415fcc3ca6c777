// The control directory is the node image's own field.
#include "cnf/cnf_globals.h"

#include "cnf/node_cnf.h"

node_config node_cfg;
char (&ctrl_dir)[64] = node_cfg.ctrl_dir;
std::string long_ctrl_dir;
bool (*confirm_creating_dirs)() = nullptr;
