// SPDX-License-Identifier: MIT
// "External Programs": the program sections with their programs, the
// external editors and the global swap list, on the headless screen, and the
// XTRN.CNF they save.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bcon/external_programs.h"
#include "bcon/program_sections.h"
#include "bcon/tests/area_screen.h"
#include "uifc/uifc.h"

namespace {

// Items of the External Programs menu, of a section's menu and of a
// program's menu.
enum { FIXED_EVENTS, TIMED_EVENTS, SWAP_LIST, EDITORS, PROGRAMS };
// Row indexes passed to pick(); the order must match the rows of the section menu.
enum { SECTION_NAME, SECTION_CODE, SECTION_ACCESS, SECTION_PROGRAMS };
// Rows of a program's menu, in menu order.
enum {
    NAME, CODE, START_DIR, COMMAND, CLEAN_UP, COST, ACCESS, EXECUTION, MULTIUSER, INTERCEPT, SWAP, MODIFY, EVENT,
    DROP_TYPE, DROP_PLACE
};

// One 352-byte XTRN.CNF program record: 2 + 41 + 9 + 41 + 41 + 1 + 4 + 1 + 4 + 64 + 64 + 64 + 16 =
// 352. The two middle 41-byte fields are left empty.
std::string program_record(uint16_t section, const std::string& name, const std::string& code, uint8_t drop,
                           uint32_t flags, uint8_t event, uint32_t cost, const std::string& cmd,
                           const std::string& clean, const std::string& dir) {
    return u16_field(section) + str_field(name, 41) + str_field(code, 9) + str_field("", 41) + str_field("", 41) +
           std::string(1, char(drop)) + u32_field(flags) + std::string(1, char(event)) + u32_field(cost) +
           str_field(cmd, 64) + str_field(clean, 64) + str_field(dir, 64) + std::string(16, '\0');
}

// One 239-byte editor record: 41 + 9 + 64 + 64 + 4 + 41 + 16 = 239.
std::string editor_record(const std::string& name, const std::string& code, const std::string& local,
                          const std::string& remote, uint32_t flags) {
    return str_field(name, 41) + str_field(code, 9) + str_field(local, 64) + str_field(remote, 64) +
           u32_field(flags) + str_field("", 41) + std::string(16, '\0');
}

class ProgramSections : public AreaScreen {
protected:
    // The clipboards are cleared so that a copy left by an earlier test cannot be pasted, and the
    // section and program lists start empty.
    void SetUp() override {
        AreaScreen::SetUp();
        section_clipboard = xtrn_section{};
        program_clipboard = xtrn_program{};
        editor_clipboard = xtrn_editor{};
        list_free(xtrn_cfg.sections);
        list_free(xtrn_cfg.programs);
    }
    void add_sections(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            xtrn_section* s = list_append(xtrn_cfg.sections);
            ASSERT_NE(s, nullptr);
            set_field(s->name, name);
            // The code is proposed from the name as the editor proposes it, such as "GAMES" for
            // "Games".
            propose_code(name, s->code);
        }
    }
    // Programs "<name>" in the given sections, in this order.
    void add_programs(std::initializer_list<std::pair<const char*, uint16_t>> programs) {
        for (const auto& [name, section] : programs) {
            xtrn_program* p = list_append(xtrn_cfg.programs);
            ASSERT_NE(p, nullptr);
            set_field(p->name, name);
            propose_code(name, p->code);
            // The section is an index into xtrn_cfg.sections; tests may set one with no section
            // behind it.
            p->section = section;
        }
    }
    void run() {
        // Runs until the scripted keys leave the External Programs menu.
        external_programs_menu();
        // Every queued key must have been used.
        EXPECT_EQ(script_screen::pending(), 0u);
    }
    // From the External Programs menu into the programs list of section n.
    void open_programs_of(int n) {
        pick(PROGRAMS);
        pick(n);
        pick(SECTION_PROGRAMS);
        // Home puts the cursor on the first program, or on the appended line when the section has
        // no programs.
        keys({KEY_HOME_CODE});
    }
    // Out of `depth` lists and menus below the External Programs menu, then
    // out of it, answering the save prompt.
    void leave(int depth, bool save) {
        // One ESC per level plus one for the External Programs menu itself, which asks whether to
        // save if something changed.
        escapes(depth + 1);
        answer_save(save);
    }
    // The same with nothing changed: no save prompt.
    void leave_unchanged(int depth) { escapes(depth + 1); }
    std::vector<std::string> program_names() const {
        std::vector<std::string> names;
        for (const xtrn_program* p : xtrn_cfg.programs) names.push_back(p->name);
        return names;
    }
    std::vector<int> program_sections() const {
        std::vector<int> sections;
        for (const xtrn_program* p : xtrn_cfg.programs) sections.push_back(p->section);
        return sections;
    }
    // List `which` of XTRN.CNF on disk (0 .. 4), from its count on.
    std::string list_in_file(int which) const {
        // Record widths of the five lists: swap 64, editors 239, sections 107, programs 352,
        // events 162; each list is read as its 2-byte count followed by its records.
        return counted_list_bytes(file_bytes("XTRN.CNF"), {64, 239, 107, 352, 162}, size_t(which));
    }
};

