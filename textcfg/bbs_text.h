// The whole configuration of a BBS as text: loading every file of a control
// directory (and the node directories MAIN.CNF lists) with the readers bcon
// uses, the JSON document made of them, checking, and importing a document
// through the writers.
#pragma once

#include <string>
#include <vector>

#include "cnf/node_cnf.h"
#include "textcfg/json_walkers.h"
#include "textcfg/problems.h"

// The document's marker and the version of its layout.
inline constexpr const char* DOCUMENT_FORMAT = "Brindlemar configuration";
inline constexpr int DOCUMENT_VERSION = 1;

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

// The control directory as bcon's command line takes it: a trailing '/'
// becomes '\', and a '\' is added unless it ends in '\' or ':'. A directory
// longer than the 63 characters of ctrl_dir is kept in long_ctrl_dir.
// Always true.
bool set_control_dir(const std::string& dir);

// Reads every file with the readers. Missing, unreadable and damaged files
// are added to problems (and left out of the images); with `sizes`, a file
// shorter or longer than its contents is reported too.
void load_bbs(bbs_images* bbs, problem_list* problems, bool sizes);

// The document of everything loaded (passwords left out with `redact`).
json export_bbs(bbs_images& bbs, bool redact);
// The documents of one file each: "MAIN", "MSGS", ..., "NODE1", "NODE2" ...
std::vector<std::pair<std::string, json>> export_split(bbs_images& bbs, bool redact);

// Checks the loaded images as the editors would (values, references by
// index, the nodes' numbers), adding what it finds to problems.
void check_bbs(bbs_images& bbs, problem_list* problems);

struct import_options {
    bool dry_run = false;    // check and tell what would be written, write nothing
    bool write_all = false;  // write the files of the document even when unchanged
    bool force = false;      // overwrite files changed since the document was exported
};

struct import_result {
    problem_list problems;
    std::vector<std::string> written;    // files replaced (old contents kept as .CNB)
    std::vector<std::string> unchanged;  // files of the document that already hold it
};

// Imports documents (each with its name for the messages): every file they
// hold is checked against the rest of the BBS, against the fingerprints the
// documents recorded at export (unless force), and every directory the new
// files need is checked to be makeable; when nothing is wrong the changed
// files are replaced all or none (a set of the writers' files). With any
// problem nothing is written.
import_result import_documents(const std::vector<std::pair<std::string, json>>& documents,
                               import_options options);
