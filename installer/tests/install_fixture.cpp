// SPDX-License-Identifier: MIT
#include "installer/tests/install_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Builds a regular member with a fixed mtime of 1700000000, which the installation tests later
// compare against st_mtime of the extracted files.
lzh_member file(const std::string& path, const std::string& data, uint16_t mode = 0644) {
    lzh_member m;
    m.path = path;
    m.data = data;
    m.mode = mode;
    m.mtime = 1700000000;
    return m;
}

// A directory member with mode 0755; its mtime is left at whatever lzh_member defaults to.
lzh_member dir(const std::string& path) {
    lzh_member m;
    m.path = path;
    m.is_dir = true;
    m.mode = 0755;
    return m;
}

// bcon of the test set: notes where it ran and with what.
const char* const fake_bcon =
    "#!/bin/sh\n"
    "{ pwd; echo \"$@\"; } > ../BCON.RAN\n";

}  // namespace

// Returns an empty vector for any name that is not one of the seven sets. The EXEC index file is
// built with an explicit length of 8 because its contents hold NUL bytes that a C string would cut
// off.
std::vector<lzh_member> InstallerTest::members_of(const std::string& set) {
    if (set == "EXEC")
        return {file("bcon", fake_bcon, 0755), file("lineward", "#!/bin/sh\nexit 0\n", 0755),
                file("BCONHELP.IXB", std::string("BCON\0\0\0\0", 8)), file("BCONHELP.DAT", "help texts")};
    if (set == "CFGS")
        return {dir("CTRL"), file("CTRL/MAIN.CNF", "main config"), dir("NODE1"),
                file("NODE1/NODE.CNF", "node config"), dir("DATA"), dir("DATA/SUBS")};
    if (set == "TEXT") return {dir("TEXT"), file("TEXT/ANSWER.ASC", "Welcome\r\n")};
    if (set == "DOCS") return {file("README.TXT", "read me\n")};
    if (set == "UTIL") return {file("mkbbs", "#!/bin/sh\nexit 0\n", 0755)};
    if (set == "XTRN") return {dir("XTRN"), dir("XTRN/HELLO"), file("XTRN/HELLO/hello", "#!/bin/sh\n", 0755)};
    if (set == "XSDK") return {file("brstatus.h", "/* status */\n")};
    return {};
}

// The test starts in the temporary root, so every relative path in the tests and helpers resolves
// under it. The screen is started here, before the test body, so keys queued by the test are not
// dropped.
void InstallerTest::SetUp() {
    char templ[] = "/tmp/installer_test.XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    root = templ;
    source = root + "/dist";
    fs::create_directory(source);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    old_cwd = cwd;
    const char* path = std::getenv("PATH");
    // An unset PATH is stored as "", so TearDown restores it as an empty PATH, not an unset one.
    old_path = path ? path : "";
    ::unsetenv("BRINDLE_DRIVES");
    ASSERT_EQ(::chdir(root.c_str()), 0);
    headless_start(25);
    headless_set_exhausted_esc_limit(10);
}

// Returns to the saved directory first, because the tests chdir back into root after a run and the
// cwd may lie inside the tree about to be removed; removal errors are ignored through ec.
void InstallerTest::TearDown() {
    ::chdir(old_cwd.c_str());
    ::setenv("PATH", old_path.c_str(), 1);
    ::unsetenv("BRINDLE_DRIVES");
    std::error_code ec;
    // Read-only files inside are removed with their directory.
    fs::remove_all(root, ec);
}

void InstallerTest::write_archive(const std::string& set, const std::vector<lzh_member>& members) {
    write("dist/" + set + ".LZH", lzh_archive_bytes(members));
}

void InstallerTest::write_all_archives() {
    for (const char* set : {"EXEC", "CFGS", "TEXT", "DOCS", "UTIL", "XTRN", "XSDK"})
        write_archive(set, members_of(set));
}

namespace {

// The screen is started by SetUp, so that a test queues its keys first.
bool headless_already_started(const char**) { return true; }

}  // namespace

// argv[0] names an installer inside dist, so the installer's own directory, and with it the
// default source path, is source + "/". The argv pointers point into texts, which must outlive the
// call.
int InstallerTest::run(std::initializer_list<std::string> args) {
    std::vector<std::string> texts = {source + "/installer"};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& t : texts) argv.push_back(t.c_str());
    argv.push_back(nullptr);
    installer_start start;
    // Replaces the screen start with a stub that reports success, so the installer keeps the
    // headless screen from SetUp and the keys the test already queued.
    start.start_screen = headless_already_started;
    start.program_path = source + "/installer";
    testing::internal::CaptureStdout();
    const int rc = installer_main(static_cast<int>(texts.size()), argv.data(), start);
    output = testing::internal::GetCapturedStdout();
    return rc;
}

bool InstallerTest::exists(const std::string& relative) const {
    struct stat st {};
    // Uses lstat, so a dangling symbolic link still counts as existing.
    return ::lstat(host(relative).c_str(), &st) == 0;
}