// ---- Sections ---------------------------------------------------------------------------

TEST_F(ProgramSections, InsertingASectionKeepsEveryProgramWithItsSection) {
    // Inserting a section before "Utilities" must shift the programs of later sections: Zip 1 to
    // 2, Web and Maze 2 to 3.
    add_sections({"Games", "Utilities", "Online"});
    add_programs({{"Chess", 0}, {"Zip", 1}, {"Web", 2}, {"Maze", 2}});
    pick(PROGRAMS);
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_INS_CODE});  // before the second section
    type("Word Puzzles\r");
    snapshot();
    // Enter takes the proposed code, "WORD" from "Word Puzzles".
    keys({KEY_ENTER_CODE});  // the proposed code
    leave(1, true);
    run();
    EXPECT_TRUE(shows(only_shot(), "External Program Section Internal Code: WORD")) << only_shot();
    ASSERT_EQ(xtrn_cfg.sections.count, 4);
    EXPECT_STREQ(xtrn_cfg.sections[1]->name, "Word Puzzles");
    EXPECT_STREQ(xtrn_cfg.sections[1]->code, "WORD");
    EXPECT_EQ(program_sections(), (std::vector<int>{0, 2, 3, 3}));
    const std::string programs = list_in_file(3);
    ASSERT_EQ(programs.size(), 2 + 4 * 352u);
    // Zip is the second record, so its section is at 2 + 352.
    EXPECT_EQ(programs.substr(2 + 352, 2), u16_field(2)) << "Zip";
    // The new section is section record 1, at 2 + 107: name, code, empty access and 16 padding
    // bytes, 107 in all.
    EXPECT_EQ(list_in_file(2).substr(2 + 107, 107),
              str_field("Word Puzzles", 41) + str_field("WORD", 9) + std::string(41 + 16, '\0'));
}

// Stray (section 1) and Far (section 7) point past the single section. After the insert Stray
// holds 2 and Far still holds 7, so the new section 1 lists neither.
TEST_F(ProgramSections, AProgramOfNoSectionDoesNotJoinAnAppendedSection) {
    add_sections({"Games"});
    add_programs({{"Chess", 0}, {"Stray", 1}, {"Far", 7}});  // two from a damaged file
    pick(PROGRAMS);
    keys({KEY_END_CODE, KEY_INS_CODE});
    // The name, then Enter on the proposed code.
    type("Online\r\r");
    pick(1);  // the new section
    pick(SECTION_PROGRAMS);
    snapshot();
    keys({KEY_ESC_CODE, KEY_ESC_CODE});  // the programs list, the section menu
    leave(1, true);
    run();
    ASSERT_EQ(xtrn_cfg.sections.count, 2);
    EXPECT_EQ(program_sections(), (std::vector<int>{0, 2, 7}));
    EXPECT_FALSE(shows(only_shot(), "Stray")) << only_shot();
}

// Deleting "Utilities" drops Zip and Unzip, and Web moves from section 2 to 1.
TEST_F(ProgramSections, DeletingASectionDeletesItsProgramsAndMovesTheLaterOnesDown) {
    add_sections({"Games", "Utilities", "Online"});
    add_programs({{"Chess", 0}, {"Zip", 1}, {"Web", 2}, {"Unzip", 1}, {"Maze", 0}});
    pick(PROGRAMS);
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_DEL_CODE});
    leave(1, true);
    run();
    ASSERT_EQ(xtrn_cfg.sections.count, 2);
    EXPECT_STREQ(xtrn_cfg.sections[1]->name, "Online");
    EXPECT_EQ(program_names(), (std::vector<std::string>{"Chess", "Web", "Maze"}));
    EXPECT_EQ(program_sections(), (std::vector<int>{0, 1, 0}));
    // Written grouped by section.
    const std::string programs = list_in_file(3);
    EXPECT_EQ(programs.substr(0, 2), u16_field(3));
    // Record 2 holds section 1 and starts with "Web": 2 bytes for the section plus the first 5
    // bytes of the name.
    EXPECT_EQ(programs.substr(2 + 2 * 352, 2 + 5), u16_field(1) + str_field("Web", 5)) << "Web last";
}

