// SPDX-License-Identifier: MIT
// MSGS.CNF: layout byte for byte, round trips, corrections, short and
// damaged files, directories and message bases made on writing, and failed
// writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cnf/tests/test_messages.h"
#include "cnf/msgs_cnf.h"
#include "cnf/tests/msgs_file_support.h"
#include "xmb/xmb.h"

using namespace cnf_test;
namespace fs = std::filesystem;

namespace {

// ---- Expected bytes, field by field as the file layout gives them ----------

void expect_address(byte_builder& b, const fido_address& a) {
    b.u16(a.zone).u16(a.net).u16(a.node).u16(a.point);
}

bytes group_bytes(const msg_group& g) {
    byte_builder b;
    // Builds the 194 bytes a group record takes: three fixed-width strings (41 + 16 + 41), then 64
    // zero bytes and a 32-byte tail of 0xFF. EveryFieldInFileOrderAndWidth checks that tail at
    // offset 162 of the first group.
    b.str(g.long_name, 41).str(g.short_name, 16).str(g.access_req, 41).fill(64, 0).fill(32, 0xFF);
    EXPECT_EQ(b.b.size(), MSG_GROUP_FILE_SIZE);
    return b.b;
}

// The record as the file holds it: flags given separately (bit 31 cleared
// by the writer), directories as stored.
bytes sub_bytes(const subboard& s, uint32_t stored_flags, const char* data_dir,
                const char* echomail_dir) {
    // The size checks at 89, 317, 581 and 601 bytes show which part of the record drifted when the
    // layout goes wrong. For example, the flags start at 317 and the EchoMail directory at 517
    // (317 + 4 + 81 + 51 + 64), so ptr_index sits at 599.
    byte_builder b;
    b.u16(s.group).str(s.long_name, 41).str(s.short_name, 26).str(s.qwk_name, 11).str(s.code, 9);
    EXPECT_EQ(b.b.size(), 89u);
    b.str(data_dir, 64).str(s.access_req, 41).str(s.read_req, 41).str(s.post_req, 41);
    b.str(s.operator_req, 41);
    EXPECT_EQ(b.b.size(), 317u);
    b.u32(stored_flags).str(s.qwk_tagline, 81).str(s.origin_line, 51).str(s.echomail_sem, 64);
    b.str(echomail_dir, 64);
    EXPECT_EQ(b.b.size(), 581u);
    // expect_address writes the address as four little-endian u16 values in zone, net, node, point
    // order, eight bytes in all.
    expect_address(b, s.fido_addr);
    b.u32(s.max_msgs).u32(s.max_crcs).u16(s.max_age).u16(s.ptr_index);
    EXPECT_EQ(b.b.size(), 601u);
    // The moderated requirement, one zero byte and 54 zero bytes bring the record from 601 to 697
    // bytes, which must equal SUBBOARD_FILE_SIZE.
    b.str(s.moderated_req, 41).fill(1, 0).fill(54, 0);
    EXPECT_EQ(b.b.size(), SUBBOARD_FILE_SIZE);
    return b.b;
}

// One hub entry as the file holds it: conference, sub-board index and Ctrl-A handling, five bytes.
// Tests pass these in place of qwk_hub_sub records.
struct hub_entry {
    uint16_t conf, sub;
    uint8_t ctrl_a;
};

// The fixed part ends at byte 208 (9 + 2 + 2 + 1 + 2 + 3 × 64). The u16 entry count follows at
// 208, which HubWithHugeEntryCount overwrites. Then come five bytes per entry and 64 zero bytes,
// so a hub with no entries takes 274 bytes.
bytes qwk_hub_bytes(const qwk_hub& h, const std::vector<hub_entry>& entries) {
    byte_builder b;
    b.str(h.id, 9).u16(h.call_time).u16(h.call_freq).u8(h.call_days).u16(h.call_node);
    b.str(h.call_cmd, 64).str(h.pack_cmd, 64).str(h.unpack_cmd, 64);
    EXPECT_EQ(b.b.size(), 208u);
    // The count is cut to 16 bits, as in the file. Only the tests' short entry lists reach here.
    b.u16(uint16_t(entries.size()));
    for (const hub_entry& e : entries) b.u16(e.conf).u16(e.sub).u8(e.ctrl_a);
    b.fill(64, 0);
    EXPECT_EQ(b.b.size(), QWK_HUB_FILE_SIZE + QWK_HUB_SUB_FILE_SIZE * entries.size());
    return b.b;
}

// 11 + 2 + 2 + 1 + 2 + 64 + 64 = 146 bytes, which must match POSTLINK_HUB_FILE_SIZE.
bytes postlink_hub_bytes(const postlink_hub& h) {
    byte_builder b;
    b.str(h.name, 11).u16(h.call_time).u16(h.call_freq).u8(h.call_days).u16(h.call_node);
    b.str(h.call_cmd, 64).fill(64, 0);
    EXPECT_EQ(b.b.size(), POSTLINK_HUB_FILE_SIZE);
    return b.b;
}

// The sections of a file, each given as its bytes.
struct msgs_sections {
    // The defaults describe an empty configuration, so msgs_file(msgs_sections{}) gives the
    // 1969-byte empty file.
    uint32_t max_qwk_msgs = 0, mail_max_crcs = 0;
    uint16_t mail_max_age = 0;
    std::vector<bytes> groups, subs;
    std::vector<fido_address> addrs;
    // Default Fido block: a 51-byte origin, five 64-byte paths, u16 netmail flags, u32 cost and an
    // 8-byte default outbound address, 385 zero bytes in all.
    bytes fido_fixed = byte_builder().fill(51 + 64 * 5 + 2 + 4 + 8, 0).b;
    std::string default_tagline;
    std::vector<bytes> qwk_hubs;
    uint32_t site_number = 0;
    std::vector<bytes> postlink_hubs;
    std::string site_name;
    // Default Internet block: 128-byte address, 64-byte semaphore, u32 flags and u32 cost, 200
    // zero bytes.
    bytes inet = byte_builder().fill(128 + 64 + 4 + 4, 0).b;
};

// Lays the sections out in file order, each list behind its u16 count. Fixed padding blocks lie
// between the sections. With no records the sum is 1034 + 2 + 2 + 2 + 385 + 56 + 128 + 2 + 64 + 11
// + 4 + 2 + 13 + 64 + 200 = 1969.
bytes msgs_file(const msgs_sections& s) {
    byte_builder b;
    // The settings block: u32 QWK maximum, u32 mail CRC maximum, u16 mail age, 512 zero bytes and
    // 512 bytes of 0xFF, 1034 bytes that must equal MSGS_SETTINGS_SIZE.
    b.u32(s.max_qwk_msgs).u32(s.mail_max_crcs).u16(s.mail_max_age).fill(512, 0).fill(512, 0xFF);
    EXPECT_EQ(b.b.size(), MSGS_SETTINGS_SIZE);
    b.u16(uint16_t(s.groups.size()));
    for (const bytes& g : s.groups) b.raw(g);
    b.u16(uint16_t(s.subs.size()));
    for (const bytes& r : s.subs) b.raw(r);
    b.u16(uint16_t(s.addrs.size()));
    for (const fido_address& a : s.addrs) expect_address(b, a);
    b.raw(s.fido_fixed).fill(56, 0);
    b.str(s.default_tagline, 128).u16(uint16_t(s.qwk_hubs.size()));
    for (const bytes& h : s.qwk_hubs) b.raw(h);
    b.fill(64, 0);
    // Eleven zero bytes come before the PostLink site number.
    b.fill(11, 0).u32(s.site_number).u16(uint16_t(s.postlink_hubs.size()));
    for (const bytes& h : s.postlink_hubs) b.raw(h);
    b.str(s.site_name, 13).fill(64, 0);
    b.raw(s.inet);
    return b.b;
}

// ---- Records for the tests -------------------------------------------------

msg_group make_group(const char* long_name, const char* short_name, const char* req) {
    // Starts from a zeroed group so that bytes after each string end are zero, as group_bytes
    // expects.
    msg_group g{};
    set_field(g.long_name, long_name);
    set_field(g.short_name, short_name);
    set_field(g.access_req, req);
    return g;
}

// Fills every field except the two directories with a distinct non-zero value, so a field written
// at the wrong offset or width changes the bytes. The directories stay empty so each test sets
// them as it needs.
subboard make_sub(uint16_t group, const char* code) {
    subboard s{};
    s.group = group;
    set_field(s.long_name, (std::string("Long ") + code).c_str());
    set_field(s.short_name, (std::string("Short ") + code).c_str());
    set_field(s.qwk_name, code);
    set_field(s.code, code);
    set_field(s.access_req, "LEVEL 10");
    set_field(s.read_req, "LEVEL 20");
    set_field(s.post_req, "LEVEL 30");
    set_field(s.operator_req, "LEVEL 90");
    s.flags = SUB_FAST_ALLOC | SUB_QUOTING | SUB_DEFAULT_SCAN;
    set_field(s.qwk_tagline, "A tagline");
    set_field(s.origin_line, "An origin");
    set_field(s.echomail_sem, "T:\\FIDO\\ECHO.SEM");
    s.fido_addr = {1, 234, 5, 6};
    s.max_msgs = 500;
    s.max_crcs = 100;
    s.max_age = 30;
    s.ptr_index = 7;
    set_field(s.moderated_req, "FLAG M");
    return s;
}

template <typename T>
T* add(counted_list<T>& list, const T& value) {
    // list_append supplies the slot and the value is copied into it. The returned pointer is the
    // record held by the list, not the caller's copy.
    T* record = list_append(list);
    EXPECT_NE(record, nullptr);
    *record = value;
    return record;
}

// Appends straight into cfg.qwk_hubs, so the entry list built below belongs to the stored hub. The
// entries keep the order given, which is the order they are written.
qwk_hub* add_hub(msgs_config& cfg, const char* id, const std::vector<hub_entry>& entries) {
    qwk_hub* h = list_append(cfg.qwk_hubs);
    set_field(h->id, id);
    h->call_time = 120;
    h->call_freq = 480;
    h->call_days = 0x7F;
    h->call_node = 2;
    set_field(h->call_cmd, "%!qnet");
    set_field(h->pack_cmd, "PKZIP %f");
    set_field(h->unpack_cmd, "PKUNZIP %f");
    for (const hub_entry& e : entries) {
        qwk_hub_sub* s = list_append(h->subs);
        s->conf = e.conf;
        s->sub = e.sub;
        s->ctrl_a = e.ctrl_a;
    }
    return h;
}

postlink_hub make_postlink_hub(const char* name) {
    postlink_hub h{};
    set_field(h.name, name);
    h.call_time = 60;
    h.call_freq = 0;
    h.call_days = 0x41;
    h.call_node = 3;
    set_field(h.call_cmd, "%!pnet");
    return h;
}

class MsgsCnf : public scratch_fixture {
protected:
    void SetUp() override {
        // Frees any configuration a previous test left in the shared msgs_cfg before zeroing it,
        // so no test sees another's records.
        scratch_fixture::SetUp();
        free_msgs_cfg();
        msgs_cfg = msgs_config{};
    }
    void TearDown() override {
        free_msgs_cfg();
        // Puts back the real clock after EveryBaseFailureNamesItsAction installs the fake one.
        xmb_set_clock(nullptr);
        scratch_fixture::TearDown();
    }
    std::string cnf_path() const { return host("CTRL/MSGS.CNF"); }
    std::string cnb_path() const { return host("CTRL/MSGS.CNB"); }
    // Reads CTRL/MSGS.CNF under the scratch directory into the shared msgs_cfg. Messages go to the
    // test log.
    bool read() { return read_msgs_cnf(test_reader_messages); }
    // Read a file of the given bytes.
    bool read_bytes(const bytes& data) {
        write_host_file(cnf_path(), data);
        return read();
    }
};

// A configuration with one record of every kind and every fixed field set.
void fill_sample(msgs_config& cfg) {
    // Every value here has a twin in sample_file. Changing one without the other makes the layout
    // tests fail.
    cfg.max_qwk_msgs = 40000;
    cfg.mail_max_crcs = 1000;
    cfg.mail_max_age = 90;
    add(cfg.groups, make_group("Main Group", "Main", "LEVEL 10"));
    add(cfg.groups, make_group("Networked", "Net", ""));
    // The first sub-board keeps empty directories. The second is an echo with both directories
    // ending in a backslash, so the writer leaves them as they are.
    add(cfg.subs, make_sub(0, "GENERAL"));
    subboard echo = make_sub(1, "FIDOECHO");
    echo.flags |= SUB_FIDO_ECHO;
    set_field(echo.data_dir, "T:\\MSGS2\\");
    set_field(echo.echomail_dir, "T:\\ECHO\\FIDOECHO\\");
    add(cfg.subs, echo);
    add(cfg.fido_addrs, fido_address{1, 234, 5, 0});
    add(cfg.fido_addrs, fido_address{2, 345, 6, 7});
    set_field(cfg.fido_default_origin, "Default origin");
    set_field(cfg.fido_netmail_sem, "T:\\NET.SEM");
    set_field(cfg.fido_echomail_sem, "T:\\ECHO.SEM");
    set_field(cfg.fido_netmail_dir, "T:\\NETMAIL\\");
    set_field(cfg.fido_echomail_base_dir, "T:\\ECHO\\");
    set_field(cfg.fido_inbound_dir, "T:\\INBOUND\\");
    cfg.fido_netmail_flags = NETMAIL_ALLOW | NETMAIL_KILL_SENT;
    cfg.fido_netmail_cost = 0x01020304;
    cfg.fido_default_outbound = {1, 100, 200, 0};
    set_field(cfg.qwk_default_tagline, "Default tagline");
    // The hub lists conference entries for sub-boards 1 and 0, so after reading both sub-boards
    // carry SUB_QWK_NETWORKED.
    add_hub(cfg, "HUBONE", {{100, 1, CTRL_A_STRIP}, {101, 0, CTRL_A_LEAVE}});
    cfg.postlink_site_number = 123456;
    add(cfg.postlink_hubs, make_postlink_hub("PLHUB"));
    set_field(cfg.postlink_site_name, "MYSITE");
    set_field(cfg.inet_address, "bbs.example.org");
    set_field(cfg.inet_netmail_sem, "T:\\INET.SEM");
    cfg.inet_netmail_flags = NETMAIL_ALLOW | NETMAIL_ALIASES;
    cfg.inet_netmail_cost = 25;
}

// The bytes of fill_sample's configuration.
bytes sample_file(const msgs_config& cfg) {
    // Builds the expected file from the layout helpers rather than from the writer. The sub-board
    // flags are passed as held in memory because fill_sample sets no bit 31.
    msgs_sections s;
    s.max_qwk_msgs = 40000;
    s.mail_max_crcs = 1000;
    s.mail_max_age = 90;
    for (const msg_group* g : cfg.groups) s.groups.push_back(group_bytes(*g));
    s.subs.push_back(sub_bytes(*cfg.subs[0], cfg.subs[0]->flags, "", ""));
    s.subs.push_back(sub_bytes(*cfg.subs[1], cfg.subs[1]->flags, "T:\\MSGS2\\",
                               "T:\\ECHO\\FIDOECHO\\"));
    s.addrs = {{1, 234, 5, 0}, {2, 345, 6, 7}};
    byte_builder fido;
    fido.str("Default origin", 51).str("T:\\NET.SEM", 64).str("T:\\ECHO.SEM", 64);
    fido.str("T:\\NETMAIL\\", 64).str("T:\\ECHO\\", 64).str("T:\\INBOUND\\", 64);
    // The netmail flags are a u16 here, unlike the u32 Internet flags below. The default outbound
    // address follows as four u16 values.
    fido.u16(NETMAIL_ALLOW | NETMAIL_KILL_SENT).u32(0x01020304).u16(1).u16(100).u16(200).u16(0);
    s.fido_fixed = fido.b;
    s.default_tagline = "Default tagline";
    s.qwk_hubs.push_back(
        qwk_hub_bytes(*cfg.qwk_hubs[0], {{100, 1, CTRL_A_STRIP}, {101, 0, CTRL_A_LEAVE}}));
    s.site_number = 123456;
    s.postlink_hubs.push_back(postlink_hub_bytes(*cfg.postlink_hubs[0]));
    s.site_name = "MYSITE";
    s.inet = byte_builder()
                 .str("bbs.example.org", 128)
                 .str("T:\\INET.SEM", 64)
                 .u32(NETMAIL_ALLOW | NETMAIL_ALIASES)
                 .u32(25)
                 .b;
    return msgs_file(s);
}

// ---- Layout ------------------------------------------------------------------

TEST_F(MsgsCnf, EmptyConfigurationIs1969Bytes) {
    // skip_status_update keeps the writer away from message bases, so the only notice logged is
    // the one for writing the file.
    skip_status_update = true;
    msgs_cfg = msgs_config{};
    ASSERT_TRUE(write_msgs_cnf());
    const bytes written = read_host_file(cnf_path());
    EXPECT_EQ(written.size(), MSGS_CNF_EMPTY_SIZE);
    EXPECT_EQ(written, msgs_file(msgs_sections{}));
    EXPECT_EQ(log().notices, std::vector<std::string>{"Writing MSGS.CNF..."});

    // Reading the empty file back gives empty lists whose item arrays are still null.
    ASSERT_TRUE(read());
    EXPECT_EQ(msgs_cfg.groups.count, 0);
    EXPECT_EQ(msgs_cfg.subs.count, 0);
    EXPECT_EQ(msgs_cfg.fido_addrs.count, 0);
    EXPECT_EQ(msgs_cfg.qwk_hubs.count, 0);
    EXPECT_EQ(msgs_cfg.postlink_hubs.count, 0);
    EXPECT_EQ(msgs_cfg.groups.items, nullptr);
}

TEST_F(MsgsCnf, EveryFieldInFileOrderAndWidth) {
    skip_status_update = true;
    // skip_dir_checks keeps the writer from making the directories named in the sample.
    skip_dir_checks = true;
    fill_sample(msgs_cfg);
    const bytes expected = sample_file(msgs_cfg);
    ASSERT_TRUE(write_msgs_cnf());
    EXPECT_EQ(read_host_file(cnf_path()), expected);
    // msgs_cnf_size must predict exactly the length the writer produced.
    EXPECT_EQ(msgs_cnf_size(msgs_cfg), expected.size());

    // Spot checks at the offsets the layout names.
    const bytes f = read_host_file(cnf_path());
    // The first sub-board follows the settings, the group count, two 194-byte groups and the
    // sub-board count.
    const size_t subs_at = MSGS_SETTINGS_SIZE + 2 + 2 * MSG_GROUP_FILE_SIZE + 2;
    EXPECT_EQ(f[subs_at + 599], 7);  // ptr_index of the first sub-board
    // Byte 2 of the little-endian u32 flags holds the three flags make_sub sets.
    EXPECT_EQ(f[subs_at + 317 + 2], 0x16);  // SUB_FAST_ALLOC, SUB_DEFAULT_SCAN, SUB_QUOTING
    // Offset 162 of the first group is where its 32-byte 0xFF tail begins, after 41 + 16 + 41 + 64
    // bytes.
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(f[MSGS_SETTINGS_SIZE + 2 + 162 + i], 0xFF);
}

TEST_F(MsgsCnf, ReadingTheSampleGivesEveryField) {
    msgs_config sample{};
    fill_sample(sample);
    ASSERT_TRUE(read_bytes(sample_file(sample)));
    const msgs_config& c = msgs_cfg;
    EXPECT_EQ(c.max_qwk_msgs, 40000u);
    EXPECT_EQ(c.mail_max_crcs, 1000u);
    EXPECT_EQ(c.mail_max_age, 90);
    ASSERT_EQ(c.groups.count, 2);
    EXPECT_STREQ(c.groups[1]->long_name, "Networked");
    EXPECT_STREQ(c.groups[0]->access_req, "LEVEL 10");
    ASSERT_EQ(c.subs.count, 2);
    // Both sub-boards are listed by the hub, so both are marked networked.
    for (int i = 0; i < 2; ++i) {
        subboard expected = *sample.subs[i];
        expected.flags |= SUB_QWK_NETWORKED;
        // Comparing through sub_bytes checks every field at file width, flags and both directories
        // included, in one assertion.
        EXPECT_EQ(sub_bytes(*c.subs[i], c.subs[i]->flags, c.subs[i]->data_dir, c.subs[i]->echomail_dir),
                  sub_bytes(expected, expected.flags, expected.data_dir, expected.echomail_dir))
            << i;
    }
    ASSERT_EQ(c.fido_addrs.count, 2);
    EXPECT_EQ(c.fido_addrs[1]->point, 7);
    EXPECT_STREQ(c.fido_inbound_dir, "T:\\INBOUND\\");
    EXPECT_EQ(c.fido_netmail_cost, 0x01020304u);
    EXPECT_EQ(c.fido_default_outbound.node, 200);
    ASSERT_EQ(c.qwk_hubs.count, 1);
    const qwk_hub& h = *c.qwk_hubs[0];
    EXPECT_STREQ(h.id, "HUBONE");
    EXPECT_EQ(h.call_freq, 480);
    EXPECT_EQ(h.call_days, 0x7F);
    EXPECT_STREQ(h.unpack_cmd, "PKUNZIP %f");
    ASSERT_EQ(h.subs.count, 2);
    EXPECT_EQ(h.subs[0]->conf, 100);
    EXPECT_EQ(h.subs[0]->sub, 1);
    EXPECT_EQ(h.subs[0]->ctrl_a, CTRL_A_STRIP);
    EXPECT_EQ(h.subs[1]->ctrl_a, CTRL_A_LEAVE);
    EXPECT_EQ(c.postlink_site_number, 123456u);
    ASSERT_EQ(c.postlink_hubs.count, 1);
    EXPECT_EQ(postlink_hub_bytes(*c.postlink_hubs[0]), postlink_hub_bytes(*sample.postlink_hubs[0]));
    EXPECT_STREQ(c.postlink_site_name, "MYSITE");
    EXPECT_STREQ(c.inet_address, "bbs.example.org");
    EXPECT_EQ(c.inet_netmail_cost, 25u);

    // The sample was never loaded into msgs_cfg, so free_msgs_cfg does not free it. Each hub's
    // entry list is freed before the hub list that holds it.
    for (qwk_hub* hub : sample.qwk_hubs) list_free(hub->subs);
    list_free(sample.groups);
    list_free(sample.subs);
    list_free(sample.fido_addrs);
    list_free(sample.qwk_hubs);
    list_free(sample.postlink_hubs);
}

TEST_F(MsgsCnf, RoundTripIsByteExact) {
    skip_status_update = true;
    skip_dir_checks = true;
    fill_sample(msgs_cfg);
    // Set in advance because reading sets this flag for sub-boards a hub lists. Without it the
    // second write would differ from the first.
    msgs_cfg.subs[0]->flags |= SUB_QWK_NETWORKED;  // the hub lists both
    msgs_cfg.subs[1]->flags |= SUB_QWK_NETWORKED;
    ASSERT_TRUE(write_msgs_cnf());
    const bytes first = read_host_file(cnf_path());
    ASSERT_TRUE(read());
    ASSERT_TRUE(write_msgs_cnf());
    EXPECT_EQ(read_host_file(cnf_path()), first);
    // The backup taken by the second save holds the first file, and the two are the same bytes.
    EXPECT_EQ(read_host_file(cnb_path()), first);
}

TEST_F(MsgsCnf, StringFieldsFullWidthAndEmpty) {
    skip_status_update = true;
    skip_dir_checks = true;
    msg_group g{};
    // g is zeroed, so the 41st byte of the field stays 0 as the terminator.
    memset(g.long_name, 'L', 40);  // 40 characters: the most the field holds
    add(msgs_cfg.groups, g);
    ASSERT_TRUE(write_msgs_cnf());
    const bytes f = read_host_file(cnf_path());
    const size_t at = MSGS_SETTINGS_SIZE + 2;
    EXPECT_EQ(std::string(f.begin() + at, f.begin() + at + 40), std::string(40, 'L'));
    EXPECT_EQ(f[at + 40], 0);
    // Bytes 41 to 97 of the record cover the 16-byte short name and 41-byte access requirement,
    // both empty.
    for (size_t i = 41; i < 98; ++i) EXPECT_EQ(f[at + i], 0) << i;  // empty strings
}

// ---- Corrections on reading and writing -------------------------------------

struct dir_case {
    const char* name;
    const char* in_memory;
    const char* stored;
};

// Runs MsgsCnf with each dir_case below. in_memory is the directory set before writing and stored
// is what both the file and memory must hold afterwards.
class MsgsDirFields : public MsgsCnf, public ::testing::WithParamInterface<dir_case> {};

TEST_P(MsgsDirFields, SubBoardDirectoriesGetTheirBackslash) {
    const dir_case& c = GetParam();
    skip_status_update = true;
    skip_dir_checks = true;
    subboard s = make_sub(0, "GENERAL");
    set_field(s.data_dir, c.in_memory);
    set_field(s.echomail_dir, c.in_memory);
    add(msgs_cfg.subs, s);
    ASSERT_TRUE(write_msgs_cnf());
    msgs_sections sec;
    // Both data_dir and echomail_dir are expected in their corrected form.
    sec.subs.push_back(sub_bytes(s, s.flags, c.stored, c.stored));
    EXPECT_EQ(read_host_file(cnf_path()), msgs_file(sec));
    EXPECT_STREQ(msgs_cfg.subs[0]->data_dir, c.stored);  // corrected in memory too
}

// 63 characters leave no room for a backslash.
const std::string full_dir = "T:\\" + std::string(60, 'D');

INSTANTIATE_TEST_SUITE_P(
    Cases, MsgsDirFields,
    ::testing::Values(dir_case{"Empty", "", ""}, dir_case{"NoBackslash", "T:\\SUBS", "T:\\SUBS\\"},
                      dir_case{"HasBackslash", "T:\\SUBS\\", "T:\\SUBS\\"},
                      dir_case{"DriveOnly", "C:", "C:\\"},
                      dir_case{"Full", full_dir.c_str(), full_dir.c_str()}),
    [](const ::testing::TestParamInfo<dir_case>& info) { return std::string(info.param.name); });

TEST_F(MsgsCnf, EchoMailDirectoryGetsItsBackslashOnReading) {
    msgs_sections sec;
    subboard s = make_sub(0, "GENERAL");
    // The first sub-board has an EchoMail directory without a trailing backslash. The second has a
    // data directory without one and no EchoMail directory.
    sec.subs.push_back(sub_bytes(s, s.flags, "", "T:\\ECHO\\GEN"));
    subboard t = make_sub(0, "OTHER");
    sec.subs.push_back(sub_bytes(t, t.flags, "T:\\NOSLASH", ""));
    ASSERT_TRUE(read_bytes(msgs_file(sec)));
    // Reading adds the backslash to the EchoMail directory but not to the data directory. An empty
    // EchoMail directory stays empty.
    EXPECT_STREQ(msgs_cfg.subs[0]->echomail_dir, "T:\\ECHO\\GEN\\");
    EXPECT_STREQ(msgs_cfg.subs[1]->echomail_dir, "");
    EXPECT_STREQ(msgs_cfg.subs[1]->data_dir, "T:\\NOSLASH");  // only added on writing
}

TEST_F(MsgsCnf, FidoDirectoriesGetTheirBackslashSemaphoresDoNot) {
    skip_status_update = true;
    skip_dir_checks = true;
    set_field(msgs_cfg.fido_netmail_sem, "T:\\NET.SEM");
    set_field(msgs_cfg.fido_echomail_sem, "T:\\ECHO.SEM");
    set_field(msgs_cfg.fido_netmail_dir, "T:\\NETMAIL");
    set_field(msgs_cfg.fido_echomail_base_dir, "T:\\ECHO");
    set_field(msgs_cfg.fido_inbound_dir, "T:\\IN");
    set_field(msgs_cfg.inet_netmail_sem, "T:\\INET.SEM");
    ASSERT_TRUE(write_msgs_cnf());
    msgs_sections sec;
    // The three Fido directories get a trailing backslash on writing. The two semaphore files stay
    // as set, and so does the Internet semaphore below.
    sec.fido_fixed = byte_builder()
                         .fill(51, 0)
                         .str("T:\\NET.SEM", 64)
                         .str("T:\\ECHO.SEM", 64)
                         .str("T:\\NETMAIL\\", 64)
                         .str("T:\\ECHO\\", 64)
                         .str("T:\\IN\\", 64)
                         .fill(2 + 4 + 8, 0)
                         .b;
    sec.inet = byte_builder().fill(128, 0).str("T:\\INET.SEM", 64).fill(8, 0).b;
    EXPECT_EQ(read_host_file(cnf_path()), msgs_file(sec));
}

struct flags_case {
    uint32_t in_memory;
    uint32_t stored;
};

TEST_F(MsgsCnf, Bit31OfSubBoardFlagsIsNeverStored) {
    skip_status_update = true;
    skip_dir_checks = true;
    // Each pair gives flags in memory and the u32 the file must hold. The third pair shows
    // SUB_STATUS_PENDING is the bit that gets dropped.
    const flags_case cases[] = {{0x80000000, 0}, {0xFFFFFFFF, 0x7FFFFFFF},
                                {SUB_STATUS_PENDING | SUB_NET_GATE, SUB_NET_GATE},
                                {0x02800004, 0x02800004},  // bits no editor sets stay
                                {0, 0}};
    for (const flags_case& c : cases) {
        subboard s = make_sub(0, "X");
        s.flags = c.in_memory;
        add(msgs_cfg.subs, s);
    }
    ASSERT_TRUE(write_msgs_cnf());
    const bytes f = read_host_file(cnf_path());
    const size_t first = MSGS_SETTINGS_SIZE + 2 + 2;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const size_t at = first + i * SUBBOARD_FILE_SIZE + 317;
        // The flags are little-endian. The top byte is widened first so the shift by 24 stays
        // unsigned.
        const uint32_t stored = f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (uint32_t(f[at + 3]) << 24);
        EXPECT_EQ(stored, cases[i].stored) << i;
        // Only the stored copy loses bit 31. The sub-board in memory is left as set.
        EXPECT_EQ(msgs_cfg.subs[i]->flags, cases[i].in_memory) << "memory keeps the flag";
    }
}

