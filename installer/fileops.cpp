// SPDX-License-Identifier: MIT
// The installer's file operations.
#include "installer/fileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>

#include "dosfs/dosfs.h"
#include "installer/lzh_check.h"
#include "screen/screen.h"
#include "uifc/uifc.h"

// ---- Directories and opening -------------------------------------------------

int mkdir_if_missing(const std::string& path) {
    const int attr = dos_get_attr(path);
    if (attr >= 0 && (attr & DOS_A_SUBDIR)) return 1;
    if (dos_mkdir(path) == 0) return 1;
    const std::string reason = dos_last_error_text();
    std::string text = "Unable to Create Directory '" + printable_name(path) + "'";
    if (dos_last_error() == DOS_ERR_INVALID_DRIVE && path.size() >= 2 && path[1] == ':') {
        text += std::string(": ") + path[0] + ": is not in BRINDLE_DRIVES";
        if (text.size() <= MESSAGE_BOX_TEXT) {
            show_message(text.c_str());
            return 0;
        }
    }
    // The message box shows a title of one line: the reason, with a long
    // host path, is shown whole on the cleared screen.
    full_screen_message(text + "\r\n" + reason + ".");
    return 0;
}

int open_retry(const std::string& path, unsigned access) {
    const bool read_only = (access & (DOS_O_WRONLY | DOS_O_RDWR)) == 0;
    const dos_share share = read_only ? DOS_SH_DENY_WRITE : DOS_SH_DENY_ALL;
    int handle = dos_open(path, access, share);
    for (int retry = 0; handle < 0 && dos_last_error_held() && retry < 100; ++retry)
        handle = dos_open(path, access, share);
    if (handle < 0 && dos_last_error_held()) lputs("\a\r\nNOPEN: ACCESS DENIED\r\n\a");
    return handle;
}

namespace {

constexpr uint32_t MAX_PIECE = 32767;

}  // namespace

long block_read(int handle, void* buf, uint32_t count) {
    auto* p = static_cast<char*>(buf);
    for (uint32_t done = 0; done < count;) {
        const uint32_t piece = std::min(MAX_PIECE, count - done);
        if (dos_read(handle, p + done, piece) != static_cast<long>(piece)) return -1;
        done += piece;
    }
    return static_cast<long>(count);
}

long block_write(int handle, const void* buf, uint32_t count) {
    const auto* p = static_cast<const char*>(buf);
    for (uint32_t done = 0; done < count;) {
        const uint32_t piece = std::min(MAX_PIECE, count - done);
        if (dos_write(handle, p + done, piece) != static_cast<long>(piece)) return -1;
        done += piece;
    }
    return static_cast<long>(count);
}

// ---- copy_file ----------------------------------------------------------------

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::string host_a, host_b;
    return dos_host_path(a, &host_a) && dos_host_path(b, &host_b) && host_a == host_b;
}

std::vector<copy_step> copy_steps(uint32_t length) {
    std::vector<copy_step> steps;
    uint32_t copied = 0;
    while (copied < length) {
        unsigned percent = 0;
        if (copied != 0) percent = static_cast<unsigned>(100.0 / (static_cast<double>(length) / copied));
        steps.push_back({std::min(COPY_BLOCK, length - copied), percent});
        copied += steps.back().piece;
    }
    return steps;
}