TEST_F(ProgramSections, ASectionThatCannotBeAllocatedIsReportedAndNothingChanges) {
    add_sections({"Games"});
    add_programs({{"Chess", 0}});
    pick(PROGRAMS);
    keys({KEY_HOME_CODE, KEY_INS_CODE});
    type("Utilities\r\r");
    snapshot();
    keys({KEY_ENTER_CODE});  // the error box
    leave_unchanged(1);
    // The first allocation fails, the one for the new section, so the error box comes and the list
    // stays as it was.
    cnf_test_fail_nth_alloc(1);
    run();
    cnf_test_fail_nth_alloc(0);
    EXPECT_TRUE(shows(only_shot(), "BCONXTRN")) << only_shot();
    EXPECT_TRUE(shows(only_shot(), "allocating memory")) << only_shot();
    EXPECT_EQ(xtrn_cfg.sections.count, 1);
    EXPECT_EQ(program_sections(), (std::vector<int>{0}));
    // Nothing changed, so leave_unchanged expects no save prompt.
    EXPECT_EQ(changes, 0);
}

// F5 on Games and F6 on Utilities copies the name and access, but each program keeps its section
// number.
TEST_F(ProgramSections, SectionPasteKeepsTheProgramsWhereTheyAre) {
    add_sections({"Games", "Utilities"});
    add_programs({{"Chess", 0}, {"Zip", 1}});
    xtrn_cfg.sections[0]->access_req[0] = 'A';
    pick(PROGRAMS);
    keys({KEY_HOME_CODE, KEY_F5, KEY_DOWN_CODE, KEY_F6});
    leave(1, false);
    run();
    EXPECT_STREQ(xtrn_cfg.sections[1]->name, "Games");
    EXPECT_STREQ(xtrn_cfg.sections[1]->access_req, "A");
    EXPECT_EQ(program_sections(), (std::vector<int>{0, 1}));
}

TEST_F(ProgramSections, SectionMenuLinesAndAnEmptiedNameKeepsTheOldOne) {
    add_sections({"Games"});
    set_field(xtrn_cfg.sections[0]->access_req, "LEVEL 20");
    pick(PROGRAMS);
    pick(0);
    pick(SECTION_NAME);
    // Ctrl-X clears the field; Enter on an empty name keeps "Games" and counts as no change.
    type("\x18\r");  // Ctrl-X empties the field
    keys({KEY_HOME_CODE});
    snapshot();
    leave_unchanged(2);
    run();
    const std::string& shot = only_shot();
    EXPECT_TRUE(shows(shot, "Games Program Section")) << shot;
    EXPECT_EQ(line_from(shot, "Name  ", 32), "Name                       Games") << shot;
    EXPECT_EQ(line_from(shot, "Internal Code", 32), "Internal Code              GAMES") << shot;
    EXPECT_EQ(line_from(shot, "Access Requirements", 35), "Access Requirements        LEVEL 20") << shot;
    EXPECT_TRUE(shows(shot, "Available External Programs...")) << shot;
    EXPECT_STREQ(xtrn_cfg.sections[0]->name, "Games");
    EXPECT_EQ(changes, 0);
}

// The title follows the new name at once.
TEST_F(ProgramSections, SectionNameChangeRetitlesItsMenu) {
    add_sections({"Games"});
    pick(PROGRAMS);
    pick(0);
    pick(SECTION_NAME);
    type("Doors\r");
    snapshot();
    leave(2, false);
    run();
    EXPECT_TRUE(shows(only_shot(), "Doors Program Section")) << only_shot();
}

// ---- Programs ---------------------------------------------------------------------------

TEST_F(ProgramSections, ProgramPastedIntoAnotherSectionTakesThatSection) {
    // Copied in the Games list and pasted over Zip in the Utilities list: Chess's fields replace
    // Zip's, but the record keeps section 1.
    add_sections({"Games", "Utilities"});
    add_programs({{"Chess", 0}, {"Zip", 1}});
    xtrn_cfg.programs[0]->cost = 25;
    open_programs_of(0);
    keys({KEY_F5});
    // Out of the programs list and the section menu, back to the section list.
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE});  // the second section
    pick(SECTION_PROGRAMS);
    keys({KEY_HOME_CODE});
    snapshot();
    keys({KEY_F6});
    leave(3, true);
    run();
    EXPECT_TRUE(shows(only_shot(), "Utilities External Programs")) << only_shot();
    EXPECT_TRUE(shows(only_shot(), "F6 Put Item")) << only_shot();
    EXPECT_STREQ(xtrn_cfg.programs[1]->name, "Chess");
    EXPECT_EQ(xtrn_cfg.programs[1]->cost, 25u);
    EXPECT_EQ(program_sections(), (std::vector<int>{0, 1}));
    // The pasted record is the second one, with section 1 and cost 25.
    EXPECT_EQ(list_in_file(3).substr(2 + 352), program_record(1, "Chess", "CHESS", 0, 0, 0, 25, "", "", ""));
}

