#include "textcfg/bbs_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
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

std::string captured;  // console text of the file code since the last take_captured()
std::vector<std::string> save_errors;

void capture_print(const char* text) { captured += text; }
void capture_error(const char*, int, const char* action, const char* object, unsigned long) {
    save_errors.push_back(std::string("error ") + action + " " + object + ": " +
                          dos_last_error_text());
}
void capture_message(const char* text) { save_errors.push_back(text); }
void no_notice(const char*) {}

const cnf_reporter capture_reporter = {no_notice, capture_print, capture_error, capture_message};

// Installs the capturing reporter for a scope.
struct capture_scope {
    capture_scope() {
        captured.clear();
        save_errors.clear();
        cnf_set_reporter(&capture_reporter);
    }
    ~capture_scope() { cnf_set_reporter(nullptr); }
};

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
    std::string text = captured;
    captured.clear();
    if (text.find("\x01open") != std::string::npos) {
        p.what = file_exists(path) ? "cannot be opened: " + dos_last_error_text() : "missing";
        if (text.find("ACCESS DENIED") != std::string::npos)
            p.what = "cannot be opened: held by another program";
        return p;
    }
    size_t at = text.find("\x01offset ");
    if (at != std::string::npos) {
        text.erase(0, at + 8);
        p.offset = std::strtol(text.c_str(), nullptr, 10);
        size_t end_of_line = text.find('\n');
        text.erase(0, end_of_line == std::string::npos ? text.size() : end_of_line + 1);
    }
    p.what = "damaged: " + trimmed(text);
    return p;
}

// ---- Raw file access ---------------------------------------------------------------

// The bytes of a file, read under a shared lock; false when it cannot be read.
bool read_file_bytes(const std::string& path, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (!file_exists(path)) return false;
    int handle = nopen(path, DOS_O_RDONLY);
    if (handle < 0) return false;
    uint8_t block[16384];
    long got = 0;
    while ((got = dos_read(handle, block, sizeof block)) > 0) bytes->insert(bytes->end(), block, block + got);
    dos_close(handle);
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
    while (same && (got = dos_read(handle, block, sizeof block)) > 0) {
        const auto n = static_cast<size_t>(got);
        same = at + n <= want.size() && std::memcmp(block, want.data() + at, n) == 0;
        at += n;
    }
    dos_close(handle);
    return same && got == 0 && at == want.size();
}

// ---- Freeing images that are not the program's own ------------------------------

// The free routines work on the program's images: lend them the image.
template <typename Config>
void free_image(Config& global, Config& image, void (*free_routine)()) {
    std::swap(global, image);
    free_routine();
    std::swap(global, image);
}

void free_node(node_config& n) {
    list_free(n.results);
}

// ---- The files -------------------------------------------------------------------

struct shared_file {
    const char* name;  // "MAIN.CNF"
    const char* part;  // "MAIN", the split document's name
    bool bbs_images::*loaded;
};

const shared_file shared_files[] = {
    {"MAIN.CNF", "MAIN", &bbs_images::main}, {"MSGS.CNF", "MSGS", &bbs_images::msgs},
    {"FILE.CNF", "FILE", &bbs_images::file}, {"XTRN.CNF", "XTRN", &bbs_images::xtrn},
    {"CHAT.CNF", "CHAT", &bbs_images::chat},
};

bool read_shared(int which) {
    switch (which) {
    case 0: return read_main_cnf(capture_messages);
    case 1: return read_msgs_cnf(capture_messages);
    case 2: return read_file_cnf(capture_messages);
    case 3: return read_xtrn_cnf(capture_messages);
    default: return read_chat_cnf(capture_messages);
    }
}

void walk_shared(int which, field_walk& w) {
    switch (which) {
    case 0: walk_main(w, main_cfg); break;
    case 1: walk_msgs(w, msgs_cfg); break;
    case 2: walk_file(w, file_cfg); break;
    case 3: walk_xtrn(w, xtrn_cfg); break;
    default: walk_chat(w, chat_cfg); break;
    }
}

