// SPDX-License-Identifier: MIT
// "Command Shells": the list with insert, delete, copy and paste, the menu
// of one shell, the save prompt and the bytes of MAIN.CNF written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bcon/command_shells.h"
#include "bcon/tests/area_screen.h"
#include "uifc/uifc.h"

namespace {

// MAIN.CNF with one node: the fixed part and the node directory, then the
// shell count and the shell records of 111 bytes at the end.
constexpr size_t SHELLS_AT = 5489 + 64 - 2;
// Byte 810 of MAIN.CNF holds the new users' shell index: two bytes, low byte first, as
// new_shell_in_file reads it.
constexpr size_t NEW_SHELL_AT = 229 + 64 + 517;

// One 111-byte shell record: 41-byte name, 9-byte code, 41-byte access requirement, misc as four
// bytes with the low byte first, then 16 NULs. 41 + 9 + 41 + 4 + 16 = 111.
std::string shell_record(const std::string& name, const std::string& code, const std::string& req,
                         uint32_t misc = 0) {
    return str_field(name, 41) + str_field(code, 9) + str_field(req, 41) + u32_field(misc) + std::string(16, '\0');
}

class CommandShells : public AreaScreen {
protected:
    void SetUp() override {
        // shell_clipboard survives between editor runs, as TheClipboardOutlivesTheEditor relies
        // on. Each test therefore starts with it empty, and F6 is not offered.
        AreaScreen::SetUp();
        shell_clipboard = shell_entry{};
    }
    // Replace the shells in memory.
    void set_shells(std::initializer_list<const char*> names) {
        while (main_cfg.shells.count) list_remove(main_cfg.shells, 0);
        // Each shell gets its name as its code too, so set_shells({"A"}) saves name A and code A.
        for (const char* name : names) {
            shell_entry* s = list_append(main_cfg.shells);
            ASSERT_NE(s, nullptr);
            set_field(s->name, name);
            set_field(s->code, name);
        }
    }
    // Run the editor; the keys end on the save prompt's answer.
    void run() {
        // The editor runs on the queued keys, and ESC is fed when the script runs dry. The
        // pending() check fails any test whose keys were not all used.
        edit_command_shells();
        EXPECT_EQ(script_screen::pending(), 0u);
    }
    // From SHELLS_AT to the end: the shell count, then the records. With one node the shells end
    // the file.
    std::string shells_in_file() { return file_bytes("MAIN.CNF").substr(SHELLS_AT); }
    // Reads the two bytes at NEW_SHELL_AT, low byte first: the bytes 2 and 0 give 2.
    uint16_t new_shell_in_file() {
        std::string bytes = file_bytes("MAIN.CNF");
        return static_cast<uint16_t>(static_cast<uint8_t>(bytes[NEW_SHELL_AT]) |
                                     static_cast<uint8_t>(bytes[NEW_SHELL_AT + 1]) << 8);
    }
    // ESC on the list, then "Yes" on "Save Changes".
    void leave_and_save() { keys({KEY_ESC_CODE, KEY_HOME_CODE, KEY_ENTER_CODE}); }
};

// Only a snapshot is queued. The screen is recorded when the editor first asks for a key, the fed
// ESC then leaves, and with no changes no save question comes.
TEST_F(CommandShells, ListLinesAndTitle) {
    set_shells({"Default", "A Shell With A Name Longer Than 25"});
    snapshot();
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    EXPECT_TRUE(shows(shot, "Command Shells")) << shot;
    // Short names are padded to 26 columns; the longer name shows whole.
    EXPECT_EQ(line_from(shot, "Default", 26), "Default                   ") << shot;
    EXPECT_EQ(line_from(shot, "A Shell", 34), "A Shell With A Name Longer Than 25") << shot;
    EXPECT_TRUE(shows(shot, "INS Add Item")) << shot;
    EXPECT_TRUE(shows(shot, "DEL Delete Item")) << shot;
    EXPECT_TRUE(shows(shot, "F5 Get Item")) << shot;
    EXPECT_FALSE(shows(shot, "F6 Put Item")) << "nothing copied yet\n" << shot;
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(file_bytes("MAIN.CNB"), "") << "nothing changed, nothing written";
}

TEST_F(CommandShells, AppendOnTheBlankLineProposesMenuShellAndMenu) {
    // End goes to the blank line below the last shell, and Ins there appends.
    keys({KEY_END_CODE, KEY_INS_CODE});
    snapshot();
    keys({KEY_ENTER_CODE});  // "Menu Shell"
    snapshot();
    keys({KEY_ENTER_CODE});  // "MENU"
    leave_and_save();
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Command Shell Name")) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[0], "Menu Shell")) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[1], "Command Shell Internal Code")) << script_screen::shots()[1];
    // Saving sets the count of changes back to zero.
    EXPECT_EQ(changes, 0);
    // 5489 + 64 bytes before the shells, plus two 111-byte records, makes 5775 bytes.
    EXPECT_EQ(file_bytes("MAIN.CNF").size(), 5489u + 64 + 2 * 111);
    EXPECT_EQ(shells_in_file(), u16_field(2) + shell_record("Default", "DEFAULT", "") +
                                    shell_record("Menu Shell", "MENU", ""));
}

TEST_F(CommandShells, WithNoShellsOnlyInsertIsOffered) {
    set_shells({});
    snapshot();
    // DEL and F5 do nothing on an empty list. Ins, Enter, Enter appends the proposed Menu Shell.
    keys({KEY_DEL_CODE, KEY_F5, KEY_INS_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});
    leave_and_save();
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    EXPECT_TRUE(shows(shot, "INS Add Item")) << shot;
    EXPECT_FALSE(shows(shot, "DEL Delete Item")) << shot;
    EXPECT_FALSE(shows(shot, "F5 Get Item")) << shot;
    EXPECT_EQ(shells_in_file(), u16_field(1) + shell_record("Menu Shell", "MENU", ""));
}

TEST_F(CommandShells, WithFiveHundredShellsInsertIsNotOffered) {
    set_shells({});
    // Fill the list to 500 shells, where Ins is no longer offered.
    for (int i = 0; i < 500; ++i) {
        shell_entry* s = list_append(main_cfg.shells);
        ASSERT_NE(s, nullptr);
        set_field(s->name, "Shell");
        set_field(s->code, "SHELL");
    }
    keys({KEY_END_CODE});
    snapshot();
    // Ins is ignored at the limit. Home, DEL drops the first shell, leaving 499, and the second
    // snapshot shows INS again.
    keys({KEY_INS_CODE, KEY_HOME_CODE, KEY_DEL_CODE});
    snapshot();
    keys({KEY_INS_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});  // one below the limit again
    keys({KEY_ESC_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});    // leave, "No"
    run();
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_FALSE(shows(script_screen::shots()[0], "INS Add Item")) << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[1], "INS Add Item")) << script_screen::shots()[1];
    EXPECT_EQ(main_cfg.shells.count, 500);
    // The insert at the top put Menu Shell first; No keeps the edits in memory and writes nothing.
    EXPECT_STREQ(main_cfg.shells[0]->name, "Menu Shell");
}

