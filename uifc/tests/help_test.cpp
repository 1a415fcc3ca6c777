// SPDX-License-Identifier: MIT
// Context help: the index and data files, the lookup rules, the error texts,
// the mark-up and the help window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "screen/headless.h"
#include "uifc/uifc.h"

namespace {

constexpr uint8_t FRAME_ATTR = 0x1E;    // yellow on blue
constexpr uint8_t TEXT_ATTR = 0x1F;     // white on blue
constexpr uint8_t INVERSE_ATTR = 0x31;  // blue on cyan

// One index entry as write_index lays it out: a 12-byte name, then the line as two bytes low
// first, then the offset as four bytes low first, 18 bytes per record.
struct index_record {
    std::string module;  // up to 12 characters
    uint16_t line;
    int32_t offset;
};

// Builds a run of n copies of one byte, used to spell the long border runs of the help window.
std::string repeat(uint8_t ch, int n) { return std::string(size_t(n), char(ch)); }

// Help files in a temporary directory, the library on a headless screen.
class Help : public ::testing::Test {
protected:
    // Each test gets its own directory and the default key BCON:0 with no inline text; no index or
    // data file exists until the test writes one.
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather
        // than a literal.
        char pattern[] = "/tmp/uifc_help_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        help_ixb_path = dir + "/BCONHELP.IXB";
        help_dat_path = dir + "/BCONHELP.DAT";
        help_module = "BCON";
        help_line = 0;
        help_text = nullptr;
        start(25);
    }
    // The library is shut down before the directory goes, so nothing it holds still refers to the
    // help files or a FIFO there.
    void TearDown() override
    {
        ui_bail();
        help_text = nullptr;
        std::filesystem::remove_all(dir);
    }

    // The console state is reset before ui_init so a restart after ui_bail, as in the 50-row test,
    // begins from defaults and not from what the last run left.
    static void start(int rows)
    {
        headless_start(rows);
        con = console_state{};
        ui_init();
    }