namespace {

constexpr int BOX_LEFT = 5, BOX_RIGHT = 76, BOX_TOP = 13;  // 1-based
constexpr uint8_t CH_TOP_LEFT = 0xC9, CH_TOP_RIGHT = 0xBB, CH_BOTTOM_LEFT = 0xC8;
constexpr uint8_t CH_BOTTOM_RIGHT = 0xBC, CH_HORIZONTAL = 0xCD, CH_VERTICAL = 0xBA;

void draw_copy_box(const std::string& src, const std::string& dst) {
    char text[200];
    std::snprintf(text, sizeof text, "Copying %s to %s...", src.c_str(), dst.c_str());
    char line[80];
    std::snprintf(line, sizeof line, " %-64.64s", text);
    const uint8_t frame = make_attr(colour_high, colour_back);
    const uint8_t inside = make_attr(colour_text, colour_back);
    const int width = BOX_RIGHT - BOX_LEFT + 1;  // 72: corners and 70 between
    for (int x = 0; x < width; ++x) {
        const bool first = x == 0, last = x == width - 1;
        const int col = BOX_LEFT - 1 + x;
        screen_put(col, BOX_TOP - 1, first ? CH_TOP_LEFT : last ? CH_TOP_RIGHT : CH_HORIZONTAL, frame);
        screen_put(col, BOX_TOP + 1, first ? CH_BOTTOM_LEFT : last ? CH_BOTTOM_RIGHT : CH_HORIZONTAL, frame);
        if (first || last)
            screen_put(col, BOX_TOP, CH_VERTICAL, frame);
        else
            screen_put(col, BOX_TOP, x - 1 < 65 ? static_cast<uint8_t>(line[x - 1]) : ' ', inside);
    }
    con_gotoxy(72, BOX_TOP + 1);
    con_attr(inside);
}

// What a failed copy shows: the message (on the cleared screen, as its
// paths may be long), then a key.
void copy_failure(const std::string& text) { full_screen_message(text); }

// "Cannot write BBS\EXEC\EXEC.LZH: No space left on device."
std::string failed(const char* what, const std::string& path) {
    return std::string("Cannot ") + what + " " + printable_name(path) + ": " + dos_last_error_text() + ".";
}

// Copies the open files; false after the failure message.
bool copy_blocks(int in, int out, uint32_t length, const std::string& src, const std::string& dst) {
    const uint32_t size = std::min(COPY_BLOCK, length);
    char* buf = new (std::nothrow) char[size];
    if (buf == nullptr) {
        copy_failure("Not enough memory to copy " + printable_name(src) + " (" + std::to_string(size) +
                     " bytes).");
        return false;
    }
    bool ok = true;
    for (const copy_step& step : copy_steps(length)) {
        char shown[16];
        std::snprintf(shown, sizeof shown, "%2u%%\b\b\b", step.percent);
        lputs(shown);
        screen_refresh();
        if (block_read(in, buf, step.piece) < 0) {
            copy_failure(failed("read", src));
            ok = false;
            break;
        }
        if (block_write(out, buf, step.piece) < 0) {
            copy_failure(failed("write", dst));
            ok = false;
            break;
        }
    }
    delete[] buf;
    return ok;
}

}  // namespace

int copy_file(const std::string& src, const std::string& dst) {
    if (same_file(src, dst)) return 0;
    const int rows = last_row;
    std::vector<uint8_t> saved(static_cast<size_t>(rows) * SCREEN_COLS * 2);
    mouse_hide();
    screen_save_rect(1, 1, SCREEN_COLS, rows, saved.data());
    const uint8_t old_attr = static_cast<uint8_t>(con_attr(256));
    draw_copy_box(src, dst);
    screen_refresh();

    bool ok = false;
    bool made_dst = false;
    const int in = open_retry(src, DOS_O_RDONLY);
    int out = -1;
    if (in < 0) {
        copy_failure(failed("open", src));
    } else if ((out = open_retry(dst, DOS_O_WRONLY | DOS_O_CREAT | DOS_O_TRUNC)) < 0) {
        copy_failure(failed("create", dst));
    } else {
        made_dst = true;
        const long length = dos_file_length(in);
        if (length == 0) {
            copy_failure(printable_name(src) + " is empty (0 bytes): it is not a distribution archive.");
        } else if (length < 0) {
            copy_failure(failed("read the length of", src));
        } else if (length > 0x7FFFFFFFL) {
            copy_failure(printable_name(src) + " is too large to copy (2 GB at most).");
        } else if (copy_blocks(in, out, static_cast<uint32_t>(length), src, dst)) {
            dos_ftime when{};
            if (dos_get_ftime(in, &when) == 0) dos_set_ftime(out, when);
            ok = true;
        }
    }
    if (in >= 0) dos_close(in);
    if (out >= 0 && dos_close(out) != 0 && ok) {
        copy_failure(failed("write", dst));
        ok = false;
    }
    // Nothing half-copied stays behind.
    if (!ok && made_dst) dos_delete(dst);

    screen_restore_rect(1, 1, SCREEN_COLS, rows, saved.data());
    con_attr(old_attr);
    mouse_show();
    screen_refresh();
    return ok ? 0 : -1;
}

