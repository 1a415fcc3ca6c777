// SPDX-License-Identifier: MIT
// The default configuration of a new BBS.
#include "cnf/defaults.h"

#include <algorithm>

#include "cnf/chat_cnf.h"
#include "cnf/cnf_globals.h"
#include "cnf/file_cnf.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "cnf/node_cnf.h"
#include "cnf/xtrn_cnf.h"

namespace {

const char* const CTRL_DIR = "..\\CTRL\\";
const char* const NODE1_DIR = "..\\NODE1\\";
const char* const DATA_DIR = "..\\DATA\\";
const char* const EXEC_DIR = "..\\EXEC\\";
const char* const TEXT_DIR = "..\\TEXT\\";

// Takes the smaller of value and limit before narrowing. The cast cannot cut the value short as
// long as limit fits in 16 bits. For example, clamp16(300, 999) gives 300 and clamp16(1200, 999)
// gives 999.
uint16_t clamp16(unsigned value, unsigned limit) {
    return static_cast<uint16_t>(std::min(value, limit));
}

// Limits grow with the level: a new user (10) gets an hour a day, a
// validated user (50) two and a half hours, the sysop levels (90 and up)
// the most the BBS allows.
level_limits level_defaults(unsigned n) {
    // Levels 90 and up take the caps outright; lower levels grow linearly with n. Level 10 gets 60
    // minutes a day, 40 a call, 3 calls, 102400 free credits, 140 lines, and 15 posts and e-mails
    // a day. Level 50 gets 180 minutes a day, 120 a call, 7 calls and 512000 credits.
    level_limits l{};
    l.time_per_day = clamp16(n >= 90 ? MAX_LEVEL_MINUTES : 30 + 3 * n, MAX_LEVEL_MINUTES);
    l.time_per_call = clamp16(n >= 90 ? MAX_LEVEL_MINUTES : 20 + 2 * n, MAX_LEVEL_MINUTES);
    l.calls_per_day = clamp16(n >= 90 ? 999 : 2 + n / 10, 999);
    // n / 10 is integer division, so levels 50 to 59 all get 5 * 102400 = 512000 credits.
    l.free_credits_per_day = (n / 10) * 102400u;  // 100k more for every ten levels
    l.lines_per_msg = clamp16(n >= 90 ? MAX_LEVEL_MINUTES : 100 + 4 * n, MAX_LEVEL_MINUTES);
    l.posts_per_day = clamp16(n >= 90 ? 999 : 5 + n, 999);
    l.email_per_day = clamp16(n >= 90 ? 999 : 5 + n, 999);
    return l;
}

// Appends one modem result code to node_cfg.results. It must run after default_node_cfg has reset
// node_cfg, or the code lands in the previous image's list.
void add_result(uint16_t num, uint16_t rate, uint16_t cps, const char* description) {
    result_code* r = list_append(node_cfg.results);
    r->result_num = num;
    r->rate = rate;
    r->cps = cps;
    set_field(r->description, description);
}

// Appends a transfer protocol to file_cfg.protocols. An empty batch command leaves the protocol
// without that batch mode, as Xmodem is below.
void add_protocol(char mnemonic, const char* name, const char* ul, const char* dl,
                  const char* batch_ul, const char* batch_dl, uint32_t flags) {
    xfer_protocol* p = list_append(file_cfg.protocols);
    p->mnemonic = mnemonic;
    set_field(p->name, name);
    set_field(p->upload_cmd, ul);
    set_field(p->download_cmd, dl);
    set_field(p->batch_upload_cmd, batch_ul);
    set_field(p->batch_download_cmd, batch_dl);
    p->flags = flags;
}

void add_file_type(counted_list<file_type>& list, const char* ext, const char* cmd) {
    file_type* t = list_append(list);
    set_field(t->ext, ext);
    set_field(t->cmd, cmd);
}

void add_action(uint16_t set, const char* cmd, const char* output) {
    chat_action* a = list_append(chat_cfg.chat_actions);
    a->action_set = set;
    set_field(a->cmd, cmd);
    set_field(a->output, output);
}

}  // namespace

