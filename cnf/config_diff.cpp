#include "cnf/config_diff.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

std::string quoted(const char* field, size_t width) {
    return "\"" + std::string(field, strnlen(field, width)) + "\"";
}

std::string bit_list(uint32_t value, const bit_name* names) {
    std::string text;
    for (int b = 0; b < 32; ++b) {
        const uint32_t bit = 1u << b;
        if (!(value & bit)) continue;
        const bit_name* n = names;
        while (n->name && n->bit != bit) ++n;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", bit);
        if (!text.empty()) text += ' ';
        text += n->name ? n->name : hex;
    }
    return text.empty() ? "(none)" : text;
}

const char* const name_keys[] = {"name", "long_name", "id", "path", "ext", "cmd", "description"};

using field_pairs = std::vector<std::pair<std::string, std::string>>;

constexpr char KEY_END = '\x1F';
constexpr char FIELD_END = '\x1E';

field_pairs split_fields(const std::string& block) {
    field_pairs pairs;
    size_t at = 0;
    while (at < block.size()) {
        const size_t key_end = block.find(KEY_END, at);
        const size_t end = block.find(FIELD_END, key_end);
        pairs.emplace_back(block.substr(at, key_end - at), block.substr(key_end + 1, end - key_end - 1));
        at = end + 1;
    }
    return pairs;
}

// The value of a field of the record itself (not of a nested one).
bool field_value(const flat_record& r, const char* key, std::string* value) {
    const std::string& block = r.fields;
    const size_t length = std::strlen(key);
    size_t at = 0;
    while (at < block.size()) {
        const size_t key_end = block.find(KEY_END, at);
        const size_t end = block.find(FIELD_END, key_end);
        if (key_end - at == length && block.compare(at, length, key) == 0) {
            *value = block.substr(key_end + 1, end - key_end - 1);
            return true;
        }
        at = end + 1;
    }
    return false;
}

std::string unquoted(const std::string& value) {
    return value.size() >= 2 && value.front() == '"' ? value.substr(1, value.size() - 2) : value;
}

// Names a record by its code and name, and matches it by its code (or
// name when it has no code).
void name_record(flat_record* r, size_t place) {
    std::string code_value, name_value;
    const bool code = field_value(*r, "code", &code_value);
    // A record with a code is named by its name proper; one without by
    // whatever tells it apart (a path, an extension, a command line).
    bool name = false;
    for (const char* k : name_keys)
        if (!name && (!code || k == name_keys[0] || k == name_keys[1] || k == name_keys[2]))
            name = field_value(*r, k, &name_value);
    std::string label = code ? unquoted(code_value) : "";
    if (name && !unquoted(name_value).empty()) label += (label.empty() ? "" : " ") + unquoted(name_value);
    if (label.empty()) label = "#" + std::to_string(place);
    r->label = label;
    r->id = code ? "code " + unquoted(code_value) : name ? "name " + unquoted(name_value) : "#" + std::to_string(place);
}

class flat_walker : public field_walk {
public:
    explicit flat_walker(flat_image* out) : out_(out) {}

