// SPDX-License-Identifier: MIT
#include "textcfg/bbs_text.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "cnf/chat_cnf.h"
#include "cnf/cnf_globals.h"
#include "cnf/file_cnf.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "cnf/save_set.h"
#include "cnf/xtrn_cnf.h"
#include "cnf/config_walks.h"
#include "textcfg/import_guard.h"

namespace {

// ---- Capturing what the file code reports ----------------------------------------

// The texts the readers print, in a form that splits into problems: the
// offset line, then the reader's own words.
const reader_messages capture_messages = {
    "\x01open\n", "", "", "out of memory (%u bytes asked for)\n", "\x01offset %lu %s\n",
};

// Appended to by capture_print. It is cleared when a capture_scope starts, inside read_failure,
// and after each successful read, so a later failure only finds text printed by its own reader.
std::string captured;  // console text of the file code since the last take_captured()
// Texts from capture_error and capture_message, gathered while writers and commits run.
// save_failed and restore_backups join them onto their "could not be saved/restored" problem and
// then clear them.
std::vector<std::string> save_errors;

// Receives the reader texts of capture_messages, including the "\x01open" and "\x01offset" lines
// that read_failure later searches for.
void capture_print(const char* text) { captured += text; }
// Builds the text when the call is made, from the action, the object and dos_last_error_text(), so
// it describes this failure and not a later one. The remaining arguments are ignored.
void capture_error(const char*, int, const char* action, const char* object, unsigned long) {
    save_errors.push_back(std::string("error ") + action + " " + object + ": " +
                          dos_last_error_text());
}
// Messages from the file code are kept as they are, in the same list as the errors.
void capture_message(const char* text) { save_errors.push_back(text); }
// Notices are dropped: nothing in this file reports them.
void no_notice(const char*) {}

// The four functions are given in the order of cnf_reporter's members: notice, print, error,
// message.
const cnf_reporter capture_reporter = {no_notice, capture_print, capture_error, capture_message};

// Installs the capturing reporter for a scope.
struct capture_scope {
    // Starts from empty buffers so that text left by an earlier operation is not taken for this
    // one's, and then routes the file code's output here.
    capture_scope() {
        captured.clear();
        save_errors.clear();
        cnf_set_reporter(&capture_reporter);
    }
    // Installs a null reporter rather than whatever reporter was set before the scope began.
    ~capture_scope() { cnf_set_reporter(nullptr); }
};

// Drops '\r' and '\a', turns each '\n' into a space, then strips spaces at both ends. For example,
// "bad count\r\n" becomes "bad count".
std::string trimmed(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\a') out += c == '\n' ? ' ' : c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(out.begin());
    return out;
}

// The problem a failed read leaves in the captured text.
problem read_failure(const std::string& file, const std::string& path) {
    problem p;
    p.file = file;
    // Takes the captured text and empties the buffer, so the next failure starts with no leftover
    // text.
    std::string text = captured;
    captured.clear();
    // The "\x01open\n" text of capture_messages marks a file that the reader could not open. The
    // reader's reason follows it.
    const size_t open_at = text.find("\x01open\n");
    if (open_at != std::string::npos) {
        // The reader's reason follows its open line.
        const std::string reason = trimmed(text.substr(open_at + 6));
        // "ACCESS DENIED" anywhere in the text takes precedence over the reason that follows the
        // open line.
        if (text.find("ACCESS DENIED") != std::string::npos)
            p.what = "cannot be opened: held by another program";
        else if (reason.rfind("Permission denied", 0) == 0)
            p.what = reason;  // names the file or directory, its owner and mode
        else
            p.what = file_exists(path) ? "cannot be opened: " + reason : "missing";
        return p;
    }
    // 8 is the length of "\x01offset ". The text is cut after it, strtol reads the number, and the
    // rest of that line (the %s part) is dropped. For example, "\x01offset 512 x\nbad count\n"
    // gives offset 512 and "damaged: bad count".
    size_t at = text.find("\x01offset ");
    if (at != std::string::npos) {
        text.erase(0, at + 8);
        p.offset = std::strtol(text.c_str(), nullptr, 10);
        size_t end_of_line = text.find('\n');
        text.erase(0, end_of_line == std::string::npos ? text.size() : end_of_line + 1);
    }
    // Without an offset line, the whole captured text becomes the reason and p.offset keeps its
    // default value.
    p.what = "damaged: " + trimmed(text);
    return p;
}

// ---- Raw file access ---------------------------------------------------------------

// The bytes of a file, read under a shared lock; false when it cannot be read.
bool read_file_bytes(const std::string& path, std::vector<uint8_t>* bytes) {
    // Cleared first, so that a false return for a file that is missing or cannot be opened leaves
    // no bytes behind.
    bytes->clear();
    if (!file_exists(path)) return false;
    int handle = nopen(path, DOS_O_RDONLY);
    if (handle < 0) return false;
    uint8_t block[16384];
    long got = 0;
    while ((got = dos_read(handle, block, sizeof block)) > 0) bytes->insert(bytes->end(), block, block + got);
    dos_close(handle);
    // true only when the loop stopped on a zero read, meaning end of file. A negative read returns
    // false, and the bytes read before it stay in *bytes.
    return got == 0;
}

// The length of a file, read under a shared lock; -1 when it cannot be read.
long file_length(const std::string& path) {
    if (!file_exists(path)) return -1;
    int handle = nopen(path, DOS_O_RDONLY);
    if (handle < 0) return -1;
    const long length = dos_file_length(handle);
    dos_close(handle);
    return length;
}

// Whether a file holds exactly the image, compared block by block.
bool same_bytes(const std::string& path, const cnf_image& image) {
    if (!file_exists(path)) return false;
    int handle = nopen(path, DOS_O_RDONLY);
    if (handle < 0) return false;
    const std::vector<uint8_t>& want = image.bytes();
    uint8_t block[16384];
    size_t at = 0;
    long got = 0;
    bool same = true;
    // Each block is compared with the same span of the image. The loop stops at the first
    // mismatch, or as soon as the file runs past the end of the image.
    while (same && (got = dos_read(handle, block, sizeof block)) > 0) {
        const auto n = static_cast<size_t>(got);
        same = at + n <= want.size() && std::memcmp(block, want.data() + at, n) == 0;
        at += n;
    }
    dos_close(handle);
    // All three conditions are needed. A file that is only a prefix of the image fails on at ==
    // want.size(), and a failed read fails on got == 0.
    return same && got == 0 && at == want.size();
}

// ---- Freeing images that are not the program's own ------------------------------

// The free routines work on the program's images: lend them the image.
template <typename Config>
void free_image(Config& global, Config& image, void (*free_routine)()) {
    // Puts the image into the global, lets the routine free it there, then swaps back. The global
    // regains its own data and `image` is left holding what the routine freed.
    std::swap(global, image);
    free_routine();
    std::swap(global, image);
}

// Only the results list is released here: that is the part of a node_config that take_node and
// write_node hand over between copies.
void free_node(node_config& n) {
    list_free(n.results);
}

// ---- The files -------------------------------------------------------------------

struct shared_file {
    const char* name;  // "MAIN.CNF"
    const char* part;  // "MAIN", the split document's name
    // Pointer to the bbs_images flag that records whether this file's image was loaded. It is used
    // as bbs->*loaded.
    bool bbs_images::*loaded;
};

// The index into this table is the file's number throughout: the switches below use 0 to 4, 0 is
// MAIN.CNF, 1 is MSGS.CNF, written_bytes adds it to CNF_MAIN, and NODE_KIND follows it as 5.
const shared_file shared_files[] = {
    {"MAIN.CNF", "MAIN", &bbs_images::main}, {"MSGS.CNF", "MSGS", &bbs_images::msgs},
    {"FILE.CNF", "FILE", &bbs_images::file}, {"XTRN.CNF", "XTRN", &bbs_images::xtrn},
    {"CHAT.CNF", "CHAT", &bbs_images::chat},
};

// Reads the file into its program-wide global (main_cfg and the others) and prints through
// capture_messages, so a failure can be explained by read_failure. Any index above 3 reads
// CHAT.CNF.
bool read_shared(int which) {
    switch (which) {
    case 0: return read_main_cnf(capture_messages);
    case 1: return read_msgs_cnf(capture_messages);
    case 2: return read_file_cnf(capture_messages);
    case 3: return read_xtrn_cnf(capture_messages);
    default: return read_chat_cnf(capture_messages);
    }
}

// Walks the global that read_shared filled, whether it was read from disk or filled from a
// document.
void walk_shared(int which, field_walk& w) {
    switch (which) {
    case 0: walk_main(w, main_cfg); break;
    case 1: walk_msgs(w, msgs_cfg); break;
    case 2: walk_file(w, file_cfg); break;
    case 3: walk_xtrn(w, xtrn_cfg); break;
    default: walk_chat(w, chat_cfg); break;
    }
}

// Rebuilds the file's bytes from the global. Callers use them to compare sizes and contents with
// the file on disk.
cnf_image shared_image(int which) {
    switch (which) {
    case 0: return main_cnf_image(main_cfg);
    case 1: return msgs_cnf_image(msgs_cfg);
    case 2: return file_cnf_image(file_cfg);
    case 3: return xtrn_cnf_image(xtrn_cfg);
    default: return chat_cnf_image(chat_cfg);
    }
}

// Frees the global's lists, then resets it to a default-constructed value so that a later read or
// walk starts from empty.
void free_shared(int which) {
    switch (which) {
    case 0: free_main_cfg(); main_cfg = main_config{}; break;
    case 1: free_msgs_cfg(); msgs_cfg = msgs_config{}; break;
    case 2: free_file_cfg(); file_cfg = file_config{}; break;
    case 3: free_xtrn_cfg(); xtrn_cfg = xtrn_config{}; break;
    default: free_chat_cfg(); chat_cfg = chat_config{}; break;
    }
}

// Writes from the global. During an import or restore, the file is handed to the active
// cnf_save_set rather than replaced at once.
bool write_shared(int which) {
    switch (which) {
    case 0: return write_main_cnf();
    case 1: return write_msgs_cnf();
    case 2: return write_file_cnf();
    case 3: return write_xtrn_cnf();
    default: return write_chat_cnf();
    }
}

// k is counted from zero: k = 0 gives "NODE.CNF of node 1".
std::string node_label(size_t k) {
    return "NODE.CNF of node " + std::to_string(k + 1);
}

// The field may fill all `size` bytes with no terminator, so strnlen stops at `size` at most.
std::string dir_text(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// A file that is shorter than its counts and fields need (the reader filled
// the rest with zeros) or longer than they describe.
void check_size(const std::string& label, const std::string& path, const cnf_image& image,
                problem_list* problems) {
    const long length = file_length(path);
    // An unreadable length adds no size problem.
    if (length < 0) return;
    const auto size = static_cast<size_t>(length);
    problem p;
    p.file = label;
    // A short file is an error at the offset where it ends. For example, a 1000-byte file whose
    // image needs 1024 bytes gives offset 1000 and "need 1024 bytes".
    if (size < image.size()) {
        p.offset = length;
        p.what = "damaged: the file ends here, but its contents need " +
                 std::to_string(image.size()) + " bytes (the readers take the rest as zeros)";
        problems->push_back(p);
    } else if (size > image.size()) {
        p.offset = static_cast<long>(image.size());
        p.what = std::to_string(size - image.size()) +
                 " bytes follow the contents (or QWK hub entries naming no sub-board); "
                 "the next save drops them";
        p.warning = true;
        problems->push_back(p);
    }
}

// A directory named from the current one: no drive and no leading backslash.
bool relative_dir(const std::string& dir) {
    // "node1\" counts as relative. "\node1\" and "C:node1" do not, because of the leading
    // backslash and the colon.
    return !dir.empty() && dir[0] != '\\' && dir[0] != '/' && dir.find(':') == std::string::npos;
}

// Moves node_cfg (just read) into the list.
void take_node(bbs_images* bbs) {
    // The list entry keeps the results list. Emptying node_cfg.results leaves that list with a
    // single owner, which free_node releases once.
    bbs->nodes.push_back(node_cfg);
    node_cfg.results = {};
}

}  // namespace

// ---- bbs_images ------------------------------------------------------------------

bbs_images::~bbs_images() {
    // The shared images live in the program's globals rather than in this object, so only the
    // files this object marked as loaded are freed. The nodes are freed after them.
    for (int i = 0; i < 5; ++i)
        if (this->*shared_files[i].loaded) free_shared(i);
    for (node_config& n : nodes) free_node(n);
}

bool set_control_dir(const std::string& dir) {
    // An empty name means the current directory. The function always returns true.
    set_ctrl_dir(dir.empty() ? std::string(".") : dir);
    return true;
}

// ---- Loading ---------------------------------------------------------------------

namespace {

// The control directory itself, named when it is not there (rather than
// each file of it as missing).
bool control_dir_present(problem_list* problems) {
    // An empty text from ctrl_dir_problem means the directory is usable.
    const std::string shown = ctrl_dir_shown(ctrl_dir_path());
    const std::string text = ctrl_dir_problem(ctrl_dir_path(), shown, nullptr);
    if (text.empty()) return true;
    problem p;
    p.file = shown;
    // Removes a leading "<shown>: " from the text, because p.file already names the directory.
    p.what = text.rfind(shown + ": ", 0) == 0 ? text.substr(shown.size() + 2) : text;
    problems->push_back(p);
    return false;
}

}  // namespace

void load_bbs(bbs_images* bbs, problem_list* problems, bool sizes) {
    capture_scope capture;
    // The node readers keep this number. Zeroing it before and after the load means neither an
    // earlier read nor this one leaves a node number behind.
    last_read_node_num = 0;
    if (!control_dir_present(problems)) return;
    for (int i = 0; i < 5; ++i) {
        const std::string path = ctrl_dir_path() + shared_files[i].name;
        // A file that fails is reported, its partly read global is freed, and its loaded flag
        // stays false. The other files are still read.
        if (!read_shared(i)) {
            problems->push_back(read_failure(shared_files[i].name, path));
            free_shared(i);
            continue;
        }
        bbs->*shared_files[i].loaded = true;
        // Text that a successful read printed is discarded, so it cannot end up in a later
        // read_failure.
        captured.clear();
        if (sizes) check_size(shared_files[i].name, path, shared_image(i), problems);
    }
    // The node directories come only from MAIN.CNF, so without it no node is read.
    if (!bbs->main) return;
    for (size_t k = 0; k < main_cfg.node_dirs.count; ++k) {
        const std::string dir = dir_text(main_cfg.node_dirs[k]->path, NODE_DIR_SIZE);
        // The node reader reads current_node_dir followed by "NODE.CNF", as the paths built below
        // show.
        set_field(current_node_dir, dir.c_str());
        bool ok = read_node_cnf(capture_messages);
        if (!ok) {
            problem p = read_failure(node_label(k), std::string(current_node_dir) + "NODE.CNF");
            p.file += " (" + dir + ")";
            // The hint is added only to a plain "missing". Any other reason is left as the reader
            // gave it.
            if (p.what == "missing" && relative_dir(dir))
                p.what += " (the directory is taken from the current directory, as bcon takes it)";
            problems->push_back(p);
            continue;
        }
        captured.clear();
        // nodes, node_dirs and node_positions grow together and share an index. A position is the
        // node's 1-based place in MAIN.CNF, so with node 2 missing the positions are {1, 3}.
        take_node(bbs);
        bbs->node_dirs.push_back(dir);
        bbs->node_positions.push_back(static_cast<uint16_t>(k + 1));
        // Uses the entry that take_node has just appended.
        if (sizes) check_size(node_label(k), std::string(current_node_dir) + "NODE.CNF",
                              node_cnf_image(bbs->nodes.back()), problems);
    }
    last_read_node_num = 0;
}

// ---- Export ------------------------------------------------------------------------

namespace {

void begin_document(json_text& out) {
    // Opens the top-level object, which the caller must close with end_object and then finish.
    out.begin_object(nullptr);
    out.string("$schema", DOCUMENT_SCHEMA_URI);
    out.string("format", DOCUMENT_FORMAT);
    out.number("version", DOCUMENT_VERSION);
}

void put_shared(json_text& out, int which, bool redact) {
    // The object is keyed by the file name, such as "MAIN.CNF", which read_document matches
    // against the same table on import.
    out.begin_object(shared_files[which].name);
    json_writer w(out, redact);
    walk_shared(which, w);
    out.end_object();
}

void put_node(json_text& out, node_config& n) {
    out.begin_object(nullptr);
    // Node documents are never redacted: false is passed whatever the caller asked for.
    json_writer w(out, false);
    walk_node(w, n);
    out.end_object();
}

}  // namespace

// The files load_bbs read, by their names in documents and messages.
static std::vector<named_file> files_read(const bbs_images& bbs) {
    // Node labels come from the positions, so position 3 gives "NODE.CNF of node 3" even when node
    // 2 was not loaded. The loop is bounded by both vector sizes.
    std::vector<named_file> files;
    for (int i = 0; i < 5; ++i)
        if (bbs.*shared_files[i].loaded) files.push_back({shared_files[i].name, ctrl_dir_path() + shared_files[i].name});
    for (size_t k = 0; k < bbs.nodes.size() && k < bbs.node_positions.size(); ++k)
        files.push_back({node_label(bbs.node_positions[k] - 1u), bbs.node_dirs[k] + "NODE.CNF"});
    return files;
}

static void put_fingerprints(json_text& out, const fingerprint_map* fingerprints) {
    // A null map leaves the "fingerprints" member out of the document.
    if (!fingerprints) return;
    out.begin_object(FINGERPRINTS_KEY);
    for (const auto& [file, print] : *fingerprints) out.string(file.c_str(), print);
    out.end_object();
}

fingerprint_map read_fingerprints(const bbs_images& bbs) {
    // The fingerprint of each file load_bbs read, keyed by the names used in the documents.
    return fingerprints_member(files_read(bbs));
}

fingerprint_map read_fingerprints(const bbs_images& bbs, const split_part& part) {
    // A shared part is identified by its table index. Otherwise part.node indexes bbs.nodes and
    // the parallel vectors.
    if (part.shared >= 0)
        return fingerprints_member({{shared_files[part.shared].name, ctrl_dir_path() + shared_files[part.shared].name}});
    return fingerprints_member(
        {{node_label(bbs.node_positions[part.node] - 1u), bbs.node_dirs[part.node] + "NODE.CNF"}});
}

bool export_bbs(bbs_images& bbs, bool redact, const text_sink& sink, const fingerprint_map* fingerprints) {
    // Members are written in this order: the markers, the fingerprints, the loaded shared files in
    // table order, and then a "NODE.CNF" array, which is present even when it is empty.
    json_text out(sink);
    begin_document(out);
    put_fingerprints(out, fingerprints);
    for (int i = 0; i < 5; ++i)
        if (bbs.*shared_files[i].loaded) put_shared(out, i, redact);
    out.begin_array("NODE.CNF");
    for (node_config& n : bbs.nodes) put_node(out, n);
    out.end_array();
    out.end_object();
    return out.finish();
}

std::vector<split_part> split_parts(const bbs_images& bbs) {
    // A shared part is named by its short name, such as "MAIN", with the node set to 0. A node
    // part is named "NODE" plus its position, with shared set to -1. Positions {1, 3} give NODE1
    // and NODE3.
    std::vector<split_part> parts;
    for (int i = 0; i < 5; ++i)
        if (bbs.*shared_files[i].loaded) parts.push_back({shared_files[i].part, i, 0});
    for (size_t k = 0; k < bbs.nodes.size(); ++k)
        parts.push_back({"NODE" + std::to_string(bbs.node_positions[k]), -1, k});
    return parts;
}

bool export_part(bbs_images& bbs, const split_part& part, bool redact, const text_sink& sink,
                 const fingerprint_map* fingerprints) {
    json_text out(sink);
    begin_document(out);
    put_fingerprints(out, fingerprints);
    if (part.shared >= 0) {
        put_shared(out, part.shared, redact);
    } else {
        // A single node is still written inside a one-element "NODE.CNF" array, which is the shape
        // read_nodes_part expects.
        out.begin_array("NODE.CNF");
        put_node(out, bbs.nodes[part.node]);
        out.end_array();
    }
    out.end_object();
    return out.finish();
}

std::vector<file_bytes_of> written_bytes(bbs_images& bbs, bool loaded) {
    // With `loaded`, paths and labels come from the disk locations and positions. For images read
    // from documents the path is empty and the label comes from the node's own node_num. The kind
    // is CNF_MAIN offset by the table index.
    std::vector<file_bytes_of> files;
    for (int i = 0; i < 5; ++i)
        if (bbs.*shared_files[i].loaded)
            files.push_back({shared_files[i].name, static_cast<cnf_kind>(CNF_MAIN + i),
                             loaded ? ctrl_dir_path() + shared_files[i].name : "", shared_image(i).bytes()});
    for (size_t k = 0; k < bbs.nodes.size(); ++k)
        files.push_back({node_label((loaded ? bbs.node_positions[k] : bbs.nodes[k].node_num) - 1u), CNF_NODE,
                         loaded ? bbs.node_dirs[k] + "NODE.CNF" : "", node_cnf_image(bbs.nodes[k]).bytes()});
    return files;
}

// ---- Checks across records and files ---------------------------------------------------

namespace {

// Where the records come from: problems that concern only files outside the
// document being imported are not the document's to answer for.
struct cross_scope {
    problem_list* problems;
    // When set, only problems involving at least one of these file names are reported.
    const std::set<std::string>* document_files;  // null: report everything
    // The document each file came from ("MSGS.CNF" -> "bbs.json"), named
    // before the file in the messages.
    const std::map<std::string, std::string>* document_of = nullptr;

