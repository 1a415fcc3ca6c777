// SPDX-License-Identifier: MIT
// FILE.CNF: transfer settings, file types, download events, transfer
// protocols, alternate file paths, file libraries and directories, and text
// file sections.
//
// A directory's library index is kept as the file holds it, also when a
// damaged file gives a value out of range: every use must check it against
// the number of libraries first. The writer stores such directories after
// the grouped ones, unchanged.
#pragma once

#include <cstdint>

#include "cnf/cnf_io.h"

inline constexpr size_t FILE_SETTINGS_SIZE = 152;
inline constexpr size_t FILE_TYPE_FILE_SIZE = 125;
inline constexpr size_t FILE_ACTION_FILE_SIZE = 166;
inline constexpr size_t XFER_PROTOCOL_FILE_SIZE = 472;
inline constexpr size_t ALT_PATH_FILE_SIZE = 80;
inline constexpr size_t FILE_LIB_FILE_SIZE = 194;
inline constexpr size_t FILE_DIR_FILE_SIZE = 579;
inline constexpr size_t TEXT_SECTION_FILE_SIZE = 107;
inline constexpr size_t FILE_CNF_EMPTY_SIZE = 172;

// Limits of the lists, as the editors keep them.
inline constexpr unsigned MAX_FILE_LIBS = 500;
inline constexpr unsigned MAX_FILE_DIRS = 20000;
inline constexpr unsigned MAX_DIRS_PER_LIB = 500;
inline constexpr unsigned MAX_FILE_LIST_RECORDS = 500;  // the other lists

// Largest number of files of a directory.
inline constexpr uint16_t MAX_FILES_LIMIT = 2000;
// The longest batch queues and the most destination users of a transfer.
inline constexpr uint16_t MAX_XFER_QUEUE = 500;

// Extractable, compressable and viewable file types.
struct file_type {
    char ext[4];
    char cmd[64];
    char access_req[41];
};

// Testable file types and download events.
struct file_action {
    char ext[4];
    char cmd[64];
    char working_text[41];
    char access_req[41];
};

enum : uint32_t {
    PROT_DSZLOG = 0x1,
};

struct xfer_protocol {
    char mnemonic;
    char name[26];
    char upload_cmd[64];
    char download_cmd[64];
    char batch_upload_cmd[64];
    char batch_download_cmd[64];
    char extra_cmd[64];  // edited by no menu; stored and copied unchanged
    char bidir_cmd[64];
    uint32_t flags;
    char access_req[41];
};

// An alternate file path; all 64 bytes are stored as they are held.
struct alt_path {
    char path[64];
};

struct file_lib {
    char long_name[41];
    char short_name[16];
    char access_req[41];
};

// Directory flags.
enum : uint32_t {
    DIR_CHECK_EXISTS = 0x1,
    DIR_FORCE_RATINGS = 0x2,
    DIR_MULTI_NUMBERING = 0x4,
    DIR_DUP_SEARCH = 0x8,
    DIR_FREE_DOWNLOADS = 0x10,
    DIR_FREE_DL_TIME = 0x20,
    DIR_CREDIT_UPLOADS = 0x40,
    DIR_CREDIT_DOWNLOADS = 0x80,
    DIR_ANON_OK = 0x100,
    DIR_ANON_ONLY = 0x200,
    DIR_UPLOAD_DATE = 0x400,
    DIR_IMPORT_DIZ = 0x800,
};

struct file_dir {
    uint16_t lib;  // index in file_cfg.libs (may be out of range in a damaged file)
    char long_name[41];
    char short_name[26];
    char code[9];
    char data_dir[64];  // empty: "DIRS\" under the data directory
    char access_req[41];
    char upload_req[41];
    char download_req[41];
    char operator_req[41];
    char xfer_path[64];
    char upload_sem[64];
    uint16_t max_files;
    char allowed_exts[41];
    uint32_t flags;
    uint8_t slow_device;
    uint8_t sort_order;
    char exempt_req[41];
    uint16_t unedited_value;  // edited by no menu; stored and copied unchanged
    uint16_t upload_credit_pct;
    uint16_t download_credit_pct;
};

struct text_section {
    char name[41];
    char code[9];  // files in "%sTEXT\%s" of the data directory
    char access_req[41];
};

struct file_config {
    uint16_t min_free_disk_k;
    uint16_t max_batch_uploads;
    uint16_t max_batch_downloads;
    uint16_t max_user_xfer_dests;
    uint16_t credit_on_upload_pct;
    uint16_t credit_on_download_pct;
    uint16_t leech_pct;
    uint16_t leech_secs;

    counted_list<file_type> extractables;
    counted_list<file_type> compressables;
    counted_list<file_type> viewables;
    counted_list<file_action> testables;
    counted_list<file_action> download_events;
    counted_list<xfer_protocol> protocols;
    counted_list<alt_path> alt_paths;
    counted_list<file_lib> libs;
    counted_list<file_dir> dirs;
    counted_list<text_section> text_sections;
};

extern file_config file_cfg;

// The library of a directory, or null when its index is out of range (a
// damaged file). The index itself is kept and stored unchanged.
file_lib* dir_lib(const file_config& cfg, const file_dir& dir);

// Reads ctrl_dir + "FILE.CNF" into file_cfg. A directory without a transfer
// path gets "%sDIRS\%s\" (data directory of MAIN.CNF, code); max_files is cut
// to 2000. On failure the messages are printed and false is returned; the
// caller ends the program.
bool read_file_cnf(const reader_messages& messages);

// Writes file_cfg to ctrl_dir + "FILE.CNF" (previous contents kept as
// FILE.CNB), directories grouped by library; then, unless skip_dir_checks,
// creates the directories the records name. A failure is reported through
// the error box; returns false when the file was not written (then no
// directory is created).
bool write_file_cnf();

// Frees the records and pointer arrays of the ten lists.
void free_file_cfg();

// The bytes the writer stores for cfg (the part of the writer that touches
// no file). Adds the trailing backslashes to cfg's directory fields on the way.
cnf_image file_cnf_image(file_config& cfg);
// The size of that image in bytes.
size_t file_cnf_size(const file_config& cfg);

// The order in which the writer stores the directories: for each library in
// order its directories in list order, then the directories whose library
// index is out of range, in list order.
std::vector<uint16_t> dir_write_order(const file_config& cfg);
