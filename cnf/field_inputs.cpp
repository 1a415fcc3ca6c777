// SPDX-License-Identifier: MIT
#include "cnf/field_inputs.h"

#include <cassert>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>

#include "cnf/config_walks.h"

namespace {

// The characters bcon's input takes for each number field. 0: the number is
// not typed as decimal digits (the reason beside it). A number field the
// walks gain must be added here; a test holds this table to the walks.
struct input_width {
    const char* field;
    int digits;
    uint32_t scale = 1;
};

const input_width input_widths[] = {
    {"MAIN.CNF time_zone", 0},  // chosen from the zones
    {"MAIN.CNF last_node", 5},
    {"MAIN.CNF first_auto_node", 5},
    {"MAIN.CNF pwd_days", 5},
    {"MAIN.CNF keep_deleted_days", 5},
    {"MAIN.CNF expire_warn_days", 5},
    {"MAIN.CNF inactive_days", 5},
    {"MAIN.CNF default_status_line", 5},
    {"MAIN.CNF minutes_per_100k", 5},
    {"MAIN.CNF max_minutes", 10},
    {"MAIN.CNF credits_per_dollar", 10},
    {"MAIN.CNF new_level", 2},
    {"MAIN.CNF new_credits", 10},
    {"MAIN.CNF new_minutes", 10},
    {"MAIN.CNF new_expire_days", 4},
    {"MAIN.CNF new_shell", 0},  // chosen from the shells
    {"MAIN.CNF expired_level", 2},
    {"MAIN.CNF quick_valid/level", 2},
    {"MAIN.CNF quick_valid/expire_extend_days", 4},
    {"MAIN.CNF quick_valid/credits", 10},
    {"MAIN.CNF levels/time_per_day", 3},
    {"MAIN.CNF levels/time_per_call", 3},
    {"MAIN.CNF levels/calls_per_day", 5},
    {"MAIN.CNF levels/free_credits_per_day", 8, 1024},  // typed in kilobytes
    {"MAIN.CNF levels/lines_per_msg", 5},
    {"MAIN.CNF levels/posts_per_day", 5},
    {"MAIN.CNF levels/email_per_day", 5},
    {"MAIN.CNF shells/misc", 0},  // switched by toggles
    {"MSGS.CNF max_qwk_msgs", 6},
    {"MSGS.CNF mail_max_crcs", 5},
    {"MSGS.CNF mail_max_age", 5},
    {"MSGS.CNF subs/fido_addr/zone", 0},  // typed as one address
    {"MSGS.CNF subs/fido_addr/net", 0},
    {"MSGS.CNF subs/fido_addr/node", 0},
    {"MSGS.CNF subs/fido_addr/point", 0},
    {"MSGS.CNF subs/max_msgs", 5},
    {"MSGS.CNF subs/max_crcs", 5},
    {"MSGS.CNF subs/max_age", 5},
    {"MSGS.CNF subs/ptr_index", 0},  // kept as read
    {"MSGS.CNF fido_addrs/zone", 0},  // typed as one address
    {"MSGS.CNF fido_addrs/net", 0},
    {"MSGS.CNF fido_addrs/node", 0},
    {"MSGS.CNF fido_addrs/point", 0},
    {"MSGS.CNF fido_netmail_cost", 10},
    {"MSGS.CNF fido_default_outbound/zone", 0},  // typed as one address
    {"MSGS.CNF fido_default_outbound/net", 0},
    {"MSGS.CNF fido_default_outbound/node", 0},
    {"MSGS.CNF fido_default_outbound/point", 0},
    {"MSGS.CNF qwk_hubs/call_time", 0},  // typed as a time of day
    {"MSGS.CNF qwk_hubs/call_freq", 0},  // typed as calls per day
    {"MSGS.CNF qwk_hubs/call_node", 3},
    {"MSGS.CNF qwk_hubs/subs/conf", 5},
    {"MSGS.CNF qwk_hubs/subs/ctrl_a", 0},  // chosen
    {"MSGS.CNF postlink_site_number", 10},
    {"MSGS.CNF postlink_hubs/call_time", 0},  // typed as a time of day
    {"MSGS.CNF postlink_hubs/call_freq", 0},  // typed as calls per day
    {"MSGS.CNF postlink_hubs/call_node", 3},
    {"MSGS.CNF inet_netmail_cost", 10},
    {"FILE.CNF min_free_disk_k", 5},
    {"FILE.CNF max_batch_uploads", 5},
    {"FILE.CNF max_batch_downloads", 5},
    {"FILE.CNF max_user_xfer_dests", 5},
    {"FILE.CNF credit_on_upload_pct", 4},
    {"FILE.CNF credit_on_download_pct", 4},
    {"FILE.CNF leech_pct", 3},
    {"FILE.CNF leech_secs", 3},
    {"FILE.CNF dirs/max_files", 5},
    {"FILE.CNF dirs/slow_device", 2},
    {"FILE.CNF dirs/sort_order", 0},      // chosen
    {"FILE.CNF dirs/unedited_value", 0},  // kept as read
    {"FILE.CNF dirs/upload_credit_pct", 4},
    {"FILE.CNF dirs/download_credit_pct", 4},
    {"XTRN.CNF programs/drop_type", 0},  // chosen
    {"XTRN.CNF programs/event", 0},      // chosen
    {"XTRN.CNF programs/cost", 10},
    {"XTRN.CNF timed_events/time", 0},  // typed as a time of day
    {"XTRN.CNF timed_events/node", 3},
    {"CHAT.CNF channels/cost", 10},
    {"NODE.CNF node_num", 0},    // the node's place
    {"NODE.CNF spare_word", 0},  // kept as read
    {"NODE.CNF validation_user", 4},
    {"NODE.CNF min_connect_rate", 5},
    {"NODE.CNF cost_per_call", 2},
    {"NODE.CNF screen_length", 2},
    {"NODE.CNF blank_minutes", 2},
    {"NODE.CNF com_port", 2},
    {"NODE.CNF com_irq", 2},
    {"NODE.CNF com_base", 0},  // typed as four hexadecimal digits: every value fits
    {"NODE.CNF dte_rate", 0},  // chosen
    {"NODE.CNF reinit_minutes", 4},
    {"NODE.CNF answer_delay", 4},
    {"NODE.CNF answer_rings", 2},
    {"NODE.CNF results/result_num", 3},
    {"NODE.CNF results/rate", 5},
    {"NODE.CNF results/cps", 5},
};

uint64_t largest_in_digits(int digits) {
    uint64_t n = 0;
    for (int i = 0; i < digits; ++i) n = n * 10 + 9;
    return n;
}

// Lists the number fields of a walk (their keys joined by '/', their
// maxima and what they hold), walking one record of each list.
class number_lister : public field_walk {
public:
    explicit number_lister(std::string file) : path_(std::move(file) + " ") {}
    std::vector<field_input> found;
    std::vector<std::string> names;

