// SPDX-License-Identifier: MIT
// FILE.CNF: reader, writer and free routine.
#include "cnf/file_cnf.h"

#include <cstring>
#include <string>
#include <vector>

#include "cnf/cnf_globals.h"
#include "cnf/save_set.h"
#include "cnf/main_cnf.h"

file_config file_cfg;

namespace {

constexpr const char* file_name = "FILE.CNF";
constexpr const char* backup_name = "FILE.CNB";

template <size_t N>
std::string field_text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// ---- Reading ---------------------------------------------------------------

void read_file_type(cnf_reader& r, file_type& t) {
    // Fields are taken in the order write_file_type stores them: 4 + 64 + 41 bytes of text plus 16
    // reserved bytes make the 125 bytes of FILE_TYPE_FILE_SIZE, so a change here must be matched
    // in the writer and in that constant.
    r.str(t.ext, sizeof t.ext);
    r.str(t.cmd, sizeof t.cmd);
    r.str(t.access_req, sizeof t.access_req);
    r.skip(16);
}

// Laid out like a file type, with working_text before access_req: 4 + 64 + 41 + 41 + 16 = 166
// bytes (FILE_ACTION_FILE_SIZE). Testables and download events share this layout.
void read_file_action(cnf_reader& r, file_action& a) {
    r.str(a.ext, sizeof a.ext);
    r.str(a.cmd, sizeof a.cmd);
    r.str(a.working_text, sizeof a.working_text);
    r.str(a.access_req, sizeof a.access_req);
    r.skip(16);
}

// The mnemonic is one raw byte, not a terminated text. With six 64-byte commands, 4 bytes of flags
// and 16 reserved bytes the record is 1 + 26 + 384 + 4 + 41 + 16 = 472 bytes.
void read_protocol(cnf_reader& r, xfer_protocol& p) {
    r.bytes(&p.mnemonic, 1);
    r.str(p.name, sizeof p.name);
    r.str(p.upload_cmd, sizeof p.upload_cmd);
    r.str(p.download_cmd, sizeof p.download_cmd);
    r.str(p.batch_upload_cmd, sizeof p.batch_upload_cmd);
    r.str(p.batch_download_cmd, sizeof p.batch_download_cmd);
    r.str(p.extra_cmd, sizeof p.extra_cmd);
    r.str(p.bidir_cmd, sizeof p.bidir_cmd);
    r.u32(p.flags);
    r.str(p.access_req, sizeof p.access_req);
    r.skip(16);
}

void read_alt_path(cnf_reader& r, alt_path& a) {
    // add_backslash runs here as well as in write_alt_path, so the path held in memory already has
    // the form the writer stores.
    r.str(a.path, sizeof a.path);
    add_backslash(a.path, sizeof a.path);
    r.skip(16);
}

void read_lib(cnf_reader& r, file_lib& l) {
    // The 64 bytes of zeros and 32 of 0xFF are skipped without being checked; write_lib writes
    // those values again, so whatever the file held there is replaced on the next save. The record
    // is 41 + 16 + 41 + 96 = 194 bytes.
    r.str(l.long_name, sizeof l.long_name);
    r.str(l.short_name, sizeof l.short_name);
    r.str(l.access_req, sizeof l.access_req);
    r.skip(64);  // 0x00
    r.skip(32);  // 0xFF
}

// The default transfer path of a directory: DIRS\<code>\ under the data
// directory of MAIN.CNF.
void default_xfer_path(file_dir& d) {
    // The data directory is joined with no separator, so its own trailing backslash divides it
    // from DIRS. For example, "C:\BBS\DATA\" and code "GAMES" give "C:\BBS\DATA\DIRS\GAMES\".
    // main_cfg must already be read; force_save_configs reads MAIN.CNF first.
    const std::string path = field_text(main_cfg.data_dir) + "DIRS\\" + field_text(d.code) + "\\";
    set_field(d.xfer_path, path.c_str());
}

void read_dir(cnf_reader& r, file_dir& d) {
    // The library index is kept as stored even when out of range; dir_lib and dir_write_order deal
    // with it later.
    r.u16(d.lib);
    r.str(d.long_name, sizeof d.long_name);
    r.str(d.short_name, sizeof d.short_name);
    r.str(d.code, sizeof d.code);
    r.str(d.data_dir, sizeof d.data_dir);
    r.str(d.access_req, sizeof d.access_req);
    r.str(d.upload_req, sizeof d.upload_req);
    r.str(d.download_req, sizeof d.download_req);
    r.str(d.operator_req, sizeof d.operator_req);
    r.str(d.xfer_path, sizeof d.xfer_path);
    r.str(d.upload_sem, sizeof d.upload_sem);
    r.u16(d.max_files);
    r.str(d.allowed_exts, sizeof d.allowed_exts);
    r.u32(d.flags);
    r.u8(d.slow_device);
    r.u8(d.sort_order);
    r.str(d.exempt_req, sizeof d.exempt_req);
    r.u16(d.unedited_value);
    r.u16(d.upload_credit_pct);
    r.u16(d.download_credit_pct);
    // Three reserved blocks, 1 + 16 + 32 = 49 bytes, bring the record to FILE_DIR_FILE_SIZE (579).
    // write_dir stores them as zeros, zeros and 0xFF.
    r.skip(1);
    r.skip(16);
    r.skip(32);
    // This default is applied only after the whole record has been read, because it is built from
    // the code field.
    if (d.xfer_path[0] == '\0') default_xfer_path(d);
    // A stored 5000, for example, becomes 2000, and the cut value is what the next save writes.
    if (d.max_files > MAX_FILES_LIMIT) d.max_files = MAX_FILES_LIMIT;
}

void read_text_section(cnf_reader& r, text_section& t) {
    // 41 + 9 + 41 + 16 = 107 bytes, TEXT_SECTION_FILE_SIZE.
    r.str(t.name, sizeof t.name);
    r.str(t.code, sizeof t.code);
    r.str(t.access_req, sizeof t.access_req);
    r.skip(16);
}

bool read_contents(cnf_reader& r, file_config& cfg) {
    // The settings block is 152 bytes (FILE_SETTINGS_SIZE) with its reserved gaps skipped. It is
    // followed by ten counted lists in a fixed order that file_cnf_image must repeat.
    r.u16(cfg.min_free_disk_k);
    r.u16(cfg.max_batch_uploads);
    r.u16(cfg.max_batch_downloads);
    r.u16(cfg.max_user_xfer_dests);
    r.skip(4);
    r.u16(cfg.credit_on_upload_pct);
    r.u16(cfg.credit_on_download_pct);
    r.skip(4);
    r.skip(64);
    r.u16(cfg.leech_pct);
    r.u16(cfg.leech_secs);
    r.skip(64);

    // The same two lambdas serve three file-type lists and two action lists.
    auto type = [&](file_type& t) { read_file_type(r, t); };
    auto action = [&](file_action& a) { read_file_action(r, a); };
    // The && chain stops at the first list that fails, so later lists stay empty; read_file_cnf
    // then frees whatever was read.
    return r.list(cfg.extractables, type) && r.list(cfg.compressables, type) &&
           r.list(cfg.viewables, type) && r.list(cfg.testables, action) &&
           r.list(cfg.download_events, action) &&
           r.list(cfg.protocols, [&](xfer_protocol& p) { read_protocol(r, p); }) &&
           r.list(cfg.alt_paths, [&](alt_path& a) { read_alt_path(r, a); }) &&
           r.list(cfg.libs, [&](file_lib& l) { read_lib(r, l); }) &&
           r.list(cfg.dirs, [&](file_dir& d) { read_dir(r, d); }) &&
           r.list(cfg.text_sections, [&](text_section& t) { read_text_section(r, t); });
}

// ---- Writing ---------------------------------------------------------------

void write_file_type(cnf_image& out, const file_type& t) {
    // Reserved bytes are always written as zeros, whatever the file held there.
    out.str(t.ext, sizeof t.ext);
    out.str(t.cmd, sizeof t.cmd);
    out.str(t.access_req, sizeof t.access_req);
    out.fill(16, 0x00);
}

void write_file_action(cnf_image& out, const file_action& a) {
    out.str(a.ext, sizeof a.ext);
    out.str(a.cmd, sizeof a.cmd);
    out.str(a.working_text, sizeof a.working_text);
    out.str(a.access_req, sizeof a.access_req);
    out.fill(16, 0x00);
}

void write_protocol(cnf_image& out, const xfer_protocol& p) {
    // One byte, matching the single byte read_protocol takes with r.bytes.
    out.u8(static_cast<uint8_t>(p.mnemonic));
    out.str(p.name, sizeof p.name);
    out.str(p.upload_cmd, sizeof p.upload_cmd);
    out.str(p.download_cmd, sizeof p.download_cmd);
    out.str(p.batch_upload_cmd, sizeof p.batch_upload_cmd);
    out.str(p.batch_download_cmd, sizeof p.batch_download_cmd);
    out.str(p.extra_cmd, sizeof p.extra_cmd);
    out.str(p.bidir_cmd, sizeof p.bidir_cmd);
    out.u32(p.flags);
    out.str(p.access_req, sizeof p.access_req);
    out.fill(16, 0x00);
}

void write_alt_path(cnf_image& out, alt_path& a) {
    // The record is non-const because the backslash is added to the held path. All 64 bytes are
    // then written raw, one by one rather than through out.str, so bytes after the terminator are
    // stored exactly as held.
    add_backslash(a.path, sizeof a.path);
    for (char c : a.path) out.u8(static_cast<uint8_t>(c));
    out.fill(16, 0x00);
}

void write_lib(cnf_image& out, const file_lib& l) {
    // The reserved tail is rebuilt as 64 zeros then 32 bytes of 0xFF, as read_lib expects.
    out.str(l.long_name, sizeof l.long_name);
    out.str(l.short_name, sizeof l.short_name);
    out.str(l.access_req, sizeof l.access_req);
    out.fill(64, 0x00);
    out.fill(32, 0xFF);
}

void write_dir(cnf_image& out, file_dir& d) {
    // Building the image changes the held directory: both paths gain their trailing backslash in
    // file_cfg itself, not only in the bytes stored.
    add_backslash(d.data_dir, sizeof d.data_dir);
    add_backslash(d.xfer_path, sizeof d.xfer_path);
    out.u16(d.lib);
    out.str(d.long_name, sizeof d.long_name);
    out.str(d.short_name, sizeof d.short_name);
    out.str(d.code, sizeof d.code);
    out.str(d.data_dir, sizeof d.data_dir);
    out.str(d.access_req, sizeof d.access_req);
    out.str(d.upload_req, sizeof d.upload_req);
    out.str(d.download_req, sizeof d.download_req);
    out.str(d.operator_req, sizeof d.operator_req);
    out.str(d.xfer_path, sizeof d.xfer_path);
    out.str(d.upload_sem, sizeof d.upload_sem);
    out.u16(d.max_files);
    out.str(d.allowed_exts, sizeof d.allowed_exts);
    out.u32(d.flags);
    out.u8(d.slow_device);
    out.u8(d.sort_order);
    out.str(d.exempt_req, sizeof d.exempt_req);
    out.u16(d.unedited_value);
    out.u16(d.upload_credit_pct);
    out.u16(d.download_credit_pct);
    // The same 1-, 16- and 32-byte reserved blocks that read_dir skips.
    out.fill(1, 0x00);
    out.fill(16, 0x00);
    out.fill(32, 0xFF);
}

void write_text_section(cnf_image& out, const text_section& t) {
    // Mirrors read_text_section; reserved bytes are written as zeros.
    out.str(t.name, sizeof t.name);
    out.str(t.code, sizeof t.code);
    out.str(t.access_req, sizeof t.access_req);
    out.fill(16, 0x00);
}

// Writes the u16 count, then each record through the list's pointers. This is the same
// count-then-records shape that r.list reads back.
template <typename T, typename WriteRecord>
void write_list(cnf_image& out, const counted_list<T>& list, WriteRecord write_record) {
    out.u16(list.count);
    for (T* record : list) write_record(out, *record);
}

// The transfer directory of a directory that checks for its files: the
// transfer path without its trailing backslash (a drive root keeps it), and
// only when that is longer than a drive root; empty otherwise.
std::string xfer_dir_to_make(const file_dir& d) {
    // For example, "C:\FILES\UP\" gives "C:\FILES\UP". "D:\X\" gives "D:\X", which is 4 characters
    // and so kept. "C:\" stays a drive root of size 3 and gives empty, as does an empty path.
    std::string path = field_text(d.xfer_path);
    const bool drive_root = path.size() == 3 && path[1] == ':' && path[2] == '\\';
    if (!drive_root && !path.empty() && path.back() == '\\') path.pop_back();
    return path.size() > 3 ? path : std::string();
}

// The directories the records name, created after the file is saved.
void make_file_dirs(const file_config& cfg) {
    // Each directory adds at most two paths and each text section one, which sets the reserve.
    // Directories are visited in the order they were stored.
    std::vector<std::string> paths;
    paths.reserve(2 * cfg.dirs.count + cfg.text_sections.count);
    for (uint16_t i : dir_write_order(cfg)) {
        const file_dir& d = *cfg.dirs[i];
        paths.push_back(field_text(d.data_dir));
        if (d.flags & DIR_CHECK_EXISTS) paths.push_back(xfer_dir_to_make(d));
    }
    for (const text_section* t : cfg.text_sections)
        paths.push_back(field_text(main_cfg.data_dir) + "TEXT\\" + field_text(t->code));
    make_dirs(paths);
}

}  // namespace

