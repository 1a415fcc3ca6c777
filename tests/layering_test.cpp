// Each layer uses only the layers below it:
//
//   programs   bcon/bcon.cpp, bcon/main.cpp, installer/, lineward/, tools/, ...
//   editors    bcon/ (the areas and their toolkit)
//   files      cnf/  over  xmb/
//   ui         uifc/
//   screen     screen/
//   platform   dosfs/
//
// The scan reads the #include "folder/..." lines of every source file of the
// tree (tests, benchmarks and fuzz targets excluded: they may reach across
// layers to watch them) and fails for every include of a layer above the
// file's own, and for an editor that includes the program file bcon/bcon.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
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
// The program's own files in bcon/: they may include the editors.
const std::set<std::string> BCON_PROGRAM_FILES = {"bcon/bcon.cpp", "bcon/main.cpp"};

bool is_source(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".c";
}

bool under_tests(const fs::path& rel) {
    for (const fs::path& part : rel)
        if (part == "tests") return true;
    return false;
}

std::vector<std::string> problems_of(const fs::path& root, const fs::path& file) {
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
        if (target == folder) {
            if (folder == "bcon" && !program_file && m[2].str() == "bcon.h")
                problems.push_back(where + " (an editor includes the program file)");
            continue;
        }
        if (program_file && folder == "bcon" && target == "bcon") continue;
        if (!allowed.count(target)) problems.push_back(where + " (" + folder + " may not use " + target + ")");
    }
    return problems;
}

}  // namespace

TEST(Layering, NoLayerIncludesOneAboveIt) {
    const fs::path root = SOURCE_ROOT;
    int scanned = 0;
    for (const auto& top : fs::directory_iterator(root)) {
        if (!top.is_directory()) continue;
        const std::string name = top.path().filename().string();
        if (name.empty() || name[0] == '.' || NOT_SCANNED.count(name) || name.rfind("build", 0) == 0) continue;
        for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
            if (!entry.is_regular_file() || !is_source(entry.path())) continue;
            if (under_tests(fs::relative(entry.path(), root))) continue;
            ++scanned;
            for (const std::string& p : problems_of(root, entry.path())) ADD_FAILURE() << p;
        }
    }
    EXPECT_GT(scanned, 0) << "no sources found under " << root;
}

// The scan itself: a file of each kind that breaks the rule is caught.
TEST(Layering, TheScanCatchesAnUpwardInclude) {
    const fs::path root = fs::temp_directory_path() / ("layering_" + std::to_string(::getpid()));
    fs::create_directories(root / "uifc");
    fs::create_directories(root / "bcon");
    std::ofstream(root / "uifc" / "w.cpp") << "#include \"uifc/uifc.h\"\n#include \"cnf/main_cnf.h\"\n";
    std::ofstream(root / "bcon" / "area.cpp") << "#include \"bcon/kit.h\"\n#include \"bcon/bcon.h\"\n";
    std::ofstream(root / "bcon" / "bcon.cpp") << "#include \"bcon/bcon.h\"\n#include \"bcon/kit.h\"\n";
    EXPECT_EQ(problems_of(root, root / "uifc" / "w.cpp").size(), 1u);
    EXPECT_EQ(problems_of(root, root / "bcon" / "area.cpp").size(), 1u);
    EXPECT_TRUE(problems_of(root, root / "bcon" / "bcon.cpp").empty());
    fs::remove_all(root);
}