    void text(const char*, char*, size_t, text_rule) override {}
    void number(const char* key, uint8_t&, uint32_t, uint32_t max) override { put(key, max, UINT8_MAX); }
    void number(const char* key, uint16_t&, uint32_t, uint32_t max) override { put(key, max, UINT16_MAX); }
    void number(const char* key, uint32_t&, uint32_t, uint32_t max) override { put(key, max, UINT32_MAX); }
    void flags(const char*, uint8_t&, flag_rule) override {}
    void flags(const char*, uint16_t&, flag_rule) override {}
    void flags(const char*, uint32_t&, flag_rule) override {}
    void index(const char*, uint16_t&, size_t, const char*, long) override {}
    void reserved(size_t) override {}
    void object(const char* key, const std::function<void()>& fields) override { nested(key, fields); }
    void fixed_array(const char* key, size_t, const std::function<void(size_t)>& item) override {
        nested(key, [&] { item(0); });
    }
    // One record, freed again (inner lists before the outer one).
    void list(const char* key, size_t, size_t, const std::function<bool(size_t)>& resize,
              const std::function<void(size_t)>& item) override {
        nested(key, [&] {
            if (resize(1)) item(0);
            resize(0);
        });
    }
    void bytes_after_text(const char*, char*, size_t) override {}

private:
    void put(const char* key, uint32_t max, uint64_t type_max) {
        names.push_back(path_ + key);
        field_input in;
        in.max = max;
        in.type_max = type_max;
        found.push_back(in);
    }
    void nested(const char* key, const std::function<void()>& walk) {
        const size_t length = path_.size();
        if (key) path_ += std::string(key) + "/";
        walk();
        path_.resize(length);
    }
    std::string path_;
};

template <typename Config, typename Walk>
void list_numbers(const char* file, Walk walk, std::vector<field_input>& all, std::vector<std::string>& names) {
    auto image = std::make_unique<Config>();
    number_lister lister(file);
    walk(lister, *image);
    all.insert(all.end(), lister.found.begin(), lister.found.end());
    names.insert(names.end(), lister.names.begin(), lister.names.end());
}

struct input_table {
    std::vector<std::string> names;  // keep the texts the inputs point at
    std::vector<field_input> inputs;
};

input_table make_table() {
    input_table t;
    list_numbers<main_config>("MAIN.CNF", walk_main, t.inputs, t.names);
    list_numbers<msgs_config>("MSGS.CNF", walk_msgs, t.inputs, t.names);
    list_numbers<file_config>("FILE.CNF", walk_file, t.inputs, t.names);
    list_numbers<xtrn_config>("XTRN.CNF", walk_xtrn, t.inputs, t.names);
    list_numbers<chat_config>("CHAT.CNF", walk_chat, t.inputs, t.names);
    list_numbers<node_config>("NODE.CNF", walk_node, t.inputs, t.names);
    for (size_t i = 0; i < t.inputs.size(); ++i) {
        field_input& in = t.inputs[i];
        in.field = t.names[i].c_str();
        for (const input_width& w : input_widths) {
            if (t.names[i] != w.field) continue;
            in.digits = w.digits;
            in.scale = w.scale;
        }
        // The input needs a ceiling of its own only where its digits and
        // the field would let a larger value through.
        const uint64_t typed_max = std::min(largest_in_digits(in.digits), in.type_max / in.scale) * in.scale;
        if (in.digits && in.max < typed_max) in.most = in.max;
    }
    return t;
}

const input_table& table() {
    static const input_table t = make_table();
    return t;
}

}  // namespace

