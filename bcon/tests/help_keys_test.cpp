// SPDX-License-Identifier: MIT
// Every help key the program sets has a text in the built help files, and
// that text fits the help window.
//
// The keys are found in the sources: every set_help("MODULE", N) call and
// every help("MODULE", N) of a menu row in bcon/ (tests excluded). A key set
// any other way (a computed module or number, or a direct assignment to
// help_module / help_line) fails here, so that no key can escape the check;
// new areas are covered without editing this test. Only the toolkit's own
// files, which pass keys on, may name them otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bcon/bcon.h"
#include "bcon/tests/help_file_io.h"
#include "uifc/uifc.h"

namespace {

struct help_key_use {
    std::string module;
    unsigned line = 0;
    std::string where;  // file:line
};

// The source text of a line without its // comment.
std::string without_comment(const std::string& line) {
    size_t at = line.find("//");
    return at == std::string::npos ? line : line.substr(0, at);
}

struct scan_result {
    std::vector<help_key_use> keys;
    std::vector<std::string> problems;
};

scan_result scan_sources(const std::string& root) {
    namespace fs = std::filesystem;
    scan_result result;
    const std::regex literal_call(
        R"re(\b(?:set_help|help)\s*\(\s*"([A-Za-z0-9_]{1,12})"\s*,\s*([0-9]{1,5})\s*\))re");
    const std::regex any_call(R"(\b(?:set_help|help)\s*\()");
    const std::regex definition(R"(\bset_help\s*\(\s*const\b)");
    const std::regex assignment(R"(\bhelp_(module|line)\s*=[^=])");
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        fs::path rel = fs::relative(entry.path(), root);
        if (*rel.begin() == "tests") continue;
        std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::string text;
        if (!read_whole_file(entry.path().string(), &text)) {
            result.problems.push_back(entry.path().string() + ": cannot be read");
            continue;
        }
        std::istringstream lines(text);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            std::string code = without_comment(line);
            std::string where = "bcon/" + rel.string() + ":" + std::to_string(number);
            if (std::regex_search(code, definition)) continue;
            if (rel == "kit/kit.h" || rel == "kit/kit.cpp") continue;
            int calls = static_cast<int>(std::distance(std::sregex_iterator(code.begin(), code.end(), any_call),
                                                       std::sregex_iterator()));
            int literal = 0;
            for (auto it = std::sregex_iterator(code.begin(), code.end(), literal_call); it != std::sregex_iterator();
                 ++it, ++literal)
                result.keys.push_back({(*it)[1].str(), static_cast<unsigned>(std::stoul((*it)[2].str())), where});
            if (literal != calls)
                result.problems.push_back(where + ": set_help must name its module and number literally: " + line);
            if (std::regex_search(code, assignment))
                result.problems.push_back(where + ": set the help key with set_help(\"MODULE\", N): " + line);
        }
    }
    return result;
}

class HelpKeys : public ::testing::Test {
protected:
    void SetUp() override {
        help_ixb_path = std::string(BCON_HELP_DIR) + "/BCONHELP.IXB";
        help_dat_path = std::string(BCON_HELP_DIR) + "/BCONHELP.DAT";
        help_text = nullptr;
    }
};

TEST_F(HelpKeys, EveryKeyIsSetLiterally) {
    scan_result scan = scan_sources(BCON_SOURCE_DIR);
    for (const std::string& p : scan.problems) ADD_FAILURE() << p;
    // The shell's own menus are among them, so the scan does find keys.
    std::set<std::pair<std::string, unsigned>> keys;
    for (const help_key_use& k : scan.keys) keys.insert({k.module, k.line});
    EXPECT_TRUE(keys.count({"BCON", 1})) << "the top menu's key was not found in bcon/";
}

TEST_F(HelpKeys, EveryKeyResolvesToATextThatFits) {
    ASSERT_TRUE(path_exists(help_ixb_path)) << help_ixb_path;
    scan_result scan = scan_sources(BCON_SOURCE_DIR);
    ASSERT_FALSE(scan.keys.empty());
    for (const help_key_use& k : scan.keys) {
        help_module = k.module.c_str();
        help_line = static_cast<uint16_t>(k.line);
        std::string text = help_lookup();
        if (text.rfind("\x02 ERROR \x02", 0) == 0) {
            ADD_FAILURE() << k.where << ": help key " << k.module << " " << k.line
                          << " has no text; add \"@@ " << k.line << "\" to bcon/help/" << k.module << ".hlp (lookup said: "
                          << text << ")";
            continue;
        }
        EXPECT_FALSE(text.empty()) << k.where << ": help key " << k.module << " " << k.line << " is empty";
        std::string problem = help_text_fit_problem(text);
        EXPECT_EQ(problem, "") << k.where << ": help key " << k.module << " " << k.line;
    }
    help_module = nullptr;
}

TEST_F(HelpKeys, EveryTextInTheBuiltFilesFits) {
    std::string index_bytes, data;
    ASSERT_TRUE(read_whole_file(help_ixb_path, &index_bytes));
    ASSERT_TRUE(read_whole_file(help_dat_path, &data));
    std::vector<help_record> index;
    ASSERT_TRUE(parse_help_index(index_bytes, &index)) << "index size " << index_bytes.size();
    ASSERT_FALSE(index.empty());
    for (const help_record& r : index) {
        ASSERT_GE(r.offset, 0);
        ASSERT_LT(static_cast<size_t>(r.offset), data.size()) << r.module << " " << r.line;
        size_t end = data.find('\0', static_cast<size_t>(r.offset));
        ASSERT_NE(end, std::string::npos) << r.module << " " << r.line << ": no terminator";
        EXPECT_LE(end - static_cast<size_t>(r.offset), 4000u) << r.module << " " << r.line;
        std::string text;
        ASSERT_TRUE(find_help_text(index, data, r.module, r.line, &text));
        EXPECT_EQ(help_text_fit_problem(text), "") << r.module << " " << r.line;
    }
}

TEST_F(HelpKeys, TheInlineInvalidCodeHelpFits) {
    EXPECT_EQ(help_text_fit_problem(invalid_code_help), "");
}

}  // namespace
