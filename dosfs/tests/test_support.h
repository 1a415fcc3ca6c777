// SPDX-License-Identifier: MIT
// Shared fixture of the dosfs tests: a temporary tree with drives C: and D:
// mapped into it, and a helper that holds files open from a second process.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>

class dosfs_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Host path of a name under the temporary root ("c/BBS/CTRL").
    std::string host(const std::string& rel) const;
    void make_host_dir(const std::string& rel) const;
    void write_host(const std::string& rel, const std::string& contents) const;
    std::string read_host(const std::string& rel) const;
    bool host_exists(const std::string& rel) const;

    std::string root;

private:
    std::string saved_cwd;
    std::string saved_drives;
    bool had_drives = false;
};

// Runs `body` without the privilege to override file permissions: directly
// for an ordinary user, in a child switched to the user "nobody" (65534)
// when the tests run as root. Returns body's result (0 for success, else the
// number of the check that failed), or 100 when the switch failed. Every
// directory the body uses must be open to all (chmod 0777).
int run_without_privileges(const std::function<int()>& body);

// Runs `body` in a forked child that is ended after `seconds`. Returns body's
// result, or 99 when the child did not finish in time (it hung) or died.
int run_in_child(const std::function<int()>& body, unsigned seconds);

// Runs `action` in a forked child, which then keeps its state (open handles,
// locks) until release() or destruction. started() tells whether the action
// succeeded in the child.
class child_holder {
public:
    explicit child_holder(const std::function<bool()>& action);
    ~child_holder();
    child_holder(const child_holder&) = delete;
    child_holder& operator=(const child_holder&) = delete;

    bool started() const { return started_; }
    void release();

private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    bool started_ = false;
};
