// The two walkers over the configuration images: one writes JSON, the other
// reads JSON into an image, checking every value as the editors check them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "textcfg/field_walk.h"
#include "textcfg/problems.h"

using json = nlohmann::ordered_json;

// Fills an object with the fields a walk names. Passwords are left out when
// `redact` is set.
class json_writer : public field_walk {
public:
    json_writer(json* root, bool redact) : current_(root), redact_(redact) {}

    void text(const char* key, char* field, size_t width, text_rule rule) override;
    void number(const char* key, uint8_t& value, uint32_t min, uint32_t max) override;
    void number(const char* key, uint16_t& value, uint32_t min, uint32_t max) override;
    void number(const char* key, uint32_t& value, uint32_t min, uint32_t max) override;
    void flags(const char* key, uint32_t& value, size_t width, flag_rule rule) override;
    void index(const char* key, uint16_t& value, size_t count, const char* list_key,
               long none) override;
    void reserved(size_t) override {}
    void object(const char* key, const std::function<void()>& fields) override;
    void fixed_array(const char* key, size_t n, const std::function<void(size_t)>& item) override;
    void list(const char* key, size_t count, size_t limit, const std::function<bool(size_t)>& resize,
              const std::function<void(size_t)>& item) override;
    void bytes_after_text(const char* key, char* field, size_t width) override;

private:
    void put(const char* key, json value);
    void nest(const char* key, json container, const std::function<void()>& fill);

    json* current_;
    bool redact_;
};

// Reads an object into the image a walk names (its lists empty beforehand).
// Every problem is added to `problems`; reading goes on after each, so that
// one run lists them all. A password left out of the document keeps the
// value the image holds. With `offsets`, problems name the offset the field
// has in the file (for a document made from a file).
class json_reader : public field_walk {
public:
    json_reader(const json& root, const std::string& file, problem_list* problems, bool offsets);

    // Reports the keys of the root object that the walk did not name.
    void finish();

    void text(const char* key, char* field, size_t width, text_rule rule) override;
    void number(const char* key, uint8_t& value, uint32_t min, uint32_t max) override;
    void number(const char* key, uint16_t& value, uint32_t min, uint32_t max) override;
    void number(const char* key, uint32_t& value, uint32_t min, uint32_t max) override;
    void flags(const char* key, uint32_t& value, size_t width, flag_rule rule) override;
    void index(const char* key, uint16_t& value, size_t count, const char* list_key,
               long none) override;
    void reserved(size_t width) override { offset_ += static_cast<long>(width); }
    void object(const char* key, const std::function<void()>& fields) override;
    void fixed_array(const char* key, size_t n, const std::function<void(size_t)>& item) override;
    void list(const char* key, size_t count, size_t limit, const std::function<bool(size_t)>& resize,
              const std::function<void(size_t)>& item) override;
    void bytes_after_text(const char* key, char* field, size_t width) override;

private:
    struct level {
        const json* value;            // the object or array being read
        std::string path;             // its place: "subs[3]"
        std::vector<const char*> keys;  // keys the walk named so far (objects)
    };

    // The value of a key of the current object (or the current element for
    // a null key); null when missing, after reporting it unless `optional`.
    const json* find(const char* key, bool optional = false);
    std::string place(const char* key) const;
    void report(const char* key, long offset, const std::string& what);
    bool whole_number(const char* key, const json& v, uint32_t max, uint32_t* out);
    bool number_in_range(const char* key, uint32_t min, uint32_t max, size_t width, uint32_t* out);
    void check_unknown_keys();

    std::vector<level> stack_;
    const json* element_ = nullptr;  // the array element an item walk reads
    std::string element_path_;
    std::string file_;
    problem_list* problems_;
    bool offsets_;
    long offset_ = 0;
};
