// SPDX-License-Identifier: MIT
// bcon-text: text codec, export/import round trips, check and refused imports.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "bench/largest_config.h"
#include "cnf/chat_cnf.h"
#include "cnf/cnf_globals.h"
#include "cnf/defaults.h"
#include "cnf/tests/test_messages.h"
#include "textcfg/bbs_text.h"
#include "cnf/config_walks.h"
#include "textcfg/tests/random_walk.h"
#include "textcfg/text_codec.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Under the sanitizers the round trips run fewer and smaller rounds: the
// plain build runs them in full, the sanitizers look for memory faults,
// which small configurations show as well as large ones.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool under_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool under_sanitizer = true;
#else
constexpr bool under_sanitizer = false;
#endif
#else
constexpr bool under_sanitizer = false;
#endif

using file_bytes = std::vector<uint8_t>;
using snapshot = std::map<std::string, file_bytes>;

// ---- Text codec ---------------------------------------------------------------------

TEST(TextCodec, EveryByteHasItsOwnCharacterAndComesBack) {
    // Byte 0 is left out because utf8_to_cp437 refuses a NUL, as the end of Cases shows. The size
    // passed is all.size() + 1, so the field spans the 255 bytes and the terminator that c_str()
    // supplies.
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::string text = field_to_utf8(all.c_str(), all.size() + 1);
    std::string back, why;
    // The round trip only gives back `all` if each of the 255 bytes maps to its own character and
    // comes back as itself; two bytes sharing a character would make `back` differ.
    ASSERT_TRUE(utf8_to_cp437(text, &back, &why)) << why;
    EXPECT_EQ(back, all);
}

