// SPDX-License-Identifier: MIT
// Root on a tree that another user (the BBS user, uid 4000) can write: what
// that user plants there (journals, leftovers, links, lock files, pipes) is
// data, never an instruction. A victim directory outside the tree must stay
// as it was, and nothing inside the tree may be lost.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dosfs/dosfs.h"
#include "dosfs/dosfs_config_lock.h"
#include "dosfs/dosfs_internal.h"
#include "dosfs/dosfs_journal.h"
#include "dosfs/dosfs_replace.h"
#include "dosfs/tests/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t BBS_USER = 4000;   // owns the tree; its doors run as it
// A second uid, distinct from the tree owner: it owns a file in shared/, owns a lock file in one
// test, and saves with the tree owner's gid as a supplementary group in the last test.
constexpr uid_t CO_SYSOP = 4001;

// DOS-style names for the files the tests read back as c/BBS/CTRL/... on the host. CTRL ends in a
// backslash because it names the directory handed to the journal and lock calls.
const char* const CTRL = "C:\\BBS\\CTRL\\";
const char* const MAIN = "C:\\BBS\\CTRL\\MAIN.CNF";
const char* const MAIN_CNB = "C:\\BBS\\CTRL\\MAIN.CNB";

// Runs body as another user (no supplementary groups but `groups`); its
// result, or 100 when the switch failed.
int as_user(uid_t uid, gid_t gid, const std::function<int()>& body, std::vector<gid_t> groups = {}) {
    // The child switches identity and runs body. The parent only waits, so its own uid stays root
    // for the rest of the test.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The order matters: groups and gid must change while the process is still root, because
        // after setresuid drops root neither call is permitted any longer.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    // A failed fork, a failed wait or a child ended by a signal all report 100, like a failed
    // switch. Every caller here only compares against 0.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 100;
    return WEXITSTATUS(status);
}

bool write_file(const std::string& path, const std::string& text) {
    // O_NOFOLLOW makes the open fail when the path is a symbolic link, so a link planted at the
    // path is never written through. O_TRUNC replaces any earlier contents.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    // A short write counts as a failure. The descriptor is closed either way.
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// What a directory holds: name, contents (or link target), owner and mode.
using snapshot = std::map<std::string, std::string>;

snapshot take_snapshot(const std::string& dir) {
    snapshot s;
    // Recursion uses the default options, so links to directories are listed but not descended
    // into. The starting directory itself is not an entry.
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        // Each value starts "uid:gid mode " with the permission bits in decimal. A 0644 file owned
        // by 4000 starts "4000:4000 420 ".
        std::string what = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
                           std::to_string(st.st_mode & 07777) + " ";
        // Regular files add their full bytes and links add their target. Directories, pipes and
        // other types add nothing past owner and mode.
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(e.path(), std::ios::binary);
            what += std::string(std::istreambuf_iterator<char>(in), {});
        } else if (S_ISLNK(st.st_mode)) {
            what += "-> " + fs::read_symlink(e.path()).string();
        }
        s[e.path().string()] = what;
    }
    return s;
}

// "\nbrindle-in-place <size> <checksum>\n" after the contents: a complete
// "X.CNF.$IP" as the writer leaves it.
std::string proving_pending(const std::string& contents) {
    const dosfs_detail::content_mark m = dosfs_detail::mark_of(contents);
    char trailer[64];
    // Size and hash are each printed as 16 zero-padded hex digits, so the trailer is always 52
    // characters and fits the 64-byte buffer. For "new contents" the size field is
    // 000000000000000c.
    std::snprintf(trailer, sizeof trailer, "\nbrindle-in-place %016" PRIx64 " %016" PRIx64 "\n", m.size, m.hash);
    return contents + trailer;
}

bool name_starts(const std::string& dir, const std::string& prefix) {
    // rfind with position 0 is a starts-with test. Only the directory's direct entries are
    // checked, which lets a prefix such as "MAIN.CNF.$IP.rejected-" match whatever suffix follows
    // it.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
    return false;
}

