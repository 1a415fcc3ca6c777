// SPDX-License-Identifier: MIT
// What keeps an import from undoing other work: the fingerprints of the
// export, the check of the directories a document needs, the configuration
// lock. Each refused import writes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "cnf/cnf_globals.h"
#include "cnf/defaults.h"
#include "dosfs/dosfs_config_lock.h"
#include "dosfs/dosfs_journal.h"
#include "textcfg/bbs_text.h"

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace fs = std::filesystem;

namespace {

using snapshot = std::map<std::string, std::string>;

// Each test gets its own temporary directory holding a default BBS made by make_default_bbs, with
// the working directory inside its CTRL directory. Relative names such as "MAIN.CNF",
// "../doc.json" (the bbs directory) and "../../doc" (the temporary root) all resolve from there.
class import_guard_test : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, which is why it is given the string's own writable
        // buffer rather than a copy.
        std::string tmpl = (fs::temp_directory_path() / "importguardXXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        old_cwd_ = fs::current_path();
        // These are process-wide flags that outlive a test, so each test sets them back to false
        // instead of inheriting what an earlier test left.
        skip_dir_checks = false;
        skip_status_update = false;
        std::string error;
        ASSERT_TRUE(make_default_bbs(root_ + "/bbs", &error)) << error;
        // This directory change must come before set_control_dir("."), because "." is resolved
        // against the current directory.
        fs::current_path(root_ + "/bbs/CTRL");
        ASSERT_TRUE(set_control_dir("."));
    }
    void TearDown() override {
        // The old directory is restored before the tree is removed, so the process is not left
        // standing in a deleted directory and the next test's relative paths work.
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(root_, ec);
        // last_read_node_num is a global that make_default_bbs or a load may leave set; it goes
        // back to 0 so the next test starts from the same value.
        last_read_node_num = 0;
    }

