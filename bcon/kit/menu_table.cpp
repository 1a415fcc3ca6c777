// SPDX-License-Identifier: MIT
// The menu engine and the row kinds of menu_table.h.
#include "bcon/kit/menu_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "cnf/cnf_io.h"
#include "cnf/field_inputs.h"

namespace {

// The input-field window flags that row actions use through field_mode(); CENTERED when no menu
// row is running.
int running_field_mode = CENTERED;

// The field_mode of the menu whose row is running, for the row's fields.
class field_mode_scope {
public:
    // Saves the mode of the enclosing menu, so a nested menu's row puts the outer menu's mode back
    // when it returns.
    explicit field_mode_scope(int mode) : before_(running_field_mode) { running_field_mode = mode; }
    ~field_mode_scope() { running_field_mode = before_; }
    field_mode_scope(const field_mode_scope&) = delete;
    field_mode_scope& operator=(const field_mode_scope&) = delete;

private:
    int before_;
};

// A row without a shown hook is always shown.
bool row_shown(const menu_row& row) { return !row.shown || row.shown(); }

// A row draws in one of three forms: its own line, its label alone when it has no value (a
// submenu), or its label padded or cut to label_width followed by its value padded to value_width.
// With label_width 20, "Posts Per Day" takes 20 columns and the value starts in column 21.
void fill_row(int i, const menu_spec& menu, const menu_row& row) {
    if (row.line)
        set_line(i, "%s", row.line().c_str());
    else if (!row.value)
        set_line(i, "%s", row.label.c_str());
    else
        set_line(i, "%-*.*s%-*s", menu.label_width, menu.label_width, row.label.c_str(), menu.value_width,
                 row.value().c_str());
}

std::string unsigned_text(uint64_t value) { return std::to_string(value); }

}  // namespace

// With shown 0 the field is read up to its NUL. Otherwise at most shown bytes are read, which
// covers fields that fill their whole size: shown 8 over "ABCDEFGHIJ" gives "ABCDEFGH".
std::string shown_text(const char* field, int shown) {
    return shown ? std::string(field, strnlen(field, size_t(shown))) : std::string(field);
}

int field_mode() { return running_field_mode; }

// Stops one short of LIST_MENU_MAX_ITEMS, leaving room for the empty entry end_list writes. Hidden
// rows take no entry, so an entry's number is not its row's index.
int fill_menu(const menu_spec& menu, const std::vector<menu_row>& rows) {
    int n = 0;
    for (const menu_row& row : rows) {
        if (n >= LIST_MENU_MAX_ITEMS - 1) break;
        if (row_shown(row)) fill_row(n++, menu, row);
    }
    end_list(n);
    return n;
}

// on_screen is built by the same rule as fill_menu, so list_menu's item number indexes it
// directly. Both are rebuilt on each pass because a row's shown hook may answer differently after
// an edit.
void run_menu(const menu_spec& menu, const std::vector<menu_row>& rows) {
    int own_cur = 0;
    int* cur = menu.cur ? menu.cur : &own_cur;
    std::vector<const menu_row*> on_screen;
    for (;;) {
        on_screen.clear();
        for (const menu_row& row : rows)
            if (row_shown(row) && on_screen.size() < size_t(LIST_MENU_MAX_ITEMS - 1)) on_screen.push_back(&row);
        fill_menu(menu, rows);
        if (menu.level >= 0) window_level = static_cast<uint8_t>(menu.level);
        use_help(menu.key);
        // make_title wins over live_title, which wins over the fixed title; live_title is read
        // anew on each pass.
        const std::string built_title = menu.make_title ? menu.make_title() : std::string();
        const char* title = menu.make_title  ? built_title.c_str()
                            : menu.live_title ? menu.live_title
                                              : menu.title.c_str();
        int item = list_menu(menu.mode, menu.left, menu.top, menu.width, cur, menu.bar, title, opt_list);
        if (item == -1) {
            if (!menu.leave || menu.leave()) return;
            continue;
        }
        // Any other negative result, or one past the shown rows, just redraws the menu.
        if (item < 0 || item >= int(on_screen.size())) continue;
        const menu_row& row = *on_screen[size_t(item)];
        // A row without an enter action does nothing on Enter.
        if (!row.enter) continue;
        // A menu that saved the screen under it holds the slot of its level:
        // what its rows open goes one level higher.
        window_level_scope level((menu.mode & UI_SAVE_UNDER) ? window_level_above() : window_level);
        // Both scopes end with this pass, so the next draw of the menu uses its own level and
        // field mode again.
        field_mode_scope mode(menu.field_mode);
        // The row's key replaces the menu's; a row with an empty key keeps the menu's topic.
        use_help(row.key);
        row.enter();
    }
}

// ---- Text --------------------------------------------------------------------------------