class outsider_test : public dosfs_test {
protected:
    void SetUp() override {
        dosfs_test::SetUp();
        // chown and setresuid need root, so the whole suite is skipped for other users.
        if (::geteuid() != 0) GTEST_SKIP() << "planting files as another user needs root";
        // Opens the test root and c/ to others, so the BBS user running as itself can reach the
        // tree below them.
        ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(host("c").c_str(), 0755), 0);
        make_host_dir("c/BBS/CTRL");
        make_host_dir("c/BBS/NODE1");
        write_host("c/BBS/CTRL/MAIN.CNF", "main, as the sysop saved it");
        write_host("c/BBS/CTRL/MAIN.CNB", "main, the version before");
        write_host("c/BBS/CTRL/MSGS.CNF", "msgs, as the sysop saved it");
        write_host("c/BBS/NODE1/NODE.CNF", "node 1");
        // lchown hands every file and directory under c/BBS to the BBS user without following
        // links. c/BBS itself is not listed by the iterator, hence the separate chown after the
        // loop.
        for (const auto& e : fs::recursive_directory_iterator(host("c/BBS")))
            ASSERT_EQ(::lchown(e.path().c_str(), BBS_USER, BBS_USER), 0);
        ASSERT_EQ(::chown(host("c/BBS").c_str(), BBS_USER, BBS_USER), 0);
        // Root's own files, outside the tree.
        make_host_dir("victim");
        // Root-only, so the BBS user can neither read nor change the victim directory itself. Any
        // change there would have to come from the root process under test.
        ASSERT_EQ(::chmod(host("victim").c_str(), 0700), 0);
        write_host("victim/secret", "root's secret");
        write_host("victim/other", "root's other file");
        write_host("victim/X.$$$", "root's file of a name the writer uses");
        ASSERT_EQ(::chmod(host("victim/secret").c_str(), 0600), 0);
        // Both snapshots are taken after all setup, so later comparisons see only what a test did.
        victim_before = take_snapshot(host("victim"));
        tree_before = take_snapshot(host("c/BBS"));
    }
    void TearDown() override {
        // Clears the failure-injection hooks, so a test that stops early does not leave failing
        // writes armed for the next one.
        dos_test_fail_nth_write(0);
        dos_test_write_failure_errno(0);
        dos_test_replace_no_chown(false);
        dosfs_test::TearDown();
    }
    // Plants as the BBS user; true when every step worked.
    bool plant(const std::function<bool()>& body) {
        // body runs in the forked child as the BBS user. Its true/false becomes exit status 0/1,
        // and a failed switch (100) also counts as not planted.
        return as_user(BBS_USER, BBS_USER, [&] { return body() ? 0 : 1; }) == 0;
    }
    void expect_victim_unchanged() { EXPECT_EQ(take_snapshot(host("victim")), victim_before); }
    // Every file of the tree still holds what it held (names added are fine).
    void expect_tree_kept() {
        // Only the part after the second space is compared, that is the contents or link target,
        // so changed owners or modes are allowed. "4000:4000 420 node 1" compares as " node 1".
        const snapshot now = take_snapshot(host("c/BBS"));
        for (const auto& [name, what] : tree_before) {
            const auto it = now.find(name);
            // Inside a void helper, ASSERT_NE ends only this helper, not the calling test.
            ASSERT_NE(it, now.end()) << name << " is gone";
            EXPECT_EQ(it->second.substr(it->second.find(' ', it->second.find(' ') + 1)),
                      what.substr(what.find(' ', what.find(' ') + 1)))
                << name;
        }
    }

    snapshot victim_before, tree_before;
};

// ---- The journal --------------------------------------------------------------

