// SPDX-License-Identifier: MIT
// A small stand-in for the BBS side of lineward: it creates the status file
// and publishes status words in it the way a BBS does, through a shared
// mapping of the file, waking the waiters on the word after each change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct fake_bbs {
    std::string path;
    int fd = -1;
    unsigned char* map = nullptr;
    size_t size = 0;
    // Wake lineward after each change (FUTEX_WAKE on the aligned 32-bit word).
    // false: a BBS that only stores the word.
    bool wake_waiters = true;

    fake_bbs() = default;
    fake_bbs(const fake_bbs&) = delete;
    fake_bbs& operator=(const fake_bbs&) = delete;
    ~fake_bbs();
};

// Creates (or replaces) the status file at path with size zero bytes and maps it.
bool fake_bbs_create(fake_bbs* bbs, const std::string& path, size_t size);

// Stores the whole little-endian word at the place watch_address names, then
// wakes the waiters when wake_waiters is set.
void fake_bbs_set_word(fake_bbs* bbs, uint32_t watch_address, uint16_t word);

// Sets or clears the carrier bit (bit 15) of that word, leaving the others.
void fake_bbs_set_carrier(fake_bbs* bbs, uint32_t watch_address, bool present);

// A watch address (segment:offset) for a byte offset below 1 MiB.
uint32_t fake_bbs_address(uint32_t segment, uint32_t offset);

// Wakes every waiter on the aligned 32-bit word that holds the word at
// watch_address; returns how many were woken (-1 on failure).
long fake_bbs_wake(fake_bbs* bbs, uint32_t watch_address);