// INS on the appended line puts the new program after every program, whatever its section, and
// gives it the current section.
TEST_F(ProgramSections, InsertOnTheAppendedLineGoesAfterEveryProgram) {
    add_sections({"Games", "Utilities"});
    add_programs({{"Chess", 0}, {"Zip", 1}, {"Maze", 0}, {"Unzip", 1}});
    open_programs_of(0);
    keys({KEY_END_CODE, KEY_INS_CODE});
    type("Word Game\r");
    snapshot();
    keys({KEY_ENTER_CODE});
    keys({KEY_HOME_CODE});
    snapshot();
    leave(3, false);
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Internal Code: WORD")) << script_screen::shots()[0];
    EXPECT_EQ(program_names(), (std::vector<std::string>{"Chess", "Zip", "Maze", "Unzip", "Word Game"}));
    EXPECT_EQ(xtrn_cfg.programs[4]->section, 0);
    EXPECT_STREQ(xtrn_cfg.programs[4]->code, "WORD");
    const std::string& list = script_screen::shots()[1];
    // The list of section 0 shows only its programs, in file order, so Zip is absent.
    EXPECT_LT(row_of(list, "Chess"), row_of(list, "Maze")) << list;
    EXPECT_LT(row_of(list, "Maze"), row_of(list, "Word Game")) << list;
    EXPECT_EQ(row_of(list, "Zip"), -1) << list;
}

// INS at Maze puts Go just before Maze in the whole list, and a program for an empty section goes
// last.
TEST_F(ProgramSections, InsertAtAProgramGoesBeforeItAndIntoAnEmptySectionAtTheEnd) {
    add_sections({"Games", "Utilities", "Empty"});
    add_programs({{"Chess", 0}, {"Zip", 1}, {"Maze", 0}});
    open_programs_of(0);
    keys({KEY_DOWN_CODE, KEY_INS_CODE});  // at Maze
    // The name, then Enter on the proposed code.
    type("Go\r\r");
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    pick(2);  // the empty section
    pick(SECTION_PROGRAMS);
    keys({KEY_INS_CODE});
    type("Solo\r\r");
    leave(3, true);
    run();
    EXPECT_EQ(program_names(), (std::vector<std::string>{"Chess", "Zip", "Go", "Maze", "Solo"}));
    EXPECT_EQ(program_sections(), (std::vector<int>{0, 1, 0, 0, 2}));
}

struct refused_insert {
    const char* what;
    // Text typed after INS; message marks a refusal whose message box needs one more Enter.
    const char* typed;
    bool message;
};

void PrintTo(const refused_insert& k, std::ostream* os) { *os << k.what; }

class ProgramInsertRefused : public ProgramSections, public ::testing::WithParamInterface<refused_insert> {};

TEST_P(ProgramInsertRefused, AddsNothing) {
    add_sections({"Games"});
    open_programs_of(0);
    keys({KEY_INS_CODE});
    type(GetParam().typed);
    if (GetParam().message) keys({KEY_ENTER_CODE});
    leave_unchanged(3);
    run();
    EXPECT_EQ(xtrn_cfg.programs.count, 0);
    EXPECT_EQ(changes, 0);
    // No XTRN.CNB means XTRN.CNF was never saved, since no save prompt came.
    EXPECT_EQ(file_bytes("XTRN.CNB"), "") << "no save prompt";
}

