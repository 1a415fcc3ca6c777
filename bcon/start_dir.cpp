// SPDX-License-Identifier: MIT
// Where bcon works from: see start_dir.h.
#include "bcon/start_dir.h"

#include <filesystem>

#include "cnf/main_cnf.h"
#include "dosfs/dosfs.h"

namespace {

bool is_absolute(const std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\') return true;
    return path.size() >= 2 && path[1] == ':';
}

bool is_directory(const std::string& path) {
    const int attr = dos_get_attr(path);
    return attr >= 0 && (attr & DOS_A_SUBDIR) != 0;
}

// The node directory as seen from base (a host directory with a trailing
// '/', or empty for the current directory).
bool node_dir_found_from(const std::string& base, const std::string& node_dir) {
    if (is_absolute(node_dir)) return is_directory(node_dir);
    return is_directory(base + node_dir);
}

// The current directory as an absolute host path; empty when unknown.
std::string host_cwd() {
    std::string dos_cwd, host;
    if (!dos_getcwd(&dos_cwd) || !dos_host_path(dos_cwd, &host)) return std::string();
    return host;
}

// A host path made absolute against cwd and cleaned of "." and "..", with
// no trailing '/' (except for the root itself).
std::string absolute_host(const std::string& host, const std::string& cwd) {
    std::filesystem::path p = host;
    if (!p.is_absolute()) p = std::filesystem::path(cwd) / p;
    std::string text = p.lexically_normal().generic_string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string parent_of(const std::string& absolute) {
    const size_t slash = absolute.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return absolute.substr(0, slash);
}

void place_ctrl_dir(const std::string& text, start_place* place) {
    if (text.size() <= CTRL_DIR_MAX)
        place->ctrl_dir = text;
    else
        place->long_ctrl_dir = text;
}

}  // namespace

start_place choose_start_place(const std::string& given) {
    start_place place;
    std::string node_dir;
    if (!read_first_node_dir(given, &node_dir)) {
        // Nothing tells where the BBS's directories are: stay, and let the
        // caller warn before any directory is created.
        place_ctrl_dir(given, &place);
        return place;
    }
    place.first_node_dir = node_dir;
    if (node_dir_found_from("", node_dir)) {
        place.nodes_found = true;
        place_ctrl_dir(given, &place);
        return place;
    }
    std::string host_ctrl;
    const std::string cwd = host_cwd();
    if (!cwd.empty() && dos_host_path(given, &host_ctrl)) {
        host_ctrl = absolute_host(host_ctrl, cwd);
        for (const std::string& base : {parent_of(host_ctrl), host_ctrl}) {
            const std::string prefix = base == "/" ? base : base + "/";
            if (!node_dir_found_from(prefix, node_dir) || dos_chdir(base) != 0) continue;
            place.moved_to = base;
            place.nodes_found = true;
            place_ctrl_dir(is_absolute(given) ? given : host_ctrl + "\\", &place);
            return place;
        }
    }
    place_ctrl_dir(given, &place);
    return place;
}