bool edit_not_empty(int mode, const char* prompt, char* field, int size, int max, int kmode) {
    // The old text is kept so that an emptied field can be refilled. The guard then also takes
    // back the change mark input_field set, so false means nothing changed.
    const std::string previous(field, strnlen(field, size_t(size)));
    changes_guard guard;
    input_field(mode, 0, 0, prompt, field, max, kmode);
    if (!field[0]) {
        std::snprintf(field, size_t(size), "%s", previous.c_str());
        return false;
    }
    guard.keep();
    return true;
}

// The options are copied into captured locals, so the row does not depend on the options object
// living on. The default max leaves room for the NUL: size 41 allows 40 characters.
menu_row text_row(const char* label, char* field, int size, help_key key, const text_options& options) {
    const char* prompt = options.prompt ? options.prompt : label;
    const int max = options.max ? options.max : size - 1;
    const int shown = options.shown;
    const int kmode = options.kmode;
    const bool masked = options.masked;
    const bool not_empty = options.not_empty;
    return {label,
            [field, shown, masked] {
                std::string value = shown_text(field, shown);
                // A masked field shows one '*' per character, so only the length can be seen.
                return masked ? std::string(value.size(), '*') : value;
            },
            [field, size, prompt, max, kmode, not_empty] {
                if (not_empty)
                    edit_not_empty(field_mode(), prompt, field, size, max, kmode);
                else
                    input_field(field_mode(), 0, 0, prompt, field, max, kmode);
            },
            key,
            {}};
}

// ---- Numbers -------------------------------------------------------------------------------

bool number_fits(uint64_t typed, uint32_t largest, const char* too_big, help_key key) {
    // too_big is used as the printf format with largest as its argument; the message is shown
    // under key.
    if (typed <= largest) return true;
    char message[80];
    std::snprintf(message, sizeof message, too_big ? too_big : "Maximum is %u", unsigned(largest));
    use_help(key);
    show_message(message);
    return false;
}

// The current value is printed as the starting text, and digits limits what can be typed. ESC or a
// refused number returns false, and the guard restores `changes`.
bool number_input(const char* prompt, int digits, uint64_t current, uint64_t* typed, int kmode, uint32_t largest) {
    char text[24];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(current));
    changes_guard guard;
    // A value wider than the field (from a file another program wrote) shows
    // cut; Enter on it untouched keeps the whole text, so the same number.
    if (input_field(field_mode(), 0, 0, prompt, text, digits, kmode) < 0) return false;
    // leading_number saturates, so an overlong typed number always exceeds largest and is refused
    // rather than wrapped.
    const uint64_t number = leading_number(text);
    if (!number_fits(number, largest)) return false;
    guard.keep();
    *typed = number;
    return true;
}

namespace {

// The value a number field stores for what was typed; false when it is
// refused (the message naming the largest value has been shown). A setting's
// own ceiling may cap a value (over_most::clamp); a value beyond what the field
// holds is always refused, never wrapped or cut.
bool number_to_store(uint64_t typed, uint64_t field_max, const number_options& options, uint64_t* stored) {
    // With clamp, most 100 and 150 typed, 100 is stored. Without clamp, the same input is refused
    // with "Maximum is 100".
    if (options.most && typed > options.most && options.over == over_most::clamp) typed = options.most;
    // largest is the smaller of the setting's ceiling and what the field holds. A uint8_t field
    // without most gets 255.
    const auto largest = static_cast<uint32_t>(options.most ? std::min<uint64_t>(options.most, field_max) : field_max);
    // A custom message applies only to the setting's own ceiling; overflowing the field itself
    // always gets the default message.
    const char* too_big = options.most ? options.too_big : nullptr;
    if (!number_fits(typed, largest, too_big, options.too_big_key)) return false;
    *stored = typed;
    return true;
}

std::string number_text(uint64_t value, const number_options& options) {
    // zero_text replaces the digits only for 0, for example a word for "no limit".
    if (value == 0 && options.zero_text) return options.zero_text;
    char text[16];
    // With commas the value goes through comma_number, which takes uint32_t; the 16-byte buffer
    // covers its 14 bytes.
    std::string shown = options.commas ? comma_number(static_cast<uint32_t>(value), text) : unsigned_text(value);
    return options.unit ? shown + options.unit : shown;
}

// The options with the width and ceiling of the field they name.
number_options with_field_input(number_options options) {
    // A named field input overrides the given digits and most with the field's own.
    if (!options.field) return options;
    const field_input& in = field_input_of(options.field);
    options.digits = in.digits;
    options.most = in.most;
    return options;
}

template <typename Field>
menu_row number_row(const char* label, Field& field, help_key key, const number_options& given) {
    const number_options options = with_field_input(given);
    const char* prompt = options.prompt ? options.prompt : label;
    return {label,
            [&field, options] { return number_text(field, options); },
            [&field, prompt, options] {
                // number_input's own guard has already put `changes` back when it returns false,
                // so keeping here keeps that restored value. A number refused later is undone by
                // this guard instead. On success, `changes` stays as input_field set it, so Enter
                // on unchanged text marks nothing.
                changes_guard guard;
                uint64_t typed;
                if (!number_input(prompt, options.digits, field, &typed, options.kmode)) {
                    guard.keep();
                    return;
                }
                uint64_t stored;
                // The field's type bounds what fits: 255 for uint8_t, 65535 for uint16_t.
                if (!number_to_store(typed, std::numeric_limits<Field>::max(), options, &stored)) return;
                guard.keep();
                field = static_cast<Field>(stored);
            },
            key,
            {}};
}

}  // namespace

