// SPDX-License-Identifier: MIT
#include "screen/input_decode.h"

#include <cstring>

#include "screen/cp437.h"
#include "screen/screen.h"

namespace {

// Scan codes of the printable ASCII characters 0x20-0x7E on a US keyboard.
const uint8_t scan_of_printable[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ' '-'/'
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // '0'-'?'
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // '@'-'O'
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // 'P'-'_'
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // '`'-'o'
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // 'p'-'~'
};

uint16_t scan_code(uint8_t ch) { return scan_of_printable[ch - 0x20]; }

input_event key_event(uint16_t code) {
    input_event ev;
    ev.kind = input_kind::key;
    ev.key = code;
    return ev;
}

// Key of ESC [ n ~ (and rxvt's ESC [ n $ / ^ / @ for the shifted forms).
uint16_t tilde_key(int n) {
    switch (n) {
        case 1: case 7: return KEY_HOME_CODE;
        case 2: return KEY_INS_CODE;
        case 3: return KEY_DEL_CODE;
        case 4: case 8: return KEY_END_CODE;
        case 5: return KEY_PGUP_CODE;
        case 6: return KEY_PGDN_CODE;
        case 11: return KEY_F1;
        case 12: return KEY_F2;
        case 13: return KEY_F3;
        case 14: return KEY_F4;
        case 15: return KEY_F5;
        case 17: return KEY_F6;
        case 18: return KEY_F7;
        case 19: return KEY_F8;
        case 20: return KEY_F9;
        case 21: return KEY_F10;
        case 23: return KEY_F11;
        case 24: return KEY_F12;
    }
    return 0;
}

// Key of a final letter shared by CSI and SS3 forms (cursor keys, Home, End,
// F1-F4); lower-case arrows are rxvt's shifted or control arrows.
uint16_t letter_key(uint8_t final) {
    switch (final) {
        case 'A': case 'a': return KEY_UP_CODE;
        case 'B': case 'b': return KEY_DOWN_CODE;
        case 'C': case 'c': return KEY_RIGHT_CODE;
        case 'D': case 'd': return KEY_LEFT_CODE;
        case 'H': return KEY_HOME_CODE;
        case 'F': return KEY_END_CODE;
        case 'P': return KEY_F1;
        case 'Q': return KEY_F2;
        case 'R': return KEY_F3;
        case 'S': return KEY_F4;
    }
    return 0;
}

// The application keypad of SS3: ESC O M is Enter, ESC O j..y the keypad's
// operators and digits.
uint16_t keypad_key(uint8_t final) {
    if (final == 'M') return KEY_ENTER_CODE;
    if (final == 'X') return bios_key_for_byte('=');
    if (final >= 'j' && final <= 'y') {
        static const char keypad_chars[] = "*+,-./0123456789";
        return bios_key_for_byte(static_cast<uint8_t>(keypad_chars[final - 'j']));
    }
    return 0;
}

// A parsed escape sequence: how many bytes, and what it means.
enum class parse_state { complete, incomplete };
struct parsed {
    parse_state state = parse_state::complete;
    size_t length = 0;
    input_event ev;  // kind none: a well-formed sequence with no meaning here
};

constexpr size_t MAX_SEQUENCE = 32;

// Numeric parameters of a CSI sequence: "1;5" -> {1, 5}; an empty one is 0.
std::vector<int> parameters(const uint8_t* p, size_t n) {
    std::vector<int> out(1, 0);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == ';') {
            out.push_back(0);
        } else if (p[i] >= '0' && p[i] <= '9') {
            if (out.back() < 100000) out.back() = out.back() * 10 + (p[i] - '0');
        }
    }
    return out;
}

input_event sgr_mouse(const std::vector<int>& p, bool release) {
    input_event ev;
    if (p.size() < 3) return ev;
    int b = p[0];
    if (b & 128) return ev;  // buttons 8-11
    ev.kind = input_kind::mouse;
    ev.mouse.button = b & 3;
    ev.mouse.motion = (b & 32) != 0;
    ev.mouse.wheel = (b & 64) != 0;
    ev.mouse.release = release;
    ev.mouse.col = p[1] > 0 ? p[1] - 1 : 0;
    ev.mouse.row = p[2] > 0 ? p[2] - 1 : 0;
    return ev;
}

