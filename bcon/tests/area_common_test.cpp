// SPDX-License-Identifier: MIT
// What every area and every list of records does alike, run over each of
// them: leaving an area with a save that fails keeps the edits and stays;
// ESC on "Save Changes" stays; a list at its limit offers no insert; a
// cancelled insert adds nothing and marks nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bcon/bcon.h"
#include "bcon/chat_features.h"
#include "bcon/command_shells.h"
#include "bcon/external_programs.h"
#include "bcon/file_areas.h"
#include "bcon/message_areas.h"
#include "bcon/networks.h"
#include "bcon/nodes.h"
#include "bcon/program_sections.h"
#include "bcon/system.h"
#include "bcon/tests/area_screen.h"
#include "bcon/text_sections.h"
#include "cnf/config_diff.h"
#include "cnf/node_cnf.h"

namespace {

// ---- Leaving an area -------------------------------------------------------------------

struct area_case {
    const char* name;
    void (*editor)();
    // From the area's menu: keys that change something and come back to it.
    std::function<void()> change;
    const char* menu_title;                 // shown again when the area stays
    std::function<bool()> change_is_kept;   // the edit is still in memory
    std::vector<const char*> files;         // written on Yes; untouched when the save fails
};

void PrintTo(const area_case& c, std::ostream* os) { *os << c.name; }

const area_case AREAS[] = {
    {"command_shells", edit_command_shells, [] { keys({KEY_HOME_CODE, KEY_DEL_CODE}); }, "Command Shells",
     [] { return main_cfg.shells.count == 0; }, {"MAIN.CNF"}},
    {"external_programs", external_programs_menu,
     [] {
         pick(0);  // Fixed Events
         pick(2);  // Daily Event
         type("DAILY.BAT\r");
         keys({KEY_ESC_CODE});
     },
     "Timed Events", [] { return std::string(main_cfg.daily_event) == "DAILY.BAT"; }, {"XTRN.CNF", "MAIN.CNF"}},
    {"system", edit_system_config,
     [] {
         pick(0);  // BBS Name
         type("Kept Name\r");
     },
     "Quick-Validation Values...", [] { return std::string(main_cfg.bbs_name) == "Kept Name"; }, {"MAIN.CNF"}},
    {"chat_features", chat_features_menu,
     [] {
         pick(0);  // Artificial Gurus
         keys({KEY_HOME_CODE, KEY_DEL_CODE, KEY_ESC_CODE});
     },
     "External Sysop Chat Pagers", [] { return chat_cfg.gurus.count == 0; }, {"CHAT.CNF"}},
    {"networks", networks_menu,
     [] {
         pick(0);  // QWK Packet Networks
         pick(1);  // Default Tagline
         type("Kept Tag\r");
         keys({KEY_ESC_CODE});
     },
     "Internet NetMail", [] { return std::string(msgs_cfg.qwk_default_tagline) == "Kept Tag"; }, {"MSGS.CNF"}},
    {"message_areas", message_groups_menu,
     [] { keys({KEY_HOME_CODE, KEY_DEL_CODE, KEY_ESC_CODE}); },  // group "Main", its data kept
     "Message Groups", [] { return msgs_cfg.groups.count == 0; }, {"MSGS.CNF"}},
    {"message_options", message_options_menu,
     [] {
         pick(2);  // Maximum QWK Messages
         type("77\r");
     },
     "Extra Attribute Codes...", [] { return msgs_cfg.max_qwk_msgs == 77; }, {"MSGS.CNF", "MAIN.CNF"}},
    // The node list writes its own changes at once; a node's menu asks.
    {"node",
     edit_nodes,
     [] {
         keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // Node 1
         pick(0);                                // Name
         type("Kept Name\r");
     },
     "Node 1 Configuration", [] { return std::string(node_cfg.node_name) == "Kept Name"; }, {"../NODE1/NODE.CNF"}},
    {"file_areas", file_libraries_menu, [] { keys({KEY_HOME_CODE, KEY_DEL_CODE}); }, "File Libraries",
     [] { return file_cfg.libs.count == 0 && file_cfg.dirs.count == 0; }, {"FILE.CNF"}},
    {"file_options", file_options_menu,
     [] {
         pick(0);  // Min Bytes Free Disk Space
         type("1234\r");
     },
     "Alternate File Paths...", [] { return file_cfg.min_free_disk_k == 1234; }, {"FILE.CNF"}},
    {"text_file_sections", text_sections_menu, [] { keys({KEY_HOME_CODE, KEY_DEL_CODE}); }, "Text File Sections",
     [] { return file_cfg.text_sections.count == 0; }, {"FILE.CNF"}},
};

class AreaLeave : public AreaScreen, public ::testing::WithParamInterface<area_case> {
protected:
    void SetUp() override {
        AreaScreen::SetUp();
        skip_dir_checks = true;
    }
    void TearDown() override {
        dos_test_fail_nth_write(0);
        skip_dir_checks = false;
        AreaScreen::TearDown();
    }
    void run() {
        GetParam().editor();
        EXPECT_EQ(script_screen::pending(), 0u) << script_screen::dump();
    }
};

TEST_P(AreaLeave, AFailedSaveKeepsTheEditsAndStays) {
    const area_case& area = GetParam();
    std::vector<std::string> before;
    for (const char* file : area.files) before.push_back(file_bytes(file));
    area.change();
    keys({KEY_ESC_CODE, KEY_HOME_CODE, KEY_ENTER_CODE});  // leave: "Save Changes", Yes
    keys({KEY_ENTER_CODE});                               // the error box
    snapshot();
    keys({KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});  // leave again: No
    dos_test_fail_nth_write(1);
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], area.menu_title)) << "back in the area\n"
                                                                   << script_screen::shots()[0];
    EXPECT_TRUE(area.change_is_kept());
    for (size_t i = 0; i < area.files.size(); ++i) {
        EXPECT_EQ(file_bytes(area.files[i]), before[i]) << area.files[i];
        EXPECT_EQ(file_bytes(std::string(area.files[i]).replace(std::string(area.files[i]).size() - 1, 1, "B")), "")
            << "no backup of " << area.files[i] << ": it was not written";
    }
}

