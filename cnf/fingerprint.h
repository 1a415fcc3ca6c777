// SPDX-License-Identifier: MIT
#pragma once
// What a program remembers of a configuration file it read, to tell later
// whether another program has changed the file since: whether it existed, its
// size and a 64-bit hash of its contents. Two readings of the same bytes give
// the same fingerprint whatever the files' times say.
#include <cstdint>
#include <string>

struct file_fingerprint {
    bool exists = false;
    uint64_t size = 0;
    uint64_t hash = 0;  // FNV-1a over the contents
};

bool operator==(const file_fingerprint& a, const file_fingerprint& b);

// Reads the file (a DOS path, through the path layer) under a shared lock
// and fingerprints it. A file that cannot be opened counts as missing.
file_fingerprint fingerprint_file(const std::string& path);

// Fingerprint of bytes already in memory (what a reader has just read).
file_fingerprint fingerprint_bytes(const void* data, size_t size);
// The same built piece by piece: start with fingerprint_bytes(nullptr, 0),
// then add each piece in order.
void fingerprint_add(file_fingerprint& print, const void* data, size_t size);

// "size:hash" with the hash in 16 hexadecimal digits, or "missing"; the form
// that bcon-text keeps in an exported document. parse_fingerprint returns
// false on any other text.
std::string fingerprint_text(const file_fingerprint& print);
bool parse_fingerprint(const std::string& text, file_fingerprint* out);

// Fingerprint of what an open handle holds from its current position up to
// limit bytes on; the position is put back to the start of the file.
file_fingerprint fingerprint_handle(int handle, uint64_t limit);

// The fingerprints of the configuration files this program has read or
// written, the latest of each file, by path (spellings of one file count as
// one). The readers and writers note them; a program that is about to
// replace a file compares what it noted with the file on disk now.
void note_fingerprint(const std::string& path, const file_fingerprint& print);
// False when nothing was noted for the path.
bool noted_fingerprint(const std::string& path, file_fingerprint* out);
void forget_fingerprints();
