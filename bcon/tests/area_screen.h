// SPDX-License-Identifier: MIT
// A fixture for the area editors: a headless screen with the bcon shell set
// up, over a fresh default BBS in a temporary directory, with MAIN.CNF,
// XTRN.CNF, CHAT.CNF, MSGS.CNF and FILE.CNF loaded as the top menu loads them; and small key and
// screen helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "bcon/bcon.h"
#include "bcon/kit/reader_messages.h"
#include "bcon/kit/save_review.h"
#include "bcon/tests/help_file_io.h"
#include "cnf/chat_cnf.h"
#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "cnf/defaults.h"
#include "cnf/file_cnf.h"
#include "cnf/fingerprint.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "cnf/xtrn_cnf.h"
#include "dosfs/dosfs.h"
#include "screen/screen.h"

// A scripted display for the editors, like the headless backend, with one
// addition: SNAPSHOT in the key script records the whole screen at the moment
// the program asks for its next key, so a test can look at a window that is
// closed again before the editor returns.
constexpr uint16_t SNAPSHOT = 0xFFFE;
// Likewise RUN_ACTION runs the next action given to script_screen::action at
// that moment: what another program does while a question is open.
constexpr uint16_t RUN_ACTION = 0xFFFD;

namespace script_screen {
void start(int esc_limit);          // attach it (25 rows, colour), script empty
void key(uint16_t code);
// Keys asked for while the script is empty come from next (false: none, ESC
// is fed as without it); the script and the count of fed ESC keys start
// afresh. An empty function switches it off.
void generate(std::function<bool(uint16_t*)> next);
void type(const std::string& text);  // '\r' is Enter, '\x1b' ESC
void action(std::function<void()> run);  // queues run and RUN_ACTION
size_t pending();
// The screens recorded so far, rows joined with '\n'.
const std::vector<std::string>& shots();
std::string dump();                  // the screen now
}  // namespace script_screen

inline void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) script_screen::key(c);
}
inline void type(const std::string& text) { script_screen::type(text); }
inline void snapshot() { script_screen::key(SNAPSHOT); }

// Highlight item n of a list from its top and press Enter.
inline void pick(int n) {
    script_screen::key(KEY_HOME_CODE);
    for (int i = 0; i < n; ++i) script_screen::key(KEY_DOWN_CODE);
    script_screen::key(KEY_ENTER_CODE);
}

// The row of a recorded screen (or of the screen now when shot is empty).
inline std::vector<std::string> rows_of(const std::string& shot) {
    std::vector<std::string> rows;
    size_t pos = 0;
    while (pos <= shot.size()) {
        size_t end = shot.find('\n', pos);
        if (end == std::string::npos) end = shot.size();
        rows.push_back(shot.substr(pos, end - pos));
        pos = end + 1;
    }
    return rows;
}

// From the column where text begins on the first row holding it, width
// characters of that row; "" when the text is not there.
inline std::string line_from(const std::string& shot, const std::string& text, size_t width) {
    for (const std::string& row : rows_of(shot)) {
        size_t col = row.find(text);
        if (col != std::string::npos) return row.substr(col, width);
    }
    return "";
}

inline bool shows(const std::string& shot, const std::string& text) { return shot.find(text) != std::string::npos; }

// The row of a recorded screen holding text; -1 when it is not there.
inline int row_of(const std::string& shot, const std::string& text) {
    const std::vector<std::string> rows = rows_of(shot);
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].find(text) != std::string::npos) return int(r);
    return -1;
}

// The one screen a test recorded ("" and a failure when there is not
// exactly one).
inline const std::string& only_shot() {
    static const std::string none;
    EXPECT_EQ(script_screen::shots().size(), 1u);
    return script_screen::shots().empty() ? none : script_screen::shots()[0];
}

// ESC n times, then the answer to "Save Changes" (Yes or No).
inline void escapes(int n) {
    for (int i = 0; i < n; ++i) script_screen::key(KEY_ESC_CODE);
}
inline void answer_save(bool yes) { keys({yes ? KEY_HOME_CODE : KEY_END_CODE, KEY_ENTER_CODE}); }

// List `which` of a configuration file made of counted lists (a 16-bit
// count, then records of the list's size), from its count on; "" when the
// file is too short.
inline std::string counted_list_bytes(const std::string& bytes, std::initializer_list<size_t> record_sizes,
                                      size_t which) {
    size_t at = 0, i = 0;
    for (size_t size : record_sizes) {
        if (at + 2 > bytes.size()) return "";
        const size_t count = uint8_t(bytes[at]) | size_t(uint8_t(bytes[at + 1])) << 8;
        const size_t end = at + 2 + count * size;
        if (i++ == which) return bytes.substr(at, end - at);
        at = end;
    }
    return "";
}

class AreaScreen : public ::testing::Test {
protected:
    temp_dir dir;
    std::string previous_cwd;

    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        script_screen::start(40);
        bcon_setup_screen(dir.file("bin/bcon"));
        std::string error;
        ASSERT_TRUE(make_default_bbs(dir.file("BBS"), &error)) << error;
        ASSERT_TRUE(dos_getcwd(&previous_cwd));
        // bcon runs in the control directory; the paths in the files are
        // relative to it.
        ASSERT_EQ(dos_chdir(dir.file("BBS/CTRL")), 0);
        set_ctrl_dir("..\\CTRL\\");
        changes = 0;
        window_level = 0;
        forget_fingerprints();  // a fresh area, as the top menu opens one
        load();
    }

    void TearDown() override {
        free_file_cfg();
        free_msgs_cfg();
        free_chat_cfg();
        free_xtrn_cfg();
        free_main_cfg();
        dos_chdir(previous_cwd);
        changes = 0;
    }

    void load() {
        ASSERT_TRUE(read_main_cnf(bcon_reader_messages));
        ASSERT_TRUE(read_xtrn_cnf(bcon_reader_messages));
        ASSERT_TRUE(read_chat_cnf(bcon_reader_messages));
        ASSERT_TRUE(read_msgs_cnf(bcon_reader_messages));
        ASSERT_TRUE(read_file_cnf(bcon_reader_messages));
    }
    void reload() {
        free_file_cfg();
        free_msgs_cfg();
        free_chat_cfg();
        free_xtrn_cfg();
        free_main_cfg();
        load();
    }

    std::string ctrl_file(const std::string& name) const { return dir.file("BBS/CTRL/" + name); }
    std::string file_bytes(const std::string& name) const {
        std::string bytes;
        read_whole_file(ctrl_file(name), &bytes);
        return bytes;
    }
};

// A fixed-width string field as the files hold it: the text, then NULs.
inline std::string str_field(const std::string& text, size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, '\0');
    return out;
}

inline std::string u16_field(uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

inline std::string u32_field(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}