TEST_F(MsgsCnf, QwkHubEntriesOnReading) {
    // Three sub-boards; the first has SUB_QWK_NETWORKED stored but is listed
    // by no hub, the third has it clear and is listed.
    msgs_sections sec;
    subboard s0 = make_sub(0, "A"), s1 = make_sub(0, "B"), s2 = make_sub(0, "C");
    s0.flags = SUB_QWK_NETWORKED;
    s1.flags = 0;
    s2.flags = 0;
    // The file holds no hub entry for the first sub-board, yet its stored SUB_QWK_NETWORKED must
    // survive. Reading sets the flag but never clears it.
    sec.subs = {sub_bytes(s0, s0.flags, "", ""), sub_bytes(s1, s1.flags, "", ""),
                sub_bytes(s2, s2.flags, "", "")};
    qwk_hub h{};
    set_field(h.id, "HUB");
    // Entries whose sub is 0xFFFF are dropped on reading. {2, 2, 2} marks the third sub-board. Sub
    // 3 and 0xFFFE both lie past the three sub-boards, so they are kept but mark nothing.
    sec.qwk_hubs.push_back(qwk_hub_bytes(h, {{1, 0xFFFF, 1},
                                             {2, 2, 2},
                                             {3, 0xFFFF, 4},
                                             {4, 3, 4},  // out of range: kept, marks nothing
                                             {5, 0xFFFE, 1}}));
    qwk_hub h2{};
    set_field(h2.id, "NONE");
    // This hub's only entry is dropped, so it is read with an empty entry list whose items stay
    // null.
    sec.qwk_hubs.push_back(qwk_hub_bytes(h2, {{9, 0xFFFF, 1}}));
    ASSERT_TRUE(read_bytes(msgs_file(sec)));

    EXPECT_EQ(msgs_cfg.subs[0]->flags, SUB_QWK_NETWORKED);
    EXPECT_EQ(msgs_cfg.subs[1]->flags, 0u);
    EXPECT_EQ(msgs_cfg.subs[2]->flags, SUB_QWK_NETWORKED);
    ASSERT_EQ(msgs_cfg.qwk_hubs.count, 2);
    const qwk_hub& r = *msgs_cfg.qwk_hubs[0];
    ASSERT_EQ(r.subs.count, 3);
    EXPECT_EQ(r.subs[0]->conf, 2);
    EXPECT_EQ(r.subs[1]->conf, 4);
    EXPECT_EQ(r.subs[1]->sub, 3);
    EXPECT_EQ(r.subs[2]->sub, 0xFFFE);
    EXPECT_EQ(msgs_cfg.qwk_hubs[1]->subs.count, 0);
    EXPECT_EQ(msgs_cfg.qwk_hubs[1]->subs.items, nullptr);

    // Written back, the dropped entries are gone and the rest stay in order.
    skip_status_update = true;
    skip_dir_checks = true;
    ASSERT_TRUE(write_msgs_cnf());
    // Starts from the input file. Only the third sub-board's flags and the two hubs' entry lists
    // differ when written back.
    msgs_sections back = sec;
    s2.flags = SUB_QWK_NETWORKED;
    back.subs[2] = sub_bytes(s2, s2.flags, "", "");
    back.qwk_hubs = {qwk_hub_bytes(h, {{2, 2, 2}, {4, 3, 4}, {5, 0xFFFE, 1}}), qwk_hub_bytes(h2, {})};
    EXPECT_EQ(read_host_file(cnf_path()), msgs_file(back));
}

