// SPDX-License-Identifier: MIT
// The walkers over the configuration images: one writes JSON text as it
// walks, one reads a JSON stream into an image, checking every value as the
// editors check them, and one checks an image read from its file.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cnf/field_walk.h"
#include "textcfg/json_stream.h"
#include "textcfg/problems.h"

// Receives the text of a document piece by piece; false when it could not
// take it (the export then stops).
using text_sink = std::function<bool(std::string_view)>;

// JSON text, indented by two blanks, one member or element per line, made
// as it is written and handed to a sink in blocks.
class json_text {
public:
    explicit json_text(const text_sink& sink) : sink_(sink) {}
    ~json_text() = default;
    json_text(const json_text&) = delete;
    json_text& operator=(const json_text&) = delete;

    // A null key is the next element of an array.
    void begin_object(const char* key);
    void end_object();
    void begin_array(const char* key);
    void end_array();
    void string(const char* key, std::string_view utf8);
    void number(const char* key, uint64_t value);
    // Ends the document with a newline and hands over what is left; false
    // when the sink refused a piece.
    bool finish();

private:
    void member(const char* key);
    void open(const char* key, const char* bracket);
    void close(const char* bracket);
    void quoted(std::string_view utf8);
    void put(std::string_view text);
    void flush_if_full();

    const text_sink& sink_;
    std::string buffer_;
    std::vector<bool> empty_;  // per open container: nothing in it yet
    bool failed_ = false;
};

// Writes the fields a walk names. Passwords are left out when `redact` is
// set. The records of a list start with their internal code and name, so
// that a change shows which record it is in.
class json_writer : public field_walk {
public:
    json_writer(json_text& out, bool redact) : out_(out), redact_(redact) {}

    void text(const char* key, char* field, size_t width, text_rule rule) override;
    void number(const char* key, uint8_t& value, uint32_t min, uint32_t max) override;
    void number(const char* key, uint16_t& value, uint32_t min, uint32_t max) override;
    void number(const char* key, uint32_t& value, uint32_t min, uint32_t max) override;
    void flags(const char* key, uint8_t& value, flag_rule rule) override;
    void flags(const char* key, uint16_t& value, flag_rule rule) override;
    void flags(const char* key, uint32_t& value, flag_rule rule) override;
    void index(const char* key, uint16_t& value, size_t count, const char* list_key,
               long none) override;
    void label(const char* key, size_t value, size_t count) override;
    void reserved(size_t) override {}
    void object(const char* key, const std::function<void()>& fields) override;
    void fixed_array(const char* key, size_t n, const std::function<void(size_t)>& item) override;
    void list(const char* key, size_t count, size_t limit, const std::function<bool(size_t)>& resize,
              const std::function<void(size_t)>& item) override;
    void bytes_after_text(const char* key, char* field, size_t width) override;

private:
    // A record is walked three times: its code, its name, the rest.
    enum pass_t { CODE_PASS, NAME_PASS, REST_PASS };
    bool wanted(const char* key, bool is_text) const;
    bool composite_wanted() const;
    void put_flags(const char* key, uint32_t value, const bit_name* names);

    json_text& out_;
    bool redact_;
    pass_t pass_ = REST_PASS;
    int depth_ = 0;
    int record_depth_ = -1;
};

// Reads a JSON stream into the image a walk names (its lists empty
// beforehand). Keys may come in any order. Every problem is added to
// `problems`, with the line and column of the value; reading goes on after
// each, so that one run lists them all. A password left out of the document
// keeps the value the image holds.
class json_reader : public field_walk {
public:
    // `file` names the document, `part` what is read ("MSGS.CNF").
    json_reader(json_stream& in, const std::string& file, const std::string& part, problem_list* problems);

    // Reads the next value of the stream as an object of the fields `walk`
    // names.
    void read(const std::function<void()>& walk);
    // Checks the references to records of lists the document gave after
    // them. Call after read().
    void finish();
    // Whether the part named `key` at its top (after read()).
    bool given(const char* key) const;
    // A syntax error, or too many problems: the document is not read on.
    bool stopped() const;

    void text(const char* key, char* field, size_t width, text_rule rule) override;
    void number(const char* key, uint8_t& value, uint32_t min, uint32_t max) override;
    void number(const char* key, uint16_t& value, uint32_t min, uint32_t max) override;
    void number(const char* key, uint32_t& value, uint32_t min, uint32_t max) override;
    void flags(const char* key, uint8_t& value, flag_rule rule) override;
    void flags(const char* key, uint16_t& value, flag_rule rule) override;
    void flags(const char* key, uint32_t& value, flag_rule rule) override;
    void index(const char* key, uint16_t& value, size_t count, const char* list_key,
               long none) override;
    void label(const char* key, size_t value, size_t count) override;
    void reserved(size_t) override {}
    void object(const char* key, const std::function<void()>& fields) override;
    void fixed_array(const char* key, size_t n, const std::function<void(size_t)>& item) override;
    void list(const char* key, size_t count, size_t limit, const std::function<bool(size_t)>& resize,
              const std::function<void(size_t)>& item) override;
    void bytes_after_text(const char* key, char* field, size_t width) override;

