// SPDX-License-Identifier: MIT
// Scanning LZH member headers (levels 0 to 3).
//
// Common start of a header: level 0 and 1 begin with the header size (u8,
// not counting the first two bytes) and a checksum; level 2 with a u16
// header size that counts the whole header; level 3 with the word size (u16,
// always 4) and, at offset 24, the u32 size of the whole header. Then, at
// offset 2 for all: method (5), packed size (u32), original size (u32), time
// (u32), attribute (u8), level (u8). Level 0/1 go on with the name length
// (u8) and the name; level 1, 2 and 3 carry extended headers, of which 0x01
// holds the file name and 0x02 the directory name (components ended by
// 0xFF). Each extended header ends with the size of the next one (u16, u32
// at level 3); the first size is the last field of the base header. Level 1
// counts its extended headers in the packed size. A name ends at its first
// NUL, as extractors take it: some archivers keep a file comment behind it.
// A 0 byte where a header would begin ends the archive. A "-lhd-" entry
// named "name|target" is a symbolic link. Extended header 0x50 holds the
// Unix permissions (u16), 0x54 the Unix time (u32). The time field of the
// base header is a DOS date and time (local) at levels 0 and 1, the Unix
// time at levels 2 and 3.
//
// A file is scanned header by header: each member's header is read, its
// data skipped by seeking, so that scanning costs the same for an archive
// of any size.
#include "installer/lzh_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "dosfs/dosfs.h"

namespace {

uint16_t get16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

uint32_t get32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(get16(b, at)) | (static_cast<uint32_t>(get16(b, at + 2)) << 16);
}

uint32_t get_size(const std::string& b, size_t at, size_t width) { return width == 4 ? get32(b, at) : get16(b, at); }

// The name up to its first NUL.
std::string up_to_nul(const std::string& s) { return s.substr(0, s.find('\0')); }

bool is_separator(char c) { return c == '/' || c == '\\' || c == '\xFF'; }

// Splits a stored name at '/', '\' and 0xFF into the joined path; "" when it
// may be extracted, else why not.
std::string unsafe_reason(const std::string& stored, std::string* joined) {
    if (stored.empty()) return "has an empty name";
    if (stored[0] == '\\') return "is an absolute path (it starts with a backslash)";
    if (is_separator(stored[0])) return "is an absolute path";
    if (stored.size() >= 2 && stored[1] == ':') return "names a drive";
    std::string out, part;
    bool climbs = false;
    auto flush = [&]() {
        if (part == "..") climbs = true;
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        part.clear();
    };
    for (char c : stored) {
        if (is_separator(c))
            flush();
        else
            part += c;
    }
    flush();
    if (climbs) return "would be written outside the target";
    if (out.empty()) return "has no file name";
    *joined = out;
    return "";
}

// What the extended headers of a member give.
struct extended_info {
    std::string name, dir;
    bool has_mode = false;
    uint16_t mode = 0;
    bool has_time = false;
    uint32_t time = 0;
};

// Reads the extended headers that start at `at` with the first size `size`
// (each ends with the next one's size, `width` bytes); stops at `end`.
// Collects the file and directory names, the mode and the Unix time.
// Returns the end of the last one, 0 when one is damaged or reaches past
// end.
size_t read_extended(const std::string& b, size_t at, uint32_t size, size_t width, size_t end, extended_info* info) {
    while (size != 0) {
        if (size < 1 + width || at + size > end) return 0;
        const uint8_t type = static_cast<uint8_t>(b[at]);
        const std::string data = b.substr(at + 1, size - 1 - width);
        if (type == 0x01) info->name = up_to_nul(data);
        if (type == 0x02) info->dir = up_to_nul(data);
        if (type == 0x50 && data.size() >= 2) {
            info->has_mode = true;
            info->mode = get16(data, 0);
        }
        if (type == 0x54 && data.size() >= 4) {
            info->has_time = true;
            info->time = get32(data, 0);
        }
        at += size;
        size = get_size(b, at - width, width);
    }
    return at;
}

struct member_header {
    std::string name, dir;
    extended_info ext;
    size_t data_at = 0;
    uint64_t data_size = 0;
    std::string problem;
};

