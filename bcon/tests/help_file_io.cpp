// SPDX-License-Identifier: MIT
#include "bcon/tests/help_file_io.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// Builds the mkdtemp pattern under $TMPDIR, or /tmp when that is unset or empty. mkdtemp replaces
// the six X's in place, so it needs a writable, NUL-terminated copy. When it fails, path stays
// empty and the destructor removes nothing.
temp_dir::temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/bcon-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path = buf.data();
}

// The error_code overload keeps remove_all from throwing out of the destructor when the tree
// cannot be fully removed.
temp_dir::~temp_dir() {
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}

// Binary mode with truncation writes the bytes exactly and replaces any earlier content. The
// result is the stream state after the write.
bool write_text_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

bool read_whole_file(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool path_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The shell redirection merges standard error into the captured output. The result is -1 when
// popen or pclose fails, or when the command did not exit normally, for example when a signal
// ended it.
int run_command(const std::string& command, std::string* output) {
    output->clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output->append(buf, n);
    int status = pclose(pipe);
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool parse_help_index(const std::string& bytes, std::vector<help_record>* records) {
    records->clear();
    if (bytes.size() % 18 != 0) return false;
    for (size_t at = 0; at < bytes.size(); at += 18) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        help_record r;
        size_t len = 0;
        while (len < 12 && p[len]) ++len;
        r.module.assign(reinterpret_cast<const char*>(p), len);
        r.line = static_cast<unsigned>(p[12] | (p[13] << 8));
        // The bytes are assembled unsigned and then cast, so an offset with its top bit set comes
        // out negative, which find_help_text treats as outside the data.
        r.offset = static_cast<int32_t>(static_cast<uint32_t>(p[14]) | (static_cast<uint32_t>(p[15]) << 8) |
                                        (static_cast<uint32_t>(p[16]) << 16) |
                                        (static_cast<uint32_t>(p[17]) << 24));
        records->push_back(r);
    }
    return true;
}

// The unsigned char cast keeps toupper defined for bytes above 127.
static bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool find_help_text(const std::vector<help_record>& index, const std::string& data,
                    const std::string& module, unsigned line, std::string* text) {
    // The first matching record decides the result. An out-of-range offset returns false at once,
    // without trying later records with the same key.
    for (const help_record& r : index) {
        if (!same_name(r.module, module) || r.line != line) continue;
        if (r.offset < 0 || static_cast<size_t>(r.offset) >= data.size()) return false;
        // substr clamps at the end of the data. With no NUL inside the slice, find returns npos
        // and the whole slice of up to 4000 bytes becomes the text.
        std::string rest = data.substr(static_cast<size_t>(r.offset), 4000);
        *text = rest.substr(0, rest.find('\0'));
        return true;
    }
    return false;
}

// Lines are the newline count plus one, so a trailing newline counts as an empty extra line. The
// first over-wide line is reported before the line count is checked.
std::string help_text_fit_problem(const std::string& text) {
    int lines = 1;
    int cells = 0;
    for (char ch : text) {
        if (ch == '\n') {
            ++lines;
            cells = 0;
        } else if (ch != '\x01' && ch != '\x02') {
            if (++cells > 73) return "line " + std::to_string(lines) + " is wider than 73 characters";
        }
    }
    if (lines > 18) return "the text has " + std::to_string(lines) + " lines, more than 18";
    return "";
}
