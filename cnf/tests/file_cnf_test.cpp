// SPDX-License-Identifier: MIT
// FILE.CNF: layout byte for byte, round trips, corrections, directory
// grouping, short and damaged files, directories made on writing, failed
// writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cnf/tests/test_messages.h"
#include "cnf/file_cnf.h"
#include "cnf/tests/msgs_file_support.h"

using namespace cnf_test;
namespace fs = std::filesystem;

namespace {

// ---- Expected bytes, field by field as the file layout gives them ----------

bytes settings_bytes(uint16_t base) {
    // Checks FILE.CNF against expected bytes built field by field. Each *_bytes helper encodes one
    // record with byte_builder and checks its length against the matching FILE_*_SIZE constant.
    // file_file joins the settings block with ten counted lists, each a 16-bit count followed by
    // its records, in list_index order. fill_sample and sample_lists build a configuration and its
    // expected bytes from the same records, so written output can be compared with
    // file_file(sample_lists(...)). The FileCnf fixture resets the global file_cfg around each
    // test and works on CTRL/FILE.CNF in the scratch tree.
    byte_builder b;
    // Four u16 fields, 4 zero bytes, two more u16, 4 zero bytes, then a reserved 64-byte zero
    // block starting at offset 20, giving 84. Values are base, base + 1 and so on, so with base
    // 100 the first field holds 100 (min_free_disk_k in fill_sample).
    b.u16(base).u16(base + 1).u16(base + 2).u16(base + 3).fill(4, 0);
    b.u16(base + 4).u16(base + 5).fill(4, 0).fill(64, 0);
    EXPECT_EQ(b.b.size(), 84u);
    // The last two u16 fields (106 and 107 under base 100) end at offset 88, and a second reserved
    // 64-byte block follows: 88 + 64 = 152 bytes in all.
    b.u16(base + 6).u16(base + 7).fill(64, 0);
    EXPECT_EQ(b.b.size(), FILE_SETTINGS_SIZE);
    return b.b;
}

bytes type_bytes(const file_type& t) {
    byte_builder b;
    // Each string takes its fixed width: 4 + 64 + 41 plus 16 reserved bytes.
    b.str(t.ext, 4).str(t.cmd, 64).str(t.access_req, 41).fill(16, 0);
    EXPECT_EQ(b.b.size(), FILE_TYPE_FILE_SIZE);
    return b.b;
}

bytes action_bytes(const file_action& a) {
    byte_builder b;
    b.str(a.ext, 4).str(a.cmd, 64).str(a.working_text, 41).str(a.access_req, 41).fill(16, 0);
    EXPECT_EQ(b.b.size(), FILE_ACTION_FILE_SIZE);
    return b.b;
}

bytes protocol_bytes(const xfer_protocol& p) {
    byte_builder b;
    // The mnemonic key is stored as a single byte ahead of the 26-byte name.
    b.u8(uint8_t(p.mnemonic)).str(p.name, 26).str(p.upload_cmd, 64).str(p.download_cmd, 64);
    b.str(p.batch_upload_cmd, 64).str(p.batch_download_cmd, 64).str(p.extra_cmd, 64);
    b.str(p.bidir_cmd, 64);
    // 1 + 26 + six 64-byte commands = 411.
    EXPECT_EQ(b.b.size(), 411u);
    // Adding the 4-byte flags, 41-byte access requirement and 16 reserved bytes gives 472.
    b.u32(p.flags).str(p.access_req, 41).fill(16, 0);
    EXPECT_EQ(b.b.size(), XFER_PROTOCOL_FILE_SIZE);
    return b.b;
}

bytes alt_path_bytes(const std::string& stored) {
    byte_builder b;
    // 64 + 16 = 80 bytes, the shortest record in the file, which the bound in
    // DamagedCountsCostOnlyWhatTheFileHolds relies on.
    b.str(stored, 64).fill(16, 0);
    EXPECT_EQ(b.b.size(), ALT_PATH_FILE_SIZE);
    return b.b;
}

bytes lib_bytes(const file_lib& l) {
    byte_builder b;
    // 41 + 16 + 41, then 64 zero bytes and 32 bytes of 0xFF: 194 bytes.
    b.str(l.long_name, 41).str(l.short_name, 16).str(l.access_req, 41).fill(64, 0).fill(32, 0xFF);
    EXPECT_EQ(b.b.size(), FILE_LIB_FILE_SIZE);
    return b.b;
}

// The record as stored; the directories given as the file holds them.
bytes dir_bytes(const file_dir& d, const char* data_dir, const char* xfer_path) {
    // The two directories are passed separately because the stored form can differ from the image,
    // e.g. a filled-in transfer path or an added backslash.
    byte_builder b;
    b.u16(d.lib).str(d.long_name, 41).str(d.short_name, 26).str(d.code, 9);
    EXPECT_EQ(b.b.size(), 78u);
    // The size checkpoints at 78, 306, 477 and 524 help locate where a layout mismatch begins.
    b.str(data_dir, 64).str(d.access_req, 41).str(d.upload_req, 41).str(d.download_req, 41);
    b.str(d.operator_req, 41);
    EXPECT_EQ(b.b.size(), 306u);
    b.str(xfer_path, 64).str(d.upload_sem, 64).u16(d.max_files).str(d.allowed_exts, 41);
    EXPECT_EQ(b.b.size(), 477u);
    b.u32(d.flags).u8(d.slow_device).u8(d.sort_order).str(d.exempt_req, 41);
    EXPECT_EQ(b.b.size(), 524u);
    b.u16(d.unedited_value).u16(d.upload_credit_pct).u16(d.download_credit_pct);
    // One zero byte, 16 reserved zero bytes and 32 bytes of 0xFF close the record, as in the
    // library record.
    b.fill(1, 0).fill(16, 0).fill(32, 0xFF);
    EXPECT_EQ(b.b.size(), FILE_DIR_FILE_SIZE);
    return b.b;
}

// For records whose directories are stored exactly as they are held in memory.
bytes dir_bytes(const file_dir& d) { return dir_bytes(d, d.data_dir, d.xfer_path); }

bytes section_bytes(const text_section& t) {
    byte_builder b;
    b.str(t.name, 41).str(t.code, 9).str(t.access_req, 41).fill(16, 0);
    EXPECT_EQ(b.b.size(), TEXT_SECTION_FILE_SIZE);
    return b.b;
}

// The ten lists, each given as its records' bytes.
struct file_lists {
    // Zero settings plus ten empty lists give the 172-byte all-zero empty file.
    bytes settings = bytes(FILE_SETTINGS_SIZE, 0);
    // Indexed by list_index, in the order the lists follow each other in the file.
    std::vector<bytes> lists[10];
};

bytes file_file(const file_lists& f) {
    byte_builder b;
    b.raw(f.settings);
    for (const std::vector<bytes>& list : f.lists) {
        // Each list is its count followed by its records, so an empty list costs two bytes.
        b.u16(uint16_t(list.size()));
        for (const bytes& r : list) b.raw(r);
    }
    return b.b;
}

// File positions of the ten lists; also the indices into file_lists::lists.
enum list_index { EXTRACT, COMPRESS, VIEW, TEST, DLEVENT, PROT, ALTPATH, LIB, DIR, TEXT };

// ---- Records for the tests -------------------------------------------------

file_type make_type(const char* ext, const char* cmd) {
    file_type t{};
    set_field(t.ext, ext);
    set_field(t.cmd, cmd);
    set_field(t.access_req, "LEVEL 5");
    return t;
}

file_action make_action(const char* ext, const char* cmd) {
    file_action a{};
    set_field(a.ext, ext);
    set_field(a.cmd, cmd);
    set_field(a.working_text, "Working...");
    set_field(a.access_req, "LEVEL 6");
    return a;
}

xfer_protocol make_protocol(char key, const char* name) {
    xfer_protocol p{};
    p.mnemonic = key;
    set_field(p.name, name);
    set_field(p.upload_cmd, "UP %f");
    set_field(p.download_cmd, "DOWN %f");
    set_field(p.batch_upload_cmd, "BUP %f");
    set_field(p.batch_download_cmd, "BDOWN %f");
    set_field(p.extra_cmd, "EXTRA");
    set_field(p.bidir_cmd, "BIDIR %f");
    // A bit outside PROT_DSZLOG is set too, so the comparisons carry both through the round trip.
    p.flags = PROT_DSZLOG | 0x100;
    set_field(p.access_req, "LEVEL 7");
    return p;
}

file_lib make_lib(const char* name) {
    file_lib l{};
    set_field(l.long_name, name);
    set_field(l.short_name, name);
    set_field(l.access_req, "LEVEL 8");
    return l;
}

file_dir make_dir_record(uint16_t lib, const char* code) {
    file_dir d{};
    d.lib = lib;
    set_field(d.long_name, (std::string("Long ") + code).c_str());
    set_field(d.short_name, (std::string("Short ") + code).c_str());
    set_field(d.code, code);
    set_field(d.access_req, "A");
    set_field(d.upload_req, "U");
    set_field(d.download_req, "D");
    set_field(d.operator_req, "O");
    set_field(d.xfer_path, (std::string("T:\\FILES\\") + code + "\\").c_str());
    set_field(d.upload_sem, "T:\\UP.SEM");
    d.max_files = 500;
    set_field(d.allowed_exts, "ZIP ARJ");
    // As with protocols, a bit beyond the named flags is set as well.
    d.flags = DIR_MULTI_NUMBERING | DIR_DUP_SEARCH | 0x10000;
    d.slow_device = 3;
    d.sort_order = 2;
    set_field(d.exempt_req, "E");
    d.unedited_value = 0xBEEF;
    d.upload_credit_pct = 50;
    d.download_credit_pct = 25;
    return d;
}

text_section make_section(const char* code) {
    text_section t{};
    set_field(t.name, (std::string("Section ") + code).c_str());
    set_field(t.code, code);
    set_field(t.access_req, "LEVEL 9");
    return t;
}

template <typename T>
T* add(counted_list<T>& list, const T& value) {
    // Appends a copy of value and returns the new record.
    T* record = list_append(list);
    EXPECT_NE(record, nullptr);
    *record = value;
    return record;
}

// For configurations other than the global one, such as a local sample; the fixture frees file_cfg
// with free_file_cfg.
void free_lists(file_config& cfg) {
    list_free(cfg.extractables);
    list_free(cfg.compressables);
    list_free(cfg.viewables);
    list_free(cfg.testables);
    list_free(cfg.download_events);
    list_free(cfg.protocols);
    list_free(cfg.alt_paths);
    list_free(cfg.libs);
    list_free(cfg.dirs);
    list_free(cfg.text_sections);
}

// A configuration with every fixed field set and a record in every list.
void fill_sample(file_config& c) {
    // The fixed values 100 through 107 match settings_bytes(100) in sample_lists.
    c.min_free_disk_k = 100;
    c.max_batch_uploads = 101;
    c.max_batch_downloads = 102;
    c.max_user_xfer_dests = 103;
    c.credit_on_upload_pct = 104;
    c.credit_on_download_pct = 105;
    c.leech_pct = 106;
    c.leech_secs = 107;
    add(c.extractables, make_type("ZIP", "PKUNZIP %f"));
    add(c.compressables, make_type("ZIP", "PKZIP %f %s"));
    add(c.compressables, make_type("ARJ", "ARJ a %f %s"));
    add(c.viewables, make_type("GIF", "GIFVIEW %f"));
    add(c.testables, make_action("ZIP", "TEST %f"));
    add(c.download_events, make_action("TXT", "STAMP %f"));
    add(c.protocols, make_protocol('Z', "Zmodem"));
    alt_path a{};
    set_field(a.path, "T:\\ALT1\\");
    add(c.alt_paths, a);
    add(c.libs, make_lib("Main"));
    add(c.libs, make_lib("Uploads"));
    // One directory in each library, in library order, so grouping by library keeps the list order
    // and the comparison with sample_lists holds.
    add(c.dirs, make_dir_record(0, "GENERAL"));
    add(c.dirs, make_dir_record(1, "NEW"));
    add(c.text_sections, make_section("BULLS"));
}

file_lists sample_lists(const file_config& c) {
    file_lists f;
    // Base 100 matches the fixed values set by fill_sample.
    f.settings = settings_bytes(100);
    for (const file_type* t : c.extractables) f.lists[EXTRACT].push_back(type_bytes(*t));
    for (const file_type* t : c.compressables) f.lists[COMPRESS].push_back(type_bytes(*t));
    for (const file_type* t : c.viewables) f.lists[VIEW].push_back(type_bytes(*t));
    for (const file_action* a : c.testables) f.lists[TEST].push_back(action_bytes(*a));
    for (const file_action* a : c.download_events) f.lists[DLEVENT].push_back(action_bytes(*a));
    for (const xfer_protocol* p : c.protocols) f.lists[PROT].push_back(protocol_bytes(*p));
    // Alternate paths are encoded from their path string alone.
    for (const alt_path* a : c.alt_paths) f.lists[ALTPATH].push_back(alt_path_bytes(a->path));
    for (const file_lib* l : c.libs) f.lists[LIB].push_back(lib_bytes(*l));
    for (const file_dir* d : c.dirs) f.lists[DIR].push_back(dir_bytes(*d));
    for (const text_section* t : c.text_sections) f.lists[TEXT].push_back(section_bytes(*t));
    return f;
}

class FileCnf : public scratch_fixture {
protected:
    void SetUp() override {
        scratch_fixture::SetUp();
        free_file_cfg();
        // Resets the image after freeing so each test starts from zeroed fields and empty lists.
        file_cfg = file_config{};
    }
    void TearDown() override {
        free_file_cfg();
        scratch_fixture::TearDown();
    }
    std::string cnf_path() const { return host("CTRL/FILE.CNF"); }
    std::string cnb_path() const { return host("CTRL/FILE.CNB"); }
    bool read() { return read_file_cnf(test_reader_messages); }
    bool read_bytes(const bytes& data) {
        // Replaces FILE.CNF with the given bytes before reading.
        write_host_file(cnf_path(), data);
        return read();
    }
};

// ---- Layout ------------------------------------------------------------------

TEST_F(FileCnf, EmptyConfigurationIs172Bytes) {
    // An empty image writes the 152-byte settings block plus ten two-byte zero counts: 172 zero
    // bytes.
    ASSERT_TRUE(write_file_cnf());
    const bytes written = read_host_file(cnf_path());
    EXPECT_EQ(written.size(), FILE_CNF_EMPTY_SIZE);
    EXPECT_EQ(written, bytes(FILE_CNF_EMPTY_SIZE, 0));
    EXPECT_EQ(log().notices, std::vector<std::string>{"Writing FILE.CNF..."});
    ASSERT_TRUE(read());
    EXPECT_EQ(file_cfg.extractables.count, 0);
    EXPECT_EQ(file_cfg.dirs.count, 0);
    EXPECT_EQ(file_cfg.text_sections.count, 0);
    // A zero count allocates nothing, so the list keeps a null item array.
    EXPECT_EQ(file_cfg.dirs.items, nullptr);
}

TEST_F(FileCnf, EveryFieldInFileOrderAndWidth) {
    // Keeps the writer from creating the directories named in the sample, e.g. T:\FILES\GENERAL\.
    skip_dir_checks = true;
    fill_sample(file_cfg);
    ASSERT_TRUE(write_file_cnf());
    const bytes f = read_host_file(cnf_path());
    EXPECT_EQ(f, file_file(sample_lists(file_cfg)));
    // file_cnf_size must predict exactly the number of bytes written.
    EXPECT_EQ(file_cnf_size(file_cfg), f.size());
    // The reserved blocks at 20 and 88 hold zeros whatever the image held.
    for (size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(f[20 + i], 0);
        EXPECT_EQ(f[88 + i], 0);
    }
}

TEST_F(FileCnf, ReadingTheSampleGivesEveryField) {
    file_config sample{};
    fill_sample(sample);
    ASSERT_TRUE(read_bytes(file_file(sample_lists(sample))));
    const file_config& c = file_cfg;
    EXPECT_EQ(c.min_free_disk_k, 100);
    EXPECT_EQ(c.max_user_xfer_dests, 103);
    EXPECT_EQ(c.credit_on_download_pct, 105);
    EXPECT_EQ(c.leech_secs, 107);
    // Compare each list through its stored form.
    EXPECT_EQ(file_file(sample_lists(c)), file_file(sample_lists(sample)));
    ASSERT_EQ(c.protocols.count, 1);
    EXPECT_EQ(c.protocols[0]->mnemonic, 'Z');
    EXPECT_STREQ(c.protocols[0]->extra_cmd, "EXTRA");
    ASSERT_EQ(c.dirs.count, 2);
    EXPECT_EQ(c.dirs[0]->unedited_value, 0xBEEF);
    EXPECT_EQ(c.dirs[1]->lib, 1);
    EXPECT_EQ(c.dirs[1]->sort_order, 2);
    free_lists(sample);
}

TEST_F(FileCnf, RoundTripIsByteExact) {
    skip_dir_checks = true;
    fill_sample(file_cfg);
    ASSERT_TRUE(write_file_cnf());
    const bytes first = read_host_file(cnf_path());
    ASSERT_TRUE(read());
    ASSERT_TRUE(write_file_cnf());
    // The second save backs up the first, so both files hold the first bytes.
    EXPECT_EQ(read_host_file(cnf_path()), first);
    EXPECT_EQ(read_host_file(cnb_path()), first);
}

// ---- Corrections -------------------------------------------------------------

TEST_F(FileCnf, EmptyTransferPathGetsTheDefault) {
    file_lists f;
    f.lists[LIB].push_back(lib_bytes(make_lib("L")));
    file_dir d = make_dir_record(0, "GAMES");
    // The record is stored with both directory fields empty.
    f.lists[DIR].push_back(dir_bytes(d, "", ""));
    ASSERT_TRUE(read_bytes(file_file(f)));
    EXPECT_STREQ(file_cfg.dirs[0]->xfer_path, "T:\\DATA\\DIRS\\GAMES\\");

    skip_dir_checks = true;
    ASSERT_TRUE(write_file_cnf());
    file_lists back = f;
    // The filled-in transfer path is written back, while the data directory stays empty.
    back.lists[DIR][0] = dir_bytes(d, "", "T:\\DATA\\DIRS\\GAMES\\");
    EXPECT_EQ(read_host_file(cnf_path()), file_file(back));
}

TEST_F(FileCnf, MaxFilesIsCutTo2000) {
    // Reading cuts max_files to 2000: values up to 2000 are kept, and 2001, 5000 and 65535 all
    // read as 2000.
    const uint16_t stored[] = {0, 1999, 2000, 2001, 5000, 65535};
    const uint16_t read_as[] = {0, 1999, 2000, 2000, 2000, 2000};
    file_lists f;
    for (uint16_t v : stored) {
        file_dir d = make_dir_record(0, "D");
        d.max_files = v;
        f.lists[DIR].push_back(dir_bytes(d));
    }
    ASSERT_TRUE(read_bytes(file_file(f)));
    ASSERT_EQ(file_cfg.dirs.count, std::size(stored));
    for (size_t i = 0; i < std::size(stored); ++i) EXPECT_EQ(file_cfg.dirs[i]->max_files, read_as[i]) << i;
}

struct backslash_case {
    const char* name;
    const char* in_memory;
    const char* stored;
};

// in_memory is what the image holds, stored is what the file must hold after the writer corrects
// it.
class FileDirFields : public FileCnf, public ::testing::WithParamInterface<backslash_case> {};

TEST_P(FileDirFields, DirectoryFieldsGetTheirBackslash) {
    const backslash_case& c = GetParam();
    skip_dir_checks = true;
    add(file_cfg.libs, make_lib("L"));
    file_dir d = make_dir_record(0, "X");
    // The same value goes into the data directory, the transfer path and an alternate path, so all
    // three must get the same correction.
    set_field(d.data_dir, c.in_memory);
    set_field(d.xfer_path, c.in_memory);
    add(file_cfg.dirs, d);
    alt_path a{};
    set_field(a.path, c.in_memory);
    add(file_cfg.alt_paths, a);
    ASSERT_TRUE(write_file_cnf());
    file_lists f;
    f.lists[ALTPATH].push_back(alt_path_bytes(c.stored));
    f.lists[LIB].push_back(lib_bytes(make_lib("L")));
    f.lists[DIR].push_back(dir_bytes(d, c.stored, c.stored));
    EXPECT_EQ(read_host_file(cnf_path()), file_file(f));
}

// "T:\" plus 60 characters is 63, which fills the 64-byte field with its NUL and leaves no room
// for a backslash; the Full case therefore expects it stored unchanged.
const std::string full_path = "T:\\" + std::string(60, 'P');

INSTANTIATE_TEST_SUITE_P(
    Cases, FileDirFields,
    ::testing::Values(backslash_case{"Empty", "", ""},
                      backslash_case{"NoBackslash", "T:\\FILES", "T:\\FILES\\"},
                      backslash_case{"HasBackslash", "T:\\FILES\\", "T:\\FILES\\"},
                      backslash_case{"Drive", "C:", "C:\\"},
                      backslash_case{"Full", full_path.c_str(), full_path.c_str()}),
    [](const ::testing::TestParamInfo<backslash_case>& info) { return std::string(info.param.name); });

TEST_F(FileCnf, AlternatePathGetsItsBackslashOnReading) {
    file_lists f;
    // On reading, a backslash is added only to a path that lacks one; an empty path stays empty.
    f.lists[ALTPATH] = {alt_path_bytes("T:\\ALT"), alt_path_bytes(""), alt_path_bytes("T:\\B\\")};
    ASSERT_TRUE(read_bytes(file_file(f)));
    ASSERT_EQ(file_cfg.alt_paths.count, 3);
    EXPECT_STREQ(file_cfg.alt_paths[0]->path, "T:\\ALT\\");
    EXPECT_STREQ(file_cfg.alt_paths[1]->path, "");
    EXPECT_STREQ(file_cfg.alt_paths[2]->path, "T:\\B\\");
}

TEST_F(FileCnf, AlternatePathIsCopiedAsAll64Bytes) {
    skip_dir_checks = true;
    alt_path a{};
    // Bytes beyond the string are filled with 'Z' so the test can see that the writer copies all
    // 64 bytes and not just the string.
    memset(a.path, 'Z', sizeof a.path);
    memcpy(a.path, "T:\\ALT", 7);  // the bytes after the NUL stay 'Z'
    a.path[63] = '\0';
    add(file_cfg.alt_paths, a);
    ASSERT_TRUE(write_file_cnf());
    const bytes f = read_host_file(cnf_path());
    // 152 bytes of settings, six empty counts for the lists before the alternate paths, and their
    // own count: offset 166.
    const size_t at = FILE_SETTINGS_SIZE + 6 * 2 + 2;
    // The added backslash takes the place of the old NUL at index 6, the new NUL overwrites the
    // 'Z' at index 7, and the 'Z' at index 8 remains.
    EXPECT_EQ(std::string(f.begin() + at, f.begin() + at + 9), std::string("T:\\ALT\\\0Z", 9));
    EXPECT_EQ(f[at + 62], 'Z');
    // The last 'Z' and the final NUL set above are carried through unchanged.
    EXPECT_EQ(f[at + 63], 0);
}

// ---- Directories grouped by library ------------------------------------------

TEST_F(FileCnf, DirectoriesAreWrittenGroupedByLibrary) {
    skip_dir_checks = true;
    add(file_cfg.libs, make_lib("L0"));
    add(file_cfg.libs, make_lib("L1"));
    add(file_cfg.libs, make_lib("L2"));
    // List order: library 1, 0, 2, 1, 0, then a damaged index.
    const uint16_t libs[] = {1, 0, 2, 1, 0, 9};
    const char* codes[] = {"A", "B", "C", "D", "E", "BAD"};
    for (size_t i = 0; i < 6; ++i) add(file_cfg.dirs, make_dir_record(libs[i], codes[i]));
    ASSERT_TRUE(write_file_cnf());

    file_lists f;
    for (const char* l : {"L0", "L1", "L2"}) f.lists[LIB].push_back(lib_bytes(make_lib(l)));
    // Expected file order: library 0's B and E (indices 1 and 4), library 1's A and D (0 and 3),
    // library 2's C (2), then BAD, whose out-of-range library 9 sorts it last.
    for (size_t i : {1, 4, 0, 3, 2, 5}) f.lists[DIR].push_back(dir_bytes(*file_cfg.dirs[i]));
    EXPECT_EQ(read_host_file(cnf_path()), file_file(f));
    // Memory keeps its order; the next reading has the grouped one.
    EXPECT_STREQ(file_cfg.dirs[0]->code, "A");
    ASSERT_TRUE(read());
    std::string order;
    for (const file_dir* d : file_cfg.dirs) order += std::string(d->code) + " ";
    // The next reading returns the grouped order from the file.
    EXPECT_EQ(order, "B E A D C BAD ");
    EXPECT_EQ(file_cfg.dirs[5]->lib, 9);  // kept as it was
}

TEST_F(FileCnf, LibraryIndexOutOfRangeGivesNoRecord) {
    add(file_cfg.libs, make_lib("L"));
    add(file_cfg.dirs, make_dir_record(0, "A"));
    add(file_cfg.dirs, make_dir_record(1, "B"));
    // A valid index gives the library record; an index at or past libs.count gives null.
    EXPECT_EQ(dir_lib(file_cfg, *file_cfg.dirs[0]), file_cfg.libs[0]);
    EXPECT_EQ(dir_lib(file_cfg, *file_cfg.dirs[1]), nullptr);
}

TEST_F(FileCnf, DirectoryOrderWithoutLibraries) {
    add(file_cfg.dirs, make_dir_record(0, "A"));
    add(file_cfg.dirs, make_dir_record(3, "B"));
    // With no libraries every index is out of range, so list order is kept.
    EXPECT_EQ(dir_write_order(file_cfg), (std::vector<uint16_t>{0, 1}));
}

// ---- Short and damaged files -------------------------------------------------

TEST_F(FileCnf, ZeroLengthFileIsAnEmptyImage) {
    // A zero-length file gives an empty image and prints nothing.
    ASSERT_TRUE(read_bytes({}));
    EXPECT_EQ(file_cfg.min_free_disk_k, 0);
    EXPECT_EQ(file_cfg.protocols.count, 0);
    EXPECT_EQ(log().printed, "");
}

TEST_F(FileCnf, MissingFileReportsTheOpenError) {
    EXPECT_FALSE(read());
    EXPECT_EQ(log().printed, "\a\r\nError opening T:\\CTRL\\FILE.CNF for read.\r\n"
              "cannot open T:\\CTRL\\FILE.CNF: No such file or directory\r\n");
}

TEST_F(FileCnf, FileEndingAfterTheSecondOfFiveProtocols) {
    file_lists f;
    for (char k : {'A', 'B', 'C', 'D', 'E'}) f.lists[PROT].push_back(protocol_bytes(make_protocol(k, "P")));
    f.lists[LIB].push_back(lib_bytes(make_lib("L")));
    bytes data = file_file(f);
    // Cut after the settings, the five empty counts before the protocols, the protocol count and
    // two full protocols: 152 + 10 + 2 + 2 * 472 bytes.
    data.resize(FILE_SETTINGS_SIZE + 5 * 2 + 2 + 2 * XFER_PROTOCOL_FILE_SIZE);
    ASSERT_TRUE(read_bytes(data));
    // The count promises five protocols; a third record is kept for the position where the file
    // ends, zero-filled. Reading stops there, so every later list stays empty.
    ASSERT_EQ(file_cfg.protocols.count, 3);
    EXPECT_EQ(file_cfg.protocols[1]->mnemonic, 'B');
    EXPECT_EQ(file_cfg.protocols[2]->mnemonic, 0);
    EXPECT_EQ(file_cfg.alt_paths.count, 0);
    EXPECT_EQ(file_cfg.libs.count, 0);

    ASSERT_TRUE(write_file_cnf());
    file_lists back;
    // Writing back stores the two full protocols, one all-zero protocol and empty counts for all
    // other lists.
    back.lists[PROT] = {f.lists[PROT][0], f.lists[PROT][1], protocol_bytes(xfer_protocol{})};
    EXPECT_EQ(read_host_file(cnf_path()), file_file(back));
}

TEST_F(FileCnf, FileEndingInsideADirectory) {
    file_lists f;
    f.lists[DIR] = {dir_bytes(make_dir_record(0, "A")), dir_bytes(make_dir_record(0, "B"))};
    bytes data = file_file(f);
    // Cut 98 bytes into record B: its 78-byte head with library, names and code is complete, and
    // the file stops 20 bytes into its data directory.
    data.resize(data.size() - FILE_DIR_FILE_SIZE + 100 - 2);  // into B's data_dir
    ASSERT_TRUE(read_bytes(data));
    ASSERT_EQ(file_cfg.dirs.count, 2);
    EXPECT_STREQ(file_cfg.dirs[1]->code, "B");
    // The partly read directory gets the default transfer path.
    EXPECT_STREQ(file_cfg.dirs[1]->xfer_path, "T:\\DATA\\DIRS\\B\\");
    EXPECT_EQ(file_cfg.text_sections.count, 0);
}

// Each of the ten counts in turn is set to 0xFFFF in an otherwise empty file.
TEST_F(FileCnf, DamagedCountsCostOnlyWhatTheFileHolds) {
    const bytes empty = bytes(FILE_CNF_EMPTY_SIZE, 0);
    for (size_t list = 0; list < 10; ++list) {
        SCOPED_TRACE(list);
        bytes damaged = empty;
        const size_t at = FILE_SETTINGS_SIZE + 2 * list;
        damaged[at] = 0xFF;
        damaged[at + 1] = 0xFF;
        ASSERT_TRUE(read_bytes(damaged));
        // Bytes left after the damaged count. For the first list, for example, 172 - 152 - 2 = 18
        // remain, allowing at most one record.
        const size_t rest = damaged.size() - at - 2;
        size_t total = 0;
        for (size_t n : {file_cfg.extractables.count, file_cfg.compressables.count,
                         file_cfg.viewables.count, file_cfg.testables.count,
                         file_cfg.download_events.count, file_cfg.protocols.count,
                         file_cfg.alt_paths.count, file_cfg.libs.count, file_cfg.dirs.count,
                         file_cfg.text_sections.count})
            total += n;
        EXPECT_LE(total, rest / 80 + 1);  // no record is shorter than 80 bytes
        free_file_cfg();
    }
}

TEST_F(FileCnf, EveryTruncationReadsAndWritesBackStably) {
    file_config sample{};
    fill_sample(sample);
    const bytes full = file_file(sample_lists(sample));
    skip_dir_checks = true;
    // Prefixes of the file (every 7th length) are read, each image is read again, and the
    // second image equals the first.
    for (size_t length = 0; length <= full.size(); length += 7) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(read_bytes(bytes(full.begin(), full.begin() + length)));
        // A prefix can leave partly read records, so the rewritten image must still be at least
        // the empty file's size.
        const bytes once = file_cnf_image(file_cfg).bytes();
        EXPECT_GE(once.size(), FILE_CNF_EMPTY_SIZE);
        ASSERT_TRUE(read_bytes(once));
        ASSERT_EQ(file_cnf_image(file_cfg).bytes(), once);
    }
    free_lists(sample);
}