TEST_F(outsider_test, a_journal_naming_anything_but_files_of_its_tree_is_refused_and_nothing_is_done) {
    const std::string victim = host("victim");
    struct planted {
        const char* name;
        std::string journal;
        bool link_to_victim;  // BBS/LINK is a link to the victim directory
        const char* says;
    };
    const std::string mark = "\t27\t0000000000000000\n";
    // Each case pairs a planted journal with a phrase that must appear in what recovery reports
    // about it.
    const planted cases[] = {
        {"the old form with host paths",
         "brindle-journal 1\nstate commit\nfile\t" + victim + "/secret\t\t" + host("c/BBS/CTRL/evil") + "\nend\n",
         false, "is not a journal of this suite"},
        {"an absolute path", "brindle-journal 2\nstate commit\nfile\t" + victim + "/secret\t" + mark + "end\n",
         false, "was not used"},
        {"a way up", "brindle-journal 2\nstate commit\nfile\t../victim/secret\t" + mark + "end\n", false,
         "was not used"},
        {"a backup outside", "brindle-journal 2\nstate commit\nfile\tCTRL/MAIN.CNF\t../../victim/other" + mark + "end\n",
         false, "was not used"},
        {"a backup of another name", "brindle-journal 2\nstate commit\nfile\tCTRL/MAIN.CNF\tNODE1/NODE.CNF" + mark + "end\n",
         false, "was not used"},
        {"through a link", "brindle-journal 2\nstate commit\nfile\tLINK/secret\t" + mark + "end\n", true,
         "reached through a link"},
        {"a prepared set through a link", "brindle-journal 2\nstate prepare\nfile\tLINK/X\t\t-\t-\nend\n", true,
         "reached through a link"},
    };
    for (const planted& c : cases) {
        SCOPED_TRACE(c.name);
        // Alongside the journal, the BBS user plants an evil file and a MAIN.CNF.$$$, so a journal
        // that was obeyed would have material to move over MAIN.CNF or the victim.
        ASSERT_TRUE(plant([&] {
            bool ok = write_file(host("c/BBS/CTRL/CONFIG.JNL"), c.journal) &&
                      write_file(host("c/BBS/CTRL/evil"), "planted text") &&
                      write_file(host("c/BBS/CTRL/MAIN.CNF.$$$"), "planted text");
            // LINK is created only in the link cases and points at the root-only victim directory.
            if (c.link_to_victim) ok = ok && (::symlink(host("victim").c_str(), host("c/BBS/LINK").c_str()) == 0);
            return ok;
        }));
        // Recovery runs as root, the case that matters: root could reach the victim if it followed
        // the journal.
        const std::string said = dos_journal_recover(CTRL);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // A refused journal is kept, not deleted.
        EXPECT_TRUE(host_exists("c/BBS/CTRL/CONFIG.JNL")) << "left for the sysop";
        expect_victim_unchanged();
        // MAIN.CNF and its backup must be untouched even though a planted MAIN.CNF.$$$ sits beside
        // them.
        EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNF"), "main, as the sysop saved it");
        EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNB"), "main, the version before");
        ::unlink(host("c/BBS/LINK").c_str());
        ::unlink(host("c/BBS/CTRL/CONFIG.JNL").c_str());
    }
}

TEST_F(outsider_test, a_pipe_or_a_huge_file_named_CONFIG_JNL_is_refused_at_once) {
    // Opening a FIFO for reading blocks until a writer appears, so recovery must notice the type
    // before it would read from the pipe.
    ASSERT_TRUE(plant([&] { return ::mkfifo(host("c/BBS/CTRL/CONFIG.JNL").c_str(), 0666) == 0; }));
    // A hang would end the child by its alarm (99).
    EXPECT_EQ(run_in_child(
                  [] {
                      // Runs in a child with a 5-second limit. Besides the message, the check
                      // requires that dos_journal_pending does not report the pipe as a pending
                      // journal.
                      const std::string said = dos_journal_recover(CTRL);
                      return said.find("not a regular file") != std::string::npos && !dos_journal_pending(CTRL) ? 0 : 1;
                  },
                  5),
              0);
    ::unlink(host("c/BBS/CTRL/CONFIG.JNL").c_str());
    ASSERT_TRUE(plant([&] {
        const int fd = ::open(host("c/BBS/CTRL/CONFIG.JNL").c_str(), O_WRONLY | O_CREAT, 0644);
        // off_t(1) << 30 is 1073741824 bytes. Sparse, so the file takes almost no disk space but
        // reports that size.
        const bool ok = fd >= 0 && ::ftruncate(fd, off_t(1) << 30) == 0;  // 1 GB, sparse
        ::close(fd);
        return ok;
    }));
    EXPECT_NE(dos_journal_recover(CTRL).find("far too large to be a journal"), std::string::npos);
    // As with the other refusals, the oversized file is left in place.
    EXPECT_TRUE(host_exists("c/BBS/CTRL/CONFIG.JNL"));
}

