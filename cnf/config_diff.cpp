// SPDX-License-Identifier: MIT
#include "cnf/config_diff.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "cnf/cnf_globals.h"
#include "cnf/time_zones.h"

namespace {

// A flag word's value starts with this mark, so that its changes are shown
// bit by bit.
constexpr char FLAG_MARK = '\x02';
// A password's value starts with this mark: compared, never shown.
constexpr char SECRET_MARK = '\x03';

// The text runs up to its first NUL or the full width, whichever comes first, so a field filled to
// the end without a terminator is still read within its bounds; the quotes make an empty text show
// as "" rather than as nothing.
std::string quoted(const char* field, size_t width) {
    return "\"" + std::string(field, strnlen(field, width)) + "\"";
}

// Each set bit is named from the table, which must end with an entry whose name is null; a set bit
// missing from the table is shown by its hex value. For example, 0x5 with only bit 0x1 named A
// gives the mark followed by "A 0x4". A zero word gives the mark alone, which shown() prints as
// "(none)".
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
    return FLAG_MARK + text;
}

// A value as the sysop reads it.
std::string shown(const std::string& value) {
    // The secret test comes first, so a password's text is never returned; a flag word loses its
    // mark, and any other value comes back as it is.
    if (!value.empty() && value[0] == SECRET_MARK) return "(not shown)";
    if (value.empty() || value[0] != FLAG_MARK) return value;
    return value.size() == 1 ? "(none)" : value.substr(1);
}