cnf_image shared_image(int which) {
    switch (which) {
    case 0: return main_cnf_image(main_cfg);
    case 1: return msgs_cnf_image(msgs_cfg);
    case 2: return file_cnf_image(file_cfg);
    case 3: return xtrn_cnf_image(xtrn_cfg);
    default: return chat_cnf_image(chat_cfg);
    }
}

void free_shared(int which) {
    switch (which) {
    case 0: free_main_cfg(); main_cfg = main_config{}; break;
    case 1: free_msgs_cfg(); msgs_cfg = msgs_config{}; break;
    case 2: free_file_cfg(); file_cfg = file_config{}; break;
    case 3: free_xtrn_cfg(); xtrn_cfg = xtrn_config{}; break;
    default: free_chat_cfg(); chat_cfg = chat_config{}; break;
    }
}

bool write_shared(int which) {
    switch (which) {
    case 0: return write_main_cnf();
    case 1: return write_msgs_cnf();
    case 2: return write_file_cnf();
    case 3: return write_xtrn_cnf();
    default: return write_chat_cnf();
    }
}

std::string node_label(size_t k) {
    return "NODE.CNF of node " + std::to_string(k + 1);
}

std::string dir_text(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// A file that is shorter than its counts and fields need (the reader filled
// the rest with zeros) or longer than they describe.
void check_size(const std::string& label, const std::string& path, const cnf_image& image,
                problem_list* problems) {
    const long length = file_length(path);
    if (length < 0) return;
    const auto size = static_cast<size_t>(length);
    problem p;
    p.file = label;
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
    return !dir.empty() && dir[0] != '\\' && dir[0] != '/' && dir.find(':') == std::string::npos;
}

// Moves node_cfg (just read) into the list, giving the program its own
// control directory back.
void take_node(bbs_images* bbs, const char saved_ctrl_dir[64]) {
    bbs->nodes.push_back(node_cfg);
    node_cfg.results = {};
    std::memcpy(node_cfg.ctrl_dir, saved_ctrl_dir, 64);
}

}  // namespace

// ---- bbs_images ------------------------------------------------------------------

bbs_images::~bbs_images() {
    for (int i = 0; i < 5; ++i)
        if (this->*shared_files[i].loaded) free_shared(i);
    for (node_config& n : nodes) free_node(n);
}

bool set_control_dir(const std::string& dir_in) {
    std::string dir = dir_in;
    if (!dir.empty() && dir.back() == '/') dir.back() = '\\';
    if (dir.empty() || (dir.back() != '\\' && dir.back() != ':')) dir += '\\';
    long_ctrl_dir.clear();
    if (dir.size() > sizeof(ctrl_dir) - 1) {
        // A host path of any length: used while ctrl_dir is empty.
        ctrl_dir[0] = 0;
        long_ctrl_dir = dir;
        return true;
    }
    set_field(ctrl_dir, dir.c_str());
    return true;
}

// ---- Loading ---------------------------------------------------------------------

namespace {

// The control directory itself, named when it is not there (rather than
// each file of it as missing).
bool control_dir_present(problem_list* problems) {
    std::string dir = ctrl_dir_path();
    if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.pop_back();
    const int attr = dos_get_attr(dir);
    if (attr >= 0 && (attr & DOS_A_SUBDIR)) return true;
    problem p;
    p.file = ctrl_dir_path();
    p.what = attr < 0 ? "the control directory does not exist (" + dos_last_error_text() + ")"
                      : "is not a directory (the control directory must be one)";
    problems->push_back(p);
    return false;
}

}  // namespace