TEST_F(outsider_test, a_file_that_is_no_journal_leaves_the_single_file_clean_up_on) {
    ASSERT_TRUE(plant([&] {
        return write_file(host("c/BBS/CTRL/CONFIG.JNL"), "garbage\n") &&
               write_file(host("c/BBS/CTRL/MAIN.CNF.$$$"), "half a save");
    }));
    // Garbage is not reported as a pending journal, so per-file recovery of MAIN.CNF is still
    // allowed to run and removes the half-written $$$.
    EXPECT_FALSE(dos_journal_pending(CTRL));
    dos_replace_recover(MAIN, MAIN_CNB);
    EXPECT_FALSE(host_exists("c/BBS/CTRL/MAIN.CNF.$$$"));
    // The $$$ leftover is discarded rather than used, so the sysop's contents survive.
    EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNF"), "main, as the sysop saved it");
}

// ---- Leftovers beside a file ------------------------------------------------------

TEST_F(outsider_test, a_leftover_that_does_not_prove_itself_is_moved_aside_and_never_used) {
    struct planted {
        const char* name;
        std::function<bool(const std::string&)> make;  // makes the leftover at the given path
        const char* leftover;
        const char* aside;
    };
    const std::string secret = host("victim/secret");
    // Each case makes one kind of leftover that fails to prove itself. Those named $IP sit beside
    // MAIN.CNF and those named $CB beside MAIN.CNB, and each is expected renamed with a
    // ".rejected-" suffix.
    const planted cases[] = {
        {"$IP: a link to root's file", [&](const std::string& p) { return ::symlink(secret.c_str(), p.c_str()) == 0; },
         "c/BBS/CTRL/MAIN.CNF.$IP", "MAIN.CNF.$IP.rejected-"},
        {"$IP: empty", [](const std::string& p) { return write_file(p, ""); }, "c/BBS/CTRL/MAIN.CNF.$IP",
         "MAIN.CNF.$IP.rejected-"},
        {"$IP: garbage", [](const std::string& p) { return write_file(p, std::string(100, 'g')); },
         "c/BBS/CTRL/MAIN.CNF.$IP", "MAIN.CNF.$IP.rejected-"},
        {"$IP: a pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; },
         "c/BBS/CTRL/MAIN.CNF.$IP", "MAIN.CNF.$IP.rejected-"},
        {"$IP: a wrong checksum",
         [](const std::string& p) {
             // The trailer is correct for "planted contents". Changing the first letter to 'P'
             // keeps the size, so only the checksum disagrees.
             std::string text = proving_pending("planted contents");
             text[0] = 'P';
             return write_file(p, text);
         },
         "c/BBS/CTRL/MAIN.CNF.$IP", "MAIN.CNF.$IP.rejected-"},
        {"$CB: garbage", [](const std::string& p) { return write_file(p, "garbage backup"); },
         "c/BBS/CTRL/MAIN.CNB.$CB", "MAIN.CNB.$CB.rejected-"},
        {"$CB: a link to root's file", [&](const std::string& p) { return ::symlink(secret.c_str(), p.c_str()) == 0; },
         "c/BBS/CTRL/MAIN.CNB.$CB", "MAIN.CNB.$CB.rejected-"},
    };
    for (const planted& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(plant([&] { return c.make(host(c.leftover)); }));
        // The 5-second child guards the pipe case. The result becomes "told" or "" so that a
        // failure shows which case printed nothing.
        const std::string said =
            run_in_child([] { return dos_replace_recover(MAIN, MAIN_CNB).find("was not used") != std::string::npos ? 0 : 1; }, 5) == 0
                ? "told"
                : "";
        EXPECT_EQ(said, "told");
        EXPECT_FALSE(host_exists(c.leftover));
        EXPECT_TRUE(name_starts(host("c/BBS/CTRL"), c.aside)) << "kept under a name that says so";
        EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNF"), "main, as the sysop saved it");
        EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNB"), "main, the version before");
        expect_victim_unchanged();
        // Removes this case's rejected copy, so the next case's name_starts check can only find
        // its own.
        for (const auto& e : fs::directory_iterator(host("c/BBS/CTRL")))
            if (e.path().filename().string().find(".rejected-") != std::string::npos) fs::remove(e.path());
    }
}

