// SPDX-License-Identifier: MIT
#include "textcfg/schema.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "cnf/cnf_globals.h"
#include "textcfg/bbs_text.h"
#include "textcfg/field_help.h"
#include "textcfg/text_codec.h"
#include "cnf/config_walks.h"

namespace {

using json = nlohmann::ordered_json;

// A bit without a name is written as "0x" or "0X" and one to eight hexadecimal digits, so at most
// 32 bits, such as "0x10".
const char* const HEX_BITS_PATTERN = "^0[xX][0-9A-Fa-f]{1,8}$";

// The characters a text may hold: those the text codec turns into a byte of
// the PC character set (asked of the codec itself, so the two cannot
// differ), less `excluded`, as a regular expression class of ranges.
std::string character_class(const std::string& excluded) {
    // Builds the class by probing every code point from 1 to 0xFFFF and joining runs of accepted
    // ones into ranges, so a run from 'A' to 'Z' becomes "A-Z" instead of 26 characters.
    std::string out = "[";
    const auto put = [&](char32_t u) {
        std::string utf8;
        // These five characters have a meaning inside a regular expression class and get a
        // backslash so that they stand for themselves.
        if (u == '\\' || u == ']' || u == '[' || u == '^' || u == '-') utf8 += '\\';
        // Encodes the code point as UTF-8 in one, two or three bytes; for example U+00E9 gives
        // 0xC3 0xA9 (0xC0|3, then 0x80|0x29).
        if (u < 0x80) {
            utf8 += static_cast<char>(u);
        } else if (u < 0x800) {
            utf8 += static_cast<char>(0xC0 | (u >> 6));
            utf8 += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (u >> 12));
            utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (u & 0x3F));
        }
        out += utf8;
    };
    const auto accepted = [&](char32_t u) {
        // Surrogates have no UTF-8 encoding of their own, so they are not offered to the codec.
        if (u >= 0xD800 && u <= 0xDFFF) return false;  // no character of its own
        // `excluded` is matched byte by byte, so it can only remove ASCII characters.
        if (u < 0x80 && excluded.find(static_cast<char>(u)) != std::string::npos) return false;
        std::string utf8, bytes, why;
        if (u < 0x80) utf8 += static_cast<char>(u);
        else if (u < 0x800) utf8 = {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
        else
            utf8 = {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (u & 0x3F))};
        // A character is in the class exactly when the codec converts it; the bytes and the reason
        // for a refusal are thrown away.
        return utf8_to_cp437(utf8, &bytes, &why);
    };
    // Starting at 1 keeps NUL out of the class. Code points above 0xFFFF are never probed, so they
    // never appear in it.
    for (char32_t u = 1; u <= 0xFFFF; ++u) {
        if (!accepted(u)) continue;
        char32_t last = u;
        while (last < 0xFFFF && accepted(last + 1)) ++last;
        put(u);
        if (last > u) {
            // A dash is written only for runs of three or more; a run of two, such as "0" and "1",
            // is written as the two characters "01".
            if (last > u + 1) out += '-';
            put(last);
        }
        // Jumps past the run; the loop's increment then moves to last + 1, which the run search
        // already found rejected.
        u = last;
    }
    return out + "]";
}

// A text of the PC character set, no NUL: what the codec can store (each
// class is made once: it asks the codec about every character).
const std::string& plain_pattern() {
    // Built on the first call and kept, because building it asks the codec about about 65,000 code
    // points.
    static const std::string pattern = "^" + character_class("") + "*$";
    return pattern;
}
// Upper case as the editors keep it: no lower-case letters.
const std::string& upper_pattern() {
    // Only ASCII lower-case letters are removed; lower-case letters outside ASCII that the codec
    // accepts stay in the class.
    static const std::string pattern = "^" + character_class("abcdefghijklmnopqrstuvwxyz") + "*$";
    return pattern;
}
// An internal code: upper case and none of the characters code_valid refuses.
const std::string& code_pattern() {
    // "+" instead of "*" requires at least one character. The excluded set holds the blank, the
    // backslash and the double quote along with the punctuation shown.
    static const std::string pattern =
        "^" + character_class("abcdefghijklmnopqrstuvwxyz \\/.|<>*?+[]:=\";,") + "+$";
    return pattern;
}