void load_bbs(bbs_images* bbs, problem_list* problems, bool sizes) {
    capture_scope capture;
    last_read_node_num = 0;
    if (!control_dir_present(problems)) return;
    for (int i = 0; i < 5; ++i) {
        const std::string path = ctrl_dir_path() + shared_files[i].name;
        if (!read_shared(i)) {
            problems->push_back(read_failure(shared_files[i].name, path));
            free_shared(i);
            continue;
        }
        bbs->*shared_files[i].loaded = true;
        captured.clear();
        if (sizes) check_size(shared_files[i].name, path, shared_image(i), problems);
    }
    if (!bbs->main) return;
    char saved_ctrl_dir[64];
    std::memcpy(saved_ctrl_dir, ctrl_dir, sizeof saved_ctrl_dir);
    for (size_t k = 0; k < main_cfg.node_dirs.count; ++k) {
        const std::string dir = dir_text(main_cfg.node_dirs[k]->path, NODE_DIR_SIZE);
        set_field(current_node_dir, dir.c_str());
        bool ok = read_node_cnf(capture_messages);
        if (!ok) {
            problem p = read_failure(node_label(k), std::string(current_node_dir) + "NODE.CNF");
            p.file += " (" + dir + ")";
            if (p.what == "missing" && relative_dir(dir))
                p.what += " (the directory is taken from the current directory, as bcon takes it)";
            problems->push_back(p);
            std::memcpy(ctrl_dir, saved_ctrl_dir, sizeof saved_ctrl_dir);
            continue;
        }
        captured.clear();
        take_node(bbs, saved_ctrl_dir);
        bbs->node_dirs.push_back(dir);
        bbs->node_positions.push_back(static_cast<uint16_t>(k + 1));
        if (sizes) check_size(node_label(k), std::string(current_node_dir) + "NODE.CNF",
                              node_cnf_image(bbs->nodes.back()), problems);
    }
    last_read_node_num = 0;
}

// ---- Export ------------------------------------------------------------------------

namespace {

void begin_document(json_text& out) {
    out.begin_object(nullptr);
    out.string("format", DOCUMENT_FORMAT);
    out.number("version", DOCUMENT_VERSION);
}

void put_shared(json_text& out, int which, bool redact) {
    out.begin_object(shared_files[which].name);
    json_writer w(out, redact);
    walk_shared(which, w);
    out.end_object();
}

void put_node(json_text& out, node_config& n) {
    out.begin_object(nullptr);
    json_writer w(out, false);
    walk_node(w, n);
    out.end_object();
}

}  // namespace

// The files load_bbs read, by their names in documents and messages.
static std::vector<named_file> files_read(const bbs_images& bbs) {
    std::vector<named_file> files;
    for (int i = 0; i < 5; ++i)
        if (bbs.*shared_files[i].loaded) files.push_back({shared_files[i].name, ctrl_dir_path() + shared_files[i].name});
    for (size_t k = 0; k < bbs.nodes.size() && k < bbs.node_positions.size(); ++k)
        files.push_back({node_label(bbs.node_positions[k] - 1u), bbs.node_dirs[k] + "NODE.CNF"});
    return files;
}

static void put_fingerprints(json_text& out, const fingerprint_map* fingerprints) {
    if (!fingerprints) return;
    out.begin_object(FINGERPRINTS_KEY);
    for (const auto& [file, print] : *fingerprints) out.string(file.c_str(), print);
    out.end_object();
}

fingerprint_map read_fingerprints(const bbs_images& bbs) {
    return fingerprints_member(files_read(bbs));
}

fingerprint_map read_fingerprints(const bbs_images& bbs, const split_part& part) {
    if (part.shared >= 0)
        return fingerprints_member({{shared_files[part.shared].name, ctrl_dir_path() + shared_files[part.shared].name}});
    return fingerprints_member(
        {{node_label(bbs.node_positions[part.node] - 1u), bbs.node_dirs[part.node] + "NODE.CNF"}});
}

bool export_bbs(bbs_images& bbs, bool redact, const text_sink& sink, const fingerprint_map* fingerprints) {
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
        out.begin_array("NODE.CNF");
        put_node(out, bbs.nodes[part.node]);
        out.end_array();
    }
    out.end_object();
    return out.finish();
}

