// SPDX-License-Identifier: MIT
// The modem menu of a node and the modem definition files.
// Reports as module "BCONNODE" in help keys (40 - 79, texts in
// bcon/help/bconmdm.hlp) and as ".\bconmdm" in the errors of its files.
#include "bcon/modem.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>

#include "bcon/kit/kit.h"
#include "bcon/kit/list_editor.h"
#include "bcon/kit/menu_table.h"
#include "cnf/cnf_globals.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "cnf/field_inputs.h"
#include "cnf/node_cnf.h"
#include "dosfs/dosfs.h"
#include "dosfs/dosfs_replace.h"
#include "screen/screen.h"
#include "uifc/input_field.h"

std::vector<modem_type> modem_types;

namespace {

// The module the definition file routines name in their error reports.
const char* const MDM_MODULE = ".\\bconmdm";

// ---- Reading text files --------------------------------------------------------------

constexpr size_t MDM_LINE_MAX = 254;  // characters of a definition file line
constexpr size_t IXT_LINE_MAX = 119;  // characters of an index line

// Lines of a text file: ended by LF, CR LF or a lone CR. A line longer than
// the buffer keeps its start; the rest up to its end is skipped rather than
// read as a line of its own.
class line_reader {
public:
    explicit line_reader(cnf_stream& in) : in_(in) {}