TEST_P(AreaLeave, EscOnSaveChangesStaysAndNoLeavesTheFilesAlone) {
    const area_case& area = GetParam();
    area.change();
    keys({KEY_ESC_CODE, KEY_ESC_CODE});  // leave, then ESC on "Save Changes"
    snapshot();
    keys({KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});  // leave again: No
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], area.menu_title)) << script_screen::shots()[0];
    EXPECT_FALSE(shows(script_screen::shots()[0], "Save Changes")) << script_screen::shots()[0];
    EXPECT_TRUE(area.change_is_kept());
    EXPECT_EQ(changes, 0);
    for (const char* file : area.files)
        EXPECT_EQ(file_bytes(std::string(file).replace(std::string(file).size() - 1, 1, "B")), "") << file;
}

// F2 at "Save Changes" lists what the save would write, by field name, and
// ESC there comes back to the question.
TEST_P(AreaLeave, F2AtSaveChangesListsTheChangeAndEscComesBackToTheQuestion) {
    const area_case& area = GetParam();
    const std::map<std::string, const char*> expected = {
        {"command_shells", "shells: removed DEFAULT"},
        {"external_programs", "daily_event: \"\" -> \"DAILY.BAT\""},
        {"system", "bbs_name: \"New Brindlemar BBS\" -> \"Kept Name\""},
        {"chat_features", "gurus: removed "},
        {"networks", "qwk_default_tagline: "},
        {"message_areas", "groups: removed "},
        {"message_options", "max_qwk_msgs: 1000 -> 77"},
        {"node", "node_name: "},
        {"file_areas", "libs: removed "},
        {"file_options", "min_free_disk_k: "},
        {"text_file_sections", "text_sections: removed "},
    };
    area.change();
    keys({KEY_ESC_CODE, KEY_F2});  // leave, then F2 on "Save Changes"
    snapshot();
    keys({KEY_ESC_CODE});  // back to the question
    snapshot();
    keys({KEY_END_CODE, KEY_ENTER_CODE});  // No
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    const std::string& review = script_screen::shots()[0];
    EXPECT_TRUE(shows(review, "Changes to Save")) << review;
    const std::string file = std::string(area.files[0]).substr(std::string(area.files[0]).rfind('/') + 1);
    EXPECT_TRUE(shows(review, file + ":") || area.files.size() > 1) << review;
    ASSERT_TRUE(expected.count(area.name)) << area.name;
    EXPECT_TRUE(shows(review, expected.at(area.name))) << expected.at(area.name) << "\n" << review;
    const std::string& question = script_screen::shots()[1];
    EXPECT_FALSE(shows(question, "Changes to Save")) << question;
    EXPECT_TRUE(shows(question, "Save Changes")) << question;
    EXPECT_TRUE(shows(question, "F2 Review Changes")) << "the key line names F2\n" << question;
    EXPECT_TRUE(area.change_is_kept());
}

