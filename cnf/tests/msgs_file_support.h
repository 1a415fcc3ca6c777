// SPDX-License-Identifier: MIT
// Shared pieces of the MSGS.CNF and FILE.CNF tests: a scratch control
// directory on a mapped drive, a reporter that records everything, and a
// byte builder that spells out expected file contents independently of the
// writers.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "cnf/report.h"
#include "dosfs/dosfs.h"

namespace cnf_test {

using bytes = std::vector<uint8_t>;

// Little-endian byte builder for expected file contents.
struct byte_builder {
    bytes b;
    byte_builder& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    byte_builder& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    byte_builder& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    // Characters of text, then NUL bytes up to width.
    byte_builder& str(const std::string& text, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < text.size() ? uint8_t(text[i]) : 0);
        return *this;
    }
    byte_builder& fill(size_t n, uint8_t v) {
        b.insert(b.end(), n, v);
        return *this;
    }
    byte_builder& raw(const bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

inline bytes read_host_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_host_file(const std::string& path, const bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

struct error_box {
    std::string module;
    std::string action;
    std::string object;
    unsigned long access;
};

// What the reporter was given.
struct report_log {
    std::vector<std::string> notices;
    std::string printed;
    std::vector<error_box> errors;
    std::vector<std::string> messages;
};

inline report_log& log() {
    static report_log the_log;
    return the_log;
}

inline const cnf_reporter& recording_reporter() {
    static const cnf_reporter reporter = {
        [](const char* text) { log().notices.push_back(text ? text : ""); },
        [](const char* text) { log().printed += text; },
        [](const char* module, int, const char* action, const char* object, unsigned long access) {
            log().errors.push_back({module, action, object, access});
        },
        [](const char* text) { log().messages.push_back(text); },
    };
    return reporter;
}

// A scratch tree mapped as drive T: (T:\CTRL\ is the control directory,
// T:\DATA\ the data directory of MAIN.CNF). Program-wide switches are reset.
class scratch_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/cnf2testXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        std::filesystem::create_directories(root + "/CTRL");
        std::filesystem::create_directories(root + "/DATA");
        setenv("BRINDLE_DRIVES", ("T=" + root).c_str(), 1);
        set_ctrl_dir("T:\\CTRL\\");
        main_cfg = main_config{};
        set_field(main_cfg.data_dir, "T:\\DATA\\");
        skip_dir_checks = false;
        skip_status_update = false;
        log() = report_log{};
        cnf_set_reporter(&recording_reporter());
    }
    void TearDown() override {
        dos_test_fail_nth_write(0);
        dos_test_fail_nth_close(0);
        cnf_test_fail_nth_alloc(0);
        cnf_set_reporter(nullptr);
        std::filesystem::remove_all(root);
    }
    // Host path of a DOS path below T:\ ("CTRL\MSGS.CNF").
    std::string host(const std::string& below_root) const {
        std::string p = root + "/" + below_root;
        for (char& c : p)
            if (c == '\\') c = '/';
        return p;
    }
    bool exists(const std::string& below_root) const {
        return std::filesystem::exists(host(below_root));
    }

    std::string root;
};

}  // namespace cnf_test
