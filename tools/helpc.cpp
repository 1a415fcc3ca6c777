// SPDX-License-Identifier: MIT
// helpc: compiles help source files (*.hlp) into the help index and data
// files that the help window reads.
//
//   helpc INDEX_FILE DATA_FILE SOURCE.hlp...
//   helpc --first-lines OUT.cpp SOURCE.hlp...
//
// The second form checks the sources the same way and writes a C++ source
// instead: for every entry its module, its line and the first sentence of its
// text as plain text (see first_sentence), in three parallel arrays
// help_first_line_modules, help_first_line_numbers and help_first_line_texts
// of help_first_line_count entries, for programs that describe a field with
// its help text.
//
// Source format, one file per module, kept next to the code that shows the
// menus it describes:
//
//   Lines before the first entry are a free comment about the file.
//   "@@ 12"          starts the entry for help line 12 of the file's module
//                    (the file name without ".hlp", in upper case);
//   "@@ BCONSYS 12"  names the module explicitly.
//   A "#" on an entry line starts a comment: "@@ 3   # Exit BCON".
//   The lines after the entry line, up to the next entry line, are its text.
//   Blank lines at the start and the end of a text are dropped.
//   "~" toggles the highlight colour, "^" toggles inverse; "~~" and "^^"
//   stand for the characters themselves. Every other character is plain,
//   backslashes included (so DOS paths need no escaping).
//
// The texts are joined with line feeds (the window continues each one at the
// left margin of the next row). Every text must fit the help window: at most
// 18 lines of at most 73 visible characters, plain ASCII only, and every
// toggle switched off again by the end of the text. A key may be defined only
// once over all files. Any violation is reported as FILE:LINE: message and the
// tool exits with status 1 without writing anything.
//
// Index: 18-byte records in source order (12-byte NUL-padded module name,
// 16-bit line, 32-bit offset into the data file, little-endian). Data: the
// texts, each ended by a NUL.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int MAX_LINES = 18;
constexpr int MAX_COLUMNS = 73;
constexpr size_t MAX_MODULE = 12;
constexpr char HIGHLIGHT = 0x01;
constexpr char INVERSE = 0x02;

struct help_entry {
    std::string module;
    unsigned line = 0;
    std::string file;
    int source_line = 0;  // where the "@@" line is
    std::vector<std::pair<int, std::string>> raw;  // source line number, text
    std::string text;     // compiled
};

struct compiler {
    std::vector<help_entry> entries;
    int errors = 0;

    void error(const std::string& file, int line, const std::string& message) {
        std::cerr << file << ":" << line << ": error: " << message << "\n";
        ++errors;
    }
};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string module_of_file(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    return upper(base);
}

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Parses "@@ [MODULE] LINE [# comment]". Returns false with a message.
bool parse_entry_line(const std::string& text, const std::string& default_module,
                      help_entry* entry, std::string* why) {
    std::string body = text.substr(2);
    size_t hash = body.find('#');
    if (hash != std::string::npos) body.resize(hash);
    std::istringstream words(body);
    std::vector<std::string> parts;
    for (std::string w; words >> w;) parts.push_back(w);
    if (parts.empty() || parts.size() > 2) {
        *why = "entry line must be \"@@ LINE\" or \"@@ MODULE LINE\"";
        return false;
    }
    std::string module = parts.size() == 2 ? upper(parts[0]) : default_module;
    const std::string& number = parts.back();
    if (module.empty() || module.size() > MAX_MODULE) {
        *why = "module name \"" + module + "\" must have 1 to 12 characters";
        return false;
    }
    for (char c : module) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            *why = "module name \"" + module + "\" may hold only letters, digits and _";
            return false;
        }
    }
    if (!all_digits(number) || number.size() > 5 || std::stoul(number) > 65535) {
        *why = "help line \"" + number + "\" must be a number from 0 to 65535";
        return false;
    }
    entry->module = module;
    entry->line = static_cast<unsigned>(std::stoul(number));
    return true;
}

