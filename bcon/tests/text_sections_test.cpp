// SPDX-License-Identifier: MIT
// "Text File Sections": the list with insert, delete, copy and paste, the
// menu of one section, and FILE.CNF with the section directories it makes.
#include <gtest/gtest.h>

#include <string>

#include "bcon/tests/file_areas_screen.h"
#include "uifc/uifc.h"

namespace {

// The indexes of the lines in the menu of one section, in the order edit_section lists them: Name
// 0, Access Requirements 1, Internal Code 2.
enum { NAME, ACCESS, CODE };

// The tests queue their keys and snapshot points first, then call run(), which plays them through
// text_sections_menu; shot(n) reads the n-th snapshot back afterwards.
class TextSections : public XferScreen {
protected:
    // Empties the list by always removing the first record, then appends one record per code,
    // named "Section <code>"; an ASSERT failure here returns only from this helper.
    void set_sections(std::initializer_list<const char*> codes) {
        while (file_cfg.text_sections.count) list_remove(file_cfg.text_sections, 0);
        for (const char* code : codes) {
            text_section* t = list_append(file_cfg.text_sections);
            ASSERT_NE(t, nullptr);
            set_field(t->name, (std::string("Section ") + code).c_str());
            set_field(t->code, code);
        }
    }
    void run() {
        text_sections_menu();
        // Every queued key must be used up: a menu that leaves early, or keys left unread, fails
        // here.
        EXPECT_EQ(script_screen::pending(), 0u);
    }
    std::string codes() const {
        std::string all;
        // Each code is followed by a space, so two sections A and B give "A B ".
        for (const text_section* t : file_cfg.text_sections) all += std::string(t->code) + " ";
        return all;
    }
    // The sections as FILE.CNF holds them: count and records at the end.
    std::string sections_in_file(size_t count) {
        const std::string bytes = file_bytes("FILE.CNF");
        // With count 2 this is the last 2 + 2 * TEXT_SECTION_FILE_SIZE bytes, the 2-byte count and
        // then the records; a shorter file gives "" so the comparison fails instead of substr
        // throwing.
        const size_t size = 2 + count * TEXT_SECTION_FILE_SIZE;
        return bytes.size() < size ? "" : bytes.substr(bytes.size() - size);
    }
};

std::string section_record(const std::string& name, const std::string& code, const std::string& req) {
    // Fields at widths 41, 9 and 41, then 16 zero bytes: 107 bytes, which must equal
    // TEXT_SECTION_FILE_SIZE for sections_in_file to line up.
    return str_field(name, 41) + str_field(code, 9) + str_field(req, 41) + std::string(16, '\0');
}

TEST_F(TextSections, ListAndMenuLines) {
    snapshot();
    pick(0);
    snapshot();
    run();
    EXPECT_TRUE(shows(shot(0), "Text File Sections")) << shot(0);
    // The list pads names to 25 columns ("%-25s"), so 18 letters plus 8 spaces make up the 26
    // characters read; F6 stays hidden while the clipboard is empty.
    EXPECT_EQ(line_from(shot(0), "General Text Files", 26), "General Text Files        ") << shot(0);
    EXPECT_FALSE(shows(shot(0), "F6 Put Item")) << shot(0);
    EXPECT_EQ(line_from(shot(1), "Name ", 45), "Name                       General Text Files") << shot(1);
    EXPECT_EQ(line_from(shot(1), "Internal Code", 34), "Internal Code              GENERAL") << shot(1);
    EXPECT_EQ(changes, 0);
}

TEST_F(TextSections, AnsiArtworkProposesAnsiAndSavingMakesItsDirectory) {
    // End moves to the blank append line and Ins inserts there; Enter accepts the offered name
    // "ANSI Artwork" and then the code "ANSI" proposed from it.
    keys({KEY_END_CODE, KEY_INS_CODE});
    snapshot();
    keys({KEY_ENTER_CODE});
    snapshot();
    keys({KEY_ENTER_CODE});
    leave_saving(1);
    run();
    EXPECT_TRUE(shows(shot(0), "Text Section Name: ANSI Artwork")) << shot(0);
    EXPECT_TRUE(shows(shot(1), "Text Section Internal Code: ANSI")) << shot(1);
    // The save keeps GENERAL first and adds ANSI after it, and makes a directory under
    // BBS/DATA/TEXT for each code.
    EXPECT_EQ(sections_in_file(2), u16_field(2) + section_record("General Text Files", "GENERAL", "") +
                                       section_record("ANSI Artwork", "ANSI", ""));
    EXPECT_TRUE(is_dir("BBS/DATA/TEXT/ANSI"));
    EXPECT_TRUE(is_dir("BBS/DATA/TEXT/GENERAL"));
}

TEST_F(TextSections, WithSkipDirChecksNoDirectoryIsMade) {
    // The record is still added and saved; only the making of its directory is skipped.
    skip_dir_checks = true;
    keys({KEY_END_CODE, KEY_INS_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});
    leave_saving(1);
    run();
    EXPECT_EQ(codes(), "GENERAL ANSI ");
    EXPECT_FALSE(is_dir("BBS/DATA/TEXT/ANSI"));
}

struct section_cancel_case {
    const char* what;
    std::string keys;
    // Set when the code is refused with "Invalid Code", which waits for one Enter before the
    // insert gives up.
    bool invalid_message;
};

void PrintTo(const section_cancel_case& k, std::ostream* os) { *os << k.what; }

class SectionInsertCancelled : public TextSections, public ::testing::WithParamInterface<section_cancel_case> {};

TEST_P(SectionInsertCancelled, AddsNothing) {
    keys({KEY_END_CODE, KEY_INS_CODE});
    type(GetParam().keys);
    if (GetParam().invalid_message) {
        snapshot();
        keys({KEY_ENTER_CODE});
    }
    run();
    EXPECT_EQ(codes(), "GENERAL ");
    EXPECT_EQ(changes, 0);
    if (GetParam().invalid_message) {
        EXPECT_TRUE(shows(shot(0), "Invalid Code")) << shot(0);
    }
}

const section_cancel_case SECTION_CANCEL_CASES[] = {
    {"esc_on_name", "\x1b", false},
    {"empty_name", std::string(12, '\b') + "\r", false},
    {"esc_on_code", "\r\x1b", false},
    {"empty_code", "\r\b\b\b\b\r", false},
    {"full_stop", "\rANSI.1\r", true},
    {"blank", "\rAN SI\r", true},
};

// The case's what becomes the instance name, e.g.
// Cases/SectionInsertCancelled.AddsNothing/full_stop.
INSTANTIATE_TEST_SUITE_P(Cases, SectionInsertCancelled, ::testing::ValuesIn(SECTION_CANCEL_CASES),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TextSections, TwoSectionsMayShareACode) {
    // Home then Ins inserts before GENERAL; the code proposed from "General Bulletins" is GENERAL
    // again, and the insert accepts it.
    keys({KEY_HOME_CODE, KEY_INS_CODE});
    type("General Bulletins\r\r");
    leave_saving(1);
    run();
    EXPECT_EQ(codes(), "GENERAL GENERAL ");
}

TEST_F(TextSections, DeletingTheLastSectionLeavesOnlyTheBlankLine) {
    keys({KEY_HOME_CODE, KEY_DEL_CODE});
    snapshot();
    // The list is empty now, so Del, F5 and Enter on the blank line change nothing.
    keys({KEY_DEL_CODE, KEY_F5, KEY_ENTER_CODE});  // nothing to delete, copy or edit
    leave_saving(1);
    run();
    EXPECT_EQ(file_cfg.text_sections.count, 0);
    EXPECT_TRUE(shows(shot(0), "INS Add Item")) << shot(0);
    EXPECT_FALSE(shows(shot(0), "DEL Delete Item")) << shot(0);
    EXPECT_FALSE(shows(shot(0), "F5 Get Item")) << shot(0);
    EXPECT_EQ(sections_in_file(0), u16_field(0));
    EXPECT_TRUE(is_dir("BBS/DATA/TEXT/GENERAL")) << "the files of a deleted section stay";
}

TEST_F(TextSections, GetAndPut) {
    set_sections({"A", "B"});
    set_field(file_cfg.text_sections[0]->access_req, "LEVEL 20");
    // F5 copies section A, with its requirement, to the clipboard; Down and F6 overwrite B with
    // it, so the file holds A twice.
    keys({KEY_HOME_CODE, KEY_F5, KEY_DOWN_CODE});
    snapshot();
    keys({KEY_F6});
    leave_saving(1);
    run();
    EXPECT_TRUE(shows(shot(0), "F6 Put Item")) << shot(0);
    EXPECT_EQ(sections_in_file(2), u16_field(2) + section_record("Section A", "A", "LEVEL 20") +
                                       section_record("Section A", "A", "LEVEL 20"));
}

TEST_F(TextSections, SectionMenuEditsNameCodeAndRequirements) {
    pick(0);
    pick(NAME);
    type("Bulletins\r");
    pick(CODE);
    // The full stop makes the code invalid and the message waits for the Enter queued next;
    // "bulletin" is then stored as BULLETIN.
    type("bull.tin\r");  // refused
    snapshot();
    keys({KEY_ENTER_CODE});
    pick(CODE);
    type("bulletin\r");
    pick(ACCESS);
    snapshot();
    // Esc leaves the requirements menu, whose title is the section name plus " Text Section
    // Requirements", unchanged.
    keys({KEY_ESC_CODE});
    pick(NAME);
    type(std::string(9, '\b') + "\r");  // emptied: the name stays
    leave_saving(2);
    run();
    EXPECT_TRUE(shows(shot(0), "Invalid Code")) << shot(0);
    EXPECT_TRUE(shows(shot(1), "Bulletins Text Section Requirements")) << shot(1);
    EXPECT_EQ(sections_in_file(1), u16_field(1) + section_record("Bulletins", "BULLETIN", ""));
    EXPECT_TRUE(is_dir("BBS/DATA/TEXT/BULLETIN"));
}

TEST_F(TextSections, TheSectionMenuOpensOnItsFirstLine) {
    pick(0);
    pick(CODE);
    // The first Esc leaves the section menu with its bar on Internal Code; on reopening, Enter
    // still lands on Name.
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    pick(0);
    keys({KEY_ENTER_CODE});  // the first line: Name
    snapshot();
    run();
    EXPECT_TRUE(shows(shot(0), "Text File Section Name")) << shot(0);
}

}  // namespace