void default_main_cfg() {
    // The old image is freed before it is overwritten, because the assignment would otherwise drop
    // the pointers of its lists. The value-initialised image leaves every field not set below at
    // zero.
    free_main_cfg();
    main_cfg = main_config{};
    main_config& m = main_cfg;
    set_field(m.bbs_name, "New Brindlemar BBS");
    set_field(m.qwk_id, "NEWBBS");
    set_field(m.location, "Anytown");
    set_field(m.phone_format, "###-###-####");
    set_field(m.sysop_name, "Sysop");
    // Appends the first and only node directory, NODE1, to match default_node_cfg's node 1.
    set_field(list_append(m.node_dirs)->path, NODE1_DIR);
    set_field(m.data_dir, DATA_DIR);
    set_field(m.exec_dir, EXEC_DIR);
    m.time_zone = 0;  // Universal Time until the sysop sets the local zone
    m.sys_toggles = SYS_USER_PASSWORD_CHANGE | SYS_ECHO_LOCAL_PASSWORDS | SYS_LOCAL_SYSOP |
                    SYS_EMAIL_QUOTING | SYS_TIME_BANKING | SYS_QUICK_VALIDATION_KEYS;
    m.last_node = 4;
    m.first_auto_node = 1;
    m.new_questions = NQ_ALLOW_ALIAS | NQ_ASK_LOCATION | NQ_ASK_PHONE | NQ_ASK_HANDLE |
                      NQ_ASK_GENDER | NQ_ASK_BIRTHDAY | NQ_ASK_COMPUTER | NQ_ASK_REAL_NAME |
                      NQ_ASK_SHELL | NQ_ASK_EDITOR;
    m.pwd_days = 0;
    m.keep_deleted_days = 30;
    m.expire_warn_days = 30;
    m.inactive_days = 0;
    m.default_status_line = 0;
    set_field(m.sysop_chat_req, "LEVEL 10");
    m.minutes_per_100k = 10;
    m.max_minutes = 0;
    m.credits_per_dollar = 100000;
    m.new_level = 10;
    m.new_credits = 0;
    m.new_minutes = 0;
    m.new_expire_days = 0;
    m.new_shell = 0;
    m.new_toggles = UT_PAUSE | UT_SPIN | UT_AUTO_FILE_SCAN | UT_CLEAR_SCREEN | UT_ASK_NEW_SCAN |
                    UT_ASK_OWN_SCAN;
    m.expired_level = 10;
    // Sets past index 9 also get 99. For example, k = 0 gives 10, k = 8 gives 90 and k = 9 gives
    // 99.
    for (unsigned k = 0; k < QUICK_VALID_SETS; ++k) {
        // Set 0 is level 10 ... set 8 level 90, set 9 the highest level.
        m.quick_valid[k].level = static_cast<uint8_t>(k < 9 ? 10 * (k + 1) : 99);
    }
    // Each of the SECURITY_LEVELS entries is filled, including level 0, which gets 30 minutes a
    // day and 2 calls.
    for (unsigned n = 0; n < SECURITY_LEVELS; ++n)
        m.levels[n] = level_defaults(n);
    // new_shell = 0 refers to this first shell, so the list must not be left empty.
    shell_entry* shell = list_append(m.shells);
    set_field(shell->name, "Default");
    set_field(shell->code, "DEFAULT");
}

void default_node_cfg() {
    free_node_cfg();
    node_cfg = node_config{};
    node_config& n = node_cfg;
    n.node_num = 1;
    set_field(n.node_name, "Node 1");
    set_field(n.logon_prompt, "Login: ");
    n.node_toggles = NODE_WFC_STATUS | NODE_DOS_IDLE;
    n.swap_flags = SWAP_XMS | SWAP_EMS | SWAP_EXTENDED;
    n.validation_user = 1;
    set_field(n.ctrl_dir, CTRL_DIR);
    set_field(n.text_dir, TEXT_DIR);
    set_field(n.temp_dir, "TEMP\\");
    set_field(n.hangup_str, "~~~+++~~~ATH0|");
    n.com_port = 1;
    n.com_irq = 4;
    n.com_base = 0x3F8;
    n.dte_rate = 38400;
    n.modem_flags = MODEM_CTS | MODEM_RTS | MODEM_LOCKED_RATE;
    set_field(n.init_str, "AT&FE0V0X4S0=0|");
    set_field(n.terminal_init_str, "ATE1V1|");
    set_field(n.dial_str, "ATDT");
    set_field(n.offhook_str, "ATH1|");
    set_field(n.answer_str, "ATA|");
    n.reinit_minutes = 60;
    n.answer_delay = 0;
    n.answer_rings = 1;
    // Maps each modem result number to a connect rate and cps. Several numbers can share a rate:
    // 12 and 13 both give 9600, and 14 and 16 both give 19200.
    add_result(1, 300, 25, "300");
    add_result(5, 1200, 110, "1200");
    add_result(10, 2400, 230, "2400");
    add_result(11, 4800, 460, "4800");
    add_result(12, 9600, 950, "9600");
    add_result(13, 9600, 950, "9600");
    add_result(14, 19200, 1900, "19200");
    add_result(16, 19200, 1900, "19200");
    add_result(17, 38400, 3600, "38400");
    add_result(18, 57600, 5000, "57600");
}

