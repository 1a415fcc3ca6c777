// SPDX-License-Identifier: MIT
// The differences between two images of each file, as F2 at "Save Changes"
// lists them: a changed field, an added record, a removed record, and a
// record inserted in front that changes nothing else.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "cnf/chat_cnf.h"
#include "cnf/config_diff.h"
#include "cnf/file_cnf.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "cnf/node_cnf.h"
#include "cnf/xtrn_cnf.h"

namespace {

// Ends every change with a newline, so an empty list gives "".
std::string joined(const change_list& changes) {
    std::string text;
    for (const std::string& c : changes) text += c + "\n";
    return text;
}

// Two images of one file made by `fill` (the second then changed by
// `change`), their differences, and both freed with the file's routine.
template <typename Config>
std::string diff_of(Config& global, file_walk<Config> walk, void (*release)(),
                    const std::function<void(Config&)>& fill, const std::function<void(Config&)>& change) {
    // Both images come from the same fill, so only what change does can show up as a difference.
    Config before{}, after{};
    fill(before);
    fill(after);
    change(after);
    const std::string text = joined(diff_configs(walk, before, after));
    // The release routine frees the global image, so each local image is swapped into the global,
    // freed there, and swapped back out, which leaves the global's own contents as they were.
    for (Config* c : {&before, &after}) {
        std::swap(global, *c);
        release();
        std::swap(global, *c);
    }
    return text;
}

template <typename T>
T* add(counted_list<T>& list, const char* code, const char* name) {
    // Appends a record and sets its code and name, the two fields the expected output uses to name
    // a record.
    T* r = list_append(list);
    set_field(r->code, code);
    set_field(r->name, name);
    return r;
}

// Node images own only their results list, so freeing that list is all this test needs.
void free_node_results() { list_free(node_cfg.results); }

TEST(ConfigDiff, MainCnf) {
    const auto fill = [](main_config& m) {
        set_field(m.bbs_name, "Old Name");
        add(m.shells, "A", "Alpha");
        add(m.shells, "B", "Beta");
    };
    EXPECT_EQ(diff_of<main_config>(main_cfg, walk_main, free_main_cfg, fill,
                                   [](main_config& m) {
                                       set_field(m.bbs_name, "New Name");
                                       // Index 1 is Beta; Gamma is appended after Alpha, so an
                                       // addition and a removal are expected.
                                       list_remove(m.shells, 1);
                                       add(m.shells, "C", "Gamma");
                                       m.levels[42].time_per_day = 77;
                                   }),
              "bbs_name: \"Old Name\" -> \"New Name\"\n"
              "levels[42].time_per_day: 0 -> 77\n"
              "shells: added C Gamma\n"
              "shells: removed B Beta\n");
}

TEST(ConfigDiff, MsgsCnfMatchesRecordsByCode) {
    const auto fill = [](msgs_config& m) {
        set_field(list_append(m.groups)->long_name, "Main");
        for (const char* code : {"S1", "S2"}) {
            subboard* s = list_append(m.subs);
            set_field(s->code, code);
            set_field(s->long_name, code);
        }
    };
    EXPECT_EQ(diff_of<msgs_config>(msgs_cfg, walk_msgs, free_msgs_cfg, fill,
                                   [](msgs_config& m) {
                                       // The insert at 0 moves S1 and S2 to indices 1 and 2, so
                                       // subs[2] is S2 and the remove at 1 deletes S1.
                                       subboard* s = list_insert(m.subs, 0);  // in front: the others stay
                                       set_field(s->code, "NEW");
                                       set_field(s->long_name, "New Talk");
                                       m.subs[2]->max_age = 30;
                                       // A flags field is listed as the named bits set, here
                                       // +SUB_QUOTING, rather than as two numbers.
                                       m.subs[2]->flags = SUB_QUOTING;
                                       list_remove(m.subs, 1);
                                       m.max_qwk_msgs = 500;
                                   }),
              "max_qwk_msgs: 0 -> 500\n"
              "subs: added NEW New Talk\n"
              "subs S2 S2: flags: +SUB_QUOTING\n"
              "subs S2 S2: max_age: 0 -> 30\n"
              "subs: removed S1 S1\n");
}

TEST(ConfigDiff, FileCnf) {
    const auto fill = [](file_config& f) {
        set_field(list_append(f.libs)->long_name, "Library");
        file_dir* d = list_append(f.dirs);
        set_field(d->code, "D1");
        set_field(d->long_name, "Uploads");
    };
    EXPECT_EQ(diff_of<file_config>(file_cfg, walk_file, free_file_cfg, fill,
                                   [](file_config& f) {
                                       f.leech_pct = 5;
                                       set_field(f.dirs[0]->long_name, "Incoming");
                                       file_dir* d = list_append(f.dirs);
                                       set_field(d->code, "D2");
                                       // Libraries have no code, so the removed one is named by
                                       // its long name alone.
                                       list_remove(f.libs, 0);
                                   }),
              "leech_pct: 0 -> 5\n"
              "libs: removed Library\n"
              "dirs D1 Incoming: long_name: \"Uploads\" -> \"Incoming\"\n"
              "dirs: added D2\n");
}

TEST(ConfigDiff, XtrnCnf) {
    const auto fill = [](xtrn_config& x) {
        timed_event* e = list_append(x.timed_events);
        set_field(e->code, "NIGHTLY");
        set_field(e->cmd, "PACK.BAT");
        add(x.sections, "GAMES", "Games");
    };
    EXPECT_EQ(diff_of<xtrn_config>(xtrn_cfg, walk_xtrn, free_xtrn_cfg, fill,
                                   [](xtrn_config& x) {
                                       set_field(x.timed_events[0]->cmd, "MAINT.BAT");
                                       // The expected output lists the set bits of days by name.
                                       x.timed_events[0]->days = 0x41;
                                       add(x.sections, "UTIL", "Utilities");
                                       list_remove(x.sections, 0);
                                   }),
              "sections: added UTIL Utilities\n"
              "sections: removed GAMES Games\n"
              "timed_events NIGHTLY: cmd: \"PACK.BAT\" -> \"MAINT.BAT\"\n"
              "timed_events NIGHTLY: days: +Sun +Sat\n");
}

TEST(ConfigDiff, ChatCnf) {
    const auto fill = [](chat_config& c) {
        add(c.gurus, "GURU", "The Guru");
        set_field(list_append(c.action_sets)->name, "Actions");
    };
    EXPECT_EQ(diff_of<chat_config>(chat_cfg, walk_chat, free_chat_cfg, fill,
                                   [](chat_config& c) {
                                       // An empty string field is shown as "" in the old value.
                                       set_field(c.gurus[0]->access_req, "LEVEL 50");
                                       add(c.gurus, "SAGE", "The Sage");
                                       list_remove(c.action_sets, 0);
                                   }),
              "gurus GURU The Guru: access_req: \"\" -> \"LEVEL 50\"\n"
              "gurus: added SAGE The Sage\n"
              "action_sets: removed Actions\n");
}

TEST(ConfigDiff, NodeCnf) {
    const auto fill = [](node_config& n) {
        n.node_num = 1;
        set_field(n.node_name, "Node One");
        result_code* r = list_append(n.results);
        r->result_num = 1;
        set_field(r->description, "CONNECT");
    };
    EXPECT_EQ(diff_of<node_config>(node_cfg, walk_node, free_node_results, fill,
                                   [](node_config& n) {
                                       set_field(n.node_name, "Front Desk");
                                       // The list is emptied and rebuilt, so the new record counts
                                       // as an addition and the old one as a removal, not as a
                                       // change.
                                       list_free(n.results);
                                       result_code* r = list_append(n.results);
                                       set_field(r->description, "RING");
                                   }),
              "node_name: \"Node One\" -> \"Front Desk\"\n"
              "results: added RING\n"
              "results: removed CONNECT\n");
}

TEST(ConfigDiff, IdenticalImagesHaveNoDifference) {
    // With a no-op change both images are equal, so the diff must be the empty string.
    EXPECT_EQ(diff_of<main_config>(main_cfg, walk_main, free_main_cfg,
                                   [](main_config& m) { add(m.shells, "A", "Alpha"); }, [](main_config&) {}),
              "");
}

}  // namespace
