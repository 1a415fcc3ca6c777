// SPDX-License-Identifier: MIT
// The requirement string editor: the menu "<name> Requirements", the lists
// and fields that build one condition, and the rewriting that keeps a long
// requirement within the 40 characters of its field.
#include "bcon/kit/requirement.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bcon/kit/kit.h"
#include "bcon/kit/menu_table.h"
#include "cnf/cnf_io.h"
#include "uifc/input_field.h"

namespace {

// A text longer than this is compacted, and nothing more is added to it.
constexpr std::size_t COMPACT_ABOVE = 29;

// The menu reopens on the item used last, whichever field it edits.
int requirement_menu_cur = 0;

// ---- Compaction ----------------------------------------------------------------

struct replacement {
    const char* from;
    const char* to;
};

bool starts_with(const std::string& text, std::size_t pos, const char* word) {
    return text.compare(pos, std::strlen(word), word) == 0;
}

bool starts_with_nocase(const std::string& text, std::size_t pos, const char* word) {
    std::size_t n = std::strlen(word);
    if (pos + n > text.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[pos + i])) !=
            std::toupper(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// One left-to-right pass: at each position the first matching entry is
// replaced; other characters are copied unchanged.
std::string replace_pass(const std::string& text, const replacement* table, std::size_t entries) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        bool matched = false;
        for (std::size_t i = 0; i < entries; ++i) {
            if (starts_with(text, pos, table[i].from)) {
                out += table[i].to;
                pos += std::strlen(table[i].from);
                matched = true;
                break;
            }
        }
        if (!matched) out += text[pos++];
    }
    return out;
}

// Stage 1: the long words become symbols (the longer EQUAL forms first).
const replacement WORD_SYMBOLS[] = {
    {"AND", "&"}, {"NOT", "!"}, {"EQUAL TO", "="}, {"EQUALS", "="}, {"EQUAL", "="}, {"OR", "|"},
};
// Stage 2: blanks around the comparators.
const replacement COMPARATOR_BLANKS[] = {{" ! ", "!"}, {"= ", "="}, {" = ", "="}};
// Stage 3: blanks around the joining symbols.
const replacement JOIN_BLANKS[] = {{" & ", " "}, {" | ", "|"}};
// Stage 5: keywords become two-character codes; ":00" goes away.
const replacement KEYWORD_CODES[] = {
    {"AGE", "$A"},    {"BPS", "$B"},    {"PCR", "$P"},    {"RIP", "$*"},    {"SEX", "$S"},
    {"UDR", "$K"},    {"DAY", "$W"},    {"ANSI", "$["},   {"UDFR", "$D"},   {"FLAG", "$F"},
    {"NODE", "$N"},   {"NULL", "$0"},   {"TIME", "$T"},   {"USER", "$U"},   {"REST", "$Z"},
    {"LOCAL", "$G"},  {"LEVEL", "$L"},  {"TLEFT", "$R"},  {"TUSED", "$O"},  {"EXPIRE", "$E"},
    {"CREDIT", "$C"}, {"EXEMPT", "$X"}, {":00", ""},
};

// Stage 4: a day name (any case) becomes its digit.
std::string days_to_digits(const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        bool matched = false;
        for (int day = 0; day < 7; ++day) {
            if (starts_with_nocase(text, pos, DAY_NAMES[day])) {
                out += static_cast<char>('0' + day);
                pos += 3;
                matched = true;
                break;
            }
        }
        if (!matched) out += text[pos++];
    }
    return out;
}

// Stage 6: every blank and every "&" goes.
std::string drop_blanks_and_ands(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '&') out += c;
    return out;
}

template <std::size_t N>
std::string run_table(const std::string& text, const replacement (&table)[N]) {
    return replace_pass(text, table, N);
}

// ---- Menu helpers ----------------------------------------------------------------

// A pop-up list of the editor (one window level above the requirement menu,
// which the menu engine gives what its rows open). Returns the chosen index
// or -1.
int choose(const char* title, const char* const* items, int count, int first) {
    return choose_from(title, items, count, first);
}

// A centred field for one value; returns false on ESC or an empty value.
bool ask_value(const char* prompt, int max, int kmode, std::string* value) {
    char buf[8] = "";
    if (max >= static_cast<int>(sizeof buf)) max = sizeof buf - 1;
    int len = input_field(UI_SAVE_UNDER | UI_CENTER_X | UI_CENTER_Y, 0, 0, prompt, buf, max, kmode);
    if (len <= 0) return false;
    *value = buf;
    return true;
}

const char* const LOGIC_ITEMS[] = {"Greater than or Equal", "Equal", "Not Equal", "Less than"};
const char* const LOGIC_TEXTS[] = {"", "= ", "NOT = ", "NOT "};

