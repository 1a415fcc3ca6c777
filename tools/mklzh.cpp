// SPDX-License-Identifier: MIT
// mklzh: writes an LZH archive of stored members.
//
//   mklzh [--mtime SECONDS] <archive> <member>=<host path> ...
//
// Every member gets the time SECONDS (since 1970, UTC) when it is given,
// else its host file's time; modes are 0755 for directories and programs
// and 0644 for other files, whatever the umask made them. With --mtime the
// archive is the same byte for byte from any build of the same sources.
// A host file becomes the member named on the left. A host directory adds
// everything under it, below the member name as a directory ("DOCS=/x/docs"
// gives DOCS/..., "=/x/tree" puts the tree's contents at the top level).
// Member names use '/' between directories.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tools/lzh_write.h"

namespace {

void usage() { std::fprintf(stderr, "usage: mklzh [--mtime SECONDS] <archive> <member>=<host path> ...\n"); }

// A time in seconds since 1970 that an LZH header holds.
bool parse_seconds(const char* text, uint32_t* out) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || *text == '-' || value > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

void normalise(lzh_member& m, bool fixed_time, uint32_t mtime) {
    if (fixed_time) m.mtime = mtime;
    m.mode = m.is_dir || (m.mode & 0111) ? 0755 : 0644;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    bool fixed_time = false;
    uint32_t mtime = 0;
    if (argc > 2 && std::string(argv[1]) == "--mtime") {
        if (!parse_seconds(argv[2], &mtime)) {
            std::fprintf(stderr, "mklzh: --mtime: \"%s\" is not a number of seconds\n", argv[2]);
            return 2;
        }
        fixed_time = true;
        first = 3;
    }
    if (argc < first + 2) {
        usage();
        return 2;
    }
    const char* archive = argv[first];
    std::vector<lzh_member> members;
    std::string error;
    for (int i = first + 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "mklzh: \"%s\" is not <member>=<host path>\n", arg.c_str());
            return 2;
        }
        const std::string name = arg.substr(0, eq);
        const std::string host = arg.substr(eq + 1);
        lzh_member m;
        if (!lzh_member_from_file(host, name, &m, &error)) {
            std::fprintf(stderr, "mklzh: %s\n", error.c_str());
            return 1;
        }
        if (m.is_dir) {
            std::string prefix = name.empty() ? "" : name + "/";
            if (!name.empty()) members.push_back(m);
            if (!lzh_members_from_dir(host, prefix, &members, &error)) {
                std::fprintf(stderr, "mklzh: %s\n", error.c_str());
                return 1;
            }
        } else {
            members.push_back(std::move(m));
        }
    }
    for (lzh_member& m : members) normalise(m, fixed_time, mtime);
    const std::string bytes = lzh_archive_bytes(members);
    const std::string tmp = std::string(archive) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "mklzh: cannot write %s\n", tmp.c_str());
            std::remove(tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), archive) != 0) {
        std::fprintf(stderr, "mklzh: cannot write %s\n", archive);
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
