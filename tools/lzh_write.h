// SPDX-License-Identifier: MIT
// Writing LZH archives: level-2 headers, members stored without compression
// ("-lh0-"), directories as "-lhd-" entries. Any LZH extractor reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct lzh_member {
    // Path inside the archive, components separated by '/'. A directory
    // entry has is_dir set and no data.
    std::string path;
    bool is_dir = false;
    std::string data;
    uint32_t mtime = 0;     // seconds since 1970 (UTC)
    uint16_t mode = 0644;   // permission bits (the file type is added)
};

// CRC-16 as LZH uses it (polynomial 0xA001, reflected, starting at 0).
uint16_t lzh_crc16(const void* data, size_t n, uint16_t crc = 0);

// The bytes of one member: header and data.
std::string lzh_member_bytes(const lzh_member& member);
// A whole archive: the members in order, then the end mark (one 0 byte).
std::string lzh_archive_bytes(const std::vector<lzh_member>& members);

// Members for everything under a host directory, in name order, directories
// before their contents, paths prefixed with prefix ("" or "NAME/"). Returns
// false with *error set when something cannot be read.
bool lzh_members_from_dir(const std::string& host_dir, const std::string& prefix,
                          std::vector<lzh_member>* out, std::string* error);
// One member from a host file, stored under path.
bool lzh_member_from_file(const std::string& host_file, const std::string& path, lzh_member* out,
                          std::string* error);
