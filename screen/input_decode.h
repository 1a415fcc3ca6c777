// SPDX-License-Identifier: MIT
// Terminal input bytes to BIOS key codes and mouse events.
//
// The terminal backend reads the tty itself and decodes here, so that every
// key arrives the same way whatever TERM says: the sequences of xterm and its
// kin, tmux and screen, the Linux console, rxvt and PuTTY are all known, and
// the terminal's own terminfo key strings are added on top (decoder_add). The
// decoder is a pure function over a byte buffer so that it can be tested on
// raw byte strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class input_kind : uint8_t {
    none,         // bytes consumed without an event (an unknown or ignored sequence)
    key,          // a BIOS key code in key
    mouse,        // a mouse report in mouse
    paste_begin,  // ESC [ 200 ~: what follows was pasted (bracketed paste)
    paste_end,    // ESC [ 201 ~: the paste is over
};

struct mouse_report {
    int col = 0;  // 0-based cell
    int row = 0;
    int button = 0;        // 0 left, 1 middle, 2 right, 3 none (motion without a button)
    bool release = false;  // the button went up
    bool motion = false;   // a drag (or move) report rather than a press
    bool wheel = false;    // a wheel step (button 0 up, 1 down)
};

struct input_event {
    input_kind kind = input_kind::none;
    uint16_t key = 0;
    mouse_report mouse;
};

struct input_decoder {
    // Extra sequences (from terminfo), tried when the built-in table does not
    // know a sequence.
    std::vector<std::pair<std::string, uint16_t>> extra;
};

// Inside a bracketed paste: the first event of buf[0..len), which is
// paste_end for ESC [ 201 ~ and otherwise one pasted character as a key
// (line breaks as Enter, TAB as TAB, UTF-8 as CP437); other control bytes,
// ESC among them, are consumed without an event. Returns 0 when buf is the
// beginning of the end marker or of a character and more must be read.
size_t decode_pasted(const uint8_t* buf, size_t len, bool timed_out, input_event* ev);
inline size_t decode_pasted(const std::string& s, bool timed_out, input_event* ev) {
    return decode_pasted(reinterpret_cast<const uint8_t*>(s.data()), s.size(), timed_out, ev);
}

// What a paste becomes as keys: its characters as typed; a run of line
// breaks (CR, LF, CR LF, blank lines) or a TAB between text becomes one
// blank; line breaks at the start and end of the paste go. So a pasted line
// break never acts as Enter, and nothing pasted acts as a control key.
struct paste_filter {
    bool active = false;        // between the paste markers
    bool has_text = false;      // a character of this paste was passed on
    bool break_pending = false; // line breaks came after text: a blank if more text follows
};
// Feeds one decoded event through the filter: paste_begin and paste_end
// switch it; a key of the paste gives 0, 1 or 2 keys in keys[]. Returns how
// many. Events outside a paste are not the filter's (returns 0).
int paste_keys(paste_filter& f, const input_event& ev, uint16_t keys[2]);

// Add a key string of the terminal's description. Strings that are not
// escape sequences (a single byte such as ^H) are ignored: single bytes are
// decoded by the fixed rules.
void decoder_add(input_decoder& d, const std::string& sequence, uint16_t code);

// Decode the first event of buf[0..len). Returns the number of bytes used, or
// 0 when the bytes are the beginning of a longer sequence and more must be
// read. With timed_out set (no further byte came in time) nothing is left
// pending: a lone ESC becomes the ESC key and a truncated sequence is dropped.
size_t decode_input(const input_decoder& d, const uint8_t* buf, size_t len, bool timed_out,
                    input_event* ev);
inline size_t decode_input(const input_decoder& d, const std::string& s, bool timed_out,
                           input_event* ev) {
    return decode_input(d, reinterpret_cast<const uint8_t*>(s.data()), s.size(), timed_out, ev);
}

// The BIOS key code of one typed byte as a US PC keyboard produces it:
// printable ASCII with its scan code, control bytes as Ctrl-letter (Ctrl-A
// 0x1E01) or Enter, TAB, BS (0x08 and 0x7F), ESC; CP437 bytes 0x80-0xFF with
// scan code 0.
uint16_t bios_key_for_byte(uint8_t ch);

// The BIOS code of Alt with a letter or digit (scan code, character 0), or 0.
uint16_t bios_alt_key(uint8_t ch);
