// SPDX-License-Identifier: MIT
// One walk over the fields of a configuration file, in file order, that
// export, import and check share: the walk of each file (config_walks.h)
// names every field once with its key, its width in the file and the rules
// the editors apply to it; a walker does the work (write JSON, read and check
// JSON).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "cnf/cnf_io.h"

// How the editors limit a text field.
enum text_kind : uint8_t {
    TEXT_PLAIN,          // anything that fits
    TEXT_UPPER,          // typed in upper case: no lower-case letters
    TEXT_CODE,           // internal code: not empty, upper case, passes code_valid
    TEXT_CODE_OR_EMPTY,  // an internal code or nothing
    TEXT_SECRET,         // a password: anything that fits, upper case; left out by --redact
};

struct text_rule {
    uint16_t max_length;  // characters the editors accept
    text_kind kind;
};

// The name of one bit of a flag word.
struct bit_name {
    uint32_t bit;
    const char* name;
};

// The value of an index field that names no record on purpose (a channel
// whose guru or action set was deleted).
inline constexpr uint16_t INDEX_NAMES_NONE = 0xFFFF;
// An index field that may name no record: INDEX_NAMES_NONE, or 0 while its
// list is empty (a channel made before any guru). Any other value past the
// end names none to the BBS as well, and is only warned about: older
// versions of bcon left such values.
inline constexpr long INDEX_MAY_NAME_NONE = -3;

// A table of bit names ends with {0, nullptr}.
struct flag_rule {
    const bit_name* names;
    uint32_t allowed;  // bits the editors can set or preserve; others are refused
};

class field_walk {
public:
    virtual ~field_walk() = default;

    // A fixed text field of `width` bytes in the file held in `field` (room
    // for at least width bytes). A null key stands for the current element
    // of an array of texts.
    virtual void text(const char* key, char* field, size_t width, text_rule rule) = 0;
    // Unsigned numbers of 1, 2 or 4 bytes with the range the editors allow.
    virtual void number(const char* key, uint8_t& value, uint32_t min, uint32_t max) = 0;
    virtual void number(const char* key, uint16_t& value, uint32_t min, uint32_t max) = 0;
    virtual void number(const char* key, uint32_t& value, uint32_t min, uint32_t max) = 0;
    // MAIN.CNF's time zone (a named zone or minutes east, see time_zones.h):
    // a number to every walker but those that show it to the sysop.
    virtual void time_zone(const char* key, uint16_t& value) { number(key, value, 0, 0xFFFF); }
    // A flag word of 1, 2 or 4 bytes, shown as the names of its set bits.
    virtual void flags(const char* key, uint8_t& value, flag_rule rule) = 0;
    virtual void flags(const char* key, uint16_t& value, flag_rule rule) = 0;
    virtual void flags(const char* key, uint32_t& value, flag_rule rule) = 0;
    // A reference by index to one of `count` records of the list `list_key`
    // (a list of the same file). `none` is a value that names no record and
    // is accepted, -1 when there is none, or INDEX_MAY_NAME_NONE.
    virtual void index(const char* key, uint16_t& value, size_t count, const char* list_key,
                       long none) = 0;
    // The place of an entry of a fixed array (0 to count-1), not stored in
    // the file: shown, so that a reader of the document sees which entry it
    // is (the security levels), and checked when given.
    virtual void label(const char*, size_t /*value*/, size_t /*count*/) {}
    // A reserved block: not shown, only counted for the offsets.
    virtual void reserved(size_t width) = 0;
    // A nested record with its own key.
    virtual void object(const char* key, const std::function<void()>& fields) = 0;
    // An array of exactly n elements in the file (no count before it).
    virtual void fixed_array(const char* key, size_t n, const std::function<void(size_t)>& item) = 0;
    // A counted list: the 16-bit count in the file, then the records.
    // `resize` makes the list n records long, keeping the first ones and
    // adding zero-filled records (false when memory ran out); `item` walks
    // record i.
    virtual void list(const char* key, size_t count, size_t limit,
                      const std::function<bool(size_t)>& resize,
                      const std::function<void(size_t)>& item) = 0;
    // Bytes the file holds after a text's NUL (only alternate paths keep
    // them): shown as hexadecimal digits when not all zero.
    virtual void bytes_after_text(const char* key, char* field, size_t width) = 0;
};

// Makes the list n records long: shorter by freeing it and starting again,
// longer by appending zero-filled records (limit: the most it may hold).
template <typename T>
bool resize_list(counted_list<T>& list, size_t n, size_t limit) {
    if (n < list.count) list_free(list);
    return list_grow(list, n, limit);
}

// A counted list whose records are walked by walk_record.
template <typename T, typename WalkRecord>
void walk_list(field_walk& w, const char* key, counted_list<T>& list, size_t limit,
               WalkRecord walk_record) {
    w.list(
        key, list.count, limit, [&](size_t n) { return resize_list(list, n, limit); },
        [&](size_t i) { walk_record(*list.items[i]); });
}
