// SPDX-License-Identifier: MIT
// Fills configuration images with random values that bcon's editors could
// have stored, through the same walks that export and import use.
#pragma once

#include <cstring>
#include <random>
#include <string>

#include "cnf/config_walks.h"

class random_walk : public field_walk {
public:
    // The seed makes a run repeatable: the same seed fills the same values. max_list caps the
    // records any list gets, below the walk's own limit.
    explicit random_walk(unsigned seed, size_t max_list = 3) : rng_(seed), max_list_(max_list) {}

    void text(const char*, char* field, size_t width, text_rule rule) override {
        std::memset(field, 0, width);
        // Room is the smaller of the rule's length and the field's width. For example, max_length
        // 8 in a 10-byte field gives 8. The memset leaves every byte past the chosen length NUL.
        size_t room = rule.max_length < width ? rule.max_length : width;
        // A code always gets at least one character. A code-or-empty field is a code half the time
        // and otherwise stays empty.
        bool code = rule.kind == TEXT_CODE || (rule.kind == TEXT_CODE_OR_EMPTY && chance(2));
        size_t length = code ? between(1, room) : between(0, room);
        if (rule.kind == TEXT_CODE_OR_EMPTY && !code) length = 0;
        for (size_t i = 0; i < length; ++i) field[i] = static_cast<char>(pick_char(rule.kind));
    }
    void number(const char*, uint8_t& v, uint32_t min, uint32_t max) override {
        v = static_cast<uint8_t>(in_range(min, max));
    }
    void number(const char*, uint16_t& v, uint32_t min, uint32_t max) override {
        v = static_cast<uint16_t>(in_range(min, max));
    }
    void number(const char*, uint32_t& v, uint32_t min, uint32_t max) override { v = in_range(min, max); }
    void flags(const char*, uint8_t& v, flag_rule rule) override {
        // Masking with the allowed bits gives any subset of them and never a bit outside the rule.
        v = static_cast<uint8_t>(rng_() & rule.allowed);
    }
    void flags(const char*, uint16_t& v, flag_rule rule) override {
        v = static_cast<uint16_t>(rng_() & rule.allowed);
    }
    void flags(const char*, uint32_t& v, flag_rule rule) override {
        v = static_cast<uint32_t>(rng_()) & rule.allowed;
    }
    void index(const char*, uint16_t& v, size_t count, const char*, long none) override {
        // With no records to point at, the index takes the rule's none value, or 0 when that is
        // negative.
        v = count ? static_cast<uint16_t>(between(0, count - 1)) : static_cast<uint16_t>(none < 0 ? 0 : none);
    }
    void reserved(size_t) override {}
    void object(const char*, const std::function<void()>& fields) override { fields(); }
    void fixed_array(const char*, size_t n, const std::function<void(size_t)>& item) override {
        for (size_t i = 0; i < n; ++i) item(i);
    }
    void list(const char*, size_t, size_t limit, const std::function<bool(size_t)>& resize,
              const std::function<void(size_t)>& item) override {
        // For example, limit 100 with max_list 3 gives 0 to 3 records. A refused resize leaves the
        // list without items.
        size_t n = between(0, std::min(limit, max_list_));
        if (!resize(n)) return;
        for (size_t i = 0; i < n; ++i) item(i);
    }
    void bytes_after_text(const char*, char* field, size_t width) override {
        size_t length = strnlen(field, width);
        // This happens one time in four, and only when the field has room past the text for a
        // separator, a NUL and at least one byte.
        if (!chance(4) || length + 3 > width) return;
        // A non-empty text not already ending in a backslash gets one appended first, which needs
        // one more byte of room.
        if (length > 0 && field[length - 1] != '\\') {
            if (length + 4 > width) return;
            field[length++] = '\\';
        }
        // Example: width 10 and text "ABC" become "ABC\". Place 4 is skipped, and 1 to 4 random
        // bytes fill places 5 to 8. The field's last byte is never written.
        size_t tail = between(1, width - 2 - length);
        for (size_t i = 0; i < tail; ++i) field[length + 1 + i] = static_cast<char>(between(0, 255));
    }

    size_t between(size_t lo, size_t hi) { return lo + rng_() % (hi - lo + 1); }
    bool chance(unsigned one_in) { return rng_() % one_in == 0; }
    uint32_t in_range(uint32_t min, uint32_t max) {
        // Mostly small values, sometimes the ends of the range.
        switch (rng_() % 4) {
        case 0: return min;
        case 1: return max;
        // The 64-bit arithmetic keeps max - min + 1 from wrapping when the range is the whole of
        // uint32_t.
        default: return min + static_cast<uint32_t>(rng_() % (uint64_t(max) - min + 1));
        }
    }

private:
    int pick_char(text_kind kind) {
        static const char upper_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_!#$%&'()@^{}~\\:.";
        static const char code_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_!#$%&'()@^{}~";
        // Codes draw from a set without blanks, backslashes, colons and dots, and other non-plain
        // kinds use the wider upper-case set. sizeof - 1 leaves out each string's terminating NUL.
        if (kind == TEXT_CODE || kind == TEXT_CODE_OR_EMPTY)
            return code_chars[rng_() % (sizeof code_chars - 1)];
        if (kind != TEXT_PLAIN) return upper_chars[rng_() % (sizeof upper_chars - 1)];
        // Plain texts: any byte but NUL, the PC's letters and Ctrl-A codes included.
        return static_cast<int>(between(1, 255));
    }

    std::mt19937 rng_;
    size_t max_list_;
};
