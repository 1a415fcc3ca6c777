// SPDX-License-Identifier: MIT
// NODE.CNF reader, writer and free routine.
#include "cnf/node_cnf.h"

#include "cnf/cnf_globals.h"
#include "cnf/main_cnf.h"

namespace {

// Reads the fields in file order. Returns false when one of the two checks below refuses the file,
// or when r.list fails (for example on an allocation it cannot get); read_node_cnf then frees what
// was read.
bool read_node_fields(cnf_reader& r, node_config& n) {
    r.u16(n.node_num);
    // Zero is refused here; write_node_cnf likewise treats node 0 as naming no node directory,
    // since it indexes the directories with node_num - 1.
    if (n.node_num == 0) {
        r.report_damage("Node number must be non-zero\r\n");
        return false;
    }
    r.str(n.node_name, 41);
    r.str(n.node_phone, 13);
    r.str(n.logon_prompt, 64);
    r.u32(n.node_toggles);
    r.u16(n.spare_word);
    r.u8(n.swap_flags);
    r.str(n.swap_dir, 64);
    r.u16(n.validation_user);
    r.u16(n.min_connect_rate);
    r.str(n.logon_req, 41);
    r.u8(n.cost_per_call);
    r.str(n.text_editor, 64);
    r.str(n.text_viewer, 64);
    r.str(n.node_daily_event, 64);
    r.u8(n.screen_length);
    r.u8(n.blank_minutes);
    // This is the program's control directory too. Every file name is
    // appended to it directly, so it must end like a directory.
    r.str(n.ctrl_dir, 64);
    // A bare drive such as "C:" is left as it is, so a name appended to it stays relative to that
    // drive. Any other non-empty path gets a trailing backslash, and an empty field stays empty.
    // add_backslash alone would turn "C:" into "C:\".
    size_t length = strnlen(n.ctrl_dir, sizeof n.ctrl_dir);
    if (length > 0 && n.ctrl_dir[length - 1] != ':')
        add_backslash(n.ctrl_dir, sizeof n.ctrl_dir);
    r.str(n.text_dir, 64);
    r.str(n.temp_dir, 64);
    // Only the first byte is tested, so an empty field is refused, including one cut off by the
    // end of the file.
    if (n.temp_dir[0] == '\0') {
        r.report_damage("Temp directory cannot be blank\r\n");
        return false;
    }
    for (auto& key : n.number_keys)
        r.str(key, 64);
    for (auto& key : n.function_keys)
        r.str(key, 64);
    r.str(n.hangup_str, 64);
    // The two reserved blocks are not kept. node_cnf_image writes them back as 448 zero bytes and
    // 512 bytes of 0xFF, whatever the file held.
    r.skip(448);
    r.skip(512);
    r.u8(n.com_port);
    r.u16(n.com_irq);
    r.u16(n.com_base);
    r.u32(n.dte_rate);
    r.u32(n.modem_flags);
    r.str(n.init_str, 64);
    r.str(n.special_init_str, 64);
    r.str(n.terminal_init_str, 64);
    r.str(n.dial_str, 64);
    r.str(n.offhook_str, 64);
    r.str(n.answer_str, 64);
    r.u16(n.reinit_minutes);
    r.u16(n.answer_delay);
    r.u8(n.answer_rings);
    return r.list(n.results, [&](result_code& code) {
        r.u16(code.result_num);
        r.u16(code.rate);
        r.u16(code.cps);
        // read_str_field's width leaves out the terminator: width 8 consumes 9 bytes, the same 9
        // the writer stores. running_offset keeps the reader's offset in step.
        read_str_field(r.running_offset(), code.description, 8, r.stream());
    });
}

}  // namespace

