// SPDX-License-Identifier: MIT
// The raw-byte input decoder: keys of the common terminals, UTF-8 input,
// mouse reports, and the handling of incomplete sequences.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "screen/input_decode.h"
#include "screen/screen.h"

namespace {

// Decode a whole byte string as if it had arrived at once and nothing more
// followed; the keys in order (mouse reports are not keys).
std::vector<uint16_t> keys_of(const std::string& bytes, const input_decoder& d = input_decoder()) {
    // Exercises the raw-byte decoder that turns terminal input into BIOS-style key codes, mouse
    // events and paste markers. decode_input looks at the front of a byte string, fills one
    // input_event and returns how many bytes it used. It returns 0 when the bytes may still grow
    // into a longer sequence. The timed_out flag says no more bytes will come, and then the
    // decoder must consume something. The helpers replay this contract as the terminal backend
    // does: whole, in chunks, or with a paste_filter and decode_pasted taking over between paste
    // markers.
    std::vector<uint16_t> keys;
    size_t pos = 0;
    while (pos < bytes.size()) {
        input_event ev;
        // With timed_out true, every call must use at least one byte. A 0 here would loop forever,
        // so it is reported and the loop stops.
        size_t used = decode_input(d, bytes.substr(pos), true, &ev);
        if (used == 0) {
            ADD_FAILURE() << "decoder stalled on timed-out input";
            break;
        }
        pos += used;
        // Events of other kinds, such as mouse reports, consume bytes but add no key.
        if (ev.kind == input_kind::key) keys.push_back(ev.key);
    }
    return keys;
}

// One test vector: a label for failure messages, the input bytes, and the single key code they
// must give (0 where none is expected).
struct key_case {
    const char* name;
    std::string bytes;
    uint16_t code;
};

TEST(InputDecode, SequencesOfTheCommonTerminals) {
    // Printable and control bytes get a code whose low byte is the character, e.g. 'a' is 0x1E61
    // and Ctrl-A is 0x1E01, sharing the high byte. Alt-x keeps the high byte of Ctrl-X, 0x2D, with
    // a zero low byte.
    const key_case cases[] = {
        // Home and End in their many forms.
        {"tmux/screen/vt220 Home", "\x1b[1~", KEY_HOME_CODE},
        {"tmux/screen/vt220 End", "\x1b[4~", KEY_END_CODE},
        {"xterm Home", "\x1b[H", KEY_HOME_CODE},
        {"xterm End", "\x1b[F", KEY_END_CODE},
        {"xterm application Home", "\x1bOH", KEY_HOME_CODE},
        {"xterm application End", "\x1bOF", KEY_END_CODE},
        {"rxvt Home", "\x1b[7~", KEY_HOME_CODE},
        {"rxvt End", "\x1b[8~", KEY_END_CODE},
        // F1-F5 three ways.
        {"xterm F1", "\x1bOP", KEY_F1},
        {"xterm F2", "\x1bOQ", KEY_F2},
        {"xterm F3", "\x1bOR", KEY_F3},
        {"xterm F4", "\x1bOS", KEY_F4},
        {"vt220/PuTTY F1", "\x1b[11~", KEY_F1},
        {"vt220/PuTTY F2", "\x1b[12~", KEY_F2},
        {"vt220/PuTTY F3", "\x1b[13~", KEY_F3},
        {"vt220/PuTTY F4", "\x1b[14~", KEY_F4},
        {"F5", "\x1b[15~", KEY_F5},
        {"Linux console F1", "\x1b[[A", KEY_F1},
        {"Linux console F2", "\x1b[[B", KEY_F2},
        {"Linux console F3", "\x1b[[C", KEY_F3},
        {"Linux console F4", "\x1b[[D", KEY_F4},
        {"Linux console F5", "\x1b[[E", KEY_F5},
        {"F6", "\x1b[17~", KEY_F6},
        {"F7", "\x1b[18~", KEY_F7},
        {"F8", "\x1b[19~", KEY_F8},
        {"F9", "\x1b[20~", KEY_F9},
        {"F10", "\x1b[21~", KEY_F10},
        {"F11", "\x1b[23~", KEY_F11},
        {"F12", "\x1b[24~", KEY_F12},
        // Editing and paging keys.
        {"Ins", "\x1b[2~", KEY_INS_CODE},
        {"Del", "\x1b[3~", KEY_DEL_CODE},
        {"PgUp", "\x1b[5~", KEY_PGUP_CODE},
        {"PgDn", "\x1b[6~", KEY_PGDN_CODE},
        // Cursor keys, normal and application mode.
        {"Up", "\x1b[A", KEY_UP_CODE},
        {"Down", "\x1b[B", KEY_DOWN_CODE},
        {"Right", "\x1b[C", KEY_RIGHT_CODE},
        {"Left", "\x1b[D", KEY_LEFT_CODE},
        {"application Up", "\x1bOA", KEY_UP_CODE},
        {"application Down", "\x1bOB", KEY_DOWN_CODE},
        {"application Right", "\x1bOC", KEY_RIGHT_CODE},
        {"application Left", "\x1bOD", KEY_LEFT_CODE},
        // Modified forms count as the plain key.
        {"xterm Ctrl-Up", "\x1b[1;5A", KEY_UP_CODE},
        {"xterm Shift-F1", "\x1b[1;2P", KEY_F1},
        {"xterm Ctrl-Del", "\x1b[3;5~", KEY_DEL_CODE},
        {"old xterm Ctrl-F1", "\x1bO5P", KEY_F1},
        {"rxvt Shift-Del", "\x1b[3$", KEY_DEL_CODE},
        {"rxvt Ctrl-Del", "\x1b[3^", KEY_DEL_CODE},
        {"rxvt Shift-Up", "\x1b[a", KEY_UP_CODE},
        {"rxvt Ctrl-Up", "\x1bOa", KEY_UP_CODE},
        {"Shift-Tab", "\x1b[Z", KEY_SHIFT_TAB},
        {"keypad Enter", "\x1bOM", KEY_ENTER_CODE},
        {"keypad 5", "\x1bOu", 0x0635},
        // Single bytes.
        {"BS as DEL", "\x7f", KEY_BS_CODE},
        {"BS as ^H", "\x08", KEY_BS_CODE},
        {"TAB", "\t", KEY_TAB_CODE},
        {"Enter", "\r", KEY_ENTER_CODE},
        {"LF as Enter", "\n", KEY_ENTER_CODE},
        {"lone ESC", "\x1b", KEY_ESC_CODE},
        {"Ctrl-A", "\x01", 0x1E01},
        {"Ctrl-C", "\x03", 0x2E03},
        {"Ctrl-X", "\x18", 0x2D18},
        {"Ctrl-Y", "\x19", 0x1519},
        {"a", "a", 0x1E61},
        {"A", "A", 0x1E41},
        {"z", "z", 0x2C7A},
        {"1", "1", 0x0231},
        {"0", "0", 0x0B30},
        {"space", " ", 0x3920},
        {"?", "?", 0x353F},
        // Alt with a letter.
        {"Alt-x", "\x1bx", 0x2D00},
        // UTF-8 characters with a CP437 byte.
        {"e acute", "\xc3\xa9", 0x0082},
        {"u umlaut", "\xc3\xbc", 0x0081},
        {"sharp s", "\xc3\x9f", 0x00E1},
        {"pound", "\xc2\xa3", 0x009C},
        {"light shade", "\xe2\x96\x91", 0x00B0},
        {"Latin-1 e acute", "\xe9", 0x0082},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> keys = keys_of(c.bytes);
        // Exactly one key per string also proves that each sequence is consumed as a unit. If it
        // were split into ESC plus letters, several keys would come out.
        ASSERT_EQ(keys.size(), 1u) << c.name;
        EXPECT_EQ(keys[0], c.code) << c.name << ": got " << std::hex << keys[0];
    }
}

TEST(InputDecode, BytesWithoutAKeyAreConsumedQuietly) {
    const key_case cases[] = {
        {"unknown CSI", "\x1b[99~", 0},
        {"focus in", "\x1b[I", 0},
        {"bracketed paste start", "\x1b[200~", 0},
        {"private CSI", "\x1b[?1;2c", 0},
        {"keypad 5 of xterm", "\x1b[E", 0},
        {"euro sign", "\xe2\x82\xac", 0},
        {"CJK character", "\xe4\xb8\xad", 0},
        {"smiley glyph", "\xe2\x98\xba", 0},
        {"C1 control", "\x85", 0},
        {"overlong slash", "\xe0\x80\xaf", 0},
    };
    // These bytes must be swallowed with no key at all. A leftover '[' or '~' decoded on its own
    // would show up as a key and fail.
    for (const auto& c : cases) EXPECT_TRUE(keys_of(c.bytes).empty()) << c.name;
}

TEST(InputDecode, SeveralKeysInOneRead) {
    // Each sequence must end exactly where the next begins. Otherwise a stray byte would turn into
    // an extra key between the expected ones.
    std::vector<uint16_t> keys = keys_of("ab\x1b[A\x1bOP\r\xc3\xa9\x1b[3~\x7f");
    std::vector<uint16_t> expected = {0x1E61, 0x3062, KEY_UP_CODE, KEY_F1, KEY_ENTER_CODE,
                                      0x0082, KEY_DEL_CODE, KEY_BS_CODE};
    EXPECT_EQ(keys, expected);
    // Two ESC presses in one read are two ESC keys.
    EXPECT_EQ(keys_of("\x1b\x1b"), (std::vector<uint16_t>{KEY_ESC_CODE, KEY_ESC_CODE}));
}

TEST(InputDecode, IncompleteSequencesWaitForMoreBytes) {
    input_decoder d;
    input_event ev;
    const char* prefixes[] = {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;", "\x1b[1;5", "\x1bO",
                              "\x1b[[", "\x1b[<0;10", "\x1b[M\x20", "\xc3", "\xe2\x96"};
    // Without the time-out, every proper prefix of a sequence or of a UTF-8 character makes the
    // decoder wait and use nothing. That includes a mouse report still missing its coordinates.
    for (const char* p : prefixes) EXPECT_EQ(decode_input(d, p, false, &ev), 0u) << p + 1;
}

TEST(InputDecode, TimedOutFragmentsAreDroppedAndLoneEscIsAKey) {
    input_decoder d;
    input_event ev;
    EXPECT_EQ(decode_input(d, "\x1b", true, &ev), 1u);
    EXPECT_EQ(ev.kind, input_kind::key);
    EXPECT_EQ(ev.key, KEY_ESC_CODE);
    // Once timed out, a partial sequence is dropped as a whole, all 5 bytes, with no event. Only a
    // lone ESC becomes a key.
    EXPECT_EQ(decode_input(d, "\x1b[1;5", true, &ev), 5u);
    EXPECT_EQ(ev.kind, input_kind::none);
    EXPECT_EQ(decode_input(d, "\xe2\x96", true, &ev), 2u);
    EXPECT_EQ(ev.kind, input_kind::none);
}

TEST(InputDecode, RunawaySequenceIsCut) {
    input_decoder d;
    input_event ev;
    std::string garbage = "\x1b[" + std::string(40, '1');
    // ESC [ followed by 40 digits never ends. Even without the time-out, the decoder consumes
    // bytes rather than waiting forever.
    size_t used = decode_input(d, garbage, false, &ev);
    EXPECT_GT(used, 0u);
    EXPECT_EQ(ev.kind, input_kind::none);
}

TEST(InputDecode, TerminfoSequencesAddToTheTable) {
    input_decoder d;
    decoder_add(d, "\x1b[29~", KEY_F10);    // unknown to the built-in table
    decoder_add(d, "\x1bOw", KEY_HOME_CODE); // overrides nothing: keypad 7 stays built in
    decoder_add(d, "\x7f", KEY_DEL_CODE);   // single bytes are not taken
    decoder_add(d, "\x1b[@x", KEY_INS_CODE);
    EXPECT_EQ(keys_of("\x1b[29~", d), std::vector<uint16_t>{KEY_F10});
    // Keypad 7 gives 0x0837, whose low byte is '7', so the built-in entry takes precedence over
    // the added Home.
    EXPECT_EQ(keys_of("\x1bOw", d), std::vector<uint16_t>{0x0837});
    EXPECT_EQ(keys_of("\x7f", d), std::vector<uint16_t>{KEY_BS_CODE});
    input_event ev;
    EXPECT_EQ(decode_input(d, "\x1b[@", false, &ev), 0u);  // may still become ESC [ @ x
    // Once complete, the added sequence decodes to its key.
    EXPECT_EQ(keys_of("\x1b[@x", d), std::vector<uint16_t>{KEY_INS_CODE});
}

// The expected fields of one mouse report: the zero-based cell, the button number, and the
// release, motion and wheel flags.
struct mouse_case {
    const char* name;
    std::string bytes;
    int col, row, button;
    bool release, motion, wheel;
};

TEST(InputDecode, MouseReports) {
    // SGR reports carry one-based decimal coordinates and end in M for a press or m for a release,
    // so 10;5 becomes column 9, row 4. In the button field, 32 marks motion and 64 the wheel. X10
    // reports carry raw bytes offset by 32 for the button and 33 for column and row, and button 3
    // there means a release.
    const mouse_case cases[] = {
        {"SGR left press", "\x1b[<0;10;5M", 9, 4, 0, false, false, false},
        {"SGR left release", "\x1b[<0;10;5m", 9, 4, 0, true, false, false},
        {"SGR right release", "\x1b[<2;80;25m", 79, 24, 2, true, false, false},
        {"SGR drag with left", "\x1b[<32;12;6M", 11, 5, 0, false, true, false},
        {"SGR wheel up", "\x1b[<64;1;1M", 0, 0, 0, false, false, true},
        {"SGR far column", "\x1b[<0;300;2M", 299, 1, 0, false, false, false},
        {"X10 left press", std::string("\x1b[M") + char(32) + char(33 + 9) + char(33 + 4), 9, 4, 0,
         false, false, false},
        {"X10 release", std::string("\x1b[M") + char(35) + char(33) + char(33), 0, 0, 3, true, false,
         false},
    };
    input_decoder d;
    for (const auto& c : cases) {
        input_event ev;
        size_t used = decode_input(d, c.bytes, false, &ev);
        // A complete report is consumed exactly, leaving nothing behind.
        EXPECT_EQ(used, c.bytes.size()) << c.name;
        ASSERT_EQ(ev.kind, input_kind::mouse) << c.name;
        EXPECT_EQ(ev.mouse.col, c.col) << c.name;
        EXPECT_EQ(ev.mouse.row, c.row) << c.name;
        EXPECT_EQ(ev.mouse.button, c.button) << c.name;
        EXPECT_EQ(ev.mouse.release, c.release) << c.name;
        EXPECT_EQ(ev.mouse.motion, c.motion) << c.name;
        EXPECT_EQ(ev.mouse.wheel, c.wheel) << c.name;
    }
}

TEST(InputDecode, BiosCodesOfTypedBytes) {
    EXPECT_EQ(bios_key_for_byte(0x1B), KEY_ESC_CODE);
    EXPECT_EQ(bios_key_for_byte(0x0D), KEY_ENTER_CODE);
    EXPECT_EQ(bios_key_for_byte(0x1A), 0x2C1A);  // Ctrl-Z
    EXPECT_EQ(bios_key_for_byte(0xB0), 0x00B0);
    EXPECT_EQ(bios_key_for_byte('~'), 0x297E);
    for (int ch = 0x20; ch < 0x7F; ++ch) {
        uint16_t code = bios_key_for_byte(static_cast<uint8_t>(ch));
        // For printable ASCII the low byte is the character itself and the high byte is never
        // zero.
        EXPECT_EQ(code & 0xFF, ch);
        EXPECT_NE(code >> 8, 0) << ch;
    }
    EXPECT_EQ(bios_alt_key('a'), 0x1E00);
    EXPECT_EQ(bios_alt_key('1'), 0x7800);
    // '!' has no Alt code and gives 0.
    EXPECT_EQ(bios_alt_key('!'), 0);
}

// Feed bytes the way the terminal backend does: chunk by chunk, decoding
// what is complete after each chunk, and only at the end (no more bytes
// came) with the time-out.
std::vector<uint16_t> keys_in_chunks(const std::string& bytes, const std::vector<size_t>& cuts) {
    input_decoder d;
    std::vector<uint16_t> keys;
    std::string pending;
    size_t from = 0;
    auto decode_all = [&](bool timed_out) {
        for (;;) {
            input_event ev;
            // Keeps decoding until the decoder asks for more bytes. Each used count must fit
            // within what is pending.
            size_t used = decode_input(d, pending, timed_out, &ev);
            if (used == 0) break;
            EXPECT_LE(used, pending.size());
            pending.erase(0, used);
            if (ev.kind == input_kind::key) keys.push_back(ev.key);
        }
    };
    for (size_t cut : cuts) {
        // Each cut is an absolute offset into bytes, so the cuts must ascend.
        pending += bytes.substr(from, cut - from);
        from = cut;
        decode_all(false);
    }
    pending += bytes.substr(from);
    // After the last chunk, the helper first decodes as if more could come, then with the
    // time-out, which must drain the rest.
    decode_all(false);
    decode_all(true);
    EXPECT_TRUE(pending.empty());
    return keys;
}

TEST(InputDecode, SequencesSplitAcrossReadsDecodeTheSame) {
    const std::string bytes =
        "x\x1b[1~\x1bOP\x1b[[C\x1b[24~\xc3\xa9\x1b[<0;10;5M\x1b[<0;10;5m\x1b[3;5~\r\x7f\x1b[Z";
    const std::vector<uint16_t> whole = keys_of(bytes);
    // Ten keys come out, because the two mouse reports count for none and Ctrl-Del decodes as
    // plain Del.
    ASSERT_EQ(whole.size(), 10u);
    // Every single split point, and then every byte fed apart, must give the same keys as the
    // whole string.
    for (size_t cut = 1; cut < bytes.size(); ++cut)
        EXPECT_EQ(keys_in_chunks(bytes, {cut}), whole) << "cut at " << cut;
    std::vector<size_t> every_byte;
    for (size_t i = 1; i < bytes.size(); ++i) every_byte.push_back(i);
    EXPECT_EQ(keys_in_chunks(bytes, every_byte), whole);
}

TEST(InputDecode, ArbitraryBytesAlwaysMakeProgress) {
    // Bytes biased towards the ones that start and continue sequences.
    const uint8_t alphabet[] = {0x1b, '[', 'O', '<', ';', '0', '1', '2', '5', '9', '~', 'M', 'm',
                                'A', 'P', '$', 0xc3, 0xa9, 0xe2, 0x96, 0x80, 0xff, 0x7f, 0x00, ' '};
    // A fixed seed keeps the 3000 random strings the same on every run.
    std::mt19937 rng(12345);
    input_decoder d;
    // An added sequence widens what the decoder may wait on, so it takes part in the check.
    decoder_add(d, "\x1b[29~", KEY_F10);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(rng() % 24 + 1, '\0');
        for (char& c : bytes) c = static_cast<char>(alphabet[rng() % sizeof alphabet]);
        size_t pos = 0;
        while (pos < bytes.size()) {
            input_event ev;
            std::string rest = bytes.substr(pos);
            // Without the time-out, the decoder may wait by returning 0 but never claims more
            // bytes than there are.
            size_t waiting = decode_input(d, rest, false, &ev);
            ASSERT_LE(waiting, rest.size());
            size_t used = decode_input(d, rest, true, &ev);
            // With the time-out, the decoder always uses at least one byte.
            ASSERT_GE(used, 1u);
            ASSERT_LE(used, rest.size());
            if (waiting > 0) {
                // When the decoder did not wait, both answers must agree, so the time-out only
                // decides input that was still open.
                ASSERT_EQ(waiting, used);
            }
            pos += used;
        }
    }
}

}  // namespace

