// SPDX-License-Identifier: MIT
#include "cnf/fingerprint.h"

#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <map>
#include <vector>

#include "cnf/cnf_io.h"
#include "dosfs/dosfs.h"

namespace {

// The 64-bit FNV-1a offset basis and prime, for the hash the header describes.
constexpr uint64_t fnv_offset = 14695981039346656037ull;
constexpr uint64_t fnv_prime = 1099511628211ull;

// Each byte is XORed in before the multiply. Because the running hash is passed in, hashing "ab"
// at once or "a" then "b" gives the same value, which the buffered readers and fingerprint_add
// rely on.
uint64_t fnv1a(uint64_t hash, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; i++) {
        hash ^= data[i];
        hash *= fnv_prime;
    }
    return hash;
}

}  // namespace

bool operator==(const file_fingerprint& a, const file_fingerprint& b) {
    // Two missing files are equal whatever their size and hash fields hold.
    if (a.exists != b.exists) return false;
    return !a.exists || (a.size == b.size && a.hash == b.hash);
}

file_fingerprint fingerprint_bytes(const void* data, size_t size) {
    // With (nullptr, 0) the loop does not run, giving exists = true, size 0 and the offset basis:
    // the start that fingerprint_add continues.
    file_fingerprint print;
    print.exists = true;
    print.size = size;
    print.hash = fnv1a(fnv_offset, static_cast<const uint8_t*>(data), size);
    return print;
}

void fingerprint_add(file_fingerprint& print, const void* data, size_t size) {
    print.hash = fnv1a(print.hash, static_cast<const uint8_t*>(data), size);
    print.size += size;
}

file_fingerprint fingerprint_file(const std::string& path) {
    file_fingerprint print;
    // A failed open returns the default value, exists false. The file is then read in 64 KiB
    // blocks until dos_read returns 0 or less.
    const int handle = dos_open(path, DOS_O_RDONLY, DOS_SH_DENY_WRITE);
    if (handle < 0) return print;
    print.exists = true;
    print.hash = fnv_offset;
    std::vector<uint8_t> buffer(1 << 16);
    long got;
    while ((got = dos_read(handle, buffer.data(), buffer.size())) > 0) {
        print.hash = fnv1a(print.hash, buffer.data(), size_t(got));
        print.size += uint64_t(got);
    }
    dos_close(handle);
    return print;
}

std::string fingerprint_text(const file_fingerprint& print) {
    if (!print.exists) return "missing";
    char text[48];
    // For example, size 1234 with hash 0xabc gives "1234:0000000000000abc", in lowercase hex as
    // parse_fingerprint expects.
    std::snprintf(text, sizeof text, "%" PRIu64 ":%016" PRIx64, print.size, print.hash);
    return text;
}

bool parse_fingerprint(const std::string& text, file_fingerprint* out) {
    if (text == "missing") {
        *out = file_fingerprint{};
        return true;
    }
    const size_t colon = text.find(':');
    // Accepts 1 to 20 characters before the colon and exactly 16 after it.
    if (colon == 0 || colon == std::string::npos || colon > 20 || text.size() != colon + 17) return false;
    file_fingerprint print{true, 0, 0};
    for (size_t i = 0; i < colon; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        print.size = print.size * 10 + uint64_t(text[i] - '0');
    }
    for (size_t i = colon + 1; i < text.size(); i++) {
        const char c = text[i];
        // Only lowercase hex digits are accepted, as fingerprint_text writes them.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        print.hash = print.hash << 4 | uint64_t(digit);
    }
    *out = print;
    return true;
}

file_fingerprint fingerprint_handle(int handle, uint64_t limit) {
    file_fingerprint print;
    print.exists = true;
    print.hash = fnv_offset;
    std::vector<uint8_t> buffer(1 << 16);
    // Stops at limit or at the first read returning 0 or less, so size is what was actually
    // hashed.
    while (print.size < limit) {
        const size_t want = size_t(std::min<uint64_t>(buffer.size(), limit - print.size));
        const long got = dos_read(handle, buffer.data(), want);
        if (got <= 0) break;
        print.hash = fnv1a(print.hash, buffer.data(), size_t(got));
        print.size += uint64_t(got);
    }
    // Seeks to offset 0 whatever the position was on entry.
    dos_seek(handle, 0, DOS_SEEK_SET);
    return print;
}

namespace {

std::map<std::string, file_fingerprint>& noted() {
    // A function-local static, so the map is built on first use.
    static std::map<std::string, file_fingerprint> prints;
    return prints;
}

// One key per file, whatever spelling named it ("..\\CTRL\\MAIN.CNF" from
// CTRL, a link to the directory, "/srv/bbs/CTRL/./MAIN.CNF"): the resolved
// host directory and the name in it.
std::string fingerprint_key(const std::string& path) {
    std::string host;
    // When the path cannot be resolved, the spelling itself is the key, so different spellings
    // then count as different files.
    if (!dos_host_path(path, &host)) return path;
    const size_t slash = host.find_last_of('/');
    // A bare name such as "MAIN.CNF" is keyed under the normalized current directory. A slash at
    // position 0, as in "/MAIN.CNF", keeps "/" as the directory.
    if (slash == std::string::npos) return normal_host_path(".") + "/" + host;
    const std::string dir = slash == 0 ? std::string("/") : normal_host_path(host.substr(0, slash));
    return (dir == "/" ? dir : dir + "/") + host.substr(slash + 1);
}

}  // namespace

void note_fingerprint(const std::string& path, const file_fingerprint& print) {
    // A later note for the same key replaces the earlier one.
    noted()[fingerprint_key(path)] = print;
}

bool noted_fingerprint(const std::string& path, file_fingerprint* out) {
    const auto it = noted().find(fingerprint_key(path));
    if (it == noted().end()) return false;
    *out = it->second;
    return true;
}

void forget_fingerprints() { noted().clear(); }