void default_msgs_cfg() {
    free_msgs_cfg();
    msgs_cfg = msgs_config{};
    msgs_config& m = msgs_cfg;
    m.max_qwk_msgs = 1000;
    m.mail_max_crcs = 0;
    m.mail_max_age = 0;
    msg_group* group = list_append(m.groups);
    set_field(group->long_name, "Main");
    set_field(group->short_name, "Main");
    subboard* sub = list_append(m.subs);
    // Index 0 names the group appended just above. The same pattern ties dir->lib, the door
    // section and the chat channel's guru and action set to the first record of their lists.
    sub->group = 0;
    set_field(sub->long_name, "General Discussion");
    set_field(sub->short_name, "General");
    set_field(sub->qwk_name, "General");
    set_field(sub->code, "GENERAL");
    sub->flags = SUB_STATUS_PENDING | SUB_FAST_ALLOC | SUB_DEFAULT_SCAN | SUB_QUOTING |
                 SUB_TO_USER_PROMPT;
    sub->max_msgs = 500;
    sub->ptr_index = 0;
    set_field(m.qwk_default_tagline, "A new Brindlemar BBS");
}

void default_file_cfg() {
    free_file_cfg();
    file_cfg = file_config{};
    file_config& f = file_cfg;
    f.min_free_disk_k = 1000;
    f.max_batch_uploads = 50;
    f.max_batch_downloads = 50;
    f.max_user_xfer_dests = 5;
    f.credit_on_upload_pct = 100;
    f.credit_on_download_pct = 100;
    f.leech_pct = 0;
    f.leech_secs = 60;
    add_file_type(f.extractables, "ZIP", "%!unzip -o %f %g");
    add_file_type(f.compressables, "ZIP", "%!zip -j %f %s");
    add_file_type(f.viewables, "ZIP", "%!unzip -v %f");
    add_protocol('X', "Xmodem", "%!xfer port %p rx %f", "%!xfer port %p sx %f", "", "", 0);
    add_protocol('Y', "Ymodem", "%!xfer port %p rb %f", "%!xfer port %p sb %f",
                 "%!xfer port %p rb", "%!xfer port %p sb @%f", 0);
    add_protocol('Z', "Zmodem", "%!xfer port %p rz %f", "%!xfer port %p sz %f",
                 "%!xfer port %p rz", "%!xfer port %p sz @%f", PROT_DSZLOG);
    file_lib* lib = list_append(f.libs);
    set_field(lib->long_name, "Main");
    set_field(lib->short_name, "Main");
    file_dir* dir = list_append(f.dirs);
    dir->lib = 0;
    set_field(dir->long_name, "Uploads");
    set_field(dir->short_name, "Uploads");
    set_field(dir->code, "UPLOADS");
    // The temporary string lives until the end of the full expression, so c_str() stays valid
    // while set_field copies it. The result is "..\DATA\DIRS\UPLOADS\".
    set_field(dir->xfer_path, (std::string(DATA_DIR) + "DIRS\\UPLOADS\\").c_str());
    dir->max_files = 1000;
    dir->flags = DIR_CHECK_EXISTS | DIR_DUP_SEARCH | DIR_CREDIT_UPLOADS | DIR_CREDIT_DOWNLOADS |
                 DIR_IMPORT_DIZ;
    text_section* text = list_append(f.text_sections);
    set_field(text->name, "General Text Files");
    set_field(text->code, "GENERAL");
}

// Read only by default_xtrn_cfg; it must be set before that call to take effect.
bool default_sample_doors = false;

namespace {

void add_sample_door(const char* name, const char* code, const char* cmd, const char* start_dir) {
    xtrn_program* p = list_append(xtrn_cfg.programs);
    p->section = 0;
    set_field(p->name, name);
    set_field(p->code, code);
    set_field(p->cmd, cmd);
    set_field(p->start_dir, start_dir);
    // Plain programs on standard input and output, any number of nodes at once.
    p->flags = XTRN_MULTIUSER | XTRN_INTERCEPT_IO;
}

}  // namespace

void default_xtrn_cfg() {
    free_xtrn_cfg();
    xtrn_section* section = list_append(xtrn_cfg.sections);
    set_field(section->name, "Main");
    set_field(section->code, "MAIN");
    // The sample doors go into section 0, the "Main" section appended above.
    if (default_sample_doors) {
        add_sample_door("Hello, Caller", "HELLO", "./hello", "..\\XTRN\\HELLO");
        add_sample_door("Guess the Number", "GUESS", "./guess", "..\\XTRN\\GUESS");
    }
}