// An empty name, ESC at the code, an emptied code and a code with "+" each end the insert without
// adding.
const refused_insert REFUSED_INSERTS[] = {
    {"empty_name", "\r", false},
    {"esc_on_code", "Chess\r\x1b", false},
    {"emptied_code", "Chess\r\x18\r", false},
    {"invalid_code", "Chess\rCH+SS\r", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProgramInsertRefused, ::testing::ValuesIn(REFUSED_INSERTS),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ProgramSections, FiveHundredProgramsInAllOfferNoInsertInAnySection) {
    add_sections({"Games", "Empty"});
    // 500 programs in all disable INS in every section, including one that has no programs.
    for (int i = 0; i < 500; ++i) {
        xtrn_program* p = list_append(xtrn_cfg.programs);
        ASSERT_NE(p, nullptr);
        std::snprintf(p->name, sizeof p->name, "P%d", i);
    }
    open_programs_of(1);
    snapshot();
    keys({KEY_INS_CODE});
    leave_unchanged(3);
    run();
    EXPECT_EQ(xtrn_cfg.programs.count, 500);
    EXPECT_FALSE(shows(only_shot(), "INS Add Item")) << only_shot();
}

TEST_F(ProgramSections, EveryProgramFieldIsSaved) {
    add_sections({"Games"});
    add_programs({{"Chess", 0}});
    // Aliases allowed, so choosing a drop file asks Use Real Names.
    main_cfg.new_questions |= NQ_ALLOW_ALIAS;
    open_programs_of(0);
    keys({KEY_ENTER_CODE});
    pick(CODE);
    type("chess2\r");
    pick(START_DIR);
    // The start-up directory is stored in upper case, "C:\\DOORS\\CHESS".
    type("c:\\doors\\chess\r");
    pick(COMMAND);
    type("chess.exe %f\r");
    pick(CLEAN_UP);
    type("del %f\r");
    pick(COST);
    type("1500\r");
    pick(MULTIUSER);
    // The choice starts on No; Up selects Yes.
    keys({KEY_UP_CODE, KEY_ENTER_CODE});  // Yes
    pick(SWAP);
    keys({KEY_ENTER_CODE});  // starts on Yes
    pick(MODIFY);
    keys({KEY_UP_CODE, KEY_ENTER_CODE});
    pick(EVENT);
    // Third entry from the top of the event choice, Logoff; the next Enter answers Event Only with
    // No.
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});  // Logoff
    keys({KEY_ENTER_CODE});                                              // Event Only: No
    pick(DROP_TYPE);
    // Fourth entry from the top, GAP; Up then Enter answers the real-names question with Yes.
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_DOWN_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});  // GAP
    keys({KEY_UP_CODE, KEY_ENTER_CODE});  // Use Real Names: Yes
    pick(DROP_PLACE);
    // Down selects the start-up directory.
    keys({KEY_DOWN_CODE, KEY_ENTER_CODE});
    keys({KEY_HOME_CODE});
    snapshot();
    // Four levels: the program menu, the programs list, the section menu and the section list.
    leave(4, true);
    run();
    EXPECT_EQ(list_in_file(3),
              u16_field(1) + program_record(0, "Chess", "CHESS2", DROP_GAP,
                                            XTRN_MULTIUSER | XTRN_SWAP_BBS | XTRN_MODIFY_USER | XTRN_REAL_NAMES |
                                                XTRN_DROP_IN_START_DIR,
                                            XEVENT_LOGOFF, 1500, "chess.exe %f", "del %f", "C:\\DOORS\\CHESS"));
    const std::string& shot = only_shot();
    EXPECT_EQ(line_from(shot, "Start-up Directory", 41), "Start-up Directory         C:\\DOORS\\CHESS") << shot;
    EXPECT_EQ(line_from(shot, "Cost in Credits", 31), "Cost in Credits            1500") << shot;
    EXPECT_EQ(line_from(shot, "Multiple Concurrent Users", 30), "Multiple Concurrent Users  Yes") << shot;
    EXPECT_EQ(line_from(shot, "Execute on Event", 33), "Execute on Event           Logoff") << shot;
    // "(R)" before the type marks the real-names bit, and the drop file's name follows the type.
    EXPECT_EQ(line_from(shot, "BBS Drop File Type", 51), "BBS Drop File Type     (R) GAP             DOOR.SYS")
        << shot;
    EXPECT_EQ(line_from(shot, "Place Drop File In", 45), "Place Drop File In         Start-Up Directory") << shot;
}

TEST_F(ProgramSections, NewProgramMenuAndTitle) {
    add_sections({"Games"});
    open_programs_of(0);
    keys({KEY_INS_CODE});
    // Name, then the proposed code.
    type("Word Game\r\r");
    keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_HOME_CODE});
    snapshot();
    leave(4, false);
    run();
    const std::string& shot = only_shot();
    EXPECT_TRUE(shows(shot, "Word Game")) << shot;
    EXPECT_EQ(line_from(shot, "Cost in Credits", 28), "Cost in Credits            0") << shot;
    EXPECT_EQ(line_from(shot, "Intercept I/O Interrupts", 29), "Intercept I/O Interrupts   No") << shot;
    EXPECT_EQ(line_from(shot, "Swap BBS out of Memory", 29), "Swap BBS out of Memory     No") << shot;
    EXPECT_EQ(line_from(shot, "Execute on Event", 29), "Execute on Event           No") << shot;
    EXPECT_EQ(line_from(shot, "BBS Drop File Type", 31), "BBS Drop File Type         None") << shot;
    // New programs default to no cost, no intercept, no swap, no event, no drop file, and the node
    // directory.
    EXPECT_EQ(line_from(shot, "Place Drop File In", 41), "Place Drop File In         Node Directory") << shot;
}

struct real_names_case {
    const char* what;
    bool aliases;
    // Down presses from the top, "None", in the drop file choice.
    int drop_downs;  // Down presses from "None" in the drop file choice
    // Flags the program holds before the edit.
    uint32_t flags_before;
    bool asked;
    // The expected drop file row when the question is not asked.
    const char* shown;
};

void PrintTo(const real_names_case& k, std::ostream* os) { *os << k.what; }

class UseRealNames : public ProgramSections, public ::testing::WithParamInterface<real_names_case> {};

