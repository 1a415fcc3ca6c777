// SPDX-License-Identifier: MIT
// A fixture for the installer's tests: a temporary directory with a small
// distribution set of our own (the seven archives, written with the LZH
// writer of tools/), the installer run on the headless screen, and helpers
// to look at the files it leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "installer/installer.h"
#include "screen/headless.h"
#include "screen/screen.h"
#include "tools/lzh_write.h"

class InstallerTest : public ::testing::Test {
protected:
    std::string root;      // the temporary directory (host path, no trailing '/')
    std::string source;    // root + "/dist": the installer's own directory
    std::string old_cwd;
    std::string old_path;  // PATH, restored afterwards
    std::string output;    // what the run printed on standard output

    void SetUp() override;
    void TearDown() override;

    // The archive of one set in the source directory (name like "EXEC").
    void write_archive(const std::string& set, const std::vector<lzh_member>& members);
    // Every set of the small distribution set.
    void write_all_archives();
    // Members of the small distribution set, per set name.
    static std::vector<lzh_member> members_of(const std::string& set);

    // Runs the installer with the given arguments (after the program name)
    // on the 25-row headless screen SetUp started; the keys must already be
    // queued. Returns
    // its exit code; standard output lands in `output`.
    int run(std::initializer_list<std::string> args);

    std::string host(const std::string& relative) const { return root + "/" + relative; }
    bool exists(const std::string& relative) const;
    std::string read(const std::string& relative) const;
    void write(const std::string& relative, const std::string& bytes) const;
    void make_dir(const std::string& relative) const;
};

// Keys.
void keys(std::initializer_list<uint16_t> codes);
void type_text(const std::string& text);
// Highlight item n of a list from its top and press Enter.
void pick(int n);
// ESC on the main menu, then "Yes" to "Abort Installation".
void abort_installation();

bool shows(const std::string& screen, const std::string& text);
// Whether the screen shows text as a message broken into lines shows it:
// the rows are read as one text, joined by one blank, trailing blanks
// dropped.
bool shows_text(const std::string& screen, const std::string& text);

// One member written by hand with a header of the given level (0 to 3),
// stored data and the given method text; name is stored as given (it may
// hold a NUL and a comment, or '\' between directories). Without the end
// mark. At levels 1 to 3 a dir that is not empty is stored as given in a
// directory extended header (0x02), components ended or separated by 0xFF.
std::string hand_made_member(int level, const std::string& name, const std::string& data,
                             const std::string& method = "-lh0-", const std::string& dir = "");

// Whether a program is found in PATH.
bool have_program(const char* name);
// Its path as found in PATH, "" when it is not there.
std::string program_in_path(const char* name);
// The last screen recorded with headless_snapshot(), "" when none.
std::string last_snapshot();