member_header read_level01(const std::string& b, size_t at, int level, uint32_t packed) {
    member_header h;
    h.data_size = packed;
    const size_t header_end = at + 2 + static_cast<uint8_t>(b[at]);
    const uint8_t name_len = static_cast<uint8_t>(b[at + 21]);
    if (header_end > b.size() || at + 22 + name_len > header_end) {
        h.problem = "the archive is truncated inside a member header";
        return h;
    }
    h.name = up_to_nul(b.substr(at + 22, name_len));
    h.data_at = header_end;
    if (level == 1) {
        // The extended headers count in the packed size.
        size_t ext_at = header_end;
        uint16_t size = get16(b, header_end - 2);
        while (size != 0) {
            if (size < 3 || ext_at + size > b.size() || size > h.data_size) {
                h.problem = "damaged or truncated extended header";
                return h;
            }
            ext_at += size;
            h.data_size -= size;
            size = get16(b, ext_at - 2);
        }
        if (read_extended(b, header_end, get16(b, header_end - 2), 2, ext_at, &h.ext) == 0) {
            h.problem = "damaged extended header";
            return h;
        }
        if (!h.ext.name.empty()) h.name = h.ext.name;
        h.dir = h.ext.dir;
        h.data_at = ext_at;
    }
    return h;
}

// Level 2 (u16 sizes, base header of 26 bytes) and level 3 (u32 sizes, 32).
member_header read_level23(const std::string& b, size_t at, int level, uint32_t packed) {
    member_header h;
    h.data_size = packed;
    const size_t width = level == 2 ? 2 : 4;
    const size_t base = level == 2 ? 26 : 32;
    if (at + base > b.size()) {
        h.problem = "the archive is truncated inside a member header";
        return h;
    }
    if (level == 3 && get16(b, at) != 4) {
        h.problem = "damaged member header (level 3 without its word size)";
        return h;
    }
    const uint64_t header_size = level == 2 ? get16(b, at) : get32(b, at + 24);
    const uint64_t header_end = at + header_size;
    if (header_end > b.size() || header_size < base) {
        h.problem = "the archive is truncated inside a member header";
        return h;
    }
    const uint32_t first = get_size(b, at + base - width, width);
    if (read_extended(b, at + base, first, width, static_cast<size_t>(header_end), &h.ext) == 0) {
        h.problem = "damaged extended header";
        return h;
    }
    h.name = h.ext.name;
    h.dir = h.ext.dir;
    h.data_at = static_cast<size_t>(header_end);
    return h;
}

}  // namespace

