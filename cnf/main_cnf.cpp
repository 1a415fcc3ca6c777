// SPDX-License-Identifier: MIT
// MAIN.CNF reader, writer and free routine.
#include "cnf/main_cnf.h"

#include "cnf/save_set.h"

// Filled by read_main_cnf. The FILE.CNF reader and writer take data_dir from it for default and
// created paths.
main_config main_cfg;

namespace {

void read_quick_valid_set(cnf_reader& r, quick_valid_set& set) {
    // 1 + 2 + 7 × 4 + 16 = 47 bytes per set, in the order main_cnf_image writes them.
    r.u8(set.level);
    r.u16(set.expire_extend_days);
    r.u32(set.flags1);
    r.u32(set.flags2);
    r.u32(set.flags3);
    r.u32(set.flags4);
    r.u32(set.credits);
    r.u32(set.exemptions);
    r.u32(set.restrictions);
    r.skip(16);
}

void read_level_limits(cnf_reader& r, level_limits& level) {
    // 2 + 2 + 2 + 4 + 2 + 2 + 2 + 16 = 32 bytes per level, in the writer's order.
    r.u16(level.time_per_day);
    r.u16(level.time_per_call);
    r.u16(level.calls_per_day);
    r.u32(level.free_credits_per_day);
    r.u16(level.lines_per_msg);
    r.u16(level.posts_per_day);
    r.u16(level.email_per_day);
    r.skip(16);
    // Values above MAX_LEVEL_MINUTES are cut when read, and the cut value is what the next save
    // writes.
    if (level.time_per_day > MAX_LEVEL_MINUTES)
        level.time_per_day = MAX_LEVEL_MINUTES;
    if (level.time_per_call > MAX_LEVEL_MINUTES)
        level.time_per_call = MAX_LEVEL_MINUTES;
    if (level.lines_per_msg > MAX_LEVEL_MINUTES)
        level.lines_per_msg = MAX_LEVEL_MINUTES;
}

void read_shell(cnf_reader& r, shell_entry& shell) {
    read_str_field(r.running_offset(), shell.name, 40, r.stream());
    read_str_field(r.running_offset(), shell.code, 8, r.stream());
    read_str_field(r.running_offset(), shell.access_req, 40, r.stream());
    r.u32(shell.misc);
    r.skip(16);
}

// The fixed settings from data_dir up to the second reserved block of 512.
void read_fixed_settings(cnf_reader& r, main_config& m) {
    // Field order and widths mirror main_cnf_image from data_dir through the two 512-byte blocks.
    r.str(m.data_dir, 64);
    r.str(m.exec_dir, 64);
    r.str(m.logon_event, 64);
    r.str(m.logoff_event, 64);
    r.str(m.daily_event, 64);
    r.u16(m.time_zone);
    r.u32(m.sys_toggles);
    r.u16(m.last_node);
    r.u16(m.first_auto_node);
    r.u32(m.new_questions);
    r.u16(m.pwd_days);
    r.u16(m.keep_deleted_days);
    r.u8(m.expire_warn_days);
    r.u16(m.inactive_days);
    r.u8(m.default_status_line);
    r.str(m.sysop_chat_req, 41);
    r.u16(m.minutes_per_100k);
    r.u32(m.max_minutes);
    r.u32(m.credits_per_dollar);
    r.str(m.new_password, 41);
    r.str(m.new_magic_word, 21);
    r.str(m.new_sif, 9);
    r.str(m.new_sof, 9);
    // An empty second name copies the first, both fields being 9 bytes, so a file without it saves
    // both equal.
    if (m.new_sof[0] == '\0')
        std::memcpy(m.new_sof, m.new_sif, sizeof m.new_sof);
    r.u8(m.new_level);
    r.u32(m.new_flags1);
    r.u32(m.new_flags2);
    r.u32(m.new_flags3);
    r.u32(m.new_flags4);
    r.u32(m.new_exemptions);
    r.u32(m.new_restrictions);
    r.u32(m.new_credits);
    r.u32(m.new_minutes);
    r.str(m.new_editor, 9);
    r.u16(m.new_expire_days);
    r.u16(m.new_shell);
    r.u32(m.new_toggles);
    r.skip(16);
    r.u8(m.expired_level);
    r.u32(m.expired_flags1);
    r.u32(m.expired_flags2);
    r.u32(m.expired_flags3);
    r.u32(m.expired_flags4);
    r.u32(m.expired_exemptions);
    r.u32(m.expired_restrictions);
    // Both reserved blocks are skipped; the writer stores the first as zeros and the second as
    // 0xFF.
    r.skip(512);
    r.skip(512);
}

bool read_main_fields(cnf_reader& r, main_config& m) {
    r.str(m.bbs_name, 41);
    r.str(m.qwk_id, 9);
    r.str(m.location, 41);
    r.str(m.phone_format, 13);
    r.str(m.sysop_name, 41);
    r.str(m.spare_text, 41);
    r.str(m.sys_password, 41);
    uint16_t total_nodes = 0;
    r.u16(total_nodes);
    // The node count must lie between 1 and MAX_NODES. It must also be at least
    // last_read_node_num, the node number the messages say came from NODE.CNF.
    if (total_nodes == 0) {
        r.report_damage("Total nodes on system must be non-zero.\r\n");
        return false;
    }
    if (total_nodes > MAX_NODES) {
        r.report_damage("Total nodes exceeds %u.\r\n", MAX_NODES);
        return false;
    }
    if (total_nodes < last_read_node_num) {
        r.report_damage("Total nodes (%u) < node number in NODE.CNF (%u)\r\n", total_nodes,
                        last_read_node_num);
        return false;
    }
    // Each node directory is 64 raw bytes.
    if (!r.records(m.node_dirs, total_nodes, [&](node_dir& dir) { r.bytes(dir.path, 64); }))
        return false;

    read_fixed_settings(r, m);

    // Quick-validation sets are read until end of file; any not reached keep their values from the
    // fresh main_config.
    for (auto& set : m.quick_valid) {
        if (r.at_eof())
            break;
        read_quick_valid_set(r, set);
    }
    unsigned levels_begun = 0;
    for (auto& level : m.levels) {
        if (r.at_eof())
            break;
        read_level_limits(r, level);
        ++levels_begun;
    }
    // Unlike the sets, all SECURITY_LEVELS level records must at least have started before end of
    // file.
    if (levels_begun < SECURITY_LEVELS) {
        r.report_damage("Insufficient User Level Information\r\n%d user levels read, 100 needed.\r\n",
                        static_cast<int>(levels_begun));
        return false;
    }
    return r.list(m.shells, [&](shell_entry& shell) { read_shell(r, shell); });
}

// Creates the data directory and its subdirectories when they are missing.
void make_data_tree(const char* data_dir) {
    // Subdirectory names are appended with no separator, so data_dir must end in a backslash;
    // main_cnf_image adds one before the after-save step runs. "USER" comes before "USER\PTRS", so
    // the parent is made first.
    static const char* const subdirs[] = {"SUBS", "DIRS",      "TEXT", "MSGS", "USER",
                                          "USER\\PTRS", "LOGS", "QNET", "FILE"};
    make_dir(data_dir);
    for (const char* subdir : subdirs)
        make_dir(std::string(data_dir) + subdir);
}

}  // namespace