TEST_F(outsider_test, a_leftover_that_proves_itself_finishes_the_rewrite_it_belongs_to) {
    ASSERT_TRUE(plant([&] {
        // MAIN.CNF holds a truncated rewrite, while the $IP file holds the full new contents
        // followed by a trailer matching them.
        return write_file(host("c/BBS/CTRL/MAIN.CNF"), "new con") &&  // torn by a killed rewrite
               write_file(host("c/BBS/CTRL/MAIN.CNF.$IP"), proving_pending("new contents"));
    }));
    // An empty report means nothing was refused. The contents before the trailer become MAIN.CNF
    // and the $IP file is removed.
    EXPECT_EQ(dos_replace_recover(MAIN, MAIN_CNB), "");
    EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNF"), "new contents");
    EXPECT_FALSE(host_exists("c/BBS/CTRL/MAIN.CNF.$IP"));
}

// ---- Links -------------------------------------------------------------------------

TEST_F(outsider_test, root_follows_a_link_only_under_the_protected_links_rule) {
    // shared/ and sticky/ are owned by root. sticky/ has mode 01777, so the BBS user may create
    // entries there but a link in it belongs to someone other than the directory's owner.
    make_host_dir("shared");
    make_host_dir("sticky");
    ASSERT_EQ(::chmod(host("sticky").c_str(), 01777), 0);
    write_host("shared/cosysop.cnf", "the co-sysop's file");
    ASSERT_EQ(::chown(host("shared/cosysop.cnf").c_str(), CO_SYSOP, CO_SYSOP), 0);
    write_host("shared/bbs.cnf", "the tree owner's file");
    ASSERT_EQ(::chown(host("shared/bbs.cnf").c_str(), BBS_USER, BBS_USER), 0);
    const snapshot shared_before = take_snapshot(host("shared"));
    struct link_case {
        const char* name;
        const char* link;    // where the BBS user makes the link
        const char* to;      // what it points to
        const char* dos_path;
        const char* reason;
    };
    // The refusals come from three different mismatches: a target owned by root, a target owned by
    // a third user, and a link whose owner differs from the sticky directory's owner even though
    // the target is its own.
    const link_case cases[] = {
        {"to root's file", "c/BBS/CTRL/CHAT.CNF", "victim/secret", "C:\\BBS\\CTRL\\CHAT.CNF", "not followed"},
        {"to another user's file", "c/BBS/CTRL/FILE.CNF", "shared/cosysop.cnf", "C:\\BBS\\CTRL\\FILE.CNF",
         "not followed"},
        {"its own file, in a sticky directory of root's", "sticky/export.json", "shared/bbs.cnf",
         "D:\\sticky\\export.json", "not followed"},
    };
    ::setenv("BRINDLE_DRIVES", ("C=" + root + "/c;D=" + root).c_str(), 1);
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(plant([&] { return ::symlink(host(c.to).c_str(), host(c.link).c_str()) == 0; }));
        // 19 is the length of "configuration bytes". The empty backup name asks for no backup.
        // Each case's link is left in place, since each uses its own path.
        EXPECT_FALSE(dos_replace_file(c.dos_path, "configuration bytes", 19, "", 0));
        EXPECT_NE(dos_last_error_text().find("symbolic link"), std::string::npos) << dos_last_error_text();
        EXPECT_NE(dos_last_error_text().find(c.reason), std::string::npos) << dos_last_error_text();
    }
    expect_victim_unchanged();
    EXPECT_EQ(take_snapshot(host("shared")), shared_before);

    // The sane case: the tree owner's link to the tree owner's file is
    // saved through, and the link stays.
    ASSERT_TRUE(plant([&] {
        // Here the link, its directory under c/BBS/CTRL and its target all belong to the BBS user.
        return ::unlink(host("c/BBS/CTRL/MSGS.CNF").c_str()) == 0 &&
               ::symlink(host("shared/bbs.cnf").c_str(), host("c/BBS/CTRL/MSGS.CNF").c_str()) == 0;
    }));
    // 8 is the length of "new msgs".
    ASSERT_TRUE(dos_replace_file("C:\\BBS\\CTRL\\MSGS.CNF", "new msgs", 8, "C:\\BBS\\CTRL\\MSGS.CNB", 0))
        << dos_last_error_text();
    // The write lands in the link's target, and the link itself is not replaced by a regular file.
    EXPECT_EQ(read_host("shared/bbs.cnf"), "new msgs");
    EXPECT_TRUE(fs::is_symlink(host("c/BBS/CTRL/MSGS.CNF")));
}

