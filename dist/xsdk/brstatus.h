// SPDX-License-Identifier: MIT
/* brstatus.h: publishing the per-node status word that lineward watches.
 *
 * The BBS keeps one 16-bit word per node in a shared-memory file (by default
 * /run/brindlemar/status.shm; lineward reads the variable
 * BRINDLE_STATUS_FILE). A watch address holds a segment in its high 16 bits
 * and an offset in its low 16 bits and names the little-endian word at byte
 * segment * 16 + offset of the file. Bit 15 set: the caller's carrier is
 * present; clear: the caller is gone and lineward ends the door.
 *
 * After each change, wake the waiters (brstatus_set_carrier does it): a
 * FUTEX_WAKE on the aligned 32-bit word that holds the status word, as a
 * shared futex. Put each node's word at an even address.
 *
 * Header only; Linux. */
#ifndef BRSTATUS_H
#define BRSTATUS_H

#include <fcntl.h>
#include <limits.h>
#include <linux/futex.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#define BRSTATUS_DEFAULT_FILE "/run/brindlemar/status.shm"

typedef struct {
    int fd;
    uint8_t *mem;
    size_t size;
} brstatus;

/* The watch address of node n in the usual layout: segment 0x0040,
 * offset 0x10 + 2 * n. */
static inline uint32_t brstatus_node_address(unsigned node) {
    return (0x0040u << 16) | (0x10u + 2u * node);
}

/* Byte offset of the word a watch address names. */
static inline size_t brstatus_offset(uint32_t address) {
    return (size_t)(address >> 16) * 16 + (address & 0xFFFFu);
}

/* Opens (creates, mode 0640) the status file and maps size bytes of it.
 * 0 on success, -1 with errno set. */
static inline int brstatus_open(brstatus *s, const char *path, size_t size) {
    s->fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    s->mem = NULL;
    s->size = size;
    if (s->fd < 0) return -1;
    if (ftruncate(s->fd, (off_t)size) != 0) goto fail;
    s->mem = (uint8_t *)mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, s->fd, 0);
    if (s->mem == MAP_FAILED) goto fail;
    return 0;
fail:
    close(s->fd);
    s->fd = -1;
    s->mem = NULL;
    return -1;
}

static inline void brstatus_close(brstatus *s) {
    if (s->mem != NULL) munmap(s->mem, s->size);
    if (s->fd >= 0) close(s->fd);
    s->mem = NULL;
    s->fd = -1;
}

/* Wakes every process waiting on the word at address. */
static inline void brstatus_wake(brstatus *s, uint32_t address) {
    uintptr_t word = (uintptr_t)(s->mem + brstatus_offset(address)) & ~(uintptr_t)3;
    syscall(SYS_futex, (uint32_t *)word, FUTEX_WAKE, INT_MAX, NULL, NULL, 0);
}

/* Sets (present != 0) or clears bit 15 of the word at address, then wakes
 * the waiters. 0, or -1 when the address lies outside the mapping. */
static inline int brstatus_set_carrier(brstatus *s, uint32_t address, int present) {
    size_t at = brstatus_offset(address);
    if (s->mem == NULL || at + 2 > s->size) return -1;
    volatile uint8_t *high = s->mem + at + 1; /* bit 15 lives in the high byte */
    if (present)
        *high = (uint8_t)(*high | 0x80);
    else
        *high = (uint8_t)(*high & 0x7F);
    brstatus_wake(s, address);
    return 0;
}

#endif /* BRSTATUS_H */
