// SPDX-License-Identifier: MIT
// The one-button message box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/headless.h"
#include "uifc/uifc.h"

namespace {

// Tests the message boxes on a headless 25-row screen. Each test queues keys with headless_key,
// calls show_message or show_long_message, and then checks the return value, the screen rows and
// the save-slot and window-level counters. SetUp resets the console state, starts the UI and draws
// a titled frame, so every test starts from the same screen. TearDown calls ui_bail. Keys are
// queued before each call because the box reads them while it is open.
class Message : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_start(25);
        con = console_state{};
        ui_init();
        draw_frame("Title");
        // Set after draw_frame so each test starts at window level zero.
        window_level = 0;
    }
    void TearDown() override { ui_bail(); }

    static std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        // One text string per screen row, so whole screens can be compared before and after a box.
        for (int row = 0; row < screen_rows(); row++)
            out.push_back(headless_row_text(row));
        return out;
    }
};

TEST_F(Message, EnterAnswersOkAndTheWorkAreaComesBack)
{
    const auto before = rows();
    headless_key(KEY_ENTER_CODE);
    EXPECT_EQ(show_message("Invalid Code"), 0);
    // The title line (clock) and the bottom line belong to the frame; the
    // work area is as before.
    const auto after = rows();
    for (int row = 1; row < last_row; row++)
        EXPECT_EQ(after[size_t(row)], before[size_t(row)]) << "row " << row;
    EXPECT_EQ(slots_in_use, 0);
}

TEST_F(Message, EscAnswersMinusOne)
{
    headless_key(KEY_ESC_CODE);
    EXPECT_EQ(show_message("Invalid Code"), -1);
    EXPECT_EQ(window_level, 0);
}

TEST_F(Message, OverOpenWindowsItTakesTheNextLevel)
{
    ASSERT_TRUE(save_window(0, 5, 3, 40, 12));
    // A copy of the parent's slot, kept so its buffer pointer can be compared after the message
    // closes.
    const save_slot parent = save_slots[0];
    headless_key(KEY_ENTER_CODE);
    EXPECT_EQ(show_message("Saved"), 0);
    EXPECT_EQ(window_level, 0);
    EXPECT_EQ(slots_in_use, 1);
    EXPECT_EQ(save_slots[0].buf, parent.buf);  // the parent's screen is untouched
    // The message's own slot is freed again when it returns.
    EXPECT_EQ(save_slots[1].buf, nullptr);
    restore_window(0);
}

TEST_F(Message, LongMessageIsWrappedInAFramedBoxUntilAKey)
{
    const auto before = rows();
    const std::string text = "Going on without the configuration lock: cannot open the configuration lock "
                             "/srv/bbs/CTRL/CONFIG.LCK: Permission denied";
    // Asks for a capture, so the box's text can still be read after it has closed.
    headless_snapshot();
    // Two keys are queued: the box takes only 'x', and the down key stays pending for the check at
    // the end.
    headless_key('x');
    headless_key(KEY_DOWN_CODE);
    show_long_message(text);
    ASSERT_EQ(headless_snapshots().size(), 1u);
    const std::string& shown = headless_snapshots()[0];
    // Broken at a blank before 70 characters, every word there.
    EXPECT_NE(shown.find("Going on without the configuration lock: cannot open the configuration"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("lock /srv/bbs/CTRL/CONFIG.LCK: Permission denied"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Hit any key"), std::string::npos);
    EXPECT_EQ(rows(), before) << "the screen under the box comes back";
    EXPECT_EQ(headless_pending(), 1u) << "one key was taken";
}

// Text this short goes to the one-button box, which is recognised by its OK button.
TEST_F(Message, ShortLongMessageIsTheMessageBox)
{
    headless_snapshot();
    headless_key(KEY_ENTER_CODE);
    show_long_message("Saved");
    ASSERT_EQ(headless_snapshots().size(), 1u);
    EXPECT_NE(headless_snapshots()[0].find("Saved"), std::string::npos);
    EXPECT_NE(headless_snapshots()[0].find("OK"), std::string::npos);
}

}  // namespace
