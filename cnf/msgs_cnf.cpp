// SPDX-License-Identifier: MIT
// MSGS.CNF: reader, writer and free routine, and the message base status
// updates the writer makes.
#include "cnf/msgs_cnf.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cnf/cnf_globals.h"
#include "cnf/save_set.h"
#include "cnf/main_cnf.h"
#include "xmb/xmb.h"

// The one image every routine here works on. The after-save steps of write_msgs_cnf read it when
// they run, not when they are registered.
msgs_config msgs_cfg;

namespace {

constexpr const char* file_name = "MSGS.CNF";
constexpr const char* backup_name = "MSGS.CNB";
// Module name given to the error box together with the caller's line.
constexpr const char* writers_module = "BCONMISC";

// The text of a fixed field, also when a damaged record left it unterminated.
template <size_t N>
std::string field_text(const char (&field)[N]) {
    // strnlen stops at N, so an unterminated field yields all N characters and nothing past the
    // array is read.
    return std::string(field, strnlen(field, N));
}

// ---- Reading ---------------------------------------------------------------

void read_address(cnf_reader& r, fido_address& a) {
    // Four 16-bit values in the order zone, net, node, point: 8 bytes, as FIDO_ADDRESS_FILE_SIZE
    // says.
    r.u16(a.zone);
    r.u16(a.net);
    r.u16(a.node);
    r.u16(a.point);
}

// 41 + 16 + 41 bytes of text plus 64 + 32 bytes of padding makes the 194 of MSG_GROUP_FILE_SIZE.
// Each text field takes its full width in the file.
void read_group(cnf_reader& r, msg_group& g) {
    r.str(g.long_name, sizeof g.long_name);
    r.str(g.short_name, sizeof g.short_name);
    r.str(g.access_req, sizeof g.access_req);
    r.skip(64);  // 0x00
    r.skip(32);  // 0xFF
}

// The fields and the 55 padding bytes at the end add up to the 697 bytes of SUBBOARD_FILE_SIZE.
// The order must match write_subboard exactly.
void read_subboard(cnf_reader& r, subboard& s) {
    r.u16(s.group);
    r.str(s.long_name, sizeof s.long_name);
    r.str(s.short_name, sizeof s.short_name);
    r.str(s.qwk_name, sizeof s.qwk_name);
    r.str(s.code, sizeof s.code);
    r.str(s.data_dir, sizeof s.data_dir);
    r.str(s.access_req, sizeof s.access_req);
    r.str(s.read_req, sizeof s.read_req);
    r.str(s.post_req, sizeof s.post_req);
    r.str(s.operator_req, sizeof s.operator_req);
    r.u32(s.flags);
    r.str(s.qwk_tagline, sizeof s.qwk_tagline);
    r.str(s.origin_line, sizeof s.origin_line);
    r.str(s.echomail_sem, sizeof s.echomail_sem);
    r.str(s.echomail_dir, sizeof s.echomail_dir);
    // Only the EchoMail directory gets its backslash on reading. data_dir keeps its stored form
    // until the writer adds one.
    add_backslash(s.echomail_dir, sizeof s.echomail_dir);
    read_address(r, s.fido_addr);
    r.u32(s.max_msgs);
    r.u32(s.max_crcs);
    r.u16(s.max_age);
    r.u16(s.ptr_index);
    r.str(s.moderated_req, sizeof s.moderated_req);
    r.skip(1);
    r.skip(54);
}

// 11 + 2 + 2 + 1 + 2 + 64 + 64 padding = 146 bytes, POSTLINK_HUB_FILE_SIZE.
void read_postlink_hub(cnf_reader& r, postlink_hub& h) {
    r.str(h.name, sizeof h.name);
    r.u16(h.call_time);
    r.u16(h.call_freq);
    r.u8(h.call_days);
    r.u16(h.call_node);
    r.str(h.call_cmd, sizeof h.call_cmd);
    r.skip(64);
}

// Appends a zero-filled record, growing the pointer array by doubling (the
// array may hold more pointers than the count); the records come from one
// block with room for `room`. Null when memory ran out; *failed_size then
// tells what was asked for.
template <typename T>
T* append_record(counted_list<T>& list, size_t& capacity, size_t room, size_t* failed_size) {
    // Capacity grows 0, 8, 16, 32 and so on. The 9th record turns 8 slots into 16. The cap of
    // 0xFFFF matches the 16-bit counts the file stores.
    if (list.count == capacity) {
        size_t wanted = capacity ? capacity * 2 : 8;
        if (wanted > 0xFFFF) wanted = 0xFFFF;
        T** grown = static_cast<T**>(cnf_realloc(list.items, wanted * sizeof(T*)));
        if (!grown) {
            *failed_size = wanted * sizeof(T*);
            return nullptr;
        }
        list.items = grown;
        list.items_room = capacity = wanted;
    }
    // The record comes from the list's block, whose room is fixed once from the count the file
    // announces.
    T* record = list_new_record(list, room);
    if (!record) {
        *failed_size = sizeof(T);
        return nullptr;
    }
    list.items[list.count++] = record;
    return record;
}

// The networked sub-boards of one hub. An entry naming sub-board 0xFFFF
// ("none") is dropped; an entry naming a sub-board that exists marks it
// networked, so the flag always reflects the hubs' lists after reading.
bool read_hub_entries(cnf_reader& r, msgs_config& cfg, qwk_hub& hub) {
    uint16_t n = 0;
    r.u16(n);
    size_t capacity = 0;
    // The block for this hub's entries is sized once from the entry count just read.
    const size_t room = r.records_room(n);
    // at_eof ends the loop when the file runs out before n entries, so a damaged count adds no
    // records the file does not hold.
    for (size_t i = 0; i < n && !r.at_eof(); ++i) {
        qwk_hub_sub entry{};
        r.u16(entry.conf);
        r.u16(entry.sub);
        r.u8(entry.ctrl_a);
        // This needs the sub-boards, so read_contents must read them before the hubs.
        if (subboard* listed = hub_entry_sub(cfg, entry)) listed->flags |= SUB_QWK_NETWORKED;
        // A dropped entry is not kept, so the writer stores the smaller count. A hub with 3
        // entries, one of them 0xFFFF, is written back with 2, which is 5 bytes less.
        if (entry.sub == QWK_HUB_SUB_NONE) continue;
        size_t failed_size = 0;
        // capacity starts at 0 for each hub because the hub record was just appended zero-filled
        // with an empty list.
        qwk_hub_sub* kept = append_record(hub.subs, capacity, room, &failed_size);
        if (!kept) {
            r.report_alloc_failed(failed_size);
            return false;
        }
        *kept = entry;
    }
    return true;
}

// Each hub is 208 fixed bytes, a 16-bit entry count, 5 bytes per entry and 64 bytes of padding.
// Hubs need their own loop because each holds a nested list.
bool read_qwk_hubs(cnf_reader& r, msgs_config& cfg) {
    uint16_t count = 0;
    r.u16(count);
    size_t capacity = 0;
    const size_t room = r.records_room(count);
    for (size_t i = 0; i < count && !r.at_eof(); ++i) {
        size_t failed_size = 0;
        qwk_hub* hub = append_record(cfg.qwk_hubs, capacity, room, &failed_size);
        if (!hub) {
            r.report_alloc_failed(failed_size);
            return false;
        }
        r.str(hub->id, sizeof hub->id);
        r.u16(hub->call_time);
        r.u16(hub->call_freq);
        r.u8(hub->call_days);
        r.u16(hub->call_node);
        r.str(hub->call_cmd, sizeof hub->call_cmd);
        r.str(hub->pack_cmd, sizeof hub->pack_cmd);
        r.str(hub->unpack_cmd, sizeof hub->unpack_cmd);
        // A hub that fails halfway stays in the list; read_msgs_cnf frees it with the rest.
        if (!read_hub_entries(r, cfg, *hub)) return false;
        r.skip(64);
    }
    return true;
}

// The byte order here must mirror msgs_cnf_image. The first block, 4 + 4 + 2 + 512 + 512, is the
// 1034 bytes of MSGS_SETTINGS_SIZE.
bool read_contents(cnf_reader& r, msgs_config& cfg) {
    r.u32(cfg.max_qwk_msgs);
    r.u32(cfg.mail_max_crcs);
    r.u16(cfg.mail_max_age);
    r.skip(512);  // 0x00
    r.skip(512);  // 0xFF

    // In the file each list is a 16-bit count followed by its records, as the writer stores them.
    if (!r.list(cfg.groups, [&](msg_group& g) { read_group(r, g); })) return false;
    if (!r.list(cfg.subs, [&](subboard& s) { read_subboard(r, s); })) return false;

    // The addresses follow the end-of-file rule of every list, so a damaged
    // count cannot fill memory with addresses the file does not hold.
    if (!r.list(cfg.fido_addrs, [&](fido_address& a) { read_address(r, a); })) return false;
    r.str(cfg.fido_default_origin, sizeof cfg.fido_default_origin);
    r.str(cfg.fido_netmail_sem, sizeof cfg.fido_netmail_sem);
    r.str(cfg.fido_echomail_sem, sizeof cfg.fido_echomail_sem);
    r.str(cfg.fido_netmail_dir, sizeof cfg.fido_netmail_dir);
    r.str(cfg.fido_echomail_base_dir, sizeof cfg.fido_echomail_base_dir);
    r.str(cfg.fido_inbound_dir, sizeof cfg.fido_inbound_dir);
    r.u16(cfg.fido_netmail_flags);
    r.u32(cfg.fido_netmail_cost);
    read_address(r, cfg.fido_default_outbound);
    r.skip(56);

    r.str(cfg.qwk_default_tagline, sizeof cfg.qwk_default_tagline);
    if (!read_qwk_hubs(r, cfg)) return false;
    r.skip(64);

    // 11 padding bytes sit between the QWK section and the PostLink site number.
    r.skip(11);
    r.u32(cfg.postlink_site_number);
    if (!r.list(cfg.postlink_hubs, [&](postlink_hub& h) { read_postlink_hub(r, h); }))
        return false;
    r.str(cfg.postlink_site_name, sizeof cfg.postlink_site_name);
    r.skip(64);

    r.str(cfg.inet_address, sizeof cfg.inet_address);
    r.str(cfg.inet_netmail_sem, sizeof cfg.inet_netmail_sem);
    r.u32(cfg.inet_netmail_flags);
    r.u32(cfg.inet_netmail_cost);
    return true;
}

// ---- Writing ---------------------------------------------------------------

void write_address(cnf_image& out, const fido_address& a) {
    out.u16(a.zone);
    out.u16(a.net);
    out.u16(a.node);
    out.u16(a.point);
}

void write_group(cnf_image& out, const msg_group& g) {
    out.str(g.long_name, sizeof g.long_name);
    out.str(g.short_name, sizeof g.short_name);
    out.str(g.access_req, sizeof g.access_req);
    out.fill(64, 0x00);
    out.fill(32, 0xFF);
}

// The directories get their backslash in the image and also in s itself, so writing changes memory
// too.
void write_subboard(cnf_image& out, subboard& s) {
    add_backslash(s.data_dir, sizeof s.data_dir);
    add_backslash(s.echomail_dir, sizeof s.echomail_dir);
    out.u16(s.group);
    out.str(s.long_name, sizeof s.long_name);
    out.str(s.short_name, sizeof s.short_name);
    out.str(s.qwk_name, sizeof s.qwk_name);
    out.str(s.code, sizeof s.code);
    out.str(s.data_dir, sizeof s.data_dir);
    out.str(s.access_req, sizeof s.access_req);
    out.str(s.read_req, sizeof s.read_req);
    out.str(s.post_req, sizeof s.post_req);
    out.str(s.operator_req, sizeof s.operator_req);
    // SUB_STATUS_PENDING never reaches the file: flags 0x80000020 are stored as 0x20. The bit
    // stays set in memory for the status step after the save.
    out.u32(s.flags & ~SUB_STATUS_PENDING);
    out.str(s.qwk_tagline, sizeof s.qwk_tagline);
    out.str(s.origin_line, sizeof s.origin_line);
    out.str(s.echomail_sem, sizeof s.echomail_sem);
    out.str(s.echomail_dir, sizeof s.echomail_dir);
    write_address(out, s.fido_addr);
    out.u32(s.max_msgs);
    out.u32(s.max_crcs);
    out.u16(s.max_age);
    out.u16(s.ptr_index);
    out.str(s.moderated_req, sizeof s.moderated_req);
    out.fill(1, 0x00);
    out.fill(54, 0x00);
}

// 274 bytes plus 5 per entry; a hub with 3 entries takes 289 bytes.
void write_qwk_hub(cnf_image& out, const qwk_hub& h) {
    out.str(h.id, sizeof h.id);
    out.u16(h.call_time);
    out.u16(h.call_freq);
    out.u8(h.call_days);
    out.u16(h.call_node);
    out.str(h.call_cmd, sizeof h.call_cmd);
    out.str(h.pack_cmd, sizeof h.pack_cmd);
    out.str(h.unpack_cmd, sizeof h.unpack_cmd);
    out.u16(h.subs.count);
    for (const qwk_hub_sub* e : h.subs) {
        out.u16(e->conf);
        out.u16(e->sub);
        out.u8(e->ctrl_a);
    }
    out.fill(64, 0x00);
}

void write_postlink_hub(cnf_image& out, const postlink_hub& h) {
    out.str(h.name, sizeof h.name);
    out.u16(h.call_time);
    out.u16(h.call_freq);
    out.u8(h.call_days);
    out.u16(h.call_node);
    out.str(h.call_cmd, sizeof h.call_cmd);
    out.fill(64, 0x00);
}

// Directories a sub-board needs: its storage directory and, for EchoMail,
// the EchoMail base and the sub-board's EchoMail directory. An empty
// EchoMail directory is the base followed by the internal code; that path
// is kept in memory (the file keeps the empty value).
void make_sub_dirs(msgs_config& cfg, subboard& s) {
    make_dir(field_text(s.data_dir));
    if (!(s.flags & SUB_FIDO_ECHO)) return;
    make_dir(field_text(cfg.fido_echomail_base_dir));
    // The EchoMail base already ends in a backslash here, because msgs_cnf_image ran before this
    // step. A base "ECHO\" and code "CHAT" give "ECHO\CHAT".
    if (s.echomail_dir[0] == '\0') {
        std::string dir = field_text(cfg.fido_echomail_base_dir) + field_text(s.code);
        // When cnf_probe_dir reports true, nothing is created and echomail_dir stays empty.
        if (cnf_probe_dir(dir)) return;  // only looked at: the field stays empty
        // This path is set only in memory, after the file was written. A later write of MSGS.CNF
        // stores it.
        set_field(s.echomail_dir, dir.c_str());
        make_dir(field_text(s.echomail_dir));
    }
}

// Filled by update_base, emptied at each write and again when the status step starts, and read
// through last_status_failures.
std::vector<status_failure> status_failures;

void update_base(const std::string& base_path, uint32_t max_crcs, uint32_t max_msgs,
                 uint16_t max_age, bool only_if_changed, int line) {
    // The base is named through the global xmb_base_path before xmb_update_base runs, so these two
    // lines must stay in this order.
    set_field(xmb_base_path, base_path.c_str());
    xmb_update_result r = xmb_update_base(max_crcs, max_msgs, max_age, only_if_changed);
    // XMB_ACTION_NONE means no step failed. Any other action names the failed step; it is kept and
    // reported with the caller's line.
    if (r.action == XMB_ACTION_NONE) return;
    status_failures.push_back({base_path, xmb_action_word(r.action), r.reason});
    cnf_report().error(writers_module, line, xmb_action_word(r.action), base_path.c_str(),
                       static_cast<uint32_t>(r.result));
}

}  // namespace