std::vector<file_bytes_of> written_bytes(bbs_images& bbs, bool loaded) {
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
    const std::set<std::string>* document_files;  // null: report everything
    // The document each file came from ("MSGS.CNF" -> "bbs.json"), named
    // before the file in the messages.
    const std::map<std::string, std::string>* document_of = nullptr;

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
    static const uint16_t east[] = {0, 60, 120, 180, 240, 270, 300, 330, 345, 360, 420, 480, 540, 600, 660, 720};
    static const uint16_t west[] = {60, 120, 180, 240, 300, 360, 420, 480, 660};
    static const uint16_t us[] = {240, 300, 360, 420, 480, 540, 600, 660};
    const uint16_t minutes = zone & 0x0FFF;
    const auto listed = [&](const uint16_t* list, size_t n) { return std::find(list, list + n, minutes) != list + n; };
    switch (zone & 0xF000) {
    case TZ_EAST: if (listed(east, std::size(east))) return true; break;
    case TZ_WEST: if (listed(west, std::size(west))) return true; break;
    case TZ_US:
    case TZ_US | TZ_DST: if (listed(us, std::size(us))) return true; break;
    }
    const int signed_minutes = static_cast<int16_t>(zone);
    return signed_minutes >= -720 && signed_minutes <= 720;
}

void cross_check_main(const bbs_images& bbs, const cross_scope& scope) {
    const main_config& m = main_cfg;
    if (m.node_dirs.count == 0)
        scope.report({"MAIN.CNF"}, "MAIN.CNF", "node_dirs", "a BBS needs at least one node");
    if (!time_zone_valid(m.time_zone))
        scope.report({"MAIN.CNF"}, "MAIN.CNF", "time_zone",
                     std::to_string(m.time_zone) + " is neither a named zone nor -720 to 720 minutes");
    if (m.shells.count ? m.new_shell >= m.shells.count : m.new_shell != 0)
        scope.report({"MAIN.CNF"}, "MAIN.CNF", "new_shell",
                     std::to_string(m.new_shell) + " names no shell (" +
                         std::to_string(m.shells.count) + " there)");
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
        if (k < bbs.node_positions.size() && bbs.node_positions[k] && n.node_num != bbs.node_positions[k])
            scope.report({"NODE.CNF", "MAIN.CNF"}, label, "node_num",
                         std::to_string(n.node_num) + " differs from the node's place in MAIN.CNF (" +
                             std::to_string(bbs.node_positions[k]) +
                             "): bcon would save it into another node's directory");
        if (bbs.main && n.node_num > main_cfg.node_dirs.count)
            scope.report({"NODE.CNF", "MAIN.CNF"}, label, "node_num",
                         std::to_string(n.node_num) + " is beyond the " +
                             std::to_string(main_cfg.node_dirs.count) + " nodes of MAIN.CNF");
        if (!seen.insert(n.node_num).second)
            scope.report({"NODE.CNF"}, label, "node_num",
                         "node " + std::to_string(n.node_num) + " is given twice");
    }
}

void cross_check_msgs(const cross_scope& scope) {
    const msgs_config& m = msgs_cfg;
    std::map<uint16_t, size_t> slots;
    for (size_t i = 0; i < m.subs.count; ++i) {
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
            if (entry.ctrl_a != CTRL_A_EXPAND && entry.ctrl_a != CTRL_A_LEAVE && entry.ctrl_a != CTRL_A_STRIP)
                scope.report({"MSGS.CNF"}, "MSGS.CNF", where + ".ctrl_a", "must be 1, 2 or 4");
            const subboard* sub = hub_entry_sub(m, entry);
            if (sub && !(sub->flags & SUB_QWK_NETWORKED))
                scope.report({"MSGS.CNF"}, "MSGS.CNF", "subs[" + std::to_string(entry.sub) + "].flags",
                             "the sub-board is networked by " + where +
                                 ", so it needs SUB_QWK_NETWORKED");
        }
    }
}

void cross_check(const bbs_images& bbs, const cross_scope& scope) {
    if (bbs.main) cross_check_main(bbs, scope);
    cross_check_nodes(bbs, scope);
    if (bbs.msgs) cross_check_msgs(scope);
}

}  // namespace

