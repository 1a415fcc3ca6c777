// SPDX-License-Identifier: MIT
// The shared routines: path helpers, addresses, flag and day sets, the
// string rule, the field reader's short-read and end-of-file rules, counted
// lists, opening with sharing and retries, and the safe save.
#include <filesystem>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "cnf/tests/test_messages.h"
#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "cnf/tests/cnf_test_util.h"

// add_backslash returns the new length in both its buffer and std::string forms. An empty path
// stays empty, while a bare drive "C:" does get a backslash.
TEST(AddBackslash, Cases) {
    struct row {
        const char* in;
        const char* out;
        size_t length;
    } rows[] = {
        {"C:", "C:\\", 2},
        {"C:\\BBS\\", "C:\\BBS\\", 7},
        {"", "", 0},
        {"..\\NODE1", "..\\NODE1\\", 8},
    };
    for (const row& r : rows) {
        char buf[64];
        std::strcpy(buf, r.in);
        EXPECT_EQ(add_backslash(buf, sizeof buf), r.length) << r.in;
        EXPECT_STREQ(buf, r.out) << r.in;
        std::string s = r.in;
        EXPECT_EQ(add_backslash(s), r.length);
        EXPECT_EQ(s, r.out);
    }
}

// The field holds 7 characters and its terminator, leaving no byte for a backslash. The text is
// unchanged, the returned length is 7, and the byte after the field is untouched.
TEST(AddBackslash, NeverWritesPastTheField) {
    struct {
        char field[8] = "ABCDEFG";  // 7 characters: no room for another
        char next = 'x';
    } record;
    EXPECT_EQ(add_backslash(record.field, sizeof record.field), 7u);
    EXPECT_STREQ(record.field, "ABCDEFG");
    EXPECT_EQ(record.next, 'x');
}

// Parts missing from the text come from the system address 1:234/5. "6" takes zone 1 and net 234,
// and ".7" leaves node 0. A zone of 0 takes the system zone, and spaces before numbers are
// skipped. Numbers wrap to 16 bits: -1 gives 65535, and 70000 gives 70000 - 65536 = 4464.
TEST(FidoAddress, ParseWithSystemAddress) {
    const fido_address system{1, 234, 5, 0};
    struct row {
        const char* text;
        fido_address want;
    } rows[] = {
        {"2:345/6.7", {2, 345, 6, 7}},
        {"345/6", {1, 345, 6, 0}},
        {"6", {1, 234, 6, 0}},
        {".7", {1, 234, 0, 7}},
        {"0:1/2", {1, 1, 2, 0}},
        {"  3:  4/ 5", {3, 4, 5, 0}},
        {"", {1, 234, 0, 0}},
        {"-1:2/3", {65535, 2, 3, 0}},
        {"70000:1/1", {4464, 1, 1, 0}},
    };
    for (const row& r : rows) {
        fido_address got = fido_address_parse(r.text, &system);
        EXPECT_EQ(got.zone, r.want.zone) << r.text;
        EXPECT_EQ(got.net, r.want.net) << r.text;
        EXPECT_EQ(got.node, r.want.node) << r.text;
        EXPECT_EQ(got.point, r.want.point) << r.text;
    }
}

// With no system address, the zone and net default to 1.
TEST(FidoAddress, ParseWithoutSystemAddressDefaultsToOne) {
    fido_address got = fido_address_parse("7", nullptr);
    EXPECT_EQ(got.zone, 1);
    EXPECT_EQ(got.net, 1);
    EXPECT_EQ(got.node, 7);
    EXPECT_EQ(got.point, 0);
}

// The point is shown only when it is non-zero. The widest text is 23 characters.
TEST(FidoAddress, Text) {
    EXPECT_STREQ(fido_address_text({1, 234, 5, 0}), "1:234/5");
    EXPECT_STREQ(fido_address_text({2, 345, 6, 7}), "2:345/6.7");
    EXPECT_STREQ(fido_address_text({65535, 65535, 65535, 65535}), "65535:65535/65535.65535");
}

// Letters A to Z set bits 0 to 25 in either case, other characters set nothing, and the text is
// upper-cased in place. "a1Bz" therefore gives bits 0, 1 and 25.
TEST(Flags, FromStringUppercasesAndSetsLetters) {
    char text[] = "a1Bz";
    EXPECT_EQ(flags_from_string(text), (1u << 0) | (1u << 1) | (1u << 25));
    EXPECT_STREQ(text, "A1BZ");
}