TEST_F(CommandShells, InsertBeforeAShellMovesTheOthersDown) {
    set_shells({"A", "B"});
    // Home, Down highlights B, so Ins puts the new shell before it.
    keys({KEY_HOME_CODE, KEY_DOWN_CODE, KEY_INS_CODE});
    // The name is saved exactly as typed, mixed case included.
    type("nEw one\r");
    keys({KEY_ENTER_CODE});  // proposed code "NEW"
    leave_and_save();
    run();
    EXPECT_EQ(shells_in_file(), u16_field(3) + shell_record("A", "A", "") + shell_record("nEw one", "NEW", "") +
                                    shell_record("B", "B", ""));
}

TEST_F(CommandShells, ProposedCodeIsCutToEightCharacters) {
    keys({KEY_END_CODE, KEY_INS_CODE});
    // As these tests show, the proposed code is the name's first word in upper case, cut to eight
    // characters: Professional gives PROFESSI, nEw one gives NEW and Menu Shell gives MENU.
    type("Professional\r");
    keys({KEY_ENTER_CODE});
    keys({KEY_ESC_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});  // leave, "No"
    run();
    ASSERT_EQ(main_cfg.shells.count, 2);
    EXPECT_STREQ(main_cfg.shells[1]->code, "PROFESSI");
    EXPECT_EQ(file_bytes("MAIN.CNB"), "") << "No writes nothing";
}

