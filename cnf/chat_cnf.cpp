// SPDX-License-Identifier: MIT
// CHAT.CNF reader, writer and free routine.
#include "cnf/chat_cnf.h"

#include "cnf/cnf_globals.h"

// The one CHAT.CNF image of the program: read_chat_cnf fills it, chat_cnf_image and write_chat_cnf
// store it, and free_chat_cfg empties it.
chat_config chat_cfg;

namespace {

// Reads the five lists in the order chat_cnf_image writes them (gurus, action sets, actions,
// channels, pagers), each field at the width the writer gives it. The && chain stops at the first
// list that fails, so later lists stay unread. Field widths add up to the record sizes in
// chat_cnf.h: a guru is 26+9+41+16 = 92 bytes.
bool read_chat_lists(cnf_reader& r, chat_config& c) {
    return r.list(c.gurus,
                  [&](chat_guru& g) {
                      r.str(g.name, 26);
                      r.str(g.code, 9);
                      r.str(g.access_req, 41);
                      // Sixteen bytes the writer fills with zeros; whatever the file holds there
                      // is dropped.
                      r.skip(16);
                  }) &&
           r.list(c.action_sets, [&](chat_action_set& s) { r.str(s.name, 26); }) &&
           r.list(c.chat_actions,
                  [&](chat_action& a) {
                      r.u16(a.action_set);
                      r.str(a.cmd, 10);
                      r.str(a.output, 66);
                      r.skip(16);
                  }) &&
           r.list(c.channels,
                  [&](chat_channel& ch) {
                      r.u16(ch.action_set);
                      r.str(ch.name, 26);
                      r.str(ch.code, 9);
                      r.str(ch.access_req, 41);
                      r.u32(ch.cost);
                      r.u16(ch.guru);
                      r.u32(ch.flags);
                      r.skip(16);
                  }) &&
           r.list(c.pagers, [&](sysop_pager& p) {
               r.str(p.cmd, 64);
               r.str(p.access_req, 41);
               r.u32(p.flags);
               r.skip(16);
           });
}

}  // namespace

// Frees first so that a second read does not add to the lists of the first. A failed read frees
// again, leaving chat_cfg empty rather than half-filled.
bool read_chat_cnf(const reader_messages& messages) {
    free_chat_cfg();
    cnf_reader r(messages, ctrl_dir_path(), "CHAT.CNF");
    if (!r.open())
        return false;
    bool ok = read_chat_lists(r, chat_cfg);
    // Closed before the result is looked at, since close notes the file's fingerprint and clears
    // stale temporaries either way.
    r.close();
    if (!ok)
        free_chat_cfg();
    return ok;
}

// The reserve is exact: 10 bytes for the five u16 counts plus each record's size. With 2 gurus, 1
// action set, 3 actions, 1 channel and no pagers: 10 + 184 + 26 + 282 + 104 = 606 bytes.
cnf_image chat_cnf_image(const chat_config& c) {
    cnf_image w;
    w.reserve(10 + c.gurus.count * CHAT_GURU_SIZE + c.action_sets.count * CHAT_ACTION_SET_SIZE +
              c.chat_actions.count * CHAT_ACTION_SIZE + c.channels.count * CHAT_CHANNEL_SIZE +
              c.pagers.count * CHAT_PAGER_SIZE);

    w.u16(c.gurus.count);
    for (const chat_guru* g : c.gurus) {
        w.str(g->name, 26);
        w.str(g->code, 9);
        w.str(g->access_req, 41);
        w.fill(16, 0x00);
    }
    w.u16(c.action_sets.count);
    for (const chat_action_set* s : c.action_sets)
        w.str(s->name, 26);
    w.u16(c.chat_actions.count);
    for (const chat_action* a : c.chat_actions) {
        w.u16(a->action_set);
        w.str(a->cmd, 10);
        w.str(a->output, 66);
        w.fill(16, 0x00);
    }
    w.u16(c.channels.count);
    for (const chat_channel* ch : c.channels) {
        w.u16(ch->action_set);
        w.str(ch->name, 26);
        w.str(ch->code, 9);
        w.str(ch->access_req, 41);
        w.u32(ch->cost);
        w.u16(ch->guru);
        w.u32(ch->flags);
        w.fill(16, 0x00);
    }
    w.u16(c.pagers.count);
    for (const sysop_pager* p : c.pagers) {
        w.str(p->cmd, 64);
        w.str(p->access_req, 41);
        w.u32(p->flags);
        w.fill(16, 0x00);
    }
    return w;
}

// Under an active save set this only queues the image; otherwise CHAT.CNF is replaced with
// CHAT.CNB as the backup name. __LINE__ goes into any failure report.
bool write_chat_cnf() {
    cnf_notice("Writing CHAT.CNF...");
    return cnf_save_file(ctrl_dir_path(), "CHAT.CNF", "CHAT.CNB", chat_cnf_image(chat_cfg),
                         __LINE__);
}

// Leaves all five lists empty.
void free_chat_cfg() {
    list_free(chat_cfg.action_sets);
    list_free(chat_cfg.chat_actions);
    list_free(chat_cfg.channels);
    list_free(chat_cfg.gurus);
    list_free(chat_cfg.pagers);
}
