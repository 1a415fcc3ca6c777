// What differs between two images of a configuration file, field by field,
// through the walks of the files: each changed field by its key with its old
// and new value, and the records of each list added and removed, matched by
// their internal code (or name) rather than by their place, so that a record
// inserted in the middle is one addition and not a change of every record
// after it.
#pragma once

#include <string>
#include <vector>

#include "cnf/config_walks.h"

// One difference, in words: "bbs_name: \"Old\" -> \"New\"",
// "subs: added GENERAL General Talk", "subs GENERAL: max_age: 30 -> 60".
using change_list = std::vector<std::string>;

// The walk of one file over an image of it.
template <typename Config>
using file_walk = void (*)(field_walk&, Config&);

// The flat form of an image: its fields and records as texts.
struct flat_record {
    std::string id;     // how the record is matched: its code, else its name, else its place
    std::string label;  // how it is named: code and name
    // Its fields, each "key\x1Fvalue\x1E" (the key with nested places): one
    // block per record, compared whole, taken apart only when it differs.
    std::string fields;
};
struct flat_list {
    std::string key;
    std::vector<flat_record> records;
};
struct flat_image {
    std::vector<std::pair<std::string, std::string>> fields;  // outside the lists
    std::vector<flat_list> lists;
};

void flatten(const std::function<void(field_walk&)>& walk, flat_image* out);
change_list diff_images(const flat_image& old_image, const flat_image& new_image);

// The differences between two images of the same file.
template <typename Config>
change_list diff_configs(file_walk<Config> walk, Config& old_image, Config& new_image) {
    flat_image before, after;
    flatten([&](field_walk& w) { walk(w, old_image); }, &before);
    flatten([&](field_walk& w) { walk(w, new_image); }, &after);
    return diff_images(before, after);
}