// ---- F2 lists exactly what Yes writes -----------------------------------------------------

// The lines F2 listed last.
std::vector<std::string> review_lines;
void note_review(const std::vector<std::string>& lines) { review_lines = lines; }

// The configuration files of the BBS and their backups, by path below the
// BBS ("CTRL/MAIN.CNF", "NODE1/NODE.CNB").
std::map<std::string, std::string> config_files(const std::string& bbs) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(bbs)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.size() != 8 || (name.substr(4) != ".CNF" && name.substr(4) != ".CNB"))
            continue;
        std::string bytes;
        read_whole_file(e.path().string(), &bytes);
        files[std::filesystem::relative(e.path(), bbs).string()] = bytes;
    }
    return files;
}

std::vector<uint8_t> as_bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// F2's lines by file (the file's bare name; its lines without the heading).
std::map<std::string, std::vector<std::string>> by_file(const std::vector<std::string>& lines) {
    std::map<std::string, std::vector<std::string>> files;
    std::string current;
    for (const std::string& l : lines) {
        if (l.rfind("  ", 0) == 0) {
            files[current].push_back(l);
            continue;
        }
        const size_t colon = l.find(':');
        current = l.substr(0, colon);
        current = current.substr(current.find_last_of('\\') + 1);
        files[current];
        if (colon + 1 < l.size()) files[current].push_back(l.substr(colon + 1));
    }
    return files;
}

// What Yes did to the files, in F2's form: the fields of every file it
// wrote (a backup appeared), before against after, as the readers read
// them.
std::map<std::string, std::vector<std::string>> written_difference(const std::map<std::string, std::string>& before,
                                                                   const std::map<std::string, std::string>& after) {
    std::map<std::string, std::vector<std::string>> files;
    for (const auto& [path, bytes] : after) {
        if (path.substr(path.size() - 4) != ".CNF") continue;
        const std::string backup = path.substr(0, path.size() - 1) + "B";
        if (!after.count(backup) || (before.count(backup) && before.at(backup) == after.at(backup))) continue;
        const std::string name = path.substr(path.find_last_of('/') + 1);
        cnf_kind kind;
        EXPECT_TRUE(cnf_kind_of(name, &kind)) << name;
        flat_image old_image, new_image;
        std::string why;
        EXPECT_TRUE(flatten_bytes(kind, as_bytes(before.at(path)), &old_image, &why)) << why;
        EXPECT_TRUE(flatten_bytes(kind, as_bytes(bytes), &new_image, &why)) << why;
        std::vector<std::string> lines;
        add_file_changes(name, diff_images(old_image, new_image), &lines);
        files[name];
        if (lines.empty()) files[name].push_back(" written as it is (no field changes)");
        for (size_t i = 1; i < lines.size(); ++i) files[name].push_back(lines[i]);
    }
    return files;
}

TEST_P(AreaLeave, F2ListsExactlyTheDifferencesYesWritesToTheFiles) {
    const area_case& area = GetParam();
    const std::map<std::string, std::string> before = config_files(dir.file("BBS"));
    review_lines.clear();
    review_listed = note_review;
    area.change();
    keys({KEY_ESC_CODE, KEY_F2, KEY_ESC_CODE});  // leave, F2, back to the question
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});       // Yes
    run();
    review_listed = nullptr;
    const auto listed = by_file(review_lines);
    EXPECT_FALSE(listed.empty());
    EXPECT_EQ(listed, written_difference(before, config_files(dir.file("BBS"))));
}