    enum field_kind : uint8_t { TEXT, NUMBER, FLAGS, INDEX, LABEL, AFTER_TEXT, COMPOSITE };
    struct field {
        const char* key;
        field_kind kind;
        bool seen;
        void* at;           // the field in the image
        size_t width;       // bytes
        text_rule rule;     // texts
        uint32_t min, max;  // numbers; a label's value and count
        flag_rule flags;    // flag words
        const char* list_key;  // indexes
        long none;
    };

private:
    // How the walker answers the walk of the object being read.
    enum mode_t : uint8_t {
        BIND,     // note every field of the object
        SELECT,   // read the composite field named `selected`
        ELEMENT,  // read the current array element (a field with a null key)
        IGNORE,   // nothing
    };
    struct frame {
        std::vector<field> fields;
        mode_t mode = BIND;
        const char* selected = nullptr;
        std::string after_digits;  // a bytes_after_text value, applied at the end
        size_t after_field = 0;
        bool have_after = false;
    };

    frame& top() { return stack_[depth_ - 1]; }
    void push_frame(mode_t mode);
    void bind(const field& f);
    bool take_composite(const char* key);
    void read_object(const std::function<void()>& walk);
    void read_leaf(field& f);
    void read_text(field& f);
    bool read_whole(uint32_t max, uint32_t* out, const char* key);
    void read_flags(field& f);
    void apply_after_text(frame& fr);
    void check_index(uint16_t* at, const char* key, const char* list_key, long none);
    void report(const char* key, const std::string& what, bool warning = false);
    void report_at(long line, long column, const std::string& where, const std::string& what, bool warning = false);
    std::string place(const char* key) const;
    void enter(const char* key);
    void enter_index(size_t i);
    void leave(size_t length) { path_.resize(length); }
    json_stream::kind next_value();

    struct later_index {
        uint16_t* at;
        const char* list_key;
        long none;
        std::string where;
        long line, column;
    };

    json_stream& in_;
    std::string file_;
    std::string part_;
    problem_list* problems_;
    std::vector<frame> stack_;
    size_t depth_ = 0;
    std::string path_;
    std::map<std::string, size_t> list_counts_;  // the lists of the part, once read
    std::vector<later_index> later_;
    std::vector<std::string> top_keys_;
    long value_line_ = 0, value_column_ = 0;
};

// Checks an image as the editors check each value, with the offset each
// field has in the file. `raw`, the file's bytes when at hand, shows texts
// that fill their whole field without the NUL the editors leave.
class image_checker : public field_walk {
public:
    image_checker(const std::string& file, problem_list* problems, const std::vector<uint8_t>* raw)
        : file_(file), problems_(problems), raw_(raw) {}

    void text(const char* key, char* field, size_t width, text_rule rule) override;
    void number(const char* key, uint8_t& value, uint32_t min, uint32_t max) override;
    void number(const char* key, uint16_t& value, uint32_t min, uint32_t max) override;
    void number(const char* key, uint32_t& value, uint32_t min, uint32_t max) override;
    void flags(const char* key, uint8_t& value, flag_rule rule) override;
    void flags(const char* key, uint16_t& value, flag_rule rule) override;
    void flags(const char* key, uint32_t& value, flag_rule rule) override;
    void index(const char* key, uint16_t& value, size_t count, const char* list_key,
               long none) override;
    void reserved(size_t width) override { offset_ += static_cast<long>(width); }
    void object(const char* key, const std::function<void()>& fields) override;
    void fixed_array(const char* key, size_t n, const std::function<void(size_t)>& item) override;
    void list(const char* key, size_t count, size_t limit, const std::function<bool(size_t)>& resize,
              const std::function<void(size_t)>& item) override;
    void bytes_after_text(const char* key, char* field, size_t width) override;

private:
    void check_number(const char* key, uint32_t value, uint32_t min, uint32_t max, size_t width);
    void check_flags(const char* key, uint32_t value, size_t width, flag_rule rule);
    void report(const char* key, long offset, const std::string& what, bool warning = false);
    std::string place(const char* key) const;

    std::string file_;
    problem_list* problems_;
    const std::vector<uint8_t>* raw_;
    long offset_ = 0;
    std::string path_;
    std::string element_;  // the place of the current array element
};

// What is wrong with a value, as the editors see it ("" when nothing).
std::string text_problem(const std::string& bytes, size_t width, text_rule rule);
std::string range_problem(uint32_t value, uint32_t min, uint32_t max);

// A JSON number as a whole number, the way JSON Schema's "integer" takes it:
// any number whose value is whole (500, 500.0, 5e2; -0 is 0).
enum whole_kind { WHOLE, FRACTION, NEGATIVE, TOO_LARGE };
whole_kind whole_value(const std::string& number, uint64_t* value);
std::string flags_problem(uint32_t bits, size_t width, flag_rule rule);
// What is wrong with an index (empty: nothing); *warning is set when it is
// only worth a warning.
std::string index_problem(uint32_t value, size_t count, const char* list_key, long none, bool* warning);