void read_source(compiler* c, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        c->error(path, 0, "cannot open the file");
        return;
    }
    std::string default_module = module_of_file(path);
    help_entry* current = nullptr;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.compare(0, 2, "@@") == 0) {
            help_entry entry;
            std::string why;
            if (!parse_entry_line(text, default_module, &entry, &why)) {
                c->error(path, number, why);
                current = nullptr;
                continue;
            }
            entry.file = path;
            entry.source_line = number;
            c->entries.push_back(std::move(entry));
            current = &c->entries.back();
        } else if (current) {
            current->raw.emplace_back(number, text);
        }
    }
}

// Turns the raw lines of one entry into the bytes of its text, checking that
// it fits the window.
void compile_entry(compiler* c, help_entry* e) {
    auto& raw = e->raw;
    auto blank = [](const std::string& s) {
        return s.find_first_not_of(" \t") == std::string::npos;
    };
    while (!raw.empty() && blank(raw.back().second)) raw.pop_back();
    size_t first = 0;
    while (first < raw.size() && blank(raw[first].second)) ++first;
    raw.erase(raw.begin(), raw.begin() + static_cast<long>(first));

    if (raw.empty()) {
        c->error(e->file, e->source_line, "help entry " + e->module + " " +
                                              std::to_string(e->line) + " has no text");
        return;
    }
    if (raw.size() > MAX_LINES) {
        c->error(e->file, raw[MAX_LINES].first,
                 "help text has " + std::to_string(raw.size()) + " lines; the window shows " +
                     std::to_string(MAX_LINES));
    }
    bool high = false, inverse = false;
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto& [number, line] = raw[i];
        // Trailing blanks take no room worth keeping.
        std::string s = line.substr(0, line.find_last_not_of(' ') + 1);
        int columns = 0;
        for (size_t k = 0; k < s.size(); ++k) {
            unsigned char ch = static_cast<unsigned char>(s[k]);
            if ((ch == '~' || ch == '^') && k + 1 < s.size() && s[k + 1] == s[k]) {
                out += s[k];
                ++columns;
                ++k;
            } else if (ch == '~') {
                out += HIGHLIGHT;
                high = !high;
            } else if (ch == '^') {
                out += INVERSE;
                inverse = !inverse;
            } else if (ch < 0x20 || ch >= 0x7F) {
                c->error(e->file, number,
                         "character 0x" + [&] {
                             char hex[8];
                             std::snprintf(hex, sizeof hex, "%02X", ch);
                             return std::string(hex);
                         }() + " in column " + std::to_string(k + 1) +
                             " is not plain printable ASCII");
                return;
            } else {
                out += s[k];
                ++columns;
            }
        }
        if (columns > MAX_COLUMNS) {
            c->error(e->file, number,
                     "help line is " + std::to_string(columns) + " characters wide; the window shows " +
                         std::to_string(MAX_COLUMNS));
        }
        if (i + 1 < raw.size()) out += '\n';
    }
    if (high || inverse) {
        c->error(e->file, raw.back().first,
                 std::string("the ") + (high ? "highlight (~)" : "inverse (^)") +
                     " toggle is still on at the end of the text");
    }
    e->text = out;
}

void check_duplicates(compiler* c) {
    std::map<std::pair<std::string, unsigned>, const help_entry*> seen;
    for (const help_entry& e : c->entries) {
        auto key = std::make_pair(e.module, e.line);
        auto [it, fresh] = seen.emplace(key, &e);
        if (!fresh) {
            c->error(e.file, e.source_line,
                     "help key " + e.module + " " + std::to_string(e.line) +
                         " is already defined at " + it->second->file + ":" +
                         std::to_string(it->second->source_line));
        }
    }
}

