// SPDX-License-Identifier: MIT
// Reading a JSON document as a stream of events, a piece at a time, so that
// a document of any size is read in bounded memory and any nesting is read
// without recursion. Errors are told in plain words with the line and
// column; after the first one every call returns FAILED.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The limits a document is read under.
struct json_limits {
    uint64_t max_bytes;   // the document's size
    size_t max_depth;     // objects and arrays inside each other
    size_t max_text;      // bytes of one text (key or string value), decoded
};

class json_stream {
public:
    enum kind : uint8_t {
        OBJECT_BEGIN, OBJECT_END, ARRAY_BEGIN, ARRAY_END,
        KEY,      // a key of an object; its value follows
        STRING, NUMBER, TRUE, FALSE, NULL_VALUE,
        END,      // the document is complete
        FAILED,   // a syntax error or a limit: see error()
    };

    // Reads from `in` (not closed here).
    json_stream(std::FILE* in, json_limits limits);

    // The next event (after peek(), the one peek() gave).
    kind next();
    kind peek();
    // The text of the current KEY or STRING (UTF-8) or NUMBER (as written).
    const std::string& text() const { return text_; }
    // Where the current event's token starts (from 1).
    long line() const { return event_line_; }
    long column() const { return event_column_; }

    // Skips the rest of the value whose first event was just read (an
    // object or array up to its end; nothing for a single value).
    void skip_value(kind first);

    bool failed() const { return failed_; }
    // "line 3, column 7: expected a comma or '}'"
    const std::string& error() const { return error_; }

private:
    enum need_t : uint8_t { NEED_VALUE, NEED_VALUE_OR_END, NEED_KEY, NEED_KEY_OR_END, NEED_COMMA_OR_END, NEED_NOTHING };

    kind read_event();
    int peek_byte();   // -1 at the end of the input
    int take_byte();
    bool fill();
    void skip_blanks();
    kind fail(const std::string& what);
    kind fail_here(const std::string& what);
    kind unexpected(int c, const char* expected);
    kind after_value(kind k);
    kind open_container(char type, kind k, need_t then);
    kind close_container(kind k);
    bool read_string();
    bool read_escape();
    bool read_utf8(int first);
    bool read_number();
    bool read_word(const char* word);
    void add_text(char c);

    std::FILE* in_;
    json_limits limits_;
    std::vector<char> buffer_;
    size_t at_ = 0, end_ = 0;
    uint64_t total_ = 0;
    bool input_done_ = false;

    long line_ = 1, column_ = 1;
    long event_line_ = 1, event_column_ = 1;
    std::vector<char> containers_;  // 'o' or 'a', innermost last
    need_t need_ = NEED_VALUE;
    std::string text_;
    bool text_too_long_ = false;
    bool have_peeked_ = false;
    kind peeked_ = END;
    long peeked_line_ = 0, peeked_column_ = 0;
    bool failed_ = false;
    std::string error_;
};