// additionalProperties false makes any key the walk does not name fail validation. An empty
// "required" array is removed later by nest() or file_schema().
json object_schema() {
    json o = json::object();
    o["type"] = "object";
    o["properties"] = json::object();
    o["required"] = json::array();
    o["additionalProperties"] = false;
    return o;
}

// Fills the schema of an object with the fields a walk names. Lists are
// described by the walk of one record made for the purpose. A field that a
// bcon menu row edits is described by the first sentence of that row's help
// text, the others by their rule.
class schema_walker : public field_walk {
public:
    // `object` is not owned; it must outlive the walker, which writes properties into it.
    schema_walker(json* object, std::string file) : current_(object), file_(std::move(file)) {}

    void text(const char* key, char*, size_t width, text_rule rule) override {
        // The room is the smaller of the rule's limit and the field width; for example width 41
        // with max_length 40 gives 40.
        const size_t room = rule.max_length < width ? rule.max_length : width;
        json s = {{"type", "string"}, {"maxLength", room}};
        std::string what = "text of at most " + std::to_string(room) + " characters";
        switch (rule.kind) {
        case TEXT_PLAIN: s["pattern"] = plain_pattern(); break;
        case TEXT_UPPER:
            s["pattern"] = upper_pattern();
            what += ", upper case";
            break;
        case TEXT_SECRET:
            s["pattern"] = upper_pattern();
            what += ", upper case; a password (left out of a redacted export)";
            break;
        case TEXT_CODE:
            s["pattern"] = code_pattern();
            s["minLength"] = 1;
            what = "internal code of at most " + std::to_string(room) +
                   " characters: upper case, no blanks or \\/.|<>*?+[]:=\";,";
            break;
        case TEXT_CODE_OR_EMPTY:
            // "^$|" lets the empty string through besides a code; the code pattern itself needs at
            // least one character.
            s["pattern"] = "^$|" + code_pattern();
            what = "internal code of at most " + std::to_string(room) +
                   " characters (upper case, no blanks or \\/.|<>*?+[]:=\";,), or empty";
            break;
        }
        s["description"] = what + " of the PC character set";
        // Only passwords are optional, so a document exported with passwords left out still
        // validates.
        put(key, std::move(s), rule.kind != TEXT_SECRET);
    }
    void number(const char* key, uint8_t&, uint32_t min, uint32_t max) override { put_number(key, min, max); }
    void number(const char* key, uint16_t&, uint32_t min, uint32_t max) override { put_number(key, min, max); }
    void number(const char* key, uint32_t&, uint32_t min, uint32_t max) override { put_number(key, min, max); }
    // The byte width passed on sets the size of the flag word and which bits the field can hold.
    void flags(const char* key, uint8_t&, flag_rule rule) override { put_flags(key, 1, rule); }
    void flags(const char* key, uint16_t&, flag_rule rule) override { put_flags(key, 2, rule); }
    void flags(const char* key, uint32_t&, flag_rule rule) override { put_flags(key, 4, rule); }
    void index(const char* key, uint16_t&, size_t, const char* list_key, long none) override {
        std::string what = std::string("the place of a record of ") + list_key + " (0 = the first)";
        if (none == INDEX_MAY_NAME_NONE)
            what += "; " + std::to_string(INDEX_NAMES_NONE) + " names none, and so does 0 while that list is empty";
        else if (none >= 0) what += "; " + std::to_string(none) + " names none";
        // The schema bounds an index only by its 16-bit field; the length of the named list is not
        // expressed.
        put(key, {{"type", "integer"}, {"minimum", 0}, {"maximum", 0xFFFF}, {"description", what}}, true);
    }
    void label(const char* key, size_t, size_t count) override {
        put(key,
            {{"type", "integer"},
             {"minimum", 0},
             {"maximum", count - 1},
             {"description", "the entry's place in the list, as export writes it (optional)"}},
            false);
    }
    void reserved(size_t) override {}
    // enter() before nest() makes help lookups for the inner fields see "key/" in their path.
    void object(const char* key, const std::function<void()>& fields) override {
        json o = object_schema();
        enter(key);
        nest(&o, fields);
        leave(key);
        put(key, std::move(o), true);
    }
    void fixed_array(const char* key, size_t n, const std::function<void(size_t)>& item) override {
        // The entries are alike; the first stands for all. Walked on its own
        // so that its fields land in an element schema.
        json element;
        enter(key);
        // item(0) must report a single field with a null key, and put() stores that field into
        // `element`.
        nest_element(&element, [&] { item(0); });
        leave(key);
        put(key, {{"type", "array"}, {"minItems", n}, {"maxItems", n}, {"items", element},
                  {"description", "exactly " + std::to_string(n) + " entries"}},
            true);
    }
    void list(const char* key, size_t, size_t limit, const std::function<bool(size_t)>& resize,
              const std::function<void(size_t)>& item) override {
        json record = object_schema();
        enter(key);
        // resize(1) gives the scratch list one record so that item(0) has something to walk. If it
        // refuses, the record schema keeps no properties.
        if (resize(1)) nest(&record, [&] { item(0); });
        leave(key);
        put(key, {{"type", "array"}, {"maxItems", limit}, {"items", record},
                  {"description", "at most " + std::to_string(limit) + " records"}},
            true);
    }
    // Two hexadecimal digits per byte; a field of width 10 allows 16 digits, that is, 8 bytes.
    void bytes_after_text(const char* key, char*, size_t width) override {
        put(key,
            {{"type", "string"},
             {"pattern", "^([0-9A-Fa-f]{2})*$"},
             {"maxLength", 2 * (width - 2)},
             {"description", "bytes the file holds after the text's NUL, as hexadecimal digits (optional)"}},
            false);
    }

private:
    // The path of the field `key` in its file, as the help table names it.
    std::string path_of(const char* key) const { return path_ + (key ? key : "*"); }
    // Null keys add nothing, so the entries of a fixed array share the array's path, and path_of()
    // names them "*".
    void enter(const char* key) {
        if (key) path_ += std::string(key) + "/";
    }
    void leave(const char* key) {
        // Drops the key and its "/". It must be paired with an enter() of the same key, or the
        // path is cut wrongly.
        if (key) path_.resize(path_.size() - std::string(key).size() - 1);
    }
    void describe_from_help(const char* key, json* s) const {
        // A requirement guard takes precedence over the help text.
        if (const char* guards = requirement_guards(file_, path_of(key))) {
            (*s)["description"] = std::string(guards) + ": a requirement string (empty lets everybody in).";
            return;
        }
        const help_ref* help = field_help(file_, path_of(key));
        const char* sentence = help ? help_first_sentence(*help) : nullptr;
        // The description built from the rule stays when there is no help row or its first
        // sentence is empty.
        if (sentence && *sentence) (*s)["description"] = sentence;
    }
    void put(const char* key, json s, bool required) {
        describe_from_help(key, &s);
        // A null key can only come from an element walk, where element_ was set by nest_element().
        if (!key) {  // the element of a fixed array of texts
            *element_ = std::move(s);
            return;
        }
        (*current_)["properties"][key] = std::move(s);
        // Required keys are listed in the order the walk names them.
        if (required) (*current_)["required"].push_back(key);
    }
    void put_number(const char* key, uint32_t min, uint32_t max) {
        put(key,
            {{"type", "integer"},
             {"minimum", min},
             {"maximum", max},
             {"description", "whole number, " + std::to_string(min) + " to " + std::to_string(max)}},
            true);
    }
    void put_flags(const char* key, size_t width, flag_rule rule) {
        json names = json::array();
        uint32_t named = 0;
        // The name table ends at an entry whose name is null.
        for (const bit_name* n = rule.names; n->name; ++n)
            if (n->bit & rule.allowed) {
                names.push_back({{"const", n->name}, {"description", bit_description(n->name)}});
                named |= n->bit;
            }
        // Width 1 gives 0xFF and width 2 gives 0xFFFF. Width 4 is handled apart, because shifting
        // a 32-bit value by 32 is undefined.
        const uint32_t field_bits = width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
        // The hexadecimal choice is offered only when an allowed bit of the field has no name; for
        // example, allowed 0x13 with names for 0x03 leaves 0x10, so the choice is added.
        if (rule.allowed & field_bits & ~named)
            names.push_back({{"type", "string"},
                             {"pattern", HEX_BITS_PATTERN},
                             {"description", "a bit without a name, as a hexadecimal number"}});
        const json item = {{"anyOf", names}};
        put(key,
            {{"type", "array"},
             {"items", item},
             {"uniqueItems", true},
             {"description", "the set bits of a " + std::to_string(8 * width) +
                                 "-bit flag word, by name (a bit without a name as a hexadecimal number "
                                 "such as \"0x10\")"}},
            true);
    }
    // A bit by its menu row's label; the letters of a flag set by the letter.
    static std::string bit_description(const char* name) {
        if (const char* label = bit_menu_label(name)) return label;
        // A one-character name is described as "flag X".
        if (name[0] && !name[1]) return std::string("flag ") + name;
        return name;
    }
    // Saves and restores current_, so objects nested inside the walk fill their own schema and the
    // outer one resumes afterwards.
    void nest(json* o, const std::function<void()>& fields) {
        json* outer = current_;
        current_ = o;
        fields();
        current_ = outer;
        if ((*o)["required"].empty()) o->erase("required");
    }
    void nest_element(json* element, const std::function<void()>& walk) {
        json* outer_element = element_;
        element_ = element;
        walk();
        element_ = outer_element;
    }

