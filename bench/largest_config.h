// SPDX-License-Identifier: MIT
// The largest MSGS.CNF and FILE.CNF the editors allow, built in msgs_cfg and
// file_cfg: for the load/save benchmarks and the tests and benchmark of
// bcon-text.
//
//   MSGS.CNF: 500 groups, 20000 sub-boards, 500 addresses, 500 QWK hubs with
//             500 networked sub-boards each, 500 PostLink hubs.
//   FILE.CNF: 500 records in each of the file type, event, protocol,
//             alternate path and text section lists, 500 libraries, 20000
//             directories.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "cnf/cnf_io.h"
#include "cnf/file_cnf.h"
#include "cnf/msgs_cnf.h"

namespace largest_config {

// list_append, ending the benchmark when memory runs out.
template <typename T>
T* append(counted_list<T>& list) {
    T* record = list_append(list);
    // Ends the process instead of returning null, so every caller can use the record without a
    // check and a build never comes out with a list cut short.
    if (!record) abort();
    return record;
}

inline void fill_text(char* field, size_t size, const char* prefix, unsigned n) {
    // snprintf cuts text that does not fit at size - 1 characters and still ends it with a NUL, so
    // a long prefix plus number only fills the field.
    snprintf(field, size, "%s%u", prefix, n);
}

// subs: fewer sub-boards (and as many fewer per group) for growth curves.
inline void build_largest_msgs(unsigned subs = MAX_SUBBOARDS) {
    // A count of zero, or any count above the limit, falls back to the full MAX_SUBBOARDS.
    if (subs == 0 || subs > MAX_SUBBOARDS) subs = MAX_SUBBOARDS;
    // The old image is freed before it is replaced by a value-initialized one, so a second build
    // starts from empty lists.
    free_msgs_cfg();
    msgs_cfg = msgs_config{};
    msgs_config& c = msgs_cfg;
    for (unsigned g = 0; g < MAX_MSG_GROUPS; ++g) {
        msg_group* group = append(c.groups);
        fill_text(group->long_name, sizeof group->long_name, "Message group number ", g);
        fill_text(group->short_name, sizeof group->short_name, "Group ", g);
        // Access levels cycle through 0 to 99, so groups g and g + 100 share one.
        fill_text(group->access_req, sizeof group->access_req, "LEVEL ", g % 100);
    }
    // Sub-boards go to groups in runs of per_group: 20000 sub-boards over 500 groups gives runs of
    // 40, and 1000 gives runs of 2. With fewer sub-boards than groups, each sub-board gets a group
    // of its own.
    const unsigned per_group = subs >= MAX_MSG_GROUPS ? subs / MAX_MSG_GROUPS : 1;
    for (unsigned s = 0; s < subs; ++s) {
        subboard* sub = append(c.subs);
        // The modulo wraps the runs back to group 0 when subs is not a multiple of the group
        // count. For example, subs = 1999 gives per_group = 3, and s = 1998 lands in 666 % 500 =
        // group 166.
        sub->group = static_cast<uint16_t>(s / per_group % MAX_MSG_GROUPS);
        fill_text(sub->long_name, sizeof sub->long_name, "Sub-board with a long name ", s);
        fill_text(sub->short_name, sizeof sub->short_name, "Sub-board ", s);
        fill_text(sub->qwk_name, sizeof sub->qwk_name, "QWK", s);
        fill_text(sub->code, sizeof sub->code, "S", s);
        // Blocks of 1000 sub-boards share a data directory: AREA0 to AREA19 for the full count.
        fill_text(sub->data_dir, sizeof sub->data_dir, "C:\\BBS\\MSGS\\AREA", s / 1000);
        fill_text(sub->access_req, sizeof sub->access_req, "LEVEL 10 AND FLAG A", s % 7);
        fill_text(sub->qwk_tagline, sizeof sub->qwk_tagline, "A tagline for the packets of ", s);
        fill_text(sub->origin_line, sizeof sub->origin_line, "Origin of ", s);
        sub->flags = SUB_FAST_ALLOC | SUB_QUOTING | SUB_DEFAULT_SCAN | SUB_QWK_NETWORKED;
        sub->fido_addr = {1, 234, 5, 0};
        sub->max_msgs = 500;
        sub->max_crcs = 100;
        sub->max_age = 30;
        // Each sub-board's ptr_index equals its position in the list.
        sub->ptr_index = static_cast<uint16_t>(s);
    }
    for (unsigned a = 0; a < MAX_FIDO_ADDRESSES; ++a)
        *append(c.fido_addrs) = fido_address{1, 234, static_cast<uint16_t>(a), 0};
    for (unsigned h = 0; h < MAX_QWK_HUBS; ++h) {
        qwk_hub* hub = append(c.qwk_hubs);
        fill_text(hub->id, sizeof hub->id, "HUB", h);
        set_field(hub->call_cmd, "%!qnet");
        set_field(hub->pack_cmd, "PKZIP -a %f %s");
        set_field(hub->unpack_cmd, "PKUNZIP -o %f %s");
        hub->call_days = 0x7F;
        hub->call_node = 1;
        for (unsigned e = 0; e < MAX_QWK_HUB_SUBS; ++e) {
            qwk_hub_sub* entry = append(hub->subs);
            entry->conf = static_cast<uint16_t>(e + 1);
            // Taking the index modulo subs keeps every entry pointing at a built sub-board when
            // fewer are built. At the full count, h * 500 repeats every 40 hubs, so hubs 40 apart
            // list the same sub-boards.
            entry->sub = static_cast<uint16_t>((h * MAX_QWK_HUB_SUBS + e) % subs);
            entry->ctrl_a = CTRL_A_STRIP;
        }
    }
    for (unsigned h = 0; h < MAX_POSTLINK_HUBS; ++h) {
        postlink_hub* hub = append(c.postlink_hubs);
        fill_text(hub->name, sizeof hub->name, "PL", h);
        set_field(hub->call_cmd, "%!pnet");
    }
}

// dirs: fewer directories, for growth curves.
inline void build_largest_file(unsigned dirs = MAX_FILE_DIRS) {
    // The same clamp as for sub-boards: zero or too many gives MAX_FILE_DIRS.
    if (dirs == 0 || dirs > MAX_FILE_DIRS) dirs = MAX_FILE_DIRS;
    free_file_cfg();
    file_cfg = file_config{};
    file_config& c = file_cfg;
    for (unsigned i = 0; i < MAX_FILE_LIST_RECORDS; ++i) {
        // Each pass appends one record with the same fields to each of the three file type lists.
        for (counted_list<file_type>* list : {&c.extractables, &c.compressables, &c.viewables}) {
            file_type* t = append(*list);
            // Extensions repeat every 100 records, so each of E0 to E99 appears five times in each
            // list.
            fill_text(t->ext, sizeof t->ext, "E", i % 100);
            fill_text(t->cmd, sizeof t->cmd, "ARCHIVER -x %f %s ", i);
        }
        for (counted_list<file_action>* list : {&c.testables, &c.download_events}) {
            file_action* a = append(*list);
            fill_text(a->ext, sizeof a->ext, "T", i % 100);
            fill_text(a->cmd, sizeof a->cmd, "TESTER %f ", i);
            set_field(a->working_text, "Testing the file...");
        }
        xfer_protocol* p = append(c.protocols);
        // Mnemonics cycle through A to Z, so several protocols share each letter.
        p->mnemonic = static_cast<char>('A' + i % 26);
        fill_text(p->name, sizeof p->name, "Protocol ", i);
        set_field(p->upload_cmd, "DSZ port %p rz %f");
        set_field(p->download_cmd, "DSZ port %p sz %f");
        fill_text(append(c.alt_paths)->path, 64, "D:\\ALT", i);
        text_section* t = append(c.text_sections);
        fill_text(t->name, sizeof t->name, "Text section ", i);
        fill_text(t->code, sizeof t->code, "T", i);
    }
    for (unsigned l = 0; l < MAX_FILE_LIBS; ++l) {
        file_lib* lib = append(c.libs);
        fill_text(lib->long_name, sizeof lib->long_name, "File library number ", l);
        fill_text(lib->short_name, sizeof lib->short_name, "Library ", l);
    }
    for (unsigned d = 0; d < dirs; ++d) {
        file_dir* dir = append(c.dirs);
        // Interleaved libraries, so the writer's grouping has work to do.
        dir->lib = static_cast<uint16_t>(d % MAX_FILE_LIBS);
        fill_text(dir->long_name, sizeof dir->long_name, "File directory with a name ", d);
        fill_text(dir->short_name, sizeof dir->short_name, "Directory ", d);
        // Directory codes D0, D1 and so on stay unique across all directories, unlike the
        // extensions and mnemonics above.
        fill_text(dir->code, sizeof dir->code, "D", d);
        fill_text(dir->xfer_path, sizeof dir->xfer_path, "C:\\BBS\\FILES\\D", d);
        dir->max_files = 2000;
        set_field(dir->allowed_exts, "ZIP ARJ LZH");
        dir->flags = DIR_DUP_SEARCH | DIR_MULTI_NUMBERING;
    }
}

}  // namespace largest_config

using largest_config::build_largest_file;
using largest_config::build_largest_msgs;