    // Every file and directory under the BBS, with the files' contents.
    snapshot take_snapshot() const {
        // The snapshot compares names and bytes only, so a file rewritten with identical contents
        // counts as unchanged. Non-regular entries, directories included, are all recorded as
        // "<dir>".
        snapshot s;
        for (const auto& e : fs::recursive_directory_iterator(root_ + "/bbs")) {
            std::string text = "<dir>";
            if (e.is_regular_file()) {
                std::ifstream in(e.path(), std::ios::binary);
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            // Keys are relative to root_, so they read like "bbs/CTRL/MAIN.CNF". The document
            // written by import_now sits in root_ itself, outside bbs, and never appears.
            s[fs::relative(e.path(), root_).string()] = text;
        }
        return s;
    }
    // Exports the configuration now on disk, together with a fingerprint of each file read, so
    // that later imports can be checked against it. Any load problem is reported as a non-fatal
    // test failure, and the test still goes on.
    static json export_now() {
        bbs_images bbs;
        problem_list problems;
        load_bbs(&bbs, &problems, false);
        for (const problem& p : problems) ADD_FAILURE() << problem_line(p);
        std::string text;
        const fingerprint_map prints = read_fingerprints(bbs);
        export_bbs(
            bbs, false,
            [&](std::string_view piece) {
                // The export hands over its text in pieces; returning true asks it to keep going,
                // and the pieces are joined and parsed once it has finished.
                text.append(piece);
                return true;
            },
            &prints);
        return json::parse(text);
    }
    // Imports the document from a file "doc" beside the BBS, so that the
    // messages name it "doc".
    static import_result import_now(const json& doc, import_options options = {}) {
        // Overwriting this one file each time means every message quoting the document's name
        // reads "doc:", which the fingerprint test relies on.
        std::ofstream("../../doc") << doc.dump(2);
        return import_documents({"../../doc"}, options);
    }
    static std::string all_lines(const problem_list& problems) {
        std::string text;
        for (const problem& p : problems) text += problem_line(p) + "\n";
        return text;
    }

    std::string root_;
    fs::path old_cwd_;
};

TEST_F(import_guard_test, an_export_records_a_fingerprint_of_every_file_it_read) {
    const json doc = export_now();
    ASSERT_TRUE(doc.contains("fingerprints"));
    const json& prints = doc["fingerprints"];
    for (const char* name : {"MAIN.CNF", "MSGS.CNF", "FILE.CNF", "XTRN.CNF", "CHAT.CNF", "NODE.CNF of node 1"})
        EXPECT_TRUE(prints.contains(name)) << name << " in " << prints.dump();
    // A fingerprint begins with the file's size in bytes followed by a colon; for a 1234-byte
    // MAIN.CNF the text before the first ':' is "1234".
    const std::string main = prints["MAIN.CNF"];
    EXPECT_EQ(main.substr(0, main.find(':')), std::to_string(fs::file_size("MAIN.CNF")));
}

TEST_F(import_guard_test, a_file_changed_since_the_export_is_named_and_nothing_is_written_unless_forced) {
    // Both exports are taken from the same files, so they carry the same fingerprints. Importing
    // theirs first makes mine's MAIN.CNF fingerprint stale, while its CHAT.CNF fingerprint still
    // matches.
    json mine = export_now();
    json theirs = export_now();
    theirs["MAIN.CNF"]["bbs_name"] = "Their Name";
    ASSERT_EQ(all_lines(import_now(theirs).problems), "");

    mine["MAIN.CNF"]["location"] = "My Town";
    mine["CHAT.CNF"]["gurus"][0]["name"] = "My Guru";
    const snapshot before = take_snapshot();
    import_result refused = import_now(mine);
    EXPECT_NE(all_lines(refused.problems).find("MAIN.CNF: was changed since the document was exported"),
              std::string::npos)
        << all_lines(refused.problems);
    // Only the changed file is named. Yet the whole import is refused: the CHAT.CNF edit, which
    // would have been fine on its own, is not written either.
    EXPECT_EQ(all_lines(refused.problems).find("CHAT.CNF"), std::string::npos);
    EXPECT_TRUE(refused.written.empty());
    EXPECT_EQ(take_snapshot(), before);

    import_options force;
    force.force = true;
    import_result forced = import_now(mine, force);
    EXPECT_FALSE(any_error(forced.problems)) << all_lines(forced.problems);
    // With force the stale fingerprint is overridden and both edited files are written, listed in
    // this order.
    EXPECT_EQ(forced.written, (std::vector<std::string>{"MAIN.CNF", "CHAT.CNF"}));
    EXPECT_EQ(export_now()["MAIN.CNF"]["location"], "My Town");
}

TEST_F(import_guard_test, a_document_without_fingerprints_is_imported_as_written) {
    json doc = export_now();
    // With no fingerprints nothing is compared, so this older document overwrites the name change
    // made in between.
    doc.erase("fingerprints");
    json theirs = export_now();
    theirs["MAIN.CNF"]["bbs_name"] = "Their Name";
    ASSERT_EQ(all_lines(import_now(theirs).problems), "");
    doc["MAIN.CNF"]["location"] = "My Town";
    EXPECT_EQ(all_lines(import_now(doc).problems), "");
    EXPECT_EQ(export_now()["MAIN.CNF"]["location"], "My Town");
}

TEST_F(import_guard_test, a_fingerprints_member_that_is_not_one_is_refused) {
    const snapshot before = take_snapshot();
    // Three malformed values: not an object, an entry that is not a string, and a string in an
    // unexpected form. Each must be refused with a message naming the document and the member, and
    // the edit to MAIN.CNF must not land.
    for (const char* bad : {R"("nonsense")", R"({"MAIN.CNF": 12})", R"({"MAIN.CNF": "12:xyz"})"}) {
        SCOPED_TRACE(bad);
        json doc = export_now();
        doc["MAIN.CNF"]["location"] = "My Town";
        doc["fingerprints"] = json::parse(bad);
        import_result r = import_now(doc);
        const std::string said = all_lines(r.problems);
        EXPECT_NE(said.find("doc:"), std::string::npos) << said;
        EXPECT_NE(said.find("fingerprints"), std::string::npos) << said;
        EXPECT_EQ(take_snapshot(), before);
    }
}

// Directories the new configuration needs that cannot be made: an error of
// the check, and nothing at all is written or made.
TEST_F(import_guard_test, a_directory_that_cannot_be_made_stops_the_import_before_anything_is_written) {
    { std::ofstream blocker(root_ + "/bbs/BLOCKER"); }
    // Directory values use DOS syntax and are relative to CTRL, so "..\\BLOCKER\\SUB\\" points
    // beneath the ordinary file just created at bbs/BLOCKER.
    struct bad_dir {
        const char* what;
        const char* dir;
        const char* said;
    } cases[] = {
        {"unmapped drive", "Q:\\MSGS\\NEW\\", "drive Q: is not mapped"},
        {"under a file", "..\\BLOCKER\\SUB\\", "a file stands in its path"},
        {"parent missing", "..\\NOWHERE\\DEEP\\", "its parent directory does not exist"},
    };
    // Each case also edits MAIN.CNF, which would pass on its own; the snapshot shows that one bad
    // directory keeps every file from being written and every directory from being made.
    for (const bad_dir& c : cases) {
        SCOPED_TRACE(c.what);
        json doc = export_now();
        doc["MAIN.CNF"]["location"] = "My Town";    // a second file changes too
        doc["MSGS.CNF"]["subs"][0]["data_dir"] = c.dir;
        const snapshot before = take_snapshot();
        import_result r = import_now(doc);
        EXPECT_NE(all_lines(r.problems).find(c.said), std::string::npos) << all_lines(r.problems);
        EXPECT_TRUE(r.written.empty());
        EXPECT_EQ(take_snapshot(), before);
    }
    json doc = export_now();
    // A node directory on an unmapped drive is also rejected. Only some error is required here,
    // not a particular message.
    doc["MAIN.CNF"]["node_dirs"][0] = "Q:\\NODE1\\";
    const snapshot before = take_snapshot();
    EXPECT_TRUE(any_error(import_now(doc).problems));
    EXPECT_EQ(take_snapshot(), before);
}

TEST_F(import_guard_test, a_new_directory_tree_is_made_after_the_check_passes) {
    json doc = export_now();
    // This path resolves to bbs/DATA/SUBS/NEWSUB. The import must report no problem at all and
    // leave the directory existing afterwards.
    doc["MSGS.CNF"]["subs"][0]["data_dir"] = "..\\DATA\\SUBS\\NEWSUB\\";
    import_result r = import_now(doc);
    EXPECT_EQ(all_lines(r.problems), "");
    EXPECT_TRUE(fs::is_directory(root_ + "/bbs/DATA/SUBS/NEWSUB"));
}

int run_tool(const std::string& args, std::string* out) {
    // The command goes through the shell with stderr merged into stdout, so the captured text
    // holds every message the program printed.
    FILE* pipe = popen((std::string(BCON_TEXT_BIN) + " " + args + " 2>&1").c_str(), "r");
    out->clear();
    char block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) out->append(block, got);
    const int status = pclose(pipe);
    // Gives the program's exit code, or -1 when it did not exit normally, for example when killed
    // by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(import_guard_test, the_program_waits_for_the_lock_then_says_who_holds_it_and_writes_nothing) {
    std::string out;
    ASSERT_EQ(run_tool("export -o ../doc.json .", &out), 0) << out;
    json doc = json::parse(std::ifstream("../doc.json"));
    doc["MAIN.CNF"]["location"] = "My Town";
    std::ofstream("../doc.json") << doc.dump(2);

    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // The child takes the configuration lock and holds it while it stays blocked reading the
    // release pipe. It reports over the ready pipe whether the take succeeded, so the parent runs
    // the import only once the lock is surely held.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dos_config_lock lock;
        const char ok = dos_config_lock_take(lock, ".", "bcon", 0) == DOS_LOCK_HELD ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0);
    }
    char ok = 'n';
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    const snapshot before = take_snapshot();
    // Exit status 3 means the lock was held. The message must name the holder as "bcon", with the
    // child's process id, since that is what the child passed when it took the lock.
    EXPECT_EQ(run_tool("import . ../doc.json", &out), 3) << out;
    EXPECT_NE(out.find("The configuration is being changed by bcon (pid " + std::to_string(pid)), std::string::npos)
        << out;
    EXPECT_NE(out.find("run it again when that has finished"), std::string::npos) << out;
    EXPECT_EQ(take_snapshot(), before);
    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(run_tool("import . ../doc.json", &out), 0) << out;
    EXPECT_NE(out.find("MAIN.CNF: written"), std::string::npos) << out;
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