// ---- Short and damaged files -------------------------------------------------

TEST_F(MsgsCnf, ZeroLengthFileIsAnEmptyImage) {
    // An empty file reads as success, with everything zero and nothing printed.
    ASSERT_TRUE(read_bytes({}));
    EXPECT_EQ(msgs_cfg.groups.count, 0);
    EXPECT_EQ(msgs_cfg.subs.count, 0);
    EXPECT_EQ(msgs_cfg.max_qwk_msgs, 0u);
    EXPECT_EQ(log().printed, "");
}

TEST_F(MsgsCnf, MissingFileReportsTheOpenError) {
    EXPECT_FALSE(read());
    // The path is reported in the DOS form the program uses, once for the open failure and once
    // with the system error text.
    EXPECT_EQ(log().printed, "\a\r\nError opening T:\\CTRL\\MSGS.CNF for read.\r\n"
              "cannot open T:\\CTRL\\MSGS.CNF: No such file or directory\r\n");
}

TEST_F(MsgsCnf, FileEndingAfterTheSecondOfFiveGroups) {
    // The count promises five; the file ends right after the second: a third,
    // all-zero group is taken and every later list is empty.
    msgs_sections sec;
    for (int i = 0; i < 5; ++i) sec.groups.push_back(group_bytes(make_group("G", "G", "")));
    bytes f = msgs_file(sec);
    // Cut so the file ends exactly after the second group's 194 bytes, right at the start of the
    // third.
    f.resize(MSGS_SETTINGS_SIZE + 2 + 2 * MSG_GROUP_FILE_SIZE);
    ASSERT_TRUE(read_bytes(f));
    ASSERT_EQ(msgs_cfg.groups.count, 3);
    EXPECT_STREQ(msgs_cfg.groups[1]->long_name, "G");
    EXPECT_STREQ(msgs_cfg.groups[2]->long_name, "");
    EXPECT_EQ(msgs_cfg.subs.count, 0);

    skip_status_update = true;
    ASSERT_TRUE(write_msgs_cnf());
    msgs_sections back;
    // The count written back is the three groups read, not the five promised, and the third is an
    // all-zero record.
    back.groups = {sec.groups[0], sec.groups[1], group_bytes(msg_group{})};
    EXPECT_EQ(read_host_file(cnf_path()), msgs_file(back));
}