    // The next line into line (max characters and a NUL); false at the end
    // of the file.
    bool next(char* line, size_t max) {
        size_t n = 0;
        bool any = false;
        unsigned char c;
        while (in_.read(&c, 1) == 1) {
            if (skip_lf_) {
                skip_lf_ = false;
                if (c == '\n') continue;
            }
            any = true;
            if (c == '\n') break;
            if (c == '\r') {
                skip_lf_ = true;
                break;
            }
            if (n < max) line[n++] = static_cast<char>(c);
        }
        line[n] = 0;
        return any;
    }

private:
    cnf_stream& in_;
    bool skip_lf_ = false;
};

// A plain file name: no drive or directory, so that a name typed or read
// from a file always means a file of the control directory.
bool plain_name(const char* name) { return name[0] && !std::strpbrk(name, "\\/:"); }

std::string modem_file_path(const char* name) { return ctrl_dir_path() + name + ".MDM"; }

// Where an export keeps the file it replaces.
std::string modem_backup_path(const char* name) { return ctrl_dir_path() + name + ".MDB"; }

std::unique_ptr<cnf_stream> open_for_reading(const std::string& path) {
    int handle;
    return nopen_stream(&handle, path, DOS_O_RDONLY);
}

void report_message(const char* text) {
    if (cnf_report().message) cnf_report().message(text);
}

void report_error(int line, const char* action, const char* object, unsigned long access) {
    if (cnf_report().error) cnf_report().error(MDM_MODULE, line, action, object, access);
}

// ---- The definition file parser ----------------------------------------------------

struct text_keyword {
    const char* word;
    char (node_config::*field)[64];
};

const text_keyword TEXT_KEYWORDS[] = {
    {"INIT_STR", &node_config::init_str},        {"DIAL_STR", &node_config::dial_str},
    {"HANGUP_STR", &node_config::hangup_str},    {"ANSWER_STR", &node_config::answer_str},
    {"OFFHOOK_STR", &node_config::offhook_str},  {"SPEC_INIT", &node_config::special_init_str},
    {"TERM_INIT", &node_config::terminal_init_str},
};

// The value after a keyword at the start of line (compared without regard
// to case over the keyword's length): past the keyword, one separator and
// any further blanks. Null when the line does not begin with the keyword.
// RESULT and INCLUDE are matched with their blank, which is then the
// separator: "RESULT 10 ..." keeps the first digit of its code.
const char* keyword_value(const char* line, const char* word) {
    const size_t length = std::strlen(word);
    if (strncasecmp(line, word, length) != 0) return nullptr;
    const char* value = line + length;
    if (*value && word[length - 1] != ' ') ++value;
    while (*value == ' ') ++value;
    return value;
}

// A decimal number as the C library reads one: blanks, a sign, digits. It
// wraps around in 32 bits instead of overflowing; the caller keeps the
// width of its field (so -27136 in a 16-bit field is 38400).
uint32_t decimal_value(const char*& p) {
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
    return negative ? 0u - value : value;
}

// The next blank-separated field of a RESULT line as a number (0 when the
// line has ended).
uint16_t result_field(const char*& p) {
    const auto value = static_cast<uint16_t>(decimal_value(p));
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
    return value;
}

bool word_is(const char* value, const char* a, const char* b) {
    return strcasecmp(value, a) == 0 || strcasecmp(value, b) == 0;
}

void set_modem_bit(uint32_t bit, bool on) {
    node_cfg.modem_flags = on ? (node_cfg.modem_flags | bit) : (node_cfg.modem_flags & ~bit);
}

void set_flow_control(const char* value) {
    std::string upper = value;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto has = [&upper](const char* word) { return upper.find(word) != std::string::npos; };
    set_modem_bit(MODEM_RTS, has("RTS") || has("RECEIVE") || has("RECV") || has("BOTH"));
    set_modem_bit(MODEM_CTS, has("CTS") || has("TRANSMIT") || has("SEND") || has("BOTH"));
}

// One read of a definition file and the files it includes.
struct modem_read {
    std::vector<std::string> open_files;  // the include chain, upper case
    int files_read = 0;
    bool too_many_reported = false;
    bool too_many_results_reported = false;
    int unknown_lines = 0;
    bool stopped = false;  // too many unknown lines: nothing more is read
};

void read_modem_stream(cnf_stream& in, const char* name, modem_read& read);

void add_result_code(const char* value, const char* file, modem_read& read) {
    const char* p = value;
    const uint16_t code = result_field(p);
    const uint16_t cps = result_field(p);
    const uint16_t rate = result_field(p);
    result_code* entry = nullptr;
    for (result_code* r : node_cfg.results)
        if (r->result_num == code) entry = r;
    if (!entry) {
        if (node_cfg.results.count >= MAX_RESULT_CODES) {
            if (!read.too_many_results_reported) {
                char text[80];
                std::snprintf(text, sizeof text, "ERROR: over %d result codes in %.8s.MDM", MAX_RESULT_CODES, file);
                report_message(text);
                read.too_many_results_reported = true;
            }
            return;
        }
        entry = list_append(node_cfg.results);
        if (!entry) {
            report_error(__LINE__, "allocating memory", value, node_cfg.results.count + 1UL);
            return;
        }
        entry->result_num = code;
    }
    entry->cps = cps;
    entry->rate = rate;
    std::snprintf(entry->description, sizeof entry->description, "%.8s", p);
    trim_text(entry->description);  // as for the strings
}

std::string upper_name(const char* name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

void include_modem_file(const char* name, const char* from, modem_read& read) {
    char text[80];
    if (read.open_files.size() >= size_t(MODEM_INCLUDE_DEPTH)) {
        std::snprintf(text, sizeof text, "ERROR: INCLUDE over %d deep in %.8s.MDM", MODEM_INCLUDE_DEPTH, from);
        report_message(text);
        return;
    }
    for (const std::string& open : read.open_files)
        if (open == upper_name(name)) {
            std::snprintf(text, sizeof text, "ERROR: %.8s.MDM includes itself (in %.8s.MDM)", name, from);
            report_message(text);
            return;
        }
    if (read.files_read >= MODEM_FILES_PER_READ) {
        if (!read.too_many_reported) {
            std::snprintf(text, sizeof text, "ERROR: over %d INCLUDE files (in %.8s.MDM)", MODEM_FILES_PER_READ,
                          from);
            report_message(text);
            read.too_many_reported = true;
        }
        return;
    }
    if (!plain_name(name)) return;
    std::unique_ptr<cnf_stream> in = open_for_reading(modem_file_path(name));
    if (in) read_modem_stream(*in, name, read);
}

void refuse_unknown_line(const char* line, const char* file, modem_read& read) {
    ++read.unknown_lines;
    if (read.unknown_lines >= UNKNOWN_LINES_MAX) read.stopped = true;
    if (read.unknown_lines > UNKNOWN_LINES_SHOWN) return;
    char text[80];
    std::snprintf(text, sizeof text, "ERROR: '%.15s' in %.8s.MDM", line, file);
    report_message(text);
}

// After a read: how many unknown lines were not shown one by one.
void report_unknown_lines(const char* name, const modem_read& read) {
    if (read.unknown_lines <= UNKNOWN_LINES_SHOWN) return;
    char text[80];
    if (read.stopped)
        std::snprintf(text, sizeof text, "ERROR: %.8s.MDM: %d unknown lines, nothing taken from it",
                      upper_name(name).c_str(), read.unknown_lines);
    else
        std::snprintf(text, sizeof text, "ERROR: %d unknown lines in all reading %.8s.MDM", read.unknown_lines,
                      upper_name(name).c_str());
    report_message(text);
}

// What a definition file may change, kept so that a file whose reading was
// stopped leaves nothing of itself behind.
struct modem_settings {
    uint32_t dte_rate = 0;
    uint32_t modem_flags = 0;
    std::vector<std::string> strings;
    std::vector<result_code> results;
};

modem_settings save_modem_settings() {
    modem_settings saved;
    saved.dte_rate = node_cfg.dte_rate;
    saved.modem_flags = node_cfg.modem_flags;
    for (const text_keyword& k : TEXT_KEYWORDS)
        saved.strings.emplace_back(node_cfg.*k.field, sizeof(node_cfg.*k.field));
    for (const result_code* r : node_cfg.results) saved.results.push_back(*r);
    return saved;
}

void restore_modem_settings(const modem_settings& saved) {
    node_cfg.dte_rate = saved.dte_rate;
    node_cfg.modem_flags = saved.modem_flags;
    for (size_t i = 0; i < saved.strings.size(); ++i)
        std::memcpy(node_cfg.*TEXT_KEYWORDS[i].field, saved.strings[i].data(), saved.strings[i].size());
    list_free(node_cfg.results);
    for (const result_code& r : saved.results) {
        result_code* entry = list_append(node_cfg.results);
        if (!entry) {
            report_error(__LINE__, "allocating memory", "Result Code", node_cfg.results.count + 1UL);
            return;
        }
        *entry = r;
    }
}

// One line of a definition file, cleaned (TABs as blanks, trailing and
// leading blanks and control characters removed).
void apply_modem_line(char* raw, const char* file, modem_read& read) {
    for (char* p = raw; *p; ++p)
        if (*p == '\t') *p = ' ';
    trim_text(raw);
    const char* line = raw;
    while (*line && static_cast<unsigned char>(*line) <= ' ') ++line;
    if (!*line || *line == '#') return;

    const char* value;
    if ((value = keyword_value(line, "COM_RATE"))) {
        node_cfg.dte_rate = decimal_value(value);
        return;
    }
    for (const text_keyword& k : TEXT_KEYWORDS)
        if ((value = keyword_value(line, k.word))) {
            // Cut to the field; like the line, it ends in no blank (which an
            // exported file could not give back).
            std::snprintf(node_cfg.*k.field, sizeof(node_cfg.*k.field), "%.63s", value);
            trim_text(node_cfg.*k.field);
            return;
        }
    if ((value = keyword_value(line, "LOCKED_RATE"))) {
        set_modem_bit(MODEM_LOCKED_RATE, !word_is(value, "OFF", "NO"));
    } else if ((value = keyword_value(line, "CALLER_ID"))) {
        set_modem_bit(MODEM_CALLER_ID, word_is(value, "YES", "ON"));
    } else if ((value = keyword_value(line, "DROP_DTR"))) {
        set_modem_bit(MODEM_NO_DTR_DROP, word_is(value, "OFF", "NO"));
    } else if ((value = keyword_value(line, "FLOW_CONTROL"))) {
        set_flow_control(value);
    } else if ((value = keyword_value(line, "RESULT "))) {
        add_result_code(value, file, read);
    } else if ((value = keyword_value(line, "INCLUDE "))) {
        include_modem_file(value, file, read);
    } else {
        refuse_unknown_line(line, file, read);
    }
}

void read_modem_stream(cnf_stream& in, const char* name, modem_read& read) {
    // The name is kept: an INCLUDE value lives in the line buffer below.
    const std::string file = name;
    read.open_files.push_back(upper_name(name));
    ++read.files_read;
    line_reader lines(in);
    char line[MDM_LINE_MAX + 1];
    while (!read.stopped && lines.next(line, MDM_LINE_MAX)) apply_modem_line(line, file.c_str(), read);
    read.open_files.pop_back();
}

void empty_modem_settings() {
    list_free(node_cfg.results);
    for (const text_keyword& k : TEXT_KEYWORDS) std::memset(node_cfg.*k.field, 0, sizeof(node_cfg.*k.field));
}

}  // namespace

// ---- The index and the definition files -----------------------------------------------

void load_modem_types() {
    modem_types.clear();
    const std::string path = ctrl_dir_path() + "MDMS.IXT";
    std::unique_ptr<cnf_stream> in = open_for_reading(path);
    if (!in) {
        report_error(__LINE__, "opening", path.c_str(), DOS_O_RDONLY);
        return;
    }
    line_reader lines(*in);
    char name[IXT_LINE_MAX + 1];
    char file[IXT_LINE_MAX + 1];
    while (lines.next(name, IXT_LINE_MAX) && lines.next(file, IXT_LINE_MAX)) {
        trim_text(name);
        trim_text(file);
        modem_type type{name, {}};
        std::snprintf(type.file, sizeof type.file, "%.8s", file);
        modem_types.push_back(std::move(type));
    }
}

namespace {

// Why the last definition file could not be opened; empty: not found.
std::string open_failure;
// The last read was stopped (too many unknown lines, reported): nothing of
// the file was taken.
bool read_stopped = false;

// What stands where the file was looked for, as the platform layer said it
// ("is a directory", "is a named pipe, not a regular file", ...).
std::string open_failure_text(const char* name) {
    if (dos_last_error() != DOS_ERR_NOT_REGULAR_FILE) return {};
    const std::string& text = dos_last_error_text();
    const size_t is = text.rfind(" is ");
    if (is == std::string::npos) return {};
    return upper_name(name) + ".MDM" + text.substr(is);
}

// Opens the file first, so that a file that cannot be opened changes nothing.
// A file read so far that turns out to be no definition file (too many
// unknown lines) is stopped; what it changed is put back, and false returned.
bool read_top_modem_file(const char* name, bool empty_first) {
    open_failure.clear();
    read_stopped = false;
    if (!plain_name(name)) return false;
    std::unique_ptr<cnf_stream> in = open_for_reading(modem_file_path(name));
    if (!in) {
        open_failure = open_failure_text(name);
        return false;
    }
    const modem_settings before = save_modem_settings();
    if (empty_first) empty_modem_settings();
    modem_read read;
    read_modem_stream(*in, name, read);
    report_unknown_lines(name, read);
    if (!read.stopped) return true;
    restore_modem_settings(before);
    read_stopped = true;
    return false;
}

}  // namespace

bool read_modem_file(const char* name) { return read_top_modem_file(name, false); }

bool import_modem_file(const char* name) { return read_top_modem_file(name, true); }

std::string modem_file_open_failure() {
    if (read_stopped) return {};
    return open_failure.empty() ? "File Not Found" : open_failure;
}

void apply_modem_type(int index) {
    if (index < 0 || index >= int(modem_types.size())) return;
    empty_modem_settings();
    read_modem_file(modem_types[size_t(index)].file);
}

namespace {

// The 24 characters of the C library's date text ("Wed Jun 30 21:49:08 1993").
std::string date_text(time_t t) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm tm {};
    localtime_r(&t, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[tm.tm_wday % 7], months[tm.tm_mon % 12],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 1900 + tm.tm_year);
    return std::string(text, strnlen(text, 24));
}

const char* yes_no_word(bool yes) { return yes ? "YES" : "NO"; }

const char* flow_control_word(uint32_t flags) {
    const bool cts = flags & MODEM_CTS, rts = flags & MODEM_RTS;
    return cts && rts ? "BOTH" : cts ? "TRANSMIT" : rts ? "RECEIVE" : "NONE";
}

std::string field_text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

std::string modem_file_text() {
    const node_config& n = node_cfg;
    std::string out;
    auto line = [&out](const std::string& text) { out += text + "\r\n"; };
    auto setting = [&line](const char* keyword, const std::string& value) { line(keyword + ("\t" + value)); };
    char number[80];
    std::snprintf(number, sizeof number, " Node %u on ", unsigned(n.node_num));
    line("# Exported from " + field_text(main_cfg.bbs_name, sizeof main_cfg.bbs_name) + number +
         date_text(screen_time()));
    line("");
    setting("COM_RATE", std::to_string(long(int32_t(n.dte_rate))));
    setting("INIT_STR", field_text(n.init_str, sizeof n.init_str));
    setting("DIAL_STR", field_text(n.dial_str, sizeof n.dial_str));
    setting("HANGUP_STR", field_text(n.hangup_str, sizeof n.hangup_str));
    setting("ANSWER_STR", field_text(n.answer_str, sizeof n.answer_str));
    setting("OFFHOOK_STR", field_text(n.offhook_str, sizeof n.offhook_str));
    setting("SPEC_INIT", field_text(n.special_init_str, sizeof n.special_init_str));
    setting("TERM_INIT", field_text(n.terminal_init_str, sizeof n.terminal_init_str));
    setting("LOCKED_RATE", yes_no_word(n.modem_flags & MODEM_LOCKED_RATE));
    setting("CALLER_ID", yes_no_word(n.modem_flags & MODEM_CALLER_ID));
    setting("DROP_DTR", yes_no_word(!(n.modem_flags & MODEM_NO_DTR_DROP)));
    setting("FLOW_CONTROL", flow_control_word(n.modem_flags));
    for (const result_code* r : n.results) {
        // Signed 16-bit numbers, as the reader takes them back.
        std::snprintf(number, sizeof number, "RESULT\t\t%d\t%d\t%d\t", int(int16_t(r->result_num)),
                      int(int16_t(r->cps)), int(int16_t(r->rate)));
        line(number + field_text(r->description, sizeof r->description));
    }
    return out;
}

}  // namespace

