// SPDX-License-Identifier: MIT
// The verbs of bcon-text around one file: show (a file at any path as JSON,
// git's textconv), restore (a backup put back, and undone the same way), and
// the one-line usage errors of the command line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>

#include <nlohmann/json.hpp>

#include "cnf/defaults.h"
#include "dosfs/dosfs_config_lock.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Holds the exit code (-1 when the program did not exit normally), the standard output and the
// standard error text.
struct run_result {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

std::string read_text(const std::string& path) {
    // Binary mode returns configuration bytes unchanged.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs a shell command line in the current directory.
run_result run_shell(const std::string& command, const std::string& err_file) {
    run_result r;
    // Standard error is redirected to err_file and read back after pclose. Standard output is read
    // through the pipe in 4 KiB blocks.
    FILE* pipe = popen((command + " 2>" + err_file).c_str(), "r");
    char block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) r.out.append(block, got);
    const int status = pclose(pipe);
    // pclose returns the shell's wait status, and only a normal exit yields an exit code.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = read_text(err_file);
    return r;
}

class text_verbs_test : public ::testing::Test {
protected:
    // Each test gets a fresh default BBS in a new temporary directory. It runs with CTRL as the
    // current directory, so "." names the control directory.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "textverbsXXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        old_cwd_ = fs::current_path();
        std::string error;
        ASSERT_TRUE(make_default_bbs(root_ + "/bbs", &error)) << error;
        fs::current_path(root_ + "/bbs/CTRL");
    }
    // The old directory is restored before removal, so the process is never left inside a deleted
    // directory. Removal errors are ignored.
    void TearDown() override {
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    run_result tool(const std::string& args) const {
        // Every call shares root_/stderr, and each command overwrites it.
        return run_shell(std::string(BCON_TEXT_BIN) + " " + args, root_ + "/stderr");
    }
    std::string ctrl(const std::string& name) const { return root_ + "/bbs/CTRL/" + name; }

    // Exports, changes one member of MAIN.CNF by jq-free editing and imports.
    void change_main(const std::string& key, const std::string& value) {
        ASSERT_EQ(tool("export -o " + root_ + "/doc.json .").status, 0);
        json doc = json::parse(read_text(root_ + "/doc.json"));
        doc["MAIN.CNF"][key] = value;
        write_text(root_ + "/doc.json", doc.dump(2));
        // The forced import rewrites MAIN.CNF and, as the restore test checks, leaves its previous
        // contents in MAIN.CNB.
        const run_result r = tool("import --force . " + root_ + "/doc.json");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }

    std::string root_;
    fs::path old_cwd_;
};

// ---- show ---------------------------------------------------------------------------

TEST_F(text_verbs_test, show_prints_a_file_as_its_split_export_under_any_name) {
    // The split export writes one document per file into parts, named as the part column below.
    ASSERT_EQ(tool("export --split " + root_ + "/parts .").status, 0);
    struct named {
        const char* file;  // under the BBS
        const char* part;  // its split document
    } files[] = {{"CTRL/MAIN.CNF", "MAIN"}, {"CTRL/MSGS.CNF", "MSGS"}, {"CTRL/FILE.CNF", "FILE"},
                 {"CTRL/XTRN.CNF", "XTRN"}, {"CTRL/CHAT.CNF", "CHAT"}, {"NODE1/NODE.CNF", "NODE1"}};
    for (const named& f : files) {
        SCOPED_TRACE(f.file);
        json want = json::parse(read_text(root_ + "/parts/" + f.part + ".json"));
        // The split part's fingerprints member is removed, since show's JSON must equal the rest
        // of the part.
        want.erase("fingerprints");
        const std::string path = root_ + "/bbs/" + f.file;
        const std::string name = fs::path(path).filename().string();
        // As git hands versions over: the working file, its temporary copy
        // "XXXXXX_MAIN.CNF", and any name at all (told by the contents).
        fs::copy_file(path, root_ + "/Ab12Cd_" + name);
        fs::copy_file(path, root_ + "/blob");
        for (const std::string& shown : {path, root_ + "/Ab12Cd_" + name, root_ + "/blob"}) {
            const run_result r = tool("show " + shown);
            ASSERT_EQ(r.status, 0) << shown << ": " << r.err;
            EXPECT_EQ(json::parse(r.out), want) << shown;
        }
        // --as gives the file kind directly, for a copy whose name tells nothing.
        const run_result as = tool("show --as " + name + " " + root_ + "/blob");
        EXPECT_EQ(as.status, 0) << as.err;
        EXPECT_EQ(json::parse(as.out), want);
        // copy_file fails when the target already exists, so both copies are removed before the
        // next file's round.
        fs::remove(root_ + "/Ab12Cd_" + name);
        fs::remove(root_ + "/blob");
    }
}

TEST_F(text_verbs_test, show_refuses_what_is_no_configuration_file_with_one_line) {
    write_text(root_ + "/notes.txt", "not a configuration file at all\n");
    const std::string notes = root_ + "/notes.txt";
    // Each refusal has exit code 1, no output and exactly one line on standard error, starting
    // with the given text. The missing-file case includes the newline, so its whole line is fixed.
    struct refused {
        std::string args;
        std::string said;
    } cases[] = {
        {"show " + notes, "bcon-text: " + notes + ": not a configuration file bcon-text can tell"},
        {"show --as MSGS.CNF " + notes, "bcon-text: " + notes + ": damaged"},
        {"show " + root_ + "/missing.CNF", "bcon-text: " + root_ + "/missing.CNF: No such file or directory\n"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.args);
        const run_result r = tool(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// The configuration kept in git: with the two lines of the manual, `git
// diff` of a binary MAIN.CNF shows the one field that changed.
TEST_F(text_verbs_test, git_diff_of_a_changed_file_shows_the_changed_field) {
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
    // The -c options supply an identity and a branch name, so the commit needs no user
    // configuration.
    const std::string git = "git -c user.name=t -c user.email=t@example.invalid -c init.defaultBranch=main ";
    // The repository is made in CTRL, the current directory. show becomes the textconv of the diff
    // driver bcon, every *.CNF uses that driver, and the binary MAIN.CNF is committed.
    ASSERT_EQ(std::system((git + "init -q . && " + git + "config diff.bcon.textconv '" + BCON_TEXT_BIN +
                           " show' && echo '*.CNF diff=bcon' > .gitattributes && " + git +
                           "add .gitattributes MAIN.CNF && " + git + "commit -q -m first")
                              .c_str()),
              0);
    change_main("bbs_name", "Renamed BBS");
    // -U0 drops context lines. grep keeps only changed lines whose text starts with a blank, which
    // leaves out the ---/+++ headers and the @@ hunk line. Only the JSON lines of the changed
    // field remain.
    const run_result diff = run_shell(git + "diff --no-color -U0 MAIN.CNF | grep '^[-+] '", root_ + "/stderr");
    EXPECT_EQ(diff.out,
              "-    \"bbs_name\": \"New Brindlemar BBS\",\n"
              "+    \"bbs_name\": \"Renamed BBS\",\n")
        << diff.err;
}

// ---- restore ------------------------------------------------------------------------

TEST_F(text_verbs_test, restore_puts_the_backup_back_and_a_second_restore_undoes_it) {
    const std::string original = read_text(ctrl("MAIN.CNF"));
    change_main("bbs_name", "Changed");
    const std::string changed = read_text(ctrl("MAIN.CNF"));
    ASSERT_NE(changed, original);
    // Restore needs this backup, which the import in change_main left behind.
    ASSERT_EQ(read_text(ctrl("MAIN.CNB")), original);

    // Restore swaps file and backup: afterwards the backup holds the changed contents, and no
    // CONFIG.JNL remains in CTRL.
    run_result r = tool("restore . MAIN.CNF");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "MAIN.CNF: restored from ./MAIN.CNB\n");
    EXPECT_EQ(read_text(ctrl("MAIN.CNF")), original);
    EXPECT_EQ(read_text(ctrl("MAIN.CNB")), changed);
    EXPECT_FALSE(fs::exists(ctrl("CONFIG.JNL")));

    // A second restore swaps them again, returning MAIN.CNF to the changed contents and MAIN.CNB
    // to the original.
    r = tool("restore . main.cnf");  // any case
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_text(ctrl("MAIN.CNF")), changed);
    EXPECT_EQ(read_text(ctrl("MAIN.CNB")), original);
    EXPECT_EQ(tool("check -q .").status, 0);
}

TEST_F(text_verbs_test, restore_of_several_files_is_all_or_nothing) {
    change_main("location", "Elsewhere");
    const std::string main_now = read_text(ctrl("MAIN.CNF"));
    const std::string node_now = read_text(root_ + "/bbs/NODE1/NODE.CNF");
    // NODE1 has no backup: nothing at all is restored.
    run_result r = tool("restore . MAIN.CNF NODE1");
    // NODE1 names NODE.CNF of node 1, whose backup is looked for at ../NODE1 relative to CTRL. Its
    // absence fails the whole call and leaves MAIN.CNF untouched.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("NODE.CNF of node 1: no backup ../NODE1/NODE.CNB to restore"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("nothing restored"), std::string::npos) << r.err;
    EXPECT_EQ(read_text(ctrl("MAIN.CNF")), main_now);

    // With a backup of the node as well, both go back.
    fs::copy_file(root_ + "/bbs/NODE1/NODE.CNF", root_ + "/bbs/NODE1/NODE.CNB");
    // The node's backup is a copy of its file, so the node's contents stay the same while MAIN.CNF
    // goes back to its backup.
    r = tool("restore . MAIN.CNF NODE1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "MAIN.CNF: restored from ./MAIN.CNB\nNODE.CNF of node 1: restored from ../NODE1/NODE.CNB\n");
    EXPECT_NE(read_text(ctrl("MAIN.CNF")), main_now);
    EXPECT_EQ(read_text(root_ + "/bbs/NODE1/NODE.CNF"), node_now);
}

TEST_F(text_verbs_test, restore_refuses_a_damaged_or_foreign_backup_and_unknown_names) {
    change_main("location", "Elsewhere");
    const std::string main_now = read_text(ctrl("MAIN.CNF"));
    struct refused {
        const char* what;
        std::string backup;  // written as MAIN.CNB ("" leaves it)
        const char* args;
        const char* said;
    } cases[] = {
        {"cut short", "\x01\x02", "MAIN.CNF", "MAIN.CNF: ./MAIN.CNB: damaged"},
        {"shorter than its contents", main_now.substr(0, main_now.size() - 100), "MAIN.CNF", "MAIN.CNF: ./MAIN.CNB: damaged: the file ends"},
        {"not a file name", "", "BOGUS.CNF", "BOGUS.CNF: not a configuration file"},
        {"node beyond MAIN.CNF", "", "NODE7", "NODE.CNF of node 7: MAIN.CNF lists only 1 node"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty backup leaves MAIN.CNB as the previous case wrote it. The last two cases are
        // refused on the name alone.
        if (!c.backup.empty()) write_text(ctrl("MAIN.CNB"), c.backup);
        const run_result r = tool(std::string("restore . ") + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // After every refusal, MAIN.CNF must still hold what change_main wrote.
        EXPECT_EQ(read_text(ctrl("MAIN.CNF")), main_now);
    }
}

TEST_F(text_verbs_test, restore_refuses_at_once_while_another_program_holds_the_lock) {
    change_main("location", "Elsewhere");
    const std::string main_now = read_text(ctrl("MAIN.CNF"));
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // The child takes the configuration lock as "bcon", reports through ready whether it holds it,
    // then waits on release. The parent runs restore only after the 'y' report.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dos_config_lock lock;
        const char ok = dos_config_lock_take(lock, ".", "bcon", 0) == DOS_LOCK_HELD ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        // Blocks until the parent writes to release, then leaves with _exit so the forked copy
        // runs no exit handlers and flushes no inherited stdio buffers.
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0);
    }
    char ok = 'n';
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    const run_result r = tool("restore . MAIN.CNF");
    // Exit code 3 marks the held lock. The message names the holder's program and the child's pid,
    // and MAIN.CNF is left as it was.
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("bcon (pid " + std::to_string(pid)), std::string::npos) << r.err;
    EXPECT_EQ(read_text(ctrl("MAIN.CNF")), main_now);
    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // After the child is released and reaped, the same restore succeeds and changes MAIN.CNF.
    EXPECT_EQ(tool("restore . MAIN.CNF").status, 0);
    EXPECT_NE(read_text(ctrl("MAIN.CNF")), main_now);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// ---- The schema and import agree ------------------------------------------------------

// What an independent validator (JSON Schema draft 2020-12) says of each
// document, and what import says of it, are the same for the cases where
// the two could part: numbers written with a fraction or an exponent, a bit
// given twice, characters the PC character set lacks, a NUL, limits.
TEST_F(text_verbs_test, the_schema_and_import_accept_and_refuse_the_same_documents) {
    if (std::system("python3 -c 'import jsonschema' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-jsonschema is not installed (scripts/deps.sh installs it)";
    // The schema comes from the tool itself, and the base document from an export of the default
    // BBS.
    ASSERT_EQ(tool("schema > " + root_ + "/schema.json").status, 0);
    ASSERT_EQ(tool("export -o " + root_ + "/demo.json .").status, 0);
    const json demo = json::parse(read_text(root_ + "/demo.json"));
    // Each case changes a copy of the export and says whether both checkers must accept it. For
    // example, 500.0 and 5e2 pass as whole numbers but 500.5 does not. bbs_name takes 40
    // characters but not 41.
    struct agreement_case {
        const char* what;
        std::function<void(json&)> change;
        bool valid;
    } cases[] = {
        {"the export as it is", [](json&) {}, true},
        {"500.0 for a whole number", [](json& d) { d["MSGS.CNF"]["subs"][0]["max_msgs"] = json::parse("500.0"); }, true},
        {"5e2 for a whole number", [](json& d) { d["MSGS.CNF"]["subs"][0]["max_msgs"] = json::parse("5e2"); }, true},
        {"-0 for a whole number", [](json& d) { d["MSGS.CNF"]["subs"][0]["max_age"] = json::parse("-0"); }, true},
        {"a fraction", [](json& d) { d["MSGS.CNF"]["subs"][0]["max_msgs"] = json::parse("500.5"); }, false},
        {"a negative number", [](json& d) { d["MSGS.CNF"]["subs"][0]["max_age"] = -1; }, false},
        {"a bit name twice",
         [](json& d) { d["MSGS.CNF"]["subs"][0]["flags"] = json::array({"SUB_QUOTING", "SUB_QUOTING"}); }, false},
        {"an unknown bit name", [](json& d) { d["MSGS.CNF"]["subs"][0]["flags"] = json::array({"SUB_NONE"}); }, false},
        {"a character the PC lacks", [](json& d) { d["MAIN.CNF"]["location"] = "Price in \u20ac"; }, false},
        {"a NUL", [](json& d) { d["MAIN.CNF"]["location"] = std::string("A\0B", 3); }, false},
        {"PC letters, boxes and a Ctrl-A code",
         [](json& d) { d["MAIN.CNF"]["location"] = "G\u00e9n\u00e9ral \u2554\u2550 \u0001c \u2302 \u03b2"; }, true},
        {"lower case in an upper-case field", [](json& d) { d["MAIN.CNF"]["data_dir"] = "..\\data\\"; }, false},
        {"accented lower case in an upper-case field", [](json& d) { d["MAIN.CNF"]["data_dir"] = "..\\D\u00c9J\u00e0\\"; },
         true},
        {"a blank in an internal code", [](json& d) { d["MSGS.CNF"]["subs"][0]["code"] = "A B"; }, false},
        {"a code of PC letters", [](json& d) { d["MSGS.CNF"]["subs"][0]["code"] = "\u00c7A\u00c9"; }, true},
        {"a text one character too long", [](json& d) { d["MAIN.CNF"]["bbs_name"] = std::string(41, 'x'); }, false},
        {"a text at its full width", [](json& d) { d["MAIN.CNF"]["bbs_name"] = std::string(40, 'x'); }, true},
    };
    std::string paths;
    // Every case is written to caseN.json first, so one Python process can judge them all in
    // order.
    for (size_t i = 0; i < std::size(cases); ++i) {
        json d = demo;
        cases[i].change(d);
        const std::string path = root_ + "/case" + std::to_string(i) + ".json";
        write_text(path, d.dump(2));
        paths += " " + path;
    }
    // check_schema makes an invalid schema raise, which gives a nonzero exit. Then one line, valid
    // or invalid, is printed for each document in argument order.
    const run_result validator = run_shell(
        "python3 -c 'import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "v = jsonschema.Draft202012Validator(schema)\n"
        "for path in sys.argv[2:]:\n"
        "    print(\"valid\" if v.is_valid(json.load(open(path))) else \"invalid\")\n' " +
            root_ + "/schema.json" + paths,
        root_ + "/stderr");
    ASSERT_EQ(validator.status, 0) << validator.err;
    std::stringstream verdicts(validator.out);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        std::string verdict;
        // Line i of the validator's output is the verdict for case i.
        std::getline(verdicts, verdict);
        EXPECT_EQ(verdict, cases[i].valid ? "valid" : "invalid");
        // Import reads the same file, and its exit code must be 0 for a valid case and 1 for an
        // invalid one.
        const run_result import = tool("import --dry-run --force --no-dirs . " + root_ + "/case" + std::to_string(i) + ".json");
        EXPECT_EQ(import.status, cases[i].valid ? 0 : 1) << import.err;
    }
}

// ---- Usage errors -----------------------------------------------------------------------

TEST_F(text_verbs_test, a_usage_error_is_one_line_and_where_the_help_is) {
    struct usage_case {
        const char* args;
        const char* said;  // the first line
    } cases[] = {
        {"", "bcon-text: verb: missing (export, check, import, restore, show or schema)"},
        {"frobnicate", "bcon-text: frobnicate: not a verb of bcon-text"},
        {"--bogus", "bcon-text: --bogus: not an option of bcon-text"},
        {"export --split", "bcon-text: --split: the folder to write into is missing (--split DIR)"},
        {"export -o", "bcon-text: -o: the file to write is missing (-o FILE)"},
        {"export -o a --split b", "bcon-text: --split: cannot be given with -o"},
        {"export --bogus", "bcon-text: --bogus: not an option of export"},
        {"export . other", "bcon-text: other: a second control directory (export reads one)"},
        {"check -x", "bcon-text: -x: not an option of check"},
        {"import", "bcon-text: import: the control directory and the documents are missing"},
        {"import .", "bcon-text: import: the documents to import are missing"},
        {"restore .", "bcon-text: restore: the files to restore are missing (MAIN.CNF, ...)"},
        {"show", "bcon-text: show: the file to show is missing"},
        {"show --as FOO.CNF x", "bcon-text: FOO.CNF: not the name of a configuration file"},
        {"schema extra", "bcon-text: extra: schema takes no arguments"},
    };
    // Every usage error exits with 2 and writes nothing to standard output. Standard error gets
    // exactly two lines: the given line and the pointer to --help.
    for (const usage_case& c : cases) {
        SCOPED_TRACE(c.args);
        const run_result r = tool(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(c.said) + "\nTry 'bcon-text --help'.\n");
    }
}

}  // namespace
