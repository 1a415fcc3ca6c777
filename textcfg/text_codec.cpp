// SPDX-License-Identifier: MIT
#include "textcfg/text_codec.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "screen/cp437.h"

namespace {

// Picks the UTF-8 length by range and puts the high bits in the lead byte. For example, U+2302 is
// below 0x10000, so it gets three bytes: E2, 8C, 82.
void append_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Decodes one character at text[*at] and advances *at. The parser has
// checked the encoding; a broken sequence still gives a character that no
// byte maps to, never a read past the end.
char32_t next_char(const std::string& text, size_t* at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(*at);
    // The lead byte sets how many continuation bytes follow: 0xF0 and up gives 3, 0xE0 gives 2,
    // 0xC0 gives 1. A stray continuation byte (0x80-0xBF) gets 0 and becomes U+FFFD on return.
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t u = more == 3 ? lead & 0x07 : more == 2 ? lead & 0x0F : more == 1 ? lead & 0x1F : lead;
    ++*at;
    for (int i = 0; i < more; ++i) {
        // Stops at the end of the text or at a byte that is not a continuation, leaving *at there
        // so the next call decodes that byte.
        if (*at >= text.size() || (byte(*at) & 0xC0) != 0x80) return 0xFFFD;
        u = (u << 6) | (byte(*at) & 0x3F);
        ++*at;
    }
    return (more == 0 && lead >= 0x80) ? 0xFFFD : u;
}

}  // namespace

std::string field_to_utf8(const char* field, size_t size) {
    std::string out;
    // Reading stops at the first NUL or after size bytes, so a field filled to its last byte with
    // no NUL is still read within bounds.
    for (size_t i = 0; i < size && field[i] != '\0'; ++i) {
        uint8_t ch = static_cast<uint8_t>(field[i]);
        // Bytes below 0x80 pass through unchanged, control codes included; the others go through
        // the CP437 table.
        append_utf8(out, ch < 0x80 ? char32_t{ch} : cp437_to_unicode(ch));
    }
    return out;
}

bool utf8_to_cp437(const std::string& text, std::string* bytes, std::string* why) {
    bytes->clear();
    for (size_t at = 0; at < text.size();) {
        char32_t u = next_char(text, &at);
        int ch = -1;
        if (u == 0) {
            *why = "holds a NUL character, which ends a text in the file";
            return false;
        }
        // ASCII maps to itself, and U+2302 is matched before the table lookup. A negative ch means
        // the character has no byte.
        if (u < 0x80)
            ch = static_cast<int>(u);
        else if (u == U'\u2302')  // the PC's glyph for 0x7F
            ch = 0x7F;
        else
            ch = unicode_to_cp437(u);
        if (ch < 0) {
            // 64 bytes hold the fixed words plus any code point, since %04X only pads and never
            // cuts. For example, 0x1F600 prints as U+1F600.
            char text_of[64];
            std::snprintf(text_of, sizeof text_of, "holds U+%04X, which the PC character set lacks",
                          static_cast<unsigned>(u));
            *why = text_of;
            return false;
        }
        *bytes += static_cast<char>(ch);
    }
    // On failure, *bytes keeps the bytes converted before the bad character.
    return true;
}
