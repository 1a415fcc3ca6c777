// SPDX-License-Identifier: MIT
// The forced save at exit.
#include "cnf/force_save.h"

#include "cnf/chat_cnf.h"
#include "cnf/file_cnf.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "cnf/xtrn_cnf.h"

namespace {

void free_shared_configs() {
    free_xtrn_cfg();
    free_chat_cfg();
    free_file_cfg();
    free_msgs_cfg();
    free_main_cfg();
}

}  // namespace

bool force_save_configs(const reader_messages& messages) {
    cnf_notice("Loading Configs...");
    bool read = read_main_cnf(messages) && read_msgs_cnf(messages) && read_file_cnf(messages) &&
                read_chat_cnf(messages) && read_xtrn_cnf(messages);
    cnf_notice(nullptr);
    if (!read) {
        free_shared_configs();
        return false;
    }
    // Each writer reports its own failure; the others are written anyway.
    write_main_cnf();
    write_msgs_cnf();
    write_file_cnf();
    write_chat_cnf();
    write_xtrn_cnf();
    free_shared_configs();
    return true;
}