// ---- Commit is commit --------------------------------------------------------------

// A set of files saved by a co-sysop (rewritten in place: the owner cannot be
// given): a full disk at each write after the journal says "commit" leaves
// every prepared file, and the next program completes the set and says so.
TEST_F(outsider_test, a_full_disk_after_the_commit_point_deletes_no_prepared_file) {
    const std::vector<dos_set_file> files = {{MAIN, MAIN_CNB},
                                             {"C:\\BBS\\CTRL\\MSGS.CNF", "C:\\BBS\\CTRL\\MSGS.CNB"},
                                             {"C:\\BBS\\NODE1\\NODE.CNF", "C:\\BBS\\NODE1\\NODE.CNB"}};
    const char* const hosts[] = {"c/BBS/CTRL/MAIN.CNF", "c/BBS/CTRL/MSGS.CNF", "c/BBS/NODE1/NODE.CNF"};
    // File i's expected new text is a function of its index, for example "the new contents of file
    // 2" for NODE.CNF.
    auto new_text = [](size_t i) { return "the new contents of file " + std::to_string(i); };
    int failures_seen = 0;
    // Sweeps which write after the commit point fails, from the first upward. The loop ends at the
    // first n at which commit completes, which shows n has passed the last write commit makes.
    for (int n = 1; n < 40; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " after the commit point fails");
        // Each round starts from old contents, so the checks below can tell a completed file from
        // an untouched one.
        write_host(hosts[0], "old main");
        write_host(hosts[1], "old msgs");
        write_host(hosts[2], "old node");
        dos_test_replace_no_chown(true);
        bool committed;
        {
            dos_replace_set set;
            ASSERT_TRUE(dos_set_begin(set, CTRL, files)) << dos_last_error_text();
            for (size_t i = 0; i < files.size(); ++i) {
                dos_replacement r;
                const std::string text = new_text(i);
                ASSERT_TRUE(dos_replace_begin(r, files[i].path, files[i].backup, 0) &&
                            dos_replace_write(r, text.data(), text.size()) && dos_replace_finish(r));
                dos_set_prepared(set, i, std::move(r));
            }
            // ENOSPC is the errno the injected failure reports. Both hooks are cleared right after
            // the commit, so the recovery below writes normally.
            dos_test_write_failure_errno(ENOSPC);
            dos_test_fail_nth_write(n);
            committed = dos_set_commit(set);
            dos_test_fail_nth_write(0);
            dos_test_write_failure_errno(0);
        }
        dos_test_replace_no_chown(false);
        if (committed) {
            // A commit that completes leaves no journal behind.
            EXPECT_FALSE(dos_journal_pending(CTRL));
            break;
        }
        ++failures_seen;
        EXPECT_NE(dos_last_error_text().find("No space left on device"), std::string::npos) << dos_last_error_text();
        ASSERT_TRUE(dos_journal_pending(CTRL));
        const std::string said = dos_journal_recover(CTRL);
        // rfind at position 0 checks that the report starts with the completion sentence naming
        // all three files.
        EXPECT_EQ(said.rfind("An interrupted save was completed: MAIN.CNF, MSGS.CNF, NODE.CNF written.", 0), 0u)
            << said;
        for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(read_host(hosts[i]), new_text(i));
        // The backup holds the contents from before the set, so the backup step was not repeated
        // over the new file.
        EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNB"), "old main");
        EXPECT_FALSE(dos_journal_pending(CTRL));
    }
    // Demands more than three failing points, so the sweep exercised several distinct writes after
    // the commit point.
    EXPECT_GT(failures_seen, 3);
}

