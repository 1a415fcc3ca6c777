// One limit for each number: the largest value bcon's input takes, the
// largest check (and so import) accepts and the schema's maximum agree for
// every number field the walks name.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cnf/cnf_globals.h"
#include "cnf/config_walks.h"
#include "textcfg/json_walkers.h"
#include "textcfg/schema.h"

using json = nlohmann::ordered_json;

namespace {

constexpr long NOT_TYPED = -1;
constexpr long U16 = 65535;
constexpr long U32 = 4294967295;

// The largest value bcon's input for each number field takes: the width of
// its input field, its own ceiling and what the field holds (see the menu
// rows in bcon/). NOT_TYPED: no input takes the number as typed digits (it
// is chosen from a list, typed as a time or an address, or kept as read).
// A new number field must be added here.
const std::map<std::string, long> bcon_input_maximum = {
    {"MAIN.CNF time_zone", NOT_TYPED},  // chosen from the zones
    {"MAIN.CNF last_node", U16},
    {"MAIN.CNF first_auto_node", U16},
    {"MAIN.CNF pwd_days", U16},
    {"MAIN.CNF keep_deleted_days", U16},
    {"MAIN.CNF expire_warn_days", 255},
    {"MAIN.CNF inactive_days", U16},
    {"MAIN.CNF default_status_line", 255},
    {"MAIN.CNF minutes_per_100k", U16},
    {"MAIN.CNF max_minutes", U32},
    {"MAIN.CNF credits_per_dollar", U32},
    {"MAIN.CNF new_level", 99},
    {"MAIN.CNF new_credits", U32},
    {"MAIN.CNF new_minutes", U32},
    {"MAIN.CNF new_expire_days", 9999},
    {"MAIN.CNF new_shell", NOT_TYPED},  // chosen from the shells
    {"MAIN.CNF expired_level", 99},
    {"MAIN.CNF quick_valid/level", 99},
    {"MAIN.CNF quick_valid/expire_extend_days", 9999},
    {"MAIN.CNF quick_valid/credits", U32},
    {"MAIN.CNF levels/time_per_day", 500},
    {"MAIN.CNF levels/time_per_call", 500},
    {"MAIN.CNF levels/calls_per_day", U16},
    {"MAIN.CNF levels/free_credits_per_day", 4294966272},  // typed in kilobytes
    {"MAIN.CNF levels/lines_per_msg", 500},
    {"MAIN.CNF levels/posts_per_day", U16},
    {"MAIN.CNF levels/email_per_day", U16},
    {"MAIN.CNF shells/misc", NOT_TYPED},  // switched by toggles
    {"MSGS.CNF max_qwk_msgs", 999999},
    {"MSGS.CNF mail_max_crcs", 99999},
    {"MSGS.CNF mail_max_age", U16},
    {"MSGS.CNF subs/fido_addr/zone", NOT_TYPED},  // typed as one address
    {"MSGS.CNF subs/fido_addr/net", NOT_TYPED},
    {"MSGS.CNF subs/fido_addr/node", NOT_TYPED},
    {"MSGS.CNF subs/fido_addr/point", NOT_TYPED},
    {"MSGS.CNF subs/max_msgs", 99999},
    {"MSGS.CNF subs/max_crcs", 99999},
    {"MSGS.CNF subs/max_age", U16},
    {"MSGS.CNF subs/ptr_index", NOT_TYPED},  // kept as read
    {"MSGS.CNF fido_addrs/zone", NOT_TYPED},
    {"MSGS.CNF fido_addrs/net", NOT_TYPED},
    {"MSGS.CNF fido_addrs/node", NOT_TYPED},
    {"MSGS.CNF fido_addrs/point", NOT_TYPED},
    {"MSGS.CNF fido_netmail_cost", U32},
    {"MSGS.CNF fido_default_outbound/zone", NOT_TYPED},
    {"MSGS.CNF fido_default_outbound/net", NOT_TYPED},
    {"MSGS.CNF fido_default_outbound/node", NOT_TYPED},
    {"MSGS.CNF fido_default_outbound/point", NOT_TYPED},
    {"MSGS.CNF qwk_hubs/call_time", NOT_TYPED},  // typed as a time of day
    {"MSGS.CNF qwk_hubs/call_freq", NOT_TYPED},  // typed as calls per day
    {"MSGS.CNF qwk_hubs/call_node", 999},
    {"MSGS.CNF qwk_hubs/subs/conf", U16},
    {"MSGS.CNF qwk_hubs/subs/ctrl_a", NOT_TYPED},  // chosen
    {"MSGS.CNF postlink_site_number", U32},
    {"MSGS.CNF postlink_hubs/call_time", NOT_TYPED},
    {"MSGS.CNF postlink_hubs/call_freq", NOT_TYPED},
    {"MSGS.CNF postlink_hubs/call_node", 999},
    {"MSGS.CNF inet_netmail_cost", U32},
    {"FILE.CNF min_free_disk_k", U16},
    {"FILE.CNF max_batch_uploads", 500},
    {"FILE.CNF max_batch_downloads", 500},
    {"FILE.CNF max_user_xfer_dests", 500},
    {"FILE.CNF credit_on_upload_pct", 9999},
    {"FILE.CNF credit_on_download_pct", 9999},
    {"FILE.CNF leech_pct", 999},
    {"FILE.CNF leech_secs", 999},
    {"FILE.CNF dirs/max_files", 2000},
    {"FILE.CNF dirs/slow_device", 99},
    {"FILE.CNF dirs/sort_order", NOT_TYPED},      // chosen
    {"FILE.CNF dirs/unedited_value", NOT_TYPED},  // kept as read
    {"FILE.CNF dirs/upload_credit_pct", 9999},
    {"FILE.CNF dirs/download_credit_pct", 9999},
    {"XTRN.CNF programs/drop_type", NOT_TYPED},  // chosen
    {"XTRN.CNF programs/event", NOT_TYPED},      // chosen
    {"XTRN.CNF programs/cost", U32},
    {"XTRN.CNF timed_events/time", NOT_TYPED},  // typed as a time of day
    {"XTRN.CNF timed_events/node", 999},
    {"CHAT.CNF channels/cost", U32},
    {"NODE.CNF node_num", NOT_TYPED},    // the node's place
    {"NODE.CNF spare_word", NOT_TYPED},  // kept as read
    {"NODE.CNF validation_user", 9999},
    {"NODE.CNF min_connect_rate", U16},
    {"NODE.CNF cost_per_call", 99},
    {"NODE.CNF screen_length", 99},
    {"NODE.CNF blank_minutes", 99},
    {"NODE.CNF com_port", 99},
    {"NODE.CNF com_irq", 99},
    {"NODE.CNF com_base", U16},  // four hexadecimal digits
    {"NODE.CNF dte_rate", NOT_TYPED},  // chosen
    {"NODE.CNF reinit_minutes", 9999},
    {"NODE.CNF answer_delay", 9999},
    {"NODE.CNF answer_rings", 99},
    {"NODE.CNF results/result_num", 999},
    {"NODE.CNF results/rate", U16},
    {"NODE.CNF results/cps", U16},
};

// Walks an image with one record in each list and the first entry of each
// fixed array: lists the number fields (path, range, type's largest value)
// in walk order, and sets the number field `target` (its place in that
// order) to `value`, every other number to its minimum.
class number_fields : public field_walk {
public:
    struct field {
        std::string path;  // "subs/max_msgs"
        uint32_t min, max;
        uint64_t type_max;
    };
    std::vector<field> fields;
    long target = -1;
    uint64_t value = 0;