TEST_F(MsgsCnf, FileEndingInsideASubBoard) {
    msgs_sections sec;
    sec.groups.push_back(group_bytes(make_group("G", "G", "")));
    subboard a = make_sub(0, "A"), b = make_sub(0, "B");
    sec.subs = {sub_bytes(a, a.flags, "", ""), sub_bytes(b, b.flags, "", ""),
                sub_bytes(a, a.flags, "", "")};
    bytes f = msgs_file(sec);
    // Cut in the middle of the second sub-board's data_dir... after its code.
    f.resize(MSGS_SETTINGS_SIZE + 2 + MSG_GROUP_FILE_SIZE + 2 + SUBBOARD_FILE_SIZE + 89);
    ASSERT_TRUE(read_bytes(f));
    ASSERT_EQ(msgs_cfg.subs.count, 2);
    EXPECT_STREQ(msgs_cfg.subs[1]->code, "B");
    EXPECT_EQ(msgs_cfg.subs[1]->flags, 0u);  // unread fields are zero
    EXPECT_EQ(msgs_cfg.subs[1]->max_msgs, 0u);
    EXPECT_EQ(msgs_cfg.fido_addrs.count, 0);
}

TEST_F(MsgsCnf, DamagedCountsCostOnlyWhatTheFileHolds) {
    msgs_sections sec;
    bytes f = msgs_file(sec);
    const size_t groups_at = MSGS_SETTINGS_SIZE;
    const size_t subs_at = groups_at + 2;
    const size_t addrs_at = subs_at + 2;
    // Each offset is that count's place in the empty file. For example, the hub count follows the
    // address count, the 385-byte Fido block, 56 padding bytes and the 128-byte tagline.
    const size_t hubs_at = addrs_at + 2 + 51 + 64 * 5 + 2 + 4 + 8 + 56 + 128;
    const size_t postlink_at = hubs_at + 2 + 64 + 11 + 4;
    for (size_t at : {groups_at, subs_at, addrs_at, hubs_at, postlink_at}) {
        SCOPED_TRACE(at);
        bytes damaged = f;
        damaged[at] = 0xFF;
        damaged[at + 1] = 0xFF;
        ASSERT_TRUE(read_bytes(damaged));
        // The bytes after the damaged count bound how many records each list may take.
        const size_t rest = f.size() - at - 2;
        // Each list takes at most one record more than the rest of the file holds.
        EXPECT_LE(msgs_cfg.groups.count, rest / MSG_GROUP_FILE_SIZE + 1);
        EXPECT_LE(msgs_cfg.subs.count, rest / SUBBOARD_FILE_SIZE + 1);
        EXPECT_LE(msgs_cfg.fido_addrs.count, rest / FIDO_ADDRESS_FILE_SIZE + 1);
        // Hubs are bounded by 210 bytes each, the fixed part and count without the 64-byte tail.
        EXPECT_LE(msgs_cfg.qwk_hubs.count, rest / (QWK_HUB_FILE_SIZE - 64) + 1);
        EXPECT_LE(msgs_cfg.postlink_hubs.count, rest / POSTLINK_HUB_FILE_SIZE + 1);
        free_msgs_cfg();
    }
}

