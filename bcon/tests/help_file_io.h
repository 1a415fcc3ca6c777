// SPDX-License-Identifier: MIT
// Small helpers the help tests share: temporary directories, whole-file
// reads and writes, running the help compiler, and reading compiled help.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A temporary directory that is removed with everything in it.
struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

bool write_text_file(const std::string& path, const std::string& text);
// Returns false when the file cannot be read.
bool read_whole_file(const std::string& path, std::string* bytes);
bool path_exists(const std::string& path);

// Runs a command through the shell; returns its exit status and puts what it
// printed (standard output and error) into *output.
int run_command(const std::string& command, std::string* output);

// One record of a compiled help index.
struct help_record {
    std::string module;  // up to 12 characters
    unsigned line = 0;
    int32_t offset = 0;
};

// Parses an index file's bytes into records; false when the size is not a
// whole number of 18-byte records.
bool parse_help_index(const std::string& bytes, std::vector<help_record>* records);

// The text of a key as the help window finds it: the first record whose
// module matches without regard to case and whose line matches; the text runs
// to the first NUL, at most 4000 bytes. False when there is no such record or
// the offset lies outside the data.
bool find_help_text(const std::vector<help_record>& index, const std::string& data,
                    const std::string& module, unsigned line, std::string* text);

// Where a text does not fit the window (18 lines of at most 73 cells; 0x01
// and 0x02 take no cell): an empty string when it fits, else the reason.
std::string help_text_fit_problem(const std::string& text);
