// Scanning LZH member headers (levels 0, 1 and 2).
//
// Common start of a header: level 0 and 1 begin with the header size (u8,
// not counting the first two bytes) and a checksum; level 2 with a u16
// header size that counts the whole header. Then, at offset 2 for all:
// method (5), packed size (u32), original size (u32), time (u32), attribute
// (u8), level (u8). Level 0/1 go on with the name length (u8) and the name;
// level 1 and 2 carry extended headers, of which 0x01 holds the file name
// and 0x02 the directory name (components ended by 0xFF). Level 1 counts its
// extended headers in the packed size. A 0 byte where a header would begin
// ends the archive. A "-lhd-" entry named "name|target" is a symbolic link.
#include "installer/lzh_check.h"

#include <cstdint>

#include "dosfs/dosfs.h"

namespace {

uint16_t get16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

uint32_t get32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(get16(b, at)) | (static_cast<uint32_t>(get16(b, at + 2)) << 16);
}

// Splits a stored name at '/', '\' and 0xFF; "" when the name would reach
// outside the extraction directory (absolute, a drive, or a ".." part).
bool safe_path(const std::string& stored, std::string* joined) {
    if (stored.empty()) return false;
    if (stored[0] == '/' || stored[0] == '\\' || stored[0] == '\xFF') return false;
    if (stored.size() >= 2 && stored[1] == ':') return false;
    std::string out, part;
    auto flush = [&]() {
        if (part == "..") return false;
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        part.clear();
        return true;
    };
    for (char c : stored) {
        if (c == '/' || c == '\\' || c == '\xFF') {
            if (!flush()) return false;
        } else if (c == '\0') {
            return false;
        } else {
            part += c;
        }
    }
    if (!flush() || out.empty()) return false;
    *joined = out;
    return true;
}

// Reads the extended headers that start at `at` with the first size `size`;
// stops at `end`. Collects the file and directory names.
bool read_extended(const std::string& b, size_t at, uint16_t size, size_t end, std::string* name,
                   std::string* dir) {
    while (size != 0) {
        if (size < 3 || at + size > end) return false;
        const uint8_t type = static_cast<uint8_t>(b[at]);
        const std::string data = b.substr(at + 1, size - 3);
        if (type == 0x01) *name = data;
        if (type == 0x02) *dir = data;
        at += size;
        size = get16(b, at - 2);
    }
    return true;
}

}  // namespace

lzh_scan lzh_scan_bytes(const std::string& b) {
    lzh_scan scan;
    size_t at = 0;
    for (;;) {
        if (at >= b.size()) {
            scan.problem = "the archive is truncated (no end mark)";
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
        const uint8_t level = static_cast<uint8_t>(b[at + 20]);
        std::string name, dir;
        size_t data_at = 0;
        uint64_t data_size = packed;
        if (level == 0 || level == 1) {
            const size_t header_end = at + 2 + static_cast<uint8_t>(b[at]);
            const uint8_t name_len = static_cast<uint8_t>(b[at + 21]);
            if (header_end > b.size() || at + 22 + name_len > header_end) {
                scan.problem = "the archive is truncated inside a member header";
                return scan;
            }
            name = b.substr(at + 22, name_len);
            data_at = header_end;
            if (level == 1) {
                // The first extended header size is the last field of the
                // base header; the extended headers count in the packed size.
                const uint16_t first = get16(b, header_end - 2);
                size_t ext_at = header_end;
                uint16_t size = first;
                while (size != 0) {
                    if (size < 3 || ext_at + size > b.size() || size > data_size) {
                        scan.problem = "damaged or truncated extended header";
                        return scan;
                    }
                    ext_at += size;
                    data_size -= size;
                    size = get16(b, ext_at - 2);
                }
                std::string ext_name;
                if (!read_extended(b, header_end, first, ext_at, &ext_name, &dir)) {
                    scan.problem = "damaged extended header";
                    return scan;
                }
                if (!ext_name.empty()) name = ext_name;
                data_at = ext_at;
            }
        } else if (level == 2) {
            const size_t header_end = at + get16(b, at);
            if (header_end > b.size() || header_end < at + 26) {
                scan.problem = "the archive is truncated inside a member header";
                return scan;
            }
            if (!read_extended(b, at + 26, get16(b, at + 24), header_end, &name, &dir)) {
                scan.problem = "damaged extended header";
                return scan;
            }
            data_at = header_end;
        } else {
            scan.problem = "unsupported header level " + std::to_string(level);
            return scan;
        }
        if (data_at + data_size > b.size()) {
            scan.problem = "the archive is truncated inside a member";
            return scan;
        }
        std::string joined;
        const std::string stored = dir.empty() ? name : dir + name;
        std::string shown;
        for (char c : stored) shown += c == '\xFF' ? '/' : c;
        if (!safe_path(stored, &joined)) {
            scan.problem = "member \"" + shown + "\" would be written outside the target";
            return scan;
        }
        // A directory entry named "name|target" is extracted as a symbolic
        // link to target, which may lead anywhere (".." or an absolute path);
        // later members would then be written through it.
        if (method == "-lhd-" && stored.find('|') != std::string::npos) {
            scan.problem = "member \"" + shown + "\" is a symbolic link";
            return scan;
        }
        scan.paths.push_back(joined);
        at = data_at + static_cast<size_t>(data_size);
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