// "Select Logic": the comparator text, or false on ESC.
bool ask_logic(std::string* comparator) {
    set_help("BCON", 23);
    int choice = choose("Select Logic", LOGIC_ITEMS, 4, 0);
    if (choice < 0) return false;
    *comparator = LOGIC_TEXTS[choice];
    return true;
}

// "Multiple Requirement Logic": " AND " or " OR ", or false on ESC.
bool ask_join(std::string* join) {
    static const char* const items[] = {"AND (Both/All)", "OR  (Either/Any)"};
    set_help("BCON", 24);
    int choice = choose("Multiple Requirement Logic", items, 2, 0);
    if (choice < 0) return false;
    *join = choice == 0 ? " AND " : " OR ";
    return true;
}

// One condition being added: keyword, comparator text and value.
struct condition {
    std::string keyword;
    std::string comparator;
    std::string value;
};

// "Select Logic" for a value condition (the field asks after it).
bool ask_comparator(const char* keyword, condition* c) {
    c->keyword = keyword;
    return ask_logic(&c->comparator);
}

bool ask_digits(const char* prompt, int max, condition* c) {
    return ask_value(prompt, max, FIELD_DIGITS, &c->value);
}

bool ask_flag(condition* c) {
    static const char* const sets[] = {"Flag Set #1", "Flag Set #2", "Flag Set #3", "Flag Set #4"};
    c->keyword = "FLAG ";
    set_help("BCON", 26);
    int set = choose("Select Flag Set", sets, 4, 0);
    if (set < 0) return false;
    set_help("BCON", 26);
    std::string letter;
    if (!ask_value("Flag (A-Z)", 1, FIELD_UPPER | FIELD_LETTERS, &letter)) return false;
    c->value = set == 0 ? letter : std::to_string(set + 1) + letter;
    return true;
}

bool ask_connect_rate(condition* c) {
    if (!ask_comparator("BPS ", c)) return false;
    set_help("BCON", 30);
    if (!ask_digits("Connect Rate (BPS)", 5, c)) return false;
    long rate = std::strtol(c->value.c_str(), nullptr, 10);
    if (rate >= 300 && rate <= 29999) c->value = std::to_string(rate / 100);
    return true;
}

bool ask_time_of_day(condition* c) {
    static const char* const items[] = {"Before", "After"};
    c->keyword = "TIME ";
    set_help("BCON", 34);
    int relation = choose("Time Relationship", items, 2, 0);
    if (relation < 0) return false;
    c->comparator = relation == 0 ? "NOT " : "";
    set_help("BCON", 34);
    return ask_value("Time of Day (HH:MM)", 5, FIELD_UPPER, &c->value);
}

bool ask_day_of_week(condition* c) {
    c->keyword = "DAY ";
    if (!ask_logic(&c->comparator)) return false;
    set_help("BCON", 35);
    int day = choose("Select Day of Week", DAY_NAMES, 7, 0);
    if (day < 0) return false;
    for (const char* p = DAY_NAMES[day]; *p; ++p) c->value += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return true;
}

// Ask for the condition of menu item 2-16; false when the operator gave up.
bool ask_condition(int item, condition* c) {
    switch (item) {
    case 2:
        if (!ask_comparator("LEVEL ", c)) return false;
        set_help("BCON", 25);
        return ask_digits("Level", 2, c);
    case 3:
        return ask_flag(c);
    case 4:
        if (!ask_comparator("AGE ", c)) return false;
        set_help("BCON", 28);
        return ask_digits("Age", 3, c);
    case 5:
        c->keyword = "SEX ";
        set_help("BCON", 29);
        return ask_value("Sex (M or F)", 1, FIELD_UPPER | FIELD_LETTERS, &c->value);
    case 6:
        return ask_connect_rate(c);
    case 7:
        if (!ask_comparator("PCR ", c)) return false;
        set_help("BCON", 31);
        return ask_digits("Post/Call Ratio (Percentage)", 3, c);
    case 8:
        if (!ask_comparator("CREDIT ", c)) return false;
        set_help("BCON", 32);
        return ask_digits("Required Credits", 5, c);
    case 9:
        if (!ask_comparator("UDR ", c)) return false;
        set_help("BCON", 33);
        return ask_digits("Upload/Download Ratio (Percentage)", 3, c);
    case 10:
        if (!ask_comparator("UDFR ", c)) return false;
        set_help("BCON", 33);
        return ask_digits("Upload/Download File Ratio (Percentage)", 3, c);
    case 11:
        return ask_time_of_day(c);
    case 12:
        return ask_day_of_week(c);
    case 13:
        if (!ask_comparator("NODE ", c)) return false;
        set_help("BCON", 36);
        return ask_digits("Node Number", 3, c);
    case 14:
        if (!ask_comparator("USER ", c)) return false;
        set_help("BCON", 37);
        return ask_digits("User Number", 5, c);
    case 15:
        if (!ask_comparator("TLEFT ", c)) return false;
        set_help("BCON", 38);
        return ask_digits("Time Remaining (minutes)", 3, c);
    case 16:
        if (!ask_comparator("EXPIRE ", c)) return false;
        set_help("BCON", 39);
        return ask_digits("Days Till Expiration", 5, c);
    default:
        return false;
    }
}

