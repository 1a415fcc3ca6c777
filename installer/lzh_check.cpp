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
// named "name|target" is a symbolic link.
#include "installer/lzh_check.h"

#include <cstdint>
#include <cstdio>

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

// Reads the extended headers that start at `at` with the first size `size`
// (each ends with the next one's size, `width` bytes); stops at `end`.
// Collects the file and directory names. Returns the end of the last one, 0
// when one is damaged or reaches past end.
size_t read_extended(const std::string& b, size_t at, uint32_t size, size_t width, size_t end, std::string* name,
                     std::string* dir) {
    while (size != 0) {
        if (size < 1 + width || at + size > end) return 0;
        const uint8_t type = static_cast<uint8_t>(b[at]);
        const std::string data = b.substr(at + 1, size - 1 - width);
        if (type == 0x01) *name = up_to_nul(data);
        if (type == 0x02) *dir = up_to_nul(data);
        at += size;
        size = get_size(b, at - width, width);
    }
    return at;
}

struct member_header {
    std::string name, dir;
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
        std::string ext_name;
        if (read_extended(b, header_end, get16(b, header_end - 2), 2, ext_at, &ext_name, &h.dir) == 0) {
            h.problem = "damaged extended header";
            return h;
        }
        if (!ext_name.empty()) h.name = ext_name;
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
    if (read_extended(b, at + base, first, width, static_cast<size_t>(header_end), &h.name, &h.dir) == 0) {
        h.problem = "damaged extended header";
        return h;
    }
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

lzh_scan lzh_scan_bytes(const std::string& b) {
    lzh_scan scan;
    size_t at = 0;
    for (;;) {
        if (at >= b.size()) {
            scan.problem = b.empty() ? "the archive is empty" : "the archive is truncated (no end mark)";
            return scan;
        }
        if (b[at] == '\0') break;
        if (at + 22 > b.size()) {
            scan.problem = "the archive is truncated inside a member header";
            return scan;
        }
        const std::string method = b.substr(at + 2, 5);
        if (method[0] != '-' || method[4] != '-') {
            scan.problem = "damaged member header (no method)";
            return scan;
        }
        const uint32_t packed = get32(b, at + 7);
        const uint32_t original = get32(b, at + 11);
        const uint8_t level = static_cast<uint8_t>(b[at + 20]);
        member_header h;
        if (level == 0 || level == 1) {
            h = read_level01(b, at, level, packed);
        } else if (level == 2 || level == 3) {
            h = read_level23(b, at, level, packed);
        } else {
            scan.problem = "unsupported header level " + std::to_string(level);
            return scan;
        }
        if (!h.problem.empty()) {
            scan.problem = h.problem;
            return scan;
        }
        if (h.data_at + h.data_size > b.size()) {
            scan.problem = "the archive is truncated inside a member";
            return scan;
        }
        const std::string stored = h.dir.empty() ? h.name : h.dir + h.name;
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
        scan.paths.push_back(joined);
        scan.members.push_back({joined, method, original, is_dir});
        at = h.data_at + static_cast<size_t>(h.data_size);
    }
    scan.ok = true;
    return scan;
}

lzh_scan lzh_scan_file(const std::string& dos_path) {
    lzh_scan scan;
    const int h = dos_open(dos_path, DOS_O_RDONLY, DOS_SH_DENY_WRITE);
    if (h < 0) {
        scan.problem = dos_last_error_text();
        return scan;
    }
    std::string bytes;
    char buf[32768];
    long n;
    while ((n = dos_read(h, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    const bool read_failed = n < 0;
    dos_close(h);
    if (read_failed) {
        scan.problem = dos_last_error_text();
        return scan;
    }
    return lzh_scan_bytes(bytes);
}