// One way to cancel an insert: keys for the name question, keys for the code question, and whether
// an Invalid Code message needs Enter.
struct cancel_case {
    const char* what;
    const char* name_keys;  // typed into the name field
    const char* code_keys;  // typed into the code field ("" = not reached)
    bool invalid_message;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const cancel_case& k, std::ostream* os) { *os << k.what; }

// The CommandShells fixture, run once for each cancel_case.
class InsertCancelled : public CommandShells, public ::testing::WithParamInterface<cancel_case> {};

TEST_P(InsertCancelled, AddsNothing) {
    const cancel_case& k = GetParam();
    keys({KEY_END_CODE, KEY_INS_CODE});
    type(k.name_keys);
    type(k.code_keys);
    // An invalid code shows a message first; Enter closes it, and the insert is dropped.
    if (k.invalid_message) {
        snapshot();
        keys({KEY_ENTER_CODE});
    }
    run();  // the script runs dry in the list: ESC leaves without a prompt
    // Only the default shell remains, and nothing counts as changed.
    EXPECT_EQ(main_cfg.shells.count, 1);
    EXPECT_EQ(changes, 0);
    if (k.invalid_message) {
        ASSERT_EQ(script_screen::shots().size(), 1u);
        EXPECT_TRUE(shows(script_screen::shots()[0], "Invalid Code")) << script_screen::shots()[0];
    }
}

// Ten backspaces erase the proposed Menu Shell (ten characters) and four erase the proposed MENU;
// an empty answer cancels like ESC. A name that begins with a blank gets no proposed code, so
// Enter leaves the code empty.
const cancel_case CANCEL_CASES[] = {
    {"esc_on_name", "\x1b", "", false},
    {"empty_name", "\b\b\b\b\b\b\b\b\b\b\r", "", false},
    {"esc_on_code", "\r", "\x1b", false},
    {"empty_code", "\r", "\b\b\b\b\r", false},
    {"blank_first_gives_no_code", " Shell\r", "\r", false},
    {"invalid_code_dot", "\r", "A.B\r", true},
    {"invalid_code_blank", "\r", "A B\r", true},
    {"invalid_code_colon", "\r", "C:\r", true},
};

// Each instance is named by its `what`, such as Cases/InsertCancelled.AddsNothing/esc_on_name.
INSTANTIATE_TEST_SUITE_P(Cases, InsertCancelled, ::testing::ValuesIn(CANCEL_CASES),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(CommandShells, NameWithABlankFirstNeedsATypedCode) {
    keys({KEY_END_CODE, KEY_INS_CODE});
    // With no code proposed, SHELL has to be typed.
    type(" Shell\r");
    type("SHELL\r");
    leave_and_save();
    run();
    EXPECT_EQ(shells_in_file(), u16_field(2) + shell_record("Default", "DEFAULT", "") +
                                    shell_record(" Shell", "SHELL", ""));
}

TEST_F(CommandShells, DeleteKeepsNewShellOnTheSameShell) {
    set_shells({"A", "B", "C"});
    // C is the new users' shell.
    main_cfg.new_shell = 2;
    keys({KEY_HOME_CODE, KEY_DEL_CODE});  // A goes; C is now shell 1
    leave_and_save();
    run();
    EXPECT_EQ(shells_in_file(), u16_field(2) + shell_record("B", "B", "") + shell_record("C", "C", ""));
    // C moved from index 2 to 1, and the new users' index followed it.
    EXPECT_EQ(new_shell_in_file(), 1);
}

TEST_F(CommandShells, DeletingTheNewUsersShellGivesTheFirst) {
    set_shells({"A", "B", "C"});
    main_cfg.new_shell = 2;
    // End goes to the blank line, then Up to C.
    keys({KEY_END_CODE, KEY_UP_CODE, KEY_DEL_CODE});  // C, the last shell
    leave_and_save();
    run();
    EXPECT_EQ(shells_in_file(), u16_field(2) + shell_record("A", "A", "") + shell_record("B", "B", ""));
    // With its shell gone, the index falls back to 0, the first shell.
    EXPECT_EQ(new_shell_in_file(), 0);
}

TEST_F(CommandShells, InsertBeforeTheNewUsersShellKeepsIt) {
    set_shells({"A", "B"});
    main_cfg.new_shell = 1;
    // Ins goes before A, and Enter twice accepts Menu Shell and MENU; B moves from 1 to 2.
    keys({KEY_HOME_CODE, KEY_INS_CODE, KEY_ENTER_CODE, KEY_ENTER_CODE});
    leave_and_save();
    run();
    EXPECT_EQ(new_shell_in_file(), 2) << "still B";
}

TEST_F(CommandShells, GetAndPutCopyTheWholeRecordCodeIncluded) {
    set_shells({"A", "B"});
    // A gets a requirement and a misc value, so the test shows that the copy carries every field.
    set_field(main_cfg.shells[0]->access_req, "LEVEL 50");
    main_cfg.shells[0]->misc = 0x12345678;
    // F5 copies A; Down moves to B, where the snapshot shows F6 offered.
    keys({KEY_HOME_CODE, KEY_F5, KEY_DOWN_CODE});
    snapshot();
    keys({KEY_F6});
    leave_and_save();
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "F6 Put Item")) << script_screen::shots()[0];
    // B is replaced by all of A: name, code, requirement and misc.
    EXPECT_EQ(shells_in_file(), u16_field(2) + shell_record("A", "A", "LEVEL 50", 0x12345678) +
                                    shell_record("A", "A", "LEVEL 50", 0x12345678));
}