// Starts at 1 to step over the flag mark, then cuts the rest at each blank; a lone mark gives an
// empty set.
std::set<std::string> bit_names(const std::string& value) {
    std::set<std::string> names;
    size_t at = 1;
    while (at < value.size()) {
        size_t end = value.find(' ', at);
        if (end == std::string::npos) end = value.size();
        names.insert(value.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// "+SET -CLEARED": the bits of a flag word that changed, in bit order.
std::string changed_bits(const std::string& before, const std::string& after) {
    // Both sides become sets so each name can be looked up in the other side, but the loops below
    // walk the value texts themselves, which keeps the output in bit order.
    const std::set<std::string> old_bits = bit_names(before), new_bits = bit_names(after);
    std::string text;
    const auto add = [&](const std::string& value, const std::set<std::string>& other, char sign) {
        size_t at = 1;
        while (at < value.size()) {
            size_t end = value.find(' ', at);
            if (end == std::string::npos) end = value.size();
            const std::string name = value.substr(at, end - at);
            if (!other.count(name)) text += (text.empty() ? "" : " ") + std::string(1, sign) + name;
            at = end + 1;
        }
    };
    // Added bits come first, then cleared ones: before "A B" and after "B C" give "+C -A".
    add(after, old_bits, '+');
    add(before, new_bits, '-');
    return text;
}

std::string change_text(const std::string& before, const std::string& after) {
    // Only the old value's mark is tested, so both sides stay hidden whenever the field held a
    // password before.
    if (!before.empty() && before[0] == SECRET_MARK) return "changed (not shown)";
    // The bit form is used only when both sides are flag words; any other pair is shown whole as
    // "old -> new".
    if (!before.empty() && before[0] == FLAG_MARK && !after.empty() && after[0] == FLAG_MARK)
        return changed_bits(before, after);
    return before + " -> " + after;
}

// The keys tried in turn for a record's name; when the record has a code, only the first three are
// tried.
const char* const name_keys[] = {"name", "long_name", "id", "path", "ext", "cmd", "description"};

using field_pairs = std::vector<std::pair<std::string, std::string>>;

// The ASCII unit and record separators, which end each key and each value in a record's field
// block.
constexpr char KEY_END = '\x1F';
constexpr char FIELD_END = '\x1E';

// Takes a record's block apart again into key and value pairs, in the order put() wrote them, so
// that diff_fields compares them like top-level fields.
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
        // A nested field's key carries its prefix, as in "obj.name", so requiring the whole key to
        // have the same length keeps it from matching "name".
        if (key_end - at == length && block.compare(at, length, key) == 0) {
            *value = block.substr(key_end + 1, end - key_end - 1);
            return true;
        }
        at = end + 1;
    }
    return false;
}

std::string unquoted(const std::string& value) {
    // Drops the quotes that quoted() put around a text: "\"GENERAL\"" becomes GENERAL. Numbers and
    // other values with no leading quote pass through as they are.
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
    // The first key found wins, so a record without a code that has both a name and a path is
    // named by its name.
    for (const char* k : name_keys)
        if (!name && (!code || k == name_keys[0] || k == name_keys[1] || k == name_keys[2]))
            name = field_value(*r, k, &name_value);
    // With code "GENERAL" and name "General Talk", the label is "GENERAL General Talk" and the id
    // is "code GENERAL"; with no code and only a path, both come from the path; with neither,
    // record 3 is "#3" in both.
    std::string label = code ? unquoted(code_value) : "";
    if (name && !unquoted(name_value).empty()) label += (label.empty() ? "" : " ") + unquoted(name_value);
    if (label.empty()) label = "#" + std::to_string(place);
    r->label = label;
    // The "code " and "name " prefixes keep a code from matching a name with the same text.
    r->id = code ? "code " + unquoted(code_value) : name ? "name " + unquoted(name_value) : "#" + std::to_string(place);
}

// Turns one walk of an image into a flat_image. Fields outside any list go to out's pairs under
// dotted keys, and each record of a top-level list becomes a flat_record whose keys start fresh at
// the record. prefix_ holds the path of objects and array places entered so far and is cut back to
// its earlier length when each one is left.
class flat_walker : public field_walk {
public:
    explicit flat_walker(flat_image* out) : out_(out) {}

    void text(const char* key, char* field, size_t width, text_rule rule) override {
        // A password keeps its quoted text behind the secret mark, so two images can still be
        // compared for equality, while shown() and change_text() never print it.
        put(key, rule.kind == TEXT_SECRET ? SECRET_MARK + quoted(field, width) : quoted(field, width));
    }
    // Numbers are kept as decimal text; the two range arguments are not used here.
    void number(const char* key, uint8_t& v, uint32_t, uint32_t) override { put(key, std::to_string(v)); }
    void number(const char* key, uint16_t& v, uint32_t, uint32_t) override { put(key, std::to_string(v)); }
    void number(const char* key, uint32_t& v, uint32_t, uint32_t) override { put(key, std::to_string(v)); }
    void flags(const char* key, uint8_t& v, flag_rule rule) override { put(key, bit_list(v, rule.names)); }
    void flags(const char* key, uint16_t& v, flag_rule rule) override { put(key, bit_list(v, rule.names)); }
    void flags(const char* key, uint32_t& v, flag_rule rule) override { put(key, bit_list(v, rule.names)); }
    // The zone is stored as time_zone_text gives it, so a change shows the zone's text and not its
    // number.
    void time_zone(const char* key, uint16_t& v) override { put(key, time_zone_text(v)); }
    void index(const char* key, uint16_t& v, size_t, const char*, long) override { put(key, std::to_string(v)); }
    // Reserved space adds no field, so it can never show as a change.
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
        // Each element's place is appended after the array's key and cut off again afterwards:
        // inside object "a", field "x" of element 2 of array "b" gets the key "a.b[2].x".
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
        // Only a top-level list becomes records; a list met while a record is being filled is
        // flattened like a fixed array into that record's keys.
        if (record_) {  // a list inside a record: its entries are the record's fields
            fixed_array(key, count, item);
            return;
        }
        flat_list l;
        l.key = key;
        // prefix_ is cleared for each record, so a record's keys do not carry the list's path; the
        // outer path is restored after the last record.
        const std::string outer = prefix_;
        for (size_t i = 0; i < count; ++i) {
            flat_record r;
            // record_ points at the local r only while its item runs, so put() writes into r; it
            // is reset before r is moved into the list.
            record_ = &r;
            prefix_.clear();
            item(i);
            record_ = nullptr;
            // Naming comes after the item has run, because name_record reads the fields just
            // written.
            name_record(&r, i);
            l.records.push_back(std::move(r));
        }
        prefix_ = outer;
        out_->lists.push_back(std::move(l));
    }
    void bytes_after_text(const char* key, char* field, size_t width) override {
        std::string hex;
        const size_t length = strnlen(field, width);
        // Hex of the bytes that follow the text's terminator, stopping before the last byte of the
        // field: width 8 holding "AB" gives bytes 3 to 6, eight hex digits. Changes behind the
        // terminator thus show in a diff.
        for (size_t i = length + 1; i + 1 < width; ++i) {
            char pair[4];
            std::snprintf(pair, sizeof pair, "%02X", static_cast<uint8_t>(field[i]));
            hex += pair;
        }
        put(key, hex);
    }

private:
    void enter(const char* key) {
        // A null key adds no level, so the fields of an unnamed object or array go under the
        // current path.
        if (!key) return;
        if (!prefix_.empty()) prefix_ += '.';
        prefix_ += key;
    }
    void put(const char* key, const std::string& value) {
        // Inside a record the field is appended to its block; outside one it becomes a top-level
        // pair.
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

// Matches fields by key, not by place. New and changed fields come out in after's order, then gone
// fields in before's order. Each matched key is erased from old_values, so the keys left over are
// exactly those that after lacks.
void diff_fields(const field_pairs& before, const field_pairs& after, const std::string& where,
                 change_list* changes) {
    std::map<std::string, const std::string*> old_values;
    for (const auto& [k, v] : before) old_values[k] = &v;
    for (const auto& [k, v] : after) {
        auto it = old_values.find(k);
        if (it == old_values.end()) {
            changes->push_back(where + k + ": (new) " + shown(v));
            continue;
        }
        if (*it->second != v) changes->push_back(where + k + ": " + change_text(*it->second, v));
        old_values.erase(it);
    }
    for (const auto& [k, v] : before)
        if (old_values.count(k)) changes->push_back(where + k + ": " + shown(v) + " (gone)");
}

// The ids of a list's records, a repeated id numbered so that each is
// unique ("name X", "name X (2)").
std::vector<std::string> unique_ids(const flat_list& l) {
    // Counts each id as it is met: the first keeps its id and later ones get "(2)", "(3)". When
    // both images hold the same duplicates, they are then paired in their order of appearance.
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
    // The walker writes into out directly and keeps no state beyond this one walk.
    flat_walker w(out);
    walk(w);
}

change_list diff_images(const flat_image& old_image, const flat_image& new_image) {
    change_list changes;
    diff_fields(old_image.fields, new_image.fields, "", &changes);
    // Lists are paired by their position in the two images, and only as many as both have are
    // compared.
    for (size_t li = 0; li < new_image.lists.size() && li < old_image.lists.size(); ++li) {
        const flat_list& before = old_image.lists[li];
        const flat_list& after = new_image.lists[li];
        const std::vector<std::string> old_ids = unique_ids(before), new_ids = unique_ids(after);
        std::map<std::string, size_t> old_at;
        // Each matched id is erased below, so the ids left in old_at afterwards are the removed
        // records.
        for (size_t i = 0; i < old_ids.size(); ++i) old_at[old_ids[i]] = i;
        for (size_t i = 0; i < after.records.size(); ++i) {
            auto it = old_at.find(new_ids[i]);
            if (it == old_at.end()) {
                changes.push_back(after.key + ": added " + after.records[i].label);
                continue;
            }
            const std::string& old_fields = before.records[it->second].fields;
            // Blocks are compared whole first and split only when they differ, so an unchanged
            // record costs a single string compare.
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

// ---- Whole files ------------------------------------------------------------------

const char* const cnf_kind_names[CNF_KINDS] = {"MAIN.CNF", "MSGS.CNF", "FILE.CNF", "XTRN.CNF", "CHAT.CNF", "NODE.CNF"};

bool cnf_kind_of(const std::string& file_name, cnf_kind* kind) {
    std::string upper;
    // Only ASCII letters are raised to upper case, so "main.cnb" becomes "MAIN.CNB".
    for (char c : file_name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // A backup name maps to its file, "MAIN.CNB" to "MAIN.CNF"; the test needs exactly eight
    // characters with the extension at 4, the shape of every name in cnf_kind_names.
    if (upper.size() == 8 && upper.compare(4, 4, ".CNB") == 0) upper.replace(4, 4, ".CNF");
    for (int k = 0; k < CNF_KINDS; ++k)
        if (upper == cnf_kind_names[k]) {
            *kind = static_cast<cnf_kind>(k);
            return true;
        }
    return false;
}

namespace {

// Empty texts handed to the reader in place of its usual messages.
const reader_messages quiet_messages = {"", "", "", "", ""};

// Removes CR and BEL, turns line ends into blanks, folds runs of blanks into one and trims both
// ends: "Bad\r\n  value\n" becomes "Bad value".
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r' || c == '\a') continue;
        if (c == '\n') c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Reads the bytes into `global` (the program's own image waits meanwhile)
// with its reader and flattens what was read.
template <typename Config>
bool flatten_read(Config& global, bool (*read)(const reader_messages&), void (*release)(), file_walk<Config> walk,
                  const std::vector<uint8_t>& bytes, flat_image* out, std::string* why) {
    // The node number and the reporter are saved so they can be put back once the read is over,
    // whatever its result.
    const uint16_t saved_node_num = last_read_node_num;
    const cnf_reporter* reporter = &cnf_report();
    cnf_set_reporter(nullptr);
    last_read_node_num = 0;  // the number of nodes is not checked against another file
    Config held{};
    // The program's image is swapped out for a value-initialized one, so the reader fills an empty
    // image and the program's own image stays untouched until the swap back.
    std::swap(global, held);
    bool ok;
    {
        // The source lives in its own scope, only for the read call, and is gone before flattening
        // starts.
        cnf_bytes_source source(bytes);
        ok = read(quiet_messages);
    }
    // On success the image the reader filled is walked; on failure out is left alone and the
    // reader's report, folded to one line, goes to why when it is given.
    if (ok)
        flatten([&](field_walk& w) { walk(w, global); }, out);
    else if (why)
        *why = one_line(cnf_reader_report());
    // release runs before the swap back, while global still holds the image the reader filled.
    release();
    std::swap(global, held);
    cnf_set_reporter(reporter);
    last_read_node_num = saved_node_num;
    return ok;
}

// The node image is released by freeing only its results list.
void release_node() { list_free(node_cfg.results); }

}  // namespace

bool flatten_bytes(cnf_kind kind, const std::vector<uint8_t>& bytes, flat_image* out, std::string* why) {
    // CNF_KINDS is no file kind and returns false without touching out or why.
    switch (kind) {
    case CNF_MAIN: return flatten_read(main_cfg, read_main_cnf, free_main_cfg, walk_main, bytes, out, why);
    case CNF_MSGS: return flatten_read(msgs_cfg, read_msgs_cnf, free_msgs_cfg, walk_msgs, bytes, out, why);
    case CNF_FILE: return flatten_read(file_cfg, read_file_cnf, free_file_cfg, walk_file, bytes, out, why);
    case CNF_XTRN: return flatten_read(xtrn_cfg, read_xtrn_cnf, free_xtrn_cfg, walk_xtrn, bytes, out, why);
    case CNF_CHAT: return flatten_read(chat_cfg, read_chat_cnf, free_chat_cfg, walk_chat, bytes, out, why);
    case CNF_NODE: return flatten_read(node_cfg, read_node_cnf, release_node, walk_node, bytes, out, why);
    case CNF_KINDS: break;
    }
    return false;
}

bool cnf_file_bytes(const std::string& path, std::vector<uint8_t>* bytes) {
    bytes->clear();
    const int handle = nopen(path, DOS_O_RDONLY);
    // On failure to open, bytes is left empty.
    if (handle < 0) return false;
    uint8_t block[16384];
    long got = 0;
    while ((got = dos_read(handle, block, sizeof block)) > 0) bytes->insert(bytes->end(), block, block + got);
    dos_close(handle);
    // The handle is closed either way; true only when reading stopped at the end of the file,
    // while on an error bytes keeps what was read before it.
    return got == 0;
}

void add_file_changes(const std::string& name, const change_list& changes, std::vector<std::string>* lines) {
    if (changes.empty()) return;
    // An empty list adds nothing, so a file with no changes gets no heading either.
    lines->push_back(name + ":");
    for (const std::string& c : changes) lines->push_back("  " + c);
}