class Review : public AreaScreen {
protected:
    void SetUp() override {
        AreaScreen::SetUp();
        skip_dir_checks = true;
        review_lines.clear();
        review_listed = note_review;
    }
    void TearDown() override {
        review_listed = nullptr;
        skip_dir_checks = false;
        AreaScreen::TearDown();
    }
    // Leave the area's menu, F2, back to the question, No.
    void review(void (*editor)()) {
        keys({KEY_ESC_CODE, KEY_F2, KEY_ESC_CODE, KEY_END_CODE, KEY_ENTER_CODE});
        editor();
        EXPECT_EQ(script_screen::pending(), 0u) << script_screen::dump();
    }
};

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// A value is listed as the writer stores it; a flag word by the bit that
// changed; a time zone by its name.
TEST_F(Review, ValuesAreListedAsTheFileWillHoldThem) {
    const struct {
        const char* name;
        std::function<void()> change;
        void (*editor)();
        const char* line;
    } cases[] = {
        {"directory", [] { set_field(msgs_cfg.fido_netmail_dir, "E"); }, networks_menu,
         "  fido_netmail_dir: \"\" -> \"E\\\"\n"},
        {"flag word", [] { main_cfg.sys_toggles ^= SYS_SILENT_LOCAL; }, edit_system_config,
         main_cfg.sys_toggles & SYS_SILENT_LOCAL ? "  sys_toggles: -SYS_SILENT_LOCAL\n"
                                                 : "  sys_toggles: +SYS_SILENT_LOCAL\n"},
        {"time zone", [] { main_cfg.time_zone = TZ_US + 480; }, message_options_menu, "  time_zone: UT -> PST\n"},
    };
    for (const auto& c : cases) {
        c.change();
        changes = 1;
        review(c.editor);
        EXPECT_NE(joined_lines(review_lines).find(c.line), std::string::npos)
            << c.name << ": " << c.line << joined_lines(review_lines);
        reload();
    }
}

// A node opened and left writes nothing; the next area's F2 lists only the
// files that area writes.
TEST_F(Review, ANodeOpenedAndLeftIsNotListedByTheNextArea) {
    keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_ESC_CODE, KEY_ESC_CODE});  // Node 1, back out
    edit_nodes();
    pick(0);  // BBS Name
    type("Other Name\r");
    review(edit_system_config);
    EXPECT_EQ(joined_lines(review_lines),
              "MAIN.CNF:\n  bbs_name: \"New Brindlemar BBS\" -> \"Other Name\"\n");
}

