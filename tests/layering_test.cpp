// SPDX-License-Identifier: MIT
// Each layer uses only the layers below it:
//
//   programs   bcon/bcon.cpp, bcon/main.cpp, installer/, lineward/, tools/, ...
//   editors    bcon/ areas: one file (and header) per menu, beside the program
//              bcon/kit/: the toolkit the areas are built on
//   files      cnf/  over  xmb/
//   ui         uifc/
//   screen     screen/
//   platform   dosfs/
//
// The scan reads the #include "folder/..." lines of every source file of the
// tree (tests, benchmarks and fuzz targets excluded: they may reach across
// layers to watch them) and fails for every include of a layer above the
// file's own. Inside bcon/ it fails for an editor (kit or area) that includes
// a program file, for the kit including an area, and for an area including
// another area's file unless that pair is declared below.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What the files of each folder may include (their own folder always).
const std::map<std::string, std::set<std::string>> ALLOWED = {
    {"dosfs", {}},
    {"screen", {"dosfs"}},
    {"uifc", {"screen", "dosfs"}},
    {"xmb", {"uifc", "screen", "dosfs"}},
    {"cnf", {"xmb", "uifc", "screen", "dosfs"}},
    {"bcon", {"cnf", "xmb", "uifc", "screen", "dosfs"}},
};
// Program folders (any other folder) may use every layer up to the editors'
// files but not another program's.
const std::set<std::string> BELOW_PROGRAMS = {"cnf", "xmb", "uifc", "screen", "dosfs"};
const std::set<std::string> NOT_SCANNED = {"build", "bench", "fuzz", "tests", "demo", "docs", "scripts"};
// The program's own files in bcon/: they may include the editors; no editor
// includes them.
const std::set<std::string> BCON_PROGRAM_FILES = {"bcon/bcon.cpp", "bcon/bcon.h", "bcon/main.cpp",
                                                  "bcon/start_dir.cpp", "bcon/start_dir.h"};
// The toolkit's folder in bcon/. Every other file of bcon/ belongs to an area
// named by the file's stem (nodes.cpp and nodes.h are the area "nodes").
const std::string BCON_KIT = "bcon/kit/";
// The areas that use another area's header, and why. Any other include of
// one area by another is a fault: what two areas share belongs in the kit.
const std::map<std::pair<std::string, std::string>, std::string> AREA_USES = {
    {{"external_programs", "program_sections"},
     "External Programs opens the program sections (edit_program_sections) from its menu"},
    {{"nodes", "modem"}, "a node's menu opens \"Modem Configuration\" (edit_modem) for that node"},
    {{"nodes", "system"},
     "a node's control and text directories are edited as System edits its data and executables "
     "directories (directory_row)"},
    {{"system", "system_values"}, "System Configuration opens the value menus of the System area"},
    {{"message_areas", "msg_refs"}, "groups and sub-boards inserted or removed move the references of MSGS.CNF"},
};

bool is_source(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".c";
}

bool under_tests(const fs::path& rel) {
    for (const fs::path& part : rel)
        if (part == "tests") return true;
    return false;
}

enum class bcon_part { program, kit, area };

bcon_part part_of(const std::string& rel_text) {
    if (BCON_PROGRAM_FILES.count(rel_text)) return bcon_part::program;
    if (rel_text.rfind(BCON_KIT, 0) == 0) return bcon_part::kit;
    return bcon_part::area;
}

// The area of a bcon/ file outside the kit: its stem ("bcon/nodes.h": nodes).
std::string area_of(const std::string& rel_text) { return fs::path(rel_text).stem().string(); }

// What is wrong with an include of bcon file `target` by bcon file `rel_text`
// (both "bcon/..."); empty when nothing. Adds each declared pair it meets to
// used_pairs.
std::string bcon_problem(const std::string& rel_text, const std::string& target,
                         std::set<std::pair<std::string, std::string>>* used_pairs) {
    const bcon_part from = part_of(rel_text);
    const bcon_part to = part_of(target);
    if (from == bcon_part::program) return "";
    if (to == bcon_part::program) return "an editor includes the program file";
    if (to == bcon_part::kit) return "";
    if (from == bcon_part::kit) return "the kit includes an area";
    const std::pair<std::string, std::string> pair{area_of(rel_text), area_of(target)};
    if (pair.first == pair.second) return "";
    if (AREA_USES.count(pair)) {
        if (used_pairs) used_pairs->insert(pair);
        return "";
    }
    return "area " + pair.first + " includes area " + pair.second + " without a declared use";
}

