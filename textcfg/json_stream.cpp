// SPDX-License-Identifier: MIT
#include "textcfg/json_stream.h"

#include <cstring>

namespace {

// Bytes read from the file at a time. The buffer is allocated once at this size.
constexpr size_t BLOCK = 1 << 16;

// Names a byte for messages: -1 is the end of input, a printable ASCII character is quoted, and
// space is a blank. Any other byte is shown in hex, for example "the byte 0x09" for a tab.
std::string describe_byte(int c) {
    if (c < 0) return "the end of the document";
    if (c >= 0x21 && c <= 0x7E) return std::string("'") + static_cast<char>(c) + "'";
    if (c == ' ') return "a blank";
    char text[32];
    std::snprintf(text, sizeof text, "the byte 0x%02X", static_cast<unsigned>(c));
    return text;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Returns -1 for anything that is not a hexadecimal digit in either case, including -1 at the end
// of input.
int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

json_stream::json_stream(std::FILE* in, json_limits limits)
    : in_(in), limits_(limits), buffer_(BLOCK) {}

// Reads the next block into the buffer and resets the position. Once the input ends or passes
// max_bytes, input_done_ keeps every later call from reading. The size is checked after each block
// is counted, so the document fails as soon as its total passes the limit, with the limit shown in
// whole megabytes.
bool json_stream::fill() {
    if (input_done_) return false;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), in_);
    at_ = 0;
    if (end_ == 0) {
        input_done_ = true;
        return false;
    }
    total_ += end_;
    if (total_ > limits_.max_bytes) {
        input_done_ = true;
        end_ = 0;
        fail("the document is larger than " + std::to_string(limits_.max_bytes / (1024 * 1024)) +
             " MB, more than the largest configuration can be");
        return false;
    }
    return true;
}

// Returns -1 at the end of input. It moves neither the position nor the line and column.
int json_stream::peek_byte() {
    if (at_ == end_ && !fill()) return -1;
    return static_cast<uint8_t>(buffer_[at_]);
}

// Lines are counted at newlines. The column advances once per character because UTF-8 continuation
// bytes (10xxxxxx) are not counted, so a two-byte "é" moves one column.
int json_stream::take_byte() {
    if (at_ == end_ && !fill()) return -1;
    const int c = static_cast<uint8_t>(buffer_[at_++]);
    if (c == '\n') {
        ++line_;
        column_ = 1;
    } else if ((c & 0xC0) != 0x80) {  // a character, not the rest of one
        ++column_;
    }
    return c;
}

// Only the four JSON blanks are skipped: space, tab, newline and carriage return.
void json_stream::skip_blanks() {
    for (;;) {
        const int c = peek_byte();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        take_byte();
    }
}

// Only the first error is kept. It is placed at the current read position, while fail_here places
// it at the start of the current token.
json_stream::kind json_stream::fail(const std::string& what) {
    if (!failed_) {
        failed_ = true;
        error_ = "line " + std::to_string(line_) + ", column " + std::to_string(column_) + ": " + what;
    }
    return FAILED;
}

json_stream::kind json_stream::fail_here(const std::string& what) {
    if (!failed_) {
        failed_ = true;
        error_ = "line " + std::to_string(event_line_) + ", column " + std::to_string(event_column_) +
                 ": " + what;
    }
    return FAILED;
}

json_stream::kind json_stream::unexpected(int c, const char* expected) {
    if (failed_) return FAILED;  // the input itself failed (size limit)
    return fail(describe_byte(c) + " where " + expected + " should be");
}

// The peeked event and its start are kept aside because read_event overwrites event_line_ and
// event_column_. next() restores them, so line() and column() match the event it returns.
json_stream::kind json_stream::peek() {
    if (!have_peeked_) {
        peeked_ = read_event();
        peeked_line_ = event_line_;
        peeked_column_ = event_column_;
        have_peeked_ = true;
    }
    return peeked_;
}

