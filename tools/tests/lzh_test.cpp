// SPDX-License-Identifier: MIT
// The LZH writer: CRC, header bytes, and archives that the lhasa extractor
// (run by its own name: 'lha' may be another archiver) tests and extracts
// with the same contents, modes and dates.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/lzh_write.h"

namespace {

namespace fs = std::filesystem;

// An empty input leaves the starting value 0 unchanged.
TEST(LzhCrc, KnownValues) {
    EXPECT_EQ(lzh_crc16("", 0), 0x0000);
    EXPECT_EQ(lzh_crc16("123456789", 9), 0xBB3D);  // CRC-16/ARC check value
}

// Checks the fixed offsets of a level-2 header for a stored three-byte member: the header length
// at bytes 0-1, the method at 2-6, the two sizes at 7-14, the time at 15-18, the level at 20 and
// 'U' at 23.
TEST(LzhHeader, Level2StoredMember) {
    lzh_member m;
    m.path = "DIR/a.txt";
    m.data = "abc";
    m.mtime = 0x01020304;
    const std::string b = lzh_member_bytes(m);
    // The header length is little-endian, and a stored member's data follows the header unchanged,
    // so the total is header plus 3.
    const size_t header = static_cast<uint8_t>(b[0]) | (static_cast<uint8_t>(b[1]) << 8);
    ASSERT_EQ(b.size(), header + 3);
    EXPECT_EQ(b.substr(2, 5), "-lh0-");
    EXPECT_EQ(b.substr(7, 8), std::string("\x03\0\0\0\x03\0\0\0", 8));
    // The time 0x01020304 appears with its low byte first.
    EXPECT_EQ(b.substr(15, 4), "\x04\x03\x02\x01");
    EXPECT_EQ(b[20], 2);
    EXPECT_EQ(b[23], 'U');
    EXPECT_EQ(b.substr(header), "abc");
    // The directory part is stored behind byte 0x02, with 0xFF after each component, and the file
    // name is stored behind byte 0x01.
    EXPECT_NE(b.find(std::string("\x02" "DIR\xFF", 5)), std::string::npos);
    EXPECT_NE(b.find(std::string("\x01" "a.txt", 6)), std::string::npos);
}

// mkdtemp fills in the template in place. On failure path stays empty, which the tests assert
// against, and the destructor removes the whole tree and ignores any errors.
struct temp_tree {
    std::string path;
    temp_tree() {
        char templ[] = "/tmp/lzh_test.XXXXXX";
        path = ::mkdtemp(templ) ? templ : "";
    }
    ~temp_tree() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string& command, std::string* output) {
    // The shell redirect merges stderr into the captured output. The function returns -1 when
    // popen fails or the command does not exit normally.
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

lzh_member member(const std::string& path, const std::string& data, uint16_t mode, uint32_t mtime,
                  bool is_dir = false) {
    lzh_member m;
    m.path = path;
    m.data = data;
    m.mode = mode;
    m.mtime = mtime;
    m.is_dir = is_dir;
    return m;
}

TEST(LzhArchive, LhasaTestsAndExtractsIt) {
    temp_tree t;
    ASSERT_FALSE(t.path.empty());
    std::vector<lzh_member> members = {
        member("SUB", "", 0755, 0, true),
        member("SUB/hello.txt", "hello\r\n", 0644, 1700000000),
        member("data.bin", "", 0644, 1600000000),
        member("run", "#!/bin/sh\n", 0755, 1600000000),
        // A header of exactly 256 bytes gets a padding byte, so that its
        // first byte is not read as the end mark.
        member(std::string(217, 'p'), "padded", 0644, 1600000000),
    };
    // 70000 bytes is more than 16 bits can hold, so this checks that the four-byte size fields
    // carry the full length.
    for (int i = 0; i < 70000; ++i) members[2].data += static_cast<char>((i * 31) & 0xFF);
    // The 217-character name makes a 256-byte header, which grows to 257 with the padding byte;
    // the six data bytes of "padded" follow.
    ASSERT_EQ(lzh_member_bytes(members[4]).size(), 257u + 6);

    const std::string archive = t.path + "/test.lzh";
    {
        std::ofstream out(archive, std::ios::binary);
        out << lzh_archive_bytes(members);
    }
    std::string out;
    ASSERT_EQ(run("lhasa t '" + archive + "'", &out), 0) << out;
    for (const lzh_member& m : members) {
        // Only file paths are looked for in the listing; directory entries are checked after
        // extraction instead.
        if (m.is_dir) continue;
        EXPECT_NE(out.find(m.path), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("Fail"), std::string::npos) << out;

    fs::create_directory(t.path + "/out");
    out.clear();
    ASSERT_EQ(run("lhasa xfw='" + t.path + "/out' '" + archive + "'", &out), 0) << out;
    for (const lzh_member& m : members) {
        if (m.is_dir) {
            EXPECT_TRUE(fs::is_directory(t.path + "/out/" + m.path)) << m.path;
            continue;
        }
        const std::string file = t.path + "/out/" + m.path;
        EXPECT_EQ(slurp(file), m.data) << m.path;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << m.path;
        // Only the permission bits are compared, and the time is compared to the second.
        EXPECT_EQ(st.st_mode & 0777, m.mode) << m.path;
        EXPECT_EQ(st.st_mtime, static_cast<time_t>(m.mtime)) << m.path;
    }
}

}  // namespace