std::string InstallerTest::read(const std::string& relative) const {
    // A missing file yields an empty string.
    std::ifstream in(host(relative), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void InstallerTest::write(const std::string& relative, const std::string& bytes) const {
    // Truncates any existing file; the parent directory must already exist.
    std::ofstream out(host(relative), std::ios::binary | std::ios::trunc);
    out << bytes;
}

void InstallerTest::make_dir(const std::string& relative) const { fs::create_directories(host(relative)); }

void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) headless_key(c);
}

void type_text(const std::string& text) { headless_type(text); }

// Home first makes n count from the top whatever was highlighted; pick(4) sends Home, Down four
// times, then Enter.
void pick(int n) {
    headless_key(KEY_HOME_CODE);
    for (int i = 0; i < n; ++i) headless_key(KEY_DOWN_CODE);
    headless_key(KEY_ENTER_CODE);
}

void abort_installation() { keys({KEY_ESC_CODE, KEY_HOME_CODE, KEY_ENTER_CODE}); }

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// Trailing blanks are dropped and the rows are joined with one space, so the rows "was not  " and
// "installed" read as "was not installed"; leading blanks of a row stay.
bool shows_text(const std::string& screen, const std::string& text) {
    std::string flowing, row;
    std::stringstream rows(screen);
    while (std::getline(rows, row)) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        if (!flowing.empty()) flowing += ' ';
        flowing += row;
    }
    return flowing.find(text) != std::string::npos;
}

std::string last_snapshot() {
    const auto& shots = headless_snapshots();
    return shots.empty() ? "" : shots.back();
}

namespace {

// Little-endian: 0x1234 is pushed as 0x34 then 0x12.
void put16(std::string* out, unsigned v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string* out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

// Data is always stored unpacked, so the CRC and both sizes are taken from data as it is; level 0
// ignores dir.
std::string hand_made_member(int level, const std::string& name, const std::string& data, const std::string& method,
                             const std::string& dir) {
    const uint16_t crc = lzh_crc16(data.data(), data.size());
    const auto size = static_cast<uint32_t>(data.size());
    // The directory extended header, with the size field of the next one
    // (0, none) of the level's width.
    std::string dir_ext;
    // For example, dir "A\xFF" gives 0x02, 'A', 0xFF, then a zero next-size of 2 bytes at levels 1
    // and 2 (5 bytes), or 4 bytes at level 3 (7 bytes).
    if (!dir.empty() && level > 0) {
        dir_ext = '\x02' + dir;
        if (level == 3) put32(&dir_ext, 0); else put16(&dir_ext, 0);
    }
    std::string common = method;
    // Level 1 counts its extended headers in the packed size.
    put32(&common, size + (level == 1 ? static_cast<uint32_t>(dir_ext.size()) : 0));  // packed
    put32(&common, size);        // original
    put32(&common, 0x5A000000);  // time
    common += '\x20';            // attribute
    common += static_cast<char>(level);
    if (level == 0 || level == 1) {
        // Size (u8), checksum, the common part, the name, the CRC; level 1
        // adds the OS and the size of the first extended header.
        std::string h = common;
        h += static_cast<char>(name.size());
        h += name;
        put16(&h, crc);
        if (level == 1) {
            h += 'U';
            put16(&h, static_cast<unsigned>(dir_ext.size()));
        }
        // The checksum is the byte sum of h modulo 256; the leading size byte counts h only, not
        // itself or the checksum.
        unsigned sum = 0;
        for (char c : h) sum += static_cast<uint8_t>(c);
        return std::string(1, static_cast<char>(h.size())) + static_cast<char>(sum & 0xFF) + h + dir_ext + data;
    }
    // Level 2 and 3: the name in extended header 0x01; sizes of u16 or u32.
    std::string base = common;
    put16(&base, crc);
    base += 'U';
    std::string ext(1, '\x01');
    ext += name;
    if (level == 2) {
        put16(&ext, static_cast<unsigned>(dir_ext.size()));  // the next header: the directory, or none
        ext += dir_ext;
        std::string h = base;
        // The first extended-header size covers only the name header: name "a" gives 0x01, 'a' and
        // a 2-byte next size, so 4.
        put16(&h, static_cast<unsigned>(ext.size() - dir_ext.size()));
        h += ext;
        std::string out;
        // The level-2 total header size includes this 2-byte field itself.
        put16(&out, static_cast<unsigned>(h.size() + 2));
        return out + h + data;
    }
    put32(&ext, static_cast<uint32_t>(dir_ext.size()));
    ext += dir_ext;
    const size_t first = ext.size() - dir_ext.size();
    std::string out;
    // Level 3 opens with the word size 4 where lower levels hold a header length.
    put16(&out, 4);  // the word size of level 3
    out += base;
    // Total header: the 2-byte word size, base, this 4-byte field, the 4-byte first-header size,
    // then every extended header.
    put32(&out, static_cast<uint32_t>(2 + base.size() + 4 + 4 + ext.size()));
    put32(&out, static_cast<uint32_t>(first));
    return out + ext + data;
}

bool have_program(const char* name) { return !program_in_path(name).empty(); }

// PATH is split on ':', empty entries are skipped rather than read as the current directory, and
// the first entry where the name passes an execute check wins.
std::string program_in_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    return "";
}