// Items 2-16: add one condition to the working text.
void add_condition(int item, std::string* text) {
    if (text->size() > COMPACT_ABOVE) {
        show_message("Maximum string length reached");
        return;
    }
    condition c;
    if (!ask_condition(item, &c)) return;
    std::string join;
    if (!text->empty() && !ask_join(&join)) return;
    *text += join + c.keyword + c.comparator + c.value;
}

// Item 1: "Are You Sure", starting on "No".
void clear_requirement(std::string* text) {
    static const char* const items[] = {"Yes", "No"};
    set_help("BCON", 22);
    if (choose("Are You Sure", items, 2, 1) != 0) return;
    text->clear();
    changes = 1;
}

// Item 0: the whole string typed or edited directly.
void type_requirement(std::string* text) {
    char buf[REQUIREMENT_MAX + 1];
    std::snprintf(buf, sizeof buf, "%s", text->c_str());
    set_help("BCON", 21);
    if (input_field(UI_SAVE_UNDER | UI_CENTER_X | UI_CENTER_Y, 0, 0, "Requirement String", buf,
                    static_cast<int>(REQUIREMENT_MAX), FIELD_EDIT | FIELD_UPPER) < 0)
        return;
    *text = buf;
}

const char* const MENU_LABELS[] = {
    nullptr,  // the string itself, filled in with the working text
    "Clear Requirements",
    "Set Required Level",
    "Set Required Flag",
    "Set Required Age",
    "Set Required Sex",
    "Set Required Connect Rate",
    "Set Required Post/Call Ratio",
    "Set Required Number of Credits",
    "Set Required Upload/Download Ratio",
    "Set Required Upload/Download File Ratio",
    "Set Required Time of Day",
    "Set Required Day of Week",
    "Set Required Node Number",
    "Set Required User Number",
    "Set Required Time Remaining",
    "Set Required Days Till Expiration",
};
constexpr int MENU_ITEMS = sizeof MENU_LABELS / sizeof MENU_LABELS[0];

}  // namespace

std::string compact_requirement(const std::string& input) {
    std::string text = input;
    auto too_long = [&] { return text.size() > COMPACT_ABOVE; };
    if (too_long()) text = run_table(text, WORD_SYMBOLS);
    if (too_long()) text = run_table(text, COMPARATOR_BLANKS);
    if (too_long()) text = run_table(text, JOIN_BLANKS);
    if (too_long()) text = days_to_digits(text);
    if (too_long()) text = run_table(text, KEYWORD_CODES);
    if (too_long()) text = drop_blanks_and_ands(text);
    return text;
}

void edit_requirement(const char* name, char* dest) {
    std::string text = compact_requirement(dest);
    // Each change is compacted before the menu shows the string again.
    auto then_compact = [&text](std::function<void()> action) {
        return [&text, action] {
            action();
            text = compact_requirement(text);
        };
    };
    std::vector<menu_row> rows;
    rows.push_back({.enter = then_compact([&text] { type_requirement(&text); }),
                    .line = [&text] { return format_text("Requirement String (%s)", text.c_str()); }});
    rows.push_back(submenu(MENU_LABELS[1], then_compact([&text] { clear_requirement(&text); })));
    for (int item = 2; item < MENU_ITEMS; ++item)
        rows.push_back(submenu(MENU_LABELS[item], then_compact([&text, item] { add_condition(item, &text); })));
    run_menu({.title = std::string(name ? name : "") + " Requirements",
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y,
              .width = 60,
              .cur = &requirement_menu_cur,
              .key = help("BCON", 20)},
             rows);
    // A condition picked from lists only (a day of the week) passes no input
    // field, so a stored text that differs marks the change here as well.
    char stored[REQUIREMENT_MAX + 1];
    std::snprintf(stored, sizeof stored, "%.40s", text.c_str());
    if (std::strcmp(stored, dest) != 0) changes = 1;
    std::memcpy(dest, stored, sizeof stored);
}

menu_row requirement(const char* label, char* field, std::function<std::string()> title, int shown) {
    return {label,
            [field, shown] { return shown_text(field, shown); },
            [field, title] { edit_requirement(title().c_str(), field); },
            {},
            {}};
}