// Each row gives a UTF-8 input and either the CP437 bytes it must become or null when it must be
// refused. It can also give a piece of text that the reason for refusal has to contain.
TEST(TextCodec, Cases) {
    struct {
        const char* utf8;
        const char* cp437;  // null: refused
        const char* why;
    } cases[] = {
        {"Caf\xC3\xA9", "Caf\x82", nullptr},                // é
        {"\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD", nullptr},  // ╔═
        {"\x01" "c", "\x01" "c", nullptr},                  // Ctrl-A code stays a control
        {"\xE2\x8C\x82", "\x7F", nullptr},                  // ⌂, the PC's glyph of 0x7F
        {"\xCE\xB2", "\xE1", nullptr},                      // Greek beta for the sharp s
        {"\xE2\x82\xAC", nullptr, "U+20AC"},                // euro sign: not in the set
    };
    // Success must match whether an expected output is given. The output is compared only on
    // success, and the reason is searched only when a row names one.
    for (const auto& c : cases) {
        std::string out, why;
        bool ok = utf8_to_cp437(c.utf8, &out, &why);
        EXPECT_EQ(ok, c.cp437 != nullptr) << c.utf8;
        if (c.cp437) {
            EXPECT_EQ(out, c.cp437);
        }
        if (c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    std::string out, why;
    // The length is given explicitly so the embedded NUL stays in the string; the const char*
    // constructor would stop at it and test just "a".
    EXPECT_FALSE(utf8_to_cp437(std::string("a\0b", 3), &out, &why));
    EXPECT_NE(why.find("NUL"), std::string::npos);
}

// ---- A BBS in a temporary directory ---------------------------------------------------

class bbs_test : public ::testing::Test {
protected:
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs the writable buffer from data().
    // The reporter and the two global skip flags are reset so no setting from another test carries
    // over.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "bcontextXXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        old_cwd_ = fs::current_path();
        cnf_set_reporter(nullptr);
        skip_dir_checks = false;
        skip_status_update = false;
    }
    // The old directory is restored before removing the tree, because make_demo and enter leave
    // the process inside it. Errors from remove_all go to ec and are ignored; the globals a test
    // may have set go back to their defaults.
    void TearDown() override {
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(root_, ec);
        skip_dir_checks = false;
        skip_status_update = false;
        last_read_node_num = 0;
    }

    // A fresh default BBS under root/name; the current directory becomes its CTRL.
    void make_demo(const std::string& name = "bbs") {
        // current_ is what host() resolves against. enter() alone does not change it, so tests
        // that only call enter() must name their paths explicitly.
        current_ = name;
        std::string error;
        ASSERT_TRUE(make_default_bbs(root_ + "/" + name, &error)) << error;
        enter(name);
    }
    // Later loads run from CTRL with the control directory set to ".", so node directories are
    // reached through relative paths such as "..\NODE1\" in the messages.
    void enter(const std::string& name) {
        fs::current_path(root_ + "/" + name + "/CTRL");
        ASSERT_TRUE(set_control_dir("."));
    }
    // For example, with current_ "bbs", host("CTRL/MAIN.CNF") gives root_/bbs/CTRL/MAIN.CNF.
    std::string host(const std::string& rel) const { return root_ + "/" + current_ + "/" + rel; }
    // Overwrites bytes in place without changing the file's size. The assertion makes sure the
    // patch fits: offset 227 with two bytes needs a file of at least 229 bytes.
    void patch(const std::string& rel, size_t offset, const file_bytes& bytes) {
        file_bytes file = read_host(host(rel));
        ASSERT_LE(offset + bytes.size(), file.size());
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(offset));
        write_host(host(rel), file);
    }
    // Truncates the file to `size` bytes, leaving a short file for the readers to report.
    void cut(const std::string& rel, size_t size) { fs::resize_file(host(rel), size); }
    // Adds n bytes of 0x55 after the end, so the readers find data past what the format needs.
    void append(const std::string& rel, size_t n) {
        file_bytes file = read_host(host(rel));
        file.insert(file.end(), n, 0x55);
        write_host(host(rel), file);
    }

    // Reads the whole file as raw bytes; a file that cannot be opened reads as an empty vector.
    static file_bytes read_host(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return file_bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Truncates before writing, so the file ends up holding exactly `bytes`.
    static void write_host(const std::string& path, const file_bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Every file under the BBS (configuration files, backups, message bases).
    snapshot take_snapshot(const std::string& name = "bbs") const {
        // Keys are relative to root_, so they begin with the BBS name, as in "bbs/CTRL/MAIN.CNF";
        // the tests look up the before images by that form.
        snapshot s;
        for (const auto& e : fs::recursive_directory_iterator(root_ + "/" + name))
            if (e.is_regular_file()) s[fs::relative(e.path(), root_).string()] = read_host(e.path().string());
        return s;
    }

    // Any problem found while loading fails the test. The exported pieces are joined and parsed as
    // ordered_json, so the key order of the output is kept for the order checks.
    static json export_now(bool redact = false) {
        bbs_images bbs;
        problem_list problems;
        load_bbs(&bbs, &problems, false);
        for (const problem& p : problems) ADD_FAILURE() << problem_line(p);
        std::string text;
        EXPECT_TRUE(export_bbs(bbs, redact, [&](std::string_view piece) {
            text.append(piece);
            return true;
        }));
        return json::parse(text);
    }
    // load_bbs is called with true here, unlike in export_now. check_bbs then appends to the same
    // list, so read damage and cross-record faults come back together.
    static problem_list check_now() {
        bbs_images bbs;
        problem_list problems;
        load_bbs(&bbs, &problems, true);
        check_bbs(bbs, &problems);
        return problems;
    }
    // Through a file, as the program reads it.
    import_result import_now(const json& doc, import_options options = {}) {
        // A brace list makes a one-element list of document paths, with the given options.
        return import_documents({write_document("doc.json", doc)}, options);
    }
    // The document is written pretty-printed with indent 2 under root_. A name such as
    // "bbs/b.json" therefore lands in the BBS directory, which is ../b.json from CTRL.
    std::string write_document(const std::string& name, const json& doc) {
        const std::string path = root_ + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << doc.dump(2);
        return path;
    }
    // Each problem becomes one line ending in a newline. An empty result means no problem, and
    // comparing it with "" prints every line when a test fails.
    static std::string all_lines(const problem_list& problems) {
        std::string text;
        for (const problem& p : problems) text += problem_line(p) + "\n";
        return text;
    }

    // The temporary directory holding every BBS the test makes.
    std::string root_;
    // The BBS, under root_, that host() resolves against.
    std::string current_ = "bbs";
    // The directory to return to in TearDown.
    fs::path old_cwd_;
};

// ---- Round trips --------------------------------------------------------------------------

TEST_F(bbs_test, DemoExportImportLeavesEveryFileAsItWas) {
    // Importing the document that was just exported finds all six files the same and writes
    // nothing. The unchanged snapshot also shows that no backup file was made.
    make_demo();
    const snapshot before = take_snapshot();
    const json doc = export_now();
    import_result r = import_now(doc);
    EXPECT_EQ(all_lines(r.problems), "");
    EXPECT_TRUE(r.written.empty());
    EXPECT_EQ(r.unchanged.size(), 6u);
    EXPECT_EQ(take_snapshot(), before);
}

// With write_all, every file is written even though nothing changed. Each new .CNF must equal its
// old bytes, and each .CNB backup must hold the previous .CNF.
TEST_F(bbs_test, DemoImportWithAllRewritesTheSameBytesAndKeepsThemAsBackups) {
    make_demo();
    const snapshot before = take_snapshot();
    import_options all;
    all.write_all = true;
    import_result r = import_now(export_now(), all);
    EXPECT_EQ(all_lines(r.problems), "");
    EXPECT_EQ(r.written.size(), 6u);
    // The six files of the demo: five in CTRL and the one node's file.
    for (const char* f : {"CTRL/MAIN", "CTRL/MSGS", "CTRL/FILE", "CTRL/XTRN", "CTRL/CHAT", "NODE1/NODE"}) {
        EXPECT_EQ(read_host(host(std::string(f) + ".CNF")), before.at("bbs/" + std::string(f) + ".CNF")) << f;
        EXPECT_EQ(read_host(host(std::string(f) + ".CNB")), before.at("bbs/" + std::string(f) + ".CNF")) << f;
    }
}

// Two exports of the same tree must give identical text. The checks below depend on ordered_json
// keeping the order in which the exporter emitted the keys.
TEST_F(bbs_test, ExportIsStableAndKeepsTheFileOrderOfKeys) {
    make_demo();
    const std::string once = export_now().dump(2);
    EXPECT_EQ(export_now().dump(2), once);
    const json doc = json::parse(once);
    auto it = doc["MAIN.CNF"].begin();
    EXPECT_EQ(it.key(), "bbs_name");
    EXPECT_EQ((++it).key(), "qwk_id");
    // levels always has 100 entries, and each entry's "level" is its own index and its first key;
    // for example, entry 42 holds level 42.
    EXPECT_EQ(doc["MAIN.CNF"]["levels"].size(), 100u);
    EXPECT_EQ(doc["MAIN.CNF"]["levels"][42]["level"], 42);
    EXPECT_EQ(doc["MAIN.CNF"]["levels"][42].begin().key(), "level");
    EXPECT_EQ(doc["MAIN.CNF"]["sys_toggles"][0], "SYS_USER_PASSWORD_CHANGE");
    EXPECT_EQ(doc["MAIN.CNF"]["new_flags1"], json::array());
    // A record starts with its internal code and name: a change shows which
    // record it is in.
    auto field = doc["MSGS.CNF"]["subs"][0].begin();
    EXPECT_EQ(field.key(), "code");
    EXPECT_EQ((++field).key(), "long_name");
    EXPECT_EQ((++field).key(), "group");
}

// One sub-board is changed in two ways: a name with a non-ASCII character and an added flag name.
TEST_F(bbs_test, AnEditedDocumentWritesOnlyTheChangedFileAndKeepsItsOldContents) {
    make_demo();
    const snapshot before = take_snapshot();
    json doc = export_now();
    doc["MSGS.CNF"]["subs"][0]["long_name"] = "Caf\xC3\xA9 Talk";
    doc["MSGS.CNF"]["subs"][0]["flags"].push_back("SUB_FORCED_SCAN");  // the bit names alone set it
    import_result r = import_now(doc);
    EXPECT_EQ(all_lines(r.problems), "");
    // Only MSGS.CNF is written. Its backup holds the old bytes, and MAIN.CNF, being untouched,
    // gets no backup.
    ASSERT_EQ(r.written, std::vector<std::string>{"MSGS.CNF"});
    EXPECT_EQ(read_host(host("CTRL/MSGS.CNB")), before.at("bbs/CTRL/MSGS.CNF"));
    EXPECT_EQ(export_now()["MSGS.CNF"]["subs"][0]["long_name"], "Caf\xC3\xA9 Talk");
    const file_bytes msgs = read_host(host("CTRL/MSGS.CNF"));
    EXPECT_EQ(msgs[1232 + 2 + 3], 0x82);  // é in CP437, in the sub-board's long name
    EXPECT_FALSE(fs::exists(host("CTRL/MAIN.CNB")));
}

// The first import stores a known password. The redacted export must drop the key, and importing
// it must leave the stored password as it was while still applying the rename.
TEST_F(bbs_test, ARedactedExportLeavesOutThePasswordsAndAnImportKeepsThem) {
    make_demo();
    json doc = export_now();
    doc["MAIN.CNF"]["sys_password"] = "SECRET";
    ASSERT_EQ(all_lines(import_now(doc).problems), "");
    json redacted = export_now(true);
    EXPECT_FALSE(redacted["MAIN.CNF"].contains("sys_password"));
    redacted["MAIN.CNF"]["bbs_name"] = "Renamed";
    ASSERT_EQ(all_lines(import_now(redacted).problems), "");
    json after = export_now();
    EXPECT_EQ(after["MAIN.CNF"]["sys_password"], "SECRET");
    EXPECT_EQ(after["MAIN.CNF"]["bbs_name"], "Renamed");
}

// Each part from split_parts is exported to its own file named after the part. Importing all six
// together must find every file unchanged.
TEST_F(bbs_test, SplitDocumentsImportTogetherAndAPartialOneChecksAgainstTheFiles) {
    make_demo();
    std::vector<std::string> paths;
    {
        bbs_images bbs;
        problem_list problems;
        load_bbs(&bbs, &problems, false);
        for (const split_part& part : split_parts(bbs)) {
            std::string text;
            ASSERT_TRUE(export_part(bbs, part, false, [&](std::string_view piece) {
                text.append(piece);
                return true;
            }));
            paths.push_back(write_document(part.name + ".json", json::parse(text)));
        }
    }
    // Six parts are expected, with the node part last.
    ASSERT_EQ(paths.size(), 6u);
    EXPECT_EQ(fs::path(paths.back()).filename(), "NODE1.json");
    import_result r = import_documents(paths, {});
    EXPECT_EQ(all_lines(r.problems), "");
    EXPECT_EQ(r.unchanged.size(), 6u);
    // MAIN.CNF alone, naming an editor that XTRN.CNF does not have: the
    // message names the document.
    std::ifstream main_in(paths[0]);
    json main_doc = json::parse(main_in);
    main_doc["MAIN.CNF"]["new_editor"] = "QEDIT";
    EXPECT_NE(all_lines(import_documents({write_document("main.json", main_doc)}, {}).problems)
                  .find("main.json: MAIN.CNF: new_editor: names no external editor"),
              std::string::npos);
}

// ---- Refused imports ---------------------------------------------------------------------------

TEST_F(bbs_test, AnInvalidDocumentIsRefusedWithEveryProblemAndNothingChanges) {
    // Each edit is applied to a fresh copy of the good export. Its problems must contain the
    // expected text, and nothing may be written.
    make_demo();
    const json good = export_now();
    struct edit {
        std::function<void(json&)> change;
        const char* expected;
    } edits[] = {
        {[](json& d) { d["MSGS.CNF"]["subs"][0]["group"] = 1; }, "subs[0].group: 1 names no record of groups (1 there)"},
        {[](json& d) { d["MSGS.CNF"]["subs"][0]["code"] = "GEN.X"; }, "subs[0].code: not a valid internal code"},
        {[](json& d) { d["MSGS.CNF"]["subs"][0]["code"] = "general"; }, "must be in upper case"},
        {[](json& d) { d["MSGS.CNF"]["subs"][0]["code"] = ""; }, "an internal code cannot be empty"},
        {[](json& d) { d["MSGS.CNF"]["groups"][0]["short_name"] = "A name far too long"; }, "19 characters; at most 15 fit"},
        {[](json& d) { d["MSGS.CNF"]["subs"][0].erase("max_age"); }, "subs[0].max_age: missing"},
        {[](json& d) { d["MSGS.CNF"]["subs"][0]["colour"] = 3; }, "subs[0].colour: unknown key"},
        {[](json& d) { d["MSGS.CNF"]["subs"][0]["max_age"] = 70000; }, "70000 is too large (at most 65535)"},
        {[](json& d) { d["MSGS.CNF"]["subs"][0]["max_age"] = -1; }, "must not be negative"},
        {[](json& d) { d["MSGS.CNF"]["subs"][0]["max_age"] = 1.5; }, "must be a whole number"},
        {[](json& d) { d["MSGS.CNF"]["subs"][0]["max_age"] = "30"; }, "must be a whole number"},
        {[](json& d) { d["MSGS.CNF"]["subs"][0]["flags"].push_back("SUB_BOGUS"); }, "unknown bit name \"SUB_BOGUS\""},
        {[](json& d) { d["MSGS.CNF"]["subs"][0]["flags"] = {{"value", 1}, {"bits", {"SUB_POSTLINK"}}}; }, "disagree"},
        {[](json& d) { d["MSGS.CNF"]["subs"][0]["flags"] = {{"value", 0x80000000u}}; }, "bits 0x80000000 are not used here"},
        {[](json& d) { d["MSGS.CNF"]["subs"].push_back(d["MSGS.CNF"]["subs"][0]); }, "ptr_index: 0 is taken by subs[0]"},
        {[](json& d) { d["MAIN.CNF"]["levels"][7]["time_per_call"] = 501; }, "levels[7].time_per_call: 501 is out of range (0 to 500)"},
        {[](json& d) { d["MAIN.CNF"]["levels"].erase(99); }, "levels: must be a list of exactly 100 entries"},
        {[](json& d) { d["MAIN.CNF"]["new_shell"] = 1; }, "new_shell: 1 names no shell"},
        {[](json& d) { d["MAIN.CNF"]["time_zone"] = 1000; }, "time_zone: 1000 is neither"},
        {[](json& d) { d["MAIN.CNF"]["node_dirs"] = json::array(); }, "node_dirs: a BBS needs at least one node"},
        {[](json& d) { d["NODE.CNF"][0]["node_num"] = 2; }, "node_num: 2 is beyond the 1 nodes of MAIN.CNF"},
        {[](json& d) { d["NODE.CNF"][0]["temp_dir"] = ""; }, "temp_dir: cannot be blank"},
        {[](json& d) { d["NODE.CNF"].push_back(d["NODE.CNF"][0]); }, "doc.json: NODE.CNF[1]: node_num: node 1 is given twice"},
        {[](json& d) { d["MAIN.CNF"]["levels"][5]["level"] = 6; }, "levels[5].level: 6 is not the entry's place in the list (5)"},
        {[](json& d) { d["FILE.CNF"]["dirs"][0]["max_files"] = 2001; }, "2001 is out of range (0 to 2000)"},
        {[](json& d) { d["XTRN.CNF"]["timed_events"] = json::array({{{"code", "X"}}}); }, "timed_events[0].cmd: missing"},
        {[](json& d) { d["CHAT.CNF"]["chat_actions"][0]["output"] = "\xE2\x82\xAC 5"; }, "holds U+20AC"},
        {[](json& d) { d["CHAT.CNF"]["chat_actions"][0]["action_set"] = 3; },
         "action_set: 3 names no record of action_sets"},
        {[](json& d) { d["format"] = "something else"; }, "format: must be"},
        {[](json& d) { d["EXTRA.CNF"] = json::object(); }, "EXTRA.CNF: unknown key (no such file)"},
    };
    // Taken once, before every attempt, so the final comparison covers all refused imports
    // together.
    const snapshot before = take_snapshot();
    json all_at_once = good;
    for (const edit& e : edits) {
        json doc = good;
        e.change(doc);
        import_result r = import_now(doc);
        const std::string lines = all_lines(r.problems);
        EXPECT_NE(lines.find(e.expected), std::string::npos) << "expected: " << e.expected << "\ngot:\n" << lines;
        EXPECT_TRUE(r.written.empty());
    }
    // Several faults in one document: each is listed.
    edits[0].change(all_at_once);
    edits[15].change(all_at_once);
    edits[27].change(all_at_once);
    const std::string lines = all_lines(import_now(all_at_once).problems);
    for (int i : {0, 15, 27}) EXPECT_NE(lines.find(edits[i].expected), std::string::npos) << lines;
    // No refused import, single or combined, may leave any trace, backups included.
    EXPECT_EQ(take_snapshot(), before);
}

// Only one sub-board exists, so sub 7 names nothing. The test asserts exactly one problem for it.
TEST_F(bbs_test, AHubEntryNamingNoSubBoardGetsOneMessage) {
    make_demo();
    json doc = export_now();
    doc["MSGS.CNF"]["qwk_hubs"] = json::parse(R"([{"id": "HUB", "call_time": 0, "call_freq": 0,
        "call_days": [], "call_node": 1, "call_cmd": "", "pack_cmd": "", "unpack_cmd": "",
        "subs": [{"conf": 1, "sub": 7, "ctrl_a": 1}]}])");
    const problem_list problems = import_now(doc).problems;
    ASSERT_EQ(problems.size(), 1u) << all_lines(problems);
    EXPECT_NE(all_lines(problems).find("MSGS.CNF: qwk_hubs[0].subs[0].sub: 7 names no record of subs (1 there)"),
              std::string::npos)
        << all_lines(problems);
}