// Freeing and then zeroing lets a second call start from an empty image. On failure the partly
// read lists are freed after the reader is closed.
bool read_msgs_cnf(const reader_messages& messages) {
    free_msgs_cfg();
    msgs_cfg = msgs_config{};
    cnf_reader r(messages, ctrl_dir_path(), file_name);
    if (!r.open()) return false;
    const bool ok = read_contents(r, msgs_cfg);
    r.close();
    if (!ok) free_msgs_cfg();
    return ok;
}

// Example: 2 groups, 10 sub-boards and one hub with 3 entries give 1969 + 388 + 6970 + 274 + 15 =
// 9616 bytes.
size_t msgs_cnf_size(const msgs_config& cfg) {
    size_t size = MSGS_CNF_EMPTY_SIZE + cfg.groups.count * MSG_GROUP_FILE_SIZE +
                  cfg.subs.count * SUBBOARD_FILE_SIZE +
                  cfg.fido_addrs.count * FIDO_ADDRESS_FILE_SIZE +
                  cfg.postlink_hubs.count * POSTLINK_HUB_FILE_SIZE;
    for (const qwk_hub* h : cfg.qwk_hubs)
        size += QWK_HUB_FILE_SIZE + h->subs.count * QWK_HUB_SUB_FILE_SIZE;
    return size;
}