TEST_F(FileCnf, AllocationFailureIsReportedWithTheOffset) {
    file_config sample{};
    fill_sample(sample);
    write_host_file(cnf_path(), file_file(sample_lists(sample)));
    // Fails the n-th allocation for n = 1, 2, … until a read succeeds; each failed read must print
    // the offset and the allocation error.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        log().printed.clear();
        cnf_test_fail_nth_alloc(n);
        const bool ok = read();
        cnf_test_fail_nth_alloc(0);
        if (ok) break;
        EXPECT_NE(log().printed.find("ERROR: Offset "), std::string::npos);
        EXPECT_NE(log().printed.find(" in FILE.CNF"), std::string::npos);
        EXPECT_NE(log().printed.find("Error allocating "), std::string::npos);
        // Ends the loop if reading never succeeds.
        ASSERT_LT(n, 100);
    }
    // The final successful read holds both sample directories.
    EXPECT_EQ(file_cfg.dirs.count, 2);
    free_lists(sample);
}

// ---- Directories made on writing ---------------------------------------------

TEST_F(FileCnf, DirectoriesAreCreatedOnWriting) {
    add(file_cfg.libs, make_lib("L"));
    file_dir checked = make_dir_record(0, "CHK");
    // With DIR_CHECK_EXISTS the writer creates this record's data directory and transfer path; the
    // unchecked record's transfer path NOXFER is not made.
    checked.flags |= DIR_CHECK_EXISTS;
    set_field(checked.data_dir, "T:\\DBASE");
    set_field(checked.xfer_path, "T:\\XFER");
    add(file_cfg.dirs, checked);
    file_dir unchecked = make_dir_record(0, "UNCHK");
    set_field(unchecked.xfer_path, "T:\\NOXFER\\");
    add(file_cfg.dirs, unchecked);
    file_dir root = make_dir_record(0, "ROOT");
    root.flags |= DIR_CHECK_EXISTS;
    set_field(root.xfer_path, "C:\\");  // a drive root: nothing is made (C: is not mapped)
    add(file_cfg.dirs, root);
    add(file_cfg.text_sections, make_section("BULLS"));
    // The BULLS section directory is expected inside DATA/TEXT, which is created here beforehand.
    fs::create_directories(host("DATA/TEXT"));
    ASSERT_TRUE(write_file_cnf());

    EXPECT_TRUE(fs::is_directory(host("DBASE")));
    EXPECT_TRUE(fs::is_directory(host("XFER")));
    EXPECT_FALSE(exists("NOXFER"));
    EXPECT_TRUE(fs::is_directory(host("DATA/TEXT/BULLS")));
    EXPECT_TRUE(log().messages.empty()) << log().messages[0];
    EXPECT_TRUE(log().errors.empty());
}

