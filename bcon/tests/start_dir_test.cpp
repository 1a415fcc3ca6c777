// SPDX-License-Identifier: MIT
// Where bcon works from: the control directory as given and the directory
// the configuration's relative paths are taken from, for bcon started in
// and away from a default BBS (whose node directory MAIN.CNF names as
// "..\NODE1\").
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bcon/start_dir.h"
#include "cnf/defaults.h"

namespace {

namespace fs = std::filesystem;

// Returns the working directory, or an empty string when getcwd fails, so a failure shows up as a
// mismatch in the comparisons below.
std::string cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// Each test gets a fresh temporary root holding a default BBS under "bbs" and an empty "home"; the
// starting directory is remembered because both the tests and choose_start_place change it.
class StartDir : public ::testing::Test {
protected:
    std::string root, bbs, home, started_in;
    void SetUp() override {
        started_in = cwd();
        char pattern[] = "/tmp/startdirXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // canonical resolves any symlink in the temporary path, so the expected paths built from
        // root compare equal to what getcwd reports later.
        root = fs::canonical(pattern).string();
        bbs = root + "/bbs";
        home = root + "/home";
        std::string error;
        ASSERT_TRUE(make_default_bbs(bbs, &error)) << error;
        fs::create_directories(home);
    }
    void TearDown() override {
        // Moving back before removal matters: the working directory may lie inside root, and later
        // tests would otherwise start in a deleted directory.
        ASSERT_EQ(chdir(started_in.c_str()), 0);
        fs::remove_all(root);
    }
    void start_in(const std::string& dir) { ASSERT_EQ(chdir(dir.c_str()), 0); }
};

TEST_F(StartDir, InANodeDirectoryNothingMoves) {
    start_in(bbs + "/NODE1");
    // From NODE1 the node path "..\NODE1\" in MAIN.CNF resolves, so nothing moves and the control
    // directory is kept exactly as given.
    const start_place p = choose_start_place("..\\CTRL\\");
    EXPECT_TRUE(p.nodes_found);
    EXPECT_EQ(p.moved_to, "");
    EXPECT_EQ(p.ctrl_dir, "..\\CTRL\\");
    EXPECT_EQ(cwd(), bbs + "/NODE1");
}

TEST_F(StartDir, FromAnotherDirectoryItMovesWhereTheNodesAreFound) {
    struct {
        const char* what;
        std::string given;
        std::string ctrl_dir;  // the absolute one stays as given
    } cases[] = {
        {"absolute host path", bbs + "/CTRL\\", bbs + "/CTRL\\"},
        {"relative host path", "../bbs/CTRL\\", bbs + "/CTRL\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from home again, because the previous case left the working directory
        // in CTRL.
        start_in(home);
        const start_place p = choose_start_place(c.given);
        EXPECT_TRUE(p.nodes_found);
        // moved_to and the new working directory drop the trailing backslash of the given path.
        EXPECT_EQ(p.moved_to, bbs + "/CTRL");
        EXPECT_EQ(cwd(), bbs + "/CTRL");
        EXPECT_EQ(p.ctrl_dir, c.ctrl_dir);
        EXPECT_EQ(p.long_ctrl_dir, "");
    }
}

TEST_F(StartDir, ALongControlDirectoryIsKeptWhole) {
    // Adds 19-character components until the path is at least 100 characters longer than root:
    // five give 95, so six are added, 114 in all.
    std::string deep = root;
    while (deep.size() < root.size() + 100) deep += "/a-deeper-directory";
    fs::create_directories(deep);
    std::string error;
    ASSERT_TRUE(make_default_bbs(deep + "/bbs", &error)) << error;
    start_in(home);
    const start_place p = choose_start_place(deep + "/bbs/CTRL\\");
    EXPECT_TRUE(p.nodes_found);
    // A control directory this long comes back whole in long_ctrl_dir, and ctrl_dir is left empty.
    EXPECT_EQ(p.ctrl_dir, "");
    EXPECT_EQ(p.long_ctrl_dir, deep + "/bbs/CTRL\\");
    EXPECT_EQ(cwd(), deep + "/bbs/CTRL");
}

TEST_F(StartDir, NodesFoundNowhereStaysAndSaysSo) {
    // With NODE1 renamed, MAIN.CNF is still read and names its first node directory, but that
    // directory is not found, so nothing moves.
    fs::rename(bbs + "/NODE1", bbs + "/NODE1.away");
    start_in(home);
    const start_place p = choose_start_place(bbs + "/CTRL\\");
    EXPECT_FALSE(p.nodes_found);
    EXPECT_EQ(p.first_node_dir, "..\\NODE1\\");
    EXPECT_EQ(p.moved_to, "");
    EXPECT_EQ(cwd(), home);
}

TEST_F(StartDir, NoMainCnfStaysWithoutANodeDirectory) {
    start_in(home);
    // The path names no existing directory, so there is no MAIN.CNF and no node directory to
    // report.
    const start_place p = choose_start_place(root + "/nowhere\\");
    EXPECT_FALSE(p.nodes_found);
    EXPECT_EQ(p.first_node_dir, "");
    EXPECT_EQ(p.ctrl_dir, root + "/nowhere\\");
    EXPECT_EQ(cwd(), home);
}

}  // namespace
