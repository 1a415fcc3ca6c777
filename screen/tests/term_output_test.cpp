// SPDX-License-Identifier: MIT
// The terminal output differ, byte for byte: what one changed cell, a moved
// highlight or an attribute change costs on the wire, and that nothing is
// reset after an update.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/term_output.h"

namespace {

const std::string ESC = "\033";

// An ANSI terminal with 256 colours, as xterm-256color describes itself.
term_caps ansi_caps(colour_depth depth) {
    term_caps c;
    c.cup = "\033[%i%p1%d;%p2%dH";
    c.cuf = "\033[%p1%dC";
    c.cub = "\033[%p1%dD";
    c.cud1 = "\n";
    c.clear = "\033[H\033[2J";
    c.el = "\033[K";
    c.ed = "\033[J";
    c.sgr0 = "\033(B\033[m";
    c.bold = "\033[1m";
    c.blink = "\033[5m";
    c.rev = "\033[7m";
    c.smul = "\033[4m";
    c.setaf = "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    c.setab = "\033[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
    c.smacs = "\033(0";
    c.rmacs = "\033(B";
    c.acsc = "aaqqxxllkkmmjjttuuwwvvnn";
    c.civis = "\033[?25l";
    c.cnorm = "\033[?12l\033[?25h";
    c.depth = depth;
    c.colour_pairs = depth == colour_depth::colours16 ? 65536 : 64;
    c.ansi_sgr = caps_are_ansi(c);
    return c;
}

// A terminal whose attribute strings are not ANSI SGR: each is sent alone.
term_caps odd_caps() {
    term_caps c = ansi_caps(colour_depth::mono);
    c.sgr0 = "<0>";
    c.bold = "<b>";
    c.rev = "<r>";
    c.smul = "<u>";
    c.blink = "";
    c.setaf = c.setab = "";
    c.ansi_sgr = caps_are_ansi(c);
    return c;
}

struct OutputTest : ::testing::Test {
    term_output out;
    screen_cell model[25][SCREEN_COLS];

    // The whole screen painted once (blanks in light grey on black), as after
    // start-up; what that sent is dropped.
    void start(const term_caps& caps) {
        out.caps = caps;
        out.term_rows = 25;
        out.term_cols = SCREEN_COLS;
        output_build_glyphs(out, false);
        for (auto& row : model)
            for (auto& cell : row) cell = screen_cell{' ', 0x07};
        output_clear(out);
        update();
        out.buf.clear();
    }

    std::string update() {
        for (int row = 0; row < 25; ++row) output_row(out, row, model[row]);
        out.shown_valid = true;
        std::string sent = out.buf;
        out.buf.clear();
        return sent;
    }

    void put(int row, int col, const char* text, uint8_t attr) {
        for (size_t i = 0; i < std::strlen(text); ++i)
            model[row][col + static_cast<int>(i)] = screen_cell{static_cast<uint8_t>(text[i]), attr};
    }
};

TEST_F(OutputTest, OneChangedCellIsOneMoveOneAttributeOneCharacter) {
    start(ansi_caps(colour_depth::colours16));
    ASSERT_TRUE(out.caps.ansi_sgr);
    put(5, 10, "A", 0x1F);
    EXPECT_EQ(update(), ESC + "[6;11H" + ESC + "[97;44mA");
    // Nothing changed: nothing sent.
    EXPECT_EQ(update(), "");
    // The same attribute again: no SGR at all.
    put(9, 3, "B", 0x1F);
    EXPECT_EQ(update(), ESC + "[10;4HB");
}

TEST_F(OutputTest, AttributeChangesAreCombinedAndResetOnlyWhenSomethingTurnsOff) {
    struct Case {
        colour_depth depth;
        uint8_t first, second;
        const char* sgr;  // what the change from first to second sends
    } cases[] = {
        {colour_depth::colours16, 0x1F, 0x71, "[34;47m"},   // only colours change
        {colour_depth::colours16, 0x1F, 0x1E, "[93m"},      // only the foreground
        {colour_depth::colours16, 0x1F, 0x9F, "[5m"},       // blink turns on
        {colour_depth::colours16, 0x9F, 0x1F, "[0;97;44m"}, // blink turns off: reset
        {colour_depth::colours8, 0x1F, 0x17, "[0;37;44m"},  // bold (bright) turns off
        {colour_depth::colours8, 0x17, 0x1F, "[1m"},        // bold turns on
        {colour_depth::mono, 0x07, 0x70, "[7m"},            // reverse video
        {colour_depth::mono, 0x70, 0x01, "[0;4m"},          // underline, reverse off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "attributes " << std::hex << int(c.first) << " -> " << int(c.second));
        start(ansi_caps(c.depth));
        put(2, 0, "x", c.first);
        update();
        put(2, 1, "y", c.second);
        EXPECT_EQ(update(), ESC + c.sgr + "y");
    }
}

TEST_F(OutputTest, MovingHighlightInAListStaysSmall) {
    start(ansi_caps(colour_depth::colours16));
    std::string item(40, 'i');
    put(5, 21, item.c_str(), 0x71);
    put(6, 21, item.c_str(), 0x1F);
    put(7, 21, item.c_str(), 0x1F);
    update();
    // Two Down keys: the highlight moves from row 5 to row 6, then to row 7.
    put(5, 21, item.c_str(), 0x1F);
    put(6, 21, item.c_str(), 0x71);
    update();
    put(6, 21, item.c_str(), 0x1F);
    put(7, 21, item.c_str(), 0x71);
    std::string sent = update();
    EXPECT_EQ(sent, ESC + "[40D" + ESC + "[97;44m" + item + "\n" + ESC + "[40D" + ESC + "[34;47m" + item);
    EXPECT_LE(sent.size(), 120u);
    EXPECT_EQ(sent.find(ESC + "[0"), std::string::npos) << "no reset";
    EXPECT_EQ(sent.find(ESC + "[m"), std::string::npos) << "no reset";
}

TEST_F(OutputTest, ShortGapsAreRewrittenAndLongOnesJumped) {
    start(ansi_caps(colour_depth::colours16));
    put(3, 10, "X", 0x07);
    put(3, 13, "Y", 0x07);
    put(3, 40, "Z", 0x07);
    EXPECT_EQ(update(), ESC + "[4;11HX  Y" + ESC + "[26CZ");
    // A gap in another attribute cannot be rewritten without changing it.
    put(4, 0, "ab", 0x1F);
    update();
    put(4, 0, "c", 0x07);
    put(4, 2, "d", 0x07);
    EXPECT_EQ(update(), "\r" + ESC + "[37;40mc" + ESC + "[1Cd");
}

TEST_F(OutputTest, AfterTheLastColumnTheCursorIsPlacedAbsolutely) {
    start(ansi_caps(colour_depth::colours16));
    put(7, 79, "E", 0x07);
    put(8, 0, "F", 0x07);
    EXPECT_EQ(update(), ESC + "[8;80HE" + ESC + "[9;1HF");
}

TEST_F(OutputTest, WithoutDelayedWrapTheBottomRightCellIsNotWritten) {
    term_caps caps = ansi_caps(colour_depth::colours16);
    caps.wrap_glitch = true;
    start(caps);
    put(24, 78, "GH", 0x07);
    EXPECT_EQ(update(), ESC + "[1DG");
}

TEST_F(OutputTest, ACentredScreenIsAddressedAtItsOffset) {
    start(ansi_caps(colour_depth::colours16));
    // A 132-column terminal: the 80 columns begin at column 26.
    out.term_cols = 132;
    out.col_offset = 26;
    out.row = out.col = -1;
    put(5, 0, "A", 0x07);
    put(5, 79, "Z", 0x07);
    EXPECT_EQ(update(), ESC + "[6;27HA" + ESC + "[78CZ");
    // The next row's first cell is terminal column 26 (a line feed, then
    // back from column 106), never column 0.
    put(6, 0, "B", 0x07);
    EXPECT_EQ(update(), "\n" + ESC + "[80DB");
    put(8, 0, "C", 0x07);
    EXPECT_EQ(update(), "\n\n" + ESC + "[1DC");
}

TEST_F(OutputTest, ACentredListCostsWhatItCostsAtTheLeft) {
    std::string at_left, centred;
    for (int offset : {0, 26}) {
        start(ansi_caps(colour_depth::colours16));
        out.term_cols = SCREEN_COLS + 2 * offset;
        out.col_offset = offset;
        std::string item(40, 'i');
        put(5, 21, item.c_str(), 0x71);
        put(6, 21, item.c_str(), 0x1F);
        update();
        put(5, 21, item.c_str(), 0x1F);
        put(6, 21, item.c_str(), 0x71);
        (offset == 0 ? at_left : centred) = update();
    }
    // Only the first, absolute move names another column.
    EXPECT_EQ(centred.size(), at_left.size());
    EXPECT_EQ(centred.substr(centred.find('H')), at_left.substr(at_left.find('H')));
    EXPECT_EQ(centred.substr(0, centred.find('H')), ESC + "[6;48");
}

TEST_F(OutputTest, RowsAboveTheViewAreNotSent) {
    start(ansi_caps(colour_depth::colours16));
    // A 24-row terminal showing model rows 1..24.
    out.term_rows = 24;
    out.row_offset = 1;
    out.row = out.col = -1;
    put(0, 0, "hidden", 0x07);
    put(1, 0, "T", 0x07);
    put(24, 0, "K", 0x07);
    EXPECT_EQ(update(), ESC + "[1;1HT" + ESC + "[24;1HK");
}

TEST_F(OutputTest, AttributesOfOtherTerminalsAreSentOneByOne) {
    start(odd_caps());
    ASSERT_FALSE(out.caps.ansi_sgr);
    put(1, 0, "r", 0x70);   // reverse
    put(1, 1, "R", 0x78);   // reverse and bold
    put(1, 2, "n", 0x07);   // normal again: reset
    EXPECT_EQ(update(), ESC + "[2;1H<r>r<b>R<0>n");
}

TEST_F(OutputTest, LineDrawingOutsideUtf8SwitchesCharacterSetOnlyWhenNeeded) {
    start(ansi_caps(colour_depth::colours16));
    model[2][0] = screen_cell{0xC4, 0x07};  // horizontal line
    model[2][1] = screen_cell{0xCD, 0x07};  // double horizontal line
    model[2][2] = screen_cell{'A', 0x07};
    model[2][3] = screen_cell{0x82, 0x07};  // e acute
    EXPECT_EQ(update(), ESC + "[3;1H" + ESC + "(0qq" + ESC + "(BAe");
}

TEST_F(OutputTest, CursorVisibilityIsSentOnlyWhenItChanges) {
    start(ansi_caps(colour_depth::colours16));
    output_cursor(out, true, false, 0, 0);
    EXPECT_EQ(out.buf, ESC + "[?25l");
    out.buf.clear();
    output_cursor(out, true, false, 0, 0);
    EXPECT_EQ(out.buf, "");
    output_cursor(out, false, false, 3, 4);
    EXPECT_EQ(out.buf, ESC + "[?12l" + ESC + "[?25h" + ESC + "[4;5H");
}

TEST_F(OutputTest, LeavingResetsAttributesOnce) {
    start(ansi_caps(colour_depth::colours16));
    put(0, 0, "q", 0x1F);
    update();
    output_leave(out);
    EXPECT_EQ(out.buf, ESC + "(B" + ESC + "[m" + ESC + "[?12l" + ESC + "[?25h");
}

TEST(TermCaps, PaddingIsRemoved) {
    EXPECT_EQ(strip_padding("\033[H\033[J$<50>"), "\033[H\033[J");
    EXPECT_EQ(strip_padding("\033[1m$<2/>x"), "\033[1mx");
    EXPECT_EQ(strip_padding("a$<b"), "a$<b");
    EXPECT_EQ(strip_padding(nullptr), "");
}

TEST(TermCaps, AnsiOnlyWhenEveryStringIsTheSgrForm) {
    EXPECT_TRUE(ansi_caps(colour_depth::colours16).ansi_sgr);
    EXPECT_TRUE(ansi_caps(colour_depth::colours8).ansi_sgr);
    term_caps c = ansi_caps(colour_depth::colours16);
    c.setaf = "\033[38;5;%p1%dm";
    EXPECT_FALSE(caps_are_ansi(c));
    c = ansi_caps(colour_depth::colours8);
    c.bold = "\033[1;2m";
    EXPECT_FALSE(caps_are_ansi(c));
}

}  // namespace
