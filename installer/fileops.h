// SPDX-License-Identifier: MIT
// The installer's file operations: making directories, opening with a retry
// on sharing conflicts, copying an archive with a progress box, and running
// the archiver. Each reports its own failure on the screen and returns a
// status; none ends the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 1 when the directory exists or was made; 0 after the message "Unable to
// Create Directory '%s'".
int mkdir_if_missing(const std::string& path);

// Opens in binary mode: read-only access denies other writers, any other
// access (DOS_O_* bits) denies all other access. A sharing conflict is
// retried up to 100 more times, then "NOPEN: ACCESS DENIED" is printed.
// Returns the handle or -1.
int open_retry(const std::string& path, unsigned access);

// Transfer count bytes in pieces of at most 32767; the count, or -1 when any
// piece fell short.
long block_read(int handle, void* buf, uint32_t count);
long block_write(int handle, const void* buf, uint32_t count);

// The copy in blocks of COPY_BLOCK bytes: each piece and the percentage shown
// before it is copied (0 first, then 100 / (length / copied so far),
// truncated).
constexpr uint32_t COPY_BLOCK = 32768;
struct copy_step {
    uint32_t piece;
    unsigned percent;
    bool operator==(const copy_step&) const = default;
};
std::vector<copy_step> copy_steps(uint32_t length);

// Whether two DOS paths name the same file: the same text, or the same host
// file after translation.
bool same_file(const std::string& a, const std::string& b);

// Copies src to dst (DOS paths) in a box "Copying ... to ...". 0 on success,
// also when both name the same file; -1 after a message ("ERR_OPEN",
// "ERR_LEN", "ERR_ALLOC", "ERR_READ", "ERR_WRITE" and the path) and a key.
// A failed copy leaves no partial dst behind.
int copy_file(const std::string& src, const std::string& dst);

// Results of run_archiver besides the archiver's own exit code.
constexpr int ARCHIVER_NOT_STARTED = -1;
constexpr int ARCHIVE_REFUSED = -2;  // damaged, truncated or unsafe archive
constexpr int ARCHIVE_INCOMPLETE = -3;  // a member is missing or short after the extraction

// A text the message box can show as its title.
constexpr size_t MESSAGE_BOX_TEXT = 70;
// A message on the cleared full screen, then "Hit any key to continue." and
// a key; the screen comes back afterwards.
void full_screen_message(const std::string& text);
// text with its lines broken at blanks to at most width characters ("\r\n"
// between lines); a word longer than a line is split.
std::string wrap_text(const std::string& text, size_t width);

// Extracts archive into dir on the cleared full screen, with the archiver's
// output shown there: "LHA" in source_path when that file exists, else
// "lhasa" from PATH by its own name, "lha" only where lhasa is missing. It
// runs inside dir, opened as a directory of this user that is not a link,
// as  <program> xfw=. <archive>  (extract, overwrite without asking, into
// the current directory), the archive's path translated to an absolute host
// path. The archive is checked before (see lzh_check.h); afterwards every
// member must be in dir with its size, and gets the mode and time its
// header records (the extractor's own are not relied on). 0 on success;
// otherwise a message and a key, and ARCHIVER_NOT_STARTED, ARCHIVE_REFUSED,
// ARCHIVE_INCOMPLETE or the exit code.
int run_archiver(const std::string& source_path, const std::string& archive, const std::string& dir);
// The program run_archiver would start for source_path (a host path, or the
// bare name "lhasa" or "lha").
std::string archiver_program(const std::string& source_path);