// ESC [ M b x y: the old X10/normal mouse report, each value plus 32.
input_event x10_mouse(uint8_t b, uint8_t x, uint8_t y) {
    input_event ev;
    ev.kind = input_kind::mouse;
    int code = b - 32;
    ev.mouse.motion = (code & 32) != 0;
    ev.mouse.wheel = (code & 64) != 0;
    ev.mouse.button = code & 3;
    // Button 3 without motion is "a button went up" (which one is not said).
    ev.mouse.release = ev.mouse.button == 3 && !ev.mouse.motion && !ev.mouse.wheel;
    ev.mouse.col = x > 32 ? x - 33 : 0;
    ev.mouse.row = y > 32 ? y - 33 : 0;
    return ev;
}

// ESC [ ... : buf[0] = ESC, buf[1] = '['.
parsed parse_csi(const uint8_t* buf, size_t len) {
    parsed r;
    if (len < 3) {
        r.state = parse_state::incomplete;
        return r;
    }
    // Linux console F1-F5: ESC [ [ A .. ESC [ [ E.
    if (buf[2] == '[') {
        if (len < 4) {
            r.state = parse_state::incomplete;
            return r;
        }
        r.length = 4;
        if (buf[3] >= 'A' && buf[3] <= 'E')
            r.ev = key_event(static_cast<uint16_t>(KEY_F1 + ((buf[3] - 'A') << 8)));
        return r;
    }
    // X10 mouse report: three raw bytes follow.
    if (buf[2] == 'M') {
        if (len < 6) {
            r.state = parse_state::incomplete;
            return r;
        }
        r.length = 6;
        r.ev = x10_mouse(buf[3], buf[4], buf[5]);
        return r;
    }
    size_t i = 2;
    uint8_t prefix = 0;
    if (buf[i] >= '<' && buf[i] <= '?') prefix = buf[i++];
    size_t params_start = i;
    while (i < len && buf[i] >= 0x30 && buf[i] <= 0x3F) ++i;
    size_t params_end = i;
    // rxvt ends its shifted keys with '$' (0x24), which would otherwise be
    // an intermediate byte.
    if (i < len && buf[i] == '$' && prefix == 0) {
        r.length = i + 1;
        r.ev = key_event(tilde_key(parameters(buf + params_start, params_end - params_start)[0]));
        if (r.ev.key == 0) r.ev = input_event();
        return r;
    }
    while (i < len && buf[i] >= 0x20 && buf[i] <= 0x2F) ++i;
    if (i >= len) {
        if (len >= MAX_SEQUENCE) {
            r.length = len;  // runaway garbage
            return r;
        }
        r.state = parse_state::incomplete;
        return r;
    }
    uint8_t final = buf[i];
    if (final < 0x40 || final > 0x7E) {
        r.length = i;  // malformed: drop what came before the odd byte
        return r;
    }
    r.length = i + 1;
    bool intermediates = i != params_end;
    std::vector<int> p = parameters(buf + params_start, params_end - params_start);
    if (prefix == '<') {
        if ((final == 'M' || final == 'm') && !intermediates) r.ev = sgr_mouse(p, final == 'm');
        return r;
    }
    if (prefix != 0 || intermediates) return r;
    if (final == '~' && p.size() == 1 && (p[0] == 200 || p[0] == 201)) {
        r.ev.kind = p[0] == 200 ? input_kind::paste_begin : input_kind::paste_end;
        return r;
    }
    uint16_t code = 0;
    if (final == '~' || final == '^' || final == '@') {
        code = tilde_key(p[0]);
    } else if (final == 'Z') {
        code = KEY_SHIFT_TAB;
    } else {
        code = letter_key(final);
    }
    if (code != 0) r.ev = key_event(code);
    return r;
}

// ESC O x, possibly with modifier digits (ESC O 5 P of old xterms).
parsed parse_ss3(const uint8_t* buf, size_t len) {
    parsed r;
    size_t i = 2;
    while (i < len && ((buf[i] >= '0' && buf[i] <= '9') || buf[i] == ';')) ++i;
    if (i >= len) {
        r.state = len >= MAX_SEQUENCE ? parse_state::complete : parse_state::incomplete;
        r.length = len;
        return r;
    }
    uint8_t final = buf[i];
    if (final < 0x40 || final > 0x7E) {
        r.length = i;
        return r;
    }
    r.length = i + 1;
    uint16_t code = letter_key(final);
    if (code == 0) code = keypad_key(final);
    if (code != 0) r.ev = key_event(code);
    return r;
}