// The question comes only when aliases are allowed and a drop file other than None is picked; the
// program's flags are unchanged in every case.
TEST_P(UseRealNames, AskedOnlyWithAliasesAndADropFile) {
    const real_names_case& k = GetParam();
    add_sections({"Games"});
    add_programs({{"Chess", 0}});
    xtrn_cfg.programs[0]->flags = k.flags_before;
    // Preset to GAP so that each case's pick is a change of type.
    xtrn_cfg.programs[0]->drop_type = DROP_GAP;  // every case changes the type
    if (k.aliases)
        main_cfg.new_questions |= NQ_ALLOW_ALIAS;
    else
        main_cfg.new_questions &= ~uint32_t(NQ_ALLOW_ALIAS);
    open_programs_of(0);
    keys({KEY_ENTER_CODE});
    pick(DROP_TYPE);
    keys({KEY_HOME_CODE});
    for (int i = 0; i < k.drop_downs; ++i) keys({KEY_DOWN_CODE});
    keys({KEY_ENTER_CODE});
    snapshot();
    // ESC at the question leaves the real-names bit as it was.
    if (k.asked) keys({KEY_ESC_CODE});
    keys({KEY_HOME_CODE});
    leave(4, false);
    run();
    const std::string& shot = only_shot();
    EXPECT_EQ(shows(shot, "Use Real Names"), k.asked) << shot;
    if (!k.asked) {
        EXPECT_EQ(line_from(shot, "BBS Drop File Type", std::strlen(k.shown)), k.shown) << shot;
    }
    EXPECT_EQ(xtrn_cfg.programs[0]->flags, k.flags_before) << "the mark's bit is kept";
}

// 1 Down is the first drop file after None, 0 keeps None, 2 Downs is WWIV; the last case keeps a
// preset real-names bit, still shown as "(R)", with aliases off.
const real_names_case REAL_NAMES_CASES[] = {
    {"aliases_and_a_drop_file", true, 1, 0, true, ""},
    {"no_aliases", false, 1, 0, false, "BBS Drop File Type         Brindlemar      XTRN.DAT"},
    {"drop_file_none", true, 0, 0, false, "BBS Drop File Type         None"},
    {"mark_stays_without_aliases", false, 2, XTRN_REAL_NAMES, false,
     "BBS Drop File Type     (R) WWIV            CHAIN.TXT"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UseRealNames, ::testing::ValuesIn(REAL_NAMES_CASES),
                         [](const auto& info) { return std::string(info.param.what); });

// Answering No to Intercept clears the intercept and WWIV colour bits together and does not ask
// about WWIV colour.
TEST_F(ProgramSections, InterceptNoClearsTheWwivMarkAndAsksNoMore) {
    add_sections({"Games"});
    add_programs({{"Chess", 0}});
    xtrn_cfg.programs[0]->flags = XTRN_INTERCEPT_IO | XTRN_WWIV_COLOR;
    open_programs_of(0);
    keys({KEY_ENTER_CODE, KEY_HOME_CODE});
    snapshot();
    pick(INTERCEPT);
    keys({KEY_ENTER_CODE});  // starts on "No"
    snapshot();
    leave(4, false);
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_EQ(line_from(script_screen::shots()[0], "Intercept I/O Interrupts", 36),
              "Intercept I/O Interrupts   Yes, WWIV")
        << script_screen::shots()[0];
    EXPECT_EQ(line_from(script_screen::shots()[1], "Intercept I/O Interrupts", 36),
              "Intercept I/O Interrupts   No       ")
        << script_screen::shots()[1];
    EXPECT_FALSE(shows(script_screen::shots()[1], "WWIV Color")) << script_screen::shots()[1];
    EXPECT_EQ(xtrn_cfg.programs[0]->flags, 0u);
}

// Yes to Intercept asks about WWIV colour next; Yes there sets both bits.
TEST_F(ProgramSections, InterceptYesAsksForWwivColours) {
    add_sections({"Games"});
    add_programs({{"Chess", 0}});
    open_programs_of(0);
    keys({KEY_ENTER_CODE});
    pick(INTERCEPT);
    keys({KEY_UP_CODE, KEY_ENTER_CODE});
    snapshot();
    keys({KEY_UP_CODE, KEY_ENTER_CODE});
    leave(4, false);
    run();
    EXPECT_TRUE(shows(only_shot(), "Program Uses WWIV Color Codes")) << only_shot();
    EXPECT_EQ(xtrn_cfg.programs[0]->flags, XTRN_INTERCEPT_IO | XTRN_WWIV_COLOR);
}

// Setting the event back to No hides ", Only" and clears the event, but the event-only bit is
// kept.
TEST_F(ProgramSections, EventOnlyMarkGoesWithTheEventButTheBitStays) {
    add_sections({"Games"});
    add_programs({{"Chess", 0}});
    xtrn_cfg.programs[0]->event = XEVENT_LOGON;
    xtrn_cfg.programs[0]->flags = XTRN_EVENT_ONLY;
    open_programs_of(0);
    keys({KEY_ENTER_CODE, KEY_HOME_CODE});
    snapshot();
    pick(EVENT);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});  // "No": no further question
    snapshot();
    leave(4, false);
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_EQ(line_from(script_screen::shots()[0], "Execute on Event", 38), "Execute on Event           Logon, Only")
        << script_screen::shots()[0];
    EXPECT_EQ(line_from(script_screen::shots()[1], "Execute on Event", 38), "Execute on Event           No         ")
        << script_screen::shots()[1];
    EXPECT_EQ(xtrn_cfg.programs[0]->event, XEVENT_NONE);
    EXPECT_EQ(xtrn_cfg.programs[0]->flags, XTRN_EVENT_ONLY);
}