// A channel's guru or action set that names no record: 65535 (what bcon
// writes when the record is deleted) and 0 while the list is empty are
// accepted quietly, another value past the end (left by older versions)
// with a warning; check, export and import all take the file, and the
// round trip keeps its bytes.
TEST_F(bbs_test, AChannelNamingNoGuruOrActionSetIsAcceptedByEveryTool) {
    const struct {
        const char* name;
        std::function<void(chat_config&)> change;
        const char* warning;  // "" for none
    } cases[] = {
        {"none after a delete", [](chat_config& c) { c.channels[0]->guru = c.channels[0]->action_set = 0xFFFF; },
         ""},
        {"no gurus and no sets",
         [](chat_config& c) {
             list_free(c.gurus);
             list_free(c.chat_actions);
             list_free(c.action_sets);
         },
         ""},
        {"an older version's value", [](chat_config& c) { c.channels[0]->guru = 1; },
         "CHAT.CNF: offset 490 (channels[0].guru): warning: 1 names no record of gurus (1 there); taken as none"},
    };
    // Each case gets its own BBS, chat0, chat1 and so on, so one case's CHAT.CNF cannot affect the
    // next.
    int n = 0;
    for (const auto& c : cases) {
        make_demo("chat" + std::to_string(n++));
        // The file is read into the global chat_cfg, changed, written back and freed, so the
        // damage is on disk before check runs.
        ASSERT_TRUE(read_chat_cnf(test_reader_messages));
        c.change(chat_cfg);
        ASSERT_TRUE(write_chat_cnf());
        free_chat_cfg();
        // check must raise no error. It must give the case's warning, or nothing at all when the
        // case has none.
        const problem_list problems = check_now();
        EXPECT_FALSE(any_error(problems)) << c.name << "\n" << all_lines(problems);
        if (c.warning[0])
            EXPECT_NE(all_lines(problems).find(c.warning), std::string::npos) << c.name << "\n" << all_lines(problems);
        else
            EXPECT_EQ(all_lines(problems), "") << c.name;
        // The round trip with write_all rewrites every file. CHAT.CNF must come back byte for
        // byte, so a value that names no record is written back unchanged.
        const snapshot before = take_snapshot(current_);
        // Designated initialisers set write_all and leave documents_read empty.
        const import_result r = import_now(export_now(), {.write_all = true, .documents_read = {}});
        EXPECT_FALSE(any_error(r.problems)) << c.name << "\n" << all_lines(r.problems);
        EXPECT_EQ(r.written.size(), 6u) << c.name;
        EXPECT_TRUE(read_host(host("CTRL/CHAT.CNF")) == before.at(current_ + "/CTRL/CHAT.CNF")) << c.name;
    }
}