// ---- Messages on the cleared screen -----------------------------------------------

std::string wrap_text(const std::string& text, size_t width) {
    std::string out, line, word;
    auto end_word = [&]() {
        while (word.size() > width) {  // a long path: split where it must
            if (!line.empty()) out += line + "\r\n";
            line.clear();
            out += word.substr(0, width) + "\r\n";
            word.erase(0, width);
        }
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\r\n";
            line.clear();
        }
        if (!word.empty()) line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') continue;
        if (c == '\n') {
            end_word();
            out += line + "\r\n";
            line.clear();
        } else if (c == ' ') {
            end_word();
            // Two blanks after a sentence stay where they fit.
            if (i + 1 < text.size() && text[i + 1] == ' ' && !line.empty() && line.size() + 1 < width) line += ' ';
        } else {
            word += c;
        }
    }
    end_word();
    return out + line;
}

void full_screen_message(const std::string& text) {
    const int rows = last_row + 1;
    std::vector<uint8_t> saved(static_cast<size_t>(rows) * SCREEN_COLS * 2);
    mouse_hide();
    screen_save_rect(1, 1, SCREEN_COLS, rows, saved.data());
    con_init(static_cast<uint16_t>(rows | CON_SETUP_TAB_EXPAND | CON_SETUP_LF_RETURNS));
    const uint8_t old_attr = static_cast<uint8_t>(con_attr(7));
    lputc('\f');
    lputs(("\r\n" + wrap_text(text + "  Hit any key to continue.", SCREEN_COLS - 1)).c_str());
    screen_refresh();
    ui_getkey(false);
    lputc('\f');
    screen_restore_rect(1, 1, SCREEN_COLS, rows, saved.data());
    mouse_show();
    con_init(static_cast<uint16_t>(last_row | CON_SETUP_TAB_EXPAND));
    con_attr(old_attr);
    screen_refresh();
}

// ---- run_archiver ----------------------------------------------------------------

namespace {

// Whether an executable of that name is in one of PATH's directories.
bool in_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) dir = ".";
        const std::string file = dir + "/" + name;
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) return true;
    }
    return false;
}

}  // namespace

std::string archiver_program(const std::string& source_path) {
    const std::string own = source_path + "LHA";
    const int attr = dos_get_attr(own);
    std::string host;
    if (attr >= 0 && !(attr & DOS_A_SUBDIR) && dos_host_path(own, &host)) return host;
    // The extractor the package depends on, by its own name: what "lha"
    // means differs from machine to machine (another archiver may provide
    // it). Named in the message when neither is there.
    if (in_path("lhasa") || !in_path("lha")) return "lhasa";
    return "lha";
}