    void text(const char* key, char* field, size_t width, text_rule) override { put(key, quoted(field, width)); }
    void number(const char* key, uint8_t& v, uint32_t, uint32_t) override { put(key, std::to_string(v)); }
    void number(const char* key, uint16_t& v, uint32_t, uint32_t) override { put(key, std::to_string(v)); }
    void number(const char* key, uint32_t& v, uint32_t, uint32_t) override { put(key, std::to_string(v)); }
    void flags(const char* key, uint8_t& v, flag_rule rule) override { put(key, bit_list(v, rule.names)); }
    void flags(const char* key, uint16_t& v, flag_rule rule) override { put(key, bit_list(v, rule.names)); }
    void flags(const char* key, uint32_t& v, flag_rule rule) override { put(key, bit_list(v, rule.names)); }
    void index(const char* key, uint16_t& v, size_t, const char*, long) override { put(key, std::to_string(v)); }
    void reserved(size_t) override {}
    void object(const char* key, const std::function<void()>& fields) override {
        const size_t length = prefix_.size();
        enter(key);
        fields();
        prefix_.resize(length);
    }
    void fixed_array(const char* key, size_t n, const std::function<void(size_t)>& item) override {
        const size_t length = prefix_.size();
        enter(key);
        const size_t base = prefix_.size();
        for (size_t i = 0; i < n; ++i) {
            prefix_ += "[" + std::to_string(i) + "]";
            item(i);
            prefix_.resize(base);
        }
        prefix_.resize(length);
    }
    void list(const char* key, size_t count, size_t, const std::function<bool(size_t)>&,
              const std::function<void(size_t)>& item) override {
        if (record_) {  // a list inside a record: its entries are the record's fields
            fixed_array(key, count, item);
            return;
        }
        flat_list l;
        l.key = key;
        const std::string outer = prefix_;
        for (size_t i = 0; i < count; ++i) {
            flat_record r;
            record_ = &r;
            prefix_.clear();
            item(i);
            record_ = nullptr;
            name_record(&r, i);
            l.records.push_back(std::move(r));
        }
        prefix_ = outer;
        out_->lists.push_back(std::move(l));
    }
    void bytes_after_text(const char* key, char* field, size_t width) override {
        std::string hex;
        const size_t length = strnlen(field, width);
        for (size_t i = length + 1; i + 1 < width; ++i) {
            char pair[4];
            std::snprintf(pair, sizeof pair, "%02X", static_cast<uint8_t>(field[i]));
            hex += pair;
        }
        put(key, hex);
    }

private:
    void enter(const char* key) {
        if (!key) return;
        if (!prefix_.empty()) prefix_ += '.';
        prefix_ += key;
    }
    void put(const char* key, const std::string& value) {
        if (record_) {
            std::string& block = record_->fields;
            block += prefix_;
            if (key) {
                if (!prefix_.empty()) block += '.';
                block += key;
            }
            block += KEY_END;
            block += value;
            block += FIELD_END;
            return;
        }
        std::string k = prefix_;
        if (key) k += (k.empty() ? "" : ".") + std::string(key);
        out_->fields.emplace_back(std::move(k), value);
    }

    flat_image* out_;
    flat_record* record_ = nullptr;
    std::string prefix_;
};

void diff_fields(const field_pairs& before, const field_pairs& after, const std::string& where,
                 change_list* changes) {
    std::map<std::string, const std::string*> old_values;
    for (const auto& [k, v] : before) old_values[k] = &v;
    for (const auto& [k, v] : after) {
        auto it = old_values.find(k);
        if (it == old_values.end()) {
            changes->push_back(where + k + ": (new) " + v);
            continue;
        }
        if (*it->second != v) changes->push_back(where + k + ": " + *it->second + " -> " + v);
        old_values.erase(it);
    }
    for (const auto& [k, v] : before)
        if (old_values.count(k)) changes->push_back(where + k + ": " + v + " (gone)");
}

// The ids of a list's records, a repeated id numbered so that each is
// unique ("name X", "name X (2)").
std::vector<std::string> unique_ids(const flat_list& l) {
    std::map<std::string, int> seen;
    std::vector<std::string> ids;
    for (const flat_record& r : l.records) {
        const int n = ++seen[r.id];
        ids.push_back(n == 1 ? r.id : r.id + " (" + std::to_string(n) + ")");
    }
    return ids;
}

}  // namespace

void flatten(const std::function<void(field_walk&)>& walk, flat_image* out) {
    flat_walker w(out);
    walk(w);
}

change_list diff_images(const flat_image& old_image, const flat_image& new_image) {
    change_list changes;
    diff_fields(old_image.fields, new_image.fields, "", &changes);
    for (size_t li = 0; li < new_image.lists.size() && li < old_image.lists.size(); ++li) {
        const flat_list& before = old_image.lists[li];
        const flat_list& after = new_image.lists[li];
        const std::vector<std::string> old_ids = unique_ids(before), new_ids = unique_ids(after);
        std::map<std::string, size_t> old_at;
        for (size_t i = 0; i < old_ids.size(); ++i) old_at[old_ids[i]] = i;
        for (size_t i = 0; i < after.records.size(); ++i) {
            auto it = old_at.find(new_ids[i]);
            if (it == old_at.end()) {
                changes.push_back(after.key + ": added " + after.records[i].label);
                continue;
            }
            const std::string& old_fields = before.records[it->second].fields;
            if (old_fields != after.records[i].fields)
                diff_fields(split_fields(old_fields), split_fields(after.records[i].fields),
                            after.key + " " + after.records[i].label + ": ", &changes);
            old_at.erase(it);
        }
        for (size_t i = 0; i < before.records.size(); ++i)
            if (old_at.count(old_ids[i])) changes.push_back(before.key + ": removed " + before.records[i].label);
    }
    return changes;
}