TEST_F(MsgsCnf, HubWithHugeEntryCount) {
    msgs_sections sec;
    qwk_hub h{};
    bytes hub = qwk_hub_bytes(h, {{1, 0, 1}});
    // Bytes 208 and 209 are the hub's u16 entry count, so 0xFFFF promises 65535 entries where the
    // file holds one.
    hub[208] = 0xFF;  // 65535 entries promised, one there
    hub[209] = 0xFF;
    sec.qwk_hubs.push_back(hub);
    ASSERT_TRUE(read_bytes(msgs_file(sec)));
    ASSERT_EQ(msgs_cfg.qwk_hubs.count, 1);
    EXPECT_LE(msgs_cfg.qwk_hubs[0]->subs.count, 400);  // what the rest of the file holds
}

TEST_F(MsgsCnf, EveryTruncationReadsAndWritesBackStably) {
    msgs_config sample{};
    fill_sample(sample);
    const bytes full = sample_file(sample);
    skip_status_update = true;
    skip_dir_checks = true;
    // Prefixes of the file (every 7th length) are read, each image is read again, and the
    // second image equals the first.
    for (size_t length = 0; length <= full.size(); length += 7) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(read_bytes(bytes(full.begin(), full.begin() + length)));
        // msgs_cnf_image builds the bytes from memory without touching the disk. Whatever was read
        // must give an image of at least the empty file's size.
        const bytes once = msgs_cnf_image(msgs_cfg).bytes();
        EXPECT_GE(once.size(), MSGS_CNF_EMPTY_SIZE);
        ASSERT_TRUE(read_bytes(once));
        // A second read and image giving the same bytes shows that a truncated file stabilises
        // after one pass.
        ASSERT_EQ(msgs_cnf_image(msgs_cfg).bytes(), once);
    }
    for (qwk_hub* hub : sample.qwk_hubs) list_free(hub->subs);
    list_free(sample.groups);
    list_free(sample.subs);
    list_free(sample.fido_addrs);
    list_free(sample.qwk_hubs);
    list_free(sample.postlink_hubs);
}

