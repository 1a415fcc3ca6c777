// SPDX-License-Identifier: MIT
// The whole configuration of a BBS as text: loading every file of a control
// directory (and the node directories MAIN.CNF lists) with the readers bcon
// uses, the JSON document made of them, checking, and importing a document
// through the writers.
#pragma once

#include <map>
#include <functional>
#include <string>
#include <vector>

#include "cnf/config_diff.h"
#include "cnf/node_cnf.h"
#include "textcfg/json_walkers.h"
#include "textcfg/problems.h"

// The document's marker and the version of its layout.
inline constexpr const char* DOCUMENT_FORMAT = "Brindlemar configuration";
// Version 2 writes a flag word as the list of its bits' names; version 1
// (an object of "value" and "bits") is read as well.
inline constexpr int DOCUMENT_VERSION = 2;
// Where the schema of the documents is installed, as every document names
// it in its "$schema" member (so that an editor finds it without set-up).
inline constexpr const char* DOCUMENT_SCHEMA_URI = "file:///usr/share/brindlemar/bcon-text.schema.json";

// The limits a document is read under. The largest configuration the files
// allow (every list at its limit, 250 nodes, every text at its full width in
// the characters that take most room in JSON) exports to 250 MB (measured
// with bench/make_largest_bbs --full); a document over twice that is no
// configuration and is refused as it is read, before it fills the memory.
// A configuration nests 6 levels deep and holds no text over 64 bytes.
inline constexpr json_limits DOCUMENT_LIMITS = {512ull << 20, 64, 4096};

// The fingerprints of the configuration files, by file name ("MAIN.CNF").
using fingerprint_map = std::map<std::string, std::string>;

// The configuration in memory: the five shared files in main_cfg, msgs_cfg,
// file_cfg, xtrn_cfg and chat_cfg (as bcon holds them), the nodes here.
// Frees everything it holds when it ends.
struct bbs_images {
    bool main = false, msgs = false, file = false, xtrn = false, chat = false;
    std::vector<node_config> nodes;     // each with its node_num
    std::vector<std::string> node_dirs;  // where each node's file was found
    std::vector<uint16_t> node_positions;  // its place in MAIN.CNF's list (1 = first)

    bbs_images() = default;
    bbs_images(const bbs_images&) = delete;
    bbs_images& operator=(const bbs_images&) = delete;
    ~bbs_images();
};

// The control directory as bcon's command line takes it (set_ctrl_dir; an
// empty one is the current directory). Always true.
bool set_control_dir(const std::string& dir);

// Reads every file with the readers. Missing, unreadable and damaged files
// are added to problems (and left out of the images); with `sizes`, a file
// shorter or longer than its contents is reported too.
void load_bbs(bbs_images* bbs, problem_list* problems, bool sizes);

// Writes the document of everything loaded into the sink (passwords left
// out with `redact`, the fingerprints as its "fingerprints" when given).
// False when the sink refused the text.
bool export_bbs(bbs_images& bbs, bool redact, const text_sink& sink,
                const fingerprint_map* fingerprints = nullptr);

// The documents of one file each: "MAIN", "MSGS", ..., "NODE1", "NODE2" ...
struct split_part {
    std::string name;
    int shared = -1;  // 0..4: MAIN.CNF .. CHAT.CNF; -1: a node
    size_t node = 0;  // its place in bbs_images::nodes
};
std::vector<split_part> split_parts(const bbs_images& bbs);
bool export_part(bbs_images& bbs, const split_part& part, bool redact, const text_sink& sink,
                 const fingerprint_map* fingerprints = nullptr);

// The fingerprints of the files load_bbs read, by their names in documents
// (all of them, or those of one split part), as export records them.
fingerprint_map read_fingerprints(const bbs_images& bbs);
fingerprint_map read_fingerprints(const bbs_images& bbs, const split_part& part);

// Each file of the images as the writer would store it, by the name the
// messages give it ("MAIN.CNF", "NODE.CNF of node 2"), with the DOS path it
// was read from when load_bbs read it (`loaded`; empty for a document's).
struct file_bytes_of {
    std::string name;
    cnf_kind kind;
    std::string path;
    std::vector<uint8_t> bytes;
};
std::vector<file_bytes_of> written_bytes(bbs_images& bbs, bool loaded);

// Checks the loaded images as the editors would (values, references by
// index, the nodes' numbers), adding what it finds to problems.
void check_bbs(bbs_images& bbs, problem_list* problems);

struct import_options {
    bool dry_run = false;    // check and tell what would be written, write nothing
    bool write_all = false;  // write the files of the document even when unchanged
    bool force = false;      // overwrite files changed since the document was exported
    // Called once every document has been read to its end, before anything
    // on the disk is read: where the caller takes the configuration lock, so
    // that a slow pipe or a FIFO never keeps it held. False stops the import
    // there (nothing read or written; `stopped` in the result).
    std::function<bool()> documents_read;
};

// What a document held besides the files.
struct document_info {
    std::string name;              // as the messages name it
    fingerprint_map fingerprints;  // its "fingerprints", when it has them
    bool has_fingerprints = false;
};

struct import_result {
    std::vector<document_info> documents;
    problem_list problems;
    std::vector<std::string> written;    // files replaced (old contents kept as .CNB)
    std::vector<std::string> unchanged;  // files of the document that already hold it
    bool stopped = false;                // documents_read said no
    // What failed once the files were in place: message bases whose status
    // could not be brought in line (file: the base; what: why).
    problem_list after_save;
};

// Imports the documents in the files named ("-" is the standard input),
// reading each as a stream straight into the images: every file they hold
// is checked against the rest of the BBS, against the fingerprints the
// documents recorded at export (unless force), and every directory the new
// files need is checked to be makeable; when nothing is wrong the changed
// files are replaced all or none (a set of the writers' files). With any
// problem nothing is written.
import_result import_documents(const std::vector<std::string>& paths, import_options options);

// Reads documents into the images as they are, taking nothing from the
// files and checking nothing against them (bcon-text diff); a redacted
// document's passwords stay empty. False when a document cannot be read
// or holds a value the files cannot (problems says which).
bool read_documents(const std::vector<std::string>& paths, bbs_images* bbs, problem_list* problems);

// The name a document's file has in the messages.
std::string document_name(const std::string& path);

// ---- One file, and the backups ---------------------------------------------------

// The configuration file a name stands for: 0..4 for MAIN.CNF .. CHAT.CNF,
// 5 for NODE.CNF, -1 for none. Any case; a backup (MAIN.CNB) and the
// temporary names git gives a version of a file ("Xq3b_MAIN.CNF") count.
int config_file_kind(const std::string& name);

// Writes the document of one configuration file at any path (as git hands
// a version of it to a textconv program), as export writes that file,
// without fingerprints. Which file it is: `as` when given ("MAIN.CNF"), else
// the path's name, else its contents (the one reader that takes exactly
// its bytes). False with the reason in *why.
bool export_one_file(const std::string& path, const std::string& as, const text_sink& sink, std::string* why);

struct restore_result {
    problem_list problems;
    std::vector<std::string> restored;  // one line per file put back
};

// Puts the .CNB backups of the files named back in place of the files
// ("MAIN.CNF" ... "CHAT.CNF", or "NODE2" for the NODE.CNF of node 2): each
// backup is read with its reader, then all of them are written through the
// writers as one set (all or none, through the journal), so that the files'
// present contents become the backups and a second restore undoes the
// first. Message bases are brought in line with the limits put back, as a
// save does. With any problem nothing is written. Call it holding the
// configuration lock.
restore_result restore_backups(const std::vector<std::string>& files);