namespace {

// ---- Bracketed paste -----------------------------------------------------------

struct fed_key {
    // A decoded key and whether it arrived inside a bracketed paste. Equality compares both, so a
    // key typed where it should have been pasted fails the test.
    uint16_t code;
    bool pasted;
    bool operator==(const fed_key& o) const { return code == o.code && pasted == o.pasted; }
};

// Lets gtest print a fed_key, with the code in hex, in failure messages.
std::ostream& operator<<(std::ostream& os, const fed_key& k) {
    return os << std::hex << k.code << (k.pasted ? " pasted" : "");
}

// Decodes bytes as the terminal backend does, with the paste filter, the
// bytes arriving in pieces of `chunk` (the rest of a piece waits for the
// next one unless nothing follows); the keys and whether each was pasted.
std::vector<fed_key> fed_keys_of(const std::string& bytes, size_t chunk = 0) {
    // A chunk of 0 means all bytes arrive at once.
    if (chunk == 0) chunk = bytes.size();
    input_decoder d;
    paste_filter paste;
    std::vector<fed_key> keys;
    std::string pending;
    // Runs while bytes remain to add or decoded input is still pending. timed_out turns true once
    // the last piece has been appended.
    for (size_t at = 0; at < bytes.size() || !pending.empty();) {
        if (at < bytes.size()) {
            pending += bytes.substr(at, chunk);
            at += chunk;
        }
        const bool timed_out = at >= bytes.size();
        for (;;) {
            input_event ev;
            // While a paste is open, the paste decoder reads the bytes, so escape sequences inside
            // it are not taken as keys.
            size_t used = paste.active ? decode_pasted(pending, timed_out, &ev)
                                       : decode_input(d, pending, timed_out, &ev);
            if (used == 0) break;
            pending.erase(0, used);
            // Everything inside a paste, and both markers, goes through paste_keys, which writes
            // at most the two keys out can hold. Keys outside a paste are kept as typed.
            if (paste.active || ev.kind == input_kind::paste_begin || ev.kind == input_kind::paste_end) {
                uint16_t out[2];
                int n = paste_keys(paste, ev, out);
                for (int i = 0; i < n; ++i) keys.push_back({out[i], true});
            } else if (ev.kind == input_kind::key) {
                keys.push_back({ev.key, false});
            }
            if (pending.empty()) break;
        }
        // With every byte in and the time-out given, leftover bytes mean the decoder stalled.
        // Breaking out avoids an endless loop.
        if (timed_out && !pending.empty()) {
            ADD_FAILURE() << "decoder stalled on timed-out input";
            break;
        }
    }
    return keys;
}

// Expected keys for text that arrives pasted: each byte goes through bios_key_for_byte and is
// flagged as pasted.
std::vector<fed_key> pasted(const std::string& text) {
    std::vector<fed_key> keys;
    for (char c : text) keys.push_back({bios_key_for_byte(static_cast<uint8_t>(c)), true});
    return keys;
}

TEST(BracketedPaste, MarkersAreEventsOfTheirOwn) {
    input_decoder d;
    input_event ev;
    // Both markers are six bytes and come out as events of their own kinds, not as keys.
    EXPECT_EQ(decode_input(d, "\x1b[200~", false, &ev), 6u);
    EXPECT_EQ(ev.kind, input_kind::paste_begin);
    EXPECT_EQ(decode_input(d, "\x1b[201~", false, &ev), 6u);
    EXPECT_EQ(ev.kind, input_kind::paste_end);
    // decode_pasted stops right after the end marker, leaving the x for the normal decoder.
    EXPECT_EQ(decode_pasted("\x1b[201~x", false, &ev), 6u);
    EXPECT_EQ(ev.kind, input_kind::paste_end);
    // The end marker split over two reads waits for its rest.
    EXPECT_EQ(decode_pasted("\x1b[20", false, &ev), 0u);
    EXPECT_EQ(decode_input(d, "\x1b[200", false, &ev), 0u);
}

TEST(BracketedPaste, WhatAPasteBecomes) {
    // B and E are the begin and end markers that wrap each pasted text.
    const std::string B = "\x1b[200~", E = "\x1b[201~";
    struct paste_case {
        const char* name;
        std::string bytes;
        std::vector<fed_key> keys;
    } cases[] = {
        {"plain text", B + "abc" + E, pasted("abc")},
        {"two lines, LF", B + "line one\nline two" + E, pasted("line one line two")},
        {"two lines, CR LF", B + "line one\r\nline two" + E, pasted("line one line two")},
        {"a blank line between", B + "one\r\r\ntwo" + E, pasted("one two")},
        {"line breaks at start and end go", B + "\r\nvalue\r\n" + E, pasted("value")},
        {"TAB is a blank", B + "a\tb" + E, pasted("a b")},
        {"control bytes go", B + "a\x1b\x03\x08\x18\x19" "b" + E, pasted("ab")},
        {"ESC [ inside is text", B + "x\x1b[A" + E, pasted("x[A")},
        {"UTF-8 to CP437", B + "caf\xc3\xa9" + E,
         {{bios_key_for_byte('c'), true}, {bios_key_for_byte('a'), true}, {bios_key_for_byte('f'), true},
          {0x82, true}}},
        {"an empty paste", B + E, {}},
        {"only line breaks", B + "\r\n\r\n" + E, {}},
        {"keys after the paste are typed", B + "a\n" + E + "\r",
         {{bios_key_for_byte('a'), true}, {KEY_ENTER_CODE, false}}},
        {"keys before the paste are typed", "x" + B + "y" + E,
         {{bios_key_for_byte('x'), false}, {bios_key_for_byte('y'), true}}},
        {"an end marker alone is nothing", E + "z", {{bios_key_for_byte('z'), false}}},
    };
    for (const paste_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Inside a paste, line breaks and tabs become one blank between words, with runs collapsed
        // and leading and trailing ones dropped. Control bytes vanish, but the text after an ESC
        // stays. Text without words gives no key.
        EXPECT_EQ(fed_keys_of(c.bytes), c.keys);
        // The same bytes arriving one at a time give the same keys.
        EXPECT_EQ(fed_keys_of(c.bytes, 1), c.keys);
    }
}

TEST(BracketedPaste, AnEndMarkerThatNeverCompletesIsDropped) {
    input_event ev;
    // Timed out, a partial end marker loses only its first byte, with no event. The remaining
    // bytes are left for the next call.
    EXPECT_EQ(decode_pasted("\x1b[20", true, &ev), 1u);
    EXPECT_EQ(ev.kind, input_kind::none);
}

}  // namespace