cnf_image msgs_cnf_image(msgs_config& cfg) {
    cnf_image out;
    // Reserving the computed size lets the image grow without reallocating.
    out.reserve(msgs_cnf_size(cfg));  // one buffer for a large file
    out.u32(cfg.max_qwk_msgs);
    out.u32(cfg.mail_max_crcs);
    out.u16(cfg.mail_max_age);
    out.fill(512, 0x00);
    out.fill(512, 0xFF);

    out.u16(cfg.groups.count);
    for (const msg_group* g : cfg.groups) write_group(out, *g);

    // The sub-boards' EchoMail directories are built on this one.
    add_backslash(cfg.fido_echomail_base_dir, sizeof cfg.fido_echomail_base_dir);

    out.u16(cfg.subs.count);
    for (subboard* s : cfg.subs) write_subboard(out, *s);

    out.u16(cfg.fido_addrs.count);
    for (const fido_address* a : cfg.fido_addrs) write_address(out, *a);
    out.str(cfg.fido_default_origin, sizeof cfg.fido_default_origin);
    out.str(cfg.fido_netmail_sem, sizeof cfg.fido_netmail_sem);
    out.str(cfg.fido_echomail_sem, sizeof cfg.fido_echomail_sem);
    // The backslash is added in memory as well as in the image.
    add_backslash(cfg.fido_netmail_dir, sizeof cfg.fido_netmail_dir);
    out.str(cfg.fido_netmail_dir, sizeof cfg.fido_netmail_dir);
    out.str(cfg.fido_echomail_base_dir, sizeof cfg.fido_echomail_base_dir);
    add_backslash(cfg.fido_inbound_dir, sizeof cfg.fido_inbound_dir);
    out.str(cfg.fido_inbound_dir, sizeof cfg.fido_inbound_dir);
    out.u16(cfg.fido_netmail_flags);
    out.u32(cfg.fido_netmail_cost);
    write_address(out, cfg.fido_default_outbound);
    out.fill(56, 0x00);

    out.str(cfg.qwk_default_tagline, sizeof cfg.qwk_default_tagline);
    out.u16(cfg.qwk_hubs.count);
    for (const qwk_hub* h : cfg.qwk_hubs) write_qwk_hub(out, *h);
    out.fill(64, 0x00);

    out.fill(11, 0x00);
    out.u32(cfg.postlink_site_number);
    out.u16(cfg.postlink_hubs.count);
    for (const postlink_hub* h : cfg.postlink_hubs) write_postlink_hub(out, *h);
    out.str(cfg.postlink_site_name, sizeof cfg.postlink_site_name);
    out.fill(64, 0x00);

    out.str(cfg.inet_address, sizeof cfg.inet_address);
    out.str(cfg.inet_netmail_sem, sizeof cfg.inet_netmail_sem);
    out.u32(cfg.inet_netmail_flags);
    out.u32(cfg.inet_netmail_cost);
    return out;
}