TEST_F(MsgsCnf, AllocationFailureIsReportedWithTheOffset) {
    msgs_config sample{};
    fill_sample(sample);
    const bytes full = sample_file(sample);
    write_host_file(cnf_path(), full);
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        log().printed.clear();
        // Makes the n-th allocation fail, then turns the failure off again at once so the checks
        // and later tests allocate normally.
        cnf_test_fail_nth_alloc(n);
        const bool ok = read();
        cnf_test_fail_nth_alloc(0);
        // The loop ends at the first n beyond the number of allocations the read makes. n below
        // 100 guards against a read that never succeeds.
        if (ok) break;
        EXPECT_NE(log().printed.find("ERROR: Offset "), std::string::npos);
        EXPECT_NE(log().printed.find(" in MSGS.CNF"), std::string::npos);
        EXPECT_NE(log().printed.find("Error allocating "), std::string::npos);
        ASSERT_LT(n, 100);
    }
    // The read that finally succeeds gives the full sample.
    EXPECT_EQ(msgs_cfg.subs.count, 2);
    for (qwk_hub* hub : sample.qwk_hubs) list_free(hub->subs);
    list_free(sample.groups);
    list_free(sample.subs);
    list_free(sample.fido_addrs);
    list_free(sample.qwk_hubs);
    list_free(sample.postlink_hubs);
}

// ---- Directories made on writing ---------------------------------------------

TEST_F(MsgsCnf, SubBoardDirectoriesAreCreated) {
    skip_status_update = true;
    set_field(msgs_cfg.fido_echomail_base_dir, "T:\\ECHO");
    subboard plain = make_sub(0, "PLAIN");
    // A plain sub-board with a data directory, an echo with no EchoMail directory, and an echo
    // with its own EchoMail directory.
    set_field(plain.data_dir, "T:\\PLAIN");
    add(msgs_cfg.subs, plain);
    subboard echo = make_sub(0, "FIDO");
    echo.flags |= SUB_FIDO_ECHO;
    add(msgs_cfg.subs, echo);
    subboard own_echo = make_sub(0, "OWN");
    own_echo.flags |= SUB_FIDO_ECHO;
    set_field(own_echo.echomail_dir, "T:\\ECHO\\MINE\\");
    add(msgs_cfg.subs, own_echo);
    ASSERT_TRUE(write_msgs_cnf());

    EXPECT_TRUE(fs::is_directory(host("PLAIN")));
    EXPECT_TRUE(fs::is_directory(host("ECHO")));
    // The echo without its own directory gets the Fido EchoMail base directory joined with its
    // code, and that directory is made.
    EXPECT_TRUE(fs::is_directory(host("ECHO/FIDO")));
    EXPECT_FALSE(exists("ECHO/MINE"));  // a set EchoMail directory is not created
    // Only sub-boards flagged SUB_FIDO_ECHO get an EchoMail directory, so none is made for the
    // plain one.
    EXPECT_FALSE(exists("ECHO/PLAIN"));
    // The default EchoMail directory is kept in memory; the file keeps it empty.
    EXPECT_STREQ(msgs_cfg.subs[1]->echomail_dir, "T:\\ECHO\\FIDO");
    const bytes f = read_host_file(cnf_path());
    // Offset 517 of the second record is its EchoMail directory. A first byte of 0 means the
    // default was not stored.
    const size_t echo_dir_at = MSGS_SETTINGS_SIZE + 2 + 2 + SUBBOARD_FILE_SIZE + 517;
    EXPECT_EQ(f[echo_dir_at], 0);
    EXPECT_TRUE(log().messages.empty());
}

TEST_F(MsgsCnf, NoDirectoriesWithSkipDirChecks) {
    skip_status_update = true;
    skip_dir_checks = true;
    set_field(msgs_cfg.fido_echomail_base_dir, "T:\\ECHO");
    subboard echo = make_sub(0, "FIDO");
    echo.flags |= SUB_FIDO_ECHO;
    set_field(echo.data_dir, "T:\\PLAIN");
    add(msgs_cfg.subs, echo);
    ASSERT_TRUE(write_msgs_cnf());
    EXPECT_FALSE(exists("PLAIN"));
    EXPECT_FALSE(exists("ECHO"));
    // With skip_dir_checks the default EchoMail directory is not filled in either.
    EXPECT_STREQ(msgs_cfg.subs[0]->echomail_dir, "");
}

// ---- Message bases brought in line -------------------------------------------

TEST_F(MsgsCnf, PendingSubBoardsAndTheMailBaseAreUpdated) {
    fs::create_directories(host("DATA/SUBS"));
    msgs_cfg.mail_max_crcs = 77;
    msgs_cfg.mail_max_age = 14;
    subboard pending = make_sub(0, "PENDING");
    pending.flags |= SUB_STATUS_PENDING;
    add(msgs_cfg.subs, pending);
    subboard quiet = make_sub(0, "QUIET");
    add(msgs_cfg.subs, quiet);
    subboard own = make_sub(0, "OWN");
    own.flags |= SUB_STATUS_PENDING;
    own.max_msgs = 1234;
    set_field(own.data_dir, "T:\\OWNDIR");
    add(msgs_cfg.subs, own);
    ASSERT_TRUE(write_msgs_cnf());
    EXPECT_TRUE(log().errors.empty());

    // Headers live at the base path plus ".XHD". A base with an empty data directory lies under
    // DATA/SUBS.
    auto header = [&](const char* base) { return read_host_file(host(base) + ".XHD"); };
    // Reads the limits from the header as little-endian values: u32 at 20 (CRC limit), u32 at 24
    // (message limit), u16 at 28 (age). Each test compares them with the sub-board's max_crcs,
    // max_msgs and max_age.
    auto limits = [](const bytes& h) {
        return std::vector<uint32_t>{uint32_t(h[20] | h[21] << 8 | h[22] << 16 | h[23] << 24),
                                     uint32_t(h[24] | h[25] << 8 | h[26] << 16 | h[27] << 24),
                                     uint32_t(h[28] | h[29] << 8)};
    };
    ASSERT_EQ(header("DATA/SUBS/PENDING").size(), 32u);
    EXPECT_EQ(limits(header("DATA/SUBS/PENDING")), (std::vector<uint32_t>{100, 500, 30}));
    EXPECT_EQ(limits(header("OWNDIR/OWN")), (std::vector<uint32_t>{100, 1234, 30}));
    // A sub-board without SUB_STATUS_PENDING gets no base made or updated.
    EXPECT_FALSE(exists("DATA/SUBS/QUIET.XHD"));
    // The e-mail base takes the CRC limit and age from the configuration, with 5000 as its message
    // limit.
    EXPECT_EQ(limits(header("DATA/MAIL")), (std::vector<uint32_t>{77, 5000, 14}));
    // The flag stays set in memory: the next save updates the base again.
    EXPECT_TRUE(msgs_cfg.subs[0]->flags & SUB_STATUS_PENDING);
}

