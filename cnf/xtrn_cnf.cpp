// SPDX-License-Identifier: MIT
// XTRN.CNF reader, writer and free routine.
#include "cnf/xtrn_cnf.h"

#include "cnf/cnf_globals.h"

// This is the one image that read_xtrn_cnf fills, write_xtrn_cnf stores and free_xtrn_cfg empties.
xtrn_config xtrn_cfg;

namespace {

// The field widths add up to XTRN_EDITOR_SIZE: 41+9+64+64+4+41+16 = 239. The last 16 bytes are
// reserved and skipped.
void read_editor(cnf_reader& r, xtrn_editor& e) {
    r.str(e.name, 41);
    r.str(e.code, 9);
    r.str(e.local_cmd, 64);
    r.str(e.remote_cmd, 64);
    r.u32(e.flags);
    r.str(e.access_req, 41);
    r.skip(16);
}

// 41+9+41 plus 16 reserved bytes makes XTRN_SECTION_SIZE, 107.
void read_section(cnf_reader& r, xtrn_section& s) {
    r.str(s.name, 41);
    r.str(s.code, 9);
    r.str(s.access_req, 41);
    r.skip(16);
}

// The widths add up to XTRN_PROGRAM_SIZE: 2+41+9+41+41+1+4+1+4+64+64+64+16 = 352. image_program
// must keep exactly this order.
void read_program(cnf_reader& r, xtrn_program& p) {
    r.u16(p.section);
    r.str(p.name, 41);
    r.str(p.code, 9);
    r.str(p.access_req, 41);
    r.str(p.run_req, 41);
    r.u8(p.drop_type);
    r.u32(p.flags);
    r.u8(p.event);
    r.u32(p.cost);
    r.str(p.cmd, 64);
    r.str(p.clean_cmd, 64);
    // The start-up directory is kept without its trailing backslash.
    r.str(p.start_dir, 64);
    // Only one trailing backslash is removed, so "C:\DOORS\" becomes "C:\DOORS", and a lone "\"
    // becomes empty.
    size_t length = std::strlen(p.start_dir);
    if (length > 0 && p.start_dir[length - 1] == '\\')
        p.start_dir[length - 1] = '\0';
    r.skip(16);
}

// 9+64+1+2+2+4+64 plus 16 reserved bytes makes XTRN_EVENT_SIZE, 162.
void read_event(cnf_reader& r, timed_event& e) {
    r.str(e.code, 9);
    r.str(e.cmd, 64);
    r.u8(e.days);
    r.u16(e.time);
    r.u16(e.node);
    r.u32(e.flags);
    r.str(e.start_dir, 64);
    r.skip(16);
}

// The lists are read in the order the image writes them, and && stops at the first list that
// fails.
bool read_xtrn_lists(cnf_reader& r, xtrn_config& x) {
    return r.list(x.swap_list, [&](swap_entry& s) { r.str(s.name, 64); }) &&
           r.list(x.editors, [&](xtrn_editor& e) { read_editor(r, e); }) &&
           r.list(x.sections, [&](xtrn_section& s) { read_section(r, s); }) &&
           r.list(x.programs, [&](xtrn_program& p) { read_program(r, p); }) &&
           r.list(x.timed_events, [&](timed_event& e) { read_event(r, e); });
}

// This is kept separate because the programs are written in two passes.
void image_program(cnf_image& w, const xtrn_program& p) {
    w.u16(p.section);
    w.str(p.name, 41);
    w.str(p.code, 9);
    w.str(p.access_req, 41);
    w.str(p.run_req, 41);
    w.u8(p.drop_type);
    w.u32(p.flags);
    w.u8(p.event);
    w.u32(p.cost);
    w.str(p.cmd, 64);
    w.str(p.clean_cmd, 64);
    w.str(p.start_dir, 64);
    w.fill(16, 0x00);
}

}  // namespace

bool read_xtrn_cnf(const reader_messages& messages) {
    // The previous lists are emptied first, so a second read does not keep entries from the first.
    free_xtrn_cfg();
    cnf_reader r(messages, ctrl_dir_path(), "XTRN.CNF");
    if (!r.open())
        return false;
    bool ok = read_xtrn_lists(r, xtrn_cfg);
    r.close();
    // A partial read is discarded, so the image is empty on failure.
    if (!ok)
        free_xtrn_cfg();
    return ok;
}

cnf_image xtrn_cnf_image(const xtrn_config& x) {
    cnf_image w;
    // The 10 bytes are the five u16 counts.
    w.reserve(10 + x.swap_list.count * XTRN_SWAP_SIZE + x.editors.count * XTRN_EDITOR_SIZE +
              x.sections.count * XTRN_SECTION_SIZE + x.programs.count * XTRN_PROGRAM_SIZE +
              x.timed_events.count * XTRN_EVENT_SIZE);

    w.u16(x.swap_list.count);
    for (const swap_entry* s : x.swap_list)
        w.str(s->name, 64);

    w.u16(x.editors.count);
    for (const xtrn_editor* e : x.editors) {
        w.str(e->name, 41);
        w.str(e->code, 9);
        w.str(e->local_cmd, 64);
        w.str(e->remote_cmd, 64);
        w.u32(e->flags);
        w.str(e->access_req, 41);
        w.fill(16, 0x00);
    }

    w.u16(x.sections.count);
    for (const xtrn_section* s : x.sections) {
        w.str(s->name, 41);
        w.str(s->code, 9);
        w.str(s->access_req, 41);
        w.fill(16, 0x00);
    }

    // Programs grouped by section, in list order within a section. Programs
    // whose section does not exist (only in files from elsewhere) follow at
    // the end, unchanged, so nothing is lost and the count stays right.
    w.u16(x.programs.count);
    // The writer scans every program once per section. With sections 0 and 1 and programs in
    // sections 1, 0, 1, the order written is 0, 1, 1, so a later read sees a different list order
    // than memory held.
    for (uint16_t section = 0; section < x.sections.count; ++section)
        for (const xtrn_program* p : x.programs)
            if (p->section == section)
                image_program(w, *p);
    // Each program with a section index past the last section lands here, so each program is
    // written exactly once and the count written above matches.
    for (const xtrn_program* p : x.programs)
        if (p->section >= x.sections.count)
            image_program(w, *p);

    w.u16(x.timed_events.count);
    for (const timed_event* e : x.timed_events) {
        w.str(e->code, 9);
        w.str(e->cmd, 64);
        w.u8(e->days);
        w.u16(e->time);
        w.u16(e->node);
        w.u32(e->flags);
        w.str(e->start_dir, 64);
        w.fill(16, 0x00);
    }
    return w;
}

bool write_xtrn_cnf() {
    cnf_notice("Writing XTRN.CNF...");
    return cnf_save_file(ctrl_dir_path(), "XTRN.CNF", "XTRN.CNB", xtrn_cnf_image(xtrn_cfg),
                         __LINE__);
}

void free_xtrn_cfg() {
    list_free(xtrn_cfg.swap_list);
    list_free(xtrn_cfg.editors);
    list_free(xtrn_cfg.sections);
    list_free(xtrn_cfg.programs);
    list_free(xtrn_cfg.timed_events);
}