json_stream::kind json_stream::next() {
    if (have_peeked_) {
        have_peeked_ = false;
        event_line_ = peeked_line_;
        event_column_ = peeked_column_;
        return peeked_;
    }
    return read_event();
}

void json_stream::skip_value(kind first) {
    // A scalar's event already consumed the whole value, so there is nothing to skip.
    if (first != OBJECT_BEGIN && first != ARRAY_BEGIN) return;
    // The parser keeps the nesting itself: read until it is back where it was.
    const size_t depth = containers_.size() - 1;
    for (;;) {
        const kind k = next();
        if (k == FAILED || k == END) return;
        // Example: first is OBJECT_BEGIN opened at depth 1, so containers_ holds 2 and depth is 1.
        // The loop stops at the OBJECT_END that pops it back to 1, leaving inner closes alone.
        if ((k == OBJECT_END || k == ARRAY_END) && containers_.size() == depth) return;
    }
}

// After a value at the top level nothing more may follow. Inside a container, a comma or the
// closing bracket must come next.
json_stream::kind json_stream::after_value(kind k) {
    need_ = containers_.empty() ? NEED_NOTHING : NEED_COMMA_OR_END;
    return k;
}

// The depth is checked before the push, so max_depth containers may be open at once, and one more
// fails at its opening bracket.
json_stream::kind json_stream::open_container(char type, kind k, need_t then) {
    if (containers_.size() >= limits_.max_depth)
        return fail_here("nested more than " + std::to_string(limits_.max_depth) +
                         " levels deep (a configuration needs a few)");
    containers_.push_back(type);
    need_ = then;
    return k;
}

json_stream::kind json_stream::close_container(kind k) {
    containers_.pop_back();
    return after_value(k);
}

// A state machine on need_: each case accepts the tokens allowed at that point and sets need_ for
// the next call. Blanks are skipped and the token's start is recorded for line() and column(). A
// comma is consumed and the loop goes round, so a comma is never an event. A comma before a
// closing bracket fails, because NEED_KEY and NEED_VALUE do not accept one.
json_stream::kind json_stream::read_event() {
    if (failed_) return FAILED;
    for (;;) {
        skip_blanks();
        if (failed_) return FAILED;
        event_line_ = line_;
        event_column_ = column_;
        const int c = peek_byte();
        // skip_blanks and peek_byte can fail on the size limit through fill, so failed_ is checked
        // after each.
        if (failed_) return FAILED;
        const bool in_object = !containers_.empty() && containers_.back() == 'o';
        switch (need_) {
        case NEED_NOTHING:
            if (c < 0) return END;
            return fail("more text after the end of the document (" + describe_byte(c) + ")");
        case NEED_COMMA_OR_END:
            if (c == ',') {
                take_byte();
                need_ = in_object ? NEED_KEY : NEED_VALUE;
                continue;
            }
            if (c == '}' && in_object) return take_byte(), close_container(OBJECT_END);
            if (c == ']' && !in_object) return take_byte(), close_container(ARRAY_END);
            return unexpected(c, in_object ? "a comma or '}'" : "a comma or ']'");
        case NEED_KEY_OR_END:
        case NEED_KEY:
            if (c == '}' && need_ == NEED_KEY_OR_END) return take_byte(), close_container(OBJECT_END);
            if (c != '"')
                return unexpected(c, need_ == NEED_KEY_OR_END ? "a key in double quotes or '}'"
                                                              : "a key in double quotes");
            // The key stays in text_ for the KEY event. The colon is consumed here, so the value
            // comes next.
            if (!read_string()) return FAILED;
            skip_blanks();
            if (peek_byte() != ':') {
                const int after = peek_byte();
                return unexpected(after, "a colon after the key");
            }
            take_byte();
            need_ = NEED_VALUE;
            return KEY;
        case NEED_VALUE_OR_END:
            // Only right after '[' may ']' end the array, so [] is valid and [1,] fails.
            if (c == ']') return take_byte(), close_container(ARRAY_END);
            [[fallthrough]];
        case NEED_VALUE:
            switch (c) {
            case '{': take_byte(); return open_container('o', OBJECT_BEGIN, NEED_KEY_OR_END);
            case '[': take_byte(); return open_container('a', ARRAY_BEGIN, NEED_VALUE_OR_END);
            case '"': return read_string() ? after_value(STRING) : FAILED;
            case 't': return read_word("true") ? after_value(TRUE) : FAILED;
            case 'f': return read_word("false") ? after_value(FALSE) : FAILED;
            case 'n': return read_word("null") ? after_value(NULL_VALUE) : FAILED;
            default:
                if (c == '-' || is_digit(c)) return read_number() ? after_value(NUMBER) : FAILED;
                return unexpected(c, "a value");
            }
        }
    }
}

