// SPDX-License-Identifier: MIT
#include "dosfs/tests/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Makes a unique root with mkdtemp, then saves the working directory and any earlier
// BRINDLE_DRIVES so TearDown can restore them. Drives C: and D: are then mapped to its "c" and "d"
// subdirectories. For a root "/tmp/dosfs-test-ab12cd" the map reads
// "C=/tmp/dosfs-test-ab12cd/c;D=/tmp/dosfs-test-ab12cd/d".
void dosfs_test::SetUp() {
    std::string templ = (fs::temp_directory_path() / "dosfs-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root = templ;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd = cwd;
    // had_drives tells an unset variable apart from an empty one, so TearDown unsets it rather
    // than setting it to "".
    if (const char* v = std::getenv("BRINDLE_DRIVES")) {
        had_drives = true;
        saved_drives = v;
    }
    make_host_dir("c");
    make_host_dir("d");
    const std::string map = "C=" + root + "/c;D=" + root + "/d";
    ::setenv("BRINDLE_DRIVES", map.c_str(), 1);
}

void dosfs_test::TearDown() {
    // The directory is restored before the root is removed, since a test may have changed into the
    // tree deleted below.
    if (!saved_cwd.empty()) (void)::chdir(saved_cwd.c_str());
    if (had_drives)
        ::setenv("BRINDLE_DRIVES", saved_drives.c_str(), 1);
    else
        ::unsetenv("BRINDLE_DRIVES");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    if (!root.empty()) fs::remove_all(root, ec);
}

std::string dosfs_test::host(const std::string& rel) const { return root + "/" + rel; }

void dosfs_test::make_host_dir(const std::string& rel) const { fs::create_directories(host(rel)); }

void dosfs_test::write_host(const std::string& rel, const std::string& contents) const {
    std::ofstream out(host(rel), std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string dosfs_test::read_host(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool dosfs_test::host_exists(const std::string& rel) const {
    std::error_code ec;
    // symlink_status counts a dangling link as present; any other error reports false.
    return fs::symlink_status(host(rel), ec).type() != fs::file_type::not_found && !ec;
}

// The "up" pipe carries the child's one-byte 'y'/'n' report. The parent keeps the write end of
// "down" open, and the child blocks reading it, so the child's handles and locks live until that
// end closes.
child_holder::child_holder(const std::function<bool()>& action) {
    int up[2], down[2];
    if (::pipe2(up, O_CLOEXEC) != 0) return;
    if (::pipe2(down, O_CLOEXEC) != 0) {
        ::close(up[0]);
        ::close(up[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(up[0]);
        ::close(down[1]);
        const char report = action() ? 'y' : 'n';
        (void)!::write(up[1], &report, 1);
        char ignored;
        (void)!::read(down[0], &ignored, 1);  // until release() or the parent's end
        ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    // After a failed fork, pid_ stays negative and to_child_ stays -1, so release() does nothing.
    if (pid_ < 0) {
        ::close(up[0]);
        ::close(down[1]);
        return;
    }
    to_child_ = down[1];
    char report = 'n';
    // A child that dies before writing makes read return 0, leaving started_ false.
    started_ = ::read(up[0], &report, 1) == 1 && report == 'y';
    ::close(up[0]);
}

// Closing to_child_ first gives the child end-of-file so it exits; waiting first would hang. Both
// fields are reset, so later calls do nothing.
void child_holder::release() {
    if (to_child_ >= 0) {
        ::close(to_child_);
        to_child_ = -1;
    }
    if (pid_ > 0) {
        int status;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

child_holder::~child_holder() { release(); }

int run_in_child(const std::function<int()>& body, unsigned seconds) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(body());
    }
    if (pid < 0) return 99;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 99;
    return WEXITSTATUS(status);
}

int run_without_privileges(const std::function<int()>& body) {
    if (::geteuid() != 0) return body();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Groups are dropped before the uid changes, because after setuid the process may no
        // longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        ::_exit(body());
    }
    if (pid < 0) return 100;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 100;
    return WEXITSTATUS(status);
}
