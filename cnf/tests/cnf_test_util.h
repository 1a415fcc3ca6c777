// SPDX-License-Identifier: MIT
// Helpers of the configuration file tests: a temporary control directory,
// a reporter that records everything, file bytes built independently of the
// writers, and file access through the host.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cnf/report.h"
#include "dosfs/dosfs.h"

using bytes = std::vector<uint8_t>;

// Builds expected file contents field by field (little-endian).
struct byte_builder {
    bytes out;
    byte_builder& u8(uint8_t v);
    byte_builder& u16(uint16_t v);
    byte_builder& u32(uint32_t v);
    // The text, then NUL bytes up to width.
    byte_builder& str(const std::string& text, size_t width);
    byte_builder& fill(size_t count, uint8_t value);
    byte_builder& raw(const bytes& more);
    size_t size() const { return out.size(); }
};

// Everything the file code reported, in order.
struct recorded_reports {
    std::vector<std::string> notices;
    std::string printed;  // console text, concatenated
    struct error_box {
        std::string module;
        int line;
        std::string action;
        std::string object;
        unsigned long access;
    };
    std::vector<error_box> errors;
    std::vector<std::string> messages;
};

// A temporary directory as the control directory, a recording reporter, and
// clean program-wide state. Removed again after the test.
class cnf_fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The temporary directory as the code sees it: a DOS path ending in a
    // backslash ("/tmp/cnfXXXXXX\\"), and a file in it.
    std::string path(const std::string& name) const { return dir_ + name; }
    const std::string& dir() const { return dir_; }
    // A path as messages show it: the temporary directory is a host path,
    // so '/' throughout.
    static std::string shown(const std::string& path) { return dos_display_path(path); }
    // The host path of a file in it ('\\' in name taken as '/').
    std::string host(const std::string& name) const;
    void write_file(const std::string& name, const bytes& contents) const;
    bytes read_file(const std::string& name) const;
    bool exists(const std::string& name) const;
    bool is_dir(const std::string& name) const;
    // Names in the temporary directory (for leftover temporary files).
    std::vector<std::string> list_dir(const std::string& sub = "") const;

    recorded_reports& reports();

    std::string dir_;
    std::string host_dir_;
};

// Runs fn in a child process that holds `host_path` open with the given
// sharing mode for hold_ms milliseconds (or until release() when hold_ms is
// negative). The constructor returns once the child holds the file.
class file_holder {
public:
    file_holder(const std::string& path, unsigned access, int share, int hold_ms);
    ~file_holder();
    void release();

private:
    int pid_ = -1;
    int release_fd_ = -1;
};
