// SPDX-License-Identifier: MIT
#include "textcfg/json_walkers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "cnf/config_walks.h"
#include "textcfg/text_codec.h"

// ---- Problems --------------------------------------------------------------------

std::string problem_line(const problem& p) {
    // Builds the file name, then :line:column when the line is known, then the offset with its
    // place, or the place alone, then "warning: " and the text. For example: "MAIN.CNF: offset 12
    // (bbs_name): 41 characters; at most 40 fit".
    std::string line = p.file;
    if (p.line > 0) line += ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
    line += ": ";
    if (p.offset >= 0) {
        line += "offset " + std::to_string(p.offset);
        line += p.where.empty() ? ": " : " (" + p.where + "): ";
    } else if (!p.where.empty()) {
        line += p.where + ": ";
    }
    if (p.warning) line += "warning: ";
    return line + p.what;
}

// True when at least one problem is not a warning.
bool any_error(const problem_list& problems) {
    return std::any_of(problems.begin(), problems.end(), [](const problem& p) { return !p.warning; });
}

namespace {

std::string hex_text(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Width 1 gives 0xFF, width 2 gives 0xFFFF, and width 4 or more gives 0xFFFFFFFF, so the shift
// always stays below 32 bits.
uint32_t width_max(size_t width) {
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

// Problems beyond this many end the reading of a document: a document
// that far off is no configuration, and the list must stay bounded.
constexpr size_t MAX_PROBLEMS = 1000;

// The key that json_writer's list puts first in every record, in its code pass.
bool is_head_code(const char* key) { return std::strcmp(key, "code") == 0; }
// The keys json_writer's list writes in its second pass, right after code.
bool is_head_name(const char* key) {
    return std::strcmp(key, "name") == 0 || std::strcmp(key, "long_name") == 0 ||
           std::strcmp(key, "id") == 0;
}

// The bit a name in a list of bits stands for: a name of the table or a
// hexadecimal number of one or more bits. False when it is neither.
bool bit_of_name(const std::string& text, const bit_name* names, uint32_t* bits) {
    for (const bit_name* n = names; n->name; ++n)
        if (text == n->name) {
            *bits = n->bit;
            return true;
        }
    // The hex form is 0x or 0X followed by one to eight digits, so the value fits in 32 bits. "0x"
    // alone is too short and is refused.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    uint32_t value = 0;
    for (size_t i = 2; i < text.size(); ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    *bits = value;
    return true;
}

// Writes the low bytes of value for the width. Any width other than 1 or 2 is written as 4 bytes.
void store(void* at, size_t width, uint32_t value) {
    switch (width) {
    case 1: *static_cast<uint8_t*>(at) = static_cast<uint8_t>(value); break;
    case 2: *static_cast<uint16_t*>(at) = static_cast<uint16_t>(value); break;
    default: *static_cast<uint32_t*>(at) = value; break;
    }
}

}  // namespace

// ---- The editors' rules ----------------------------------------------------------

std::string text_problem(const std::string& bytes, size_t width, text_rule rule) {
    // The room is the smaller of the rule's length and the field width. Example: width 41 and
    // max_length 40 with a 41-byte text gives "41 characters; at most 40 fit".
    const size_t room = rule.max_length < width ? rule.max_length : width;
    if (bytes.size() > room)
        return std::to_string(bytes.size()) + " characters; at most " + std::to_string(room) + " fit";
    // Every kind but TEXT_PLAIN refuses lower-case ASCII letters. Other bytes are not checked
    // here.
    const bool upper = rule.kind != TEXT_PLAIN;
    if (upper && std::any_of(bytes.begin(), bytes.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return "must be in upper case, as bcon stores it";
    // TEXT_CODE_OR_EMPTY lets an empty text pass without calling code_valid.
    const bool code = rule.kind == TEXT_CODE || (rule.kind == TEXT_CODE_OR_EMPTY && !bytes.empty());
    if (code && !code_valid(bytes.c_str()))
        return bytes.empty() ? "an internal code cannot be empty"
                             : "not a valid internal code (no blanks or \\/.|<>*?+[]:=\";,)";
    return "";
}

whole_kind whole_value(const std::string& number, uint64_t* value) {
    // The number's digits (integer and fraction part) and the power of ten
    // they are scaled by: 12.50e1 is "1250" and -1.
    size_t at = 0;
    const bool negative = at < number.size() && number[at] == '-';
    if (negative) ++at;
    std::string digits;
    long scale = 0;
    for (; at < number.size() && std::isdigit(static_cast<unsigned char>(number[at])); ++at) digits += number[at];
    if (at < number.size() && number[at] == '.')
        for (++at; at < number.size() && std::isdigit(static_cast<unsigned char>(number[at])); ++at) {
            digits += number[at];
            --scale;
        }
    if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
        ++at;
        const bool down = at < number.size() && number[at] == '-';
        if (at < number.size() && (number[at] == '-' || number[at] == '+')) ++at;
        long exponent = 0;
        for (; at < number.size() && std::isdigit(static_cast<unsigned char>(number[at])); ++at)
            exponent = exponent > 100000000 ? exponent : exponent * 10 + (number[at] - '0');
        scale += down ? -exponent : exponent;
    }
    // Leading zeros are dropped. An all-zero number is zero whatever its sign or exponent, so "-0"
    // is WHOLE.
    digits.erase(0, digits.find_first_not_of('0'));
    if (digits.empty()) {  // zero, however written (-0, 0.0, 0e5)
        *value = 0;
        return WHOLE;
    }
    // Trailing zeros of the fraction are traded against the negative scale. "2.50" is "250" with
    // scale -2, then "25" with -1, a FRACTION; "3.00" becomes "3", WHOLE.
    while (scale < 0 && digits.back() == '0') {
        digits.pop_back();
        ++scale;
    }
    // The fraction test comes first, so -1.5 is a FRACTION and -2 is NEGATIVE.
    if (scale < 0) return FRACTION;
    if (negative) return NEGATIVE;
    // At most 19 digits once scaled, which always fits uint64_t. "1e19" has 1 + 19 = 20 digits and
    // is TOO_LARGE.
    if (static_cast<long>(digits.size()) + scale > 19) return TOO_LARGE;
    digits.append(static_cast<size_t>(scale), '0');
    *value = std::stoull(digits);
    return WHOLE;
}

// min and max are both inclusive.
std::string range_problem(uint32_t value, uint32_t min, uint32_t max) {
    if (value >= min && value <= max) return "";
    return std::to_string(value) + " is out of range (" + std::to_string(min) + " to " +
           std::to_string(max) + ")";
}

std::string flags_problem(uint32_t bits, size_t width, flag_rule rule) {
    // Bits past the field's width are reported by the width. Otherwise bits outside allowed are
    // named in hex: with allowed 0x0F and bits 0x31, the message is "bits 0x30 are not used here".
    if (bits > width_max(width)) return "bits beyond the field's " + std::to_string(8 * width) + " bits";
    if (bits & ~rule.allowed) return "bits " + hex_text(bits & ~rule.allowed) + " are not used here";
    return "";
}

// Returns "" when the value names a record (it is below count) or equals none. With
// INDEX_MAY_NAME_NONE, INDEX_NAMES_NONE and 0 in an empty list also pass, and any other
// out-of-range value is a warning that it is taken as none. For every other none, an out-of-range
// value is an error.
std::string index_problem(uint32_t value, size_t count, const char* list_key, long none, bool* warning) {
    *warning = false;
    if (value < count) return "";
    if (static_cast<long>(value) == none) return "";
    if (none == INDEX_MAY_NAME_NONE && (value == INDEX_NAMES_NONE || (count == 0 && value == 0))) return "";
    const std::string what =
        std::to_string(value) + " names no record of " + list_key + " (" + std::to_string(count) + " there)";
    if (none != INDEX_MAY_NAME_NONE) return what;
    *warning = true;
    return what + "; taken as none (" + std::to_string(INDEX_NAMES_NONE) + " is the value for none)";
}

// ---- JSON text ---------------------------------------------------------------------

namespace {
// Bytes buffered before a closing bracket hands them to the sink.
constexpr size_t SINK_BLOCK = 1 << 16;
}

void json_text::put(std::string_view text) { buffer_.append(text); }

// Checked only at closing brackets, so the buffer can exceed SINK_BLOCK by one container's text.
// After a failed sink the text is dropped and failed_ stays set.
void json_text::flush_if_full() {
    if (buffer_.size() < SINK_BLOCK) return;
    if (!failed_ && !sink_(buffer_)) failed_ = true;
    buffer_.clear();
}

// empty_ holds, for each open container, whether it has no member yet. The first member starts a
// new line and later ones start with ",\n", each indented two blanks per open container. A null
// key writes a bare value, as for an array element.
void json_text::member(const char* key) {
    if (!empty_.empty()) {
        put(empty_.back() ? "\n" : ",\n");
        empty_.back() = false;
        buffer_.append(2 * empty_.size(), ' ');
    }
    if (key) {
        quoted(key);
        put(": ");
    }
}

void json_text::quoted(std::string_view utf8) {
    buffer_ += '"';
    for (char c : utf8) {
        switch (c) {
        case '"': put("\\\""); break;
        case '\\': put("\\\\"); break;
        case '\b': put("\\b"); break;
        case '\f': put("\\f"); break;
        case '\n': put("\\n"); break;
        case '\r': put("\\r"); break;
        case '\t': put("\\t"); break;
        default:
            if (static_cast<uint8_t>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                put(escape);
            } else {
                buffer_ += c;
            }
        }
    }
    buffer_ += '"';
}

// Writes the key and bracket and pushes a new, empty container.
void json_text::open(const char* key, const char* bracket) {
    member(key);
    put(bracket);
    empty_.push_back(true);
}

// A container with members gets its closing bracket on a line of its own,
// at the container's indent; an empty one closes right after it opened.
void json_text::close(const char* bracket) {
    const bool was_empty = empty_.back();
    empty_.pop_back();
    if (!was_empty) {
        put("\n");
        buffer_.append(2 * empty_.size(), ' ');
    }
    put(bracket);
    flush_if_full();
}

void json_text::begin_object(const char* key) { open(key, "{"); }
void json_text::end_object() { close("}"); }
void json_text::begin_array(const char* key) { open(key, "["); }
void json_text::end_array() { close("]"); }

void json_text::string(const char* key, std::string_view utf8) {
    member(key);
    quoted(utf8);
}

void json_text::number(const char* key, uint64_t value) {
    member(key);
    put(std::to_string(value));
}

// Ends with a newline and hands the rest of the buffer to the sink. Returns false if any sink call
// failed.
bool json_text::finish() {
    put("\n");
    if (!failed_ && !buffer_.empty() && !sink_(buffer_)) failed_ = true;
    buffer_.clear();
    return !failed_;
}

// ---- Writing JSON ------------------------------------------------------------------

bool json_writer::wanted(const char* key, bool is_text) const {
    // Outside a record's own level, or for a keyless value, everything is written in the rest pass
    // only. At a record's level, the code pass writes only the text key code, the name pass only
    // name, long_name or id texts, and the rest pass all other fields. Each record therefore lists
    // its code and name first.
    if (record_depth_ != depth_ || !key) return pass_ == REST_PASS;
    const bool code = is_text && is_head_code(key);
    const bool name = is_text && is_head_name(key);
    switch (pass_) {
    case CODE_PASS: return code;
    case NAME_PASS: return name;
    default: return !code && !name;
    }
}

// Composites directly in a record are written in the rest pass only. Deeper ones are written
// whenever they are reached.
bool json_writer::composite_wanted() const { return pass_ == REST_PASS || record_depth_ != depth_; }

void json_writer::text(const char* key, char* field, size_t width, text_rule rule) {
    // With redaction a secret text is left out entirely; read_object treats a missing secret as
    // optional.
    if (redact_ && rule.kind == TEXT_SECRET) return;
    if (!wanted(key, true)) return;
    out_.string(key, field_to_utf8(field, width));
}

void json_writer::number(const char* key, uint8_t& value, uint32_t, uint32_t) {
    if (wanted(key, false)) out_.number(key, value);
}
void json_writer::number(const char* key, uint16_t& value, uint32_t, uint32_t) {
    if (wanted(key, false)) out_.number(key, value);
}
void json_writer::number(const char* key, uint32_t& value, uint32_t, uint32_t) {
    if (wanted(key, false)) out_.number(key, value);
}

// Lists each set bit from bit 0 upward by its table name, or in hex such as 0x40 when the table
// has no name for it. The table ends at a null name.
void json_writer::put_flags(const char* key, uint32_t value, const bit_name* names) {
    if (!wanted(key, false)) return;
    out_.begin_array(key);
    for (int b = 0; b < 32; ++b) {
        const uint32_t bit = 1u << b;
        if (!(value & bit)) continue;
        const bit_name* n = names;
        while (n->name && n->bit != bit) ++n;
        out_.string(nullptr, n->name ? std::string(n->name) : hex_text(bit));
    }
    out_.end_array();
}

void json_writer::flags(const char* key, uint8_t& value, flag_rule rule) { put_flags(key, value, rule.names); }
void json_writer::flags(const char* key, uint16_t& value, flag_rule rule) { put_flags(key, value, rule.names); }
void json_writer::flags(const char* key, uint32_t& value, flag_rule rule) { put_flags(key, value, rule.names); }

void json_writer::index(const char* key, uint16_t& value, size_t, const char*, long) {
    if (wanted(key, false)) out_.number(key, value);
}

void json_writer::label(const char* key, size_t value, size_t) {
    if (wanted(key, false)) out_.number(key, value);
}

void json_writer::object(const char* key, const std::function<void()>& fields) {
    if (!composite_wanted()) return;
    out_.begin_object(key);
    ++depth_;
    fields();
    --depth_;
    out_.end_object();
}

void json_writer::fixed_array(const char* key, size_t n, const std::function<void(size_t)>& item) {
    if (!composite_wanted()) return;
    out_.begin_array(key);
    ++depth_;
    for (size_t i = 0; i < n; ++i) item(i);
    --depth_;
    out_.end_array();
}

// Each record is walked three times inside one object, once per pass. depth_ grows by two (the
// array and the record object), and record_depth_ marks that level. Both and the pass are restored
// afterwards, so a list nested in a record works.
void json_writer::list(const char* key, size_t count, size_t,
                       const std::function<bool(size_t)>&, const std::function<void(size_t)>& item) {
    if (!composite_wanted()) return;
    out_.begin_array(key);
    const pass_t outer_pass = pass_;
    const int outer_record = record_depth_;
    depth_ += 2;
    record_depth_ = depth_;
    for (size_t i = 0; i < count; ++i) {
        out_.begin_object(nullptr);
        for (pass_t p : {CODE_PASS, NAME_PASS, REST_PASS}) {
            pass_ = p;
            item(i);
        }
        out_.end_object();
    }
    depth_ -= 2;
    pass_ = outer_pass;
    record_depth_ = outer_record;
    out_.end_array();
}

void json_writer::bytes_after_text(const char* key, char* field, size_t width) {
    if (!wanted(key, false)) return;
    // The reader ends the field at its last byte, so bytes up to width-2
    // can follow the text's NUL.
    size_t length = strnlen(field, width);
    // Example: width 8 holding "C:\" writes the bytes at 4 to 6 as hex, and index 7 is never
    // written. Trailing NULs are trimmed, so a field with nothing after its text writes no key.
    size_t end = width - 1;
    while (end > length + 1 && field[end - 1] == '\0') --end;
    if (end <= length + 1) return;
    std::string digits;
    for (size_t i = length + 1; i < end; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<uint8_t>(field[i]));
        digits += pair;
    }
    out_.string(key, digits);
}

// ---- Reading JSON ------------------------------------------------------------------

json_reader::json_reader(json_stream& in, const std::string& file, const std::string& part,
                         problem_list* problems)
    : in_(in), file_(file), part_(part), problems_(problems) {}

// Reading stops after a syntax error, or once MAX_PROBLEMS problems are listed.
bool json_reader::stopped() const { return in_.failed() || problems_->size() >= MAX_PROBLEMS; }

// The dotted path of a key below the current path. A null key is the current path itself.
std::string json_reader::place(const char* key) const {
    if (!key) return path_;
    return path_.empty() ? key : path_ + "." + key;
}

void json_reader::enter(const char* key) {
    if (!key) return;
    if (!path_.empty()) path_ += '.';
    path_ += key;
}

void json_reader::enter_index(size_t i) {
    path_ += '[';
    path_ += std::to_string(i);
    path_ += ']';
}

// With a part, the place is prefixed by it. The problem that reaches MAX_PROBLEMS is marked as the
// last, and later ones are dropped.
void json_reader::report_at(long line, long column, const std::string& where, const std::string& what,
                            bool warning) {
    if (problems_->size() >= MAX_PROBLEMS) return;
    problem p;
    p.warning = warning;
    p.file = file_;
    p.line = line;
    p.column = column;
    p.where = part_.empty() ? where : where.empty() ? part_ : part_ + ": " + where;
    p.what = problems_->size() + 1 == MAX_PROBLEMS ? what + " (and more: too many problems, reading stopped)"
                                                   : what;
    problems_->push_back(std::move(p));
}

void json_reader::report(const char* key, const std::string& what, bool warning) {
    report_at(value_line_, value_column_, place(key), what, warning);
}

// Records where the value starts, for report().
json_stream::kind json_reader::next_value() {
    const json_stream::kind k = in_.next();
    value_line_ = in_.line();
    value_column_ = in_.column();
    return k;
}

// Frames are reused by depth rather than popped, so their field vectors keep their storage; stack_
// only grows.
void json_reader::push_frame(mode_t mode) {
    if (stack_.size() <= depth_) stack_.emplace_back();
    frame& f = stack_[depth_++];
    f.fields.clear();
    f.mode = mode;
    f.selected = nullptr;
    f.have_after = false;
}

void json_reader::read(const std::function<void()>& walk) { read_object(walk); }

// Keys seen in the last root object read, as set at the end of read_object.
bool json_reader::given(const char* key) const {
    return std::find(top_keys_.begin(), top_keys_.end(), key) != top_keys_.end();
}

// Reads one object in three steps. First, walk() runs in BIND mode, where each leaf and composite
// it visits binds a field. Then each key is matched to a field: leaves are read on the spot, and
// for a composite the walk runs again in SELECT mode so that only the call with that key reads.
// Last, fields never seen are reported as missing.
void json_reader::read_object(const std::function<void()>& walk) {
    const json_stream::kind first = next_value();
    if (first == json_stream::FAILED) return;
    if (first != json_stream::OBJECT_BEGIN) {
        report(nullptr, "must be an object { ... }");
        in_.skip_value(first);
        return;
    }
    const bool root = depth_ == 0;
    push_frame(BIND);
    const size_t my_depth = depth_;
    walk();
    for (;;) {
        if (stopped()) break;
        const json_stream::kind k = in_.next();
        // FAILED, or any other event that is not a key, ends the loop just as the closing brace
        // does.
        if (k == json_stream::OBJECT_END || k != json_stream::KEY) break;
        const long key_line = in_.line(), key_column = in_.column();
        // The frame is looked up again on each pass because nested reads can grow stack_ and move
        // its frames.
        frame& fr = stack_[my_depth - 1];
        auto it = std::find_if(fr.fields.begin(), fr.fields.end(),
                               [&](const field& f) { return in_.text() == f.key; });
        if (it == fr.fields.end()) {
            report_at(key_line, key_column, place(in_.text().c_str()), "unknown key (no such field)");
            in_.skip_value(next_value());
            continue;
        }
        if (it->seen) {
            report_at(key_line, key_column, place(it->key),
                      "the key \"" + in_.text() + "\" is given twice in this object");
            in_.skip_value(next_value());
            continue;
        }
        it->seen = true;
        if (it->kind != COMPOSITE) {
            read_leaf(*it);
            continue;
        }
        fr.mode = SELECT;
        fr.selected = it->key;
        walk();
        stack_[my_depth - 1].mode = IGNORE;
    }
    frame& fr = stack_[my_depth - 1];
    const long end_line = in_.line(), end_column = in_.column();
    if (!stopped()) {
        for (const field& f : fr.fields) {
            // These fields may be left out: secrets (the writer can redact them), the bytes after
            // a text, and labels.
            const bool optional = (f.kind == TEXT && f.rule.kind == TEXT_SECRET) || f.kind == AFTER_TEXT ||
                                  f.kind == LABEL;
            if (!f.seen && !optional) report_at(end_line, end_column, place(f.key), "missing");
        }
        // The bytes after a text are applied last, once the text field they follow has been read.
        if (fr.have_after) apply_after_text(fr);
    }
    if (root) {
        top_keys_.clear();
        for (const field& f : fr.fields)
            if (f.seen) top_keys_.push_back(f.key);
    }
    --depth_;
}

void json_reader::bind(const field& f) {
    frame& fr = top();
    fr.fields.push_back(f);
    fr.fields.back().seen = false;
}

// In SELECT mode: whether this composite is the one to read now.
bool json_reader::take_composite(const char* key) {
    frame& fr = top();
    if (fr.mode == BIND) {
        field f{};
        f.key = key;
        f.kind = COMPOSITE;
        bind(f);
        return false;
    }
    // In a fixed array's element frame, the first keyless call reads the element. Setting IGNORE
    // makes later calls in the same walk do nothing.
    if (fr.mode == ELEMENT && !key) {
        fr.mode = IGNORE;
        return true;
    }
    // selected is compared by pointer, so the walk must pass the same key pointer in its BIND and
    // SELECT runs.
    if (fr.mode == SELECT && key && fr.selected == key) {
        fr.mode = IGNORE;
        return true;
    }
    return false;
}

// Reads the value of one bound field and stores it only when it passes its checks. path_ is put
// back to its length at entry.
void json_reader::read_leaf(field& f) {
    const size_t length = path_.size();
    switch (f.kind) {
    case TEXT: read_text(f); break;
    case NUMBER: {
        uint32_t n = 0;
        // A number above the width's maximum fails in read_whole before the range check.
        if (read_whole(width_max(f.width), &n, f.key)) {
            const std::string why = range_problem(n, f.min, f.max);
            if (why.empty())
                store(f.at, f.width, n);
            else
                report(f.key, why);
        }
        break;
    }
    case FLAGS: read_flags(f); break;
    case INDEX: {
        uint32_t n = 0;
        // The index is stored before it is checked, because the check may wait until the list it
        // names has been counted.
        if (read_whole(0xFFFF, &n, f.key)) {
            *static_cast<uint16_t*>(f.at) = static_cast<uint16_t>(n);
            check_index(static_cast<uint16_t*>(f.at), f.key, f.list_key, f.none);
        }
        break;
    }
    case LABEL: {
        uint32_t n = 0;
        // A label is never stored. Only a value other than the entry's place is reported.
        if (read_whole(0xFFFFFFFF, &n, f.key) && n != f.min)
            report(f.key, std::to_string(n) + " is not the entry's place in the list (" +
                              std::to_string(f.min) + "); leave it as export wrote it");
        break;
    }
    case AFTER_TEXT: {
        const json_stream::kind k = next_value();
        if (k != json_stream::STRING) {
            report(f.key, "must be pairs of hexadecimal digits");
            in_.skip_value(k);
            break;
        }
        frame& fr = top();
        fr.after_digits = in_.text();
        // Kept as the field's position among the frame's fields and applied by apply_after_text at
        // the end of the object.
        fr.after_field = static_cast<size_t>(&f - fr.fields.data());
        fr.have_after = true;
        break;
    }
    case COMPOSITE: break;
    }
    path_.resize(length);
}

void json_reader::read_text(field& f) {
    const json_stream::kind k = next_value();
    if (k != json_stream::STRING) {
        if (k != json_stream::FAILED) report(f.key, "must be a text in double quotes");
        in_.skip_value(k);
        return;
    }
    std::string bytes, why;
    // The UTF-8 text must map to CP437. The field is then cleared to its full width before the
    // bytes are copied, so the rest of the field is NUL.
    if (!utf8_to_cp437(in_.text(), &bytes, &why)) {
        report(f.key, why);
        return;
    }
    why = text_problem(bytes, f.width, f.rule);
    if (!why.empty()) {
        report(f.key, why);
        return;
    }
    char* field = static_cast<char*>(f.at);
    std::memset(field, 0, f.width);
    std::memcpy(field, bytes.data(), bytes.size());
}

// Accepts any JSON number with a whole value, so 1e2 and 100.0 both give 100. TOO_LARGE becomes
// UINT64_MAX, so it fails the max check with the text as written.
bool json_reader::read_whole(uint32_t max, uint32_t* out, const char* key) {
    const json_stream::kind k = next_value();
    if (k == json_stream::FAILED) return false;
    if (k != json_stream::NUMBER) {
        report(key, "must be a whole number");
        in_.skip_value(k);
        return false;
    }
    const std::string& text = in_.text();
    uint64_t n = 0;
    switch (whole_value(text, &n)) {
    case WHOLE: break;
    case FRACTION: report(key, "must be a whole number"); return false;
    case NEGATIVE: report(key, "must not be negative"); return false;
    case TOO_LARGE: n = UINT64_MAX; break;
    }
    if (n > max) {
        report(key, text + " is too large (at most " + std::to_string(max) + ")");
        return false;
    }
    *out = static_cast<uint32_t>(n);
    return true;
}

// Accepts a list of bit names or hex numbers, or the object form. An error clears ok but reading
// goes on to the end of the value, so every bad name is reported. The field is stored only when
// all is well.
void json_reader::read_flags(field& f) {
    const json_stream::kind first = next_value();
    const long line = value_line_, column = value_column_;
    if (first == json_stream::FAILED) return;
    bool ok = true;
    uint32_t bits = 0;
    std::vector<std::string> given;
    auto read_names = [&] {  // after ARRAY_BEGIN: strings up to ARRAY_END
        for (;;) {
            const json_stream::kind k = next_value();
            if (k == json_stream::ARRAY_END || k == json_stream::FAILED) return;
            uint32_t bit = 0;
            if (k != json_stream::STRING || !bit_of_name(in_.text(), f.flags.names, &bit)) {
                report(f.key, k == json_stream::STRING ? "unknown bit name \"" + in_.text() + "\""
                                                       : "a bit name must be a text in double quotes");
                in_.skip_value(k);
                ok = false;
            } else if (std::find(given.begin(), given.end(), in_.text()) != given.end()) {
                // A name twice is a slip (of an edit or a merge), as the
                // schema's uniqueItems has it.
                report(f.key, "the bit \"" + in_.text() + "\" is given twice");
                ok = false;
            } else {
                given.push_back(in_.text());
            }
            // For an unknown name bit stays 0 and adds nothing; ok is already false in that case
            // anyway.
            bits |= bit;
        }
    };
    if (first == json_stream::ARRAY_BEGIN) {
        read_names();
    } else if (first == json_stream::OBJECT_BEGIN) {
        // The form of the first layout: {"value": n, "bits": [...]}, which
        // must agree.
        bool have_value = false, have_bits = false;
        uint32_t from_value = 0;
        for (;;) {
            const json_stream::kind k = in_.next();
            if (k != json_stream::KEY) break;
            const std::string key = in_.text();
            if (key == "value" && !have_value) {
                have_value = read_whole(width_max(f.width), &from_value, f.key);
                ok = ok && have_value;
            } else if (key == "bits" && !have_bits) {
                const json_stream::kind a = next_value();
                have_bits = a == json_stream::ARRAY_BEGIN;
                if (have_bits) {
                    read_names();
                } else {
                    report(f.key, "\"bits\" must be a list of bit names");
                    in_.skip_value(a);
                    ok = false;
                }
            } else {
                report(f.key, key == "value" || key == "bits"
                                  ? "the key \"" + key + "\" is given twice in this object"
                                  : "unknown key \"" + key + "\" (only \"value\" and \"bits\")");
                in_.skip_value(next_value());
                ok = false;
            }
        }
        if (ok && !have_value && !have_bits) {
            report_at(line, column, place(f.key), "needs \"value\" or \"bits\"");
            ok = false;
        }
        // Both forms given must agree: value 5 agrees with bits naming 0x1 and 0x4.
        if (ok && have_value && have_bits && from_value != bits) {
            report_at(line, column, place(f.key),
                      "\"value\" " + hex_text(from_value) + " and \"bits\" " + hex_text(bits) +
                          " disagree (give one, or both alike)");
            ok = false;
        }
        // A value given alone supplies the bits.
        if (have_value && !have_bits) bits = from_value;
    } else {
        report(f.key, "must be a list of bit names [ ... ]");
        in_.skip_value(first);
        return;
    }
    if (!ok || in_.failed()) return;
    const std::string why = flags_problem(bits, f.width, f.flags);
    if (!why.empty()) {
        report_at(line, column, place(f.key), why);
        return;
    }
    store(f.at, f.width, bits);
}

// A list already read at the top level has its count. Otherwise the check waits in later_ until
// finish().
void json_reader::check_index(uint16_t* at, const char* key, const char* list_key, long none) {
    auto count = list_counts_.find(list_key);
    if (count == list_counts_.end()) {
        later_.push_back({at, list_key, none, place(key), value_line_, value_column_});
        return;
    }
    bool warning;
    const std::string why = index_problem(*at, count->second, list_key, none, &warning);
    if (!why.empty()) report(key, why, warning);
}

// Must be called after the whole document is read. An index into a list the document never gave is
// checked against a count of 0.
void json_reader::finish() {
    for (const later_index& l : later_) {
        auto count = list_counts_.find(l.list_key);
        bool warning;
        const std::string why =
            index_problem(*l.at, count == list_counts_.end() ? 0 : count->second, l.list_key, l.none, &warning);
        if (!why.empty()) report_at(l.line, l.column, l.where, why, warning);
    }
    later_.clear();
}

// Checks the digit pairs and writes them after the text's NUL. room is width - 2 - length, so the
// last byte of the field stays untouched; width 8 with "C:\" leaves room for 3 bytes. A non-empty
// text that does not fill the field must end in a backslash.
void json_reader::apply_after_text(frame& fr) {
    const field& f = fr.fields[fr.after_field];
    const std::string& digits = fr.after_digits;
    char* text = static_cast<char*>(f.at);
    const size_t width = f.width;
    const size_t length = strnlen(text, width);
    const size_t room = width - 2 > length ? width - 2 - length : 0;
    std::string why;
    if (digits.size() % 2 != 0 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        why = "must be pairs of hexadecimal digits";
    else if (digits.size() / 2 > room)
        why = "holds more bytes than the field has after the text";
    else if (length > 0 && length < width - 1 && text[length - 1] != '\\')
        why = "needs a path that ends in a backslash";
    if (!why.empty()) {
        report(f.key, why);
        return;
    }
    for (size_t i = 0; i < digits.size() / 2; ++i)
        text[length + 1 + i] = static_cast<char>(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
}

namespace {

json_reader::field leaf(const char* key, json_reader::field_kind kind, void* at, size_t width) {
    json_reader::field f{};
    f.key = key;
    f.kind = kind;
    f.at = at;
    f.width = width;
    return f;
}

}  // namespace

// A leaf in BIND mode is noted; with a null key in ELEMENT mode it is read
// at once (an element of a fixed array).
#define LEAF_BODY(make)                              \
    frame& fr = top();                               \
    if (fr.mode == BIND && key) {                    \
        bind(make);                                  \
    } else if (fr.mode == ELEMENT && !key) {         \
        fr.mode = IGNORE;                            \
        field f = make;                              \
        read_leaf(f);                                \
    }

// Each leaf method builds its field; LEAF_BODY then binds it in BIND mode or reads it at once as a
// fixed-array element.
void json_reader::text(const char* key, char* field_at, size_t width, text_rule rule) {
    field made = leaf(key, TEXT, field_at, width);
    made.rule = rule;
    LEAF_BODY(made)
}

void json_reader::number(const char* key, uint8_t& value, uint32_t min, uint32_t max) {
    field made = leaf(key, NUMBER, &value, 1);
    made.min = min, made.max = max;
    LEAF_BODY(made)
}

void json_reader::number(const char* key, uint16_t& value, uint32_t min, uint32_t max) {
    field made = leaf(key, NUMBER, &value, 2);
    made.min = min, made.max = max;
    LEAF_BODY(made)
}

void json_reader::number(const char* key, uint32_t& value, uint32_t min, uint32_t max) {
    field made = leaf(key, NUMBER, &value, 4);
    made.min = min, made.max = max;
    LEAF_BODY(made)
}

void json_reader::flags(const char* key, uint8_t& value, flag_rule rule) {
    field made = leaf(key, FLAGS, &value, 1);
    made.flags = rule;
    LEAF_BODY(made)
}

void json_reader::flags(const char* key, uint16_t& value, flag_rule rule) {
    field made = leaf(key, FLAGS, &value, 2);
    made.flags = rule;
    LEAF_BODY(made)
}

void json_reader::flags(const char* key, uint32_t& value, flag_rule rule) {
    field made = leaf(key, FLAGS, &value, 4);
    made.flags = rule;
    LEAF_BODY(made)
}

void json_reader::index(const char* key, uint16_t& value, size_t, const char* list_key, long none) {
    field made = leaf(key, INDEX, &value, 2);
    made.list_key = list_key;
    made.none = none;
    LEAF_BODY(made)
}

// A label keeps its expected place in min and the count in max, and has no storage.
void json_reader::label(const char* key, size_t value, size_t count) {
    field made = leaf(key, LABEL, nullptr, 0);
    made.min = static_cast<uint32_t>(value);
    made.max = static_cast<uint32_t>(count);
    LEAF_BODY(made)
}

void json_reader::bytes_after_text(const char* key, char* field_at, size_t width) {
    field made = leaf(key, AFTER_TEXT, field_at, width);
    LEAF_BODY(made)
}

#undef LEAF_BODY

// The path is extended by the key for the nested read and restored afterwards.
void json_reader::object(const char* key, const std::function<void()>& fields) {
    if (!take_composite(key)) return;
    const size_t length = path_.size();
    enter(key);
    read_object(fields);
    leave(length);
}

// Each element runs item in a fresh ELEMENT frame, where the walk's first keyless call reads the
// value. Entries beyond n are skipped, and any count other than n is reported once.
void json_reader::fixed_array(const char* key, size_t n, const std::function<void(size_t)>& item) {
    if (!take_composite(key)) return;
    const size_t length = path_.size();
    enter(key);
    const json_stream::kind first = next_value();
    if (first != json_stream::ARRAY_BEGIN) {
        if (first != json_stream::FAILED) report(nullptr, "must be a list of exactly " + std::to_string(n) + " entries");
        in_.skip_value(first);
        leave(length);
        return;
    }
    size_t i = 0;
    for (;; ++i) {
        if (stopped()) break;
        const json_stream::kind k = in_.peek();
        if (k == json_stream::ARRAY_END || k == json_stream::FAILED) {
            in_.next();
            break;
        }
        if (i >= n) {
            in_.skip_value(next_value());
            continue;
        }
        const size_t at = path_.size();
        enter_index(i);
        push_frame(ELEMENT);
        item(i);
        // If the walk read nothing, the element's value is skipped so the stream stays in step.
        if (top().mode == ELEMENT) in_.skip_value(next_value());  // the walk read nothing
        --depth_;
        leave(at);
    }
    if (i != n && !in_.failed()) report(nullptr, "must be a list of exactly " + std::to_string(n) + " entries");
    leave(length);
}

// Each element is read as an object after resize grows the storage to i + 1 records. Elements past
// limit are skipped but still counted, so the report gives the true number. After a failed resize,
// the remaining elements are skipped.
void json_reader::list(const char* key, size_t, size_t limit,
                       const std::function<bool(size_t)>& resize,
                       const std::function<void(size_t)>& item) {
    if (!take_composite(key)) return;
    const bool top_level = depth_ == 1;
    const size_t length = path_.size();
    enter(key);
    const json_stream::kind first = next_value();
    if (first != json_stream::ARRAY_BEGIN) {
        if (first != json_stream::FAILED) report(nullptr, "must be a list [ ... ]");
        in_.skip_value(first);
        leave(length);
        return;
    }
    const long line = value_line_, column = value_column_;
    size_t i = 0;
    bool memory = true;
    for (;; ++i) {
        if (stopped()) break;
        const json_stream::kind k = in_.peek();
        if (k == json_stream::ARRAY_END || k == json_stream::FAILED) {
            in_.next();
            break;
        }
        if (i >= limit || !memory) {
            in_.skip_value(next_value());
            continue;
        }
        if (!resize(i + 1)) {
            memory = false;
            report(nullptr, "out of memory");
            continue;
        }
        const size_t at = path_.size();
        enter_index(i);
        read_object([&] { item(i); });
        leave(at);
    }
    if (i > limit && !stopped())
        report_at(line, column, path_, std::to_string(i) + " records; at most " + std::to_string(limit));
    // Only lists directly in the root object are counted for index checks, at most limit records
    // each.
    if (top_level) list_counts_[key] = std::min(i, limit);
    leave(length);
}

// ---- Checking an image -----------------------------------------------------------

std::string image_checker::place(const char* key) const {
    // A keyless value is named by the current fixed-array element.
    if (!key) return element_;
    return path_.empty() ? key : path_ + "." + key;
}

void image_checker::report(const char* key, long offset, const std::string& what, bool warning) {
    problem p;
    p.file = file_;
    p.offset = offset;
    p.where = place(key);
    p.what = what;
    p.warning = warning;
    problems_->push_back(std::move(p));
}

// offset_ advances by each leaf's width in walk order, and the field's offset is taken before the
// advance.
void image_checker::text(const char* key, char* field, size_t width, text_rule rule) {
    const long at = offset_;
    offset_ += static_cast<long>(width);
    const std::string bytes(field, strnlen(field, width));
    const std::string why = text_problem(bytes, width, rule);
    if (!why.empty()) report(key, at, why);
    // A field that keeps room for its NUL but has none in the file: the
    // readers end it one byte short, and so does every save.
    if (raw_ && rule.max_length < width && static_cast<size_t>(at) + width <= raw_->size() &&
        std::memchr(raw_->data() + at, 0, width) == nullptr)
        report(key, at,
               "the text fills all " + std::to_string(width) +
                   " bytes of its field with no NUL byte (written by another program); bcon and the "
                   "BBS read it one character short, and the next save stores it so",
               true);
}

void image_checker::check_number(const char* key, uint32_t value, uint32_t min, uint32_t max, size_t width) {
    const long at = offset_;
    offset_ += static_cast<long>(width);
    const std::string why = range_problem(value, min, max);
    if (!why.empty()) report(key, at, why);
}

void image_checker::number(const char* key, uint8_t& value, uint32_t min, uint32_t max) {
    check_number(key, value, min, max, 1);
}
void image_checker::number(const char* key, uint16_t& value, uint32_t min, uint32_t max) {
    check_number(key, value, min, max, 2);
}
void image_checker::number(const char* key, uint32_t& value, uint32_t min, uint32_t max) {
    check_number(key, value, min, max, 4);
}

void image_checker::check_flags(const char* key, uint32_t value, size_t width, flag_rule rule) {
    const long at = offset_;
    offset_ += static_cast<long>(width);
    const std::string why = flags_problem(value, width, rule);
    if (!why.empty()) report(key, at, why);
}

void image_checker::flags(const char* key, uint8_t& value, flag_rule rule) { check_flags(key, value, 1, rule); }
void image_checker::flags(const char* key, uint16_t& value, flag_rule rule) { check_flags(key, value, 2, rule); }
void image_checker::flags(const char* key, uint32_t& value, flag_rule rule) { check_flags(key, value, 4, rule); }

// An index occupies 2 bytes.
void image_checker::index(const char* key, uint16_t& value, size_t count, const char* list_key, long none) {
    const long at = offset_;
    offset_ += 2;
    bool warning;
    const std::string why = index_problem(value, count, list_key, none, &warning);
    if (!why.empty()) report(key, at, why, warning);
}

void image_checker::object(const char* key, const std::function<void()>& fields) {
    const std::string outer = path_;
    path_ = place(key);
    fields();
    path_ = outer;
}

void image_checker::fixed_array(const char* key, size_t n, const std::function<void(size_t)>& item) {
    const std::string outer = path_;
    const std::string base = place(key);
    for (size_t i = 0; i < n; ++i) {
        element_ = base + "[" + std::to_string(i) + "]";
        path_ = element_;
        item(i);
    }
    path_ = outer;
}

// Two bytes are counted at the list's place before its records. A count above limit is reported,
// and all count records are still checked.
void image_checker::list(const char* key, size_t count, size_t limit, const std::function<bool(size_t)>&,
                         const std::function<void(size_t)>& item) {
    const long at = offset_;
    offset_ += 2;
    const std::string outer = path_;
    const std::string base = place(key);
    if (count > limit) report(key, at, std::to_string(count) + " records; at most " + std::to_string(limit));
    for (size_t i = 0; i < count; ++i) {
        path_ = base + "[" + std::to_string(i) + "]";
        item(i);
    }
    path_ = outer;
}

// The offset is taken as offset_ less width, that of the text field walked just before. Nonzero
// bytes after the NUL need a text ending in a backslash, the same rule the reader applies.
void image_checker::bytes_after_text(const char* key, char* field, size_t width) {
    const long at = offset_ - static_cast<long>(width);
    const size_t length = strnlen(field, width);
    bool tail = false;
    for (size_t i = length + 1; i + 1 < width; ++i) tail = tail || field[i] != '\0';
    if (tail && length > 0 && length < width - 1 && field[length - 1] != '\\')
        report(key, at, "needs a path that ends in a backslash");
}