bool write_all(int fd, const std::string& text) {
    // write may accept only part of the text, for example when a pipe is full, so the loop resumes
    // from the first unwritten byte. A zero or negative result gives up and returns false.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The document comes first, the lock after: while an import waits for a slow
// pipe, every other program can take the lock.
TEST_F(import_guard_test, an_import_waiting_for_its_document_holds_no_lock) {
    std::string out;
    ASSERT_EQ(run_tool("export -o ../doc.json .", &out), 0) << out;
    json doc = json::parse(std::ifstream("../doc.json"));
    doc["MAIN.CNF"]["location"] = "Slow Town";
    const std::string text = doc.dump(2);

    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // In the child the pipe's read end becomes stdin, and "-" tells bcon-text to read its document
    // from there. If execl fails, exit code 127 tells this apart from the import's own statuses.
    if (pid == 0) {
        ::dup2(input[0], 0);
        ::close(input[0]);
        ::close(input[1]);
        ::execl(BCON_TEXT_BIN, "bcon-text", "import", ".", "-", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    ::signal(SIGPIPE, SIG_IGN);
    // More blank space than a pipe holds: once it is written, the import is
    // reading its document, and then waits for the rest.
    ASSERT_TRUE(write_all(input[1], std::string(1 << 20, ' ')));
    {
        dos_config_lock lock;
        // The take is expected to succeed while the import is blocked on its input. The lock
        // object is destroyed at the end of this block, before the rest of the document is sent.
        EXPECT_EQ(dos_config_lock_take(lock, ".", "bcon", 0), DOS_LOCK_HELD) << "the import holds the lock";
    }
    ASSERT_TRUE(write_all(input[1], text));
    ::close(input[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::signal(SIGPIPE, SIG_DFL);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream main_cnf("MAIN.CNF", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(main_cnf)), std::istreambuf_iterator<char>());
    // The edit arrived through the slow pipe and was written, which shows the import took the lock
    // once its document was complete.
    EXPECT_NE(bytes.find("Slow Town"), std::string::npos);
}

// A message base whose status cannot be brought in line is named with the
// reason and makes the exit status 1; the configuration files are written
// all the same (they are whole and right), and no base is ever emptied.
TEST_F(import_guard_test, a_message_base_not_brought_in_line_is_named_and_fails_the_import) {
    // The document is exported only once. After the first iteration writes MSGS.CNF its
    // fingerprint is stale, so every import here uses --force.
    std::string out;
    ASSERT_EQ(run_tool("export -o ../doc.json .", &out), 0) << out;
    json doc = json::parse(std::ifstream("../doc.json"));
    const std::string data = root_ + "/bbs/DATA/";
    // Each case plants a different broken state for the MAIL message base, together with the
    // reason the import must print for it.
    struct base_case {
        const char* what;
        std::function<void()> plant;
        const char* reason;
    } cases[] = {
        {"bad signature", [&] { std::ofstream(data + "MAIL.XHD") << std::string(32, 'Z'); },
         "not a message base header (no XMB signature)"},
        {"short header", [&] { std::ofstream(data + "MAIL.XHD") << "XMB"; }, "holds 3 bytes, too few"},
        {"older version",
         [&] { std::ofstream(data + "MAIL.XHD") << std::string("XMB\x1a\x01\x01\x20\x00", 8) << std::string(24, '\0'); },
         "older version"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo((data + "MAIL.XHD").c_str(), 0600), 0); }, "MAIL.XHD"},
        {"directory", [&] { fs::create_directories(data + "MAIL.XHD"); }, "MAIL.XHD"},
        {"messages without a header",
         [&] {
             std::ofstream(data + "MAIL.XDT") << std::string(50000, 'm');
             std::ofstream(data + "MAIL.XID") << std::string(4000, 'i');
         },
         "the header file is missing but the base holds messages (data file 50000 bytes, index file 4000 bytes)"},
    };
    int age = 40;
    for (const base_case& c : cases) {
        SCOPED_TRACE(c.what);
        // All six MAIL files are removed first so that each case starts from its own planted
        // state, not the one before.
        for (const char* ext : {".XHD", ".XDT", ".XID", ".XDA", ".XHA", ".XCH"}) fs::remove_all(data + "MAIL" + ext);
        c.plant();
        // Records each MAIL.* entry as its size, or "<other>" for a FIFO or directory, so that any
        // change made by the import can be seen.
        const snapshot planted = [&] {
            snapshot s;
            for (const auto& e : fs::directory_iterator(data))
                if (e.path().filename().string().rfind("MAIL.", 0) == 0)
                    s[e.path().filename().string()] = e.is_regular_file() ? std::to_string(e.file_size()) : "<other>";
            return s;
        }();
        // The age rises by one each time (41, 42, ...), so MSGS.CNF really differs from what is on
        // disk and "MSGS.CNF: written" must appear.
        doc["MSGS.CNF"]["mail_max_age"] = ++age;
        std::ofstream("../doc.json") << doc.dump(2);
        // Exit status 1 marks a base left out of line even though the configuration files were
        // written.
        EXPECT_EQ(run_tool("import --force . ../doc.json", &out), 1) << out;
        EXPECT_NE(out.find("MSGS.CNF: written"), std::string::npos) << out;
        EXPECT_NE(out.find("DATA\\MAIL: message base status not brought in line"), std::string::npos) << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
        EXPECT_NE(out.find("the files were written, but 1 message base was not brought in line"), std::string::npos)
            << out;
        snapshot after;
        for (const auto& e : fs::directory_iterator(data))
            if (e.path().filename().string().rfind("MAIL.", 0) == 0)
                after[e.path().filename().string()] = e.is_regular_file() ? std::to_string(e.file_size()) : "<other>";
        // Looking up a name that has vanished inserts an empty string, which cannot equal the
        // recorded size, so a removed file also fails here.
        for (const auto& [name, what] : planted) EXPECT_EQ(after[name], what) << name << ": left as it was";
        // The import may add MAIL files, but only empty ones; a planted file must never be shrunk
        // or replaced.
        for (const auto& [name, what] : after)
            EXPECT_TRUE(planted.count(name) || what == "0") << name << ": only empty files are made";
    }
    // A new base (no messages at all) is still made.
    for (const char* ext : {".XHD", ".XDT", ".XID"}) fs::remove_all(data + "MAIL" + ext);
    // With XHD, XDT and XID gone, the base holds no messages, so the import brings it in line,
    // exits 0 and makes a header of 32 bytes.
    doc["MSGS.CNF"]["mail_max_age"] = ++age;
    std::ofstream("../doc.json") << doc.dump(2);
    EXPECT_EQ(run_tool("import --force . ../doc.json", &out), 0) << out;
    EXPECT_EQ(fs::file_size(data + "MAIL.XHD"), 32u);
}

}  // namespace

namespace {

// An import killed after its journal said "commit": the next bcon-text
// completes it before reading and says so; killed while preparing, it is
// undone.
TEST_F(import_guard_test, the_next_program_finishes_a_killed_import_and_says_what_it_did) {
    json doc = export_now();
    doc["MAIN.CNF"]["location"] = "My Town";
    doc["CHAT.CNF"]["gurus"][0]["name"] = "My Guru";
    // set_step and writer_step are passed to the journal's test hooks, so the child stops at a
    // chosen point and exits with DOS_TEST_STOP_EXIT. said is the line the next program must
    // print, and new_config says whether the edit survived.
    struct kill_case {
        int set_step, writer_step;
        const char* said;
        bool new_config;
    } cases[] = {
        {0, 2, "An interrupted save was undone: MAIN.CNF, CHAT.CNF kept as they were.", false},
        {2, 0, "An interrupted save was completed: MAIN.CNF, CHAT.CNF written.", true},
    };
    // The first case is undone, which leaves the files as exported, so the document's fingerprints
    // still match when the second case imports it again.
    for (const kill_case& c : cases) {
        SCOPED_TRACE(c.said);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // These hooks are set only in the forked child, so the stop ends that child's import
            // and the parent's process is unaffected.
            dos_test_set_stop_at(c.set_step);
            dos_test_replace_stop_at(c.writer_step);
            import_now(doc);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_EQ(WEXITSTATUS(status), DOS_TEST_STOP_EXIT);
        // A stopped import leaves its journal behind; "check -q" must act on it, report what it
        // did, and remove CONFIG.JNL.
        EXPECT_TRUE(fs::exists("CONFIG.JNL"));
        std::string out;
        EXPECT_EQ(run_tool("check -q .", &out), 0) << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_FALSE(fs::exists("CONFIG.JNL"));
        EXPECT_EQ(export_now()["MAIN.CNF"]["location"] == "My Town", c.new_config);
    }
}

}  // namespace