std::string printable_name(const std::string& name) {
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Where the archive's bytes come from: a string in memory, or an open file
// read piece by piece.
struct archive_source {
    const std::string* bytes = nullptr;
    int handle = -1;
    uint64_t size = 0;
    bool failed = false;  // a read of the file failed (dos_last_error says why)

    // Up to n bytes at offset `at` (fewer at the end of the archive).
    std::string read(uint64_t at, size_t n) {
        if (at >= size) return "";
        if (n > size - at) n = static_cast<size_t>(size - at);
        if (bytes != nullptr) return bytes->substr(static_cast<size_t>(at), n);
        std::string out(n, '\0');
        if (dos_seek(handle, static_cast<long>(at), DOS_SEEK_SET) < 0) {
            failed = true;
            return "";
        }
        size_t got = 0;
        while (got < n) {
            const long r = dos_read(handle, out.data() + got, n - got);
            if (r < 0) failed = true;
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        out.resize(got);
        return out;
    }
};

// A header larger than this is taken for damage (level 2 headers hold at
// most 64 KB; the other levels have no bound of their own).
constexpr uint64_t MAX_HEADER = 1 << 20;

// The whole header of the member at `at` (its base header and its extended
// headers), or less when the archive ends inside it: the header parsers
// then report the truncation.
std::string header_window(archive_source& src, uint64_t at) {
    std::string h = src.read(at, 32);
    if (h.size() < 22) return h;
    const uint8_t level = static_cast<uint8_t>(h[20]);
    if (level == 0) return src.read(at, 2 + static_cast<uint8_t>(h[0]));
    if (level == 2) return src.read(at, get16(h, 0));
    if (level == 3) {
        if (h.size() < 28) return h;
        return src.read(at, static_cast<size_t>(std::min<uint64_t>(get32(h, 24), MAX_HEADER)));
    }
    if (level != 1) return h;
    // Level 1: the base header, then each extended header by the size the
    // one before it ends with.
    h = src.read(at, 2 + static_cast<uint8_t>(h[0]));
    if (h.size() < 2 + static_cast<size_t>(static_cast<uint8_t>(h[0]))) return h;
    uint16_t next = get16(h, h.size() - 2);
    while (next != 0 && h.size() + next <= MAX_HEADER) {
        const std::string ext = src.read(at + h.size(), next);
        h += ext;
        if (ext.size() < next || next < 3) break;
        next = get16(h, h.size() - 2);
    }
    return h;
}

// The time a DOS date and time (high and low word) mean in local time.
int64_t dos_time_to_unix(uint32_t stamp) {
    const uint16_t date = static_cast<uint16_t>(stamp >> 16), time = static_cast<uint16_t>(stamp & 0xFFFF);
    std::tm t{};
    t.tm_year = 80 + (date >> 9);
    t.tm_mon = ((date >> 5) & 0x0F) - 1;
    t.tm_mday = date & 0x1F;
    t.tm_hour = time >> 11;
    t.tm_min = (time >> 5) & 0x3F;
    t.tm_sec = (time & 0x1F) * 2;
    t.tm_isdst = -1;
    const std::time_t unix_time = std::mktime(&t);
    return unix_time == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(unix_time);
}

// The stored path of a member: the directory and the name, with a
// separator between them where the directory does not end with one (some
// archivers end the last directory component with 0xFF, some do not).
std::string stored_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return is_separator(dir.back()) ? dir + name : dir + '\xFF' + name;
}

lzh_scan scan_source(archive_source& src) {
    lzh_scan scan;
    uint64_t at = 0;
    for (;;) {
        const std::string b = header_window(src, at);
        if (src.failed) {
            scan.problem = dos_last_error_text();
            return scan;
        }
        if (b.empty()) {
            scan.problem = src.size == 0 ? "the archive is empty" : "the archive is truncated (no end mark)";
            return scan;
        }
        if (b[0] == '\0') break;
        if (b.size() < 22) {
            scan.problem = "the archive is truncated inside a member header";
            return scan;
        }
        const std::string method = b.substr(2, 5);
        if (method[0] != '-' || method[4] != '-') {
            scan.problem = "damaged member header (no method)";
            return scan;
        }
        const uint32_t packed = get32(b, 7);
        const uint32_t original = get32(b, 11);
        const uint32_t stamp = get32(b, 15);
        const uint8_t attr = static_cast<uint8_t>(b[19]);
        const uint8_t level = static_cast<uint8_t>(b[20]);
        member_header h;
        if (level == 0 || level == 1) {
            h = read_level01(b, 0, level, packed);
        } else if (level == 2 || level == 3) {
            h = read_level23(b, 0, level, packed);
        } else {
            scan.problem = "unsupported header level " + std::to_string(level);
            return scan;
        }
        if (!h.problem.empty()) {
            scan.problem = h.problem;
            return scan;
        }
        if (at + h.data_at + h.data_size > src.size) {
            scan.problem = "the archive is truncated inside a member";
            return scan;
        }
        const std::string stored = stored_path(h.dir, h.name);
        std::string shown;
        for (char c : stored) shown += c == '\xFF' ? '/' : c;
        shown = printable_name(shown);
        std::string joined;
        const std::string why = unsafe_reason(stored, &joined);
        if (!why.empty()) {
            if (stored.empty())
                scan.problem = "member " + std::to_string(scan.members.size() + 1) + " " + why;
            else
                scan.problem = "member \"" + shown + "\" " + why;
            return scan;
        }
        // A directory entry named "name|target" is extracted as a symbolic
        // link to target, which may lead anywhere (".." or an absolute path);
        // later members would then be written through it.
        const bool is_dir = method == "-lhd-";
        if (is_dir && stored.find('|') != std::string::npos) {
            scan.problem = "member \"" + shown + "\" is a symbolic link";
            return scan;
        }
        lzh_entry entry{joined, method, original, is_dir};
        entry.has_mode = h.ext.has_mode;
        entry.mode = h.ext.mode;
        entry.dos_attr = attr;
        if (h.ext.has_time)
            entry.mtime = h.ext.time;
        else
            entry.mtime = level >= 2 ? static_cast<int64_t>(stamp) : dos_time_to_unix(stamp);
        scan.paths.push_back(joined);
        scan.members.push_back(entry);
        at += h.data_at + h.data_size;
    }
    scan.ok = true;
    return scan;
}

}  // namespace

lzh_scan lzh_scan_bytes(const std::string& b) {
    archive_source src;
    src.bytes = &b;
    src.size = b.size();
    return scan_source(src);
}

lzh_scan lzh_scan_file(const std::string& dos_path) {
    lzh_scan scan;
    const int h = dos_open(dos_path, DOS_O_RDONLY, DOS_SH_DENY_WRITE);
    if (h < 0) {
        scan.problem = dos_last_error_text();
        return scan;
    }
    const long length = dos_file_length(h);
    if (length < 0) {
        scan.problem = dos_last_error_text();
        dos_close(h);
        return scan;
    }
    archive_source src;
    src.handle = h;
    src.size = static_cast<uint64_t>(length);
    scan = scan_source(src);
    dos_close(h);
    return scan;
}