// A first-layout document has version 1, flags as an object whose value and bit names agree, and
// level entries without "level". Such a document must import cleanly.
TEST_F(bbs_test, DocumentsOfTheFirstLayoutStillImport) {
    make_demo();
    json doc = export_now();
    doc["version"] = 1;
    doc["MSGS.CNF"]["subs"][0]["flags"] = {{"value", SUB_QWK_NETWORKED | SUB_QUOTING},
                                           {"bits", {"SUB_QWK_NETWORKED", "SUB_QUOTING"}}};
    doc["MAIN.CNF"]["levels"][3].erase("level");
    ASSERT_EQ(all_lines(import_now(doc).problems), "");
    // Exported again, the flags take the current form: a plain list of bit names.
    EXPECT_EQ(export_now()["MSGS.CNF"]["subs"][0]["flags"], json::array({"SUB_QWK_NETWORKED", "SUB_QUOTING"}));
}

// Fingerprints given to export_bbs appear under "fingerprints", and import reports them in its
// documents list.
TEST_F(bbs_test, FingerprintsAreWrittenWhenGivenAndKeptWhenRead) {
    make_demo();
    std::string text;
    {
        bbs_images bbs;
        problem_list problems;
        load_bbs(&bbs, &problems, false);
        const fingerprint_map prints = {{"MAIN.CNF", "5664:00000000000000ab"}, {"MSGS.CNF", "1234:00000000000000cd"}};
        ASSERT_TRUE(export_bbs(bbs, false, [&](std::string_view piece) {
            text.append(piece);
            return true;
        }, &prints));
    }
    json doc = json::parse(text);
    EXPECT_EQ(doc["fingerprints"]["MAIN.CNF"], "5664:00000000000000ab");
    import_result r = import_now(doc);
    EXPECT_EQ(all_lines(r.problems), "");
    ASSERT_EQ(r.documents.size(), 1u);
    EXPECT_TRUE(r.documents[0].has_fingerprints);
    EXPECT_EQ(r.documents[0].fingerprints, (fingerprint_map{{"MAIN.CNF", "5664:00000000000000ab"}, {"MSGS.CNF", "1234:00000000000000cd"}}));
    // A fingerprint that is not a text is refused. A plain export, made without a fingerprint map,
    // has no "fingerprints" key.
    doc["fingerprints"]["FILE.CNF"] = 7;
    EXPECT_NE(all_lines(import_now(doc).problems).find("fingerprints.FILE.CNF: must be a text"), std::string::npos);
    EXPECT_FALSE(export_now().contains("fingerprints"));
}

// The path is imported with path_after_nul set, so FILE.CNF is written.
TEST_F(bbs_test, BytesAfterAnAlternatePathSurviveTheRoundTrip) {
    make_demo();
    json doc = export_now();
    doc["FILE.CNF"]["alt_paths"] = json::array({{{"path", "D:\\ALT\\"}, {"path_after_nul", "00FF41"}}});
    ASSERT_EQ(all_lines(import_now(doc).problems), "");
    // The file is read after the import and again after the export, so the two must match:
    // exporting only reads.
    const file_bytes file = read_host(host("CTRL/FILE.CNF"));
    EXPECT_EQ(export_now()["FILE.CNF"]["alt_paths"][0]["path_after_nul"], "00FF41");
    const file_bytes again = read_host(host("CTRL/FILE.CNF"));
    EXPECT_EQ(file, again);
}

// ---- check ---------------------------------------------------------------------------------------

TEST_F(bbs_test, CheckFindsNothingOnTheDemo) {
    make_demo();
    EXPECT_EQ(all_lines(check_now()), "");
}

// Each case damages a fresh demo. check must report the expected text, and any_error must match
// the case's flag; the trailing-bytes case is the only warning.
TEST_F(bbs_test, CheckReportsEveryDamageTheReadersFind) {
    struct damage {
        const char* name;
        std::function<void()> apply;
        const char* expected;
        bool error;
    } cases[] = {
        {"missing MAIN.CNF", [this] { fs::remove(host("CTRL/MAIN.CNF")); }, "MAIN.CNF: missing", true},
        {"zero nodes", [this] { patch("CTRL/MAIN.CNF", 227, {0, 0}); },
         "MAIN.CNF: offset 229: damaged: Total nodes on system must be non-zero.", true},
        {"251 nodes", [this] { patch("CTRL/MAIN.CNF", 227, {251, 0}); }, "damaged: Total nodes exceeds 250.", true},
        {"levels cut", [this] { cut("CTRL/MAIN.CNF", 3000); },
         "damaged: Insufficient User Level Information 21 user levels read, 100 needed.", true},
        {"node number 0", [this] { patch("NODE1/NODE.CNF", 0, {0, 0}); },
         "NODE.CNF of node 1 (..\\NODE1\\): offset 2: damaged: Node number must be non-zero", true},
        {"blank temp dir", [this] { patch("NODE1/NODE.CNF", 559, file_bytes(64, 0)); },
         "damaged: Temp directory cannot be blank", true},
        {"missing NODE.CNF", [this] { fs::remove(host("NODE1/NODE.CNF")); }, "NODE.CNF of node 1 (..\\NODE1\\): missing", true},
        {"short MSGS.CNF", [this] { cut("CTRL/MSGS.CNF", 1500); },
         "MSGS.CNF: offset 1500: damaged: the file ends here, but its contents need", true},
        {"bytes after XTRN.CNF", [this] { append("CTRL/XTRN.CNF", 7); }, "XTRN.CNF: offset 117: warning: 7 bytes follow", false},
        {"group out of range", [this] { patch("CTRL/MSGS.CNF", 1232, {9, 0}); },
         "MSGS.CNF: offset 1232 (subs[0].group): 9 names no record of groups (1 there)", true},
        {"lower-case code", [this] { patch("CTRL/CHAT.CNF", 28, {'g'}); }, "CHAT.CNF: offset 28 (gurus[0].code): must be in upper case", true},
        {"node in the wrong place", [this] { patch("NODE1/NODE.CNF", 0, {2, 0}); },
         "node_num: 2 differs from the node's place in MAIN.CNF (1)", true},
    };
    // A separate BBS per case, damage0, damage1 and so on, keeps the damage from adding up.
    int n = 0;
    for (const damage& c : cases) {
        make_demo("damage" + std::to_string(n++));
        c.apply();
        const problem_list problems = check_now();
        const std::string lines = all_lines(problems);
        EXPECT_NE(lines.find(c.expected), std::string::npos) << c.name << ": expected " << c.expected << "\ngot:\n" << lines;
        EXPECT_EQ(any_error(problems), c.error) << c.name << "\n" << lines;
    }
}