namespace {

void show_output(const char* text, size_t n, void*) {
    for (size_t i = 0; i < n; ++i) lputc(static_cast<uint8_t>(text[i]));
    screen_refresh();
}

void archiver_failure(const std::string& text) {
    lputs(wrap_text(text, SCREEN_COLS - 1).c_str());
    screen_refresh();
    ui_getkey(false);
}

// The length of a file, -1 when it cannot be opened.
long file_length(const std::string& path) {
    const int h = dos_open(path, DOS_O_RDONLY, DOS_SH_DENY_NONE);
    if (h < 0) return -1;
    const long length = dos_file_length(h);
    dos_close(h);
    return length;
}

// "" when every member of the archive is in dir with its size, else what
// is missing. An archiver may skip a member it cannot unpack (an unknown
// method) and still end with success, or stop half-way on a full disk.
std::string missing_member(const lzh_scan& scan, const std::string& dir) {
    for (const lzh_entry& m : scan.members) {
        std::string path = dir;
        for (char c : m.path) path += c == '/' ? '\\' : c;
        const std::string shown = "\"" + printable_name(m.path) + "\"";
        const int attr = dos_get_attr(path);
        if (m.is_dir) {
            if (attr < 0 || !(attr & DOS_A_SUBDIR)) return "the directory " + shown + " was not made";
            continue;
        }
        if (attr < 0 || (attr & DOS_A_SUBDIR))
            return shown + " was not extracted (method " + printable_name(m.method) + ")";
        const long length = file_length(path);
        if (length != static_cast<long>(m.size))
            return shown + " was extracted with " + std::to_string(length) + " of its " + std::to_string(m.size) +
                   " bytes";
    }
    return "";
}

// The host path of a member of the archive extracted into dir (its name
// matched without regard to case, as the extractor may change it).
bool member_host_path(const std::string& dir, const lzh_entry& m, std::string* host) {
    std::string path = dir;
    for (char c : m.path) path += c == '/' ? '\\' : c;
    return dos_host_path(path, host);
}

// Whether a file starts as a program of this system does (an executable
// or a script).
bool starts_as_program(const std::string& host) {
    const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char magic[4] = {};
    const ssize_t n = ::read(fd, magic, sizeof magic);
    ::close(fd);
    return (n == 4 && std::memcmp(magic, "\x7F" "ELF", 4) == 0) || (n >= 2 && magic[0] == '#' && magic[1] == '!');
}

// The mode a member gets: the permission bits its header records (never
// set-user-ID, set-group-ID or sticky: root installs the tree); without
// them what a new file gets under the umask, executable when it starts as
// a program does, without write permission when its DOS attribute says
// read-only. A directory stays open to its owner, who moves its files out.
mode_t member_mode(const lzh_entry& m, const std::string& host, mode_t mask) {
    if (m.is_dir) return (m.has_mode ? m.mode & 0777 : 0777 & ~mask) | 0700;
    if (m.has_mode) return m.mode & 0777;
    mode_t mode = starts_as_program(host) ? 0777 : 0666;
    if (m.dos_attr & DOS_A_RDONLY) mode &= ~0222;
    return mode & ~mask;
}

// Gives every member extracted into dir the mode and the time its header
// records, whatever the extractor did with them. "" or what failed.
std::string give_members_their_modes(const lzh_scan& scan, const std::string& dir) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // Last member first: a directory's time is set after its contents were.
    for (auto it = scan.members.rbegin(); it != scan.members.rend(); ++it) {
        const lzh_entry& m = *it;
        const std::string shown = "\"" + printable_name(m.path) + "\"";
        std::string host;
        struct stat st {};
        if (!member_host_path(dir, m, &host) || ::lstat(host.c_str(), &st) != 0)
            return "cannot find " + shown + " after the extraction: " + dos_last_error_text();
        if (m.is_dir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
            return shown + " was not extracted as a " + (m.is_dir ? "directory" : "plain file");
        const struct timespec times[2] = {{static_cast<time_t>(m.mtime), 0}, {static_cast<time_t>(m.mtime), 0}};
        if (::chmod(host.c_str(), member_mode(m, host, mask)) != 0 ||
            ::utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            return "cannot give " + shown + " its mode and time: " + std::strerror(errno);
    }
    return "";
}

// A relative host path made absolute (the extractor runs in another
// directory).
std::string absolute_host_path(const std::string& host) {
    if (host.empty() || host[0] == '/') return host;
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return host;
    return std::string(cwd) + "/" + host;
}

// Runs the extractor inside the directory opened as dir_fd ("xfw=."), so
// that no path to it is resolved again while it writes: a link put in the
// directory's place meanwhile is never followed. -1 when it cannot be
// started (or the directory cannot be entered).
int run_extractor_in(int dir_fd, const std::string& program, const std::string& host_archive) {
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || ::fchdir(dir_fd) != 0) {
        if (here >= 0) ::close(here);
        return -1;
    }
    const std::string run = program.find('/') == std::string::npos ? program : absolute_host_path(program);
    const int rc = dos_spawn_output(run, {"xfw=.", host_archive}, show_output, nullptr);
    const bool back = ::fchdir(here) == 0;
    ::close(here);
    return back ? rc : -1;
}

// Opens the directory the archive is extracted into: it must be a
// directory (not a link to one) that belongs to this user. -1 after the
// message.
int open_extraction_dir(const std::string& host_dir) {
    std::string path = host_dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) return fd;
    const std::string why = fd < 0 ? (errno == ELOOP || errno == ENOTDIR ? "it is not a directory (a link?)"
                                                                          : std::string(std::strerror(errno)))
                                   : "it belongs to another user";
    if (fd >= 0) ::close(fd);
    archiver_failure("\r\nCannot extract into " + printable_name(path) + ": " + why + ".  Hit any key to continue.");
    return -1;
}