    void text(const char*, char*, size_t, text_rule) override {}
    void number(const char* key, uint8_t& v, uint32_t min, uint32_t max) override { put(key, v, min, max); }
    void number(const char* key, uint16_t& v, uint32_t min, uint32_t max) override { put(key, v, min, max); }
    void number(const char* key, uint32_t& v, uint32_t min, uint32_t max) override { put(key, v, min, max); }
    void flags(const char*, uint8_t&, flag_rule) override {}
    void flags(const char*, uint16_t&, flag_rule) override {}
    void flags(const char*, uint32_t&, flag_rule) override {}
    void index(const char*, uint16_t& v, size_t, const char*, long) override { v = 0; }
    void reserved(size_t) override {}
    void object(const char* key, const std::function<void()>& fields) override { nested(key, fields); }
    void fixed_array(const char* key, size_t, const std::function<void(size_t)>& item) override {
        nested(key, [&] { item(0); });
    }
    void list(const char* key, size_t, size_t, const std::function<bool(size_t)>& resize,
              const std::function<void(size_t)>& item) override {
        nested(key, [&] {
            if (resize(1)) item(0);
        });
    }
    void bytes_after_text(const char*, char*, size_t) override {}

private:
    template <typename T>
    void put(const char* key, T& v, uint32_t min, uint32_t max) {
        const long place = static_cast<long>(fields.size());
        fields.push_back({path_ + key, min, max, std::numeric_limits<T>::max()});
        v = static_cast<T>(place == target ? value : min);
    }
    void nested(const char* key, const std::function<void()>& walk) {
        const size_t length = path_.size();
        if (key) path_ += std::string(key) + "/";
        walk();
        path_.resize(length);
    }
    std::string path_;
};

// One file: its walk on the program's image (freed after each use).
struct walked_file {
    const char* name;
    std::function<void(field_walk&)> walk;
    std::function<void()> free_image;
};

node_config scratch_node{};

const std::vector<walked_file>& walked_files() {
    static const std::vector<walked_file> files = {
        {"MAIN.CNF", [](field_walk& w) { walk_main(w, main_cfg); }, [] { free_main_cfg(); main_cfg = {}; }},
        {"MSGS.CNF", [](field_walk& w) { walk_msgs(w, msgs_cfg); }, [] { free_msgs_cfg(); msgs_cfg = {}; }},
        {"FILE.CNF", [](field_walk& w) { walk_file(w, file_cfg); }, [] { free_file_cfg(); file_cfg = {}; }},
        {"XTRN.CNF", [](field_walk& w) { walk_xtrn(w, xtrn_cfg); }, [] { free_xtrn_cfg(); xtrn_cfg = {}; }},
        {"CHAT.CNF", [](field_walk& w) { walk_chat(w, chat_cfg); }, [] { free_chat_cfg(); chat_cfg = {}; }},
        {"NODE.CNF", [](field_walk& w) { walk_node(w, scratch_node); },
         [] {
             list_free(scratch_node.results);
             scratch_node = {};
         }},
    };
    return files;
}

// The number of values check finds out of range in the file's image with
// field `target` set to `value`.
size_t out_of_range(const walked_file& file, long target, uint64_t value) {
    number_fields setter;
    setter.target = target;
    setter.value = value;
    file.walk(setter);
    problem_list problems;
    image_checker checker(file.name, &problems, nullptr);
    file.walk(checker);
    file.free_image();
    size_t n = 0;
    for (const problem& p : problems) n += p.what.find("out of range") != std::string::npos;
    return n;
}

// The schema's maximum of a field, -1 when the schema has no such field.
long schema_maximum(const json& schema, const std::string& file, const std::string& path) {
    const json* node = &schema["properties"][file];
    if (file == "NODE.CNF") node = &(*node)["items"];
    std::stringstream keys(path);
    for (std::string key; std::getline(keys, key, '/');) {
        if ((*node).value("type", "") == "array") node = &(*node)["items"];
        if (!node->contains("properties") || !(*node)["properties"].contains(key)) return -1;
        node = &(*node)["properties"][key];
    }
    return node->contains("maximum") ? (*node)["maximum"].get<long>() : -1;
}

}  // namespace