bool export_modem_file(const char* name) {
    if (!plain_name(name)) return false;
    const std::string path = modem_file_path(name);
    const std::string text = modem_file_text();
    // Through the suite's writer: a file that was there is replaced only once
    // the new one is complete on the disk, and stays as NAME.MDB.
    if (!dos_replace_file(path, text.data(), text.size(), modem_backup_path(name), 0)) {
        report_error(__LINE__, "writing", path.c_str(), CNF_WRITE_ACCESS);
        return false;
    }
    return true;
}

// ---- "Modem Configuration" ---------------------------------------------------------------

namespace {

int modem_menu_cur = 0;

struct port_type {
    const char* name;
    uint16_t code;  // com_base of an Int 14h driver; 0 for the UART
    const char* shown;
};

const port_type PORT_TYPES[] = {
    {"UART", 0, nullptr},
    {"FOSSIL Int 14h", COM_TYPE_FOSSIL, "FOSSIL"},
    {"PC BIOS Int 14h", COM_TYPE_PC_BIOS, "PC BIOS"},
    {"PS/2 BIOS Int 14h", COM_TYPE_PS2_BIOS, "PS/2 BIOS"},
    {"DigiBoard Int 14h", COM_TYPE_DIGIBOARD, "DigiBoard"},
};
constexpr int PORT_TYPE_COUNT = int(sizeof PORT_TYPES / sizeof PORT_TYPES[0]);

// The standard IRQ and address of COM1 to COM4.
struct uart_default {
    uint16_t irq;
    uint16_t base;
};
const uart_default UART_DEFAULTS[4] = {{4, 0x3F8}, {3, 0x2F8}, {4, 0x3E8}, {3, 0x2E8}};

const uint32_t DTE_RATES[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int DTE_RATE_COUNT = int(sizeof DTE_RATES / sizeof DTE_RATES[0]);

bool int14_driver() { return node_cfg.com_base >= 1 && node_cfg.com_base <= 255; }

// A UART needs an address (256 and up) and an IRQ line of 2 to 15.
void make_uart_settings_usable() {
    if (node_cfg.com_base < 256) node_cfg.com_base = 256;
    if (node_cfg.com_irq < 2 || node_cfg.com_irq > 15) node_cfg.com_irq = 5;
}

std::string com_type_text() {
    for (const port_type& type : PORT_TYPES)
        if (type.code && type.code == node_cfg.com_base) return type.shown;
    return format_text("%Xh", unsigned(node_cfg.com_base));
}

std::string plural(unsigned n, const char* unit) { return format_text("%u %s%c", n, unit, n >= 2 ? 's' : ' '); }

void edit_com_port() {
    uint64_t typed;
    if (!number_input("COM Port (0=Disabled)", field_input_of("NODE.CNF com_port").digits, node_cfg.com_port, &typed)) return;
    node_cfg.com_port = static_cast<uint8_t>(typed);
    if (node_cfg.com_port) choose_port_type();
}

void edit_com_irq() {
    uint64_t typed;
    if (number_input(int14_driver() ? "Channel" : "UART IRQ Line", field_input_of("NODE.CNF com_irq").digits, node_cfg.com_irq, &typed))
        node_cfg.com_irq = static_cast<uint16_t>(typed);
}

void edit_com_type() {
    if (choose_port_type() != 0 || node_cfg.com_base < 256) return;
    char text[8];
    std::snprintf(text, sizeof text, "%X", unsigned(node_cfg.com_base));
    set_help("BCONNODE", 47);
    if (input_field(field_mode(), 0, 0, "UART I/O Address in Hex", text, 4, FIELD_EDIT | FIELD_UPPER) >= 0)
        node_cfg.com_base = static_cast<uint16_t>(hex_value(text));
}

void choose_dte_rate() {
    static const char* const names[] = {"300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    int first = 0;
    for (int i = 0; i < DTE_RATE_COUNT; ++i)
        if (DTE_RATES[i] == node_cfg.dte_rate) first = i;
    const int choice = choose_from("UART (DTE) Rate", names, DTE_RATE_COUNT, first);
    if (choice < 0) return;
    node_cfg.dte_rate = DTE_RATES[choice];
    changes = 1;
}

std::string flow_control_text() {
    const bool cts = node_cfg.modem_flags & MODEM_CTS, rts = node_cfg.modem_flags & MODEM_RTS;
    return cts && rts ? "CTS/RTS" : cts ? "CTS" : rts ? "RTS" : "None";
}

void choose_flow_control() {
    static const char* const choices[] = {"Both", "CTS Only", "RTS Only", "None"};
    static const uint32_t bits[] = {MODEM_CTS | MODEM_RTS, MODEM_CTS, MODEM_RTS, 0};
    const int choice = choose_from("Hardware Flow Control (CTS/RTS)", choices, 4, 0);
    if (choice < 0) return;
    set_bit(node_cfg.modem_flags, MODEM_CTS, bits[choice] & MODEM_CTS);
    set_bit(node_cfg.modem_flags, MODEM_RTS, bits[choice] & MODEM_RTS);
}

void edit_answer_rings() {
    uint64_t typed;
    if (!number_input("Number of Rings to Answer After", field_input_of("NODE.CNF answer_rings").digits, node_cfg.answer_rings, &typed)) return;
    node_cfg.answer_rings = static_cast<uint8_t>(typed ? typed : 1);
}

void edit_answer_delay() {
    uint64_t typed;
    if (number_input("Answer Delay (in seconds)", field_input_of("NODE.CNF answer_delay").digits, node_cfg.answer_delay, &typed))
        node_cfg.answer_delay = static_cast<uint16_t>(typed);
}

// ---- Result codes ----------------------------------------------------------------------

// The inputs of "Result Code" open at row 15.
constexpr int RESULT_FIELD_MODE = UI_SAVE_UNDER | UI_CENTER_X;

void edit_result_number(const char* prompt, const char* format, uint16_t& field, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, format, unsigned(field));
    changes_guard guard;
    // A value wider than the field shows cut and, left as it is, stays whole.
    if (input_field(RESULT_FIELD_MODE, 0, 15, prompt, text, digits, FIELD_EDIT | FIELD_DIGITS) < 0) return;
    const uint64_t typed = leading_number(text);
    if (!number_fits(typed, UINT16_MAX)) return;
    guard.keep();
    field = static_cast<uint16_t>(typed);
}

// Ins at index at: a copy of the entry that was there (zero-filled in an
// empty list).
int insert_result_code(int at) {
    result_code* code = insert_record(node_cfg.results, at, "BCONNODE", "Result Code");
    if (!code) return -1;
    if (size_t(at) + 1 < node_cfg.results.count) *code = *node_cfg.results[size_t(at) + 1];
    changes = 1;
    return at;
}

}  // namespace

int choose_port_type() {
    const char* names[PORT_TYPE_COUNT];
    for (int i = 0; i < PORT_TYPE_COUNT; ++i) names[i] = PORT_TYPES[i].name;
    set_help("BCONNODE", 44);
    const int choice = choose_from("COM Port Type", names, PORT_TYPE_COUNT, 0);
    if (choice < 0) return 0;
    changes = 1;
    node_config& n = node_cfg;
    if (PORT_TYPES[choice].code) {
        // The driver's channel: COM1 is channel 0 (a disabled port too).
        n.com_irq = static_cast<uint16_t>(n.com_port ? n.com_port - 1 : 0);
        n.com_base = PORT_TYPES[choice].code;
        return 0;
    }
    if (n.com_port >= 1 && n.com_port <= 4) {
        set_help("BCONNODE", 45);
        if (ask_yes_no("Use Default UART IRQ and I/O Address", 0) == 0) {
            n.com_irq = UART_DEFAULTS[n.com_port - 1].irq;
            n.com_base = UART_DEFAULTS[n.com_port - 1].base;
            return 1;
        }
    }
    // A UART was chosen, so a driver code must not stay in com_base.
    make_uart_settings_usable();
    return 0;
}

void edit_result_code(int index) {
    result_code& code = *node_cfg.results[size_t(index)];
    run_menu({.title = "Result Code",
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y,
              .width = 35,
              .label_width = 22,
              .key = help("BCONNODE", 49),
              .field_mode = CENTERED_SAVED},
             {
                 {"Numeric Code", [&code] { return format_text("%u", unsigned(code.result_num)); },
                  [&code] { edit_result_number("Numeric Result Code", "%.3u", code.result_num,
                                                    field_input_of("NODE.CNF results/result_num").digits); },
                  help("BCONNODE", 50), {}, {}},
                 {"Modem Connect Rate", [&code] { return format_text("%ubps", unsigned(code.rate)); },
                  [&code] { edit_result_number("Connection (DCE) Rate", "%u", code.rate,
                                                    field_input_of("NODE.CNF results/rate").digits); }, help("BCONNODE", 51),
                  {}, {}},
                 {"Modem Average CPS", [&code] { return format_text("%ucps", unsigned(code.cps)); },
                  [&code] { edit_result_number("Average File Transfer CPS", "%u", code.cps,
                                                    field_input_of("NODE.CNF results/cps").digits); },
                  help("BCONNODE", 52), {}, {}},
                 {"Description", [&code] { return std::string(code.description); },
                  [&code] {
                      input_field(RESULT_FIELD_MODE, 0, 15, "Modem Description", code.description, 8, FIELD_EDIT);
                  },
                  help("BCONNODE", 53), {}, {}},
             });
}

void edit_result_codes() {
    int cur = 0, bar = 0;
    list_editor codes{.title = "Modem Result Codes",
                      .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN,
                      .width = 34,
                      .cur = &cur,
                      .bar = &bar,
                      .key = help("BCONNODE", 48),
                      .limit = MAX_RESULT_CODES,
                      .delete_from = 2};
    codes.count = [] { return int(node_cfg.results.count); };
    codes.line = [](int i) {
        const result_code& r = *node_cfg.results[size_t(i)];
        return format_text("%3u %5ubps %4ucps %s", unsigned(r.result_num), unsigned(r.rate), unsigned(r.cps),
                           r.description);
    };
    codes.remove = [](int i) {
        list_remove(node_cfg.results, size_t(i));
        changes = 1;
    };
    codes.insert = insert_result_code;
    codes.edit = edit_result_code;
    run_list(codes);
}

void edit_modem_toggles() {
    int cur = 0;
    uint32_t& flags = node_cfg.modem_flags;
    run_menu({.title = "Modem Toggle Options", .mode = UI_SAVE_UNDER | UI_STAY_OPEN, .cur = &cur,
              .key = help("BCONNODE", 54),
              .field_mode = CENTERED_SAVED},
             {
                 yes_no("Caller Identification", flags, MODEM_CALLER_ID, help("BCONNODE", 55),
                        {.question = "Caller ID", .first = 1}),
                 yes_no("Dumb Modem Connection", flags, MODEM_DUMB, help("BCONNODE", 56),
                        {.question = "Dumb Modem", .first = 1}),
                 yes_no("Drop DTR to Hang Up", flags, MODEM_NO_DTR_DROP, help("BCONNODE", 57), {.inverted = true}),
             });
}

void edit_modem_strings() {
    int cur = 0;
    node_config& n = node_cfg;
    run_menu({.title = "Modem Control Strings",
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y,
              .width = 60,
              .cur = &cur,
              .key = help("BCONNODE", 58),
              .field_mode = CENTERED_SAVED},
             {
                 text("Initialization String", n.init_str, help("BCONNODE", 59),
                      {.prompt = "Initialization", .kmode = UPPER_TEXT, .shown = 40, .max = 50}),
                 text("Special Init String", n.special_init_str, help("BCONNODE", 60),
                      {.prompt = "Special Init", .kmode = UPPER_TEXT, .shown = 40, .max = 50}),
                 text("Terminal Init String", n.terminal_init_str, help("BCONNODE", 61),
                      {.prompt = "Terminal Init", .kmode = UPPER_TEXT, .shown = 40, .max = 50}),
                 text("Dial String", n.dial_str, help("BCONNODE", 62),
                      {.kmode = UPPER_TEXT, .shown = 40, .max = 40}),
                 text("Off Hook String", n.offhook_str, help("BCONNODE", 63),
                      {.kmode = UPPER_TEXT, .shown = 40, .max = 40}),
                 text("Answer String", n.answer_str, help("BCONNODE", 64),
                      {.kmode = UPPER_TEXT, .shown = 40, .max = 40}),
                 text("Hang Up String", n.hangup_str, help("BCONNODE", 65),
                      {.kmode = UPPER_TEXT, .shown = 40, .max = 40}),
             });
}

void auto_configure_modem() {
    int cur = 0, bar = 0;
    for (;;) {
        const int count = int(modem_types.size()) < LIST_MENU_MAX_ITEMS - 1 ? int(modem_types.size())
                                                                            : LIST_MENU_MAX_ITEMS - 1;
        for (int i = 0; i < count; ++i) set_line(i, "%s", modem_types[size_t(i)].name.c_str());
        end_list(count);
        set_help("BCONNODE", 66);
        const int choice = list_menu(UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN, 0, 0, 0, &cur, &bar,
                                     "Modem Type", opt_list);
        if (choice == -1) return;
        if (choice < 0 || choice >= count) continue;
        window_level_scope level(window_level_above());
        set_help("BCONNODE", 67);
        if (ask_yes_no("Continue with Modem Auto-Configuration", 1) != 0) continue;
        apply_modem_type(choice);
        changes = 1;
        std::string text = "Modem configured as " + modem_types[size_t(choice)].name;
        show_message(text.substr(0, OPT_LIST_TEXT_SIZE - 1).c_str());
    }
}

void import_modem_configuration() {
    changes_guard guard;
    char name[9] = "";
    set_help("BCONNODE", 68);
    if (input_field(CENTERED_SAVED, 0, 0, "MDM Filename", name, 8, FIELD_UPPER) < 1) return;
    if (!import_modem_file(name)) {
        const std::string why = modem_file_open_failure();
        if (!why.empty()) show_message(why.substr(0, OPT_LIST_TEXT_SIZE - 1).c_str());
        return;
    }
    guard.keep();
    changes = 1;
    show_message("Imported");
}

void export_modem_configuration() {
    changes_guard guard;  // an export changes nothing of the node
    char name[9] = "";
    set_help("BCONNODE", 69);
    if (input_field(CENTERED_SAVED, 0, 0, "MDM Filename", name, 8, FIELD_UPPER) < 1) return;
    if (plain_name(name) && file_exists(modem_file_path(name))) {
        set_help("BCONNODE", 79);
        if (ask_yes_no("Replace Existing File", 1) != 0) return;
    }
    show_message(export_modem_file(name) ? "Exported" : "Error Exporting");
}

void edit_modem() {
    node_config& n = node_cfg;
    run_menu({.title = "Modem Configuration",
              .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_CENTER_Y | UI_RIGHT_ALIGN,
              .left = 2,
              .width = 44,
              .cur = &modem_menu_cur,
              .key = help("BCONNODE", 40),
              .field_mode = CENTERED_SAVED},
             {
                 {"COM Port", [] { return node_cfg.com_port ? format_text("%u", node_cfg.com_port) : "Disabled"; },
                  edit_com_port, help("BCONNODE", 41), {}, {}},
                 {"", {}, edit_com_irq, help("BCONNODE", 42), {},
                  [] {
                      return format_text("%-27.27s%u", int14_driver() ? "COM Channel" : "UART IRQ Line",
                                         unsigned(node_cfg.com_irq));
                  }},
                 {"", {}, edit_com_type, help("BCONNODE", 43), {},
                  [] {
                      return format_text("%-27.27s%s", node_cfg.com_base > 255 ? "UART I/O Address" : "COM Type",
                                         com_type_text().c_str());
                  }},
                 {"DTE Rate", [] { return format_text("%lu", static_cast<unsigned long>(node_cfg.dte_rate)); },
                  choose_dte_rate, help("BCONNODE", 46), {}, {}},
                 yes_no("Fixed DTE Rate", n.modem_flags, MODEM_LOCKED_RATE, help("BCONNODE", 70),
                        {.question = "Use Fixed DTE Rate", .first = 1}),
                 {"Hardware Flow Control", flow_control_text, choose_flow_control, help("BCONNODE", 71), {}, {}},
                 {"Answer After", [] { return plural(node_cfg.answer_rings, "ring"); }, edit_answer_rings,
                  help("BCONNODE", 72), {}, {}},
                 {"Answer Delay", [] { return plural(node_cfg.answer_delay, "second"); }, edit_answer_delay,
                  help("BCONNODE", 73), {}, {}},
                 number("Reinitialization Timer", n.reinit_minutes, help("BCONNODE", 74),
                        {.prompt = "Minutes Between Reinitialization (0=Disabled)", .field = "NODE.CNF reinit_minutes",
                         .zero_text = "Disabled"}),
                 submenu("Result Codes...", edit_result_codes),
                 submenu("Toggle Options...", edit_modem_toggles),
                 submenu("Control Strings...", edit_modem_strings),
                 submenu("Auto-Configuration...", auto_configure_modem),
                 submenu("Import Configuration...", import_modem_configuration),
                 submenu("Export Configuration...", export_modem_configuration),
             });
}
