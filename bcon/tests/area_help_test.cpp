// SPDX-License-Identifier: MIT
// F1 in the area editors finds the help texts compiled at build time, and
// the top menu starts the editors with their files loaded.
#include <gtest/gtest.h>

#include <string>

#include "bcon/command_shells.h"
#include "bcon/external_programs.h"
#include "bcon/kit/requirement.h"
#include "bcon/tests/area_screen.h"
#include "uifc/uifc.h"

namespace {

class AreaHelp : public AreaScreen {
protected:
    void SetUp() override {
        AreaScreen::SetUp();
        // BCON_HELP_DIR is a compile-time definition, so both paths point at the help index and
        // data files produced by the build rather than at anything in the working directory.
        help_ixb_path = std::string(BCON_HELP_DIR) + "/BCONHELP.IXB";
        help_dat_path = std::string(BCON_HELP_DIR) + "/BCONHELP.DAT";
    }
    // F1, a snapshot of the help window, a key to close it.
    void help_here() {
        keys({KEY_F1});
        snapshot();
        keys({KEY_ENTER_CODE});
    }
    // The size check comes first so that indexing a missing shot cannot run out of range; an
    // ASSERT failure returns only from this helper, and the test goes on to its later checks.
    void expect_help(size_t shot, const std::string& title) {
        ASSERT_GT(script_screen::shots().size(), shot);
        const std::string& screen = script_screen::shots()[shot];
        EXPECT_TRUE(shows(screen, title)) << screen;
        // A help window that failed to find its text would show ERROR, so the title alone is not
        // enough.
        EXPECT_FALSE(shows(screen, "ERROR")) << screen;
    }
};

TEST_F(AreaHelp, RequirementEditorItsListsAndFields) {
    // REQUIREMENT_MAX plus one leaves room for the terminator, and the field starts empty.
    char field[REQUIREMENT_MAX + 1] = "";
    // All keys and snapshots are queued before edit_requirement runs, and the editor consumes them
    // in this order.
    keys({KEY_HOME_CODE});
    help_here();                                   // the menu
    pick(2);
    help_here();                                   // Select Logic
    keys({KEY_ENTER_CODE});
    help_here();                                   // Level
    keys({KEY_ESC_CODE});
    pick(0);
    help_here();                                   // Requirement String
    keys({KEY_ESC_CODE});
    edit_requirement("Main", field);
    // Shot indices follow the order of the help_here calls above: menu, Select Logic, Level, then
    // Requirement String.
    expect_help(0, "Requirements:");
    expect_help(1, "Select Logic:");
    expect_help(2, "Required Level:");
    expect_help(3, "Requirement String:");
}

TEST_F(AreaHelp, CommandShellsListAndShellMenu) {
    help_here();
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    help_here();
    pick(2);
    help_here();
    keys({KEY_ESC_CODE, KEY_ESC_CODE});
    edit_command_shells();
    expect_help(0, "Command Shells:");
    expect_help(1, "Command Shell:");
    expect_help(2, "Internal Code:");
}

TEST_F(AreaHelp, ExternalProgramsAndTheEventEditors) {
    help_here();
    pick(0);
    help_here();
    keys({KEY_ESC_CODE});
    pick(1);
    keys({KEY_INS_CODE});
    help_here();
    // This names the event inserted with INS, so the later menu picks act on an existing event.
    type("EVENT\r");
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(4);
    help_here();
    keys({KEY_ESC_CODE});
    pick(5);
    help_here();
    // These keys leave the nested event menus before external_programs_menu reads the rest of the
    // queue.
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_DOWN_CODE, KEY_ENTER_CODE});
    external_programs_menu();
    expect_help(0, "External Programs:");
    expect_help(1, "Fixed Events:");
    expect_help(2, "Event Internal Code:");
    expect_help(3, "Days to Execute Event:");
    expect_help(4, "Execution Time:");
}

TEST_F(AreaHelp, InvalidCodeShowsTheInlineHelp) {
    keys({KEY_END_CODE, KEY_INS_CODE, KEY_ENTER_CODE});
    // A plus sign is not accepted in an internal code, so ENTER brings up the Invalid Code message
    // that F1 is pressed on.
    type("A+B\r");
    help_here();  // on the "Invalid Code" message
    keys({KEY_ENTER_CODE});
    edit_command_shells();
    expect_help(0, "Invalid Internal Code:");
    EXPECT_EQ(help_text, nullptr);
}

TEST_F(AreaHelp, TheTopMenuStartsTheEditorsWithTheirFiles) {
    EXPECT_TRUE(top_menu_item_available(8));
    EXPECT_TRUE(top_menu_item_available(9));
    // Both configurations are freed first, so each editor must load its own file, and the counts
    // below show it frees that file again.
    free_xtrn_cfg();
    free_main_cfg();
    snapshot();
    // No keys are queued, so the script screen's automatic ESC is what closes the list.
    run_top_menu_item(8);  // the fed ESC leaves the list
    EXPECT_EQ(main_cfg.shells.count, 0) << "MAIN.CNF is freed after the editor";
    snapshot();
    run_top_menu_item(9);
    EXPECT_EQ(xtrn_cfg.sections.count, 0) << "XTRN.CNF is freed after the editor";
    ASSERT_EQ(script_screen::shots().size(), 2u);
    EXPECT_TRUE(shows(script_screen::shots()[0], "Default")) << "the shell of MAIN.CNF\n" << script_screen::shots()[0];
    EXPECT_TRUE(shows(script_screen::shots()[1], "Timed Events")) << script_screen::shots()[1];
    load();
}

}  // namespace