std::vector<std::string> problems_of(const fs::path& root, const fs::path& file,
                                     std::set<std::pair<std::string, std::string>>* used_pairs = nullptr) {
    std::vector<std::string> problems;
    const fs::path rel = fs::relative(file, root);
    const std::string folder = rel.begin()->string();
    const std::string rel_text = rel.generic_string();
    const bool program_file = !ALLOWED.count(folder) || BCON_PROGRAM_FILES.count(rel_text);
    const std::set<std::string>& allowed = program_file ? BELOW_PROGRAMS : ALLOWED.at(folder);
    static const std::regex include(R"re(^\s*#\s*include\s*"([A-Za-z0-9_.-]+)/([^"]+)")re");
    std::ifstream in(file);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string target = m[1].str();
        const std::string where = rel_text + ":" + std::to_string(number) + ": " + line;
        if (target == "bcon" && folder == "bcon") {
            const std::string problem = bcon_problem(rel_text, "bcon/" + m[2].str(), used_pairs);
            if (!problem.empty()) problems.push_back(where + " (" + problem + ")");
            continue;
        }
        if (target == folder) continue;
        if (!allowed.count(target)) problems.push_back(where + " (" + folder + " may not use " + target + ")");
    }
    return problems;
}

}  // namespace

TEST(Layering, NoLayerIncludesOneAboveIt) {
    const fs::path root = SOURCE_ROOT;
    int scanned = 0;
    std::set<std::pair<std::string, std::string>> used_pairs;
    for (const auto& top : fs::directory_iterator(root)) {
        if (!top.is_directory()) continue;
        const std::string name = top.path().filename().string();
        if (name.empty() || name[0] == '.' || NOT_SCANNED.count(name) || name.rfind("build", 0) == 0) continue;
        for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
            if (!entry.is_regular_file() || !is_source(entry.path())) continue;
            if (under_tests(fs::relative(entry.path(), root))) continue;
            ++scanned;
            for (const std::string& p : problems_of(root, entry.path(), &used_pairs)) ADD_FAILURE() << p;
        }
    }
    EXPECT_GT(scanned, 0) << "no sources found under " << root;
    // The list of uses stays true: a pair no file uses any more is removed.
    for (const auto& [pair, reason] : AREA_USES)
        EXPECT_TRUE(used_pairs.count(pair)) << "declared use " << pair.first << " -> " << pair.second
                                            << " is no longer made; remove it (" << reason << ")";
}

// The scan itself: a file of each kind that breaks the rule is caught.
TEST(Layering, TheScanCatchesAnUpwardInclude) {
    const fs::path root = fs::temp_directory_path() / ("layering_" + std::to_string(::getpid()));
    fs::create_directories(root / "uifc");
    fs::create_directories(root / "bcon" / "kit");
    std::ofstream(root / "uifc" / "w.cpp") << "#include \"uifc/uifc.h\"\n#include \"cnf/main_cnf.h\"\n";
    std::ofstream(root / "bcon" / "networks.cpp") << "#include \"bcon/kit/kit.h\"\n#include \"bcon/bcon.h\"\n";
    std::ofstream(root / "bcon" / "bcon.cpp") << "#include \"bcon/bcon.h\"\n#include \"bcon/kit/kit.h\"\n";
    EXPECT_EQ(problems_of(root, root / "uifc" / "w.cpp").size(), 1u);
    EXPECT_EQ(problems_of(root, root / "bcon" / "networks.cpp").size(), 1u);
    EXPECT_TRUE(problems_of(root, root / "bcon" / "bcon.cpp").empty());
    fs::remove_all(root);
}

// Inside bcon/: the kit includes no area and no program file; an area
// includes its own header, the kit and the areas it is declared to use only.
TEST(Layering, TheScanCatchesAKitOrAreaIncludingAnArea) {
    const fs::path root = fs::temp_directory_path() / ("layering_bcon_" + std::to_string(::getpid()));
    fs::create_directories(root / "bcon" / "kit");
    struct include_case {
        const char* file;
        const char* line;
        bool allowed;
    };
    const include_case cases[] = {
        {"kit/menu_table.cpp", "#include \"bcon/kit/kit.h\"", true},
        {"kit/menu_table.cpp", "#include \"bcon/file_areas.h\"", false},
        {"kit/kit.h", "#include \"bcon/nodes.h\"", false},
        {"kit/kit.cpp", "#include \"bcon/bcon.h\"", false},
        {"nodes.cpp", "#include \"bcon/nodes.h\"", true},
        {"nodes.cpp", "#include \"bcon/modem.h\"", true},
        {"nodes.cpp", "#include \"bcon/file_areas.h\"", false},
        {"modem.cpp", "#include \"bcon/nodes.h\"", false},
        {"nodes.cpp", "#include \"bcon/start_dir.h\"", false},
        {"start_dir.cpp", "#include \"bcon/nodes.h\"", true},
    };
    for (const include_case& c : cases) {
        const fs::path file = root / "bcon" / c.file;
        std::ofstream(file) << c.line << "\n";
        EXPECT_EQ(problems_of(root, file).empty(), c.allowed) << c.file << ": " << c.line;
    }
    fs::remove_all(root);
}