TEST_F(MsgsCnf, NoMessageBaseIsTouchedWithSkipStatusUpdate) {
    skip_status_update = true;
    fs::create_directories(host("DATA/SUBS"));
    subboard pending = make_sub(0, "PENDING");
    pending.flags |= SUB_STATUS_PENDING;
    add(msgs_cfg.subs, pending);
    ASSERT_TRUE(write_msgs_cnf());
    EXPECT_TRUE(fs::is_empty(host("DATA/SUBS")));
    EXPECT_FALSE(exists("DATA/MAIL.XHD"));
}

TEST_F(MsgsCnf, MailBaseAlwaysGets5000Messages) {
    byte_builder b;
    // A complete 32-byte header that already exists. Only its message limit, 99999, differs from
    // what the save writes.
    b.u8('X').u8('M').u8('B').u8(0x1A).u16(0x0110).u16(32);
    b.u32(1).u32(2).u32(3).u32(77).u32(99999).u16(14).u16(4);
    write_host_file(host("DATA/MAIL.XHD"), b.b);
    msgs_cfg.mail_max_crcs = 77;
    msgs_cfg.mail_max_age = 14;
    ASSERT_TRUE(write_msgs_cnf());
    byte_builder want;
    want.u8('X').u8('M').u8('B').u8(0x1A).u16(0x0110).u16(32);
    want.u32(1).u32(2).u32(3).u32(77).u32(5000).u16(14).u16(4);
    // Only the u32 at offset 24 changes, to 5000. Every other byte of the existing header stays.
    EXPECT_EQ(read_host_file(host("DATA/MAIL.XHD")), want.b);
}

TEST_F(MsgsCnf, BaseFailuresAreReportedAndTheSaveGoesOn) {
    fs::create_directories(host("DATA/SUBS"));
    // A base whose header is not ours, and one in a directory that is missing.
    const bytes foreign(40, 'Q');
    write_host_file(host("DATA/SUBS/FOREIGN.XHD"), foreign);
    subboard bad = make_sub(0, "FOREIGN");
    bad.flags |= SUB_STATUS_PENDING;
    add(msgs_cfg.subs, bad);
    subboard lost = make_sub(0, "LOST");
    lost.flags |= SUB_STATUS_PENDING;
    set_field(lost.data_dir, "T:\\NOWHERE\\DEEP");
    add(msgs_cfg.subs, lost);
    // Set after the records are added but read only by write_msgs_cnf, so the missing directory is
    // not made before the base is opened.
    skip_dir_checks = true;  // so T:\NOWHERE\DEEP is not made
    subboard fine = make_sub(0, "FINE");
    fine.flags |= SUB_STATUS_PENDING;
    add(msgs_cfg.subs, fine);
    // Each failing base logs one error and the save still succeeds. The later FINE base and the
    // e-mail base are still written.
    ASSERT_TRUE(write_msgs_cnf());

    ASSERT_EQ(log().errors.size(), 2u);
    EXPECT_EQ(log().errors[0].module, "BCONMISC");
    EXPECT_EQ(log().errors[0].action, "opening");
    EXPECT_EQ(log().errors[0].object, "T:\\DATA\\SUBS\\FOREIGN");
    // The code -2 is reported as an unsigned 32-bit value. The file that is not a message base is
    // left byte for byte.
    EXPECT_EQ(log().errors[0].access, 0xFFFFFFFEul);  // -2: not a message base
    EXPECT_EQ(log().errors[1].action, "opening");
    EXPECT_EQ(log().errors[1].object, "T:\\NOWHERE\\DEEP\\LOST");
    EXPECT_EQ(log().errors[1].access, 2ul);
    EXPECT_EQ(read_host_file(host("DATA/SUBS/FOREIGN.XHD")), foreign);
    EXPECT_EQ(read_host_file(host("DATA/SUBS/FINE.XHD")).size(), 32u);
    EXPECT_EQ(read_host_file(host("DATA/MAIL.XHD")).size(), 32u);
}

namespace {

uint64_t fake_now = 0;
// Time read by the xmb code comes from fake_now, and each pause adds its length to it, so a timed
// lock wait ends at once.
uint64_t fake_now_ms() { return fake_now; }
void fake_pause_ms(unsigned ms) { fake_now += ms; }
const xmb_clock fake_clock = {fake_now_ms, fake_pause_ms};

}  // namespace

TEST_F(MsgsCnf, EveryBaseFailureNamesItsAction) {
    // The e-mail base's header a named pipe: refused as it is opened.
    ASSERT_EQ(::mkfifo(host("DATA/MAIL.XHD").c_str(), 0600), 0);
    ASSERT_TRUE(write_msgs_cnf());
    ASSERT_EQ(log().errors.size(), 1u);
    EXPECT_EQ(log().errors[0].action, "opening");
    EXPECT_EQ(log().errors[0].object, "T:\\DATA\\MAIL");
    EXPECT_EQ(log().errors[0].access, 2ul);
    ASSERT_EQ(::unlink(host("DATA/MAIL.XHD").c_str()), 0);

    // A new base (a header shorter than 8 bytes is opened unchecked) whose
    // header lock another node holds: the update gives up after 30 seconds.
    write_host_file(host("DATA/MAIL.XHD"), bytes{'X', 'M', 'B', 0x1A});
    // A second handle opened with no sharing restriction locks the header range, so the save's own
    // lock attempt keeps failing.
    const int other_node = dos_open("T:\\DATA\\MAIL.XHD", DOS_O_RDWR, DOS_SH_DENY_NONE);
    ASSERT_GE(other_node, 0);
    ASSERT_EQ(dos_lock(other_node, 0, XMB_LOCK_LENGTH), 0);
    xmb_set_clock(&fake_clock);
    log().errors.clear();
    ASSERT_TRUE(write_msgs_cnf());
    dos_close(other_node);
    ASSERT_EQ(log().errors.size(), 1u);
    EXPECT_EQ(log().errors[0].action, "locking");
    // The code -1 is reported as an unsigned 32-bit value.
    EXPECT_EQ(log().errors[0].access, 0xFFFFFFFFul);  // -1: the lock timed out
}

TEST_F(MsgsCnf, ShortHeaderIsReportedAsReading) {
    fs::create_directories(host("DATA/SUBS"));
    // A three-byte header fails as "reading" with code 1 and is not rewritten.
    write_host_file(host("DATA/SUBS/SHORT.XHD"), bytes{'X', 'M', 'B'});
    subboard s = make_sub(0, "SHORT");
    s.flags |= SUB_STATUS_PENDING;
    add(msgs_cfg.subs, s);
    skip_dir_checks = true;
    ASSERT_TRUE(write_msgs_cnf());
    ASSERT_EQ(log().errors.size(), 1u);
    EXPECT_EQ(log().errors[0].action, "reading");
    EXPECT_EQ(log().errors[0].access, 1ul);
    EXPECT_EQ(read_host_file(host("DATA/SUBS/SHORT.XHD")), (bytes{'X', 'M', 'B'}));
}

// bcon's save reports a base that holds messages without a header as a
// failure to create it, leaves every file of it alone, and keeps the
// failure for a program that reports at its end.
TEST_F(MsgsCnf, MessagesWithoutAHeaderAreReportedAndNeverEmptied) {
    fs::create_directories(host("DATA/SUBS"));
    // Data and index files exist but no header, so the base holds messages without a header.
    write_host_file(host("DATA/SUBS/LOST.XDT"), bytes(50000, 0x44));
    write_host_file(host("DATA/SUBS/LOST.XID"), bytes(4000, 0x49));
    subboard s = make_sub(0, "LOST");
    s.flags |= SUB_STATUS_PENDING;
    add(msgs_cfg.subs, s);
    skip_dir_checks = true;
    ASSERT_TRUE(write_msgs_cnf());
    ASSERT_EQ(log().errors.size(), 1u);
    EXPECT_EQ(log().errors[0].action, "creating");
    EXPECT_EQ(log().errors[0].access, 3ul);  // XMB_CREATE_DATA_PRESENT
    EXPECT_EQ(read_host_file(host("DATA/SUBS/LOST.XDT")), bytes(50000, 0x44));
    EXPECT_EQ(read_host_file(host("DATA/SUBS/LOST.XID")), bytes(4000, 0x49));
    EXPECT_FALSE(fs::exists(host("DATA/SUBS/LOST.XHD")));
    // The failure is also kept in last_status_failures, with the base path and a reason.
    ASSERT_EQ(last_status_failures().size(), 1u);
    EXPECT_EQ(last_status_failures()[0].base_path, "T:\\DATA\\SUBS\\LOST");
    EXPECT_NE(last_status_failures()[0].reason.find("holds messages"), std::string::npos);
    // The next write starts a new list: the e-mail base alone, made new.
    list_free(msgs_cfg.subs);
    ASSERT_TRUE(write_msgs_cnf());
    EXPECT_TRUE(last_status_failures().empty());
}