TEST_F(ProgramSections, DeletingAProgramRemovesOnlyIt) {
    add_sections({"Games", "Utilities"});
    add_programs({{"Chess", 0}, {"Zip", 1}, {"Maze", 0}});
    open_programs_of(0);
    // Down on the second line of section 0, Maze; Zip in section 1 stays.
    keys({KEY_DOWN_CODE, KEY_DEL_CODE});
    leave(3, false);
    run();
    EXPECT_EQ(program_names(), (std::vector<std::string>{"Chess", "Zip"}));
}

TEST_F(ProgramSections, LargeCostAndInvalidProgramCodeAreRefused) {
    add_sections({"Games"});
    add_programs({{"Chess", 0}});
    xtrn_cfg.programs[0]->cost = 25;
    open_programs_of(0);
    keys({KEY_ENTER_CODE});
    pick(COST);
    // 9999999999 exceeds 4294967295, the largest 32-bit value, so it is refused with a message and
    // the cost stays 25.
    type("9999999999\r");
    snapshot();
    keys({KEY_ENTER_CODE});  // "Maximum is 4294967295"
    pick(CODE);
    // A code with a blank is refused, and the old code stays.
    type("A B\r");
    keys({KEY_ENTER_CODE});  // "Invalid Code"
    leave_unchanged(4);
    run();
    EXPECT_TRUE(shows(script_screen::shots()[0], "Maximum is 4294967295")) << script_screen::shots()[0];
    EXPECT_EQ(xtrn_cfg.programs[0]->cost, 25u);
    EXPECT_STREQ(xtrn_cfg.programs[0]->code, "CHESS");
    EXPECT_EQ(changes, 0);
}

// ---- External Editors -------------------------------------------------------------------

TEST_F(ProgramSections, EditorInsertedAndEveryFieldSaved) {
    pick(EDITORS);
    keys({KEY_INS_CODE});
    // Enter on the proposed code "FULL" follows.
    type("Full Screen Editor\r");
    snapshot();
    keys({KEY_ENTER_CODE});
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(2);
    type("fse.exe %f\r");
    pick(3);
    type("fse.exe /r %f\r");
    pick(5);
    // Row 5 is Intercept I/O: Up to Yes, then Up to Yes for WWIV colour.
    keys({KEY_UP_CODE, KEY_ENTER_CODE, KEY_UP_CODE, KEY_ENTER_CODE});  // Yes, WWIV Yes
    keys({KEY_HOME_CODE});
    snapshot();
    leave(2, true);
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "External Editor Internal Code: FULL")) << script_screen::shots()[0];
    const std::string& menu = script_screen::shots()[1];
    EXPECT_TRUE(shows(menu, "Full Screen Editor Editor")) << menu;
    EXPECT_EQ(line_from(menu, "Local Command Line", 42), "Local Command Line              fse.exe %f") << menu;
    EXPECT_EQ(line_from(menu, "Intercept I/O Interrupts", 41), "Intercept I/O Interrupts        Yes, WWIV")
        << menu;
    // The one editor record holds both command lines and both intercept bits.
    EXPECT_EQ(list_in_file(1), u16_field(1) + editor_record("Full Screen Editor", "FULL", "fse.exe %f",
                                                           "fse.exe /r %f", XTRN_INTERCEPT_IO | XTRN_WWIV_COLOR));
}

// Pasting replaces every field, the code included, so both records end up identical.
TEST_F(ProgramSections, EditorPasteReplacesEveryFieldCodeIncluded) {
    for (const char* name : {"First", "Second"}) {
        xtrn_editor* e = list_append(xtrn_cfg.editors);
        ASSERT_NE(e, nullptr);
        set_field(e->name, name);
        propose_code(name, e->code);
        std::snprintf(e->local_cmd, sizeof e->local_cmd, "%s.EXE", name);
    }
    xtrn_cfg.editors[0]->flags = XTRN_INTERCEPT_IO;
    pick(EDITORS);
    keys({KEY_HOME_CODE, KEY_F5, KEY_DOWN_CODE, KEY_F6, KEY_HOME_CODE});
    snapshot();
    leave(1, true);
    run();
    const std::string first = editor_record("First", "FIRST", "First.EXE", "", XTRN_INTERCEPT_IO);
    EXPECT_EQ(list_in_file(1), u16_field(2) + first + first);
    EXPECT_EQ(line_from(only_shot(), "FIRST", 21), "FIRST       First.EXE") << only_shot();
}