bool read_file_cnf(const reader_messages& messages) {
    // Earlier lists are freed before the struct is reset, so a repeated call starts from empty
    // lists and zeroed settings.
    free_file_cfg();
    file_cfg = file_config{};
    cnf_reader r(messages, ctrl_dir_path(), file_name);
    if (!r.open()) return false;
    const bool ok = read_contents(r, file_cfg);
    r.close();
    // A partial read is freed, so file_cfg never keeps half a file. The reader has already printed
    // its messages.
    if (!ok) free_file_cfg();
    return ok;
}

file_lib* dir_lib(const file_config& cfg, const file_dir& dir) {
    // The only bounds check on the index in this file; callers get null rather than a reference
    // past the end of libs.
    return dir.lib < cfg.libs.count ? cfg.libs[dir.lib] : nullptr;
}

// A counting sort. For 2 libraries and directory indices [1, 0, 7, 1], the buckets are [1, 0, 2,
// 1]. The counts land in start as [0, 1, 2, 1] and the prefix sums make [0, 1, 3, 4]. Placing each
// index gives the order [1, 0, 3, 2].
std::vector<uint16_t> dir_write_order(const file_config& cfg) {
    // Stable grouping by library in one pass: count per library, then place.
    const size_t libs = cfg.libs.count;
    // One extra slot holds the out-of-range bucket. A second extra slot exists because each count
    // is kept one place to the right, so that after the prefix sum start[b] is where bucket b
    // begins.
    std::vector<size_t> start(libs + 2, 0);  // slot libs: out-of-range indices
    auto bucket = [&](const file_dir& d) { return d.lib < libs ? d.lib : libs; };
    for (const file_dir* d : cfg.dirs) ++start[bucket(*d) + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    std::vector<uint16_t> order(cfg.dirs.count);
    for (uint16_t i = 0; i < cfg.dirs.count; ++i) order[start[bucket(*cfg.dirs[i])]++] = i;
    return order;
}

// The sum of the fixed block and every record size. 172 = 152 bytes of settings + 10 two-byte
// counts. Here it only sizes the reservation in file_cnf_image, which must store exactly these
// bytes.
size_t file_cnf_size(const file_config& cfg) {
    return FILE_CNF_EMPTY_SIZE +
           (cfg.extractables.count + cfg.compressables.count + cfg.viewables.count) *
               FILE_TYPE_FILE_SIZE +
           (cfg.testables.count + cfg.download_events.count) * FILE_ACTION_FILE_SIZE +
           cfg.protocols.count * XFER_PROTOCOL_FILE_SIZE + cfg.alt_paths.count * ALT_PATH_FILE_SIZE +
           cfg.libs.count * FILE_LIB_FILE_SIZE + cfg.dirs.count * FILE_DIR_FILE_SIZE +
           cfg.text_sections.count * TEXT_SECTION_FILE_SIZE;
}

// cfg is non-const because write_alt_path and write_dir add backslashes to the held records while
// the image is built.
cnf_image file_cnf_image(file_config& cfg) {
    cnf_image out;
    out.reserve(file_cnf_size(cfg));  // one buffer for a large file
    out.u16(cfg.min_free_disk_k);
    out.u16(cfg.max_batch_uploads);
    out.u16(cfg.max_batch_downloads);
    out.u16(cfg.max_user_xfer_dests);
    // The reserved gaps that read_contents skips are always written as zeros.
    out.fill(4, 0x00);
    out.u16(cfg.credit_on_upload_pct);
    out.u16(cfg.credit_on_download_pct);
    out.fill(4, 0x00);
    out.fill(64, 0x00);
    out.u16(cfg.leech_pct);
    out.u16(cfg.leech_secs);
    out.fill(64, 0x00);

    write_list(out, cfg.extractables, write_file_type);
    write_list(out, cfg.compressables, write_file_type);
    write_list(out, cfg.viewables, write_file_type);
    write_list(out, cfg.testables, write_file_action);
    write_list(out, cfg.download_events, write_file_action);
    write_list(out, cfg.protocols, write_protocol);
    // Alternate paths are written by hand, count first, using the same layout read_alt_path
    // expects.
    out.u16(cfg.alt_paths.count);
    for (alt_path* a : cfg.alt_paths) write_alt_path(out, *a);
    write_list(out, cfg.libs, write_lib);
    // The stored count covers the whole list, including directories with an out-of-range library,
    // since dir_write_order places each index exactly once.
    out.u16(cfg.dirs.count);
    for (uint16_t i : dir_write_order(cfg)) write_dir(out, *cfg.dirs[i]);
    write_list(out, cfg.text_sections, write_text_section);
    return out;
}

bool write_file_cnf() {
    cnf_notice("Writing FILE.CNF...");
    // The file is replaced as a whole, so a failed save leaves the previous
    // file, its backup and the directories as they were.
    if (!cnf_save_file(ctrl_dir_path(), file_name, backup_name, file_cnf_image(file_cfg), __LINE__)) return false;
    // Directory creation is handed to cnf_after_save and skipped under skip_dir_checks. The lambda
    // reads file_cfg when it runs, not a copy made here.
    if (!skip_dir_checks) cnf_after_save(true, [] { make_file_dirs(file_cfg); });
    return true;
}

void free_file_cfg() {
    // Frees all ten lists of file_cfg; the scalar settings and main_cfg are left alone.
    list_free(file_cfg.extractables);
    list_free(file_cfg.compressables);
    list_free(file_cfg.viewables);
    list_free(file_cfg.testables);
    list_free(file_cfg.download_events);
    list_free(file_cfg.protocols);
    list_free(file_cfg.alt_paths);
    list_free(file_cfg.libs);
    list_free(file_cfg.dirs);
    list_free(file_cfg.text_sections);
}