bool write_msgs_cnf() {
    cnf_notice("Writing MSGS.CNF...");
    // The file is replaced as a whole, so a failed save leaves the previous
    // file, its backup, the directories and the message bases as they were.
    if (!cnf_save_file(ctrl_dir_path(), file_name, backup_name, msgs_cnf_image(msgs_cfg), __LINE__)) return false;

    // Done once the file is in place (at the commit of a set of files).
    if (!skip_dir_checks)
        cnf_after_save(true, [] {
            for (subboard* s : msgs_cfg.subs) make_sub_dirs(msgs_cfg, *s);
        });
    // Failures of an earlier write are dropped even when the status step is skipped.
    status_failures.clear();
    if (!skip_status_update)
        cnf_after_save(false, [] {
            status_failures.clear();
            for (subboard* s : msgs_cfg.subs)
                if (s->flags & SUB_STATUS_PENDING) update_sub_status(*s);
            update_mail_status();
        });
    return true;
}

void free_msgs_cfg() {
    // Each hub's entry list is freed before the hub records, while the hubs can still be reached.
    for (qwk_hub* h : msgs_cfg.qwk_hubs) list_free(h->subs);
    list_free(msgs_cfg.groups);
    list_free(msgs_cfg.subs);
    list_free(msgs_cfg.fido_addrs);
    list_free(msgs_cfg.qwk_hubs);
    list_free(msgs_cfg.postlink_hubs);
}

