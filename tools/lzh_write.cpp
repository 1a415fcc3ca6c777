// SPDX-License-Identifier: MIT
// Writing LZH archives with level-2 headers and stored members.
//
// Level-2 member header (little-endian):
//   0  u16  header size (whole header, extended headers included)
//   2  5    method: "-lh0-" stored file, "-lhd-" directory
//   7  u32  packed size      11  u32  original size
//   15 u32  modification time (seconds since 1970)
//   19 u8   0x20             20  u8   header level (2)
//   21 u16  CRC-16 of the data
//   23 u8   operating system ('U')
//   24 u16  size of the first extended header (0: none)
// Each extended header: type (u8), data, size of the next one (u16); its
// size counts all three. We write: 0x00 header CRC, 0x01 file name, 0x02
// directory name (components each ended by 0xFF), 0x50 Unix permissions.
// A header whose size has a low byte of 0 gets one padding byte, since a
// 0 byte where a header starts marks the end of the archive.
#include "tools/lzh_write.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void patch16(std::string& out, size_t at, uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}

// Appends an extended header of the given type and data; the size field
// that announces it is the last two bytes written so far.
void add_extended(std::string& header, uint8_t type, const std::string& data) {
    const uint16_t size = static_cast<uint16_t>(1 + data.size() + 2);
    patch16(header, header.size() - 2, size);
    header += static_cast<char>(type);
    header += data;
    put16(header, 0);
}

}  // namespace

uint16_t lzh_crc16(const void* data, size_t n, uint16_t crc) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

std::string lzh_member_bytes(const lzh_member& m) {
    std::string dir_part, name_part;
    std::string path = m.path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (m.is_dir) {
        dir_part = path;
    } else {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            name_part = path;
        } else {
            dir_part = path.substr(0, slash);
            name_part = path.substr(slash + 1);
        }
    }
    std::string dir_field;
    if (!dir_part.empty()) {
        dir_field = dir_part;
        std::replace(dir_field.begin(), dir_field.end(), '/', '\xFF');
        dir_field += '\xFF';
    }
    const uint32_t size = m.is_dir ? 0 : static_cast<uint32_t>(m.data.size());

    std::string h;
    put16(h, 0);  // header size, patched below
    h += m.is_dir ? "-lhd-" : "-lh0-";
    put32(h, size);
    put32(h, size);
    put32(h, m.mtime);
    h += '\x20';
    h += '\x02';
    put16(h, m.is_dir ? 0 : lzh_crc16(m.data.data(), m.data.size()));
    h += 'U';
    put16(h, 0);
    add_extended(h, 0x00, std::string(2, '\0'));
    const size_t crc_at = h.size() - 4;
    add_extended(h, 0x01, name_part);
    if (!dir_field.empty()) add_extended(h, 0x02, dir_field);
    std::string mode;
    put16(mode, static_cast<uint16_t>((m.is_dir ? S_IFDIR : S_IFREG) | (m.mode & 07777)));
    add_extended(h, 0x50, mode);
    if ((h.size() & 0xFF) == 0) h += '\0';
    patch16(h, 0, static_cast<uint16_t>(h.size()));
    patch16(h, crc_at, lzh_crc16(h.data(), h.size()));
    return h + (m.is_dir ? std::string() : m.data);
}

std::string lzh_archive_bytes(const std::vector<lzh_member>& members) {
    std::string out;
    for (const lzh_member& m : members) out += lzh_member_bytes(m);
    out += '\0';
    return out;
}

namespace {

namespace fs = std::filesystem;

bool stat_member(const std::string& host, lzh_member* m, std::string* error) {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) {
        *error = "cannot read " + host;
        return false;
    }
    m->mtime = static_cast<uint32_t>(st.st_mtime);
    m->mode = static_cast<uint16_t>(st.st_mode & 0777);
    m->is_dir = S_ISDIR(st.st_mode);
    return true;
}

}  // namespace

bool lzh_member_from_file(const std::string& host_file, const std::string& path, lzh_member* out,
                          std::string* error) {
    lzh_member m;
    m.path = path;
    if (!stat_member(host_file, &m, error)) return false;
    if (!m.is_dir) {
        std::ifstream in(host_file, std::ios::binary);
        std::ostringstream data;
        data << in.rdbuf();
        if (!in) {
            *error = "cannot read " + host_file;
            return false;
        }
        m.data = data.str();
    }
    *out = std::move(m);
    return true;
}

bool lzh_members_from_dir(const std::string& host_dir, const std::string& prefix,
                          std::vector<lzh_member>* out, std::string* error) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(host_dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec) {
        *error = "cannot list " + host_dir + ": " + ec.message();
        return false;
    }
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        const std::string name = prefix + entry.filename().string();
        lzh_member m;
        if (!lzh_member_from_file(entry.string(), name, &m, error)) return false;
        const bool is_dir = m.is_dir;
        out->push_back(std::move(m));
        if (is_dir && !lzh_members_from_dir(entry.string(), name + "/", out, error)) return false;
    }
    return true;
}
