// SPDX-License-Identifier: MIT
// How bcon's input takes each number field the walks name: the digits typed
// and the ceiling of its own that the input holds a value to. The largest
// value is the walk's maximum (config_walks.cpp), so bcon's input, check,
// import and the schema share one limit; the menu rows name the field and
// take their width and ceiling from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct field_input {
    const char* field = nullptr;  // "MSGS.CNF subs/max_msgs": the file, then the walk's keys
    int digits = 0;               // characters typed; 0: not typed as digits (see field_inputs.cpp)
    uint32_t scale = 1;           // stored value per unit typed (credits typed in kilobytes)
    // The walk's maximum, and the ceiling the input applies: 0 where the
    // width and what the field holds already keep a value within it.
    uint32_t max = 0;
    uint32_t most = 0;
    uint64_t type_max = 0;  // the largest value the field holds
};

// The input of one number field; null for a field the walks do not name.
const field_input* find_field_input(const char* field);
// The input of one number field a menu row edits, which must be one the
// walks name and typed as digits.
const field_input& field_input_of(const char* field);
// Every number field of every file, in walk order.
const std::vector<field_input>& field_inputs();
// Where the table of input widths and the walks disagree: a number field
// the table does not list, or a name it lists that the walks do not know.
std::vector<std::string> field_input_mismatches();
// The largest value the input stores: what its digits, its ceiling and the
// field hold, scaled; 0 for a field not typed as digits.
uint64_t largest_typed(const field_input& in);