void put_le(std::string* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool write_file(const std::string& path, const std::string& bytes) {
    // Write beside the target and rename, so a failed build never leaves a
    // half-written file that looks up to date.
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << path << ": error: cannot create " << temp << "\n";
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::cerr << path << ": error: cannot write " << temp << "\n";
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::cerr << path << ": error: cannot rename " << temp << "\n";
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

std::string trimmed(const std::string& s) {
    size_t begin = s.find_first_not_of(' ');
    if (begin == std::string::npos) return "";
    return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

// The plain lines of a compiled text: without the toggles, trimmed.
std::vector<std::string> plain_lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char ch : text) {
        if (ch == '\n') lines.emplace_back();
        else if (ch != HIGHLIGHT && ch != INVERSE) lines.back() += ch;
    }
    for (std::string& line : lines) line = trimmed(line);
    return lines;
}

// A first line that is a highlighted title ("~BBS Name:~").
bool starts_with_heading(const std::string& text) {
    const std::string first = text.substr(0, text.find('\n'));
    return first.size() > 3 && first.front() == HIGHLIGHT && first.back() == HIGHLIGHT &&
           first[first.size() - 2] == ':' && first.find(HIGHLIGHT, 1) == first.size() - 1;
}

// The first sentence of a text, on one line: a heading (a highlighted title
// on the first line) is skipped, the wrapped lines of the first paragraph are
// joined, and the result ends at the first sentence end (whole, however
// long: a description cut short says less than it should).
std::string first_sentence(const std::string& text) {
    std::vector<std::string> lines = plain_lines(text);
    size_t i = 0;
    if (lines.size() > 1 && starts_with_heading(text)) ++i;
    while (i < lines.size() && lines[i].empty()) ++i;
    std::string paragraph;
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        if (!paragraph.empty()) paragraph += ' ';
        for (char ch : lines[i])  // runs of blanks (columns) become one
            if (ch != ' ' || paragraph.empty() || paragraph.back() != ' ') paragraph += ch;
    }
    if (paragraph.empty() && !lines.empty()) paragraph = lines[0];  // a heading alone
    for (size_t k = 0; k < paragraph.size(); ++k) {
        const char ch = paragraph[k];
        // A sentence ends after a word; a lone "." (in a list of characters) does not end one.
        const bool after_word = k > 0 && paragraph[k - 1] != ' ';
        const bool at_end = k + 1 == paragraph.size() || paragraph[k + 1] == ' ';
        if ((ch == '.' || ch == '?' || ch == '!') && after_word && at_end) {
            paragraph.resize(k + 1);
            break;
        }
    }
    // A sentence that leads into a list ends the description as a sentence.
    if (!paragraph.empty() && paragraph.back() == ':') paragraph.back() = '.';
    return paragraph;
}

std::string cpp_string(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "\"";
}

std::string first_lines_source(const std::vector<help_entry>& entries) {
    std::string modules, numbers, texts;
    for (const help_entry& e : entries) {
        modules += "    " + cpp_string(e.module) + ",\n";
        numbers += "    " + std::to_string(e.line) + ",\n";
        texts += "    " + cpp_string(first_sentence(e.text)) + ",\n";
    }
    const std::string count = std::to_string(entries.size());
    return "// Made by helpc --first-lines from the help sources; do not edit.\n"
           "#include <cstddef>\n\n"
           "extern const std::size_t help_first_line_count = " + count + ";\n"
           "extern const char* const help_first_line_modules[] = {\n" + modules + "};\n"
           "extern const unsigned short help_first_line_numbers[] = {\n" + numbers + "};\n"
           "extern const char* const help_first_line_texts[] = {\n" + texts + "};\n";
}

// Reads and checks the sources from argv[first] on; false after the errors.
bool compile_sources(compiler* c, int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) read_source(c, argv[i]);
    for (help_entry& e : c->entries) compile_entry(c, &e);
    check_duplicates(c);
    if (c->errors) {
        std::cerr << "helpc: " << c->errors << " error(s); help files not written\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--first-lines") {
        if (argc < 4) {
            std::cerr << "usage: helpc --first-lines OUT.cpp SOURCE.hlp...\n";
            return 2;
        }
        compiler c;
        if (!compile_sources(&c, argc, argv, 3)) return 1;
        return write_file(argv[2], first_lines_source(c.entries)) ? 0 : 1;
    }
    if (argc < 4) {
        std::cerr << "usage: helpc INDEX_FILE DATA_FILE SOURCE.hlp...\n"
                     "       helpc --first-lines OUT.cpp SOURCE.hlp...\n";
        return 2;
    }
    compiler c;
    if (!compile_sources(&c, argc, argv, 3)) return 1;

    std::string index, data;
    for (const help_entry& e : c.entries) {
        std::string name = e.module;
        name.resize(MAX_MODULE, '\0');
        index += name;
        put_le(&index, e.line, 2);
        put_le(&index, static_cast<uint32_t>(data.size()), 4);
        data += e.text;
        data += '\0';
    }
    if (!write_file(argv[1], index) || !write_file(argv[2], data)) return 1;
    return 0;
}
