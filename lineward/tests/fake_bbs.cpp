// SPDX-License-Identifier: MIT
#include "lineward/tests/fake_bbs.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>

#include "lineward/lineward.h"

// Releases only what fake_bbs_create set up, so a default-built object with a null map and fd -1
// releases nothing.
fake_bbs::~fake_bbs()
{
    if (map != nullptr) munmap(map, size);
    if (fd >= 0) close(fd);
}

// On failure it returns false, closes the descriptor and leaves bbs untouched; on success bbs owns
// the descriptor and the mapping until its destructor runs.
bool fake_bbs_create(fake_bbs* bbs, const std::string& path, size_t size)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // O_TRUNC empties the file first, so after growing it every byte reads as zero.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return false;
    }
    // A shared mapping makes each store reach the file, where other mappings of it see the store.
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return false;
    }
    bbs->path = path;
    bbs->fd = fd;
    bbs->map = static_cast<unsigned char*>(map);
    bbs->size = size;
    return true;
}

void fake_bbs_set_word(fake_bbs* bbs, uint32_t watch_address, uint16_t word)
{
    uint64_t at = watch_linear_address(watch_address);
    // Both bytes must lie inside the mapping; otherwise the call does nothing.
    if (bbs->map == nullptr || at + 2 > bbs->size) return;
    // Low byte first, then the high byte that holds the carrier bit.
    std::atomic_ref<unsigned char>(bbs->map[at]).store(static_cast<unsigned char>(word & 0xFF));
    std::atomic_ref<unsigned char>(bbs->map[at + 1]).store(static_cast<unsigned char>(word >> 8));
    // The wake comes after both stores, so a woken waiter reads the whole new word.
    if (bbs->wake_waiters) fake_bbs_wake(bbs, watch_address);
}

long fake_bbs_wake(fake_bbs* bbs, uint32_t watch_address)
{
    uint64_t at = watch_linear_address(watch_address);
    if (bbs->map == nullptr || at + 2 > bbs->size) return -1;
    // As a BBS does it: the naturally aligned 32-bit word that holds the
    // status word, in the BBS's own shared mapping, no private flag.
    auto* word = reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(bbs->map + at) & ~uintptr_t{3});
    return syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void fake_bbs_set_carrier(fake_bbs* bbs, uint32_t watch_address, bool present)
{
    uint64_t at = watch_linear_address(watch_address);
    if (bbs->map == nullptr || at + 2 > bbs->size) return;
    // The current word is rebuilt from its two bytes, so only bit 15 changes.
    uint16_t word = static_cast<uint16_t>(bbs->map[at] | (bbs->map[at + 1] << 8));
    word = present ? static_cast<uint16_t>(word | STATUS_CARRIER) : static_cast<uint16_t>(word & ~STATUS_CARRIER);
    fake_bbs_set_word(bbs, watch_address, word);
}

uint32_t fake_bbs_address(uint32_t segment, uint32_t offset)
{
    // Segment goes into the high 16 bits and offset into the low 16, so 0x0040:0x0010 gives
    // 0x00400010.
    return (segment << 16) | (offset & 0xFFFFu);
}