// The longest extra sequence that buf begins with (0 when none), and whether
// buf is a proper beginning of some extra sequence.
size_t match_extra(const input_decoder& d, const uint8_t* buf, size_t len, uint16_t* code,
                   bool* partial) {
    size_t best = 0;
    *partial = false;
    for (const auto& [seq, key] : d.extra) {
        if (len >= seq.size()) {
            if (seq.size() > best && std::memcmp(buf, seq.data(), seq.size()) == 0) {
                best = seq.size();
                *code = key;
            }
        } else if (std::memcmp(buf, seq.data(), len) == 0) {
            *partial = true;
        }
    }
    return best;
}

size_t decode_escape(const input_decoder& d, const uint8_t* buf, size_t len, bool timed_out,
                     input_event* ev) {
    if (len == 1) {
        if (!timed_out) return 0;
        *ev = key_event(KEY_ESC_CODE);
        return 1;
    }
    parsed r;
    if (buf[1] == '[') {
        r = parse_csi(buf, len);
    } else if (buf[1] == 'O') {
        r = parse_ss3(buf, len);
    } else if (buf[1] == 0x1B || buf[1] >= 0x80) {
        // A second ESC (or a non-ASCII character) starts something new: this
        // ESC was a key of its own.
        r.length = 1;
        r.ev = key_event(KEY_ESC_CODE);
    } else {
        // ESC and a character: the terminal's form of Alt with that key.
        r.length = 2;
        uint16_t alt = bios_alt_key(buf[1]);
        if (alt != 0) r.ev = key_event(alt);
    }
    if (r.state == parse_state::complete && r.ev.kind != input_kind::none) {
        *ev = r.ev;
        return r.length;
    }
    // Not a key of the built-in table: the terminal's own strings decide.
    uint16_t code = 0;
    bool partial = false;
    size_t n = match_extra(d, buf, len, &code, &partial);
    if (n > 0 && (!partial || timed_out || r.state == parse_state::complete)) {
        *ev = key_event(code);
        return n;
    }
    if (r.state == parse_state::incomplete || partial) {
        if (!timed_out) return 0;
        // The rest of the sequence did not come: drop the fragment.
        *ev = input_event();
        return r.state == parse_state::incomplete ? len : (r.length > 0 ? r.length : 1);
    }
    *ev = input_event();
    return r.length > 0 ? r.length : 1;
}

// Length of a UTF-8 sequence from its first byte; 0 for a byte that cannot
// start one.
size_t utf8_length(uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

input_event character_event(char32_t u) {
    int ch = unicode_to_cp437(u);
    if (ch < 0) return input_event();
    return key_event(bios_key_for_byte(static_cast<uint8_t>(ch)));
}

size_t decode_non_ascii(const uint8_t* buf, size_t len, bool timed_out, input_event* ev) {
    size_t need = utf8_length(buf[0]);
    if (need > 0) {
        size_t have = len < need ? len : need;
        bool valid = true;
        for (size_t i = 1; i < have; ++i)
            if ((buf[i] & 0xC0) != 0x80) valid = false;
        if (valid && have < need) {
            if (!timed_out) return 0;
            // Nothing followed: a truncated character, or a single Latin-1
            // byte of a terminal that does not send UTF-8.
            if (have > 1) {
                *ev = input_event();
                return have;
            }
            valid = false;
        }
        if (valid) {
            char32_t u = buf[0] & (0x7F >> need);
            for (size_t i = 1; i < need; ++i) u = (u << 6) | (buf[i] & 0x3F);
            // Overlong and surrogate forms are not characters.
            bool ok = !(need == 3 && (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))) &&
                      !(need == 4 && (u < 0x10000 || u > 0x10FFFF));
            *ev = ok ? character_event(u) : input_event();
            return need;
        }
    }
    // Not UTF-8: a terminal sending Latin-1.
    *ev = buf[0] >= 0xA0 ? character_event(buf[0]) : input_event();
    return 1;
}