    // `files` lists every file the problem involves. Under a document scope it is reported when
    // any of them came from the documents: a new_editor problem names both MAIN.CNF and XTRN.CNF,
    // so importing either one reports it.
    void report(std::initializer_list<const char*> files, const std::string& file,
                const std::string& where, const std::string& what) const {
        if (document_files &&
            std::none_of(files.begin(), files.end(),
                         [&](const char* f) { return document_files->count(f) != 0; }))
            return;
        problem p;
        p.file = file;
        if (document_of) {
            auto doc = document_of->find(file);
            if (doc != document_of->end()) p.file = doc->second + ": " + file;
        }
        p.where = where;
        p.what = what;
        problems->push_back(std::move(p));
    }
};

bool time_zone_valid(uint16_t zone) {
    // The accepted minute counts for each named kind of zone.
    static const uint16_t east[] = {0, 60, 120, 180, 240, 270, 300, 330, 345, 360, 420, 480, 540, 600, 660, 720};
    static const uint16_t west[] = {60, 120, 180, 240, 300, 360, 420, 480, 660};
    static const uint16_t us[] = {240, 300, 360, 420, 480, 540, 600, 660};
    // The top 4 bits select the kind of zone and the low 12 bits hold the minutes.
    const uint16_t minutes = zone & 0x0FFF;
    const auto listed = [&](const uint16_t* list, size_t n) { return std::find(list, list + n, minutes) != list + n; };
    // A listed value of a named kind passes. Anything else goes on to the signed test below.
    switch (zone & 0xF000) {
    case TZ_EAST: if (listed(east, std::size(east))) return true; break;
    case TZ_WEST: if (listed(west, std::size(west))) return true; break;
    case TZ_US:
    case TZ_US | TZ_DST: if (listed(us, std::size(us))) return true; break;
    }
    const int signed_minutes = static_cast<int16_t>(zone);
    // Read as a signed 16-bit value, any count from -720 to 720 passes. For example, 0xFE20 is
    // -480.
    return signed_minutes >= -720 && signed_minutes <= 720;
}

void cross_check_main(const bbs_images& bbs, const cross_scope& scope) {
    const main_config& m = main_cfg;
    if (m.node_dirs.count == 0)
        scope.report({"MAIN.CNF"}, "MAIN.CNF", "node_dirs", "a BBS needs at least one node");
    if (!time_zone_valid(m.time_zone))
        scope.report({"MAIN.CNF"}, "MAIN.CNF", "time_zone",
                     std::to_string(m.time_zone) + " is neither a named zone nor -720 to 720 minutes");
    // With shells present, new_shell must index one of them: with 3 shells, only 0 to 2 pass. With
    // none, it must be 0.
    if (m.shells.count ? m.new_shell >= m.shells.count : m.new_shell != 0)
        scope.report({"MAIN.CNF"}, "MAIN.CNF", "new_shell",
                     std::to_string(m.new_shell) + " names no shell (" +
                         std::to_string(m.shells.count) + " there)");
    // Checked only when XTRN.CNF was loaded and new_editor is not blank. Codes are compared up to
    // the field's size, so an unterminated field is handled too.
    if (bbs.xtrn && m.new_editor[0]) {
        bool found = false;
        for (const xtrn_editor* e : xtrn_cfg.editors)
            found = found || std::strncmp(e->code, m.new_editor, sizeof m.new_editor) == 0;
        if (!found)
            scope.report({"MAIN.CNF", "XTRN.CNF"}, "MAIN.CNF", "new_editor",
                         "names no external editor of XTRN.CNF");
    }
}

void cross_check_nodes(const bbs_images& bbs, const cross_scope& scope) {
    std::set<uint16_t> seen;
    for (size_t k = 0; k < bbs.nodes.size(); ++k) {
        const node_config& n = bbs.nodes[k];
        // A node of a document is named by its place there.
        const std::string label = k < bbs.node_positions.size() && bbs.node_positions[k]
                                      ? node_label(bbs.node_positions[k] - 1)
                                      : bbs.node_dirs[k];
        if (n.temp_dir[0] == '\0')
            scope.report({"NODE.CNF"}, label, "temp_dir", "cannot be blank");
        // Applies only to nodes loaded from disk. A node_num that differs from the node's place
        // would send bcon's save to another directory.
        if (k < bbs.node_positions.size() && bbs.node_positions[k] && n.node_num != bbs.node_positions[k])
            scope.report({"NODE.CNF", "MAIN.CNF"}, label, "node_num",
                         std::to_string(n.node_num) + " differs from the node's place in MAIN.CNF (" +
                             std::to_string(bbs.node_positions[k]) +
                             "): bcon would save it into another node's directory");
        // node_dir_of later indexes MAIN.CNF's directories with node_num - 1, so a node_num beyond
        // their count is reported here.
        if (bbs.main && n.node_num > main_cfg.node_dirs.count)
            scope.report({"NODE.CNF", "MAIN.CNF"}, label, "node_num",
                         std::to_string(n.node_num) + " is beyond the " +
                             std::to_string(main_cfg.node_dirs.count) + " nodes of MAIN.CNF");
        // The first node to use a number passes. Each later one with the same number is reported.
        if (!seen.insert(n.node_num).second)
            scope.report({"NODE.CNF"}, label, "node_num",
                         "node " + std::to_string(n.node_num) + " is given twice");
    }
}

void cross_check_msgs(const cross_scope& scope) {
    const msgs_config& m = msgs_cfg;
    std::map<uint16_t, size_t> slots;
    for (size_t i = 0; i < m.subs.count; ++i) {
        // The map keeps the first sub-board to use a slot. Each later one is reported together
        // with that first index, as in "taken by subs[2]".
        auto [it, fresh] = slots.emplace(m.subs[i]->ptr_index, i);
        if (!fresh)
            scope.report({"MSGS.CNF"}, "MSGS.CNF", "subs[" + std::to_string(i) + "].ptr_index",
                         std::to_string(m.subs[i]->ptr_index) + " is taken by subs[" +
                             std::to_string(it->second) + "] (each sub-board has its own slot)");
    }
    for (size_t h = 0; h < m.qwk_hubs.count; ++h) {
        const qwk_hub& hub = *m.qwk_hubs[h];
        for (size_t e = 0; e < hub.subs.count; ++e) {
            const qwk_hub_sub& entry = *hub.subs[e];
            const std::string where = "qwk_hubs[" + std::to_string(h) + "].subs[" + std::to_string(e) + "]";
            // Only the three named CTRL_A_ values pass.
            if (entry.ctrl_a != CTRL_A_EXPAND && entry.ctrl_a != CTRL_A_LEAVE && entry.ctrl_a != CTRL_A_STRIP)
                scope.report({"MSGS.CNF"}, "MSGS.CNF", where + ".ctrl_a", "must be 1, 2 or 4");
            // A null result means the entry names no sub-board, and its flags are not checked.
            const subboard* sub = hub_entry_sub(m, entry);
            if (sub && !(sub->flags & SUB_QWK_NETWORKED))
                scope.report({"MSGS.CNF"}, "MSGS.CNF", "subs[" + std::to_string(entry.sub) + "].flags",
                             "the sub-board is networked by " + where +
                                 ", so it needs SUB_QWK_NETWORKED");
        }
    }
}

void cross_check(const bbs_images& bbs, const cross_scope& scope) {
    // MAIN.CNF and MSGS.CNF are checked only when loaded. The node check runs in every case, since
    // it copes with an empty list.
    if (bbs.main) cross_check_main(bbs, scope);
    cross_check_nodes(bbs, scope);
    if (bbs.msgs) cross_check_msgs(scope);
}

}  // namespace

void check_bbs(bbs_images& bbs, problem_list* problems) {
    std::vector<uint8_t> raw;
    for (int i = 0; i < 5; ++i) {
        if (!(bbs.*shared_files[i].loaded)) continue;
        // The raw bytes are reused for each file. When the file cannot be read, the checker gets
        // null instead of bytes.
        const bool have_raw = read_file_bytes(ctrl_dir_path() + shared_files[i].name, &raw);
        image_checker c(shared_files[i].name, problems, have_raw ? &raw : nullptr);
        walk_shared(i, c);
    }
    char saved_node_dir[sizeof current_node_dir];
    // set_field changes the program-wide current_node_dir for each node, so the value it had
    // before is saved here and put back after the loop.
    std::memcpy(saved_node_dir, current_node_dir, sizeof saved_node_dir);
    for (size_t k = 0; k < bbs.nodes.size(); ++k) {
        set_field(current_node_dir, bbs.node_dirs[k].c_str());
        const bool have_raw = read_file_bytes(std::string(current_node_dir) + "NODE.CNF", &raw);
        image_checker c(node_label(bbs.node_positions[k] - 1), problems, have_raw ? &raw : nullptr);
        walk_node(c, bbs.nodes[k]);
    }
    std::memcpy(current_node_dir, saved_node_dir, sizeof saved_node_dir);
    // Frees the last file's bytes before the cross checks run.
    raw = {};
    // A null set of document files means every cross-file problem is reported.
    cross_check(bbs, {problems, nullptr});
}

// ---- Import ------------------------------------------------------------------------

namespace {

// What the documents held, as they are read.
struct document_parts {
    // Indexed like shared_files. Set when a document gave that file.
    bool shared[5] = {};
    // The document each shared file came from, used in the "given twice" message.
    std::string shared_from[5];
    std::map<std::string, std::string> document_of;  // file name -> document name
    // true once any document gave a node. Import then includes "NODE.CNF" in the cross-check
    // scope.
    bool any_node = false;
};

void report_document(problem_list* problems, const std::string& name, const std::string& where,
                     const std::string& what, long line = 0, long column = 0) {
    problem p;
    p.file = name;
    p.line = line;
    p.column = column;
    p.where = where;
    p.what = what;
    problems->push_back(std::move(p));
}

// The three secrets of MAIN.CNF, kept from the file when a redacted document
// leaves them out.
struct main_secrets {
    // The sizes match the MAIN.CNF fields that memcpy copies in both directions.
    char sys_password[41];
    char new_password[41];
    char new_magic_word[21];
};

bool read_secrets(main_secrets* s) {
    // A failed read leaves no text for a later read_failure, and frees whatever it had partly
    // read.
    if (!read_main_cnf(capture_messages)) {
        captured.clear();
        free_main_cfg();
        return false;
    }
    std::memcpy(s->sys_password, main_cfg.sys_password, sizeof s->sys_password);
    std::memcpy(s->new_password, main_cfg.new_password, sizeof s->new_password);
    std::memcpy(s->new_magic_word, main_cfg.new_magic_word, sizeof s->new_magic_word);
    // The secrets are copied out before main_cfg is freed, because read_main_part fills main_cfg
    // afresh from the document.
    free_main_cfg();
    return true;
}

// The message base limits of the sub-boards in the file, by pointer slot,
// so that the bases of new and changed sub-boards are brought in line.
struct base_limits {
    uint32_t max_msgs, max_crcs;
    uint16_t max_age;
    std::string base;
};

std::map<uint16_t, base_limits> current_base_limits() {
    std::map<uint16_t, base_limits> limits;
    // An unreadable MSGS.CNF gives an empty map, so mark_changed_bases then marks every sub-board.
    if (read_msgs_cnf(capture_messages))
        for (const subboard* s : msgs_cfg.subs)
            limits[s->ptr_index] = {s->max_msgs, s->max_crcs, s->max_age, sub_base_path(*s)};
    captured.clear();
    free_msgs_cfg();
    // Left empty so that the document's values go into a clean msgs_config.
    msgs_cfg = msgs_config{};
    return limits;
}

// A sub-board gets SUB_STATUS_PENDING when its slot is new, or when its message count, CRC count,
// age or base path differ from the file. Unchanged sub-boards keep their flags.
void mark_changed_bases(const std::map<uint16_t, base_limits>& before) {
    for (subboard* s : msgs_cfg.subs) {
        auto it = before.find(s->ptr_index);
        const bool same = it != before.end() && it->second.max_msgs == s->max_msgs &&
                          it->second.max_crcs == s->max_crcs && it->second.max_age == s->max_age &&
                          it->second.base == sub_base_path(*s);
        if (!same) s->flags |= SUB_STATUS_PENDING;
    }
}

// Everything an import keeps while it reads the documents.
struct import_state {
    bbs_images* bbs;
    document_parts parts;
    std::map<uint16_t, base_limits> bases;
    problem_list* problems;
    // Once set, import_documents stops before it touches the disk.
    bool broken = false;  // a document could not be read to its end
    // An import takes what documents leave out (the passwords of a redacted
    // one, the message base limits) from the files; reading for a
    // comparison takes nothing.
    bool from_files = true;
};

// Reads MAIN.CNF's part; the secrets it leaves out come from the file.
void read_main_part(json_stream& in, const std::string& name, import_state& st) {
    static const char* const secret_keys[] = {"sys_password", "new_password", "new_magic_word"};
    main_secrets secrets{};
    // The secrets are read from the file first, because reading them uses main_cfg. Then main_cfg
    // is reset, and the document's values are read over the kept secrets, so a key the document
    // gives replaces them.
    const bool kept = st.from_files && read_secrets(&secrets);
    main_cfg = main_config{};
    if (kept) {
        std::memcpy(main_cfg.sys_password, secrets.sys_password, sizeof secrets.sys_password);
        std::memcpy(main_cfg.new_password, secrets.new_password, sizeof secrets.new_password);
        std::memcpy(main_cfg.new_magic_word, secrets.new_magic_word, sizeof secrets.new_magic_word);
    }
    json_reader r(in, name, "MAIN.CNF", st.problems);
    r.read([&] { walk_main(r, main_cfg); });
    r.finish();
    // Reported only when the secrets could not be kept, an import needs them, and the reader got
    // to the end. Every key the document left out gets its own problem.
    if (!kept && st.from_files && !r.stopped())
        for (const char* k : secret_keys)
            if (!r.given(k))
                report_document(st.problems, name + ": MAIN.CNF", k,
                                "missing (and MAIN.CNF cannot be read to keep it)");
}

void read_shared_part(int which, json_stream& in, const std::string& name, import_state& st) {
    const char* file = shared_files[which].name;
    // The file is marked as given and loaded before its reader runs, so the bbs_images destructor
    // frees the global even when the reading stops partway.
    st.parts.shared[which] = true;
    st.parts.shared_from[which] = name;
    st.parts.document_of[file] = name;
    st.bbs->*shared_files[which].loaded = true;
    if (which == 0) {
        read_main_part(in, name, st);
        return;
    }
    // The limits must be taken before free_shared, and current_base_limits itself reads into
    // msgs_cfg and resets it.
    if (which == 1 && st.from_files) st.bases = current_base_limits();
    // Clears the global, so keys the document leaves out are not filled with values from an
    // earlier read.
    free_shared(which);
    json_reader r(in, name, file, st.problems);
    r.read([&] { walk_shared(which, r); });
    r.finish();
}

void read_nodes_part(json_stream& in, const std::string& name, import_state& st) {
    json_stream::kind k = in.next();
    // Anything other than an array is reported, unless the stream has failed, which read_document
    // reports itself. The value is then skipped.
    if (k != json_stream::ARRAY_BEGIN) {
        if (k != json_stream::FAILED)
            report_document(st.problems, name, "NODE.CNF", "must be a list of nodes [ ... ]", in.line(),
                            in.column());
        in.skip_value(k);
        return;
    }
    for (size_t i = 0;; ++i) {
        k = in.peek();
        if (k == json_stream::ARRAY_END || k == json_stream::FAILED) {
            // Consumes the closing bracket, or the failure.
            in.next();
            return;
        }
        const std::string label = name + ": NODE.CNF[" + std::to_string(i) + "]";
        // Every element past MAX_NODES is reported on its own and skipped whole by
        // skip_value(in.next()), and reading goes on to the next element.
        if (st.bbs->nodes.size() >= MAX_NODES) {
            report_document(st.problems, label, "", "more nodes than the " + std::to_string(MAX_NODES) +
                                                        " a BBS can have", in.line(), in.column());
            in.skip_value(in.next());
            continue;
        }
        st.parts.any_node = true;
        // Each node starts from a zeroed node_config. Its position 0 and its label as its
        // directory mark it as read from a document.
        node_config n{};
        json_reader r(in, name, "NODE.CNF[" + std::to_string(i) + "]", st.problems);
        r.read([&] { walk_node(r, n); });
        r.finish();
        st.bbs->nodes.push_back(n);
        st.bbs->node_positions.push_back(0);
        st.bbs->node_dirs.push_back(label);
        // A reader that stopped leaves the stream at an unknown point inside the array, so no
        // further nodes are read.
        if (r.stopped()) return;
    }
}

// The value of "format" or "version", checked.
void read_marker(json_stream& in, const std::string& name, const std::string& key, problem_list* problems) {
    const json_stream::kind k = in.next();
    const long line = in.line(), column = in.column();
    if (key == "format") {
        // "format" must be a string equal to DOCUMENT_FORMAT.
        if (k != json_stream::STRING || in.text() != DOCUMENT_FORMAT)
            report_document(problems, name, key,
                            std::string("must be \"") + DOCUMENT_FORMAT + "\" (not a document of bcon-text)",
                            line, column);
    } else if (k != json_stream::NUMBER || (in.text() != "1" && in.text() != "2")) {
        report_document(problems, name, key,
                        "must be 1 or 2 (the layouts this program reads; it writes " +
                            std::to_string(DOCUMENT_VERSION) + ")",
                        line, column);
    }
    // Consumes the rest of the value whatever its kind, so the key loop continues at the next key.
    in.skip_value(k);
}

void read_fingerprints(json_stream& in, const std::string& name, document_info* info, problem_list* problems) {
    json_stream::kind k = in.next();
    if (k != json_stream::OBJECT_BEGIN) {
        if (k != json_stream::FAILED)
            report_document(problems, name, "fingerprints", "must be an object of texts { ... }", in.line(),
                            in.column());
        in.skip_value(k);
        return;
    }
    // Set once the value is an object, even when its entries turn out to be empty or bad.
    info->has_fingerprints = true;
    // The loop stops at the first token that is not a key: the object's end, or a failure.
    while ((k = in.next()) == json_stream::KEY) {
        const std::string file = in.text();
        const long line = in.line(), column = in.column();
        k = in.next();
        if (k != json_stream::STRING) {
            report_document(problems, name, "fingerprints." + file, "must be a text in double quotes", in.line(),
                            in.column());
            in.skip_value(k);
        } else if (!info->fingerprints.emplace(file, in.text()).second) {
            report_document(problems, name, "fingerprints." + file,
                            "the key \"" + file + "\" is given twice in this object", line, column);
        }
    }
}

std::FILE* open_document(const std::string& path, const std::string& name, problem_list* problems) {
    // "-" reads standard input, which read_document leaves open.
    if (path == "-") return stdin;
    std::error_code ec;
    // A directory is reported before fopen, which would fail on it with a less clear reason.
    if (std::filesystem::is_directory(path, ec)) {
        report_document(problems, name, "", "is a directory, not a document");
        return nullptr;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // Reports the errno text from the failed fopen.
    if (!f) report_document(problems, name, "", "cannot be read: " + std::string(std::strerror(errno)));
    return f;
}

void read_document(const std::string& path, import_state& st, document_info* info) {
    const std::string& name = info->name;
    std::FILE* f = open_document(path, name, st.problems);
    if (!f) {
        st.broken = true;
        return;
    }
    json_stream in(f, DOCUMENT_LIMITS);
    json_stream::kind k = in.next();
    if (k == json_stream::OBJECT_BEGIN) {
        std::set<std::string> keys;
        while ((k = in.next()) == json_stream::KEY) {
            const std::string key = in.text();
            const long line = in.line(), column = in.column();
            // A repeated key within the document is reported, and its value is skipped.
            if (!keys.insert(key).second) {
                report_document(st.problems, name, key, "the key \"" + key + "\" is given twice in the document",
                                line, column);
                in.skip_value(in.next());
                continue;
            }
            int which = -1;
            // which is the table index of a shared file's key, or -1 when the key names no shared
            // file.
            for (int i = 0; i < 5; ++i)
                if (key == shared_files[i].name) which = i;
            if (key == "format" || key == "version") {
                read_marker(in, name, key, st.problems);
            } else if (key == "$schema") {  // where an editor finds the schema
                const json_stream::kind v = in.next();
                if (v != json_stream::STRING)
                    report_document(st.problems, name, key, "must be a text (where the schema is)", in.line(),
                                    in.column());
                in.skip_value(v);
            } else if (key == "fingerprints") {
                read_fingerprints(in, name, info, st.problems);
            } else if (which >= 0 && st.parts.shared[which]) {
                report_document(st.problems, name, key, "given twice (also in " + st.parts.shared_from[which] + ")",
                                line, column);
                in.skip_value(in.next());
            } else if (which >= 0) {
                read_shared_part(which, in, name, st);
            } else if (key == "NODE.CNF") {
                read_nodes_part(in, name, st);
            } else {
                report_document(st.problems, name, key, "unknown key (no such file)", line, column);
                in.skip_value(in.next());
            }
            // Reading stops when the stream fails or 1000 problems have piled up. The
            // missing-marker checks below are then skipped as well.
            if (in.failed() || st.problems->size() >= 1000) break;
        }
        if (!in.failed() && st.problems->size() < 1000) {
            // Moves past the object's end.
            if (k == json_stream::OBJECT_END) k = in.next();
            if (!keys.count("format"))
                report_document(st.problems, name, "format",
                                std::string("missing (must be \"") + DOCUMENT_FORMAT + "\")");
            if (!keys.count("version")) report_document(st.problems, name, "version", "missing");
        }
    } else if (k != json_stream::FAILED) {
        report_document(st.problems, name, "", "is not a JSON object");
    }
    if (in.failed()) report_document(st.problems, name, "", "is not valid JSON: " + in.error());
    // Any failure, or hitting the 1000-problem cap, marks the import as broken, even when an
    // earlier document was fine.
    st.broken = st.broken || in.failed() || st.problems->size() >= 1000;
    if (f != stdin) std::fclose(f);
}

// The files the documents leave out, from the disk (needed to check the
// documents against them).
void read_other_files(import_state& st) {
    for (int i = 0; i < 5; ++i) {
        if (st.parts.shared[i]) continue;
        const char* name = shared_files[i].name;
        // Marked as loaded before the read so the flag matches the global. A failed read clears it
        // again and frees the global.
        st.bbs->*shared_files[i].loaded = true;
        if (!read_shared(i)) {
            problem p = read_failure(name, ctrl_dir_path() + name);
            // A plain "missing" becomes "is missing". Any other reason is shown as "can't be used:
            // <reason>".
            p.what = "not in the document, and the file " +
                     (p.what == "missing" ? std::string("is missing") : "can't be used: " + p.what);
            st.problems->push_back(p);
            st.bbs->*shared_files[i].loaded = false;
            free_shared(i);
        }
        captured.clear();
    }
}

std::string node_dir_of(uint16_t node_num) {
    // node_num is 1-based: node 1 uses entry 0 of MAIN.CNF's directories. main_cfg must already
    // hold MAIN.CNF with at least node_num entries.
    return dir_text(main_cfg.node_dirs[node_num - 1]->path, NODE_DIR_SIZE);
}

// Writes node n through the writer, as bcon's node list does.
bool write_node(node_config& n) {
    // The writer works on the program-wide node_cfg, so the node is copied in and its results list
    // is then detached, leaving n as the list's one owner.
    node_cfg = n;
    const bool ok = write_node_cnf();
    node_cfg.results = {};
    return ok;
}

// Appends each collected save error to the problem, then clears the list so a later failure does
// not repeat them.
void save_failed(import_result* result, const std::string& file) {
    problem p;
    p.file = file;
    p.what = "could not be saved";
    for (const std::string& e : save_errors) p.what += "; " + e;
    save_errors.clear();
    result->problems.push_back(p);
}

}  // namespace

// The name documents are reported under: "-" is shown as "(standard input)".
std::string document_name(const std::string& path) { return path == "-" ? "(standard input)" : path; }

bool read_documents(const std::vector<std::string>& paths, bbs_images* bbs, problem_list* problems) {
    // Only parses the documents into *bbs. Nothing is taken from the disk and nothing is written.
    capture_scope capture;
    import_state st{bbs, {}, {}, problems};
    st.from_files = false;
    for (const std::string& path : paths) {
        document_info info;
        info.name = document_name(path);
        read_document(path, st, &info);
    }
    // true only when every document was read to its end and no problem is an error. Warnings do
    // not count.
    return !st.broken && !any_error(*problems);
}

import_result import_documents(const std::vector<std::string>& paths, import_options options) {
    import_result result;
    capture_scope capture;
    // Kept at zero so the node readers start afresh for this import.
    last_read_node_num = 0;

    bbs_images bbs;
    // bbs is local, so its destructor frees every global it marked as loaded when the import
    // returns.
    import_state st{&bbs, {}, {}, &result.problems};
    for (const std::string& path : paths) {
        document_info info;
        info.name = document_name(path);
        read_document(path, st, &info);
        result.documents.push_back(std::move(info));
    }
    if (st.broken) return result;
    // Every document is read to its end: only now is the disk needed.
    if (options.documents_read && !options.documents_read()) {
        // The caller declined at this point, and the import ends without reading or writing any
        // file.
        result.stopped = true;
        return result;
    }
    read_other_files(st);
    std::set<std::string> from_document;
    // The scope is the files the documents gave, so problems that involve only disk files are not
    // blamed on the documents.
    for (int i = 0; i < 5; ++i)
        if (st.parts.shared[i]) from_document.insert(shared_files[i].name);
    if (st.parts.any_node) from_document.insert("NODE.CNF");
    cross_check(bbs, {&result.problems, &from_document, &st.parts.document_of});
    if (any_error(result.problems)) return result;
    // Runs after the checks but before the images are compared and written, so the pending flags
    // it sets go into what is compared and written.
    if (st.parts.shared[1]) mark_changed_bases(st.bases);

    // The writers hand their files to the set; nothing is replaced before
    // every check has passed, and then all of them are, or none.
    cnf_save_set set;
    std::vector<named_file> to_write;
    std::vector<std::string> node_dirs;
    for (int i = 0; i < 5; ++i) {
        if (!st.parts.shared[i]) continue;
        const char* name = shared_files[i].name;
        const std::string path = ctrl_dir_path() + name;
        // Unless write_all is set, a file whose rebuilt image matches the disk byte for byte is
        // listed as unchanged and not handed to the set.
        if (!options.write_all && same_bytes(path, shared_image(i))) {
            result.unchanged.push_back(name);
            continue;
        }
        // The first writer that fails ends the import. The set is then destroyed without a commit.
        if (!write_shared(i)) {
            save_failed(&result, name);
            return result;
        }
        to_write.push_back({name, path});
        result.written.push_back(name);
    }
    for (node_config& n : bbs.nodes) {
        // A node is placed by its own node_num, which the cross check compared with MAIN.CNF's
        // count, and not by its place in the document.
        const std::string label = node_label(n.node_num - 1);
        const std::string dir = node_dir_of(n.node_num);
        if (!options.write_all && same_bytes(dir + "NODE.CNF", node_cnf_image(n))) {
            result.unchanged.push_back(label);
            continue;
        }
        if (!write_node(n)) {
            save_failed(&result, label);
            return result;
        }
        to_write.push_back({label, dir + "NODE.CNF"});
        // Node directories are collected for the checks and creation below unless skip_dir_checks
        // is set.
        if (!skip_dir_checks) node_dirs.push_back(dir);
        result.written.push_back(label);
    }
    // Compares the fingerprints the documents carried with the files about to be replaced. `force`
    // is passed through.
    check_fingerprints(result.documents, to_write, options.force, &result.problems);
    std::vector<std::string> dirs = set.dirs_to_make();
    // Both the set's directories and the node directories are checked before any of them is made.
    dirs.insert(dirs.end(), node_dirs.begin(), node_dirs.end());
    check_dirs_to_make(dirs, &result.problems);
    if (any_error(result.problems)) {
        // Cleared so the result does not claim files that were not replaced.
        result.written.clear();
        return result;
    }
    // A dry run ends here, with `written` listing what would have been written.
    if (options.dry_run) return result;
    // The node directories are made before the commit that puts NODE.CNF files into them.
    for (const std::string& dir : node_dirs) make_dir(dir);
    if (!set.commit()) {
        save_failed(&result, "the configuration");
        result.written.clear();
        return result;
    }
    // The files are already replaced at this point, so failures to update message base status go
    // to after_save rather than to problems.
    if (st.parts.shared[1]) {
        for (const status_failure& f : last_status_failures()) {
            problem p;
            p.file = dos_display_path(f.base_path);
            p.what = "message base status not brought in line (" + f.action + "): " + f.reason;
            result.after_save.push_back(p);
        }
    }
    return result;
}

// ---- One file from anywhere ----------------------------------------------------------

namespace {

// The program-wide directories the readers and writers go by, put back when
// the scope ends (reading a file from elsewhere names another directory).
struct directories_scope {
    std::string ctrl;
    char node[NODE_DIR_SIZE];
    // Saves the control directory path and the fixed-size node directory field as they are now.
    directories_scope() : ctrl(ctrl_dir_path()) {
        std::memcpy(node, current_node_dir, sizeof node);
    }
    // Puts both back on every exit from the scope, including early returns.
    ~directories_scope() {
        set_ctrl_dir(ctrl);
        std::memcpy(current_node_dir, node, sizeof node);
    }
    // Copying is deleted, so the restore runs only once.
    directories_scope(const directories_scope&) = delete;
    directories_scope& operator=(const directories_scope&) = delete;
};

// A private temporary directory, removed with what it holds when it ends.
struct scratch_dir {
    std::string path;  // with a trailing '/'; empty when it could not be made
    scratch_dir() {
        // mkdtemp replaces the XXXXXX with a unique name and creates the directory with access for
        // its owner only.
        std::string tmpl = (std::filesystem::temp_directory_path() / "bcon-text.XXXXXX").string();
        if (mkdtemp(tmpl.data())) path = tmpl + "/";
    }
    ~scratch_dir() {
        std::error_code ec;
        // Removal errors are ignored through `ec`, so the destructor does not throw.
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
};

// The file kinds by name: the five shared files, then NODE.CNF.
constexpr int NODE_KIND = 5;

// NODE_KIND is 5, the index just after the shared files' table.
const char* kind_name(int kind) { return kind == NODE_KIND ? "NODE.CNF" : shared_files[kind].name; }

std::string upper_case(std::string text) {
    // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The kind a file name names: "MAIN.CNF", "msgs.cnf", git's temporary
// "XXXXXX_MAIN.CNF" or a backup "MAIN.CNB"; -1 when none.
int kind_of_name(const std::string& path) {
    // Only the file name counts, and case is ignored. A ".CNB" backup is read as its ".CNF" file,
    // so "main.cnb" gives 0.
    std::string name = upper_case(std::filesystem::path(path).filename().string());
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".CNB") == 0) name.replace(name.size() - 4, 4, ".CNF");
    for (int kind = 0; kind <= NODE_KIND; ++kind) {
        const std::string want = kind_name(kind);
        if (name == want) return kind;
        // A name longer than the wanted one matches when it ends in that name preceded by '_'.
        // "ABC_NODE.CNF" gives NODE_KIND, while "XMAIN.CNF" matches nothing.
        if (name.size() > want.size() && name.compare(name.size() - want.size(), want.size(), want) == 0 &&
            name[name.size() - want.size() - 1] == '_')
            return kind;
    }
    return -1;
}

// Reads dir+name (a file of the given kind) with its reader: the image of a
// shared file lands in its global, a node in *node. Directories as they were
// afterwards. On failure the problem is in *failure.
bool read_kind_from(int kind, const std::string& dir, node_config* node, problem* failure) {
    // Restores both directories when the function returns, so the caller's directories are
    // unchanged.
    directories_scope keep;
    last_read_node_num = 0;
    bool ok = false;
    if (kind == NODE_KIND) {
        // The node reader reads NODE.CNF from current_node_dir.
        set_field(current_node_dir, dir.c_str());
        ok = read_node_cnf(capture_messages);
        if (ok) {
            *node = node_cfg;
            // The results list now belongs to *node alone, so freeing node_cfg later cannot free
            // it twice.
            node_cfg.results = {};
        }
    } else {
        set_control_dir(dir);
        ok = read_shared(kind);
        // A failed shared read is freed here. A failed node read leaves *node untouched.
        if (!ok) free_shared(kind);
    }
    last_read_node_num = 0;
    // The captured text is read for the failure before it is cleared.
    if (!ok) *failure = read_failure(kind_name(kind), dir + kind_name(kind));
    captured.clear();
    return ok;
}

// Writes bytes into a new file.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, because buffered bytes can still fail to reach the file at close.
    return std::fclose(f) == 0 && written;
}

// Reads `bytes` as a file of the kind, from a copy under its own name in a
// scratch directory (the readers take a file by its name in a directory).
bool read_bytes_as(int kind, const std::vector<uint8_t>& bytes, node_config* node, problem* failure) {
    scratch_dir scratch;
    // The copy takes the kind's own name, so the reader finds it as dir + "MAIN.CNF" and so on.
    if (scratch.path.empty() || !write_bytes(scratch.path + kind_name(kind), bytes)) {
        failure->file = kind_name(kind);
        failure->what = std::string("cannot make a temporary copy: ") + std::strerror(errno);
        return false;
    }
    // scratch_dir's destructor removes the copy after the reader has finished with it.
    return read_kind_from(kind, scratch.path, node, failure);
}

size_t image_size(int kind, node_config& node) {
    // The size of the image rebuilt from what was just read, meaning the number of bytes the
    // contents need.
    return kind == NODE_KIND ? node_cnf_image(node).size() : shared_image(kind).size();
}

void drop_read(int kind, node_config& node) {
    if (kind == NODE_KIND) free_node(node);
    else free_shared(kind);
}

// read_bytes_as, refusing bytes shorter than their contents: the readers take
// what a short file lacks as zeros, and so it would pass for a configuration.
bool read_complete(int kind, const std::vector<uint8_t>& bytes, node_config* node, problem* failure) {
    if (!read_bytes_as(kind, bytes, node, failure)) return false;
    const size_t need = image_size(kind, *node);
    // For example, a 1500-byte file whose rebuilt image needs 2048 bytes is freed and refused.
    if (need <= bytes.size()) return true;
    drop_read(kind, *node);
    failure->file = kind_name(kind);
    failure->what = "damaged: the file ends at offset " + std::to_string(bytes.size()) + ", but as " +
                    kind_name(kind) + " its contents need " + std::to_string(need) + " bytes";
    return false;
}

}  // namespace

// Exposes the name rule of kind_of_name: an index from 0 to 5, or -1.
int config_file_kind(const std::string& name) { return kind_of_name(name); }

bool export_one_file(const std::string& path, const std::string& as, const text_sink& sink, std::string* why) {
    capture_scope capture;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = std::strerror(errno);
        return false;
    }
    // Reads the whole file as bytes.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        *why = "cannot be read";
        return false;
    }
    // A kind given with --as decides. Otherwise the path's file name decides, and a name with no
    // kind falls back to trying the contents.
    int kind = as.empty() ? kind_of_name(path) : kind_of_name(as);
    if (!as.empty() && kind < 0) {
        *why = "--as " + as + ": not the name of a configuration file (MAIN.CNF, MSGS.CNF, FILE.CNF, "
               "XTRN.CNF, CHAT.CNF or NODE.CNF)";
        return false;
    }
    node_config node{};
    problem failure;
    if (kind < 0) {
        // By its contents: the one kind whose reader takes the file and
        // whose writer would give back as many bytes.
        for (int k = 0; k <= NODE_KIND && kind < 0; ++k) {
            if (!read_bytes_as(k, bytes, &node, &failure)) continue;
            if (image_size(k, node) == bytes.size()) kind = k;
            drop_read(k, node);
            node = node_config{};
        }
        if (kind < 0) {
            *why = "not a configuration file bcon-text can tell (name it with --as MAIN.CNF)";
            return false;
        }
    }
    // Read again for the chosen kind, this time refusing a file shorter than its contents. A kind
    // taken from the name was not checked for size above.
    if (!read_complete(kind, bytes, &node, &failure)) {
        *why = failure.what + (failure.offset >= 0 ? " (offset " + std::to_string(failure.offset) + ")" : "");
        return false;
    }
    json_text out(sink);
    begin_document(out);
    if (kind == NODE_KIND) {
        out.begin_array("NODE.CNF");
        put_node(out, node);
        out.end_array();
    } else {
        put_shared(out, kind, false);
    }
    out.end_object();
    // The image is freed before finish, so it is released whether or not the output can be
    // written.
    drop_read(kind, node);
    if (!out.finish()) {
        *why = "the output could not be written";
        return false;
    }
    return true;
}