    // Not owned; it points to the object schema that properties are currently added to.
    json* current_;
    json* element_ = nullptr;
    std::string file_;  // "MAIN.CNF"
    // Compared by help lookups through path_of(); enter() and leave() keep it balanced.
    std::string path_;  // the keys of the enclosing objects and lists, each ended by "/"
};

}  // namespace

namespace {

// The walk of one file on an image made for the purpose (its lists get a
// record each), freed afterwards.
template <typename Config>
json file_schema(const char* file, Config& global, void (*walk)(field_walk&, Config&), void (*free_routine)()) {
    json o = object_schema();
    // The global is swapped with a value-initialized image, so the walk sees empty lists and the
    // real configuration is left alone.
    Config scratch{};
    std::swap(global, scratch);
    {
        // The walker lives in its own scope, so it is gone before the records are freed.
        schema_walker w(&o, file);
        walk(w, global);
    }
    // This frees the record that list() made in the scratch image, which is still in `global`. It
    // must come before the swap back, or the real configuration would be freed.
    free_routine();
    std::swap(global, scratch);
    if (o["required"].empty()) o.erase("required");
    return o;
}

}  // namespace

std::string document_schema() {
    json schema = json::object();
    schema["$schema"] = "https://json-schema.org/draft/2020-12/schema";
    schema["$id"] = DOCUMENT_SCHEMA_URI;
    schema["title"] = "Brindlemar configuration";
    schema["description"] =
        "The configuration files of a Brindlemar BBS as bcon-text exports and imports them.";
    schema["type"] = "object";
    json properties = json::object();
    properties["$schema"] = {{"type", "string"},
                             {"description", "where an editor finds this schema (not read by import)"}};
    properties["format"] = {{"const", DOCUMENT_FORMAT}, {"description", "marks a document of bcon-text"}};
    // Documents of version 1 are accepted as well as the current one.
    properties["version"] = {{"enum", json::array({1, DOCUMENT_VERSION})},
                             {"description", "the layout of the document (this schema describes " +
                                                 std::to_string(DOCUMENT_VERSION) + ")"}};
    properties["fingerprints"] = {
        {"type", "object"},
        {"additionalProperties", {{"type", "string"}}},
        {"description", "what the files held when the document was exported, by file name (\"MAIN.CNF\")"}};
    properties["MAIN.CNF"] = file_schema("MAIN.CNF", main_cfg, walk_main, free_main_cfg);
    properties["MSGS.CNF"] = file_schema("MSGS.CNF", msgs_cfg, walk_msgs, free_msgs_cfg);
    properties["FILE.CNF"] = file_schema("FILE.CNF", file_cfg, walk_file, free_file_cfg);
    properties["XTRN.CNF"] = file_schema("XTRN.CNF", xtrn_cfg, walk_xtrn, free_xtrn_cfg);
    properties["CHAT.CNF"] = file_schema("CHAT.CNF", chat_cfg, walk_chat, free_chat_cfg);
    {
        json node = object_schema();
        // NODE.CNF is walked on a local image and not on a global, so only its results list needs
        // freeing afterwards.
        node_config n{};
        {
            schema_walker w(&node, "NODE.CNF");
            walk_node(w, n);
        }
        list_free(n.results);
        properties["NODE.CNF"] = {{"type", "array"},
                                  {"maxItems", MAX_NODES},
                                  {"items", node},
                                  {"description", "the NODE.CNF of each node"}};
    }
    schema["properties"] = std::move(properties);
    // Only "format" and "version" are required; every file may be left out of a document.
    schema["required"] = json::array({"format", "version"});
    schema["additionalProperties"] = false;
    // ordered_json keeps keys in the order they were set, and dump(2) indents by two blanks.
    return schema.dump(2) + "\n";
}