TEST_F(FileCnf, NoDirectoriesWithSkipDirChecks) {
    skip_dir_checks = true;
    add(file_cfg.libs, make_lib("L"));
    file_dir checked = make_dir_record(0, "CHK");
    checked.flags |= DIR_CHECK_EXISTS;
    set_field(checked.data_dir, "T:\\DBASE");
    set_field(checked.xfer_path, "T:\\XFER");
    add(file_cfg.dirs, checked);
    add(file_cfg.text_sections, make_section("BULLS"));
    fs::create_directories(host("DATA/TEXT"));
    ASSERT_TRUE(write_file_cnf());
    EXPECT_FALSE(exists("DBASE"));
    EXPECT_FALSE(exists("XFER"));
    EXPECT_FALSE(exists("DATA/TEXT/BULLS"));
}

// ---- Saving ---------------------------------------------------------------

TEST_F(FileCnf, BackupHoldsTheFileFromBeforeEachSave) {
    file_cfg.leech_pct = 1;
    ASSERT_TRUE(write_file_cnf());
    // The first save has no earlier file to back up.
    EXPECT_FALSE(fs::exists(cnb_path()));
    const bytes first = read_host_file(cnf_path());
    file_cfg.leech_pct = 2;
    ASSERT_TRUE(write_file_cnf());
    EXPECT_EQ(read_host_file(cnb_path()), first);
}