TEST(Limits, BconsInputChecksAndTheSchemaHaveOneMaximumForEveryNumber) {
    const json schema = json::parse(document_schema());
    size_t numbers = 0;
    for (const walked_file& file : walked_files()) {
        number_fields list;
        file.walk(list);
        file.free_image();
        for (size_t i = 0; i < list.fields.size(); ++i) {
            const number_fields::field& f = list.fields[i];
            const std::string name = std::string(file.name) + " " + f.path;
            SCOPED_TRACE(name);
            ++numbers;
            // The schema.
            EXPECT_EQ(schema_maximum(schema, file.name, f.path), static_cast<long>(f.max));
            // bcon's input.
            const auto typed = bcon_input_maximum.find(name);
            if (typed == bcon_input_maximum.end()) {
                ADD_FAILURE() << "a number field bcon_input_maximum does not know: add its input's maximum";
            } else if (typed->second != NOT_TYPED) {
                EXPECT_EQ(typed->second, static_cast<long>(f.max)) << "bcon's input and check differ";
            }
            // check: the maximum passes, one more is out of range.
            const long place = static_cast<long>(i);
            const size_t at_min = out_of_range(file, place, f.min);
            EXPECT_EQ(out_of_range(file, place, f.max), at_min);
            if (f.max < f.type_max) {
                EXPECT_EQ(out_of_range(file, place, uint64_t{f.max} + 1), at_min + 1);
            }
        }
    }
    EXPECT_EQ(numbers, bcon_input_maximum.size()) << "bcon_input_maximum names a field the walks do not";
}
