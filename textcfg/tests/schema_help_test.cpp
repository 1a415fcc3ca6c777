// SPDX-License-Identifier: MIT
// The schema's descriptions from bcon's help texts: the table of fields and
// help entries, and the first sentences helpc takes from the help sources.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "textcfg/field_help.h"
#include "textcfg/schema.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Parsed once on first use and shared by every test and helper below.
const json& schema() {
    static const json parsed = json::parse(document_schema());
    return parsed;
}

// The schema of a field by file and path ("subs/long_name", "number_keys/*"),
// nullptr when the schema has no such field.
const json* field_schema(const std::string& file, const std::string& path) {
    const json* node = &schema()["properties"][file];
    // NODE.CNF's schema is an array of nodes, so its fields are looked up in the items.
    if (file == "NODE.CNF") node = &(*node)["items"];
    std::stringstream keys(path);
    // Each key steps one level down. For example, "qwk_hubs/subs/conf" enters the qwk_hubs
    // records, then the subs records, then takes conf.
    for (std::string key; std::getline(keys, key, '/');) {
        if (key == "*") {
            if (!node->contains("items")) return nullptr;
            node = &(*node)["items"];
            continue;
        }
        if ((*node)["type"] == "array") node = &(*node)["items"];  // a record of a list
        if (!node->contains("properties") || !(*node)["properties"].contains(key)) return nullptr;
        node = &(*node)["properties"][key];
    }
    return node;
}

std::string description(const std::string& file, const std::string& path) {
    const json* s = field_schema(file, path);
    // A missing field and a field without a description both give "<no field>", so a comparison
    // with a help sentence fails and shows the text.
    return s && s->contains("description") ? (*s)["description"].get<std::string>() : "<no field>";
}

}  // namespace

// Each case ties a schema field to a help entry by module and line. A null sentence checks only
// that the description equals the help's first sentence, whatever it is.
TEST(SchemaHelp, KnownFieldsAreDescribedByTheFirstSentenceOfTheirHelp) {
    struct {
        const char* file;
        const char* path;
        help_ref help;
        const char* sentence;
    } cases[] = {
        {"MAIN.CNF", "bbs_name", {"BCONSYS", 2}, "The name of your BBS, up to 40 characters."},
        {"MAIN.CNF", "levels/time_per_call", {"BCONSYS", 73},
         "The minutes a user of this level may stay online in one call."},
        {"MSGS.CNF", "subs/long_name", {"BCONMSG", 21}, "The name of the sub-board in listings, up to 40 characters."},
        {"MSGS.CNF", "qwk_hubs/subs/conf", {"BCONNET", 17}, nullptr},
        {"NODE.CNF", "node_phone", {"BCONNODE", 6},
         "The phone number callers dial to reach this node (up to 12 characters)."},
        {"NODE.CNF", "function_keys/*", {"BCONNODE", 36},
         "The command this function key runs while the node waits for a call, up to 50 characters."},
        {"CHAT.CNF", "gurus", {"BCONCHAT", 1}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.path);
        const char* first = help_first_sentence(c.help);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(description(c.file, c.path), first);
        if (c.sentence) {
            EXPECT_STREQ(first, c.sentence);
        }
    }
}

TEST(SchemaHelp, FieldsWithoutAMenuRowKeepTheDescriptionOfTheirRule) {
    // Fields with no help entry keep the text made from their range or from the list they point
    // into.
    EXPECT_EQ(description("MSGS.CNF", "subs/ptr_index"), "whole number, 0 to 65535");
    EXPECT_EQ(description("MSGS.CNF", "subs/group"), "the place of a record of groups (0 = the first)");
}