// ---- Restoring the backups -----------------------------------------------------------

namespace {

// One file to restore: a shared file, or the NODE.CNF of a node.
struct restore_target {
    // A shared table index, or NODE_KIND. -1 until parse_target fills it.
    int kind = -1;
    uint16_t node = 0;  // 1 = the first node of MAIN.CNF
    std::string label;  // as the messages name it
    // The directory that holds both the file and its .CNB backup: the control directory for shared
    // files, or the node's directory from MAIN.CNF.
    std::string dir;    // where the file and its backup are
};

// "MAIN.CNF" (any case, or "MAIN") or "NODE3": what the verb names.
bool parse_target(const std::string& arg, restore_target* t) {
    // Case is ignored: "msgs" and "Msgs.cnf" both name MSGS.CNF.
    const std::string name = upper_case(arg);
    for (int i = 0; i < 5; ++i)
        if (name == shared_files[i].name || name == shared_files[i].part) {
            t->kind = i;
            t->label = shared_files[i].name;
            return true;
        }
    // "NODE" must be followed by one to three digits. "NODE" alone and "NODE1x" fail here, and
    // "NODE0" or numbers above MAX_NODES fail on the range check below.
    if (name.size() > 4 && name.compare(0, 4, "NODE") == 0 &&
        name.find_first_not_of("0123456789", 4) == std::string::npos && name.size() <= 7) {
        const long n = std::strtol(name.c_str() + 4, nullptr, 10);
        if (n < 1 || n > MAX_NODES) return false;
        t->kind = NODE_KIND;
        t->node = static_cast<uint16_t>(n);
        t->label = node_label(static_cast<size_t>(n - 1));
        return true;
    }
    return false;
}

// A path as the sysop types it: '/' for '\\' (a drive letter keeps DOS's form).
std::string shown_path(std::string path) {
    // A second character ':' marks a drive letter, and such a path is returned unchanged.
    if (path.size() >= 2 && path[1] == ':') return path;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string backup_name(int kind) {
    std::string name = kind_name(kind);
    // Replaces the last three letters: "MAIN.CNF" becomes "MAIN.CNB".
    return name.replace(name.size() - 3, 3, "CNB");
}

}  // namespace

restore_result restore_backups(const std::vector<std::string>& files) {
    restore_result result;
    capture_scope capture;
    last_read_node_num = 0;
    // Records a problem for a file and lets the caller decide whether to go on.
    const auto refuse = [&](const std::string& file, const std::string& what) {
        problem p;
        p.file = file;
        p.what = what;
        result.problems.push_back(p);
    };

    std::vector<restore_target> targets;
    bool any_node = false;
    for (const std::string& f : files) {
        restore_target t;
        if (!parse_target(f, &t)) {
            refuse(f, "not a configuration file (MAIN.CNF, MSGS.CNF, FILE.CNF, XTRN.CNF, CHAT.CNF, or NODE1 for "
                      "the NODE.CNF of node 1)");
            continue;
        }
        // A file named twice, such as "main" and "MAIN.CNF", is kept once and raises no problem.
        const bool twice = std::any_of(targets.begin(), targets.end(), [&](const restore_target& o) {
            return o.kind == t.kind && o.node == t.node;
        });
        if (twice) continue;
        any_node = any_node || t.kind == NODE_KIND;
        targets.push_back(t);
    }
    // An unknown name stops the restore before any file is read.
    if (any_error(result.problems)) return result;

    // The node directories come from MAIN.CNF as it is now.
    bbs_images bbs;
    // MAIN.CNF is read only when a node is targeted, because only nodes need its directory list.
    if (any_node) {
        if (!read_shared(0)) {
            result.problems.push_back(read_failure("MAIN.CNF", ctrl_dir_path() + "MAIN.CNF"));
            free_shared(0);
            return result;
        }
        bbs.main = true;
        for (restore_target& t : targets) {
            if (t.kind != NODE_KIND) continue;
            // node_dir_of indexes MAIN.CNF's list with t.node - 1, so a node beyond the count is
            // refused here first.
            if (t.node > main_cfg.node_dirs.count) {
                refuse(t.label, "MAIN.CNF lists only " + std::to_string(main_cfg.node_dirs.count) +
                                    (main_cfg.node_dirs.count == 1 ? " node" : " nodes"));
                continue;
            }
            t.dir = node_dir_of(t.node);
        }
        if (any_error(result.problems)) return result;
    }
    for (restore_target& t : targets)
        if (t.kind != NODE_KIND) t.dir = ctrl_dir_path();

    // The backups, each read with its reader: a damaged one is not put back.
    std::map<uint16_t, base_limits> bases;
    // Parallel to targets. Only the entries of node targets are filled, and all of them are freed
    // at the end.
    std::vector<node_config> nodes(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        const restore_target& t = targets[i];
        const std::string backup = t.dir + backup_name(t.kind);
        const std::string shown = shown_path(backup);
        std::vector<uint8_t> bytes;
        // A missing backup and an unreadable one are reported differently.
        if (!read_file_bytes(backup, &bytes)) {
            refuse(t.label, file_exists(backup) ? shown + ": cannot be read: " + dos_last_error_text()
                                                : "no backup " + shown + " to restore");
            continue;
        }
        // The limits are taken from the current MSGS.CNF before the backup is read into msgs_cfg.
        if (t.kind == 1) bases = current_base_limits();
        // MAIN.CNF, read above only for the node directories, is freed before the backup is read
        // into main_cfg. Those directories are already copied into each target.
        if (t.kind == 0 && bbs.main) {
            free_shared(0);
            bbs.main = false;
        }
        problem failure;
        if (!read_complete(t.kind, bytes, &nodes[i], &failure)) {
            refuse(t.label, shown + ": " + failure.what);
            continue;
        }
        if (t.kind == NODE_KIND) {
            // A node backup must hold the node it restores. For example, NODE2's backup holding
            // node 3 is refused.
            if (nodes[i].node_num != t.node)
                refuse(t.label, shown + ": holds node " + std::to_string(nodes[i].node_num));
        } else {
            // Marking it loaded lets bbs's destructor free the global after the write.
            bbs.*shared_files[t.kind].loaded = true;
        }
        // The message bases are brought in line with the limits put back.
        if (t.kind == 1) mark_changed_bases(bases);
    }
    // Nothing is written unless every backup was found, read whole and matched its target.
    if (!any_error(result.problems)) {
        cnf_save_set set;
        for (size_t i = 0; i < targets.size(); ++i) {
            const restore_target& t = targets[i];
            bool ok = true;
            if (t.kind == NODE_KIND) {
                // write_node_cnf_to names its own directory, and keep puts the program-wide
                // directories back after each node.
                directories_scope keep;
                node_cfg = nodes[i];
                ok = write_node_cnf_to(t.dir.c_str());
                node_cfg.results = {};
            } else {
                ok = write_shared(t.kind);
            }
            if (!ok) {
                problem p;
                p.file = t.label;
                p.what = "could not be restored";
                for (const std::string& e : save_errors) p.what += "; " + e;
                result.problems.push_back(p);
                // The first failed write stops the loop. The set is then destroyed without a
                // commit, so no file is replaced.
                break;
            }
        }
        if (!any_error(result.problems)) check_dirs_to_make(set.dirs_to_make(), &result.problems);
        if (!any_error(result.problems)) {
            // All files are replaced together. Each target is then reported with the backup it
            // came from.
            if (set.commit()) {
                for (const restore_target& t : targets)
                    result.restored.push_back(t.label + ": restored from " + shown_path(t.dir + backup_name(t.kind)));
            } else {
                problem p;
                p.file = "the configuration";
                p.what = "could not be restored";
                for (const std::string& e : save_errors) p.what += "; " + e;
                result.problems.push_back(p);
            }
        }
    }
    // Frees the restored nodes' lists. The shared globals are freed by bbs's destructor.
    for (node_config& n : nodes) free_node(n);
    return result;
}