msg_group* sub_group(const msgs_config& cfg, const subboard& sub) {
    // The index is checked against the count, so a damaged group number gives null and is never
    // used to index.
    return sub.group < cfg.groups.count ? cfg.groups[sub.group] : nullptr;
}

subboard* hub_entry_sub(const msgs_config& cfg, const qwk_hub_sub& entry) {
    // The sub-board count is 16-bit, so 0xFFFF is never below it and yields null.
    return entry.sub < cfg.subs.count ? cfg.subs[entry.sub] : nullptr;
}

std::string sub_base_path(const subboard& sub) {
    // A data_dir "D:\MSG\" with code "CHAT" gives "D:\MSG\CHAT". An empty data_dir gives
    // MAIN.CNF's data directory followed by "SUBS\CHAT".
    if (sub.data_dir[0] != '\0') return field_text(sub.data_dir) + field_text(sub.code);
    return field_text(main_cfg.data_dir) + "SUBS\\" + field_text(sub.code);
}

std::string mail_base_path() {
    std::string data_dir = field_text(main_cfg.data_dir);
    // A data directory "C:\BBS\DATA" becomes "C:\BBS\DATA\MAIL".
    add_backslash(data_dir);
    return data_dir + "MAIL";
}

void update_sub_status(const subboard& sub) {
    // Passing true lets the update skip a base whose limits are unchanged.
    update_base(sub_base_path(sub), sub.max_crcs, sub.max_msgs, sub.max_age, true, __LINE__);
}

// The reference stays valid, but its contents change at the next write of MSGS.CNF.
const std::vector<status_failure>& last_status_failures() { return status_failures; }

void update_mail_status() {
    // The e-mail base has no message limit setting; MAIL_MAX_MSGS, 5000, is always used.
    update_base(mail_base_path(), msgs_cfg.mail_max_crcs, MAIL_MAX_MSGS, msgs_cfg.mail_max_age,
                false, __LINE__);
}