void default_chat_cfg() {
    free_chat_cfg();
    chat_guru* guru = list_append(chat_cfg.gurus);
    set_field(guru->name, "The Guru");
    set_field(guru->code, "GURU");
    // The action set is appended before the actions, which all name it by index 0.
    set_field(list_append(chat_cfg.action_sets)->name, "Default");
    add_action(0, "WAVE", "%s waves to %s.");
    add_action(0, "SMILE", "%s smiles at %s.");
    add_action(0, "BOW", "%s bows to %s.");
    chat_channel* channel = list_append(chat_cfg.channels);
    channel->action_set = 0;
    set_field(channel->name, "Open Chat");
    set_field(channel->code, "OPEN");
    channel->guru = 0;
    channel->flags = CHAN_PASSWORD;
}

namespace {

// An existing directory counts as success: dos_find_first returning 0 short-circuits the mkdir.
// Otherwise the directory is created. On failure *error names the path and the system's last error
// text.
bool make_tree_dir(const std::string& dir, std::string* error) {
    dos_find found;
    if (dos_find_first(dir, DOS_A_SUBDIR, &found) == 0 || dos_mkdir(dir) == 0)
        return true;
    *error = "cannot create " + dir + ": " + dos_last_error_text();
    return false;
}

// Fills all six images, then writes them from the current directory, which make_default_bbs has
// set to CTRL. Writing stops at the first failure, and files already written stay on disk.
bool write_all(std::string* error) {
    default_main_cfg();
    default_node_cfg();
    default_msgs_cfg();
    default_file_cfg();
    default_xtrn_cfg();
    default_chat_cfg();
    struct step {
        const char* file;
        bool (*write)();
    } steps[] = {
        {"MAIN.CNF", write_main_cnf}, {"MSGS.CNF", write_msgs_cnf}, {"FILE.CNF", write_file_cnf},
        {"XTRN.CNF", write_xtrn_cnf}, {"CHAT.CNF", write_chat_cnf},
    };
    for (const step& s : steps) {
        if (!s.write()) {
            *error = std::string("cannot write ") + s.file;
            return false;
        }
    }
    if (!write_node_cnf_to(NODE1_DIR)) {
        *error = "cannot write NODE.CNF";
        return false;
    }
    // The empty dir puts MDMS.IXT and the .MDM files in the current directory, CTRL.
    return write_default_modem_files("", error);
}

}  // namespace

bool make_default_bbs(const std::string& target_dir, std::string* error) {
    // With a null error, messages go to scratch, so the code below can always assign *error.
    std::string scratch;
    if (!error)
        error = &scratch;
    std::string target = target_dir;
    // Adds a backslash unless the path already ends in a separator or a drive colon. For example,
    // "BBS" becomes "BBS\", while "C:" stays as is. An empty target builds the tree in the current
    // directory and creates no root.
    if (!target.empty() && target.back() != '\\' && target.back() != '/' && target.back() != ':')
        target += '\\';
    // The trailing separator is dropped for the directory call, so "BBS\" makes "BBS".
    if (!target.empty() && !make_tree_dir(target.substr(0, target.size() - 1), error))
        return false;
    // NODE1 comes before NODE1\TEMP so the parent exists when the child is made.
    for (const char* sub : {"CTRL", "NODE1", "NODE1\\TEMP", "EXEC", "TEXT"})
        if (!make_tree_dir(target + sub, error))
            return false;

    // The files name each other relative to the first-level directories, so
    // they are written from CTRL.
    std::string previous_dir;
    // Nothing has changed yet, so the early returns up to the chdir need no cleanup.
    if (!dos_getcwd(&previous_dir)) {
        *error = "cannot tell the current directory: " + dos_last_error_text();
        return false;
    }
    if (dos_chdir(target + "CTRL") != 0) {
        *error = "cannot change to " + target + "CTRL: " + dos_last_error_text();
        return false;
    }
    // The CTRL path is pointed at "." so the writers put the files in the current directory, CTRL.
    // It and the two skip flags are saved here and restored after writing, whatever the result.
    const std::string saved_ctrl_dir = ctrl_dir_path();
    set_ctrl_dir(".");
    const bool saved_skip = skip_dir_checks;
    const bool saved_status = skip_status_update;
    skip_dir_checks = false;
    skip_status_update = false;

    // The result is kept rather than returned, so that the cleanup below always runs.
    bool ok = write_all(error);

    // Frees every image, including after a failed write, so the defaults do not stay in the
    // globals.
    free_main_cfg();
    free_msgs_cfg();
    free_file_cfg();
    free_xtrn_cfg();
    free_chat_cfg();
    free_node_cfg();
    set_ctrl_dir(saved_ctrl_dir);
    skip_dir_checks = saved_skip;
    skip_status_update = saved_status;
    // dos_chdir is always attempted because it is the left operand. Its failure is reported only
    // when everything before succeeded, so the first error is what *error holds.
    if (dos_chdir(previous_dir) != 0 && ok) {
        *error = "cannot return to " + previous_dir + ": " + dos_last_error_text();
        ok = false;
    }
    return ok;
}