constexpr char PASTE_END[] = "\x1b[201~";
constexpr size_t PASTE_END_LEN = sizeof PASTE_END - 1;

}  // namespace

size_t decode_pasted(const uint8_t* buf, size_t len, bool timed_out, input_event* ev) {
    *ev = input_event();
    if (len == 0) return 0;
    if (buf[0] == 0x1B) {
        size_t n = len < PASTE_END_LEN ? len : PASTE_END_LEN;
        if (std::memcmp(buf, PASTE_END, n) == 0) {
            if (n == PASTE_END_LEN) {
                ev->kind = input_kind::paste_end;
                return n;
            }
            if (!timed_out) return 0;
        }
        return 1;  // an ESC inside a paste is no key
    }
    if (buf[0] < 0x80) {
        uint8_t b = buf[0];
        if (b == '\r' || b == '\n' || b == '\t' || (b >= 0x20 && b < 0x7F)) *ev = key_event(bios_key_for_byte(b));
        return 1;
    }
    return decode_non_ascii(buf, len, timed_out, ev);
}

int paste_keys(paste_filter& f, const input_event& ev, uint16_t keys[2]) {
    if (ev.kind == input_kind::paste_begin) {
        f = paste_filter();
        f.active = true;
        return 0;
    }
    if (ev.kind == input_kind::paste_end) {
        f = paste_filter();  // line breaks at the end are dropped
        return 0;
    }
    if (!f.active || ev.kind != input_kind::key) return 0;
    const uint8_t ch = static_cast<uint8_t>(ev.key & 0xFF);
    const bool line_break = ev.key == KEY_ENTER_CODE || ch == '\r' || ch == '\n';
    if (line_break || ev.key == KEY_TAB_CODE) {
        if (f.has_text) f.break_pending = true;
        return 0;
    }
    int n = 0;
    if (f.break_pending) keys[n++] = bios_key_for_byte(' ');
    f.break_pending = false;
    f.has_text = true;
    keys[n++] = ev.key;
    return n;
}

void decoder_add(input_decoder& d, const std::string& sequence, uint16_t code) {
    if (sequence.size() < 2 || sequence[0] != '\x1b' || code == 0) return;
    for (auto& entry : d.extra) {
        if (entry.first == sequence) return;  // the first description wins
    }
    d.extra.emplace_back(sequence, code);
}

size_t decode_input(const input_decoder& d, const uint8_t* buf, size_t len, bool timed_out,
                    input_event* ev) {
    *ev = input_event();
    if (len == 0) return 0;
    if (buf[0] == 0x1B) return decode_escape(d, buf, len, timed_out, ev);
    if (buf[0] < 0x80) {
        *ev = key_event(bios_key_for_byte(buf[0]));
        return 1;
    }
    return decode_non_ascii(buf, len, timed_out, ev);
}

uint16_t bios_key_for_byte(uint8_t ch) {
    switch (ch) {
        case 0x00: return 0x0300;  // Ctrl-@ (Ctrl-2)
        case 0x08: case 0x7F: return KEY_BS_CODE;
        case 0x09: return KEY_TAB_CODE;
        case 0x0A: case 0x0D: return KEY_ENTER_CODE;
        case 0x1B: return KEY_ESC_CODE;
        case 0x1C: return 0x2B1C;  // Ctrl-backslash
        case 0x1D: return 0x1B1D;  // Ctrl-]
        case 0x1E: return 0x071E;  // Ctrl-^
        case 0x1F: return 0x0C1F;  // Ctrl-_
    }
    if (ch < 0x1B) return static_cast<uint16_t>(scan_code(static_cast<uint8_t>('a' + ch - 1)) << 8 | ch);
    if (ch < 0x7F) return static_cast<uint16_t>(scan_code(ch) << 8 | ch);
    return ch;
}

uint16_t bios_alt_key(uint8_t ch) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return static_cast<uint16_t>(scan_code(ch) << 8);
    if (ch >= '1' && ch <= '9') return static_cast<uint16_t>((0x78 + ch - '1') << 8);
    if (ch == '0') return 0x8100;
    if (ch == '-') return 0x8200;
    if (ch == '=') return 0x8300;
    return 0;
}
