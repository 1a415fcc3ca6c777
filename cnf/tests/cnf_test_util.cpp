// SPDX-License-Identifier: MIT
#include "cnf/tests/cnf_test_util.h"

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "dosfs/dosfs.h"

// Appends one byte as is; like every other builder method it returns the builder so that calls can
// be chained.
byte_builder& byte_builder::u8(uint8_t v) {
    out.push_back(v);
    return *this;
}

// Writes the low byte first, so 0x1234 becomes the two bytes 0x34, 0x12.
byte_builder& byte_builder::u16(uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

// Two u16 calls, low half first, so 0x11223344 becomes 44 33 22 11.
byte_builder& byte_builder::u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    return u16(static_cast<uint16_t>(v >> 16));
}

byte_builder& byte_builder::str(const std::string& text, size_t width) {
    // Too-long text records a non-fatal failure and is cut to width, so the field still takes
    // exactly width bytes; "ABC" with width 5 gives 'A', 'B', 'C', 0, 0.
    EXPECT_LE(text.size(), width) << "fixture text too long: " << text;
    size_t n = std::min(text.size(), width);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<long>(n));
    out.insert(out.end(), width - n, 0);
    return *this;
}

byte_builder& byte_builder::fill(size_t count, uint8_t value) {
    out.insert(out.end(), count, value);
    return *this;
}

byte_builder& byte_builder::raw(const bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
    return *this;
}

namespace {

// Shared by the four callbacks below and by reports(); SetUp resets it so each test starts with
// empty lists.
recorded_reports recorded;

void record_notice(const char* text) {
    // A null text is stored as "(removed)" instead of being turned into a std::string.
    recorded.notices.push_back(text ? text : "(removed)");
}
void record_print(const char* text) {
    // Console output is appended with no separator, so several prints read as one string.
    recorded.printed += text;
}
void record_error(const char* module, int line, const char* action, const char* object,
                  unsigned long access) {
    recorded.errors.push_back({module, line, action, object, access});
}
void record_message(const char* text) {
    recorded.messages.push_back(text);
}

// Aggregate initialisation is positional, so this order must match the field order of
// cnf_reporter.
const cnf_reporter recording_reporter = {record_notice, record_print, record_error,
                                         record_message};

}  // namespace

void cnf_fixture::SetUp() {
    // mkdtemp rewrites the X's in place, so pattern holds the real directory name afterwards.
    char pattern[] = "/tmp/cnfXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The same directory is kept twice: with '/' for host file access, and with '\\' as the
    // DOS-style control directory handed to the code under test.
    host_dir_ = std::string(pattern) + "/";
    dir_ = std::string(pattern) + "\\";
    ASSERT_LT(dir_.size(), 60u);
    // Program-wide state is reset so nothing left by an earlier test reaches this one.
    recorded = recorded_reports{};
    cnf_set_reporter(&recording_reporter);
    set_ctrl_dir(dir_);
    current_node_dir[0] = '\0';
    last_read_node_num = 0;
    skip_dir_checks = false;
    skip_status_update = false;
}

void cnf_fixture::TearDown() {
    // Undoes SetUp's reporter and sets the write, close and allocation failure counters back to 0
    // before the directory is removed.
    cnf_set_reporter(nullptr);
    dos_test_fail_nth_write(0);
    dos_test_fail_nth_close(0);
    cnf_test_fail_nth_alloc(0);
    // The error_code overload keeps remove_all from throwing when removal fails.
    std::error_code ec;
    std::filesystem::remove_all(host_dir_, ec);
}

recorded_reports& cnf_fixture::reports() {
    return recorded;
}

std::string cnf_fixture::host(const std::string& name) const {
    std::string out = host_dir_ + name;
    // Turns DOS separators in name into '/', so "sub\\file" works on the host.
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

void cnf_fixture::write_file(const std::string& name, const bytes& contents) const {
    std::ofstream f(host(name), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(contents.data()), static_cast<long>(contents.size()));
    // Checked after the write, so a failed open and a failed write both fail the test.
    ASSERT_TRUE(f.good());
}

bytes cnf_fixture::read_file(const std::string& name) const {
    std::ifstream f(host(name), std::ios::binary);
    // A missing file leaves the stream failed, and the result is then empty.
    return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool cnf_fixture::exists(const std::string& name) const {
    struct stat st;
    // True for directories as well as regular files.
    return ::stat(host(name).c_str(), &st) == 0;
}

bool cnf_fixture::is_dir(const std::string& name) const {
    struct stat st;
    return ::stat(host(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> cnf_fixture::list_dir(const std::string& sub) const {
    std::vector<std::string> names;
    // directory_iterator throws when sub does not exist; the names are sorted so the result does
    // not depend on the filesystem's order.
    for (const auto& entry : std::filesystem::directory_iterator(host(sub)))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

file_holder::file_holder(const std::string& path, unsigned access, int share, int hold_ms) {
    int ready[2], release[2];
    // ready carries one byte from child to parent, saying whether the open worked; release is only
    // ever closed by the parent, which wakes the child.
    if (pipe(ready) != 0 || pipe(release) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        close(release[1]);
        int handle = dos_open(path, access, static_cast<dos_share>(share));
        char ok = handle >= 0 ? 'y' : 'n';
        // _exit leaves the child without running the parent's exit handlers and static
        // destructors.
        if (write(ready[1], &ok, 1) != 1)
            _exit(2);
        pollfd p{release[0], POLLIN, 0};
        // poll returns once the parent closes its end of release, or after hold_ms; a negative
        // hold_ms is capped at 30000 ms.
        poll(&p, 1, hold_ms < 0 ? 30000 : hold_ms);
        if (handle >= 0)
            dos_close(handle);
        _exit(0);
    }
    // The parent closes the ends it does not use, so closing release_fd_ later gives the child
    // end-of-file; if fork failed, the read below gets 0 bytes and reports a failure.
    close(ready[1]);
    close(release[0]);
    release_fd_ = release[1];
    char ok = 'n';
    // Blocks until the child has tried the open, so on return the file is held or a failure has
    // been recorded.
    if (read(ready[0], &ok, 1) != 1 || ok != 'y')
        ADD_FAILURE() << "the second process could not open " << path;
    close(ready[0]);
}

// Closes the pipe first to wake the child, then reaps it, so the file is closed once this returns;
// the -1 resets make repeated calls do nothing.
void file_holder::release() {
    if (release_fd_ >= 0) {
        close(release_fd_);
        release_fd_ = -1;
    }
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

file_holder::~file_holder() {
    release();
}