void check_bbs(bbs_images& bbs, problem_list* problems) {
    std::vector<uint8_t> raw;
    for (int i = 0; i < 5; ++i) {
        if (!(bbs.*shared_files[i].loaded)) continue;
        const bool have_raw = read_file_bytes(ctrl_dir_path() + shared_files[i].name, &raw);
        image_checker c(shared_files[i].name, problems, have_raw ? &raw : nullptr);
        walk_shared(i, c);
    }
    char saved_node_dir[sizeof current_node_dir];
    std::memcpy(saved_node_dir, current_node_dir, sizeof saved_node_dir);
    for (size_t k = 0; k < bbs.nodes.size(); ++k) {
        set_field(current_node_dir, bbs.node_dirs[k].c_str());
        const bool have_raw = read_file_bytes(std::string(current_node_dir) + "NODE.CNF", &raw);
        image_checker c(node_label(bbs.node_positions[k] - 1), problems, have_raw ? &raw : nullptr);
        walk_node(c, bbs.nodes[k]);
    }
    std::memcpy(current_node_dir, saved_node_dir, sizeof saved_node_dir);
    raw = {};
    cross_check(bbs, {problems, nullptr});
}

// ---- Import ------------------------------------------------------------------------

namespace {

// What the documents held, as they are read.
struct document_parts {
    bool shared[5] = {};
    std::string shared_from[5];
    std::map<std::string, std::string> document_of;  // file name -> document name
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
    char sys_password[41];
    char new_password[41];
    char new_magic_word[21];
};

bool read_secrets(main_secrets* s) {
    if (!read_main_cnf(capture_messages)) {
        captured.clear();
        free_main_cfg();
        return false;
    }
    std::memcpy(s->sys_password, main_cfg.sys_password, sizeof s->sys_password);
    std::memcpy(s->new_password, main_cfg.new_password, sizeof s->new_password);
    std::memcpy(s->new_magic_word, main_cfg.new_magic_word, sizeof s->new_magic_word);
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
    if (read_msgs_cnf(capture_messages))
        for (const subboard* s : msgs_cfg.subs)
            limits[s->ptr_index] = {s->max_msgs, s->max_crcs, s->max_age, sub_base_path(*s)};
    captured.clear();
    free_msgs_cfg();
    msgs_cfg = msgs_config{};
    return limits;
}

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
    if (!kept && st.from_files && !r.stopped())
        for (const char* k : secret_keys)
            if (!r.given(k))
                report_document(st.problems, name + ": MAIN.CNF", k,
                                "missing (and MAIN.CNF cannot be read to keep it)");
}

void read_shared_part(int which, json_stream& in, const std::string& name, import_state& st) {
    const char* file = shared_files[which].name;
    st.parts.shared[which] = true;
    st.parts.shared_from[which] = name;
    st.parts.document_of[file] = name;
    st.bbs->*shared_files[which].loaded = true;
    if (which == 0) {
        read_main_part(in, name, st);
        return;
    }
    if (which == 1 && st.from_files) st.bases = current_base_limits();
    free_shared(which);
    json_reader r(in, name, file, st.problems);
    r.read([&] { walk_shared(which, r); });
    r.finish();
}

void read_nodes_part(json_stream& in, const std::string& name, import_state& st) {
    json_stream::kind k = in.next();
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
            in.next();
            return;
        }
        const std::string label = name + ": NODE.CNF[" + std::to_string(i) + "]";
        if (st.bbs->nodes.size() >= MAX_NODES) {
            report_document(st.problems, label, "", "more nodes than the " + std::to_string(MAX_NODES) +
                                                        " a BBS can have", in.line(), in.column());
            in.skip_value(in.next());
            continue;
        }
        st.parts.any_node = true;
        node_config n{};
        json_reader r(in, name, "NODE.CNF[" + std::to_string(i) + "]", st.problems);
        r.read([&] { walk_node(r, n); });
        r.finish();
        st.bbs->nodes.push_back(n);
        st.bbs->node_positions.push_back(0);
        st.bbs->node_dirs.push_back(label);
        if (r.stopped()) return;
    }
}

