// SPDX-License-Identifier: MIT
// A number row that names its field takes its limits from the field's
// input (cnf/field_inputs.h): run on the headless screen for every number
// field typed as digits, the row stores the walk's maximum and nothing above
// it, so bcon's input holds a value to what check, import and the schema do.
#include <gtest/gtest.h>

#include <string>

#include "bcon/kit/menu_table.h"
#include "bcon/tests/area_screen.h"
#include "cnf/field_inputs.h"

namespace {

// What a row naming `in` stores when `typed` is entered into a field that
// held 0 (a refusal's message is answered).
template <typename Field>
uint64_t stored_after(const field_input& in, uint64_t typed) {
    Field field = 0;
    script_screen::start(40);
    type(std::to_string(typed) + "\r");
    keys({KEY_ENTER_CODE});  // answers a refusal's message; left over otherwise
    number("Row", field, {}, {.field = in.field}).enter();
    return field;
}

uint64_t stored_after(const field_input& in, uint64_t typed) {
    if (in.type_max == UINT8_MAX) return stored_after<uint8_t>(in, typed);
    if (in.type_max == UINT16_MAX) return stored_after<uint16_t>(in, typed);
    return stored_after<uint32_t>(in, typed);
}

using NumberRows = AreaScreen;

TEST_F(NumberRows, StoreTheWalksMaximumAndNothingAbove) {
    size_t rows = 0;
    for (const field_input& in : field_inputs()) {
        // Typed in other units or not as digits: their own inputs.
        if (in.digits == 0 || in.scale != 1) continue;
        SCOPED_TRACE(in.field);
        ++rows;
        EXPECT_EQ(stored_after(in, in.max), in.max);
        const std::string above = std::to_string(uint64_t{in.max} + 1);
        if (int(above.size()) <= in.digits) {
            EXPECT_LE(stored_after(in, in.max + uint64_t{1}), in.max);
        }
    }
    EXPECT_GT(rows, 0u);
}

}  // namespace