// Past max_text, further bytes are dropped and the flag is set. The whole text is still consumed,
// and the error is reported once at its end.
void json_stream::add_text(char c) {
    if (text_.size() < limits_.max_text)
        text_ += c;
    else
        text_too_long_ = true;
}

// The first letter was only peeked, so the whole word is taken and compared. "tru" followed by any
// other byte fails.
bool json_stream::read_word(const char* word) {
    for (const char* w = word; *w; ++w)
        if (take_byte() != *w) {
            fail_here(std::string("not a value (true, false and null are the only words)"));
            return false;
        }
    return true;
}

// Follows the JSON number grammar: an optional minus, then 0 or digits not starting with 0, then
// an optional fraction and exponent. text_ keeps the number as written, such as "-1.5e3".
bool json_stream::read_number() {
    text_.clear();
    text_too_long_ = false;
    auto digits = [&] {
        if (!is_digit(peek_byte())) return false;
        while (is_digit(peek_byte())) add_text(static_cast<char>(take_byte()));
        return true;
    };
    if (peek_byte() == '-') add_text(static_cast<char>(take_byte()));
    if (peek_byte() == '0') {
        add_text(static_cast<char>(take_byte()));
        // "01" fails here, while "0" and "0.5" pass.
        if (is_digit(peek_byte())) return fail_here("a number must not start with 0"), false;
    } else if (!digits()) {
        return fail_here("a number needs digits"), false;
    }
    if (peek_byte() == '.') {
        add_text(static_cast<char>(take_byte()));
        if (!digits()) return fail_here("a number needs digits after its point"), false;
    }
    if (peek_byte() == 'e' || peek_byte() == 'E') {
        add_text(static_cast<char>(take_byte()));
        if (peek_byte() == '+' || peek_byte() == '-') add_text(static_cast<char>(take_byte()));
        if (!digits()) return fail_here("a number needs digits after its exponent"), false;
    }
    if (text_too_long_) return fail_here("a number longer than any a configuration holds"), false;
    // A peek_byte may have hit the size limit, in which case the result is false as well.
    return !failed_;
}

bool json_stream::read_string() {
    text_.clear();
    text_too_long_ = false;
    take_byte();  // the opening quote
    for (;;) {
        // The common run of plain bytes straight from the buffer.
        while (at_ < end_) {
            const char b = buffer_[at_];
            const auto u = static_cast<uint8_t>(b);
            // The fast loop stops at any byte that needs handling: a quote, a backslash, a control
            // byte or a non-ASCII byte. None of the copied bytes is a newline or a continuation
            // byte, so adding one to column_ matches what take_byte would do.
            if (b == '"' || b == '\\' || u < 0x20 || u >= 0x80) break;
            ++at_;
            ++column_;
            add_text(b);
        }
        const int c = take_byte();
        if (c < 0) {
            // When the size limit already set failed_, that earlier error is kept.
            if (!failed_) fail_here("a text in double quotes is not closed");
            return false;
        }
        if (c == '"') break;
        if (c == '\\') {
            if (!read_escape()) return false;
        } else if (c < 0x20) {
            fail("a control character inside a text (write it as an escape such as \\u0001)");
            return false;
        } else if (c >= 0x80) {
            if (!read_utf8(c)) return false;
        } else {
            add_text(static_cast<char>(c));
        }
    }
    if (text_too_long_) {
        fail_here("a text longer than " + std::to_string(limits_.max_text) +
                  " bytes, more than any field holds");
        return false;
    }
    return true;
}

