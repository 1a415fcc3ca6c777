// SPDX-License-Identifier: MIT
// One limit for each number: the largest value bcon's input takes (the
// width and ceiling its menu rows take from cnf/field_inputs.h), the largest
// check (and so import) accepts and the schema's maximum agree for every
// number field the walks name.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cnf/cnf_globals.h"
#include "cnf/config_walks.h"
#include "cnf/field_inputs.h"
#include "textcfg/json_walkers.h"
#include "textcfg/schema.h"

using json = nlohmann::ordered_json;

namespace {

// Walks an image with one record in each list and the first entry of each
// fixed array: lists the number fields (path, range, type's largest value)
// in walk order, and sets the number field `target` (its place in that
// order) to `value`, every other number to its minimum.
class number_fields : public field_walk {
public:
    struct field {
        std::string path;  // "subs/max_msgs"
        uint32_t min, max;
        uint64_t type_max;
    };
    std::vector<field> fields;
    long target = -1;
    uint64_t value = 0;

    void text(const char*, char*, size_t, text_rule) override {}
    void number(const char* key, uint8_t& v, uint32_t min, uint32_t max) override { put(key, v, min, max); }
    void number(const char* key, uint16_t& v, uint32_t min, uint32_t max) override { put(key, v, min, max); }
    void number(const char* key, uint32_t& v, uint32_t min, uint32_t max) override { put(key, v, min, max); }
    void flags(const char*, uint8_t&, flag_rule) override {}
    void flags(const char*, uint16_t&, flag_rule) override {}
    void flags(const char*, uint32_t&, flag_rule) override {}
    void index(const char*, uint16_t& v, size_t, const char*, long) override { v = 0; }
    void reserved(size_t) override {}
    void object(const char* key, const std::function<void()>& fields) override { nested(key, fields); }
    void fixed_array(const char* key, size_t, const std::function<void(size_t)>& item) override {
        nested(key, [&] { item(0); });
    }
    void list(const char* key, size_t, size_t, const std::function<bool(size_t)>& resize,
              const std::function<void(size_t)>& item) override {
        nested(key, [&] {
            if (resize(1)) item(0);
        });
    }
    void bytes_after_text(const char*, char*, size_t) override {}

private:
    template <typename T>
    void put(const char* key, T& v, uint32_t min, uint32_t max) {
        const long place = static_cast<long>(fields.size());
        fields.push_back({path_ + key, min, max, std::numeric_limits<T>::max()});
        v = static_cast<T>(place == target ? value : min);
    }
    void nested(const char* key, const std::function<void()>& walk) {
        const size_t length = path_.size();
        if (key) path_ += std::string(key) + "/";
        walk();
        path_.resize(length);
    }
    std::string path_;
};

// One file: its walk on the program's image (freed after each use).
struct walked_file {
    const char* name;
    std::function<void(field_walk&)> walk;
    std::function<void()> free_image;
};

node_config scratch_node{};

const std::vector<walked_file>& walked_files() {
    static const std::vector<walked_file> files = {
        {"MAIN.CNF", [](field_walk& w) { walk_main(w, main_cfg); }, [] { free_main_cfg(); main_cfg = {}; }},
        {"MSGS.CNF", [](field_walk& w) { walk_msgs(w, msgs_cfg); }, [] { free_msgs_cfg(); msgs_cfg = {}; }},
        {"FILE.CNF", [](field_walk& w) { walk_file(w, file_cfg); }, [] { free_file_cfg(); file_cfg = {}; }},
        {"XTRN.CNF", [](field_walk& w) { walk_xtrn(w, xtrn_cfg); }, [] { free_xtrn_cfg(); xtrn_cfg = {}; }},
        {"CHAT.CNF", [](field_walk& w) { walk_chat(w, chat_cfg); }, [] { free_chat_cfg(); chat_cfg = {}; }},
        {"NODE.CNF", [](field_walk& w) { walk_node(w, scratch_node); },
         [] {
             list_free(scratch_node.results);
             scratch_node = {};
         }},
    };
    return files;
}

// The number of values check finds out of range in the file's image with
// field `target` set to `value`.
size_t out_of_range(const walked_file& file, long target, uint64_t value) {
    number_fields setter;
    setter.target = target;
    setter.value = value;
    file.walk(setter);
    problem_list problems;
    image_checker checker(file.name, &problems, nullptr);
    file.walk(checker);
    file.free_image();
    size_t n = 0;
    for (const problem& p : problems) n += p.what.find("out of range") != std::string::npos;
    return n;
}

// The schema's maximum of a field, -1 when the schema has no such field.
long schema_maximum(const json& schema, const std::string& file, const std::string& path) {
    const json* node = &schema["properties"][file];
    if (file == "NODE.CNF") node = &(*node)["items"];
    std::stringstream keys(path);
    for (std::string key; std::getline(keys, key, '/');) {
        if ((*node).value("type", "") == "array") node = &(*node)["items"];
        if (!node->contains("properties") || !(*node)["properties"].contains(key)) return -1;
        node = &(*node)["properties"][key];
    }
    return node->contains("maximum") ? (*node)["maximum"].get<long>() : -1;
}

}  // namespace

TEST(Limits, BconsInputChecksAndTheSchemaHaveOneMaximumForEveryNumber) {
    const json schema = json::parse(document_schema());
    size_t numbers = 0;
    for (const walked_file& file : walked_files()) {
        number_fields list;
        file.walk(list);
        file.free_image();
        for (size_t i = 0; i < list.fields.size(); ++i) {
            const number_fields::field& f = list.fields[i];
            const std::string name = std::string(file.name) + " " + f.path;
            SCOPED_TRACE(name);
            ++numbers;
            // The schema.
            EXPECT_EQ(schema_maximum(schema, file.name, f.path), static_cast<long>(f.max));
            // bcon's input: the width and ceiling its rows take.
            const field_input* input = find_field_input(name.c_str());
            ASSERT_NE(input, nullptr) << "bcon's inputs do not know this number field";
            EXPECT_EQ(input->max, f.max);
            if (input->digits) {
                EXPECT_EQ(largest_typed(*input), uint64_t{f.max}) << "bcon's input and check differ";
            }
            // check: the maximum passes, one more is out of range.
            const long place = static_cast<long>(i);
            const size_t at_min = out_of_range(file, place, f.min);
            EXPECT_EQ(out_of_range(file, place, f.max), at_min);
            if (f.max < f.type_max) {
                EXPECT_EQ(out_of_range(file, place, uint64_t{f.max} + 1), at_min + 1);
            }
        }
    }
    EXPECT_EQ(numbers, field_inputs().size());
}

TEST(Limits, EveryNumberFieldHasAnInputWidthAndEveryWidthNamesAField) {
    for (const std::string& mismatch : field_input_mismatches()) ADD_FAILURE() << mismatch;
}
