#include "textcfg/json_walkers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "textcfg/config_walks.h"
#include "textcfg/text_codec.h"

// ---- Problems --------------------------------------------------------------------

std::string problem_line(const problem& p) {
    std::string line = p.file + ": ";
    if (p.offset >= 0) {
        line += "offset " + std::to_string(p.offset);
        line += p.where.empty() ? ": " : " (" + p.where + "): ";
    } else if (!p.where.empty()) {
        line += p.where + ": ";
    }
    if (p.warning) line += "warning: ";
    return line + p.what;
}

bool any_error(const problem_list& problems) {
    return std::any_of(problems.begin(), problems.end(), [](const problem& p) { return !p.warning; });
}

namespace {

std::string hex_text(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// The names of the bits set in value: named bits by name, others as
// hexadecimal numbers, lowest bit first.
json bit_names(uint32_t value, const bit_name* names) {
    json list = json::array();
    for (int b = 0; b < 32; ++b) {
        uint32_t bit = 1u << b;
        if (!(value & bit)) continue;
        const bit_name* n = names;
        while (n->name && n->bit != bit) ++n;
        list.push_back(n->name ? std::string(n->name) : hex_text(bit));
    }
    return list;
}

uint32_t width_max(size_t width) {
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

}  // namespace

// ---- Writing JSON ------------------------------------------------------------------

void json_writer::put(const char* key, json value) {
    if (key)
        (*current_)[key] = std::move(value);
    else
        current_->push_back(std::move(value));
}

void json_writer::nest(const char* key, json container, const std::function<void()>& fill) {
    json* outer = current_;
    current_ = &container;
    fill();
    current_ = outer;
    put(key, std::move(container));
}

void json_writer::text(const char* key, char* field, size_t width, text_rule rule) {
    if (redact_ && rule.kind == TEXT_SECRET) return;
    put(key, field_to_utf8(field, width));
}

void json_writer::number(const char* key, uint8_t& value, uint32_t, uint32_t) { put(key, value); }
void json_writer::number(const char* key, uint16_t& value, uint32_t, uint32_t) { put(key, value); }
void json_writer::number(const char* key, uint32_t& value, uint32_t, uint32_t) { put(key, value); }

void json_writer::flags(const char* key, uint32_t& value, size_t, flag_rule rule) {
    json word = json::object();
    word["value"] = value;
    word["bits"] = bit_names(value, rule.names);
    put(key, std::move(word));
}

void json_writer::index(const char* key, uint16_t& value, size_t, const char*, long) {
    put(key, value);
}

void json_writer::object(const char* key, const std::function<void()>& fields) {
    nest(key, json::object(), fields);
}

void json_writer::fixed_array(const char* key, size_t n, const std::function<void(size_t)>& item) {
    nest(key, json::array(), [&] {
        for (size_t i = 0; i < n; ++i) item(i);
    });
}

void json_writer::list(const char* key, size_t count, size_t,
                       const std::function<bool(size_t)>&, const std::function<void(size_t)>& item) {
    nest(key, json::array(), [&] {
        for (size_t i = 0; i < count; ++i) {
            // Records are objects; walk_list's items open their own.
            json record = json::object();
            json* outer = current_;
            current_ = &record;
            item(i);
            current_ = outer;
            current_->push_back(std::move(record));
        }
    });
}

void json_writer::bytes_after_text(const char* key, char* field, size_t width) {
    // The reader ends the field at its last byte, so bytes up to width-2
    // can follow the text's NUL.
    size_t length = strnlen(field, width);
    size_t end = width - 1;
    while (end > length + 1 && field[end - 1] == '\0') --end;
    if (end <= length + 1) return;
    std::string digits;
    for (size_t i = length + 1; i < end; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<uint8_t>(field[i]));
        digits += pair;
    }
    put(key, digits);
}

// ---- Reading JSON ------------------------------------------------------------------

json_reader::json_reader(const json& root, const std::string& file, problem_list* problems,
                         bool offsets)
    : file_(file), problems_(problems), offsets_(offsets) {
    stack_.push_back({&root, "", {}});
    if (!root.is_object()) {
        report(nullptr, -1, "is not a JSON object");
        stack_.back().value = nullptr;
    }
}

void json_reader::finish() {
    check_unknown_keys();
}

std::string json_reader::place(const char* key) const {
    if (!key) return element_path_;
    const std::string& path = stack_.back().path;
    return path.empty() ? key : path + "." + key;
}

void json_reader::report(const char* key, long offset, const std::string& what) {
    problem p;
    p.file = file_;
    p.offset = offsets_ ? offset : -1;
    p.where = place(key);
    p.what = what;
    problems_->push_back(std::move(p));
}

const json* json_reader::find(const char* key, bool optional) {
    if (!key) return element_;
    level& l = stack_.back();
    if (!l.value) return nullptr;
    l.keys.push_back(key);
    auto it = l.value->find(key);
    if (it == l.value->end()) {
        if (!optional) report(key, offset_, "missing");
        return nullptr;
    }
    return &*it;
}

void json_reader::check_unknown_keys() {
    const level& l = stack_.back();
    if (!l.value || !l.value->is_object()) return;
    for (auto it = l.value->begin(); it != l.value->end(); ++it) {
        const std::string& key = it.key();
        if (std::any_of(l.keys.begin(), l.keys.end(), [&](const char* k) { return key == k; }))
            continue;
        problem p;
        p.file = file_;
        p.where = l.path.empty() ? it.key() : l.path + "." + it.key();
        p.what = "unknown key (no such field)";
        problems_->push_back(std::move(p));
    }
}

void json_reader::text(const char* key, char* field, size_t width, text_rule rule) {
    const long at = offset_;
    offset_ += static_cast<long>(width);
    const json* v = find(key, rule.kind == TEXT_SECRET);
    if (!v) return;
    if (!v->is_string()) {
        report(key, at, "must be a text in double quotes");
        return;
    }
    std::string bytes, why;
    if (!utf8_to_cp437(v->get_ref<const std::string&>(), &bytes, &why)) {
        report(key, at, why);
        return;
    }
    const size_t room = rule.max_length < width ? rule.max_length : width;
    if (bytes.size() > room) {
        report(key, at, std::to_string(bytes.size()) + " characters; at most " +
                            std::to_string(room) + " fit");
        return;
    }
    const bool upper = rule.kind != TEXT_PLAIN;
    if (upper && std::any_of(bytes.begin(), bytes.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        report(key, at, "must be in upper case, as bcon stores it");
        return;
    }
    const bool code = rule.kind == TEXT_CODE || (rule.kind == TEXT_CODE_OR_EMPTY && !bytes.empty());
    if (code && !code_valid(bytes.c_str())) {
        report(key, at, bytes.empty() ? "an internal code cannot be empty"
                                      : "not a valid internal code (no blanks or \\/.|<>*?+[]:=\";,)");
        return;
    }
    std::memset(field, 0, width);
    std::memcpy(field, bytes.data(), bytes.size());
}

bool json_reader::whole_number(const char* key, const json& v, uint32_t max, uint32_t* out) {
    const long at = offset_;
    if (!v.is_number_integer()) {
        report(key, at, "must be a whole number");
        return false;
    }
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        report(key, at, "must not be negative");
        return false;
    }
    uint64_t n = v.get<uint64_t>();
    if (n > max) {
        report(key, at, std::to_string(n) + " is too large (at most " + std::to_string(max) + ")");
        return false;
    }
    *out = static_cast<uint32_t>(n);
    return true;
}

bool json_reader::number_in_range(const char* key, uint32_t min, uint32_t max, size_t width,
                                  uint32_t* out) {
    const long at = offset_;
    const json* v = find(key);
    bool ok = false;
    if (v && whole_number(key, *v, width_max(width), out)) {
        if (*out < min || *out > max)
            report(key, at, std::to_string(*out) + " is out of range (" + std::to_string(min) +
                                " to " + std::to_string(max) + ")");
        else
            ok = true;
    }
    offset_ += static_cast<long>(width);
    return ok;
}

void json_reader::number(const char* key, uint8_t& value, uint32_t min, uint32_t max) {
    uint32_t n = 0;
    if (number_in_range(key, min, max, 1, &n)) value = static_cast<uint8_t>(n);
}

void json_reader::number(const char* key, uint16_t& value, uint32_t min, uint32_t max) {
    uint32_t n = 0;
    if (number_in_range(key, min, max, 2, &n)) value = static_cast<uint16_t>(n);
}

void json_reader::number(const char* key, uint32_t& value, uint32_t min, uint32_t max) {
    uint32_t n = 0;
    if (number_in_range(key, min, max, 4, &n)) value = n;
}

namespace {

// The bit a name in a "bits" list stands for: a name of the table or a
// hexadecimal number of one or more bits. False when it is neither.
bool bit_of_name(const std::string& text, const bit_name* names, uint32_t* bits) {
    for (const bit_name* n = names; n->name; ++n)
        if (text == n->name) {
            *bits = n->bit;
            return true;
        }
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    uint32_t value = 0;
    for (size_t i = 2; i < text.size(); ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    *bits = value;
    return true;
}

}  // namespace

void json_reader::flags(const char* key, uint32_t& value, size_t width, flag_rule rule) {
    const long at = offset_;
    offset_ += static_cast<long>(width);
    const json* v = find(key);
    if (!v) return;
    if (!v->is_object()) {
        report(key, at, "must be an object with \"value\" and/or \"bits\"");
        return;
    }
    bool ok = true;
    bool have_value = false, have_bits = false;
    uint32_t from_value = 0, from_bits = 0;
    for (auto it = v->begin(); it != v->end(); ++it) {
        if (it.key() == "value") {
            have_value = whole_number(key, *it, width_max(width), &from_value);
            ok = ok && have_value;
        } else if (it.key() == "bits") {
            have_bits = it->is_array();
            if (!have_bits) {
                report(key, at, "\"bits\" must be a list of bit names");
                ok = false;
                continue;
            }
            for (const json& name : *it) {
                uint32_t bit = 0;
                if (!name.is_string() || !bit_of_name(name.get<std::string>(), rule.names, &bit)) {
                    report(key, at, "unknown bit name " + name.dump());
                    ok = false;
                }
                from_bits |= bit;
            }
        } else {
            report(key, at, "unknown key \"" + it.key() + "\" (only \"value\" and \"bits\")");
            ok = false;
        }
    }
    if (!ok) return;
    if (!have_value && !have_bits) {
        report(key, at, "needs \"value\" or \"bits\"");
        return;
    }
    if (have_value && have_bits && from_value != from_bits) {
        report(key, at, "\"value\" " + hex_text(from_value) + " and \"bits\" " +
                            hex_text(from_bits) + " disagree (give one, or both alike)");
        return;
    }
    uint32_t bits = have_value ? from_value : from_bits;
    if (bits > width_max(width)) {
        report(key, at, "bits beyond the field's " + std::to_string(8 * width) + " bits");
        return;
    }
    if (bits & ~rule.allowed) {
        report(key, at, "bits " + hex_text(bits & ~rule.allowed) + " are not used here");
        return;
    }
    value = bits;
}

void json_reader::index(const char* key, uint16_t& value, size_t count, const char* list_key,
                        long none) {
    const long at = offset_;
    uint32_t n = 0;
    if (!number_in_range(key, 0, 0xFFFF, 2, &n)) return;
    if (n >= count && static_cast<long>(n) != none) {
        report(key, at, std::to_string(n) + " names no record of " + list_key + " (" +
                            std::to_string(count) + " there)");
        return;
    }
    value = static_cast<uint16_t>(n);
}

void json_reader::object(const char* key, const std::function<void()>& fields) {
    const json* v = find(key);
    if (!v) return;
    if (!v->is_object()) {
        report(key, offset_, "must be an object { ... }");
        return;
    }
    stack_.push_back({v, place(key), {}});
    const json* outer_element = element_;
    element_ = nullptr;
    fields();
    element_ = outer_element;
    check_unknown_keys();
    stack_.pop_back();
}

void json_reader::fixed_array(const char* key, size_t n, const std::function<void(size_t)>& item) {
    const json* v = find(key);
    if (!v) return;
    if (!v->is_array() || v->size() != n) {
        report(key, offset_, "must be a list of exactly " + std::to_string(n) + " entries");
        return;
    }
    const std::string path = place(key);
    stack_.push_back({v, path, {}});
    for (size_t i = 0; i < n; ++i) {
        element_ = &(*v)[i];
        element_path_ = path + "[" + std::to_string(i) + "]";
        item(i);
    }
    element_ = nullptr;
    stack_.pop_back();
}

void json_reader::list(const char* key, size_t, size_t limit,
                       const std::function<bool(size_t)>& resize,
                       const std::function<void(size_t)>& item) {
    const long at = offset_;
    offset_ += 2;
    const json* v = find(key);
    if (!v) return;
    if (!v->is_array()) {
        report(key, at, "must be a list [ ... ]");
        return;
    }
    if (v->size() > limit) {
        report(key, at, std::to_string(v->size()) + " records; at most " + std::to_string(limit));
        return;
    }
    if (!resize(v->size())) {
        report(key, at, "out of memory");
        return;
    }
    const std::string path = place(key);
    stack_.push_back({v, path, {}});
    for (size_t i = 0; i < v->size(); ++i) {
        const json& record = (*v)[i];
        const std::string record_path = path + "[" + std::to_string(i) + "]";
        if (!record.is_object()) {
            element_path_ = record_path;
            report(nullptr, offset_, "must be an object { ... }");
            continue;
        }
        stack_.push_back({&record, record_path, {}});
        item(i);
        check_unknown_keys();
        stack_.pop_back();
    }
    stack_.pop_back();
}

void json_reader::bytes_after_text(const char* key, char* field, size_t width) {
    const json* v = find(key, true);
    if (!v) return;
    const long at = offset_ - static_cast<long>(width);
    const std::string* digits = v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
    size_t length = strnlen(field, width);
    size_t room = width - 2 > length ? width - 2 - length : 0;
    if (!digits || digits->size() % 2 != 0 ||
        digits->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        report(key, at, "must be pairs of hexadecimal digits");
        return;
    }
    if (digits->size() / 2 > room) {
        report(key, at, "holds more bytes than the field has after the text");
        return;
    }
    if (length > 0 && length < width - 1 && field[length - 1] != '\\') {
        report(key, at, "needs a path that ends in a backslash");
        return;
    }
    for (size_t i = 0; i < digits->size() / 2; ++i)
        field[length + 1 + i] = static_cast<char>(std::stoul(digits->substr(2 * i, 2), nullptr, 16));
}
