// SPDX-License-Identifier: MIT
// What differs between two images of a configuration file, field by field,
// through the walks of the files: each changed field by its key with its old
// and new value, and the records of each list added and removed, matched by
// their internal code (or name) rather than by their place, so that a record
// inserted in the middle is one addition and not a change of every record
// after it.
//
// F2 at bcon's "Save Changes" and bcon-text diff share it: both take the
// bytes of each version of a file (on disk, in a backup, or what a save
// would write), read them with the program's own readers
// (flatten_bytes) and compare the flat forms, so a value is shown as the
// file holds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cnf/config_walks.h"

// One difference, in words: "bbs_name: \"Old\" -> \"New\"",
// "subs: added GENERAL General Talk", "subs GENERAL: max_age: 30 -> 60";
// a flag word by the bits that changed: "flags: +SUB_QUOTING -SUB_ANON";
// a password only as "sys_password: changed (not shown)".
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

// ---- Whole files ------------------------------------------------------------------

// The six kinds of configuration file.
enum cnf_kind : int { CNF_MAIN, CNF_MSGS, CNF_FILE, CNF_XTRN, CNF_CHAT, CNF_NODE, CNF_KINDS };
// Their names: "MAIN.CNF", ..., "NODE.CNF".
extern const char* const cnf_kind_names[CNF_KINDS];
// The kind of a file by its name (any case, and its backup "MAIN.CNB" as
// well); false for any other name.
bool cnf_kind_of(const std::string& file_name, cnf_kind* kind);

// Reads the bytes as the reader of that kind reads its file and puts the
// image's flat form in out. The program's images, control directory and
// node number are as they were afterwards; nothing is printed. False, with
// what the reader found in why, when the reader refuses the bytes.
bool flatten_bytes(cnf_kind kind, const std::vector<uint8_t>& bytes, flat_image* out, std::string* why);

// The bytes of a file (held against writers while it is read); false when
// it cannot be read, with the reason in dos_last_error_text().
bool cnf_file_bytes(const std::string& path, std::vector<uint8_t>* bytes);

// The lines of one file's differences as F2 and bcon-text diff show them:
// "NAME:" and each change under it, indented by two blanks; nothing when
// there is no change.
void add_file_changes(const std::string& name, const change_list& changes, std::vector<std::string>* lines);