const std::vector<field_input>& field_inputs() { return table().inputs; }

const field_input* find_field_input(const char* field) {
    for (const field_input& in : field_inputs())
        if (std::strcmp(in.field, field) == 0) return &in;
    return nullptr;
}

const field_input& field_input_of(const char* field) {
    const field_input* in = find_field_input(field);
    assert(in && in->digits > 0);
    // A name the walks do not know would be a slip in a menu row: its input
    // then takes what the field holds, as a row without limits does.
    static const field_input unknown{nullptr, 10, 1, UINT32_MAX, 0, UINT32_MAX};
    return in && in->digits > 0 ? *in : unknown;
}

std::vector<std::string> field_input_mismatches() {
    std::vector<std::string> mismatches;
    for (const field_input& in : field_inputs()) {
        bool listed = false;
        for (const input_width& w : input_widths) listed = listed || std::strcmp(w.field, in.field) == 0;
        if (!listed) mismatches.push_back(std::string(in.field) + ": a number field without an input width");
    }
    for (const input_width& w : input_widths)
        if (!find_field_input(w.field)) mismatches.push_back(std::string(w.field) + ": not a number field of the walks");
    return mismatches;
}

uint64_t largest_typed(const field_input& in) {
    if (in.digits == 0) return 0;
    uint64_t largest = std::min(largest_in_digits(in.digits), in.type_max / in.scale) * in.scale;
    if (in.most) largest = std::min<uint64_t>(largest, in.most);
    return largest;
}