// ---- Random configurations --------------------------------------------------------------------------

namespace {

// The five CTRL files are written from their globals. Each node is then written by copying it into
// the global node_cfg.
void write_all_files(const std::vector<node_config*>& nodes) {
    ASSERT_TRUE(write_main_cnf());
    ASSERT_TRUE(write_msgs_cnf());
    ASSERT_TRUE(write_file_cnf());
    ASSERT_TRUE(write_xtrn_cnf());
    ASSERT_TRUE(write_chat_cnf());
    for (node_config* n : nodes) {
        node_cfg = *n;
        // The result is kept before the assertion, so results is always reset and node_cfg no
        // longer holds the list copied from *n.
        bool ok = write_node_cnf();
        node_cfg.results = {};
        ASSERT_TRUE(ok);
    }
}

// What bcon's editors keep true across records, made true after the random fill.
void make_consistent(random_walk& rw, std::vector<node_config>& nodes) {
    // This runs after the random fill and before writing. The later steps depend on it, since an
    // unresolved reference is an error in check and import.
    main_config& m = main_cfg;
    // A reference needs a record to name.
    if (msgs_cfg.groups.count == 0) list_free(msgs_cfg.subs);
    if (msgs_cfg.subs.count == 0)
        for (qwk_hub* h : msgs_cfg.qwk_hubs) list_free(h->subs);
    if (file_cfg.libs.count == 0) list_free(file_cfg.dirs);
    if (xtrn_cfg.sections.count == 0) list_free(xtrn_cfg.programs);
    if (chat_cfg.action_sets.count == 0) list_free(chat_cfg.chat_actions);
    // One of five fixed values is chosen.
    static const uint16_t zones[] = {0, TZ_EAST | 60, TZ_US | TZ_DST | 300, static_cast<uint16_t>(-720), 345};
    m.time_zone = zones[rw.between(0, 4)];
    // new_shell must index an existing shell, so it is picked from 0 to count − 1, or 0 when the
    // list is empty.
    m.new_shell = m.shells.count ? static_cast<uint16_t>(rw.between(0, m.shells.count - 1)) : 0;
    // new_editor either copies 9 bytes of an existing editor's code or is left blank, so it never
    // names a missing editor.
    if (xtrn_cfg.editors.count && rw.chance(2))
        std::memcpy(m.new_editor, xtrn_cfg.editors[rw.between(0, xtrn_cfg.editors.count - 1)]->code, 9);
    else
        m.new_editor[0] = '\0';
    // Each sub gets a distinct ptr_index; subs 0, 1 and 2 get 1, 4 and 7. A repeated ptr_index is
    // refused on import.
    for (size_t i = 0; i < msgs_cfg.subs.count; ++i) msgs_cfg.subs[i]->ptr_index = static_cast<uint16_t>(i * 3 + 1);
    static const uint8_t modes[] = {CTRL_A_EXPAND, CTRL_A_LEAVE, CTRL_A_STRIP};
    // Each hub entry gets a random ctrl_a mode. The sub it names, when there is one, is marked
    // SUB_QWK_NETWORKED.
    for (qwk_hub* h : msgs_cfg.qwk_hubs)
        for (qwk_hub_sub* e : h->subs) {
            e->ctrl_a = modes[rw.between(0, 2)];
            if (subboard* s = hub_entry_sub(msgs_cfg, *e)) s->flags |= SUB_QWK_NETWORKED;
        }
    // A BBS needs at least one node, so an empty node list gets one entry.
    if (m.node_dirs.count == 0) list_append(m.node_dirs);
    nodes.resize(m.node_dirs.count);
    for (size_t k = 0; k < m.node_dirs.count; ++k) {
        // Paths take the form "..\NODE1\", and the matching directory is created beside CTRL,
        // relative to the current directory.
        snprintf(m.node_dirs[k]->path, NODE_DIR_SIZE, "..\\NODE%zu\\", k + 1);
        fs::create_directories("../NODE" + std::to_string(k + 1));
        node_config& n = nodes[k];
        n = node_config{};
        walk_node(rw, n);
        // Each node number is set to its place in MAIN.CNF, since check refuses a number that
        // differs from that place.
        n.node_num = static_cast<uint16_t>(k + 1);
        // A blank temp directory is refused, so an empty one gets a default.
        if (n.temp_dir[0] == '\0') set_field(n.temp_dir, "TEMP\\");
    }
}

// Reads every file and writes it back: the form a file has once bcon has
// read and saved it.
void normalise_once() {
    // Any problem while loading fails the test, because a saved random tree must read cleanly.
    bbs_images bbs;
    problem_list problems;
    load_bbs(&bbs, &problems, false);
    for (const problem& p : problems) ADD_FAILURE() << problem_line(p);
    std::vector<node_config*> nodes;
    for (node_config& n : bbs.nodes) nodes.push_back(&n);
    write_all_files(nodes);
}

// A random configuration in the current directory's BBS, as bcon would
// have saved it.
void build_random_tree(int seed) {
    // The seed drives the walk. Every tenth seed passes 40 as the second argument instead of 3.
    random_walk rw(static_cast<unsigned>(seed), seed % 10 == 0 ? 40 : 3);
    std::vector<node_config> nodes;
    {
        bbs_images owner;  // frees the images at the end of the round
        owner.main = owner.msgs = owner.file = owner.xtrn = owner.chat = true;
        // Each walk_* fills one global image in place; the block's end frees them through `owner`.
        walk_main(rw, main_cfg);
        walk_msgs(rw, msgs_cfg);
        walk_file(rw, file_cfg);
        walk_xtrn(rw, xtrn_cfg);
        walk_chat(rw, chat_cfg);
        make_consistent(rw, nodes);
        std::vector<node_config*> pointers;
        for (node_config& n : nodes) pointers.push_back(&n);
        write_all_files(pointers);
        // The node images are not in `owner`, so their result lists are freed here.
        for (node_config& n : nodes) list_free(n.results);
    }
    // The tree is read and saved once more outside the block. The snapshot then holds the form a
    // load and save produce, which the round trip must reproduce.
    normalise_once();
}

}  // namespace

TEST_F(bbs_test, RandomConfigurationsSurviveExportAndImportByteForByte) {
    // Set for the whole test; TearDown clears them again.
    skip_dir_checks = true;
    skip_status_update = true;
    const int rounds = under_sanitizer ? 15 : 60;
    // Each seed builds in its own directory, random1, random2 and so on. current_ is not changed,
    // so the snapshots and lookups here name the directory explicitly.
    for (int seed = 1; seed <= rounds; ++seed) {
        const std::string name = "random" + std::to_string(seed);
        fs::create_directories(root_ + "/" + name + "/CTRL");
        enter(name);
        build_random_tree(seed);
        const snapshot normalised = take_snapshot(name);
        EXPECT_EQ(all_lines(check_now()), "") << "seed " << seed;

        import_options all;
        all.write_all = true;
        import_result r = import_now(export_now(), all);
        ASSERT_EQ(all_lines(r.problems), "") << "seed " << seed;
        const snapshot after = take_snapshot(name);
        // Only .CNF files are compared; the length guard keeps compare in range. With write_all,
        // each file and its new .CNB backup must both equal the normalised bytes.
        for (const auto& [path, bytes] : normalised) {
            if (path.size() < 4 || path.compare(path.size() - 4, 4, ".CNF") != 0) continue;
            EXPECT_EQ(after.at(path), bytes) << path << " seed " << seed;
            EXPECT_EQ(after.at(path.substr(0, path.size() - 4) + ".CNB"), bytes) << path << " seed " << seed;
        }
        // The process leaves the directory before deleting it, so the rounds do not pile up on
        // disk.
        fs::current_path(root_);
        fs::remove_all(root_ + "/" + name);
    }
}