int extract(const std::string& source_path, const std::string& archive, const std::string& dir) {
    const lzh_scan scan = lzh_scan_file(archive);
    if (!scan.ok) {
        archiver_failure("\r\n" + printable_name(archive) + " cannot be extracted: " + scan.problem +
                         ".  Hit any key to continue.");
        return ARCHIVE_REFUSED;
    }
    const std::string program = archiver_program(source_path);
    std::string host_archive, host_dir;
    if (!dos_host_path(archive, &host_archive) || !dos_host_path(dir, &host_dir)) {
        archiver_failure("\r\n" + dos_last_error_text() + ".  Hit any key to continue.");
        return ARCHIVE_REFUSED;
    }
    const int dir_fd = open_extraction_dir(host_dir);
    if (dir_fd < 0) return ARCHIVE_REFUSED;
    const int rc = run_extractor_in(dir_fd, program, absolute_host_path(host_archive));
    ::close(dir_fd);
    if (rc < 0) {
        archiver_failure("\r\nCannot execute " + program + ".  Hit any key to continue.");
        return ARCHIVER_NOT_STARTED;
    }
    if (rc != 0) {
        char text[400];
        std::snprintf(text, sizeof text, "\r\n%s returned error level %d.  Hit any key to continue.",
                      program.c_str(), rc);
        archiver_failure(text);
        return rc;
    }
    std::string missing = missing_member(scan, dir);
    if (missing.empty()) missing = give_members_their_modes(scan, dir);
    if (!missing.empty()) {
        archiver_failure("\r\n" + printable_name(archive) + ": " + missing +
                         ".  Nothing of this set was installed.  Hit any key to continue.");
        return ARCHIVE_INCOMPLETE;
    }
    return rc;
}

}  // namespace

int run_archiver(const std::string& source_path, const std::string& archive, const std::string& dir) {
    const int rows = last_row + 1;
    std::vector<uint8_t> saved(static_cast<size_t>(rows) * SCREEN_COLS * 2);
    mouse_hide();
    screen_save_rect(1, 1, SCREEN_COLS, rows, saved.data());
    // The output scrolls within the rows the terminal shows (on 24 rows all
    // but the last), so that its newest line is always seen.
    const int console_rows = std::min(rows, screen_shown_rows());
    con_init(static_cast<uint16_t>(console_rows | CON_SETUP_TAB_EXPAND | CON_SETUP_LF_RETURNS));
    const uint8_t old_attr = static_cast<uint8_t>(con_attr(7));
    lputc('\f');
    screen_refresh();

    const int rc = extract(source_path, archive, dir);

    lputc('\f');
    screen_restore_rect(1, 1, SCREEN_COLS, rows, saved.data());
    mouse_show();
    con_init(static_cast<uint16_t>(last_row | CON_SETUP_TAB_EXPAND));
    con_attr(old_attr);
    screen_refresh();
    return rc;
}