bool read_main_cnf(const reader_messages& messages) {
    // Shells and node directories from an earlier read are freed before the reset, and again on
    // failure below.
    free_main_cfg();
    main_cfg = main_config{};
    cnf_reader r(messages, ctrl_dir_path(), "MAIN.CNF");
    if (!r.open())
        return false;
    bool ok = read_main_fields(r, main_cfg);
    r.close();
    if (!ok)
        free_main_cfg();
    return ok;
}

// Reads only up to the first node directory, with its own quiet reader, and leaves main_cfg
// untouched.
bool read_first_node_dir(const std::string& dir, std::string* node_dir) {
    static const reader_messages quiet = {"", "", "", "", ""};
    cnf_reader r(quiet, dir, "MAIN.CNF");
    if (!r.open())
        return false;
    // The seven texts before the node count: names, phone format, password.
    char leading_texts[41 + 9 + 41 + 13 + 41 + 41 + 41];
    // 41 + 9 + 41 + 13 + 41 + 41 + 41 = 227 bytes skipped.
    r.bytes(leading_texts, sizeof leading_texts);
    uint16_t total_nodes = 0;
    r.u16(total_nodes);
    char path[64] = {};
    r.str(path, sizeof path);
    // A zero node count, a read past end of file or an empty first path each give false.
    const bool ok = total_nodes > 0 && !r.at_eof() && path[0] != 0;
    r.close();
    if (ok)
        *node_dir = path;
    return ok;
}