// No at Intercept clears both the intercept and the WWIV colour bits.
TEST_F(ProgramSections, EditorInterceptNoRemovesBothMarks) {
    xtrn_editor* e = list_append(xtrn_cfg.editors);
    ASSERT_NE(e, nullptr);
    set_field(e->name, "Ed");
    e->flags = XTRN_INTERCEPT_IO | XTRN_WWIV_COLOR;
    pick(EDITORS);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(5);
    keys({KEY_ENTER_CODE});
    snapshot();
    leave(2, false);
    run();
    EXPECT_EQ(xtrn_cfg.editors[0]->flags, 0u);
    EXPECT_FALSE(shows(only_shot(), "WWIV")) << only_shot();
}

// ---- Global Swap List -------------------------------------------------------------------

TEST_F(ProgramSections, SwapNamesAreUpperCaseAndTwelveCharactersAtMost) {
    pick(SWAP_LIST);
    keys({KEY_INS_CODE});
    type("pkzip.exe\r");
    keys({KEY_END_CODE, KEY_INS_CODE});
    type("verylongname.exe\r");
    leave(1, true);
    run();
    ASSERT_EQ(xtrn_cfg.swap_list.count, 2);
    EXPECT_STREQ(xtrn_cfg.swap_list[0]->name, "PKZIP.EXE");
    // Names are upper-cased and cut to 12 characters, "verylongname.exe" to "VERYLONGNAME", yet
    // stored in 64-byte fields.
    EXPECT_STREQ(xtrn_cfg.swap_list[1]->name, "VERYLONGNAME");
    EXPECT_EQ(list_in_file(0), u16_field(2) + str_field("PKZIP.EXE", 64) + str_field("VERYLONGNAME", 64));
}

TEST_F(ProgramSections, SwapEntryEditedDeletedAndTheEmptyListOffersOnlyInsert) {
    set_field(list_append(xtrn_cfg.swap_list)->name, "LHA.EXE");
    pick(SWAP_LIST);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    type("arj.exe\r");
    snapshot();
    // Deleting the only entry leaves an empty list that offers INS alone.
    keys({KEY_DEL_CODE});
    snapshot();
    leave(1, true);
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "ARJ.EXE")) << script_screen::shots()[0];
    const std::string& empty = script_screen::shots()[1];
    EXPECT_TRUE(shows(empty, "INS Add Item")) << empty;
    EXPECT_FALSE(shows(empty, "DEL Delete Item")) << empty;
    EXPECT_FALSE(shows(empty, "F5")) << empty;
    EXPECT_EQ(xtrn_cfg.swap_list.count, 0);
    // The empty list is saved as a count of 0 and no records.
    EXPECT_EQ(list_in_file(0), u16_field(0));
}

TEST_F(ProgramSections, LongSwapNameFromAFileSurvivesALookWithEnter) {
    set_field(list_append(xtrn_cfg.swap_list)->name, "A-NAME-LONGER-THAN-TWELVE.EXE");
    pick(SWAP_LIST);
    // Enter opens the entry and a second Enter accepts it untouched, so a name over 12 characters
    // read from the file is not cut, and nothing counts as changed.
    keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    run();
    EXPECT_STREQ(xtrn_cfg.swap_list[0]->name, "A-NAME-LONGER-THAN-TWELVE.EXE");
    EXPECT_EQ(changes, 0);
}

TEST_F(ProgramSections, F1FindsTheHelpOfTheListsMenusAndFields) {
    // The help index and data come from the build's help directory.
    help_ixb_path = std::string(BCON_HELP_DIR) + "/BCONHELP.IXB";
    help_dat_path = std::string(BCON_HELP_DIR) + "/BCONHELP.DAT";
    add_sections({"Games"});
    add_programs({{"Chess", 0}});
    // F1, a snapshot of the help box, then Enter to close it.
    const auto help_here = [] {
        keys({KEY_F1});
        snapshot();
        keys({KEY_ENTER_CODE});
    };
    pick(PROGRAMS);
    help_here();
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(SECTION_PROGRAMS);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    help_here();
    pick(DROP_TYPE);
    help_here();
    // Out of the drop type choice, the program, its list, the section menu and the section list,
    // back to the External Programs menu.
    escapes(5);  // the choice, the program, its list, the section, the sections
    pick(SWAP_LIST);
    keys({KEY_INS_CODE});
    help_here();
    keys({KEY_ESC_CODE});
    leave_unchanged(1);
    run();
    const char* const titles[] = {"External Program Sections:", "External Program:", "BBS Drop File Type:",
                                  "Program Name:"};
    // One help box each for the sections list, the program menu, the drop type field and the swap
    // name prompt, each with its title and no "ERROR".
    ASSERT_EQ(script_screen::shots().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(shows(script_screen::shots()[i], titles[i])) << script_screen::shots()[i];
        EXPECT_FALSE(shows(script_screen::shots()[i], "ERROR")) << script_screen::shots()[i];
    }
}

}  // namespace