INSTANTIATE_TEST_SUITE_P(Areas, AreaLeave, ::testing::ValuesIn(AREAS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Numbers beyond their field --------------------------------------------------------

// A number field and a value typed into it that its field cannot hold.
struct number_case {
    const char* name;
    void (*editor)();
    std::function<void()> to_menu;  // from the area's menu to the menu that holds the field
    int item;                       // the field's line in that menu
    const char* typed;
    const char* label;    // the field's line, as it begins
    const char* message;  // the refusal, naming the largest value
    std::vector<const char*> files;  // none is written
};

void PrintTo(const number_case& c, std::ostream* os) { *os << c.name; }

void to_node_1() { keys({KEY_HOME_CODE, KEY_ENTER_CODE}); }
void to_first_result_code() {
    to_node_1();
    pick(9);  // Modem Configuration...
    pick(9);  // Result Codes...
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
}

const number_case NUMBERS[] = {
    {"min_connect_rate_99999", edit_nodes, to_node_1, 3, "99999", "Minimum Connect Rate", "Maximum is 65535",
     {"../NODE1/NODE.CNF", "MAIN.CNF"}},
    {"min_connect_rate_65536", edit_nodes, to_node_1, 3, "65536", "Minimum Connect Rate", "Maximum is 65535",
     {"../NODE1/NODE.CNF", "MAIN.CNF"}},
    {"result_rate_70000", edit_nodes, to_first_result_code, 1, "70000", "Modem Connect Rate", "Maximum is 65535",
     {"../NODE1/NODE.CNF"}},
    {"result_cps_65536", edit_nodes, to_first_result_code, 2, "65536", "Modem Average CPS", "Maximum is 65535",
     {"../NODE1/NODE.CNF"}},
    {"sub_purge_age_99999", message_groups_menu,
     [] {
         pick(0);  // Main
         pick(4);  // Sub-boards...
         keys({KEY_HOME_CODE, KEY_ENTER_CODE});
     },
     12, "99999", "Purge by Age", "Maximum is 65535", {"MSGS.CNF"}},
    {"mail_purge_age_99999", message_options_menu, [] {}, 3, "99999", "Purge E-mail by Age", "Maximum is 65535",
     {"MSGS.CNF", "MAIN.CNF"}},
    {"min_free_disk_70000", file_options_menu, [] {}, 0, "70000", "Min Bytes Free Disk Space", "Maximum is 65535",
     {"FILE.CNF"}},
};

class NumberField : public AreaScreen, public ::testing::WithParamInterface<number_case> {};

// Typed beyond what the field holds: refused with a message naming the
// largest value; the line shows the old value, nothing counts as changed and
// no file is written.
TEST_P(NumberField, ABeyondItsFieldIsRefusedAndTheOldValueKept) {
    const number_case& c = GetParam();
    std::vector<std::string> before;
    for (const char* file : c.files) before.push_back(file_bytes(file));
    c.to_menu();
    snapshot();
    pick(c.item);
    type(std::string(c.typed) + "\r");
    snapshot();
    keys({KEY_ENTER_CODE});  // the message
    snapshot();
    c.editor();  // left with ESC: no "Save Changes" follows
    EXPECT_EQ(script_screen::pending(), 0u) << script_screen::dump();
    const auto& shots = script_screen::shots();
    ASSERT_EQ(shots.size(), 3u);
    const std::string old_line = line_from(shots[0], c.label, 34);
    ASSERT_FALSE(old_line.empty()) << shots[0];
    EXPECT_TRUE(shows(shots[1], c.message)) << shots[1];
    EXPECT_EQ(line_from(shots[2], c.label, 34), old_line) << shots[2];
    EXPECT_EQ(changes, 0);
    for (size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(file_bytes(c.files[i]), before[i]) << c.files[i];
}

INSTANTIATE_TEST_SUITE_P(Typed, NumberField, ::testing::ValuesIn(NUMBERS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Lists of records ---------------------------------------------------------------------

struct list_case {
    const char* name;
    std::function<void()> open;        // run the list (from the area it belongs to)
    std::function<void()> keys_to_it;  // from the area's menu into the list
    std::function<void(int)> fill;     // give the list n records
    std::function<int()> count;
    const char* first_line;            // how the first filled record reads
    // ESC in the first input of an insert inserts the proposed value (the
    // system addresses); elsewhere it adds nothing.
    bool esc_inserts = false;
};

void PrintTo(const list_case& c, std::ostream* os) { *os << c.name; }

// Give a configuration list n records, each set up by name(record, i).
template <typename T, typename Name>
void refill(counted_list<T>& list, int n, Name name) {
    while (list.count) list_remove(list, 0);
    for (int i = 0; i < n; ++i) name(*list_append(list), i);
}

const list_case LISTS[] = {
    {"command_shells", edit_command_shells, [] {},
     [](int n) {
         while (main_cfg.shells.count) list_remove(main_cfg.shells, 0);
         for (int i = 0; i < n; ++i) set_field(list_append(main_cfg.shells)->name, ("Shell " + std::to_string(i)).c_str());
     },
     [] { return int(main_cfg.shells.count); }, "Shell 0 "},
    {"timed_events", external_programs_menu, [] { pick(1); },
     [](int n) {
         for (int i = 0; i < n; ++i) set_field(list_append(xtrn_cfg.timed_events)->code, ("E" + std::to_string(i)).c_str());
     },
     [] { return int(xtrn_cfg.timed_events.count); }, "E0 "},
    {"global_swap_list", external_programs_menu, [] { pick(2); },
     [](int n) {
         refill(xtrn_cfg.swap_list, n,
                [](swap_entry& e, int i) { set_field(e.name, ("P" + std::to_string(i) + ".EXE").c_str()); });
     },
     [] { return int(xtrn_cfg.swap_list.count); }, "P0.EXE"},
    {"external_editors", external_programs_menu, [] { pick(3); },
     [](int n) {
         refill(xtrn_cfg.editors, n,
                [](xtrn_editor& e, int i) { set_field(e.code, ("X" + std::to_string(i)).c_str()); });
     },
     [] { return int(xtrn_cfg.editors.count); }, "X0 "},
    {"program_sections", external_programs_menu, [] { pick(4); },
     [](int n) {
         refill(xtrn_cfg.sections, n,
                [](xtrn_section& s, int i) { set_field(s.name, ("Section " + std::to_string(i)).c_str()); });
     },
     [] { return int(xtrn_cfg.sections.count); }, "Section 0 "},
    {"section_programs", external_programs_menu,
     [] {
         pick(4);  // External Programs
         pick(0);  // the first section
         pick(3);  // Available External Programs...
     },
     [](int n) {
         refill(xtrn_cfg.programs, n,
                [](xtrn_program& p, int i) { set_field(p.name, ("Program " + std::to_string(i)).c_str()); });
     },
     [] { return int(xtrn_cfg.programs.count); }, "Program 0 "},
    {"artificial_gurus", chat_features_menu, [] { pick(0); },
     [](int n) {
         refill(chat_cfg.gurus, n,
                [](chat_guru& g, int i) { set_field(g.name, ("Guru " + std::to_string(i)).c_str()); });
     },
     [] { return int(chat_cfg.gurus.count); }, "Guru 0 "},
    {"chat_action_sets", chat_features_menu, [] { pick(1); },
     [](int n) {
         refill(chat_cfg.action_sets, n,
                [](chat_action_set& s, int i) { set_field(s.name, ("Set " + std::to_string(i)).c_str()); });
     },
     [] { return int(chat_cfg.action_sets.count); }, "Set 0 "},
    {"chat_actions", chat_features_menu,
     [] {
         pick(1);  // Multinode Chat Actions
         pick(0);  // the first set
         pick(1);  // Configure Chat Actions...
     },
     [](int n) {
         refill(chat_cfg.chat_actions, n,
                [](chat_action& a, int i) { set_field(a.cmd, ("A" + std::to_string(i)).c_str()); });
     },
     [] { return int(chat_cfg.chat_actions.count); }, "A0 "},
    {"chat_channels", chat_features_menu, [] { pick(2); },
     [](int n) {
         refill(chat_cfg.channels, n,
                [](chat_channel& c, int i) { set_field(c.name, ("Channel " + std::to_string(i)).c_str()); });
     },
     [] { return int(chat_cfg.channels.count); }, "Channel 0 "},
    {"sysop_chat_pagers", chat_features_menu, [] { pick(3); },
     [](int n) {
         refill(chat_cfg.pagers, n,
                [](sysop_pager& p, int i) { set_field(p.cmd, ("PAGER" + std::to_string(i)).c_str()); });
     },
     [] { return int(chat_cfg.pagers.count); }, "PAGER0 "},
    {"qwk_hubs", edit_qwk_hubs, [] {},
     [](int n) {
         for (int i = 0; i < n; ++i) set_field(list_append(msgs_cfg.qwk_hubs)->id, ("H" + std::to_string(i)).c_str());
     },
     [] { return int(msgs_cfg.qwk_hubs.count); }, "H0 "},
    {"networked_sub_boards", [] { edit_hub_subs(0); }, [] {},
     [](int n) {
         qwk_hub* hub = list_append(msgs_cfg.qwk_hubs);
         for (int i = 0; i < n; ++i) list_append(hub->subs)->conf = static_cast<uint16_t>(i);
     },
     [] { return int(msgs_cfg.qwk_hubs[0]->subs.count); }, "Main            General"},
    {"fido_addresses", edit_fido_settings, [] { pick(0); },
     [](int n) {
         for (int i = 0; i < n; ++i) *list_append(msgs_cfg.fido_addrs) = fido_address{1, 2, uint16_t(i), 0};
     },
     [] { return int(msgs_cfg.fido_addrs.count); }, "Main     1:2/0", true},
    {"postlink_hubs", edit_postlink, [] { pick(0); },
     [](int n) {
         for (int i = 0; i < n; ++i)
             set_field(list_append(msgs_cfg.postlink_hubs)->name, ("P" + std::to_string(i)).c_str());
     },
     [] { return int(msgs_cfg.postlink_hubs.count); }, "P0 "},
    {"message_groups", message_groups_menu, [] {},
     [](int n) {
         while (msgs_cfg.groups.count) list_remove(msgs_cfg.groups, 0);
         for (int i = 0; i < n; ++i)
             set_field(list_append(msgs_cfg.groups)->long_name, ("Group " + std::to_string(i)).c_str());
     },
     [] { return int(msgs_cfg.groups.count); }, "Group 0 "},
    {"subboards", message_groups_menu,
     [] {
         pick(0);  // the first group
         pick(4);  // Message Sub-boards...
     },
     [](int n) {
         while (msgs_cfg.subs.count) list_remove(msgs_cfg.subs, 0);
         for (int i = 0; i < n; ++i)
             set_field(list_append(msgs_cfg.subs)->long_name, ("Sub " + std::to_string(i)).c_str());
     },
     [] { return int(msgs_cfg.subs.count); }, "Sub 0 "},
    {"file_libraries", file_libraries_menu, [] {},
     [](int n) {
         while (file_cfg.libs.count) list_remove(file_cfg.libs, 0);
         while (file_cfg.dirs.count) list_remove(file_cfg.dirs, 0);
         for (int i = 0; i < n; ++i)
             set_field(list_append(file_cfg.libs)->long_name, ("Library " + std::to_string(i)).c_str());
     },
     [] { return int(file_cfg.libs.count); }, "Library 0 "},
    {"file_directories", file_libraries_menu,
     [] {
         pick(0);  // the first library
         pick(4);  // File Directories...
     },
     [](int n) {
         while (file_cfg.dirs.count) list_remove(file_cfg.dirs, 0);
         for (int i = 0; i < n; ++i)
             set_field(list_append(file_cfg.dirs)->long_name, ("Directory " + std::to_string(i)).c_str());
     },
     [] { return int(file_cfg.dirs.count); }, "Directory 0 "},
    {"text_file_sections", text_sections_menu, [] {},
     [](int n) {
         while (file_cfg.text_sections.count) list_remove(file_cfg.text_sections, 0);
         for (int i = 0; i < n; ++i)
             set_field(list_append(file_cfg.text_sections)->name, ("Section " + std::to_string(i)).c_str());
     },
     [] { return int(file_cfg.text_sections.count); }, "Section 0 "},
};

class RecordList : public AreaScreen, public ::testing::WithParamInterface<list_case> {
protected:
    void SetUp() override {
        AreaScreen::SetUp();
        shell_clipboard = shell_entry{};
        event_clipboard = timed_event{};
        editor_clipboard = xtrn_editor{};
        section_clipboard = xtrn_section{};
        program_clipboard = xtrn_program{};
        guru_clipboard = chat_guru{};
        action_set_clipboard = chat_action_set{};
        chat_action_clipboard = chat_action{};
        channel_clipboard = chat_channel{};
        pager_clipboard = sysop_pager{};
        group_clipboard = msg_group{};
        subboard_clipboard = subboard{};
        xfer_clipboard = xfer_clipboards{};
        text_section_clipboard = text_section{};
    }
};

TEST_P(RecordList, FiveHundredRecordsOfferNoInsert) {
    const list_case& list = GetParam();
    list.fill(500);
    list.keys_to_it();
    keys({KEY_HOME_CODE});
    snapshot();
    keys({KEY_INS_CODE, KEY_END_CODE, KEY_INS_CODE});
    list.open();  // the script runs dry: ESC leaves, nothing to save
    EXPECT_EQ(script_screen::pending(), 0u);
    EXPECT_EQ(list.count(), 500);
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_FALSE(shows(script_screen::shots()[0], "INS Add Item")) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[0], list.first_line)) << script_screen::shots()[0];
}

TEST_P(RecordList, AnInsertLeftWithEscAddsNothing) {
    const list_case& list = GetParam();
    list.fill(1);
    list.keys_to_it();
    keys({KEY_HOME_CODE, KEY_INS_CODE});
    type("AB\x1b");
    list.open();
    EXPECT_EQ(script_screen::pending(), 0u);
    EXPECT_EQ(list.count(), list.esc_inserts ? 2 : 1);
    EXPECT_EQ(changes, list.esc_inserts ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Lists, RecordList, ::testing::ValuesIn(LISTS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