// The reserve is an estimate from the fixed part and the two counted lists. m is changed on the
// way: backslashes and new_shell.
cnf_image main_cnf_image(main_config& m) {
    cnf_image w;
    w.reserve(MAIN_CNF_FIXED_SIZE + m.node_dirs.count * MAIN_CNF_NODE_SIZE +
              m.shells.count * MAIN_CNF_SHELL_SIZE);
    w.str(m.bbs_name, 41);
    w.str(m.qwk_id, 9);
    w.str(m.location, 41);
    w.str(m.phone_format, 13);
    w.str(m.sysop_name, 41);
    w.str(m.spare_text, 41);
    w.str(m.sys_password, 41);
    w.u16(m.node_dirs.count);
    for (node_dir* dir : m.node_dirs) {
        add_backslash(dir->path, sizeof dir->path);
        w.str(dir->path, 64);
    }
    add_backslash(m.data_dir, sizeof m.data_dir);
    w.str(m.data_dir, 64);
    add_backslash(m.exec_dir, sizeof m.exec_dir);
    w.str(m.exec_dir, 64);
    w.str(m.logon_event, 64);
    w.str(m.logoff_event, 64);
    w.str(m.daily_event, 64);
    w.u16(m.time_zone);
    w.u32(m.sys_toggles);
    w.u16(m.last_node);
    w.u16(m.first_auto_node);
    w.u32(m.new_questions);
    w.u16(m.pwd_days);
    w.u16(m.keep_deleted_days);
    w.u8(m.expire_warn_days);
    w.u16(m.inactive_days);
    w.u8(m.default_status_line);
    w.str(m.sysop_chat_req, 41);
    w.u16(m.minutes_per_100k);
    w.u32(m.max_minutes);
    w.u32(m.credits_per_dollar);
    w.str(m.new_password, 41);
    w.str(m.new_magic_word, 21);
    w.str(m.new_sif, 9);
    w.str(m.new_sof, 9);
    w.u8(m.new_level);
    w.u32(m.new_flags1);
    w.u32(m.new_flags2);
    w.u32(m.new_flags3);
    w.u32(m.new_flags4);
    w.u32(m.new_exemptions);
    w.u32(m.new_restrictions);
    w.u32(m.new_credits);
    w.u32(m.new_minutes);
    w.str(m.new_editor, 9);
    w.u16(m.new_expire_days);
    // A shell index left behind by a deleted shell falls back to the first.
    if (m.new_shell >= m.shells.count)
        m.new_shell = 0;
    w.u16(m.new_shell);
    w.u32(m.new_toggles);
    w.fill(16, 0x00);
    w.u8(m.expired_level);
    w.u32(m.expired_flags1);
    w.u32(m.expired_flags2);
    w.u32(m.expired_flags3);
    w.u32(m.expired_flags4);
    w.u32(m.expired_exemptions);
    w.u32(m.expired_restrictions);
    w.fill(512, 0x00);
    // The second reserved block is always written as 0xFF.
    w.fill(512, 0xFF);
    // Every set and every level is written with no count; the reader takes the sets until end of
    // file.
    for (const quick_valid_set& set : m.quick_valid) {
        w.u8(set.level);
        w.u16(set.expire_extend_days);
        w.u32(set.flags1);
        w.u32(set.flags2);
        w.u32(set.flags3);
        w.u32(set.flags4);
        w.u32(set.credits);
        w.u32(set.exemptions);
        w.u32(set.restrictions);
        w.fill(16, 0x00);
    }
    for (const level_limits& level : m.levels) {
        w.u16(level.time_per_day);
        w.u16(level.time_per_call);
        w.u16(level.calls_per_day);
        w.u32(level.free_credits_per_day);
        w.u16(level.lines_per_msg);
        w.u16(level.posts_per_day);
        w.u16(level.email_per_day);
        w.fill(16, 0x00);
    }
    // Shells are a counted list, read back by r.list.
    w.u16(m.shells.count);
    for (const shell_entry* shell : m.shells) {
        w.str(shell->name, 41);
        w.str(shell->code, 9);
        w.str(shell->access_req, 41);
        w.u32(shell->misc);
        w.fill(16, 0x00);
    }
    return w;
}

bool write_main_cnf() {
    main_config& m = main_cfg;
    cnf_notice("Writing MAIN.CNF...");
    if (!cnf_save_file(ctrl_dir_path(), "MAIN.CNF", "MAIN.CNB", main_cnf_image(m), __LINE__))
        return false;
    if (!skip_dir_checks)
        cnf_after_save(true, [] { make_data_tree(main_cfg.data_dir); });
    return true;
}

void free_main_cfg() {
    // Only the two lists are freed; the fixed arrays are part of main_cfg itself.
    list_free(main_cfg.node_dirs);
    list_free(main_cfg.shells);
}