TEST_F(CommandShells, TheClipboardOutlivesTheEditor) {
    set_shells({"A", "B"});
    // Copy A; the fed ESC then ends the run with nothing changed.
    keys({KEY_HOME_CODE, KEY_F5});
    run();
    // reload frees and rereads the configuration, and shell_clipboard still holds A afterwards.
    reload();
    // F6 over Default puts A there.
    keys({KEY_HOME_CODE, KEY_F6});
    leave_and_save();
    run();
    EXPECT_STREQ(main_cfg.shells[0]->name, "A");
    EXPECT_STREQ(main_cfg.shells[0]->code, "A");
}

TEST_F(CommandShells, ShellMenuLines) {
    // This is set in memory only, so no save question follows.
    set_field(main_cfg.shells[0]->access_req, "LEVEL 20");
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    snapshot();
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    const std::string& shot = script_screen::shots()[0];
    // Labels take 27 columns before the value starts.
    EXPECT_EQ(line_from(shot, "Name ", 34), "Name                       Default") << shot;
    EXPECT_EQ(line_from(shot, "Access Requirements", 35), "Access Requirements        LEVEL 20") << shot;
    EXPECT_EQ(line_from(shot, "Internal Code", 34), "Internal Code              DEFAULT") << shot;
}

TEST_F(CommandShells, ShellMenuEditsNameCodeAndRequirements) {
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    // In the shell menu, item 0 is the name, 1 the requirements and 2 the code.
    pick(0);
    type("Expert Menus\r");
    pick(2);
    type("expert\r");
    pick(1);
    // The requirements menu is titled with the new name.
    snapshot();
    pick(2);                       // Set Required Level
    keys({KEY_ENTER_CODE});        // Greater than or Equal
    type("60\r");
    keys({KEY_ESC_CODE, KEY_ESC_CODE});  // requirements, shell menu
    leave_and_save();
    run();
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Expert Menus Command Shell Requirements"))
        << script_screen::shots()[0];
    // The typed code expert is saved as EXPERT, and the level question gives LEVEL 60.
    EXPECT_EQ(shells_in_file(), u16_field(1) + shell_record("Expert Menus", "EXPERT", "LEVEL 60"));
}

TEST_F(CommandShells, EmptyingTheNameKeepsTheOldName) {
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(0);
    // Seven backspaces erase Default; an empty name keeps the old one.
    type(std::string(7, '\b') + "\r");
    run();
    EXPECT_STREQ(main_cfg.shells[0]->name, "Default");
    EXPECT_EQ(changes, 0) << "nothing to save";
}

TEST_F(CommandShells, InvalidCodeInTheMenuIsRefused) {
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(2);
    // * is refused like the dot, blank and colon in the insert cases; Enter closes the message.
    type("BAD*\r");
    snapshot();
    keys({KEY_ENTER_CODE});
    run();
    EXPECT_STREQ(main_cfg.shells[0]->code, "DEFAULT");
    EXPECT_EQ(changes, 0) << "nothing to save";
    ASSERT_EQ(script_screen::shots().size(), 1u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Invalid Code")) << script_screen::shots()[0];
}

}  // namespace
