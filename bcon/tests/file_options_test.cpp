// SPDX-License-Identifier: MIT
// "File Options": the transfer settings with their limits, leech detection,
// the file type lists, the protocol list and the alternate paths, saved in
// FILE.CNF.
#include <gtest/gtest.h>

#include <string>

#include "bcon/tests/file_areas_screen.h"
#include "uifc/uifc.h"

namespace {

enum {
    MIN_FREE,
    BATCH_UL,
    BATCH_DL,
    USER_DESTS,
    CREDIT_UL,
    CREDIT_DL,
    LEECH,
    VIEWABLE,
    TESTABLE,
    DOWNLOAD_EVENTS,
    EXTRACTABLE,
    COMPRESSABLE,
    PROTOCOLS,
    ALT_PATHS
};
enum { P_MNEMONIC, P_NAME, P_ACCESS, P_UPLOAD, P_DOWNLOAD, P_BATCH_UL, P_BATCH_DL, P_BIDIR, P_DSZLOG };

class FileOptions : public XferScreen {
protected:
    // Runs the File Options menu on the queued keys, then requires that no scripted input is left
    // over, so a test that queues more keys than the menu reads fails here.
    void run() {
        file_options_menu();
        EXPECT_EQ(script_screen::pending(), 0u);
    }
    // Removes entry 0 until the count reaches zero, so it does nothing on a list that is already
    // empty.
    template <typename T>
    void clear(counted_list<T>& list) {
        while (list.count) list_remove(list, 0);
    }
};

// leech_pct is set to 0 so that the leech line reads Disabled. Each line_from call passes the
// length of its expected text: "Max Files in Batch UL Queue      50" is 35 characters. changes
// stays 0 because nothing is edited.
TEST_F(FileOptions, MenuLines) {
    file_cfg.leech_pct = 0;
    snapshot();
    run();
    const std::string& s = shot(0);
    EXPECT_TRUE(shows(s, "File Transfer Configuration")) << s;
    EXPECT_EQ(line_from(s, "Min Bytes Free Disk Space", 38), "Min Bytes Free Disk Space        1000k") << s;
    EXPECT_EQ(line_from(s, "Max Files in Batch UL Queue", 35), "Max Files in Batch UL Queue      50") << s;
    EXPECT_EQ(line_from(s, "Default Credit on Upload", 37), "Default Credit on Upload         100%") << s;
    EXPECT_EQ(line_from(s, "Leech Protocol Detection", 41), "Leech Protocol Detection         Disabled") << s;
    EXPECT_TRUE(shows(s, "Alternate File Paths...")) << s;
    EXPECT_EQ(changes, 0);
}

// item is a menu index, typed is what gets entered, taken says whether the value is accepted, and
// message is the refusal text, left empty when the value is taken.
struct limit_case {
    int item;
    const char* typed;
    bool taken;
    const char* message;
};

// Prints item and typed joined by an underscore, for example "1_501", so a failing case can be
// named in the output.
void PrintTo(const limit_case& k, std::ostream* os) { *os << k.item << "_" << k.typed; }

class QueueLimits : public FileOptions, public ::testing::WithParamInterface<limit_case> {};

// Any item other than BATCH_UL or BATCH_DL falls through to max_user_xfer_dests, which is how
// USER_DESTS reaches its field.
uint16_t& limited_field(int item) {
    if (item == BATCH_UL) return file_cfg.max_batch_uploads;
    if (item == BATCH_DL) return file_cfg.max_batch_downloads;
    return file_cfg.max_user_xfer_dests;
}

// An accepted value is saved and read back. A refused one brings up a message: snapshot captures
// it and Enter dismisses it. The field keeps its prior value and changes stays 0. 70000 does not
// fit in the uint16_t field, yet it is refused with the same message as 501 rather than wrapping.
TEST_P(QueueLimits, FiveHundredAtMost) {
    const limit_case& k = GetParam();
    const uint16_t before = limited_field(k.item);
    pick(k.item);
    type(std::string(k.typed) + "\r");
    if (k.taken) {
        leave_saving(1);
    } else {
        snapshot();
        keys({KEY_ENTER_CODE});
    }
    run();
    if (k.taken) {
        reread();
        EXPECT_EQ(limited_field(k.item), 500);
    } else {
        EXPECT_EQ(limited_field(k.item), before);
        EXPECT_TRUE(shows(shot(0), k.message)) << shot(0);
        EXPECT_EQ(changes, 0);
    }
}

// 500 is the edge that is taken. 501 and 70000 are refused. The name generator gives test names
// such as "1_501", built from the item index and the typed text.
INSTANTIATE_TEST_SUITE_P(
    Values, QueueLimits,
    ::testing::Values(limit_case{BATCH_UL, "500", true, ""},
                      limit_case{BATCH_UL, "501", false, "Maximum Batch Upload Queue is 500"},
                      limit_case{BATCH_UL, "70000", false, "Maximum Batch Upload Queue is 500"},
                      limit_case{BATCH_DL, "500", true, ""},
                      limit_case{BATCH_DL, "501", false, "Maximum Batch Download Queue is 500"},
                      limit_case{USER_DESTS, "500", true, ""},
                      limit_case{USER_DESTS, "70000", false, "Maximum Destination Users is 500"}),
    [](const auto& info) { return std::to_string(info.param.item) + "_" + info.param.typed; });

// Values within range are stored exactly as typed: 2048 becomes min_free_disk_k and 25 becomes
// credit_on_download_pct.
TEST_F(FileOptions, PlainNumbersAreStoredAsTyped) {
    pick(MIN_FREE);
    type("2048\r");
    pick(CREDIT_DL);
    type("25\r");
    leave_saving(1);
    run();
    reread();
    EXPECT_EQ(file_cfg.min_free_disk_k, 2048);
    EXPECT_EQ(file_cfg.credit_on_download_pct, 25);
}

// 70000 is over 65535, so it is refused with "Maximum is 65535" rather than being stored as 65535.
// The earlier 1024 stays, and nothing counts as changed.
TEST_F(FileOptions, AFreeDiskSpaceTooLargeForItsFieldIsRefusedNotCapped) {
    file_cfg.min_free_disk_k = 1024;
    pick(MIN_FREE);
    type("70000\r");
    snapshot();
    keys({KEY_ENTER_CODE});
    run();
    EXPECT_TRUE(shows(shot(0), "Maximum is 65535")) << shot(0);
    EXPECT_EQ(file_cfg.min_free_disk_k, 1024);
    EXPECT_EQ(changes, 0);
}

// The first snapshot shows the line before the edit, reading "20% after 45 seconds". Typing 0
// leads straight to the second snapshot with no time prompt. After saving, leech_secs still reads
// back as 45 and only the percentage becomes 0.
TEST_F(FileOptions, LeechZeroLeavesTheTimeAndShowsDisabled) {
    file_cfg.leech_pct = 20;
    file_cfg.leech_secs = 45;
    snapshot();
    pick(LEECH);
    type("0\r");
    snapshot();
    leave_saving(1);
    run();
    EXPECT_EQ(line_from(shot(0), "Leech Protocol Detection", 53),
              "Leech Protocol Detection         20% after 45 seconds")
        << shot(0);
    EXPECT_EQ(line_from(shot(1), "Leech Protocol Detection", 41), "Leech Protocol Detection         Disabled")
        << shot(1);
    reread();
    EXPECT_EQ(file_cfg.leech_pct, 0);
    EXPECT_EQ(file_cfg.leech_secs, 45);
}

// A non-zero percentage is followed by a time prompt that offers 60. The checks read file_cfg
// without reread, so they test the values in memory right after editing.
TEST_F(FileOptions, LeechPercentageAsksTheTime) {
    pick(LEECH);
    type("30\r");
    snapshot();
    type("90\r");
    leave_saving(1);
    run();
    EXPECT_TRUE(shows(shot(0), "Leech Protocol Minimum Time (in Seconds): 60")) << shot(0);
    EXPECT_EQ(file_cfg.leech_pct, 30);
    EXPECT_EQ(file_cfg.leech_secs, 90);
}

// ---- File type lists ----

TEST_F(FileOptions, InsertingIntoAnEmptyViewableListGivesZipThenACopyBeforeIt) {
    // Shot 0 shows the empty list: INS is offered but DEL is not. The first INS adds a ZIP entry
    // with "%!pkunzip -v %f". After the command is edited, a second INS at Home inserts a copy of
    // that entry, so both entries end with "%!view %f".
    clear(file_cfg.viewables);
    pick(VIEWABLE);
    snapshot();
    keys({KEY_INS_CODE});
    snapshot();
    keys({KEY_HOME_CODE});
    pick(0);
    pick(1);
    type("%!view %f\r");  // the first entry's command line
    keys({KEY_ESC_CODE, KEY_HOME_CODE, KEY_INS_CODE});
    leave_saving(2);
    run();
    EXPECT_TRUE(shows(shot(0), "Viewable File Types")) << shot(0);
    EXPECT_TRUE(shows(shot(0), "INS Add Item")) << shot(0);
    EXPECT_FALSE(shows(shot(0), "DEL Delete Item")) << shot(0);
    EXPECT_EQ(line_from(shot(1), "ZIP", 20), "ZIP  %!pkunzip -v %f") << shot(1);
    reread();
    ASSERT_EQ(file_cfg.viewables.count, 2);
    EXPECT_STREQ(file_cfg.viewables[0]->ext, "ZIP");
    EXPECT_STREQ(file_cfg.viewables[0]->cmd, "%!view %f");
    EXPECT_STREQ(file_cfg.viewables[1]->cmd, "%!view %f");
}

// working is empty for lists whose entries have no working text.
struct first_entry_case {
    int item;
    const char* title;
    const char* cmd;
    const char* working;
};

void PrintTo(const first_entry_case& k, std::ostream* os) { *os << k.title; }

class FirstEntry : public FileOptions, public ::testing::WithParamInterface<first_entry_case> {};

// All five lists are emptied so that INS creates a first entry, and Enter opens it. The three
// file_type lists have no Working String item. The testable and download-event lists hold
// file_action entries, which do have working_text, so their menu shows that item.
TEST_P(FirstEntry, OfEachList) {
    const first_entry_case& k = GetParam();
    clear(file_cfg.viewables);
    clear(file_cfg.testables);
    clear(file_cfg.download_events);
    clear(file_cfg.extractables);
    clear(file_cfg.compressables);
    pick(k.item);
    keys({KEY_INS_CODE, KEY_ENTER_CODE});
    snapshot();
    leave_saving(3);
    run();
    EXPECT_TRUE(shows(shot(0), k.title)) << shot(0);
    reread();
    const counted_list<file_type>* types = k.item == VIEWABLE      ? &file_cfg.viewables
                                           : k.item == EXTRACTABLE ? &file_cfg.extractables
                                           : k.item == COMPRESSABLE ? &file_cfg.compressables
                                                                    : nullptr;
    if (types) {
        ASSERT_EQ(types->count, 1);
        EXPECT_STREQ((*types)[0]->ext, "ZIP");
        EXPECT_STREQ((*types)[0]->cmd, k.cmd);
        EXPECT_FALSE(shows(shot(0), "Working String")) << shot(0);
    } else {
        const counted_list<file_action>& actions = k.item == TESTABLE ? file_cfg.testables : file_cfg.download_events;
        ASSERT_EQ(actions.count, 1);
        EXPECT_STREQ(actions[0]->ext, "ZIP");
        EXPECT_STREQ(actions[0]->cmd, k.cmd);
        EXPECT_STREQ(actions[0]->working_text, k.working);
        EXPECT_TRUE(shows(shot(0), "Working String")) << shot(0);
    }
}

// Each list starts with a ZIP entry, but each gets its own default command. Only the testable and
// download-event cases have a working text.
INSTANTIATE_TEST_SUITE_P(
    Lists, FirstEntry,
    ::testing::Values(
        first_entry_case{VIEWABLE, "Viewable File Type", "%!pkunzip -v %f", ""},
        first_entry_case{TESTABLE, "Testable File Type", "%!pkunzip -t %f", "Testing ZIP Integrity..."},
        first_entry_case{DOWNLOAD_EVENTS, "Download Event", "%!pkzip -z %f < ..\\text\\zipmsg.txt",
                         "Adding ZIP Comment..."},
        first_entry_case{EXTRACTABLE, "Extractable File Type", "%!pkunzip -o %f %g %s", ""},
        first_entry_case{COMPRESSABLE, "Compressable File Type", "%!pkzip %f %s", ""}),
    [](const auto& info) { return std::to_string(info.param.item); });

// "arj" is stored as "ARJ". The command, including its semicolon, and the working text, including
// its Ctrl-A byte, are stored as typed. Item 3 opens a requirements menu whose title carries the
// new extension.
TEST_F(FileOptions, FileTypeMenuEditsExtensionCommandWorkingTextAndRequirements) {
    clear(file_cfg.testables);
    pick(TESTABLE);
    keys({KEY_INS_CODE, KEY_ENTER_CODE});
    pick(0);
    type("arj\r");
    pick(1);
    type("%!arj t %f; echo kept as typed\r");
    pick(2);
    type("T\x01hesting...\r");  // Ctrl-A h: a colour code
    pick(3);
    snapshot();
    leave_saving(4);
    run();
    EXPECT_TRUE(shows(shot(0), "Testable File Type ARJ Requirements")) << shot(0);
    reread();
    ASSERT_EQ(file_cfg.testables.count, 1);
    EXPECT_STREQ(file_cfg.testables[0]->ext, "ARJ");
    EXPECT_STREQ(file_cfg.testables[0]->cmd, "%!arj t %f; echo kept as typed");
    EXPECT_STREQ(file_cfg.testables[0]->working_text, "T\x01hesting...");
}

// The list is filled to 500 entries by appending. At that count INS is no longer offered, and
// pressing it neither adds an entry nor counts as a change.
TEST_F(FileOptions, AFullFileListOffersNoInsert) {
    for (int i = file_cfg.viewables.count; i < 500; ++i) ASSERT_NE(list_append(file_cfg.viewables), nullptr);
    pick(VIEWABLE);
    snapshot();
    keys({KEY_INS_CODE});
    run();
    EXPECT_EQ(file_cfg.viewables.count, 500);
    EXPECT_FALSE(shows(shot(0), "INS Add Item")) << shot(0);
    EXPECT_EQ(changes, 0);
}

// The list starts as ZIP, ARJ, LZH with the commands unZIP, unARJ, unLZH. DEL on ARJ leaves the
// cursor on LZH, now at index 1, and F6 writes the copied ZIP entry over it. That leaves two
// entries, with ZIP/unZIP at index 1.
TEST_F(FileOptions, DeleteCopyAndPasteInAFileList) {
    clear(file_cfg.extractables);
    for (const char* ext : {"ZIP", "ARJ", "LZH"}) {
        file_type* t = list_append(file_cfg.extractables);
        set_field(t->ext, ext);
        set_field(t->cmd, (std::string("un") + ext).c_str());
    }
    pick(EXTRACTABLE);
    keys({KEY_HOME_CODE, KEY_F5, KEY_DOWN_CODE, KEY_DEL_CODE, KEY_F6});  // copy ZIP, delete ARJ, ZIP over LZH
    leave_saving(2);
    run();
    reread();
    ASSERT_EQ(file_cfg.extractables.count, 2);
    EXPECT_STREQ(file_cfg.extractables[1]->ext, "ZIP");
    EXPECT_STREQ(file_cfg.extractables[1]->cmd, "unZIP");
}

// ---- Protocols ----

TEST_F(FileOptions, TheFirstProtocolOfAnEmptyList) {
    // INS on an empty list creates protocol 'Y' with the DSZLOG flag, the dsz receive and send
    // commands, an empty name and an empty bidirectional command. Its list row shows the mnemonic
    // followed by the rb command.
    clear(file_cfg.protocols);
    pick(PROTOCOLS);
    keys({KEY_INS_CODE});
    snapshot();
    keys({KEY_ENTER_CODE});
    snapshot();
    leave_saving(3);
    run();
    EXPECT_EQ(line_from(shot(0), "Y  %!dsz", 36), "Y  %!dsz port %p estimate 0 %e rb %f") << shot(0);
    EXPECT_EQ(line_from(shot(1), "Uses DSZLOG", 28), "Uses DSZLOG              Yes") << shot(1);
    reread();
    ASSERT_EQ(file_cfg.protocols.count, 1);
    const xfer_protocol& p = *file_cfg.protocols[0];
    EXPECT_EQ(p.mnemonic, 'Y');
    EXPECT_EQ(p.flags, PROT_DSZLOG);
    EXPECT_STREQ(p.name, "");
    EXPECT_STREQ(p.download_cmd, "%!dsz port %p estimate 0 %e sb %f");
    EXPECT_STREQ(p.batch_upload_cmd, "%!dsz port %p estimate 0 %e rb %f");
    EXPECT_STREQ(p.batch_download_cmd, "%!dsz port %p estimate 0 %e sb @%f");
    EXPECT_STREQ(p.bidir_cmd, "");
}

// 250 is the protocol count at which INS is no longer offered, compared with 500 for file type
// lists.
TEST_F(FileOptions, TwoHundredFiftyProtocolsOfferNoInsert) {
    while (file_cfg.protocols.count < 250) ASSERT_NE(list_append(file_cfg.protocols), nullptr);
    pick(PROTOCOLS);
    snapshot();
    keys({KEY_INS_CODE});
    run();
    EXPECT_EQ(file_cfg.protocols.count, 250);
    EXPECT_FALSE(shows(shot(0), "INS Add Item")) << shot(0);
}

// extra_cmd has no menu item in these tests, so it is set directly to check that it travels with
// the record. Backspace then Enter blanks the mnemonic, which is stored as 0 and shown as blank in
// the list. Copying that record fills the clipboard, extra_cmd included, yet F6 Put Item is not
// offered afterwards.
TEST_F(FileOptions, AnEmptyMnemonicStoresZeroAndEmptiesTheClipboardOnCopy) {
    set_field(file_cfg.protocols[0]->extra_cmd, "extra");
    pick(PROTOCOLS);
    pick(0);
    pick(P_MNEMONIC);
    type("\b\r");
    keys({KEY_ESC_CODE});
    snapshot();
    keys({KEY_HOME_CODE, KEY_F5});
    snapshot();
    leave_saving(2);
    run();
    EXPECT_EQ(line_from(shot(0), "   %!xfer port %p rx", 20), "   %!xfer port %p rx") << "a blank, and the list goes on\n"
                                                                                  << shot(0);
    EXPECT_FALSE(shows(shot(1), "F6 Put Item")) << shot(1);
    EXPECT_EQ(xfer_clipboard.protocol.mnemonic, 0);
    EXPECT_STREQ(xfer_clipboard.protocol.extra_cmd, "extra") << "copied with the record";
    reread();
    EXPECT_EQ(file_cfg.protocols[0]->mnemonic, 0);
    EXPECT_STREQ(file_cfg.protocols[0]->extra_cmd, "extra");
}

// The typed "k" is stored as 'K'. Home then Enter picks the first choice on the DSZLOG item, and
// flags read back as PROT_DSZLOG. The requirements menu title already uses the new name. Shot 1 is
// the protocol menu after Esc.
TEST_F(FileOptions, ProtocolMenuEditsEveryField) {
    pick(PROTOCOLS);
    pick(0);
    pick(P_MNEMONIC);
    type("k\r");
    pick(P_NAME);
    type("Xmodem-1K\r");
    pick(P_UPLOAD);
    type("%!xfer rx %f\r");
    pick(P_DOWNLOAD);
    type("%!xfer sx %f\r");
    pick(P_BATCH_UL);
    type("%!xfer rb\r");
    pick(P_BATCH_DL);
    type("%!xfer sb @%f\r");
    pick(P_BIDIR);
    type("%!xfer bi %f\r");
    pick(P_DSZLOG);
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
    pick(P_ACCESS);
    snapshot();
    keys({KEY_ESC_CODE});
    snapshot();
    leave_saving(3);
    run();
    EXPECT_TRUE(shows(shot(0), "Protocol Xmodem-1K Requirements")) << shot(0);
    EXPECT_TRUE(shows(shot(1), "File Transfer Protocol")) << shot(1);
    EXPECT_EQ(line_from(shot(1), "Mnemonic (Command Key)", 26), "Mnemonic (Command Key)   K") << shot(1);
    reread();
    const xfer_protocol& p = *file_cfg.protocols[0];
    EXPECT_EQ(p.mnemonic, 'K');
    EXPECT_STREQ(p.name, "Xmodem-1K");
    EXPECT_STREQ(p.upload_cmd, "%!xfer rx %f");
    EXPECT_STREQ(p.download_cmd, "%!xfer sx %f");
    EXPECT_STREQ(p.batch_upload_cmd, "%!xfer rb");
    EXPECT_STREQ(p.batch_download_cmd, "%!xfer sb @%f");
    EXPECT_STREQ(p.bidir_cmd, "%!xfer bi %f");
    EXPECT_EQ(p.flags, PROT_DSZLOG);
}

// ---- Alternate paths ----

TEST_F(FileOptions, AlternatePaths) {
    pick(ALT_PATHS);
    keys({KEY_INS_CODE});  // an empty path in an empty list
    pick(0);
    snapshot();
    type("d:\\files\r");
    keys({KEY_HOME_CODE, KEY_INS_CODE});  // a copy before it
    snapshot();
    leave_saving(2);
    run();
    EXPECT_TRUE(shows(shot(0), "Path 1")) << shot(0);
    EXPECT_EQ(line_from(shot(1), "  1: D:\\FILES", 13), "  1: D:\\FILES") << shot(1);
    EXPECT_EQ(line_from(shot(1), "  2: D:\\FILES", 13), "  2: D:\\FILES") << shot(1);
    reread();
    ASSERT_EQ(file_cfg.alt_paths.count, 2);
    EXPECT_STREQ(file_cfg.alt_paths[0]->path, "D:\\FILES\\");
    EXPECT_STREQ(file_cfg.alt_paths[1]->path, "D:\\FILES\\");
}

}  // namespace