TEST_F(FileCnf, FailedWriteLeavesThePreviousFiles) {
    for (void (*hook)(int) : {dos_test_fail_nth_write, dos_test_fail_nth_close}) {
        // Clears the files and NEWDIR so that each hook starts from the same two saves.
        fs::remove(cnf_path());
        fs::remove(cnb_path());
        fs::remove_all(host("NEWDIR"));
        free_file_cfg();
        file_cfg = file_config{};
        file_cfg.leech_pct = 1;
        ASSERT_TRUE(write_file_cnf());
        file_cfg.leech_pct = 2;
        ASSERT_TRUE(write_file_cnf());
        const bytes old_cnf = read_host_file(cnf_path());
        const bytes old_cnb = read_host_file(cnb_path());

        add(file_cfg.libs, make_lib("L"));
        for (int i = 0; i < 12; ++i) {
            file_dir d = make_dir_record(0, ("D" + std::to_string(i)).c_str());
            // Every directory names NEWDIR as its data directory; the checks below require it to
            // appear only after the save succeeds.
            set_field(d.data_dir, "T:\\NEWDIR");
            add(file_cfg.dirs, d);
        }
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE(n);
            log().errors.clear();
            hook(n);
            const bool ok = write_file_cnf();
            hook(0);
            if (ok) break;
            ASSERT_EQ(log().errors.size(), 1u);
            EXPECT_EQ(log().errors[0].module, "BCONMISC");
            EXPECT_EQ(log().errors[0].access, 770ul);
            EXPECT_EQ(read_host_file(cnf_path()), old_cnf);
            EXPECT_EQ(read_host_file(cnb_path()), old_cnb);
            // A failed save makes no directory either.
            EXPECT_FALSE(exists("NEWDIR"));
            // CTRL holds only FILE.CNF and FILE.CNB, so no temporary file is left after a failure.
            EXPECT_EQ(std::distance(fs::directory_iterator(host("CTRL")), fs::directory_iterator()), 2);
            ASSERT_LT(n, 50);
        }
        if (hook == dos_test_fail_nth_write) {
            // The whole file goes to the disk in one large write.
            EXPECT_EQ(n, 2);
        }
        // The successful save moves the file from before it into the backup.
        EXPECT_EQ(read_host_file(cnb_path()), old_cnf);
        // The empty 172 bytes, plus one 194-byte library, plus twelve directory records.
        EXPECT_EQ(read_host_file(cnf_path()).size(),
                  FILE_CNF_EMPTY_SIZE + FILE_LIB_FILE_SIZE + 12 * FILE_DIR_FILE_SIZE);
        EXPECT_TRUE(fs::is_directory(host("NEWDIR")));
    }
}

}  // namespace