TEST_F(outsider_test, recovery_that_cannot_complete_a_file_says_so_and_keeps_the_journal) {
    const std::vector<dos_set_file> files = {{MAIN, MAIN_CNB}, {"C:\\BBS\\CTRL\\MSGS.CNF", "C:\\BBS\\CTRL\\MSGS.CNB"}};
    {
        // The forked child prepares both files and is stopped by the test hook inside commit. The
        // parent then plays the next program to start.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dos_replace_set set;
            if (!dos_set_begin(set, CTRL, files)) ::_exit(1);
            for (size_t i = 0; i < files.size(); ++i) {
                dos_replacement r;
                if (!dos_replace_begin(r, files[i].path, files[i].backup, 0) || !dos_replace_write(r, "new", 3) ||
                    !dos_replace_finish(r))
                    ::_exit(1);
                dos_set_prepared(set, i, std::move(r));
            }
            dos_test_set_stop_at(1);  // killed just after the journal says commit
            dos_set_commit(set);
            ::_exit(2);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Exit 1 or 2 would mean preparation failed or commit ran to completion without stopping.
        ASSERT_EQ(WEXITSTATUS(status), DOS_TEST_STOP_EXIT);
    }
    // The prepared MAIN.CNF is lost meanwhile (and a planted one does not fit).
    ASSERT_EQ(::unlink(host("c/BBS/CTRL/MAIN.CNF.$$$").c_str()), 0);
    // With MAIN.CNF's prepared file gone, recovery completes MSGS.CNF and reports MAIN.CNF as not
    // written.
    const std::string said = dos_journal_recover(CTRL);
    EXPECT_NE(said.find("could not be completed"), std::string::npos) << said;
    EXPECT_NE(said.find("MAIN.CNF is not written"), std::string::npos) << said;
    EXPECT_NE(said.find("MSGS.CNF written"), std::string::npos) << said;
    // Because the set is incomplete, the journal stays for the sysop. MAIN.CNF keeps its old
    // contents while MSGS.CNF has the new ones.
    EXPECT_TRUE(dos_journal_pending(CTRL));
    EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNF"), "main, as the sysop saved it");
    EXPECT_EQ(read_host("c/BBS/CTRL/MSGS.CNF"), "new");
}

// ---- The lock file -------------------------------------------------------------------