// Each letter has its own column, with a space where the bit is clear. 0x5 sets bits 0 and 2,
// giving "A C" and 23 spaces. buf holds the 26 columns and the terminator.
TEST(Flags, ToStringOneColumnPerLetter) {
    char buf[27];
    EXPECT_EQ(std::string(flags_to_string(0x5, buf)), "A C" + std::string(23, ' '));
    EXPECT_EQ(std::string(flags_to_string(0, buf)), std::string(26, ' '));
    EXPECT_EQ(std::string(flags_to_string(0xFFFFFFFF, buf)), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// Each day takes four columns, from Sunday at bit 0 to Saturday at bit 6. 0x41 is Sunday and
// Saturday with five blank days between. 0x80 lies beyond Saturday, so all 28 columns are blank.
TEST(Days, Text) {
    std::string both = days_text(0x41);
    EXPECT_EQ(both, "Sun " + std::string(5 * 4, ' ') + "Sat ");
    EXPECT_EQ(both.size(), 28u);
    EXPECT_EQ(std::string(days_text(0x7F)), "Sun Mon Tue Wed Thu Fri Sat ");
    EXPECT_EQ(std::string(days_text(0x80)), std::string(28, ' '));
}

// The expected bytes come from byte_builder's str, which the other tests use to build their files,
// so the writer and byte_builder must agree.
TEST(StringRule, WriterCutsAndPads) {
    cnf_image w;
    w.str("ABCDEFGH", 9);  // N-1 characters and one NUL
    w.str("", 4);          // an empty string is N NULs
    char full[5] = {'V', 'W', 'X', 'Y', 'Z'};  // no terminator: cut at N
    w.str(full, 5);
    bytes want = byte_builder{}.str("ABCDEFGH", 9).fill(4, 0).str("VWXYZ", 5).out;
    EXPECT_EQ(w.bytes(), want);
}

// list_insert shifts later records up and list_remove shifts them down, so the values stay in
// order. An index past the end (5 with four records) returns null. list_free leaves count 0 and
// items null.
TEST(CountedList, InsertRemoveKeepOrder) {
    struct rec {
        int v;
    };
    counted_list<rec> list;
    list_append(list)->v = 1;
    list_append(list)->v = 3;
    list_insert(list, 1)->v = 2;
    list_insert(list, 0)->v = 0;
    ASSERT_EQ(list.count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list[i]->v, i);
    list_remove(list, 1);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list[0]->v, 0);
    EXPECT_EQ(list[1]->v, 2);
    EXPECT_EQ(list[2]->v, 3);
    EXPECT_EQ(list_insert(list, 5), nullptr);  // beyond the end
    list_free(list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.items, nullptr);
}

class ReaderRules : public cnf_fixture {};

// A list of 4-byte records: a number and a str 2.
struct small_rec {
    uint16_t number;
    char text[2];
};

// The file has three bytes. The first u16 is whole; the second gets only 0x56 and reads as 0x0056,
// and that short read sets at_eof. Later fields read as zero, and the offset still grows by every
// width: 2 + 2 + 4 + 4 = 12.
TEST_F(ReaderRules, ShortReadZeroFillsAndOffsetGrows) {
    write_file("T.CNF", byte_builder{}.u16(0x1234).u8(0x56).out);  // 3 bytes
    cnf_reader r(test_reader_messages, dir(), "T.CNF");
    ASSERT_TRUE(r.open());
    uint16_t a = 0xFFFF, b = 0xFFFF;
    uint32_t c = 0xFFFFFFFF;
    char s[4] = {'x', 'x', 'x', 'x'};
    r.u16(a);
    EXPECT_FALSE(r.at_eof());
    r.u16(b);  // one byte delivered
    EXPECT_TRUE(r.at_eof());
    r.u32(c);  // nothing delivered
    r.str(s, 4);
    EXPECT_EQ(a, 0x1234);
    EXPECT_EQ(b, 0x0056);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(std::memcmp(s, "\0\0\0\0", 4), 0);
    EXPECT_EQ(r.offset(), 12u);
    r.close();
}

TEST_F(ReaderRules, EndOfFileOnlyAfterAShortRead) {
    // A count of 5 but exactly two records: the third is begun (all zero),
    // the later list is empty.
    write_file("T.CNF", byte_builder{}.u16(5).u16(1).str("A", 2).u16(2).str("B", 2).out);
    cnf_reader r(test_reader_messages, dir(), "T.CNF");
    ASSERT_TRUE(r.open());
    counted_list<small_rec> first, second;
    auto read_rec = [&](small_rec& rec) {
        r.u16(rec.number);
        r.str(rec.text, 2);
    };
    // The file is 10 bytes. The count and two records are read exactly, so the third record starts
    // without a short read and is kept all zero. Its short read marks the end, so the second
    // list's count is empty: count 0, items null.
    ASSERT_TRUE(r.list(first, read_rec));
    ASSERT_TRUE(r.list(second, read_rec));
    r.close();
    ASSERT_EQ(first.count, 3);
    EXPECT_EQ(first[0]->number, 1);
    EXPECT_EQ(first[1]->number, 2);
    EXPECT_EQ(first[2]->number, 0);
    EXPECT_EQ(first[2]->text[0], 0);
    EXPECT_EQ(second.count, 0);
    EXPECT_EQ(second.items, nullptr);
    list_free(first);
}

// A string filling its whole field keeps only 3 of "ABCD" so that it ends in a NUL. All 4 bytes
// are still consumed, so the next byte reads correctly as 7.
TEST_F(ReaderRules, StringsFillingTheWholeFieldAreTerminated) {
    write_file("T.CNF", byte_builder{}.str("ABCD", 4).u8(7).out);
    cnf_reader r(test_reader_messages, dir(), "T.CNF");
    ASSERT_TRUE(r.open());
    char s[4];
    uint8_t after = 0;
    r.str(s, 4);
    r.u8(after);
    r.close();
    EXPECT_STREQ(s, "ABC");
    EXPECT_EQ(after, 7);
}

TEST_F(ReaderRules, HugeCountCostsOnlyWhatTheFileHolds) {
    // The count claims 65535 records, but the list stops where the file does.
    write_file("T.CNF", byte_builder{}.u16(65535).u16(9).str("Z", 2).out);
    cnf_reader r(test_reader_messages, dir(), "T.CNF");
    ASSERT_TRUE(r.open());
    counted_list<small_rec> list;
    ASSERT_TRUE(r.list(list, [&](small_rec& rec) {
        r.u16(rec.number);
        r.str(rec.text, 2);
    }));
    r.close();
    EXPECT_EQ(list.count, 2);  // the record and the zero one after it
    list_free(list);
}

// The third allocation is the second record. It fails after the count (2 bytes) and the first
// record (4 bytes) were read, so the report names offset 6 and the record's size,
// sizeof(small_rec).
TEST_F(ReaderRules, AllocationFailureReportsOffsetAndSize) {
    write_file("T.CNF", byte_builder{}.u16(3).u16(1).str("A", 2).u16(2).str("B", 2).out);
    cnf_reader r(test_reader_messages, dir(), "T.CNF");
    ASSERT_TRUE(r.open());
    counted_list<small_rec> list;
    cnf_test_fail_nth_alloc(3);  // the pointer array, the first record, then the second
    EXPECT_FALSE(r.list(list, [&](small_rec& rec) {
        r.u16(rec.number);
        r.str(rec.text, 2);
    }));
    r.close();
    EXPECT_EQ(reports().printed,
              "\a\r\nERROR: Offset 6 in T.CNF\r\n\r\n"
              "\a\r\nError allocating " +
                  std::to_string(sizeof(small_rec)) + " bytes of memory\r\n");
    list_free(list);
}

TEST_F(ReaderRules, MissingFileReportsOpenError) {
    cnf_reader r(test_reader_messages, dir(), "NONE.CNF");
    EXPECT_FALSE(r.open());
    EXPECT_EQ(reports().printed, "\a\r\nError opening " + shown(dir() + "NONE.CNF") + " for read.\r\n"
              "cannot open " + shown(dir() + "NONE.CNF") + ": No such file or directory\r\n");
}

TEST_F(ReaderRules, TakesNoMoreThanTheFileHeldWhenOpened) {
    // Bytes that appear after the open (a file that keeps growing) are not
    // read: what a reader builds is bounded by the file's size.
    write_file("T.CNF", byte_builder{}.u32(0x11223344).out);
    cnf_reader r(test_reader_messages, dir(), "T.CNF");
    ASSERT_TRUE(r.open());
    {
        std::ofstream more(host("T.CNF"), std::ios::binary | std::ios::app);
        more << std::string(100000, 'x');
    }
    uint32_t first = 0, second = 1;
    r.u32(first);
    r.u32(second);
    EXPECT_EQ(first, 0x11223344u);
    EXPECT_EQ(second, 0u);
    EXPECT_TRUE(r.at_eof());
    r.close();
}

// ---- Temporary files left by a killed save ----------------------------------

class StaleTemporaries : public cnf_fixture {
protected:
    // T.CNF.$$$ is a temporary of the kind a killed save leaves behind. T.CNB.$CB is a hard link
    // to OLD, so its contents match neither T.CNF nor a backup.
    void SetUp() override {
        cnf_fixture::SetUp();
        write_file("T.CNF", {1, 2, 3, 4});
        write_file("T.CNF.$$$", {9});
        write_file("OLD", {5, 6});
        ASSERT_EQ(::link(host("OLD").c_str(), host("T.CNB.$CB").c_str()), 0);
    }
    // Reads the four bytes back as a little-endian number, 0x04030201, so each test also checks
    // that T.CNF is intact.
    void read_once() {
        cnf_reader r(test_reader_messages, dir(), "T.CNF");
        ASSERT_TRUE(r.open());
        uint32_t value = 0;
        r.u32(value);
        EXPECT_EQ(value, 0x04030201u);
        r.close();
    }
};

// Reading removes both temporaries. Removing the second name leaves OLD and its bytes in place.
TEST_F(StaleTemporaries, ReadingRemovesThem) {
    read_once();
    EXPECT_FALSE(exists("T.CNF.$$$"));
    EXPECT_FALSE(exists("T.CNB.$CB"));
    EXPECT_EQ(read_file("T.CNF"), (bytes{1, 2, 3, 4}));
    EXPECT_EQ(read_file("OLD"), (bytes{5, 6}));
    EXPECT_EQ(reports().printed, "");
}

TEST_F(StaleTemporaries, StayWhileAnotherProgramHasTheFileOpen) {
    // Another reader: the file cannot be held exclusively, so a save might
    // be about to start; nothing is removed now.
    file_holder holder(path("T.CNF"), DOS_O_RDONLY, DOS_SH_DENY_WRITE, -1);
    read_once();
    EXPECT_TRUE(exists("T.CNF.$$$"));
    EXPECT_TRUE(exists("T.CNB.$CB"));
}

TEST_F(StaleTemporaries, SecondNameThatProvesNothingIsMovedAsideNeverUsedNeverDeleted) {
    // "T.CNB.$CB" holds neither the file nor its backup: the writer never
    // leaves such a one (it renames it into place before it touches the
    // file), so it may be anybody's. It does not become the backup, and it
    // is kept under a name that says so.
    read_once();
    EXPECT_FALSE(exists("T.CNB.$CB"));
    EXPECT_FALSE(exists("T.CNB"));
    EXPECT_EQ(read_file("T.CNF"), (bytes{1, 2, 3, 4}));
    bool kept = false;
    // The kept name has a suffix after the dash; rfind at position 0 tests only the prefix.
    for (const auto& e : std::filesystem::directory_iterator(host("")))
        if (e.path().filename().string().rfind("T.CNB.$CB.rejected-", 0) == 0) kept = true;
    EXPECT_TRUE(kept);
    EXPECT_EQ(read_file("OLD"), (bytes{5, 6}));
}

TEST_F(StaleTemporaries, SecondNameOfTheCurrentFileGoes) {
    write_file("T.CNB", {7});
    ASSERT_EQ(dos_delete(path("T.CNB.$CB")), 0);
    ASSERT_EQ(::link(host("T.CNF").c_str(), host("T.CNB.$CB").c_str()), 0);
    read_once();
    EXPECT_FALSE(exists("T.CNB.$CB"));
    EXPECT_EQ(read_file("T.CNB"), (bytes{7}));
    EXPECT_EQ(read_file("T.CNF"), (bytes{1, 2, 3, 4}));
}

// Without stale temporaries, reading leaves every file in place.
TEST_F(StaleTemporaries, NothingHappensWithoutThem) {
    ASSERT_EQ(dos_delete(path("T.CNF.$$$")), 0);
    ASSERT_EQ(dos_delete(path("T.CNB.$CB")), 0);
    read_once();
    EXPECT_TRUE(exists("T.CNF"));
    EXPECT_TRUE(exists("OLD"));
}

// read_str_field's width leaves out the terminator, so width 2 reads 3 bytes. The first call takes
// the whole file, "HI" and its NUL. The second finds nothing but still zeroes all 3 bytes of b.
// The offset grows by 3 each time: 10 + 3 + 3 = 16.
TEST_F(ReaderRules, ReadStrFieldAddsWidthEvenAtEnd) {
    write_file("T.CNF", byte_builder{}.str("HI", 3).out);
    int handle = -1;
    auto stream = nopen_stream(&handle, path("T.CNF"), DOS_O_RDONLY);
    ASSERT_TRUE(stream);
    EXPECT_GE(handle, 0);
    uint32_t offset = 10;
    char a[3], b[3] = {'x', 'x', 'x'};
    read_str_field(offset, a, 2, *stream);
    read_str_field(offset, b, 2, *stream);
    EXPECT_STREQ(a, "HI");
    EXPECT_EQ(std::memcmp(b, "\0\0\0", 3), 0);
    EXPECT_EQ(offset, 16u);
}

class Paths : public cnf_fixture {};

// Names match in any letter case. A name starting with a dot counts as hidden and, like a
// directory or a missing name, is not reported as a file.
TEST_F(Paths, FileExistsOnlyForNormalFiles) {
    write_file("PLAIN.TXT", {1});
    write_file(".HIDDEN", {1});
    ASSERT_EQ(dos_mkdir(path("SUB")), 0);
    EXPECT_TRUE(file_exists(path("PLAIN.TXT")));
    EXPECT_TRUE(file_exists(path("plain.txt")));
    EXPECT_FALSE(file_exists(path(".HIDDEN")));
    EXPECT_FALSE(file_exists(path("SUB")));
    EXPECT_FALSE(file_exists(path("MISSING")));
}

// A trailing backslash is allowed. An existing directory, a file of the same name and an empty
// path are passed over silently. A missing parent is not made, so that call fails with one message
// naming the path without its backslash.
TEST_F(Paths, MakeDir) {
    make_dir(path("DATA\\"));
    EXPECT_TRUE(is_dir("DATA"));
    make_dir(path("DATA"));  // exists: nothing happens
    write_file("AFILE", {1});
    make_dir(path("AFILE\\"));  // a file of that name: nothing happens
    EXPECT_TRUE(reports().messages.empty());
    make_dir("");  // empty: nothing
    make_dir(path("NOPE\\DEEP\\"));  // only the last component is made
    ASSERT_EQ(reports().messages.size(), 1u);
    EXPECT_EQ(reports().messages[0], "Failed to create " + shown(path("NOPE\\DEEP")));
}

TEST_F(Paths, MakeDirsSearchesEachParentOnceAndMakesWhatIsMissing) {
    ASSERT_EQ(dos_mkdir(path("Games")), 0);
    write_file("AFILE", {1});
    write_file(".HIDDEN", {1});
    make_dirs({path("GAMES\\"), path("NEW\\"), "", path("afile"), path("New"), path("NEW\\SUB"),
               path("NOPE\\DEEP\\"), path(".HIDDEN")});
    EXPECT_TRUE(is_dir("Games")) << "found in another letter case";
    EXPECT_FALSE(is_dir("GAMES")) << "no second directory in upper case";
    EXPECT_TRUE(is_dir("NEW"));
    EXPECT_TRUE(is_dir("NEW/SUB")) << "a parent made earlier in the same call";
    ASSERT_EQ(reports().messages.size(), 2u);
    EXPECT_EQ(reports().messages[0], "Failed to create " + shown(path("NOPE\\DEEP")));
    EXPECT_EQ(reports().messages[1], "Failed to create " + shown(path(".HIDDEN"))) << "as make_dir: a hidden name is in the way";
}

TEST_F(Paths, MakeDirsNamesAnUnmappedDrive) {
    make_dirs({"Q:\\FILES\\GAMES\\", "Q:\\"});
    ASSERT_EQ(reports().messages.size(), 1u);
    EXPECT_EQ(reports().messages[0], "Failed to create Q:\\FILES\\GAMES: drive Q: is not mapped");
}

class Sharing : public cnf_fixture {};

// A reader opens with deny-write sharing, so a second reader gets in but a writer is refused. Once
// nopen gives up, it prints "NOPEN: ACCESS DENIED" between bells. After both readers close, the
// writer opens.
TEST_F(Sharing, ReadersShareWritersExclude) {
    write_file("S.CNF", {1, 2, 3});
    int reader1 = nopen(path("S.CNF"), DOS_O_RDONLY);
    ASSERT_GE(reader1, 0);
    int reader2 = nopen(path("S.CNF"), DOS_O_RDONLY);
    EXPECT_GE(reader2, 0);  // deny-write lets other readers in
    dos_close(reader2);
    EXPECT_EQ(nopen(path("S.CNF"), DOS_O_RDWR), -1);  // but no writer
    EXPECT_EQ(reports().printed, "\a\r\nNOPEN: ACCESS DENIED\r\n\a");
    dos_close(reader1);
    int writer = nopen(path("S.CNF"), DOS_O_RDWR);
    EXPECT_GE(writer, 0);
    dos_close(writer);
}

// A missing file is no sharing conflict. nopen fails with DOS_ERR_FILE_NOT_FOUND and prints
// nothing.
TEST_F(Sharing, OtherErrorsAreNotRetried) {
    EXPECT_EQ(nopen(path("MISSING.CNF"), DOS_O_RDONLY), -1);
    EXPECT_EQ(dos_last_error(), DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(reports().printed, "");
}

TEST_F(Sharing, RetriesBridgeAShortCollision) {
    write_file("S.CNF", {1, 2, 3});
    // Another program holds the file exclusively for a fifth of a second.
    file_holder holder(path("S.CNF"), DOS_O_RDWR, DOS_SH_DENY_ALL, 200);
    // nopen keeps retrying while the file is held, so the open succeeds once the holder lets go,
    // and nothing is printed.
    int handle = nopen(path("S.CNF"), DOS_O_RDONLY);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(reports().printed, "");
    dos_close(handle);
}

// The second open has no DOS_O_CREAT and succeeds because the file already exists. Both writes
// land at the end, so a read asking for 8 bytes gets 5 and reaches end of file.
TEST(StreamModes, AppendWritesAtTheEnd) {
    char pattern[] = "/tmp/cnfXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string file = std::string(pattern) + "/A.TXT";
    {
        int h = -1;
        auto s = nopen_stream(&h, file, DOS_O_WRONLY | DOS_O_CREAT | DOS_O_APPEND);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->write("abc", 3));
        EXPECT_TRUE(s->close());
    }
    {
        int h = -1;
        auto s = nopen_stream(&h, file, DOS_O_WRONLY | DOS_O_APPEND);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->write("de", 2));
        EXPECT_TRUE(s->close());
    }
    int h = -1;
    auto s = nopen_stream(&h, file, DOS_O_RDONLY);
    ASSERT_TRUE(s);
    char buf[8] = {};
    EXPECT_EQ(s->read(buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_TRUE(s->eof());
    s->close();
    dos_delete(file);
    dos_rmdir(pattern);
}

class SafeSave : public cnf_fixture {};

// The first save has no previous file, so it makes no backup. Each later save moves the previous
// contents to T.CNB. The listing shows that no temporary names are left behind.
TEST_F(SafeSave, FirstSaveMakesNoBackupSecondKeepsThePrevious) {
    cnf_image one, two, three;
    one.str("one", 8);
    two.str("two", 8);
    three.str("three", 8);
    ASSERT_TRUE(cnf_save_file(dir(), "T.CNF", "T.CNB", one, 1));
    EXPECT_EQ(read_file("T.CNF"), one.bytes());
    EXPECT_FALSE(exists("T.CNB"));
    ASSERT_TRUE(cnf_save_file(dir(), "T.CNF", "T.CNB", two, 1));
    EXPECT_EQ(read_file("T.CNB"), one.bytes());
    ASSERT_TRUE(cnf_save_file(dir(), "T.CNF", "T.CNB", three, 1));
    EXPECT_EQ(read_file("T.CNF"), three.bytes());
    EXPECT_EQ(read_file("T.CNB"), two.bytes());
    EXPECT_EQ(list_dir(), (std::vector<std::string>{"T.CNB", "T.CNF"}));
    EXPECT_TRUE(reports().errors.empty());
}

// With a missing directory the failure is reported as opening the file. The report carries the
// line the caller passed (42) and the full path of the file.
TEST_F(SafeSave, UnwritableDirectoryIsReportedAsOpening) {
    cnf_image image;
    image.str("x", 4);
    EXPECT_FALSE(cnf_save_file(dir() + "NOSUCH/", "T.CNF", "T.CNB", image, 42));
    ASSERT_EQ(reports().errors.size(), 1u);
    const auto& e = reports().errors[0];
    EXPECT_EQ(e.module, "BCONMISC");
    EXPECT_EQ(e.line, 42);
    EXPECT_EQ(e.action, "opening");
    EXPECT_EQ(e.object, dir() + "NOSUCH/T.CNF");
    EXPECT_EQ(e.access, 770u);
}

// ---- Permission refusals and the control directory -------------------------------

namespace {

// The uid and gid the child process takes on, while the fixture's files stay owned by root.
constexpr uid_t OTHER_USER = 4000;

// Runs check in a child process that has become user and group 4000 with no
// supplementary groups, as a sysop who is not the files' owner; returns
// what the check found wrong ("" when nothing).
std::string as_other_user(const std::function<std::string()>& check) {
    int fds[2];
    if (pipe(fds) != 0) return "cannot make a pipe";
    const pid_t pid = fork();
    if (pid < 0) return "cannot fork";
    if (pid == 0) {
        close(fds[0]);
        std::string failure;
        if (setgroups(0, nullptr) != 0 || setresgid(OTHER_USER, OTHER_USER, OTHER_USER) != 0 ||
            setresuid(OTHER_USER, OTHER_USER, OTHER_USER) != 0)
            failure = "cannot become user 4000";
        else
            failure = check();
        ssize_t ignored = write(fds[1], failure.data(), failure.size());
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

// Returns an empty string on a match, else one line naming the value. A check can therefore append
// its findings and passes only when nothing was added.
std::string expect_equal(const std::string& what, const std::string& got, const std::string& want) {
    return got == want ? std::string() : what + ": got \"" + got + "\", want \"" + want + "\"\n";
}

}  // namespace

class PermissionRefusal : public cnf_fixture {
protected:
    // Changing user requires root, so these tests are skipped otherwise. Mode 0755 lets user 4000
    // search the fixture directory.
    void SetUp() override {
        cnf_fixture::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "needs root to run a check as another user";
        chmod(host_dir_.c_str(), 0755);  // the other user may search the fixture
    }
};

// The file belongs to root with mode 0600, so uid 4000 is refused with access denied. This is not
// taken as the file being held by another program, so nopen does not retry and prints nothing. The
// reason text names the owner, the mode and the uid.
TEST_F(PermissionRefusal, ReadIsNotRetriedAndNamesOwnerAndMode) {
    write_file("S.CNF", {1, 2, 3});
    chmod(host("S.CNF").c_str(), 0600);
    const std::string want = "Permission denied: " + shown(path("S.CNF")) + " (owner root, mode 0600; you are uid 4000)";
    EXPECT_EQ(as_other_user([&] {
                  std::string failure;
                  if (nopen(path("S.CNF"), DOS_O_RDONLY) != -1) failure += "opened\n";
                  if (dos_last_error() != DOS_ERR_ACCESS_DENIED) failure += "not access denied\n";
                  if (dos_last_error_held()) failure += "taken as held by another program\n";
                  failure += expect_equal("reason", dos_last_error_text(), want);
                  // No retry loop ran: it ends with this line.
                  failure += expect_equal("printed", reports().printed, "");
                  return failure;
              }),
              "");
}

// Mode 0644 lets user 4000 read the file but not write it. The save fails with one error box for
// opening, and afterwards the file still holds its old three bytes.
TEST_F(PermissionRefusal, SaveOfAFileThatMayNotBeWrittenIsReportedAtOnce) {
    write_file("T.CNF", {1, 2, 3});
    chmod(host("T.CNF").c_str(), 0644);
    cnf_image image;
    image.str("x", 4);
    EXPECT_EQ(as_other_user([&] {
                  std::string failure;
                  if (cnf_save_file(dir(), "T.CNF", "T.CNB", image, 7)) failure += "saved\n";
                  failure += expect_equal("printed", reports().printed, "");
                  if (reports().errors.size() != 1 || reports().errors[0].action != "opening")
                      failure += "not one error box for opening\n";
                  failure += expect_equal("reason", dos_last_error_text(),
                                          "Permission denied: " + shown(path("T.CNF")) +
                                              " (owner root, mode 0644; you are uid 4000)");
                  return failure;
              }),
              "");
    EXPECT_EQ(read_file("T.CNF"), (bytes{1, 2, 3}));
}

// CTRL has mode 0700, so user 4000 cannot search it and the problem names the host path with owner
// and mode. The fixture directory itself can be searched but holds no MAIN.CNF, so it gets the
// wording with the example.
TEST_F(PermissionRefusal, ControlDirectoryThatMayNotBeSearchedIsNamed) {
    ASSERT_EQ(mkdir(host("CTRL").c_str(), 0700), 0);
    write_file("CTRL\\MAIN.CNF", {0});
    write_file("OPEN.CNF", {0});
    chmod(host("OPEN.CNF").c_str(), 0600);
    EXPECT_EQ(as_other_user([&] {
                  std::string failure;
                  failure += expect_equal("searching", ctrl_dir_problem(path("CTRL\\"), "CTRL", "bcon /srv/bbs/CTRL"),
                                          "Permission denied: " + host("CTRL") +
                                              " (owner root, mode 0700; you are uid 4000)");
                  failure += expect_equal("reading", ctrl_dir_problem(dir(), "x", "bcon /srv/bbs/CTRL"),
                                          "x: no MAIN.CNF here; give the BBS's control directory, e.g. bcon /srv/bbs/CTRL");
                  return failure;
              }),
              "");
}

class ControlDirectory : public cnf_fixture {};

// Each problem with a directory given as the control directory maps to one text, and "" means the
// directory is usable. A null example means no MAIN.CNF is required, so an empty directory passes.
// A directory named MAIN.CNF is reported by its own path.
TEST_F(ControlDirectory, EachFaultHasOneWording) {
    write_file("FILE", {0});
    ASSERT_EQ(mkdir(host("EMPTY").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(host("BBS").c_str(), 0755), 0);
    write_file("BBS\\MAIN.CNF", {0});
    ASSERT_EQ(mkdir(host("ODD").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(host("ODD/MAIN.CNF").c_str(), 0755), 0);
    const char* example = "bcon /srv/bbs/CTRL";
    struct row {
        std::string dir;
        const char* example;
        std::string want;
    } rows[] = {
        {path("NOSUCH\\"), example, "D: no such directory"},
        {path("NOSUCH\\DEEPER\\"), example, "D: no such directory"},
        {path("FILE\\"), example, "D: not a directory"},
        {path("EMPTY\\"), example, "D: no MAIN.CNF here; give the BBS's control directory, e.g. bcon /srv/bbs/CTRL"},
        {path("EMPTY\\"), nullptr, ""},  // a program that needs no MAIN.CNF
        {path("BBS\\"), example, ""},
        {path("BBS"), example, ""},
        {path("ODD\\"), example, shown(path("ODD\\MAIN.CNF")) + " is a directory"},
    };
    for (const row& r : rows) EXPECT_EQ(ctrl_dir_problem(r.dir, "D", r.example), r.want) << r.dir;
    // An unmapped drive's text starts with the drive; rfind at position 0 tests only that prefix.
    EXPECT_EQ(ctrl_dir_problem("Q:\\BBS\\CTRL\\", "D", example).rfind("drive Q: is not mapped", 0), 0u);
}

// Trailing separators are dropped except from a root ("/" and "C:\"). A relative DOS path is shown
// the host way with forward slashes, while a drive path stays in DOS form.
TEST(ControlDirectoryShown, HostWayWithoutTrailingSeparator) {
    struct row {
        const char* given;
        const char* shown;
    } rows[] = {
        {"/srv/bbs/CTRL/", "/srv/bbs/CTRL"}, {"/srv/bbs/CTRL", "/srv/bbs/CTRL"}, {"/", "/"},
        {"..\\CTRL\\", "../CTRL"},           {"C:\\BBS\\CTRL\\", "C:\\BBS\\CTRL"}, {"C:\\", "C:\\"},
        {".", "."},
    };
    for (const row& r : rows) EXPECT_EQ(ctrl_dir_shown(r.given), r.shown) << r.given;
}