// ---- Saving ---------------------------------------------------------------

TEST_F(MsgsCnf, BackupHoldsTheFileFromBeforeEachSave) {
    skip_status_update = true;
    EXPECT_FALSE(fs::exists(cnb_path()));
    msgs_cfg.max_qwk_msgs = 1;
    ASSERT_TRUE(write_msgs_cnf());
    // With no MSGS.CNF on disk, the first save makes no backup.
    EXPECT_FALSE(fs::exists(cnb_path()));  // no backup before the first save
    const bytes first = read_host_file(cnf_path());
    msgs_cfg.max_qwk_msgs = 2;
    ASSERT_TRUE(write_msgs_cnf());
    EXPECT_EQ(read_host_file(cnb_path()), first);
    const bytes second = read_host_file(cnf_path());
    msgs_cfg.max_qwk_msgs = 3;
    ASSERT_TRUE(write_msgs_cnf());
    EXPECT_EQ(read_host_file(cnb_path()), second);
    // The first byte is the low byte of max_qwk_msgs.
    EXPECT_EQ(read_host_file(cnf_path())[0], 3);
}

// A write or close that fails at the n-th call, for n = 1, 2, 3... until the
// save goes through: the previous file and backup stay byte for byte, the
// error box names the failed action, no directory and no base is touched.
TEST_F(MsgsCnf, FailedWriteLeavesThePreviousFiles) {
    fs::create_directories(host("DATA/SUBS"));
    // Runs the whole check twice, once failing the n-th write call and once the n-th close.
    for (void (*hook)(int) : {dos_test_fail_nth_write, dos_test_fail_nth_close}) {
        // Each pass starts from no files, no NEWDIR and a fresh DATA tree, so the first hook's run
        // leaves nothing for the second.
        fs::remove(cnf_path());
        fs::remove(cnb_path());
        fs::remove_all(host("NEWDIR"));
        fs::remove_all(host("DATA"));
        fs::create_directories(host("DATA/SUBS"));
        free_msgs_cfg();
        msgs_cfg = msgs_config{};
        skip_status_update = true;
        msgs_cfg.max_qwk_msgs = 1;
        // Two saves give both a MSGS.CNF and a MSGS.CNB, whose bytes must survive every failed
        // save below.
        ASSERT_TRUE(write_msgs_cnf());
        msgs_cfg.max_qwk_msgs = 2;
        ASSERT_TRUE(write_msgs_cnf());
        const bytes old_cnf = read_host_file(cnf_path());
        const bytes old_cnb = read_host_file(cnb_path());

        skip_status_update = false;
        // Twelve pending sub-boards in a new directory. A failed save that still made a directory
        // or base would show up in the checks below.
        for (int i = 0; i < 12; ++i) {  // a file of several kilobytes
            subboard s = make_sub(0, ("S" + std::to_string(i)).c_str());
            s.flags |= SUB_STATUS_PENDING;
            set_field(s.data_dir, "T:\\NEWDIR");
            add(msgs_cfg.subs, s);
        }
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE(n);
            log().errors.clear();
            // Fails the n-th call, then turns the failure off before the checks, so only
            // write_msgs_cnf is affected.
            hook(n);
            const bool ok = write_msgs_cnf();
            hook(0);
            if (ok) break;
            ASSERT_EQ(log().errors.size(), 1u);
            EXPECT_EQ(log().errors[0].module, "BCONMISC");
            EXPECT_TRUE(log().errors[0].action == "writing" || log().errors[0].action == "closeing" ||
                        log().errors[0].action == "opening")
                << log().errors[0].action;
            EXPECT_EQ(read_host_file(cnf_path()), old_cnf);
            EXPECT_EQ(read_host_file(cnb_path()), old_cnb);
            EXPECT_FALSE(exists("NEWDIR"));
            EXPECT_FALSE(exists("DATA/MAIL.XHD"));
            // Only the two files are in the control directory.
            EXPECT_EQ(std::distance(fs::directory_iterator(host("CTRL")), fs::directory_iterator()), 2);
            ASSERT_LT(n, 50);
        }
        if (hook == dos_test_fail_nth_write) {
            // The whole file goes to the disk in one large write.
            EXPECT_EQ(n, 2);
        }
        EXPECT_EQ(read_host_file(cnb_path()), old_cnf);
        // The saved file is the 1969-byte empty layout plus twelve 697-byte sub-board records.
        EXPECT_EQ(read_host_file(cnf_path()).size(), MSGS_CNF_EMPTY_SIZE + 12 * SUBBOARD_FILE_SIZE);
        EXPECT_TRUE(fs::is_directory(host("NEWDIR")));
    }
}

TEST_F(MsgsCnf, IndexReferencesOutOfRangeGiveNoRecord) {
    add(msgs_cfg.groups, make_group("G", "G", ""));
    add(msgs_cfg.subs, make_sub(0, "IN"));
    add(msgs_cfg.subs, make_sub(1, "OUT"));
    add(msgs_cfg.subs, make_sub(0xFFFF, "FAR"));
    // sub_group returns the group at the sub-board's index, or null when the index is not below
    // the group count, 0xFFFF included.
    EXPECT_EQ(sub_group(msgs_cfg, *msgs_cfg.subs[0]), msgs_cfg.groups[0]);
    EXPECT_EQ(sub_group(msgs_cfg, *msgs_cfg.subs[1]), nullptr);
    EXPECT_EQ(sub_group(msgs_cfg, *msgs_cfg.subs[2]), nullptr);
    // hub_entry_sub looks up by the entry's sub field: index 2 is the third sub-board. Index 3 and
    // QWK_HUB_SUB_NONE give null.
    EXPECT_EQ(hub_entry_sub(msgs_cfg, qwk_hub_sub{1, 2, 1}), msgs_cfg.subs[2]);
    EXPECT_EQ(hub_entry_sub(msgs_cfg, qwk_hub_sub{1, 3, 1}), nullptr);
    EXPECT_EQ(hub_entry_sub(msgs_cfg, qwk_hub_sub{1, QWK_HUB_SUB_NONE, 1}), nullptr);

    // The writer stores such indices unchanged.
    skip_status_update = true;
    skip_dir_checks = true;
    ASSERT_TRUE(write_msgs_cnf());
    ASSERT_TRUE(read());
    // Out-of-range group indices come back from the file unchanged.
    EXPECT_EQ(msgs_cfg.subs[1]->group, 1);
    EXPECT_EQ(msgs_cfg.subs[2]->group, 0xFFFF);
}

TEST_F(MsgsCnf, BasePaths) {
    subboard s = make_sub(0, "GEN");
    // With an empty data_dir the base lies under the configured data directory's SUBS folder,
    // named by the sub-board's code.
    EXPECT_EQ(sub_base_path(s), "T:\\DATA\\SUBS\\GEN");
    set_field(s.data_dir, "D:\\MSG\\");
    // A set data_dir already ending in a backslash is joined with the code directly.
    EXPECT_EQ(sub_base_path(s), "D:\\MSG\\GEN");
    set_field(main_cfg.data_dir, "T:\\DATA");
    // A data directory without a trailing backslash still gets one before MAIL.
    EXPECT_EQ(mail_base_path(), "T:\\DATA\\MAIL");
    EXPECT_STREQ(main_cfg.data_dir, "T:\\DATA");  // the configuration is not changed
}

}  // namespace