    void write_index(const std::vector<index_record>& records, const std::string& tail = "")
    {
        std::string bytes;
        for (const index_record& r : records) {
            // Names are cut to 12 bytes and padded with NULs, so a 12-character name is stored
            // with no terminator at all.
            std::string name = r.module.substr(0, 12);
            name.resize(12, '\0');
            bytes += name;
            bytes += char(r.line & 0xFF);
            bytes += char(r.line >> 8);
            // A negative offset is written as its unsigned bit pattern, so -5 becomes 0xFFFFFFFB.
            const uint32_t off = uint32_t(r.offset);
            for (int shift = 0; shift < 32; shift += 8)
                bytes += char((off >> shift) & 0xFF);
        }
        // The whole file is rewritten each time, so a test can change the index between two
        // lookups; tail lets a test append a broken partial record.
        write_file(help_ixb_path, bytes + tail);
    }
    static void write_file(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        // The size is passed explicitly because the data strings hold embedded NULs.
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    std::string dir;
};

// ---- Lookup ----------------------------------------------------------------

TEST_F(Help, TextAtTheOffsetOfTheKeyUpToItsTerminator)
{
    // The explicit length keeps the NULs: offset 0 is a terminator (empty text), "first" starts at
    // 1, and "second text" starts at 7.
    write_file(help_dat_path, std::string("\0first\0second text\0", 20));
    write_index({{"BCON", 1, 0}, {"BCON", 2, 1}, {"BCON", 3, 7}});
    help_line = 2;
    EXPECT_EQ(help_lookup(), "first");
    help_line = 3;
    EXPECT_EQ(help_lookup(), "second text");
    help_line = 1;
    // An empty text at a valid offset comes back as "", not as an error.
    EXPECT_EQ(help_lookup(), "");
}

TEST_F(Help, FirstRecordWithTheKeyWins)
{
    write_file(help_dat_path, std::string("one\0two\0", 8));
    // Both records carry the same key; only the first, pointing at offset 4 ("two"), is used.
    write_index({{"BCONSYS", 9, 4}, {"BCONSYS", 9, 0}});
    help_module = "BCONSYS";
    help_line = 9;
    EXPECT_EQ(help_lookup(), "two");
}

// The module is compared without case over the whole 12-byte field; the line is compared as the
// full 16-bit value, so 0x0034, which shares the low byte of 0x1234, does not match.
TEST_F(Help, ModuleIgnoresCaseAndLineMatchesExactly)
{
    write_file(help_dat_path, std::string("found\0", 6));
    write_index({{"BconSys", 0x1234, 0}, {"ABCDEFGHIJKL", 7, 0}});
    struct key_case {
        const char* module;
        uint16_t line;
        bool found;
    };
    const key_case cases[] = {
        {"BCONSYS", 0x1234, true},  {"bconsys", 0x1234, true},  {"BconSys", 0x1234, true},
        {"BCONSYS", 0x1235, false}, {"BCONSYS", 0x0034, false}, {"BCON", 0x1234, false},
        {"BCONSYSX", 0x1234, false},
        {"abcdefghijkl", 7, true},  // twelve characters, no terminator in the file
        {"ABCDEFGHIJK", 7, false},  {"ABCDEFGHIJKLM", 7, false},
    };
    for (const key_case& c : cases) {
        help_module = c.module;
        help_line = c.line;
        // Comparing against "found" turns each lookup into a yes/no; the key is printed on a
        // failure.
        EXPECT_EQ(help_lookup() == "found", c.found) << c.module << ":" << c.line;
    }
}

// The three stages fail in order: no index file, an index without the key, then the key found but
// no data file; the key is shown as the module was given, in lower case.
TEST_F(Help, ErrorTextsNameTheFileOrTheKey)
{
    help_module = "bconmdm";
    help_line = 42;
    EXPECT_EQ(help_lookup(),
              "\x02 ERROR \x02 Cannot open help index:\r\n          " + help_ixb_path);

    write_index({{"BCON", 42, 0}});
    EXPECT_EQ(help_lookup(),
              "\x02 ERROR \x02 Cannot locate help key (bconmdm:42) in:\r\n         " + help_ixb_path);

    write_index({{"BCONMDM", 42, 0}});
    EXPECT_EQ(help_lookup(), "\x02 ERROR \x02 Cannot open help file:\r\n          " + help_dat_path);
}

TEST_F(Help, DamagedFilesGiveAnErrorOrAnEmptyText)
{
    // "short" has no NUL, so the text runs to the end of the file.
    write_file(help_dat_path, "short");
    // An index cut inside its second record: the first is still found, the
    // cut one is not.
    std::string tail = "BCON";
    tail.resize(14, '\0');
    tail[12] = 5;
    write_index({{"BCON", 1, 0}}, tail);
    help_line = 1;
    EXPECT_EQ(help_lookup(), "short");
    help_line = 5;
    // Position 10 is where the message starts after the error prefix: switch byte, blank, five
    // letters, blank, switch byte, blank.
    EXPECT_EQ(help_lookup().find("Cannot locate help key (BCON:5)"), 10u);

    // Offsets outside the data file.
    write_index({{"BCON", 1, 1000}, {"BCON", 2, -5}});
    help_line = 1;
    EXPECT_EQ(help_lookup(), "");
    help_line = 2;
    EXPECT_EQ(help_lookup(), "");
}

// A named pipe or a directory under a help file's name is reported as a
// file that cannot be opened; the help key never waits for a writer.
TEST_F(Help, SpecialFilesInPlaceOfTheHelpFilesGiveTheOpenError)
{
    help_line = 1;
    // Opening a FIFO for reading would wait for a writer; lookup must instead report the index as
    // unopenable.
    ASSERT_EQ(mkfifo(help_ixb_path.c_str(), 0600), 0);
    EXPECT_EQ(help_lookup(), "\x02 ERROR \x02 Cannot open help index:\r\n          " + help_ixb_path);
    EXPECT_FALSE(help_index_in(dir + "/"));

    // A real index replaces the FIFO so the lookup gets as far as the data file.
    std::filesystem::remove(help_ixb_path);
    write_index({{"BCON", 1, 0}});
    ASSERT_EQ(mkfifo(help_dat_path.c_str(), 0600), 0);
    EXPECT_EQ(help_lookup(), "\x02 ERROR \x02 Cannot open help file:\r\n          " + help_dat_path);

    std::filesystem::remove(help_dat_path);
    std::filesystem::create_directory(help_dat_path);
    EXPECT_EQ(help_lookup(), "\x02 ERROR \x02 Cannot open help file:\r\n          " + help_dat_path);
}

TEST_F(Help, TextWithoutTerminatorEndsAfter4000Bytes)
{
    // 5000 bytes with no terminator: the text is capped at 4000.
    write_file(help_dat_path, std::string(5000, 'x'));
    write_index({{"BCON", 1, 0}});
    help_line = 1;
    EXPECT_EQ(help_lookup(), std::string(4000, 'x'));
}

TEST_F(Help, InlineTextNeedsNoFiles)
{
    help_text = "Inline help";
    // No files exist yet, so this text can only come from help_text.
    EXPECT_EQ(help_lookup(), "Inline help");
    write_index({{"BCON", 0, 0}});
    write_file(help_dat_path, std::string("from the file\0", 14));
    EXPECT_EQ(help_lookup(), "Inline help");  // overrides the key
    help_text = nullptr;
    EXPECT_EQ(help_lookup(), "from the file");
}

TEST_F(Help, NullModuleCountsAsEmpty)
{
    write_index({{"", 0, 0}});
    write_file(help_dat_path, std::string("empty name\0", 11));
    // A null module is treated as the empty name, which the stored empty name matches.
    help_module = nullptr;
    EXPECT_EQ(help_lookup(), "empty name");  // an empty name matches an empty module
    help_line = 1;
    EXPECT_EQ(help_lookup().find("Cannot locate help key (:1)"), 10u);
}

// ---- The window ------------------------------------------------------------

TEST_F(Help, WindowFrameAndCaptions)
{
    // The window spans columns 2-77 and rows 2-22: 1 + 29 + 15 for the caption and its joints + 30
    // + 1 gives 76 cells across the top.
    help_draw_window("");
    EXPECT_EQ(headless_text(2, 2, 76),
              "\xDA" + repeat(0xC4, 29) + "\xB4 Online Help \xC3" + repeat(0xC4, 30) + "\xBF");
    for (int row = 3; row <= 21; row++)
        EXPECT_EQ(headless_text(2, row, 76), "\xB3" + std::string(74, ' ') + "\xB3") << row;
    // Bottom border: 1 + 23 + 27 for the caption and its joints + 24 + 1, again 76 cells.
    EXPECT_EQ(headless_text(2, 22, 76), "\xC0" + repeat(0xC4, 23) + "\xB4 Hit any key to continue \xC3" +
                                            repeat(0xC4, 24) + "\xD9");
    // With no text, every cell of the window, interior included, carries the frame attribute.
    for (int row = 2; row <= 22; row++)
        for (int col = 2; col <= 77; col++)
            ASSERT_EQ(headless_attr(col, row), FRAME_ATTR) << col << "," << row;
    EXPECT_EQ(headless_text(1, 2, 1), " ");  // nothing beside the window
    EXPECT_EQ(headless_text(78, 2, 1), " ");
    EXPECT_EQ(headless_text(2, 23, 1), " ");
}

TEST_F(Help, TextOf18LinesOf73CharactersFillsTheInteriorExactly)
{
    std::string text;
    // Lines are joined with '\n' and the last has no line feed.
    for (int line = 0; line < HELP_TEXT_ROWS; line++) {
        if (line)
            text += '\n';
        text += std::string(HELP_TEXT_COLS, char('A' + line));
    }
    help_draw_window(text);
    EXPECT_EQ(headless_text(2, 3, 76), "\xB3" + std::string(74, ' ') + "\xB3");  // row 1 stays blank
    for (int line = 0; line < HELP_TEXT_ROWS; line++) {
        // Text starts at row 4 and column 4, after one blank column: 1 + 1 + 73 + 1 fills the 76
        // columns exactly.
        EXPECT_EQ(headless_text(2, 4 + line, 76),
                  "\xB3 " + std::string(HELP_TEXT_COLS, char('A' + line)) + "\xB3")
            << "line " << line;
        // Drawn characters take the text attribute, while untouched interior cells keep the frame
        // attribute.
        EXPECT_EQ(headless_attr(4, 4 + line), TEXT_ATTR);
    }
    EXPECT_EQ(headless_text(2, 22, 1), "\xC0");
}

TEST_F(Help, TooLongTextIsCutInsideTheWindow)
{
    std::string text;
    for (int line = 0; line < 25; line++)
        text += std::string(90, 'z') + "\n";
    help_draw_window(text);
    // Row 21 is the last text row; of 90 characters only the first 73 are shown.
    EXPECT_EQ(headless_text(2, 21, 76), "\xB3 " + std::string(73, 'z') + "\xB3");
    EXPECT_EQ(headless_text(2, 22, 76).substr(0, 24), "\xC0" + repeat(0xC4, 23));
    // Neither extra columns nor extra lines spill past the frame.
    EXPECT_EQ(headless_text(78, 10, 2), "  ");
    EXPECT_EQ(headless_row_text(23), std::string(80, ' '));
}

// 0x01 and 0x02 are toggles: 0x01 switches to FRAME_ATTR, 0x02 to INVERSE_ATTR, inverse takes
// priority while on, and when it ends the highlight resumes (column 15).
TEST_F(Help, MarkupSwitchesHighlightAndInverse)
{
    help_draw_window("a \x02word\x02 b\x01hi\x02x\x02y\x01z");
    // The switch bytes take no cell.
    EXPECT_EQ(headless_text(4, 4, 13), "a word bhixyz");
    struct attr_case {
        int col;
        uint8_t attr;
    };
    const attr_case cases[] = {
        {4, TEXT_ATTR},      {5, TEXT_ATTR},      {6, INVERSE_ATTR}, {9, INVERSE_ATTR},
        {10, TEXT_ATTR},     {11, TEXT_ATTR},     {12, FRAME_ATTR},  {13, FRAME_ATTR},
        {14, INVERSE_ATTR},  // inverse over highlight
        {15, FRAME_ATTR},    {16, TEXT_ATTR},
    };
    for (const attr_case& c : cases)
        EXPECT_EQ(headless_attr(c.col, 4), c.attr) << "col " << c.col;
}

// CR leaves one cell unpainted and LF moves to column 4 of the next row; "\r\r\n\n" after "xy"
// leaves row 6 empty and puts "last" on row 7.
TEST_F(Help, LineFeedStartsTheNextRowAndCarriageReturnSkipsACell)
{
    help_draw_window("ab\r\ncd\rxy\r\r\n\nlast");
    EXPECT_EQ(headless_text(4, 4, 3), "ab ");
    EXPECT_EQ(headless_text(4, 5, 5), "cd xy");
    EXPECT_EQ(headless_attr(6, 5), FRAME_ATTR);  // the CR cell draws nothing
    EXPECT_EQ(headless_text(4, 6, 4), "    ");
    EXPECT_EQ(headless_text(4, 7, 4), "last");
}

TEST_F(Help, ErrorShowsInsideTheWindowWithErrorInInverse)
{
    // No index exists here, so the window shows the open-index error.
    help_draw_window(help_lookup());
    EXPECT_EQ(headless_text(4, 4, 31), " ERROR  Cannot open help index:");
    for (int col = 4; col < 11; col++)
        EXPECT_EQ(headless_attr(col, 4), INVERSE_ATTR) << col;
    EXPECT_EQ(headless_attr(11, 4), TEXT_ATTR);
    // The path follows ten blanks, so 73 - 10 = 63 characters of it fit on the row.
    const std::string shown = help_ixb_path.substr(0, 63);  // cut at the window's edge
    EXPECT_EQ(headless_text(4, 5, 10 + int(shown.size())), std::string(10, ' ') + shown);
}

// ---- show_help -------------------------------------------------------------

std::vector<std::string> all_rows()
{
    // Row count comes from screen_rows, so the same helper compares whole screens on 25 and 50
    // rows.
    std::vector<std::string> rows;
    for (int row = 0; row < screen_rows(); row++)
        rows.push_back(headless_row_text(row));
    return rows;
}

TEST_F(Help, KeyClosesTheWindowAndIsTaken)
{
    draw_frame("Title");
    cursor_shape(0x0607);
    const auto before = all_rows();
    help_text = "text";
    headless_key('q');
    headless_key(KEY_DOWN_CODE);
    // The window takes exactly one key to close: 'q' is consumed, and the screen and cursor shape
    // must come back as before.
    show_help();
    EXPECT_EQ(all_rows(), before);
    EXPECT_EQ(screen_cursor_shape(), 0x0607);
    EXPECT_EQ(headless_pending(), 1u);
    EXPECT_EQ(con_inkey(false), KEY_DOWN_CODE);
}

TEST_F(Help, InAnInputFieldTheLowerBorderNamesTheEditingKeys)
{
    help_text = "text";
    // The snapshot is queued ahead of the closing key, so the one dump shows the window while it
    // is open.
    headless_snapshot();
    headless_key('q');
    show_field_help();
    ASSERT_EQ(headless_snapshots().size(), 1u);
    // Row 23 of the snapshot (1-based rows 3-23 hold the window).
    const std::string dump = headless_snapshots()[0];
    EXPECT_NE(dump.find("Ctrl-X empties  Ctrl-Y cuts  Ins insert/overwrite  Any key goes on"), std::string::npos)
        << dump;
    EXPECT_EQ(dump.find("Hit any key to continue"), std::string::npos);
    help_text = nullptr;
}

TEST_F(Help, MouseReleaseClosesTheWindowWithoutTakingAKey)
{
    ASSERT_TRUE(mouse_present);
    draw_frame("Title");
    const auto before = all_rows();
    help_text = "text";
    // A mouse release closes the window but leaves the queued F1 for the caller.
    headless_mouse_release(1, 10, 10);
    headless_key(KEY_F1);
    show_help();
    EXPECT_EQ(all_rows(), before);
    EXPECT_EQ(con_inkey(false), KEY_F1);
}

TEST_F(Help, OnFiftyRowsOnlyTheTopRowsAreSavedAndRestored)
{
    // Restarting at 50 rows; the comparison covers every row, including those below the window.
    ui_bail();
    start(50);
    draw_frame("Title");
    const auto before = all_rows();
    headless_key(KEY_ESC_CODE);
    show_help();  // no index file: the error is shown, then the key
    EXPECT_EQ(all_rows(), before);
}

}  // namespace
