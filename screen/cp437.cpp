// SPDX-License-Identifier: MIT
#include "screen/cp437.h"

namespace {

const char32_t unicode_of[256] = {
    // 0x00-0x1F: the PC's glyphs for the control bytes (0x00 blank).
    U' ', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    // 0x20-0x7F: ASCII, with the house glyph for 0x7F.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    // 0x80-0xAF: accented letters, currency, punctuation.
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0-0xDF: shading, box drawing (single, double and mixed), blocks.
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0-0xFF: Greek letters and mathematical signs.
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// ASCII stand-ins for 0x00-0x1F and 0x80-0xFF (0x20-0x7E are themselves).
const char ascii_low[33] = " ooo**o*o0o0fmm*><|!PS_|^v><L-^v";
const char ascii_high[129] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUclYPf"
    "aiounNao?--24!<>"
    "###|++++++|+++++"
    "++++-++++++++-++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";

// Arms of the box-drawing pieces 0xB3-0xDA.
constexpr int U_ = BOX_ARM_UP, D_ = BOX_ARM_DOWN, L_ = BOX_ARM_LEFT, R_ = BOX_ARM_RIGHT;
const int box_arms[0xDA - 0xB3 + 1] = {
    U_ | D_,            // B3 │
    U_ | D_ | L_,       // B4 ┤
    U_ | D_ | L_,       // B5 ╡
    U_ | D_ | L_,       // B6 ╢
    D_ | L_,            // B7 ╖
    D_ | L_,            // B8 ╕
    U_ | D_ | L_,       // B9 ╣
    U_ | D_,            // BA ║
    D_ | L_,            // BB ╗
    U_ | L_,            // BC ╝
    U_ | L_,            // BD ╜
    U_ | L_,            // BE ╛
    D_ | L_,            // BF ┐
    U_ | R_,            // C0 └
    U_ | L_ | R_,       // C1 ┴
    D_ | L_ | R_,       // C2 ┬
    U_ | D_ | R_,       // C3 ├
    L_ | R_,            // C4 ─
    U_ | D_ | L_ | R_,  // C5 ┼
    U_ | D_ | R_,       // C6 ╞
    U_ | D_ | R_,       // C7 ╟
    U_ | R_,            // C8 ╚
    D_ | R_,            // C9 ╔
    U_ | L_ | R_,       // CA ╩
    D_ | L_ | R_,       // CB ╦
    U_ | D_ | R_,       // CC ╠
    L_ | R_,            // CD ═
    U_ | D_ | L_ | R_,  // CE ╬
    U_ | L_ | R_,       // CF ╧
    U_ | L_ | R_,       // D0 ╨
    D_ | L_ | R_,       // D1 ╤
    D_ | L_ | R_,       // D2 ╥
    U_ | R_,            // D3 ╙
    U_ | R_,            // D4 ╘
    D_ | R_,            // D5 ╒
    D_ | R_,            // D6 ╓
    U_ | D_ | L_ | R_,  // D7 ╫
    U_ | D_ | L_ | R_,  // D8 ╪
    U_ | L_,            // D9 ┘
    D_ | R_,            // DA ┌
};

}  // namespace

char32_t cp437_to_unicode(uint8_t ch) { return unicode_of[ch]; }

int unicode_to_cp437(char32_t u) {
    if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);
    for (int ch = 0x80; ch < 0x100; ++ch)
        if (unicode_of[ch] == u) return ch;
    // Look-alikes that keyboards and input methods produce for CP437 glyphs.
    switch (u) {
        case U'\u03B2': return 0xE1;  // Greek beta for the sharp s
        case U'\u03BC': return 0xE6;  // Greek mu for the micro sign
        case U'\u2126': return 0xEA;  // ohm sign for omega
        case U'\u2211': return 0xE4;  // n-ary summation for sigma
        case U'\u2208': return 0xEE;  // element-of for epsilon
        case U'\u00F8': return 0xED;  // o with stroke for phi
        case U'\u2205': return 0xED;  // empty set for phi
    }
    return -1;
}

char cp437_to_ascii(uint8_t ch) {
    if (ch < 0x20) return ascii_low[ch];
    if (ch < 0x7F) return static_cast<char>(ch);
    if (ch == 0x7F) return '^';
    return ascii_high[ch - 0x80];
}

int cp437_box_arms(uint8_t ch) {
    if (ch < 0xB3 || ch > 0xDA) return 0;
    return box_arms[ch - 0xB3];
}