// Validates one UTF-8 sequence whose first byte is already taken and appends its bytes unchanged.
// The lead byte gives the number of continuation bytes: C2 to DF one, E0 to EF two, F0 to F4
// three. C0, C1 and F5 and above are refused.
bool json_stream::read_utf8(int first) {
    int more = first >= 0xF0 && first <= 0xF4 ? 3 : first >= 0xE0 && first <= 0xEF ? 2
               : first >= 0xC2 && first <= 0xDF ? 1 : -1;
    if (more < 0) {
        fail("a text that is not valid UTF-8");
        return false;
    }
    // The mask is 0x1F for one continuation byte, 0x0F for two and 0x07 for three. Example: C3 A9
    // gives 0x03 << 6 | 0x29 = 0xE9.
    uint32_t code = static_cast<uint32_t>(first) & (0x3F >> more);
    std::string bytes(1, static_cast<char>(first));
    for (int i = 0; i < more; ++i) {
        const int c = peek_byte();
        if (c < 0 || (c & 0xC0) != 0x80) {
            fail("a text that is not valid UTF-8");
            return false;
        }
        take_byte();
        code = (code << 6) | (static_cast<uint32_t>(c) & 0x3F);
        bytes += static_cast<char>(c);
    }
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values above 0x10FFFF, and
    // surrogates.
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        fail("a text that is not valid UTF-8");
        return false;
    }
    // The bytes go into the text only after the whole sequence has proved valid.
    for (char b : bytes) add_text(b);
    return true;
}

bool json_stream::read_escape() {
    const int c = take_byte();
    switch (c) {
    case '"': add_text('"'); return true;
    case '\\': add_text('\\'); return true;
    case '/': add_text('/'); return true;
    case 'b': add_text('\b'); return true;
    case 'f': add_text('\f'); return true;
    case 'n': add_text('\n'); return true;
    case 'r': add_text('\r'); return true;
    case 't': add_text('\t'); return true;
    case 'u': break;
    default:
        fail("an unknown escape \\" + (c < 0 ? std::string() : std::string(1, static_cast<char>(c))) +
             " in a text");
        return false;
    }
    auto four_digits = [&](uint32_t* out) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex_value(take_byte());
            if (d < 0) return false;
            v = v * 16 + static_cast<uint32_t>(d);
        }
        *out = v;
        return true;
    };
    uint32_t code = 0;
    if (!four_digits(&code)) {
        fail("\\u needs four hexadecimal digits");
        return false;
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
        uint32_t low = 0;
        if (take_byte() != '\\' || take_byte() != 'u' || !four_digits(&low) || low < 0xDC00 || low > 0xDFFF) {
            fail("a \\u escape of half a character (a surrogate without its pair)");
            return false;
        }
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
        fail("a \\u escape of half a character (a surrogate without its pair)");
        return false;
    }
    if (code < 0x80) {
        add_text(static_cast<char>(code));
    } else if (code < 0x800) {
        add_text(static_cast<char>(0xC0 | (code >> 6)));
        add_text(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        add_text(static_cast<char>(0xE0 | (code >> 12)));
        add_text(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        add_text(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        add_text(static_cast<char>(0xF0 | (code >> 18)));
        add_text(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        add_text(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        add_text(static_cast<char>(0x80 | (code & 0x3F)));
    }
    return true;
}
