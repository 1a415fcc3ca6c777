// mklzh: writes an LZH archive of stored members.
//
//   mklzh <archive> <member>=<host path> ...
//
// A host file becomes the member named on the left. A host directory adds
// everything under it, below the member name as a directory ("DOCS=/x/docs"
// gives DOCS/..., "=/x/tree" puts the tree's contents at the top level).
// Member names use '/' between directories.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/lzh_write.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mklzh <archive> <member>=<host path> ...\n");
        return 2;
    }
    std::vector<lzh_member> members;
    std::string error;
    for (int i = 2; i < argc; ++i) {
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
    const std::string bytes = lzh_archive_bytes(members);
    const std::string tmp = std::string(argv[1]) + ".tmp";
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
    if (std::rename(tmp.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "mklzh: cannot write %s\n", argv[1]);
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
