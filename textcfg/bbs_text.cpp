#include "textcfg/bbs_text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "cnf/chat_cnf.h"
#include "cnf/cnf_globals.h"
#include "cnf/file_cnf.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "cnf/save_set.h"
#include "cnf/xtrn_cnf.h"
#include "textcfg/config_walks.h"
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
    std::vector<uint8_t> bytes;
    if (!read_file_bytes(path, &bytes)) return;
    problem p;
    p.file = label;
    if (bytes.size() < image.size()) {
        p.offset = static_cast<long>(bytes.size());
        p.what = "damaged: the file ends here, but its contents need " +
                 std::to_string(image.size()) + " bytes (the readers take the rest as zeros)";
        problems->push_back(p);
    } else if (bytes.size() > image.size()) {
        p.offset = static_cast<long>(image.size());
        p.what = std::to_string(bytes.size() - image.size()) +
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

void load_bbs(bbs_images* bbs, problem_list* problems, bool sizes) {
    capture_scope capture;
    last_read_node_num = 0;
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

json new_document() {
    json doc = json::object();
    doc["format"] = DOCUMENT_FORMAT;
    doc["version"] = DOCUMENT_VERSION;
    return doc;
}

json shared_json(int which, bool redact) {
    json part = json::object();
    json_writer w(&part, redact);
    walk_shared(which, w);
    return part;
}

json node_json(node_config& n) {
    json part = json::object();
    json_writer w(&part, false);
    walk_node(w, n);
    return part;
}

}  // namespace

// The files load_bbs read, by their names in documents and messages.
std::vector<named_file> files_read(const bbs_images& bbs) {
    std::vector<named_file> files;
    for (int i = 0; i < 5; ++i)
        if (bbs.*shared_files[i].loaded) files.push_back({shared_files[i].name, ctrl_dir_path() + shared_files[i].name});
    for (size_t k = 0; k < bbs.nodes.size() && k < bbs.node_positions.size(); ++k)
        files.push_back({node_label(bbs.node_positions[k] - 1u), bbs.node_dirs[k] + "NODE.CNF"});
    return files;
}

json export_bbs(bbs_images& bbs, bool redact) {
    json doc = new_document();
    for (int i = 0; i < 5; ++i)
        if (bbs.*shared_files[i].loaded) doc[shared_files[i].name] = shared_json(i, redact);
    json nodes = json::array();
    for (node_config& n : bbs.nodes) nodes.push_back(node_json(n));
    doc["NODE.CNF"] = std::move(nodes);
    doc[FINGERPRINTS_KEY] = fingerprints_member(files_read(bbs));
    return doc;
}

std::vector<std::pair<std::string, json>> export_split(bbs_images& bbs, bool redact) {
    std::vector<std::pair<std::string, json>> parts;
    for (int i = 0; i < 5; ++i) {
        if (!(bbs.*shared_files[i].loaded)) continue;
        json doc = new_document();
        doc[shared_files[i].name] = shared_json(i, redact);
        doc[FINGERPRINTS_KEY] =
            fingerprints_member({{shared_files[i].name, ctrl_dir_path() + shared_files[i].name}});
        parts.emplace_back(shared_files[i].part, std::move(doc));
    }
    for (size_t k = 0; k < bbs.nodes.size(); ++k) {
        json doc = new_document();
        doc["NODE.CNF"] = json::array({node_json(bbs.nodes[k])});
        doc[FINGERPRINTS_KEY] =
            fingerprints_member({{node_label(bbs.node_positions[k] - 1u), bbs.node_dirs[k] + "NODE.CNF"}});
        parts.emplace_back("NODE" + std::to_string(bbs.node_positions[k]), std::move(doc));
    }
    return parts;
}

// ---- Checks across records and files ---------------------------------------------------

namespace {

// Where the records come from: problems that concern only files outside the
// document being imported are not the document's to answer for.
struct cross_scope {
    problem_list* problems;
    const std::set<std::string>* document_files;  // null: report everything

    void report(std::initializer_list<const char*> files, const std::string& file,
                const std::string& where, const std::string& what) const {
        if (document_files &&
            std::none_of(files.begin(), files.end(),
                         [&](const char* f) { return document_files->count(f) != 0; }))
            return;
        problem p;
        p.file = file;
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
        const std::string label = k < bbs.node_positions.size() && bbs.node_positions[k]
                                      ? node_label(bbs.node_positions[k] - 1)
                                      : "NODE.CNF[" + std::to_string(k) + "]";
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

// Reads a document part into a scratch image of its kind, for the problems
// only.
void recheck_shared(int which, const json& part, problem_list* problems) {
    json_reader r(part, shared_files[which].name, problems, true);
    switch (which) {
    case 0: { main_config s{}; walk_main(r, s); free_image(main_cfg, s, free_main_cfg); break; }
    case 1: { msgs_config s{}; walk_msgs(r, s); free_image(msgs_cfg, s, free_msgs_cfg); break; }
    case 2: { file_config s{}; walk_file(r, s); free_image(file_cfg, s, free_file_cfg); break; }
    case 3: { xtrn_config s{}; walk_xtrn(r, s); free_image(xtrn_cfg, s, free_xtrn_cfg); break; }
    default: { chat_config s{}; walk_chat(r, s); free_image(chat_cfg, s, free_chat_cfg); break; }
    }
    r.finish();
}

}  // namespace

void check_bbs(bbs_images& bbs, problem_list* problems) {
    for (int i = 0; i < 5; ++i)
        if (bbs.*shared_files[i].loaded) recheck_shared(i, shared_json(i, false), problems);
    for (size_t k = 0; k < bbs.nodes.size(); ++k) {
        node_config scratch{};
        const json part = node_json(bbs.nodes[k]);
        json_reader r(part, node_label(bbs.node_positions[k] - 1), problems, true);
        walk_node(r, scratch);
        r.finish();
        free_node(scratch);
    }
    cross_check(bbs, {problems, nullptr});
}

// ---- Import ------------------------------------------------------------------------

namespace {

// What the document holds, found in one or more documents.
struct document_parts {
    const json* shared[5] = {};
    std::string shared_from[5];
    std::vector<std::pair<const json*, std::string>> nodes;  // element, label
};

void report_document(problem_list* problems, const std::string& name, const std::string& where,
                     const std::string& what) {
    problem p;
    p.file = name;
    p.where = where;
    p.what = what;
    problems->push_back(std::move(p));
}

void gather_parts(const std::vector<std::pair<std::string, json>>& documents,
                  document_parts* parts, problem_list* problems) {
    for (const auto& [name, doc] : documents) {
        if (!doc.is_object()) {
            report_document(problems, name, "", "is not a JSON object");
            continue;
        }
        auto format = doc.find("format");
        auto version = doc.find("version");
        if (format == doc.end() || *format != DOCUMENT_FORMAT)
            report_document(problems, name, "format",
                            std::string("must be \"") + DOCUMENT_FORMAT + "\" (not a document of bcon-text)");
        if (version == doc.end() || *version != DOCUMENT_VERSION)
            report_document(problems, name, "version",
                            "must be " + std::to_string(DOCUMENT_VERSION) + " (this program's layout)");
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            const std::string& key = it.key();
            if (key == "format" || key == "version" || key == FINGERPRINTS_KEY) continue;
            int which = -1;
            for (int i = 0; i < 5; ++i)
                if (key == shared_files[i].name) which = i;
            if (which >= 0) {
                if (parts->shared[which])
                    report_document(problems, name, key,
                                    "given twice (also in " + parts->shared_from[which] + ")");
                parts->shared[which] = &*it;
                parts->shared_from[which] = name;
            } else if (key == "NODE.CNF") {
                if (!it->is_array()) {
                    report_document(problems, name, key, "must be a list of nodes [ ... ]");
                    continue;
                }
                for (size_t k = 0; k < it->size(); ++k)
                    parts->nodes.emplace_back(&(*it)[k], name + ": NODE.CNF[" + std::to_string(k) + "]");
            } else {
                report_document(problems, name, key, "unknown key (no such file)");
            }
        }
    }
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

void import_main(const json& part, const std::string& label, problem_list* problems) {
    static const char* const secret_keys[] = {"sys_password", "new_password", "new_magic_word"};
    const bool all_given = std::all_of(std::begin(secret_keys), std::end(secret_keys),
                                       [&](const char* k) { return part.is_object() && part.contains(k); });
    main_secrets secrets{};
    const bool kept = !all_given && read_secrets(&secrets);
    main_cfg = main_config{};
    if (kept) {
        std::memcpy(main_cfg.sys_password, secrets.sys_password, sizeof secrets.sys_password);
        std::memcpy(main_cfg.new_password, secrets.new_password, sizeof secrets.new_password);
        std::memcpy(main_cfg.new_magic_word, secrets.new_magic_word, sizeof secrets.new_magic_word);
    } else if (!all_given && part.is_object()) {
        for (const char* k : secret_keys)
            if (!part.contains(k))
                report_document(problems, label, k, "missing (and MAIN.CNF cannot be read to keep it)");
    }
    json_reader r(part, label, problems, false);
    walk_main(r, main_cfg);
    r.finish();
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

// Builds the images: the document's files from the document, the others
// from the disk (needed to check the document against them).
void build_images(const document_parts& parts, bbs_images* bbs, std::set<std::string>* from_document,
                  std::map<uint16_t, base_limits>* bases, problem_list* problems) {
    for (int i = 0; i < 5; ++i) {
        const char* name = shared_files[i].name;
        bbs->*shared_files[i].loaded = true;
        if (parts.shared[i]) {
            from_document->insert(name);
            const std::string label = parts.shared_from[i] + ": " + name;
            if (i == 0) {
                import_main(*parts.shared[i], label, problems);
                continue;
            }
            if (i == 1) *bases = current_base_limits();
            free_shared(i);
            json_reader r(*parts.shared[i], label, problems, false);
            walk_shared(i, r);
            r.finish();
        } else if (!read_shared(i)) {
            problem p = read_failure(name, ctrl_dir_path() + name);
            p.what = "not in the document, and the file " +
                     (p.what == "missing" ? std::string("is missing") : "can't be used: " + p.what);
            problems->push_back(p);
            bbs->*shared_files[i].loaded = false;
            free_shared(i);
        }
        captured.clear();
    }
    for (const auto& [element, label] : parts.nodes) {
        from_document->insert("NODE.CNF");
        node_config n{};
        json_reader r(*element, label, problems, false);
        walk_node(r, n);
        r.finish();
        bbs->nodes.push_back(n);
        bbs->node_positions.push_back(0);
        bbs->node_dirs.push_back(label);
    }
}

std::string node_dir_of(uint16_t node_num) {
    return dir_text(main_cfg.node_dirs[node_num - 1]->path, NODE_DIR_SIZE);
}

bool same_bytes(const std::string& path, const cnf_image& image) {
    std::vector<uint8_t> bytes;
    return read_file_bytes(path, &bytes) && bytes == image.bytes();
}

// Writes node n through the writer, as bcon's node list does (its
// directory is made by the caller).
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

import_result import_documents(const std::vector<std::pair<std::string, json>>& documents,
                               import_options options) {
    import_result result;
    capture_scope capture;
    last_read_node_num = 0;
    document_parts parts;
    gather_parts(documents, &parts, &result.problems);

    bbs_images bbs;
    std::set<std::string> from_document;
    std::map<uint16_t, base_limits> bases;
    build_images(parts, &bbs, &from_document, &bases, &result.problems);
    cross_check(bbs, {&result.problems, &from_document});
    if (any_error(result.problems)) return result;
    if (parts.shared[1]) mark_changed_bases(bases);

    // The writers hand their files to the set; nothing is replaced before
    // every check has passed, and then all of them are, or none.
    cnf_save_set set;
    std::vector<named_file> to_write;
    std::vector<std::string> node_dirs;
    for (int i = 0; i < 5; ++i) {
        if (!parts.shared[i]) continue;
        const char* name = shared_files[i].name;
        const std::string path = ctrl_dir_path() + name;
        const bool unchanged = same_bytes(path, shared_image(i));
        if (unchanged && !options.write_all) {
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
        if (same_bytes(dir + "NODE.CNF", node_cnf_image(n)) && !options.write_all) {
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
    check_fingerprints(documents, to_write, options.force, &result.problems);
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