cnf_image node_cnf_image(node_config& n) {
    cnf_image w;
    // NODE_CNF_FIXED_SIZE counts every field up to and including the 16-bit result count (3459
    // bytes). Each result adds 2 + 2 + 2 + 9 = 15, so three results reserve 3504 bytes.
    w.reserve(NODE_CNF_FIXED_SIZE + n.results.count * NODE_CNF_RESULT_SIZE);
    w.u16(n.node_num);
    w.str(n.node_name, 41);
    w.str(n.node_phone, 13);
    w.str(n.logon_prompt, 64);
    w.u32(n.node_toggles);
    w.u16(n.spare_word);
    w.u8(n.swap_flags);
    w.str(n.swap_dir, 64);
    w.u16(n.validation_user);
    w.u16(n.min_connect_rate);
    w.str(n.logon_req, 41);
    w.u8(n.cost_per_call);
    w.str(n.text_editor, 64);
    w.str(n.text_viewer, 64);
    w.str(n.node_daily_event, 64);
    w.u8(n.screen_length);
    w.u8(n.blank_minutes);
    // add_backslash changes n itself, so node_cfg keeps the trailing backslashes after a write.
    // Unlike the reader, this also turns "C:" into "C:\".
    add_backslash(n.ctrl_dir, sizeof n.ctrl_dir);
    w.str(n.ctrl_dir, 64);
    add_backslash(n.text_dir, sizeof n.text_dir);
    w.str(n.text_dir, 64);
    add_backslash(n.temp_dir, sizeof n.temp_dir);
    w.str(n.temp_dir, 64);
    for (const auto& key : n.number_keys)
        w.str(key, 64);
    for (const auto& key : n.function_keys)
        w.str(key, 64);
    w.str(n.hangup_str, 64);
    w.fill(448, 0x00);
    w.fill(512, 0xFF);
    w.u8(n.com_port);
    w.u16(n.com_irq);
    w.u16(n.com_base);
    w.u32(n.dte_rate);
    w.u32(n.modem_flags);
    w.str(n.init_str, 64);
    w.str(n.special_init_str, 64);
    w.str(n.terminal_init_str, 64);
    w.str(n.dial_str, 64);
    w.str(n.offhook_str, 64);
    w.str(n.answer_str, 64);
    w.u16(n.reinit_minutes);
    w.u16(n.answer_delay);
    w.u8(n.answer_rings);
    // The count is stored as 16 bits and is followed by the records. Each record holds rate before
    // cps, the reverse of the struct's order.
    w.u16(n.results.count);
    for (const result_code* code : n.results) {
        w.u16(code->result_num);
        w.u16(code->rate);
        w.u16(code->cps);
        w.str(code->description, 9);
    }
    return w;
}

bool read_node_cnf(const reader_messages& messages) {
    // The results of any earlier read are freed before the config is reset to all zeros.
    free_node_cfg();
    node_cfg = node_config{};

    // strnlen bounds the copy to the buffer, so a directory that fills current_node_dir without a
    // terminator is still copied safely.
    std::string dir(current_node_dir, strnlen(current_node_dir, sizeof current_node_dir));
    cnf_reader r(messages, dir, "NODE.CNF");
    if (!r.open())
        return false;
    bool ok = read_node_fields(r, node_cfg);
    r.close();
    // On a refused file the partly read result list is freed again. The other fields keep whatever
    // was read before the refusal.
    if (!ok) {
        free_node_cfg();
        return false;
    }
    // last_read_node_num changes only when a read succeeds.
    last_read_node_num = node_cfg.node_num;
    return true;
}

bool write_node_cnf_to(const char* node_dir) {
    cnf_notice("Writing NODE.CNF...");
    std::string dir(node_dir, strnlen(node_dir, NODE_DIR_SIZE));
    return cnf_save_file(dir, "NODE.CNF", "NODE.CNB", node_cnf_image(node_cfg), __LINE__);
}

bool write_node_cnf() {
    uint16_t num = node_cfg.node_num;
    // Node numbers start at 1. With four node directories, node 4 uses node_dirs[3] and node 5
    // ends up here.
    if (num == 0 || num > main_cfg.node_dirs.count) {
        // No directory belongs to this node number: nothing can be written.
        cnf_notice("Writing NODE.CNF...");
        dos_clear_error();  // no reason of the file layer belongs to this failure
        if (cnf_report().error)
            cnf_report().error("BCONMISC", __LINE__, "opening", "NODE.CNF", CNF_WRITE_ACCESS);
        return false;
    }
    return write_node_cnf_to(main_cfg.node_dirs[num - 1]->path);
}

void free_node_cfg() {
    // The result list is the only part of node_cfg that this routine frees.
    list_free(node_cfg.results);
}