TEST_F(bbs_test, TheLargestConfigurationSurvivesExportAndImport) {
    if (under_sanitizer) GTEST_SKIP() << "takes minutes under the sanitizers; the plain build runs it";
    make_demo();
    skip_dir_checks = true;
    skip_status_update = true;
    // MAIN.CNF is read before the build functions run, and the three images are freed after
    // writing, before normalising from disk.
    ASSERT_TRUE(read_main_cnf(test_reader_messages));
    build_largest_msgs();
    build_largest_file();
    ASSERT_TRUE(write_msgs_cnf());
    ASSERT_TRUE(write_file_cnf());
    free_main_cfg();
    free_msgs_cfg();
    free_file_cfg();
    normalise_once();
    const file_bytes msgs = read_host(host("CTRL/MSGS.CNF"));
    const file_bytes file = read_host(host("CTRL/FILE.CNF"));
    // The size guard shows the build really produced a large file, not a small one that would pass
    // trivially.
    ASSERT_GT(msgs.size(), 15000000u);
    import_options all;
    all.write_all = true;
    import_result r = import_now(export_now(), all);
    ASSERT_EQ(all_lines(r.problems), "");
    EXPECT_EQ(r.written.size(), 6u);
    EXPECT_TRUE(read_host(host("CTRL/MSGS.CNF")) == msgs);
    EXPECT_TRUE(read_host(host("CTRL/FILE.CNF")) == file);
}

// ---- The program -------------------------------------------------------------------------------------