TEST(SchemaHelp, EveryEntryOfTheTableNamesAFieldAndAnExistingHelpEntry) {
    ASSERT_GT(field_help_table_size, 0u);
    for (size_t i = 0; i < field_help_table_size; ++i) {
        const field_help_entry& e = field_help_table[i];
        SCOPED_TRACE(std::string(e.file) + " " + e.path + ": " + e.help.module + " " + std::to_string(e.help.line));
        // Both the schema field and the help entry must exist, and the help's first sentence must
        // not be empty.
        EXPECT_NE(field_schema(e.file, e.path), nullptr) << "no such field in the schema";
        const char* first = help_first_sentence(e.help);
        ASSERT_NE(first, nullptr) << "no such help entry";
        EXPECT_NE(first[0], '\0');
        // A requirement is described by what it guards (tested below).
        if (!requirement_guards(e.file, e.path)) {
            EXPECT_EQ(description(e.file, e.path), first);
        }
        // Each entry is compared with every earlier one, so a pair listed twice is reported once,
        // at its second entry.
        for (size_t k = 0; k < i; ++k)
            EXPECT_FALSE(std::string(field_help_table[k].file) == e.file &&
                         std::string(field_help_table[k].path) == e.path)
                << "listed twice";
    }
}

// helpc --first-lines on help sources made for the purpose.
TEST(SchemaHelp, HelpcTakesThePlainFirstSentenceOfEachEntry) {
    std::string dir = (fs::temp_directory_path() / "helpcXXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so dir then holds the created directory's
    // name.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // The destructor removes the directory on every way out of the test, including a failed ASSERT
    // that returns early.
    struct removed_at_end {
        std::string dir;
        ~removed_at_end() { fs::remove_all(dir); }
    } cleanup{dir};
    // The cases expect these results from helpc: highlighting tildes are dropped and a doubled
    // tilde is kept as one. Wrapped lines are joined, and the first sentence keeps its own stop. A
    // colon before a list becomes a stop.
    struct {
        const char* source;  // the text of the entry
        std::string sentence;
    } cases[] = {
        {"~Heading:~\n\nThe ~first~ sentence, wrapped\nover two lines. The second.\n", "The first sentence, wrapped over two lines."},
        {"No heading here. More.\n", "No heading here."},
        {"Codes may hold none of \\ / . | and more. Then.\n", "Codes may hold none of \\ / . | and more."},
        {"A ~~tilde~~ and \"quotes\" stay? Yes.\n", "A ~tilde~ and \"quotes\" stay?"},
        {"Leads into a list:\n\n  one\n  two\n", "Leads into a list."},
    };
    // The line before the first "@@" header belongs to no entry. Entries are numbered from 1 in
    // case order.
    std::string source = "A comment line.\n";
    int n = 1;
    for (const auto& c : cases) source += "@@ " + std::to_string(n++) + "\n" + c.source;
    // The 29 words make 144 characters, so the last entry spans three lines cut at 60 and 120.
    // Each cut falls just after a blank. After the loop, n is 6, that entry's number.
    const std::string words = "word word word word word word word word word word word word word word word word "
                              "word word word word word word word word word word word word word";
    source += "@@ " + std::to_string(n) + "\n" + words.substr(0, 60) + "\n" + words.substr(60, 60) + "\n" +
              words.substr(120) + " end.\n";
    const std::string hlp = dir + "/test.hlp", out = dir + "/out.cpp";
    std::ofstream(hlp) << source;
    // HELPC_BIN comes from the build. A nonzero exit fails the test before any output is read.
    const std::string command = std::string(HELPC_BIN) + " --first-lines " + out + " " + hlp;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    const std::string generated = text.str();
    for (const auto& c : cases) {
        // The output is C++ source, so each sentence is looked for as one indented array element,
        // with its quotes and backslashes escaped.
        std::string quoted;
        for (char ch : c.sentence) {
            if (ch == '"' || ch == '\\') quoted += '\\';
            quoted += ch;
        }
        EXPECT_NE(generated.find("    \"" + quoted + "\",\n"), std::string::npos) << c.sentence << "\n" << generated;
    }
    // A long sentence is kept whole, never cut with "...".
    const size_t at = generated.find("    \"word");
    ASSERT_NE(at, std::string::npos) << generated;
    const std::string whole = generated.substr(at + 5, generated.find('"', at + 5) - at - 5);
    EXPECT_EQ(whole, words + " end.") << whole;
    // The emitted count must equal n, the number of the last entry, here 6.
    EXPECT_NE(generated.find("help_first_line_count = " + std::to_string(n) + ";"), std::string::npos);
}

namespace {

// Calls `visit` with the file, path and schema of every field of the schema.
void each_field(const json& node, const std::string& file, const std::string& path,
                const std::function<void(const std::string&, const std::string&, const json&)>& visit) {
    // Nested members get paths joined by "/", as in "subs/code". A list's items add nothing to the
    // path, so a record's fields appear under the list's name.
    if (node.contains("properties"))
        for (const auto& [key, field] : node["properties"].items()) {
            visit(file, path + key, field);
            each_field(field, file, path + key + "/", visit);
        }
    // Only items given as an object are entered.
    if (node.contains("items") && node["items"].is_object()) each_field(node["items"], file, path, visit);
}

void each_field(const std::function<void(const std::string&, const std::string&, const json&)>& visit) {
    for (const char* file : {"MAIN.CNF", "MSGS.CNF", "FILE.CNF", "XTRN.CNF", "CHAT.CNF", "NODE.CNF"})
        each_field(schema()["properties"][file], file, "", visit);
}

}  // namespace

// Every requirement string says what it guards; the four of a sub-board and
// of a file directory differ from each other.
TEST(SchemaHelp, EachRequirementIsDescribedByWhatItGuards) {
    // The key is file plus description. MSGS.CNF and FILE.CNF may share a wording, but two
    // sub-board or two directory requirements of one file may not.
    std::set<std::string> seen;
    int requirements = 0;
    each_field([&](const std::string& file, const std::string& path, const json& field) {
        // Only paths ending in "_req" count as requirement strings.
        if (path.size() < 4 || path.compare(path.size() - 4, 4, "_req") != 0) return;
        ++requirements;
        const std::string said = field.value("description", "");
        SCOPED_TRACE(file + " " + path + ": " + said);
        // rfind at position 0 is a prefix test: the description must begin with "Who".
        EXPECT_EQ(said.rfind("Who", 0), 0u);
        EXPECT_NE(said.find("a requirement string"), std::string::npos);
        if (path.rfind("subs/", 0) == 0 || path.rfind("dirs/", 0) == 0) {
            EXPECT_TRUE(seen.insert(file + said).second) << "said of another requirement too";
        }
    });
    // At least 29 requirements must be found, so a walk that reaches too few fields fails here.
    EXPECT_GE(requirements, 29);
    EXPECT_NE(description("MSGS.CNF", "subs/post_req").find("post"), std::string::npos);
    EXPECT_NE(description("MSGS.CNF", "subs/read_req").find("read"), std::string::npos);
}

// No description is cut short, and every named bit of every flag word is
// described by the label of its menu row (a letter of a flag set by its letter).
TEST(SchemaHelp, DescriptionsAreWholeAndEveryBitIsDescribed) {
    int bits = 0;
    each_field([&](const std::string& file, const std::string& path, const json& field) {
        SCOPED_TRACE(file + " " + path);
        const std::string said = field.value("description", "");
        // (An example that ends in "..." is followed by the sentence's own stop.)
        const bool cut = said.size() >= 4 && said.compare(said.size() - 3, 3, "...") == 0 &&
                         said[said.size() - 4] != '.';
        EXPECT_FALSE(cut) << said;
        // Only arrays whose items are an anyOf are flag words, and each const in it is one bit
        // name.
        if (!field.contains("items") || !field["items"].contains("anyOf")) return;
        for (const json& bit : field["items"]["anyOf"]) {
            if (!bit.contains("const")) continue;
            ++bits;
            const std::string name = bit["const"].get<std::string>();
            const std::string label = bit.value("description", "");
            EXPECT_FALSE(label.empty() || label == name) << name << " has no label";
            // A one-letter name is a letter of a flag set. It needs its own label but no menu row
            // label.
            if (name.size() > 1) {
                EXPECT_NE(bit_menu_label(name), nullptr) << name;
            }
        }
    });
    // Requiring more than 200 bits keeps the test from passing when the walk finds none.
    EXPECT_GT(bits, 200);
}
