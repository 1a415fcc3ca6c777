// SPDX-License-Identifier: MIT
// A look at an LZH archive before it is handed to the archiver: every
// member header must be complete, its data must lie inside the file, the
// end mark must be there, and no member may name a path outside the
// directory it is extracted into (absolute, a drive, "..") or be a symbolic
// link. The members found are kept, so that what the archiver wrote can be
// checked against them afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct lzh_entry {
    std::string path;    // components joined by '/'
    std::string method;  // "-lh5-"; "-lhd-" for a directory
    uint32_t size = 0;   // original size
    bool is_dir = false;
    // What the header records of the file's mode and time: the Unix
    // permission bits (extended header 0x50) when there are any, the DOS
    // attribute byte, and the modification time in seconds since 1970 (a
    // level 0 or 1 header keeps a DOS date and time in local time, unless
    // an extended header 0x54 gives the Unix time).
    bool has_mode = false;
    uint16_t mode = 0;
    uint8_t dos_attr = 0;
    int64_t mtime = 0;
};

struct lzh_scan {
    bool ok = false;
    std::string problem;             // why the archive is refused (when !ok)
    std::vector<std::string> paths;  // member paths, components joined by '/'
    std::vector<lzh_entry> members;  // the same members with their sizes
};

// Scans the archive bytes.
lzh_scan lzh_scan_bytes(const std::string& bytes);
// Reads the archive (a DOS path) and scans it; a file that cannot be read is
// refused with the reason.
lzh_scan lzh_scan_file(const std::string& dos_path);

// A name as a message may show it: control characters (a NUL included) and
// bytes beyond ASCII as \xNN, so that the message is never cut.
std::string printable_name(const std::string& name);