menu_row number(const char* label, uint8_t& field, help_key key, const number_options& options) {
    return number_row(label, field, key, options);
}
menu_row number(const char* label, uint16_t& field, help_key key, const number_options& options) {
    return number_row(label, field, key, options);
}
menu_row number(const char* label, uint32_t& field, help_key key, const number_options& options) {
    return number_row(label, field, key, options);
}

// ---- Flag sets -------------------------------------------------------------------------------

void edit_flag_set(const char* prompt, uint32_t& mask) {
    // 26 letters plus the NUL. On ESC (a negative return) the mask stays as it was.
    char letters[27];
    flags_to_string(mask, letters);
    if (input_field(field_mode(), 0, 0, prompt, letters, 26, FIELD_EDIT | FIELD_LETTERS | FIELD_UPPER) >= 0)
        mask = flags_from_string(letters);
}

menu_row flag_set(const char* label, uint32_t& mask, help_key key, const char* prompt) {
    if (!prompt) prompt = label;
    return {label,
            [&mask] {
                char letters[27];
                return std::string(flags_to_string(mask, letters));
            },
            [&mask, prompt] { edit_flag_set(prompt, mask); },
            key,
            {}};
}

// ---- Yes/No bits -------------------------------------------------------------------------------

namespace {

template <typename Word>
menu_row yes_no_row(const char* label, Word& word, uint32_t bit, help_key key, const yes_no_options& options) {
    const char* question = options.question ? options.question : label;
    // inverted shows Yes while the bit is clear. Answering Yes then clears the bit.
    return {label,
            [&word, bit, options] { return std::string(yes_no_text(((word & bit) != 0) != options.inverted)); },
            [&word, bit, question, options] {
                int answer = ask_yes_no(question, options.first);
                // ESC leaves the bit alone. set_bit marks `changes` only when the bit really
                // flips, so repeating the current answer changes nothing.
                if (answer == -1) return;
                set_bit(word, bit, (answer == 0) != options.inverted);
            },
            key,
            {}};
}

template <typename Field>
menu_row choice_row(const char* label, Field& field, std::vector<const char*> names, help_key key,
                    const choice_options& options) {
    const char* title = options.title ? options.title : label;
    return {label,
            [&field, names] { return field < names.size() ? std::string(names[field]) : unsigned_text(field); },
            [&field, names, title, options] {
                const int n = int(names.size());
                // A value with no name highlights the first name. Choosing the current value, or
                // ESC, marks nothing.
                int picked = choose_from(title, names.data(), n, field < n ? int(field) : 0, CENTERED_SAVED,
                                         options.width);
                if (picked < 0 || Field(picked) == field) return;
                field = static_cast<Field>(picked);
                changes = 1;
            },
            key,
            {}};
}

}  // namespace

menu_row yes_no(const char* label, uint32_t& word, uint32_t bit, help_key key, const yes_no_options& options) {
    return yes_no_row(label, word, bit, key, options);
}
menu_row yes_no(const char* label, uint16_t& word, uint32_t bit, help_key key, const yes_no_options& options) {
    return yes_no_row(label, word, bit, key, options);
}
menu_row yes_no(const char* label, uint8_t& word, uint32_t bit, help_key key, const yes_no_options& options) {
    return yes_no_row(label, word, bit, key, options);
}

// Enter flips the bit without asking and always marks `changes`.
menu_row toggle(const char* label, uint32_t& word, uint32_t bit, help_key key, bool inverted) {
    return {label,
            [&word, bit, inverted] { return std::string(yes_no_text(((word & bit) != 0) != inverted)); },
            [&word, bit] {
                word ^= bit;
                changes = 1;
            },
            key,
            {}};
}

menu_row choice(const char* label, uint8_t& field, std::vector<const char*> names, help_key key,
                const choice_options& options) {
    return choice_row(label, field, std::move(names), key, options);
}
menu_row choice(const char* label, uint16_t& field, std::vector<const char*> names, help_key key,
                const choice_options& options) {
    return choice_row(label, field, std::move(names), key, options);
}

// Without a value the row draws as its label alone, and with an empty key the menu's help topic
// stays current.
menu_row submenu(const char* label, std::function<void()> open) { return {label, {}, std::move(open), {}, {}}; }