namespace {

// Runs bcon-text in the current directory; the exit status, and its
// standard output and error in *out.
int run_tool(const std::string& args, std::string* out, const std::string& input = "") {
    // (Documents with a quote go through a file; this is for short inputs.)
    std::string command = std::string(BCON_TEXT_BIN) + " " + args + " 2>&1";
    // The input is placed inside single quotes, so it must hold no single quote.
    if (!input.empty()) command = "printf '%s' '" + input + "' | " + command;
    // Standard error is merged into the pipe, so `out` holds both streams in the order they were
    // written.
    FILE* pipe = popen(command.c_str(), "r");
    out->clear();
    char block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) out->append(block, got);
    int status = pclose(pipe);
    // The exit status, or −1 when the program did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Returns the permission bits, including setuid, setgid and sticky; a file that cannot be stat'ed
// gives 0.
static unsigned mode_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

// An export holding passwords ends up readable by its owner only, whether it
// is new or replaces a file others could read (which is said).
TEST_F(bbs_test, ExportsHoldingPasswordsAreReadableByTheirOwnerOnly) {
    // The target exists first with mode 0644, so the export replaces a file others could read.
    make_demo();
    const std::string file = root_ + "/bbs.json", parts = root_ + "/parts";
    std::string out;
    write_host(file, file_bytes{'{', '}'});
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(run_tool("export -o " + file + " .", &out), 0) << out;
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_NE(out.find("was readable by others (mode 0644): now 0600"), std::string::npos) << out;
    // The original file held two bytes, "{}"; any other size shows the export was written.
    EXPECT_NE(read_host(file).size(), 2u) << "the export is written";

    // The first split export creates the parts. Two of them are then opened up, and a second
    // export must make every part 0600 again and name each file it changed.
    EXPECT_EQ(run_tool("export --split " + parts + " .", &out), 0) << out;
    ASSERT_EQ(::chmod((parts + "/MAIN.json").c_str(), 0664), 0);
    ASSERT_EQ(::chmod((parts + "/NODE1.json").c_str(), 0604), 0);
    EXPECT_EQ(run_tool("export --split " + parts + " .", &out), 0) << out;
    for (const auto& entry : fs::directory_iterator(parts))
        EXPECT_EQ(mode_of(entry.path().string()), 0600u) << entry.path();
    EXPECT_NE(out.find("MAIN.json was readable by others (mode 0664)"), std::string::npos) << out;
    EXPECT_NE(out.find("NODE1.json was readable by others (mode 0604)"), std::string::npos) << out;

    // Without passwords the mode found is kept, and nothing is said.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(run_tool("export --redact -o " + file + " .", &out), 0) << out;
    EXPECT_EQ(mode_of(file), 0644u);
    EXPECT_EQ(out, "");
}

// Root exporting into a directory others can write (as /tmp) follows no
// symbolic link another user put there: that user's file would receive the
// passwords. The caller's own link is followed.
TEST_F(bbs_test, AnExportFollowsNoLinkOfAnotherUser) {
    // Only root can chown a file and a link to another user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as another user";
    make_demo();
    const std::string shared = root_ + "/shared", victim = root_ + "/victim";
    // mkdir's mode is reduced by the umask, so chmod then sets 01777: world-writable with the
    // sticky bit.
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    write_host(victim, file_bytes{'m', 'i', 'n', 'e'});
    // The victim belongs to uid 4000. The test checks that neither its contents nor its mode
    // change.
    ASSERT_EQ(::chown(victim.c_str(), 4000, 4000), 0);
    const unsigned victim_mode = mode_of(victim);
    struct case_row {
        const char* what;
        std::string link;
        std::string args;
    } rows[] = {
        {"-o", shared + "/out.json", "export -o " + shared + "/out.json ."},
        {"--split part", shared + "/parts/MAIN.json", "export --split " + shared + "/parts ."},
        {"--split directory", shared + "/linked", "export --split " + shared + "/linked ."},
    };
    ASSERT_EQ(::mkdir((shared + "/parts").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((shared + "/parts").c_str(), 01777), 0);
    // For each way of writing, a link owned by uid 4000 is planted at the target. The export must
    // stop with status 1 and the message, leave the victim untouched, and the link is removed
    // before the next row.
    for (const case_row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(::symlink(victim.c_str(), r.link.c_str()), 0);
        ASSERT_EQ(::lchown(r.link.c_str(), 4000, 4000), 0);
        std::string out;
        EXPECT_EQ(run_tool(r.args, &out), 1) << out;
        EXPECT_NE(out.find("is a symbolic link made by another user (uid 4000): not followed"), std::string::npos)
            << out;
        EXPECT_EQ(read_host(victim), (file_bytes{'m', 'i', 'n', 'e'}));
        EXPECT_EQ(mode_of(victim), victim_mode);
        ASSERT_EQ(::unlink(r.link.c_str()), 0);
    }
    // The caller's own link is the caller's choice: followed, the file made private.
    const std::string own = root_ + "/own.json";
    write_host(own, file_bytes{'{', '}'});
    ASSERT_EQ(::chmod(own.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(own.c_str(), (shared + "/own").c_str()), 0);
    std::string out;
    EXPECT_EQ(run_tool("export -o " + shared + "/own .", &out), 0) << out;
    EXPECT_EQ(mode_of(own), 0600u);
    EXPECT_TRUE(fs::is_symlink(shared + "/own"));
}

// Exit status 0 means success, 1 means a problem in the BBS or a document, and 2 means a usage
// error.
TEST_F(bbs_test, TheProgramsExitStatusTellsWhatHappened) {
    make_demo();
    std::string out;
    EXPECT_EQ(run_tool("check .", &out), 0) << out;
    EXPECT_NE(out.find("no problem found"), std::string::npos) << out;
    EXPECT_EQ(run_tool("check -q .", &out), 0);
    EXPECT_EQ(out, "");

    // An export holding passwords is created readable and writable by its owner only.
    EXPECT_EQ(run_tool("export -o ../bbs.json .", &out), 0) << out;
    EXPECT_EQ(fs::status("../bbs.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(run_tool("import . ../bbs.json", &out), 0) << out;
    EXPECT_NE(out.find("MAIN.CNF: unchanged"), std::string::npos) << out;
    EXPECT_EQ(run_tool("export --split ../parts", &out), 0) << out;
    EXPECT_TRUE(fs::exists("../parts/NODE1.json"));
    // A dry run with --all reports "would write" but makes no backup, so no MSGS.CNB appears.
    EXPECT_EQ(run_tool("import --dry-run --all . ../parts/MSGS.json ../parts/CHAT.json", &out), 0) << out;
    EXPECT_NE(out.find("MSGS.CNF: would write"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists("MSGS.CNB"));

    // "-" reads the document from standard input; here the input is cut off before its closing
    // brace.
    EXPECT_EQ(run_tool("import . -", &out, "{\"format\": 1"), 1);
    EXPECT_NE(out.find("(standard input): is not valid JSON"), std::string::npos) << out;
    // A number beyond every type the parser has (a fuzzing finding).
    EXPECT_EQ(run_tool("import . -", &out, "{\"version\": 111111E1519}"), 1);
    EXPECT_NE(out.find("version: must be 1 or 2"), std::string::npos) << out;
    // An empty CHAT.CNF object is refused for its missing keys, and nothing is imported.
    EXPECT_EQ(run_tool("import . -", &out, "{\"format\": \"Brindlemar configuration\", \"version\": 1, "
                                           "\"CHAT.CNF\": {}}"),
              1);
    EXPECT_NE(out.find("CHAT.CNF: gurus: missing"), std::string::npos) << out;
    EXPECT_NE(out.find("nothing imported"), std::string::npos) << out;

    EXPECT_EQ(run_tool("export --help", &out), 0);
    EXPECT_NE(out.find("usage: bcon-text export"), std::string::npos);
    // An unknown command, and import without a document, are usage errors.
    EXPECT_EQ(run_tool("frobnicate", &out), 2);
    EXPECT_EQ(run_tool("import .", &out), 2);

    // The current directory is CTRL, so this removes the BBS's FILE.CNF; check then fails and
    // export writes nothing.
    fs::remove("FILE.CNF");
    EXPECT_EQ(run_tool("check .", &out), 1);
    EXPECT_NE(out.find("FILE.CNF: missing"), std::string::npos) << out;
    EXPECT_EQ(run_tool("export .", &out), 1);
    EXPECT_NE(out.find("nothing exported"), std::string::npos) << out;
}

// ---- Hostile documents -------------------------------------------------------------------------

namespace {

// Holds the result of one run of run_limited.
struct tool_run {
    int status = -1;     // exit status; -1 when killed by a signal
    std::string output;  // standard output and error
};

// Runs a shell command line in the current directory. Unless under the
// sanitizers (whose shadow memory needs a vast address space), the command
// runs with its address space limited to `limit_mb`: a program that tried
// to hold more would fail to allocate and crash rather than exit with 1.
tool_run run_limited(const std::string& command, int limit_mb) {
    tool_run run;
    std::string line = command + " 2>&1";
    if (!under_sanitizer) line = "ulimit -v " + std::to_string(limit_mb * 1024) + "; " + line;
    FILE* pipe = popen(line.c_str(), "r");
    char block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0)
        if (run.output.size() < 1000000) run.output.append(block, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Space is reserved once, so building 10 MB of text does not reallocate repeatedly.
std::string repeated(const std::string& piece, size_t n) {
    std::string text;
    text.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i) text += piece;
    return text;
}

// Writes raw text, which may be broken JSON, with no parsing.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

TEST_F(bbs_test, HostileDocumentsAreRefusedWithAMessageInBoundedMemory) {
    make_demo();
    std::string demo;
    // export without -o writes the document to standard output, which becomes the base text for
    // several hostile files.
    ASSERT_EQ(run_tool("export .", &demo), 0);
    const std::string tool = std::string(BCON_TEXT_BIN) + " import . ";
    // The matched text is 14 characters long, and the replace below swaps exactly those characters
    // for 50,000 nested empty lists.
    const size_t zone = demo.find("\"time_zone\": 0");
    ASSERT_NE(zone, std::string::npos);
    std::string deep_zone = demo;
    deep_zone.replace(zone, 14, "\"time_zone\": " + repeated("[", 50000) + repeated("]", 50000));
    write_text("../deep_zone.json", deep_zone);
    write_text("../deep_keys.json", repeated("{\"a\":", 100000));
    write_text("../deep_nodes.json", "{\"NODE.CNF\": " + repeated("[", 100000));
    std::string dup = demo;
    // A replace of length 0 inserts, so a second max_age key goes just before the first.
    dup.replace(demo.find("\"max_age\""), 0, "\"max_age\": 1,\n      ");
    write_text("../duplicate.json", dup);
    std::string missing_comma = demo;
    // 32 is the length of the quoted key, ": " and the quoted value, so the erased byte is the
    // comma after them.
    const size_t after_name = demo.find("\"bbs_name\": \"New Brindlemar BBS\",") + 32;
    missing_comma.erase(after_name, 1);
    write_text("../missing_comma.json", missing_comma);
    // 10 << 20 is 10,485,760 bytes of text in a single string.
    write_text("../long_text.json", "{\"format\": \"" + repeated("a", 10 << 20) + "\"}");
    write_text("../bad_utf8.json", "{\"format\": \"\xC3\x28\"}");
    // 100,000 keys named "x" plus one named "y", all unknown to MAIN.CNF.
    write_text("../many_keys.json", "{\"MAIN.CNF\": {" + repeated("\"x\": 1, ", 100000) + "\"y\": 1}}");
    write_text("../empty.json", "");
    write_text("../trailing.json", "{} {}");
    fs::create_directories("../a_directory");

    struct hostile {
        const char* name;
        std::string command;
        const char* expected;
    } cases[] = {
        {"50,000 levels inside a field", tool + "../deep_zone.json", "nested more than 64 levels deep"},
        {"{\"a\": 100,000 deep", tool + "../deep_keys.json", "deep_keys.json: is not valid JSON: line 1, column"},
        {"100,000 levels in the node list", tool + "../deep_nodes.json", "nested more than 64 levels deep"},
        {"a directory", tool + "../a_directory", "../a_directory: is a directory, not a document"},
        {"/dev/zero", tool + "/dev/zero", "/dev/zero: is not valid JSON: line 1, column 1: the byte 0x00"},
        {"an endless document", "(printf '{\"x\": '; yes '        ') | " + tool + "-",
         "(standard input): is not valid JSON: line 59652323, column 9: the document is larger than 512 MB"},
        {"duplicate key", tool + "../duplicate.json", "subs[0].max_age: the key \"max_age\" is given twice"},
        {"missing comma", tool + "../missing_comma.json",
         "missing_comma.json: is not valid JSON: line 15, column 5: '\"' where a comma or '}' should be"},
        {"a 10 MB text", tool + "../long_text.json", "a text longer than 4096 bytes"},
        {"invalid UTF-8", tool + "../bad_utf8.json", "not valid UTF-8"},
        {"100,000 unknown keys", tool + "../many_keys.json", "too many problems, reading stopped"},
        {"an empty file", tool + "../empty.json", "the end of the document where a value should be"},
        {"text after the document", tool + "../trailing.json", "more text after the end of the document"},
    };
    // Each hostile input runs under a 64 MB limit. It must exit with 1 and the expected message,
    // say nothing was imported, and produce under 200,000 bytes of output.
    for (const hostile& c : cases) {
        if (under_sanitizer && std::string(c.name) == "an endless document") continue;  // half a GB, slowly
        const tool_run run = run_limited(c.command, 64);
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output.substr(0, 2000);
        EXPECT_NE(run.output.find(c.expected), std::string::npos)
            << c.name << ": expected " << c.expected << "\ngot:\n" << run.output.substr(0, 2000);
        EXPECT_NE(run.output.find("nothing imported"), std::string::npos) << c.name;
        EXPECT_LT(run.output.size(), 200000u) << c.name;
    }
    std::string out;
    // A missing control directory: one line, in the wording bcon uses too.
    EXPECT_EQ(run_tool("export /nonexistent", &out), 1);
    EXPECT_EQ(out, "bcon-text: /nonexistent: no such directory\n");
    EXPECT_EQ(run_tool("check /nonexistent/CTRL/", &out), 1);
    EXPECT_EQ(out, "bcon-text: /nonexistent/CTRL: no such directory\n");
}

// diff: the differences of two documents, a control directory and a
// document, and a control directory and its backups, in the review's form;
// exit 0 when the same, 1 when different, 2 on trouble.
TEST_F(bbs_test, DiffListsTheFieldsThatDifferLikeTheReview) {
    make_demo();
    std::string out;
    ASSERT_EQ(run_tool("export -o ../a.json .", &out), 0) << out;
    // The BBS's own export, changed below in four places across two files.
    json doc = json::parse(std::ifstream("../a.json"));
    doc["MAIN.CNF"]["bbs_name"] = "Changed";
    doc["MAIN.CNF"]["sys_password"] = "OTHER";
    doc["CHAT.CNF"]["gurus"].push_back({{"name", "Sage"}, {"code", "SAGE"}, {"access_req", ""}});
    doc["CHAT.CNF"]["channels"][0]["flags"] = json::array({"CHAN_GURU_JOINS"});
    // Written to root_/bbs/b.json, which is ../b.json from the current directory.
    write_document("bbs/b.json", doc);
    // The password's change is listed without its values. Guru and channel entries are named by
    // code and name.
    const std::string expected =
        "MAIN.CNF:\n"
        "  bbs_name: \"New Brindlemar BBS\" -> \"Changed\"\n"
        "  sys_password: changed (not shown)\n"
        "CHAT.CNF:\n"
        "  gurus: added SAGE Sage\n"
        "  channels OPEN Open Chat: flags: +CHAN_GURU_JOINS -CHAN_PASSWORD\n";
    // Different documents give status 1 and the listing; the BBS against its own export gives 0.
    EXPECT_EQ(run_tool("diff ../a.json ../b.json", &out), 1);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(run_tool("diff . ../a.json", &out), 0) << out;
    EXPECT_EQ(out, "");
    // Before any import no backup exists, and no difference is reported.
    EXPECT_EQ(run_tool("diff --backups .", &out), 0) << "no save yet: no backups\n" << out;
    // Importing b.json saves the changed files with backups, so diffing against the backups shows
    // exactly the edits and the BBS now equals b.json.
    ASSERT_EQ(run_tool("import . ../b.json", &out), 0) << out;
    EXPECT_EQ(run_tool("diff --backups", &out), 1);
    EXPECT_EQ(out, expected) << "what the last save changed";
    EXPECT_EQ(run_tool("diff ../b.json .", &out), 0) << out;

    // A single document is a usage error, as are a missing file and broken JSON.
    EXPECT_EQ(run_tool("diff ../a.json", &out), 2);
    EXPECT_NE(out.find("Try 'bcon-text --help'."), std::string::npos) << out;
    EXPECT_EQ(run_tool("diff ../a.json ../nothing.json", &out), 2);
    EXPECT_NE(out.find("../nothing.json: no such file or directory"), std::string::npos) << out;
    // Written to ../broken.json from CTRL.
    write_text(root_ + "/bbs/broken.json", "{\"format\": ");
    EXPECT_EQ(run_tool("diff ../a.json ../broken.json", &out), 2);
    EXPECT_NE(out.find("is not valid JSON"), std::string::npos) << out;
}

TEST_F(bbs_test, CheckWarnsAboutATextThatFillsItsFieldWithoutANul) {
    make_demo();
    patch("CTRL/MAIN.CNF", 0, file_bytes(41, 'A'));  // bbs_name: 41 bytes, 40 characters and its NUL
    const problem_list problems = check_now();
    EXPECT_FALSE(any_error(problems)) << all_lines(problems);
    EXPECT_NE(all_lines(problems).find("MAIN.CNF: offset 0 (bbs_name): warning: the text fills all 41 bytes"),
              std::string::npos)
        << all_lines(problems);
}

// ---- The schema --------------------------------------------------------------------------

namespace {

// Validates documents against the schema with a real validator; one line
// per document: "valid" or "invalid: why".
std::string validate(const std::string& schema, const std::vector<std::string>& documents) {
    // The script is single-quoted for the shell and uses only double quotes inside. It first
    // checks the schema itself, then prints one line per document: "valid" or its first error,
    // sorted by path and cut to 300 characters.
    std::string command =
        "python3 -c 'import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "v = jsonschema.Draft202012Validator(schema)\n"
        "for path in sys.argv[2:]:\n"
        "    errors = sorted(v.iter_errors(json.load(open(path))), key=lambda e: list(e.path))\n"
        "    print(\"valid\" if not errors else \"invalid: \" + errors[0].message[:300])\n' " + schema;
    for (const std::string& d : documents) command += " " + d;
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
    pclose(pipe);
    return out;
}

}  // namespace

TEST_F(bbs_test, TheDemoAndRandomExportsMeetTheSchemaAndFaultyDocumentsDoNot) {
    // The test is skipped when the module is missing, not failed.
    if (std::system("python3 -c 'import jsonschema' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-jsonschema is not installed (scripts/deps.sh installs it)";
    make_demo();
    std::string out;
    // The schema goes to stdout and is redirected to ../schema.json, which is
    // root_/bbs/schema.json.
    ASSERT_EQ(run_tool("schema > ../schema.json", &out), 0) << out;
    const std::string schema = root_ + "/bbs/schema.json";
    std::vector<std::string> documents;
    const json demo = export_now();
    documents.push_back(write_document("demo.json", demo));
    // The random trees below need the same settings as the random round trip.
    skip_dir_checks = true;
    skip_status_update = true;
    // Seeds 10 and 20 are the ones that pass 40 to random_walk.
    for (int seed : {3, 10, 17, 20}) {
        const std::string name = "schema_random" + std::to_string(seed);
        fs::create_directories(root_ + "/" + name + "/CTRL");
        enter(name);
        build_random_tree(seed);
        documents.push_back(write_document(name + ".json", export_now()));
    }
    // Every document, the demo and each random tree, must give "valid".
    const std::string valid = validate(schema, documents);
    EXPECT_EQ(valid, repeated("valid\n", documents.size())) << valid;

    // These faults are also refused by import; here each must be caught by the schema alone.
    const std::function<void(json&)> faults[] = {
        [](json& d) { d["MSGS.CNF"]["subs"][0]["code"] = "general"; },
        [](json& d) { d["MSGS.CNF"]["subs"][0]["code"] = "GEN.X"; },
        [](json& d) { d["MSGS.CNF"]["groups"][0]["short_name"] = "A name far too long"; },
        [](json& d) { d["FILE.CNF"]["dirs"][0]["max_files"] = 2001; },
        [](json& d) { d["MSGS.CNF"]["subs"][0]["flags"].push_back("SUB_BOGUS"); },
        [](json& d) { d["MSGS.CNF"]["subs"][0]["colour"] = 3; },
        [](json& d) { d["MSGS.CNF"]["subs"][0].erase("max_age"); },
        [](json& d) { d["MAIN.CNF"]["levels"].erase(99); },
        [](json& d) { d["XTRN.CNF"]["timed_events"] = json::array({{{"code", "X"}}}); },
        [](json& d) { d["version"] = 3; },
    };
    std::vector<std::string> faulty;
    for (size_t i = 0; i < std::size(faults); ++i) {
        json d = demo;
        faults[i](d);
        faulty.push_back(write_document("fault" + std::to_string(i) + ".json", d));
    }
    const std::string verdicts = validate(schema, faulty);
    // Counts the "invalid: " lines, searching on from one past each match. Each faulty document
    // must produce one.
    size_t invalid = 0;
    for (size_t at = verdicts.find("invalid: "); at != std::string::npos; at = verdicts.find("invalid: ", at + 1))
        ++invalid;
    EXPECT_EQ(invalid, faulty.size()) << verdicts;
}
