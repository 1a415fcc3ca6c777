// SPDX-License-Identifier: MIT
// Where the one-line description of a field of the document comes from: the
// help entry of the bcon menu row that edits it.
#pragma once

#include <cstddef>
#include <string>

// A bcon help entry: module and number, as bcon's menus name it.
struct help_ref {
    const char* module;
    unsigned short line;
};

// A field of one file, by the path the schema gives it: its key after the
// keys of the objects and lists it is in, joined with "/" ("subs/long_name"),
// "*" for an element of a fixed array of texts ("number_keys/*").
struct field_help_entry {
    const char* file;  // "MAIN.CNF"
    const char* path;
    help_ref help;
};

extern const field_help_entry field_help_table[];
extern const size_t field_help_table_size;

// The help entry of a field, nullptr when no menu row edits it on its own.
const help_ref* field_help(const std::string& file, const std::string& path);

// The first sentence of a help entry as plain text, nullptr when bcon's help
// texts have no such entry.
const char* help_first_sentence(const help_ref& help);

// What a requirement string guards ("Who may post messages on the
// sub-board"), by the path of the field; nullptr for other fields.
struct requirement_purpose {
    const char* file;
    const char* path;
    const char* guards;
};
const char* requirement_guards(const std::string& file, const std::string& path);

// The label of the menu row that switches a bit, by the bit's name
// ("SUB_QUOTING" -> "Allow Message Quoting"); nullptr for a bit no row names.
struct bit_label {
    const char* name;
    const char* label;
};
const char* bit_menu_label(const std::string& name);