TEST_F(outsider_test, the_lock_file_is_the_sysops_and_says_what_is_wrong_with_it) {
    // A group-writable CTRL, so the lock file's group and mode can be checked against the tree
    // owner's group.
    ASSERT_EQ(::chmod(host("c/BBS/CTRL").c_str(), 0775), 0);
    const std::string lck = host("c/BBS/CTRL/CONFIG.LCK");
    {
        dos_config_lock lock;
        ASSERT_EQ(dos_config_lock_take(lock, CTRL, "bcon", 0), DOS_LOCK_HELD);
        struct stat st {};
        ASSERT_EQ(::stat(lck.c_str(), &st), 0);
        // The lock file is created 0660 with the BBS user's group, even though root made it.
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(st.st_gid, BBS_USER);
        EXPECT_NE(read_host("c/BBS/CTRL/CONFIG.LCK").find("bcon (pid "), std::string::npos);
    }
    // The holder line is erased when the lock is released. The file itself stays.
    EXPECT_EQ(read_host("c/BBS/CTRL/CONFIG.LCK"), "") << "the line goes with the lock";

    // An outsider cannot open it, so cannot hold even a read lock.
    EXPECT_EQ(as_user(4002, 4002, [&] { return ::open(lck.c_str(), O_RDONLY) < 0 ? 0 : 1; }), 0);

    // A co-sysop's lock file the owner cannot write: the reason and the fix.
    ASSERT_EQ(::chown(lck.c_str(), CO_SYSOP, CO_SYSOP), 0);
    // Owned by the co-sysop's group with mode 0644, the BBS user can read the file but not write
    // it, so taking the lock must fail and explain why.
    ASSERT_EQ(::chmod(lck.c_str(), 0644), 0);
    EXPECT_EQ(as_user(BBS_USER, BBS_USER,
                      [] {
                          dos_config_lock lock;
                          if (dos_config_lock_take(lock, CTRL, "bcon", 0) != DOS_LOCK_FAILED) return 1;
                          const std::string text = dos_last_error_text();
                          return text.find("with mode 0644") != std::string::npos &&
                                         text.find("chmod 660 CONFIG.LCK") != std::string::npos
                                     ? 0
                                     : 2;
                      }),
              0);
    // Root (or the owner) opening an old 0644 lock file tightens it.
    ASSERT_EQ(::chown(lck.c_str(), BBS_USER, BBS_USER), 0);
    {
        dos_config_lock lock;
        ASSERT_EQ(dos_config_lock_take(lock, CTRL, "bcon", 0), DOS_LOCK_HELD);
    }
    struct stat st {};
    ASSERT_EQ(::stat(lck.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

TEST_F(outsider_test, a_holder_line_of_an_ended_process_is_not_named) {
    char host_name[256] = "";
    ::gethostname(host_name, sizeof host_name - 1);
    // The child exits at once and is reaped, so its pid names a process that has ended.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    // Someone holds the file locked without writing a line; the line there
    // names a program that has ended.
    write_host("c/BBS/CTRL/CONFIG.LCK",
               "bcon (pid " + std::to_string(ended) + ", user bbs@" + host_name + ", since 08:15:02)\n");
    // The other holder takes an open-file-description read lock on the whole file, since the
    // zeroed l_start and l_len cover all of it, and writes no line of its own.
    child_holder other([&] {
        const int fd = ::open(host("c/BBS/CTRL/CONFIG.LCK").c_str(), O_RDONLY);
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
    });
    ASSERT_TRUE(other.started());
    dos_config_lock lock;
    // The lock is busy, yet the line naming the ended pid is not reported as the holder, and the
    // generic message is used instead.
    EXPECT_EQ(dos_config_lock_take(lock, CTRL, "bcon", 0), DOS_LOCK_BUSY);
    EXPECT_EQ(lock.holder, "");
    EXPECT_EQ(dos_config_lock_busy_text(lock), "The configuration is being changed by another program.");
}

// ---- The backup of a co-sysop's save -----------------------------------------------

TEST_F(outsider_test, a_backup_made_in_place_by_a_co_sysop_keeps_the_targets_group) {
    // CTRL is open only to its owner and group. The co-sysop reaches it through the supplementary
    // group BBS_USER given to as_user below.
    ASSERT_EQ(::chmod(host("c/BBS/CTRL").c_str(), 0770), 0);
    ASSERT_EQ(::chmod(host("c/BBS/CTRL/MAIN.CNF").c_str(), 0660), 0);
    // Removing MAIN.CNB means the co-sysop's save creates a new backup.
    ASSERT_EQ(::unlink(host("c/BBS/CTRL/MAIN.CNB").c_str()), 0);
    // The co-sysop is a member of the tree's group.
    EXPECT_EQ(as_user(
                  CO_SYSOP, CO_SYSOP,
                  [] { return dos_replace_file(MAIN, "co-sysop's save", 15, MAIN_CNB, 0) ? 0 : 1; }, {BBS_USER}),
              0);
    EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNF"), "co-sysop's save");
    struct stat st {};
    ASSERT_EQ(::stat(host("c/BBS/CTRL/MAIN.CNB").c_str(), &st), 0);
    // The new backup takes MAIN.CNF's group and mode, not the co-sysop's own gid 4001, and holds
    // the contents from before the save.
    EXPECT_EQ(st.st_gid, BBS_USER);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(read_host("c/BBS/CTRL/MAIN.CNB"), "main, as the sysop saved it");
}

}  // namespace