// The value of "format" or "version", checked.
void read_marker(json_stream& in, const std::string& name, const std::string& key, problem_list* problems) {
    const json_stream::kind k = in.next();
    const long line = in.line(), column = in.column();
    if (key == "format") {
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
    info->has_fingerprints = true;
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
    if (path == "-") return stdin;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        report_document(problems, name, "", "is a directory, not a document");
        return nullptr;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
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
            if (!keys.insert(key).second) {
                report_document(st.problems, name, key, "the key \"" + key + "\" is given twice in the document",
                                line, column);
                in.skip_value(in.next());
                continue;
            }
            int which = -1;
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
            if (in.failed() || st.problems->size() >= 1000) break;
        }
        if (!in.failed() && st.problems->size() < 1000) {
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
    st.broken = st.broken || in.failed() || st.problems->size() >= 1000;
    if (f != stdin) std::fclose(f);
}

// The files the documents leave out, from the disk (needed to check the
// documents against them).
void read_other_files(import_state& st) {
    for (int i = 0; i < 5; ++i) {
        if (st.parts.shared[i]) continue;
        const char* name = shared_files[i].name;
        st.bbs->*shared_files[i].loaded = true;
        if (!read_shared(i)) {
            problem p = read_failure(name, ctrl_dir_path() + name);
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
    return dir_text(main_cfg.node_dirs[node_num - 1]->path, NODE_DIR_SIZE);
}

// Writes node n through the writer, as bcon's node list does.
bool write_node(node_config& n) {
    char saved_ctrl_dir[64];
    std::memcpy(saved_ctrl_dir, ctrl_dir, sizeof saved_ctrl_dir);
    node_cfg = n;
    const bool ok = write_node_cnf();
    node_cfg.results = {};
    std::memcpy(ctrl_dir, saved_ctrl_dir, sizeof saved_ctrl_dir);
    return ok;
}

void save_failed(import_result* result, const std::string& file) {
    problem p;
    p.file = file;
    p.what = "could not be saved";
    for (const std::string& e : save_errors) p.what += "; " + e;
    save_errors.clear();
    result->problems.push_back(p);
}

}  // namespace

std::string document_name(const std::string& path) { return path == "-" ? "(standard input)" : path; }

bool read_documents(const std::vector<std::string>& paths, bbs_images* bbs, problem_list* problems) {
    capture_scope capture;
    import_state st{bbs, {}, {}, problems};
    st.from_files = false;
    for (const std::string& path : paths) {
        document_info info;
        info.name = document_name(path);
        read_document(path, st, &info);
    }
    return !st.broken && !any_error(*problems);
}

import_result import_documents(const std::vector<std::string>& paths, import_options options) {
    import_result result;
    capture_scope capture;
    last_read_node_num = 0;

    bbs_images bbs;
    import_state st{&bbs, {}, {}, &result.problems};
    for (const std::string& path : paths) {
        document_info info;
        info.name = document_name(path);
        read_document(path, st, &info);
        result.documents.push_back(std::move(info));
    }
    if (st.broken) return result;
    read_other_files(st);
    std::set<std::string> from_document;
    for (int i = 0; i < 5; ++i)
        if (st.parts.shared[i]) from_document.insert(shared_files[i].name);
    if (st.parts.any_node) from_document.insert("NODE.CNF");
    cross_check(bbs, {&result.problems, &from_document, &st.parts.document_of});
    if (any_error(result.problems)) return result;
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
        if (!options.write_all && same_bytes(path, shared_image(i))) {
            result.unchanged.push_back(name);
            continue;
        }
        if (!write_shared(i)) {
            save_failed(&result, name);
            return result;
        }
        to_write.push_back({name, path});
        result.written.push_back(name);
    }
    for (node_config& n : bbs.nodes) {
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
        if (!skip_dir_checks) node_dirs.push_back(dir);
        result.written.push_back(label);
    }
    check_fingerprints(result.documents, to_write, options.force, &result.problems);
    std::vector<std::string> dirs = set.dirs_to_make();
    dirs.insert(dirs.end(), node_dirs.begin(), node_dirs.end());
    check_dirs_to_make(dirs, &result.problems);
    if (any_error(result.problems)) {
        result.written.clear();
        return result;
    }
    if (options.dry_run) return result;
    for (const std::string& dir : node_dirs) make_dir(dir);
    if (!set.commit()) {
        save_failed(&result, "the configuration");
        result.written.clear();
    }
    return result;
}
