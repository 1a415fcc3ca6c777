// SPDX-License-Identifier: MIT
// "Message Areas": the message groups, each group's menu and sub-boards, each
// sub-board's settings, toggles and network options, the deletion of a
// sub-board's message base and the clearing of its slot in the users'
// pointer files. "Message Options": the system-wide message settings.
// Reports as module "BCONMSG" (help keys and error boxes; texts in
// bcon/help/bconmsg.hlp).
#include "bcon/message_areas.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "bcon/kit/kit.h"
#include "bcon/kit/list_editor.h"
#include "bcon/kit/menu_table.h"
#include "bcon/kit/requirement.h"
#include "bcon/msg_refs.h"
#include "cnf/cnf_io.h"
#include "cnf/main_cnf.h"
#include "dosfs/dosfs.h"
#include "uifc/error_box.h"
#include "uifc/input_field.h"

// Edits the message area configuration in msgs_cfg, plus a few system-wide fields of main_cfg,
// through menus and list editors. message_groups_menu lists the groups. edit_group opens one
// group's menu, whose "Message Sub-boards..." entry runs subboards_menu; that menu maps list
// positions to records through group_subs and opens edit_subboard, with its toggle and network
// submenus. Removing a group or sub-board can delete message base files and clear the sub-board's
// slot in each user's pointer file under a record lock. Edits set the global changes flag, and
// leaving an area goes through leave_area with that area's writer.
msg_group group_clipboard = {};
// Filled by the list's copy action and written over a record by paste_subboard; clipboard_full
// treats an empty short_name as an empty clipboard, so the zero-initialised value counts as
// nothing copied (the group clipboard is tested the same way through bind_records).
subboard subboard_clipboard = {};
// How long lock_slot keeps retrying one slot before giving up; it polls every 10 ms, so 10000
// allows about 1000 attempts.
unsigned pointer_lock_wait_ms = 10000;

namespace {

// Each list and menu reopens where it was left.
int group_list_cur = 0, group_list_bar = 0;
int group_menu_cur = 0;
int sub_list_cur = 0, sub_list_bar = 0;
int sub_menu_cur = 0;
// These cursors are shared by every sub-board, so a submenu reopens on the row last used in
// whichever sub-board opened it before.
int toggle_menu_cur = 0;
int network_menu_cur = 0;
int options_menu_cur = 0;

// Passed to error_report and insert_record; the help keys use the same literal "BCONMSG" directly.
const char* const MODULE = "BCONMSG";

// A user's message pointer file is an array of 10-byte slots, one per
// sub-board (its ptr_index).
constexpr long POINTER_SLOT_SIZE = 10;

// Copies a field up to its NUL so fields can be joined with +.
std::string text_of(const char* field) { return std::string(field); }

// ---- Message base files and pointer files ------------------------------------------

// The directory holding a sub-board's message base: the base path the writer
// uses, without the internal code.
std::string storage_dir(const subboard& sub) {
    // Cuts strlen(code) characters off the end of the base path, so it relies on that path ending
    // with the code; e.g. base "D:\SUBS\GENERAL" with code "GENERAL" gives "D:\SUBS\".
    const std::string base = sub_base_path(sub);
    return base.substr(0, base.size() - std::strlen(sub.code));
}

// ASCII-only upper-casing, so two base paths that differ only in letter case compare equal in
// staying_bases.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The base paths (upper case) of the sub-boards that stay in the
// configuration when those for which goes(i) says true leave it.
template <typename Goes>
std::unordered_set<std::string> staying_bases(Goes goes) {
    // Example: sub-boards 1 and 2 both have base "GENERAL" and only 1 goes; the set still holds
    // "GENERAL" from 2, so delete_sub_data keeps the files.
    std::unordered_set<std::string> bases;
    for (int i = 0; i < msgs_cfg.subs.count; ++i)
        if (!goes(i)) bases.insert(upper(sub_base_path(*msgs_cfg.subs[size_t(i)])));
    return bases;
}

// "Delete Data": the message base files of sub-board s ("<code>.x*" in its
// storage directory), then its pointer slots. A code that is not a valid
// internal code (a damaged file) could name other files through wildcards
// or another directory, and a base that a remaining sub-board shares (a
// pasted sub-board keeps the copied code) holds that sub-board's messages
// too: both are left alone, with a message.
void delete_sub_data(int s, const std::unordered_set<std::string>& staying) {
    const subboard& sub = *msgs_cfg.subs[size_t(s)];
    // The code is checked before it is used to build the "<code>.x*" wildcard.
    if (!code_valid(sub.code))
        show_message("Invalid Code: message base files not deleted");
    else if (staying.count(upper(sub_base_path(sub))))
        show_message("Message base shared with another sub-board: files kept");
    else
        delete_files(storage_dir(sub).c_str(), (text_of(sub.code) + ".x*").c_str());
    // Reached on every branch above, so the pointer slots are cleared even when the base files are
    // kept.
    clear_sub_pointers(s);
}

// Lock one pointer-file slot, retrying while a node holds it.
bool lock_slot(int handle, long offset) {
    // A steady_clock deadline, so the wait is not affected by changes to the wall clock.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pointer_lock_wait_ms);
    // A nonzero result means the range is held elsewhere; the loop retries until the lock succeeds
    // or the deadline passes.
    while (dos_lock(handle, offset, POINTER_SLOT_SIZE) != 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Reset one slot of one pointer file in place: under the slot's record lock,
// never truncating the file, and only when the file reaches past the slot.
void clear_pointer_slot(const std::string& path, uint16_t slot) {
    // The ten bytes written over a cleared slot.
    static const uint8_t cleared[POINTER_SLOT_SIZE] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0};
    // Slot 3 gives offset 30, so bytes 30 to 39 are rewritten.
    const long offset = long(slot) * POINTER_SLOT_SIZE;
    // Opened for writing only and without denying sharing, so nodes that keep the file open are
    // not locked out of it.
    const int handle = dos_open(path, DOS_O_WRONLY, DOS_SH_DENY_NONE);
    if (handle < 0) {
        // The function returns after reporting, and the caller goes on to the next pointer file.
        error_report(__LINE__, MODULE, ERR_OPEN, path.c_str(), 2);
        return;
    }
    // When the lock cannot be had in time the failure is reported with the slot's offset and the
    // file is not written.
    if (!lock_slot(handle, offset)) {
        error_report_text(__LINE__, MODULE, "locking", path.c_str(), static_cast<unsigned long>(offset));
    } else {
        // The length is checked again under the lock because the size seen during the directory
        // search may be stale; a file ending before the slot's last byte is left as it is, so the
        // write never lengthens a file.
        if (dos_file_length(handle) >= offset + long(POINTER_SLOT_SIZE) &&
            (dos_seek(handle, offset, DOS_SEEK_SET) != offset || dos_write(handle, cleared, sizeof cleared) < 0))
            error_report(__LINE__, MODULE, ERR_WRITE, path.c_str(), static_cast<unsigned long>(offset));
        // Unlocked whether or not the seek and write succeeded.
        dos_unlock(handle, offset, POINTER_SLOT_SIZE);
    }
    dos_close(handle);
}

}  // namespace

// Clears slot ptr_index of sub-board s in every "*.IXB" file under "<data dir>\USER\PTRS\"; must
// run while the sub-board is still in msgs_cfg.subs, since s indexes that list.
void clear_sub_pointers(int s) {
    const uint16_t slot = msgs_cfg.subs[size_t(s)]->ptr_index;
    popup_notice("Clearing Pointers...");
    std::string dir = text_of(main_cfg.data_dir);
    add_backslash(dir);
    dir += "USER\\PTRS\\";
    std::vector<std::string> names;
    dos_find f;
    // Names are gathered during the search, and the files are opened only after it ends.
    for (int found = dos_find_first(dir + "*.IXB", 0, &f); found == 0; found = dos_find_next(&f))
        if (f.size >= (slot + 1UL) * POINTER_SLOT_SIZE) names.push_back(f.name);
    for (const std::string& name : names) clear_pointer_slot(dir + name, slot);
    popup_notice(nullptr);
}

namespace {

// ---- Shared pieces of the menus ----------------------------------------------------

// A name that must not be emptied: an empty result puts the previous name
// back and counts as no change.
template <size_t N>
menu_row kept_name(const char* label, char (&field)[N], const char* prompt, int max, help_key key) {
    // The field is captured by reference, so the row edits the record in place; the whole N-byte
    // array is saved before the input.
    return {label, [&field] { return text_of(field); },
            [&field, prompt, max] {
                char before[N];
                std::memcpy(before, field, N);
                changes_guard guard;
                input_field(field_mode(), 0, 0, prompt, field, max, FIELD_EDIT);
                // An emptied name restores the saved bytes and returns before guard.keep().
                if (!field[0]) {
                    std::memcpy(field, before, N);
                    return;
                }
                // Reached only when the name is non-empty.
                guard.keep();
            },
            key, {}};
}

// A number shown as "Enabled (...)" or "Disabled" when 0.
template <typename Field>
menu_row enabled_number(const char* label, Field& field, const char* enabled_format, help_key key,
                        const number_options& options) {
    // Only the value text is replaced; input, prompt and help come from the number row. E.g.
    // max_age 30 shows "Enabled (30 days old)", 0 shows "Disabled".
    menu_row row = number(label, field, key, options);
    row.value = [&field, enabled_format] {
        return field ? format_text(enabled_format, static_cast<unsigned long>(field)) : std::string("Disabled");
    };
    return row;
}

// A number row of a message base limit: after the input, whatever its
// outcome, the sub-board's base is marked to be brought in line on saving.
menu_row base_limit(menu_row row, subboard& sub) {
    auto input = row.enter;
    row.enter = [input, &sub] {
        input();
        // The same status bit is set on new sub-boards and by "Clone Options"; sub is captured by
        // reference, so the row must not outlive the record.
        sub.flags |= SUB_STATUS_PENDING;
    };
    return row;
}

// A list_menu question with three answers; -1 on ESC.
int ask_three(const char* question, const char* third, int first) {
    // Fills the shared opt_list: "Yes" is 0, "No" is 1 and the third answer is 2. The third text
    // goes through "%s" so a '%' in it is shown as it stands; first sets where the cursor starts.
    std::strcpy(opt_list[0], "Yes");
    std::strcpy(opt_list[1], "No");
    set_line(2, "%s", third);
    end_list(3);
    int cur = first;
    return list_menu(CENTERED_SAVED, 0, 0, 0, &cur, nullptr, question, opt_list);
}

// Sets changes only when the bits really differ, so picking the answer already in force leaves
// changes untouched.
void change_flags(uint32_t& flags, uint32_t updated) {
    if (updated == flags) return;
    flags = updated;
    changes = 1;
}

// A three-way toggle on bits first and second: "No" while first is clear,
// the third word while both are set, else "Yes". "No" clears only first, so
// second keeps its value (and has no effect) until first is set again.
menu_row three_way(const char* label, uint32_t& flags, uint32_t first, uint32_t second, const char* question,
                   const char* third_item, const char* third_word, int initial, help_key key) {
    return {label,
            [&flags, first, second, third_word] {
                if (!(flags & first)) return std::string("No");
                return std::string((flags & second) ? third_word : "Yes");
            },
            [&flags, first, second, question, third_item, initial] {
                const uint32_t both = first | second;
                switch (ask_three(question, third_item, initial)) {
                case 0:
                    // Yes ends with first set and second clear, e.g. "Only" (both bits set)
                    // becomes "Yes"; nothing is written when that is already the state.
                    if ((flags & both) != first) change_flags(flags, (flags & ~second) | first);
                    break;
                case 1:
                    // Only first is cleared; second survives, as described above.
                    if (flags & first) change_flags(flags, flags & ~first);
                    break;
                case 2:
                    // Sets both bits; change_flags ignores it when both are already set.
                    change_flags(flags, flags | both);
                    break;
                default:
                    break;
                }
            },
            key, {}};
}

// "Kill Read Messages": Yes, "Pvt" (private ones only) or No.
menu_row kill_read(uint32_t& flags, help_key key) {
    // Unlike three_way, the two bits are kept exclusive: "Yes" clears the private bit, "Private"
    // clears the plain one and "No" clears both. If both were set, the line shows "Yes". The
    // cursor starts on "No".
    return {"Kill Read Messages",
            [&flags] {
                if (flags & SUB_KILL_READ) return std::string("Yes");
                return std::string((flags & SUB_KILL_READ_PRIVATE) ? "Pvt" : "No");
            },
            [&flags] {
                const uint32_t both = SUB_KILL_READ | SUB_KILL_READ_PRIVATE;
                switch (ask_three("Kill Read Messages", "Private", 1)) {
                case 0:
                    if (!(flags & SUB_KILL_READ)) change_flags(flags, (flags & ~SUB_KILL_READ_PRIVATE) | SUB_KILL_READ);
                    break;
                case 1:
                    change_flags(flags, flags & ~both);
                    break;
                case 2:
                    if (!(flags & SUB_KILL_READ_PRIVATE))
                        change_flags(flags, (flags & ~SUB_KILL_READ) | SUB_KILL_READ_PRIVATE);
                    break;
                default:
                    break;
                }
            },
            key, {}};
}

// A text field with no value shown on its line (long texts: taglines, origin lines).
template <size_t N>
menu_row unshown_text(const char* label, char (&field)[N], int max, int kmode, help_key key) {
    // The empty value function leaves the line's value blank; kmode passes the input modes through
    // (the tagline also takes FIELD_CTRL_A).
    return {label, {}, [&field, max, kmode] { input_field(field_mode(), 0, 0, "", field, max, kmode); }, key, {}};
}

// A directory or file field whose empty value stands for a default, shown
// instead.
template <size_t N>
menu_row defaulted_text(const char* label, char (&field)[N], std::function<std::string()> fallback,
                        const char* prompt, help_key key) {
    // Shows at most the first 40 characters of the field, or of the fallback when the field is
    // empty, while the input allows 50 upper-case characters.
    return {label,
            [&field, fallback] { return std::string(field[0] ? text_of(field) : fallback(), 0, 40); },
            [&field, prompt] { input_field(field_mode(), 0, 0, prompt, field, 50, UPPER_TEXT); },
            key, {}};
}

// ---- Sub-board menus -------------------------------------------------------------------

constexpr int SUB_MENU_MODE = UI_SAVE_UNDER | UI_STAY_OPEN | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN;

// f refers to the record's flags, so every row edits the sub-board directly; "Users Can Delete
// Posts" opens its question on the third answer (2), the other three-way rows on "No".
void toggle_options_menu(subboard& sub) {
    uint32_t& f = sub.flags;
    run_menu({.title = "Toggle Options",
              .mode = SUB_MENU_MODE,
              .left = 3,
              .top = 2,
              .width = 36,
              .cur = &toggle_menu_cur,
              .key = help("BCONMSG", 30),
              .level = 2,
              .field_mode = CENTERED_SAVED},
             {
                 three_way("Allow Private Posts", f, SUB_PRIVATE_OK, SUB_PRIVATE_ONLY, "Allow Private Posts", "Only",
                           "Only", 1, help("BCONMSG", 31)),
                 three_way("Allow Anonymous Posts", f, SUB_ANON_OK, SUB_ANON_ONLY, "Allow Anonymous Posts", "Only",
                           "Only", 1, help("BCONMSG", 32)),
                 yes_no("Post Using Real Names", f, SUB_REAL_NAMES, help("BCONMSG", 33),
                        {.question = "Use Real Names in Posts", .first = 1}),
                 three_way("Users Can Delete Posts", f, SUB_USER_DELETE, SUB_DELETE_LAST_ONLY,
                           "Users Can Delete Posts", "Last Post Only", "Last", 2, help("BCONMSG", 34)),
                 yes_no("Default On for New Scan", f, SUB_DEFAULT_SCAN, help("BCONMSG", 35), {.first = 0}),
                 yes_no("Forced On for New Scan", f, SUB_FORCED_SCAN, help("BCONMSG", 36),
                        {.question = "Forced New Scan", .first = 1}),
                 yes_no("Public 'To' User", f, SUB_TO_USER_PROMPT, help("BCONMSG", 37),
                        {.question = "Prompt for 'To' User on Public Posts", .first = 1}),
                 yes_no("Allow Message Quoting", f, SUB_QUOTING, help("BCONMSG", 38), {.first = 1}),
                 yes_no("Permanent Operator Msgs", f, SUB_PERMANENT_OPS, help("BCONMSG", 39),
                        {.question = "Permanent Operator Messages", .first = 1}),
                 kill_read(f, help("BCONMSG", 40)),
             });
}

void edit_fido_address(subboard& sub) {
    // Wide enough for an address with five digits in every part
    // (65535:65535/65535.65535).
    char text[32];
    // The input starts from the current address as text.
    set_field(text, fido_address_text(sub.fido_addr));
    changes_guard guard;
    // ESC returns before guard.keep().
    if (input_field(field_mode(), 0, 0, "FidoNet Address", text, 25, FIELD_EDIT) < 0) return;
    // Any part above 65535 is refused before parsing, again without guard.keep().
    if (!number_fits(fido_address_largest_part(text), UINT16_MAX)) return;  // "Maximum is 65535"
    guard.keep();
    // The first configured address, or null when none is configured, is handed to the parser
    // together with the text.
    const fido_address* main_address = msgs_cfg.fido_addrs.count ? msgs_cfg.fido_addrs[0] : nullptr;
    const fido_address parsed = fido_address_parse(text, main_address);
    // A result identical to the stored address leaves changes untouched.
    if (std::memcmp(&parsed, &sub.fido_addr, sizeof parsed) == 0) return;
    sub.fido_addr = parsed;
    changes = 1;
}

// The tag/origin row edits SUB_NO_TAG_ORIGIN with .inverted set, since the stored bit is named for
// the opposite of the question. The two EchoMail fallbacks are the system-wide base directory plus
// the code plus "\", and the system-wide semaphore file.
void network_options_menu(subboard& sub) {
    uint32_t& f = sub.flags;
    run_menu({.title = "Network Options",
              .mode = SUB_MENU_MODE,
              .left = 3,
              .top = 2,
              .width = 60,
              .cur = &network_menu_cur,
              .key = help("BCONMSG", 41),
              .level = 2,
              .field_mode = CENTERED_SAVED},
             {
                 yes_no("Append Tag/Origin Line", f, SUB_NO_TAG_ORIGIN, help("BCONMSG", 42),
                        {.question = "Append Tag/Origin Line to Posts", .first = 0, .inverted = true}),
                 yes_no("Export ASCII Only", f, SUB_ASCII_EXPORT, help("BCONMSG", 43),
                        {.question = "Export ASCII Characters Only", .first = 0}),
                 yes_no("Gate Between Net Types", f, SUB_NET_GATE, help("BCONMSG", 44), {.first = 1}),
                 yes_no("QWK Networked", f, SUB_QWK_NETWORKED, help("BCONMSG", 45),
                        {.question = "Networked via QWK Packets", .first = 1}),
                 unshown_text("QWK Tagline", sub.qwk_tagline, 63, FIELD_EDIT | FIELD_CTRL_A, help("BCONMSG", 46)),
                 yes_no("PostLink or PCRelay", f, SUB_POSTLINK, help("BCONMSG", 47),
                        {.question = "Networked via PostLink or PCRelay", .first = 1}),
                 yes_no("FidoNet EchoMail", f, SUB_FIDO_ECHO, help("BCONMSG", 48),
                        {.question = "Networked via FidoNet EchoMail", .first = 1}),
                 {"FidoNet Address", [&sub] { return std::string(fido_address_text(sub.fido_addr)); },
                  [&sub] { edit_fido_address(sub); }, help("BCONMSG", 49), {}},
                 unshown_text("EchoMail Origin Line", sub.origin_line, 50, FIELD_EDIT, help("BCONMSG", 50)),
                 defaulted_text(
                     "EchoMail Directory", sub.echomail_dir,
                     [&sub] { return text_of(msgs_cfg.fido_echomail_base_dir) + text_of(sub.code) + "\\"; },
                     "EchoMail Directory", help("BCONMSG", 51)),
                 defaulted_text(
                     "EchoMail Semaphore File", sub.echomail_sem,
                     [] { return text_of(msgs_cfg.fido_echomail_sem); }, "Echomail Semaphore",
                     help("BCONMSG", 52)),
             });
}

// Fast Allocation (0) sets SUB_FAST_ALLOC, Self-packing (1) clears it, and ESC (-1) leaves the
// flags alone.
void choose_storage_method(subboard& sub) {
    std::strcpy(opt_list[0], "Fast Allocation");
    std::strcpy(opt_list[1], "Self-packing");
    end_list(2);
    int cur = 0;
    window_level_scope level(2);
    const int picked = list_menu(CENTERED_SAVED, 0, 0, 0, &cur, nullptr, "Storage Method", opt_list);
    if (picked == 0 || picked == 1) set_bit(sub.flags, SUB_FAST_ALLOC, picked == 0);
}

std::string sub_title(const subboard& sub, const char* word) { return text_of(sub.short_name) + " " + word; }

// The menu of one sub-board, "<short name> Sub-board".
void edit_subboard(subboard& sub) {
    // The title is built by a function rather than fixed, so it can follow a changed short name.
    // The five requirement rows show 40 characters each, and the three base-limit rows mark the
    // base pending after every input.
    run_menu({.make_title = [&sub] { return sub_title(sub, "Sub-board"); },
              .mode = SUB_MENU_MODE,
              .width = 60,
              .cur = &sub_menu_cur,
              .key = help("BCONMSG", 20),
              .level = 1,
              .field_mode = CENTERED_SAVED},
             {
                 kept_name("Long Name", sub.long_name, "Name to use for Listings", 40, help("BCONMSG", 21)),
                 text("Short Name", sub.short_name, help("BCONMSG", 22), {.prompt = "Name to use for Prompts"}),
                 text("QWK Name", sub.qwk_name, help("BCONMSG", 23), {.prompt = "Name to use for QWK Packets"}),
                 {"Internal Code", [&sub] { return text_of(sub.code); },
                  [&sub] { edit_code("Internal Code (unique)", sub.code); }, help("BCONMSG", 24), {}},
                 requirement("Access Requirements", sub.access_req, [&sub] { return sub_title(sub, "Access"); }, 40),
                 requirement("Reading Requirements", sub.read_req, [&sub] { return sub_title(sub, "Reading"); }, 40),
                 requirement("Posting Requirements", sub.post_req, [&sub] { return sub_title(sub, "Posting"); }, 40),
                 requirement("Operator Requirements", sub.operator_req,
                             [&sub] { return sub_title(sub, "Operator"); }, 40),
                 requirement("Moderated Posting User", sub.moderated_req,
                             [&sub] { return sub_title(sub, "Moderated Posting User"); }, 40),
                 base_limit(number("Maximum Messages", sub.max_msgs, help("BCONMSG", 25),
                                   {.prompt = "Maximum Number of Messages", .field = "MSGS.CNF subs/max_msgs"}),
                            sub),
                 {"Storage Method",
                  [&sub] { return std::string((sub.flags & SUB_FAST_ALLOC) ? "Fast Allocation" : "Self-packing"); },
                  [&sub] { choose_storage_method(sub); }, help("BCONMSG", 26), {}},
                 {"Storage Directory", [&sub] { return storage_dir(sub).substr(0, 40); },
                  [&sub] { input_field(field_mode(), 0, 0, "Directory", sub.data_dir, 50, UPPER_TEXT); },
                  help("BCONMSG", 27), {}},
                 base_limit(enabled_number("Purge by Age", sub.max_age, "Enabled (%lu days old)", help("BCONMSG", 28),
                                           {.prompt = "Maximum Age of Messages (in days)", .field = "MSGS.CNF subs/max_age"}),
                            sub),
                 base_limit(enabled_number("Duplicate Checking", sub.max_crcs, "Enabled (%lu message CRCs)",
                                           help("BCONMSG", 29), {.prompt = "Maximum Number of CRCs", .field = "MSGS.CNF subs/max_crcs"}),
                            sub),
                 submenu("Toggle Options...", [&sub] { toggle_options_menu(sub); }),
                 submenu("Network Options...", [&sub] { network_options_menu(sub); }),
             });
}

// ---- Sub-board list ----------------------------------------------------------------------

// The sub-boards of one group as its list shows them: position p is
// msgs_cfg.subs[at[p]]; the entry after the last is the number of
// sub-boards, where the appended line inserts.
struct group_subs {
    // The group whose sub-boards the list shows.
    int group;
    // Example: subs in groups [0, 1, 0, 1] with group 1 gives at = {1, 3, 4}; the last 4 is the
    // total count, used by the appended line.
    std::vector<int> at;

    // Rebuilt on every count call, so positions follow each insert, removal and paste.
    void build() {
        at.clear();
        for (int i = 0; i < msgs_cfg.subs.count; ++i)
            if (msgs_cfg.subs[size_t(i)]->group == group) at.push_back(i);
        at.push_back(msgs_cfg.subs.count);
    }
    // The trailing entry is not a sub-board, hence the minus one.
    int count() const { return int(at.size()) - 1; }
};

int insert_subboard(const group_subs& list, int p) {
    changes_guard guard;
    char long_name[sizeof(subboard::long_name)] = "General";
    char short_name[sizeof(subboard::short_name)];
    char qwk_name[sizeof(subboard::qwk_name)];
    char code[sizeof(subboard::code)];
    // Each name starts from the one before: long name "General", short name from the long name,
    // QWK name from the short name, and the code proposed from the QWK name; ESC at any step
    // returns -1 before a record exists.
    if (!ask_new_name("Sub-board Long Name", long_name, 40, help("BCONMSG", 11))) return -1;
    set_field(short_name, long_name);
    if (!ask_new_name("Sub-board Short Name", short_name, 25, help("BCONMSG", 12))) return -1;
    set_field(qwk_name, short_name);
    if (!ask_new_name("Sub-board QWK Name", qwk_name, 10, help("BCONMSG", 13))) return -1;
    propose_code(qwk_name, code);
    set_help("BCONMSG", 14);
    if (!input_code("Sub-board Internal Code", code, 8, empty_code::cancels)) return -1;

    // The pointer slot is chosen before the record goes into the list.
    const uint16_t ptr_index = free_ptr_index(msgs_cfg);
    // Inserted at index at[p], before the sub-board shown at p; at the appended line this is the
    // end of msgs_cfg.subs.
    subboard* sub = insert_record(msgs_cfg.subs, list.at[size_t(p)], MODULE, "subs");
    if (!sub) return -1;
    sub->group = static_cast<uint16_t>(list.group);
    set_field(sub->long_name, long_name);
    set_field(sub->short_name, short_name);
    set_field(sub->qwk_name, qwk_name);
    set_field(sub->code, code);
    sub->ptr_index = ptr_index;
    // A new sub-board takes the first configured FidoNet address, when there is one.
    if (msgs_cfg.fido_addrs.count) sub->fido_addr = *msgs_cfg.fido_addrs[0];
    sub->max_msgs = 500;
    sub->flags = SUB_STATUS_PENDING | SUB_FAST_ALLOC | SUB_DEFAULT_SCAN | SUB_QUOTING | SUB_TO_USER_PROMPT;
    guard.keep();
    changes = 1;
    // The new record is shown at position p.
    return p;
}

void remove_subboard(const group_subs& list, int p) {
    const int s = list.at[size_t(p)];
    set_help("BCONMSG", 15);
    // Files are deleted only on "Yes" (0); every sub-board except s counts as staying, so a base
    // shared with any other sub-board is kept.
    if (ask_yes_no("Delete Data in Sub-board", 1) == 0) delete_sub_data(s, staying_bases([s](int i) { return i == s; }));
    // The record is removed whatever the answer.
    list_remove(msgs_cfg.subs, size_t(s));
    changes = 1;
}

void paste_subboard(const group_subs& list, int p) {
    // The record at position p is overwritten by the clipboard, but it keeps its own pointer slot
    // and its place in this group, so it never shares users' pointer slots with the copied
    // sub-board.
    subboard& sub = *msgs_cfg.subs[size_t(list.at[size_t(p)])];
    const uint16_t ptr_index = sub.ptr_index;
    sub = subboard_clipboard;
    sub.ptr_index = ptr_index;
    sub.group = static_cast<uint16_t>(list.group);
    changes = 1;
}

// ---- Groups ----------------------------------------------------------------------------------

std::string group_title(const msg_group& group) { return text_of(group.short_name) + " Group"; }

// "Clone Options": the settings of the group's first sub-board go to every
// other sub-board of the group, whose bases are then brought in line.
void clone_group_options(int g) {
    // "Yes" is 0; any other answer, ESC included, returns.
    set_help("BCONMSG", 8);
    if (ask_yes_no("Clone Options of First Sub-board into All of Group", 0) != 0) return;
    const subboard* source = nullptr;
    // The source is the first sub-board of the group in msgs_cfg.subs order; a group with one
    // sub-board changes nothing. Names, QWK name, code, moderated requirement, EchoMail directory
    // and pointer slot are not copied.
    for (subboard* sub : msgs_cfg.subs) {
        if (sub->group != g) continue;
        if (!source) {
            source = sub;
            continue;
        }
        // Each target gets the source's flags plus the pending status, so every target base is
        // brought in line on saving.
        sub->flags = source->flags | SUB_STATUS_PENDING;
        std::memcpy(sub->access_req, source->access_req, sizeof sub->access_req);
        std::memcpy(sub->post_req, source->post_req, sizeof sub->post_req);
        std::memcpy(sub->read_req, source->read_req, sizeof sub->read_req);
        std::memcpy(sub->operator_req, source->operator_req, sizeof sub->operator_req);
        std::memcpy(sub->origin_line, source->origin_line, sizeof sub->origin_line);
        std::memcpy(sub->qwk_tagline, source->qwk_tagline, sizeof sub->qwk_tagline);
        std::memcpy(sub->data_dir, source->data_dir, sizeof sub->data_dir);
        std::memcpy(sub->echomail_sem, source->echomail_sem, sizeof sub->echomail_sem);
        sub->max_msgs = source->max_msgs;
        sub->max_crcs = source->max_crcs;
        sub->max_age = source->max_age;
        sub->fido_addr = source->fido_addr;
        changes = 1;
    }
}

// The menu of one group, "<short name> Group".
void edit_group(int g) {
    msg_group& group = *msgs_cfg.groups[size_t(g)];
    run_menu({.make_title = [&group] { return group_title(group); },
              .mode = UI_STAY_OPEN,
              .left = 6,
              .top = 4,
              .width = 60,
              .cur = &group_menu_cur,
              .key = help("BCONMSG", 5),
              .field_mode = CENTERED_SAVED},
             {
                 kept_name("Long Name", group.long_name, "Name to use for Listings", 40, help("BCONMSG", 6)),
                 text("Short Name", group.short_name, help("BCONMSG", 7), {.prompt = "Name to use for Prompts"}),
                 requirement("Access Requirements", group.access_req, [&group] { return group_title(group); }, 40),
                 submenu("Clone Options", [g] { clone_group_options(g); }),
                 submenu("Message Sub-boards...", [g] { subboards_menu(g); }),
             });
}

int insert_group(int at) {
    // New groups start with the long name "Main".
    return insert_long_short_named(msgs_cfg.groups, at, MODULE, "groups", "Main", "Group Long Name",
                                   help("BCONMSG", 2), "Group Short Name", help("BCONMSG", 3));
}

// Delete a group: on "Yes" the data of each of its sub-boards first; then,
// whatever the answer, the group and its sub-boards leave the configuration.
void remove_group(int g) {
    set_help("BCONMSG", 4);
    if (ask_yes_no("Delete All Data in Group", 1) == 0) {
        // Picks the sub-boards of group g.
        auto goes = [g](int i) { return msgs_cfg.subs[size_t(i)]->group == g; };
        // Computed once, before any files are deleted, from the sub-boards of the other groups.
        const std::unordered_set<std::string> staying = staying_bases(goes);
        for (int i = 0; i < msgs_cfg.subs.count; ++i)
            if (goes(i)) delete_sub_data(i, staying);
    }
    // The sub-boards go first, then the group record at index g.
    remove_group_subs(msgs_cfg, g);
    list_remove(msgs_cfg.groups, size_t(g));
    changes = 1;
}

}  // namespace

// The title is fixed when the menu opens. limit caps the sub-boards of one group, while full
// checks the total over all groups.
void subboards_menu(int g) {
    group_subs subs{g, {}};
    const std::string title = text_of(msgs_cfg.groups[size_t(g)]->short_name) + " Sub-boards";
    list_editor list{.title = title,
                     .mode = UI_SAVE_UNDER | UI_STAY_OPEN | UI_INACTIVE_ON_DELETE,
                     .left = 24,
                     .top = 1,
                     .width = 45,
                     .cur = &sub_list_cur,
                     .bar = &sub_list_bar,
                     .key = help("BCONMSG", 10),
                     .level = 0,
                     .limit = int(MAX_SUBS_PER_GROUP),
                     .append_line = true};
    list.full = [] { return msgs_cfg.subs.count >= MAX_SUBBOARDS; };
    // count rebuilds the positions each time it is called, so the lambdas below always index the
    // current list.
    list.count = [&subs] {
        subs.build();
        return subs.count();
    };
    // Long names are padded to 25 columns.
    list.line = [&subs](int p) { return format_text("%-25s", msgs_cfg.subs[size_t(subs.at[size_t(p)])]->long_name); };
    list.edit = [&subs](int p) { edit_subboard(*msgs_cfg.subs[size_t(subs.at[size_t(p)])]); };
    list.insert = [&subs](int p) { return insert_subboard(subs, p); };
    // The hooks run before the positions are built anew: at[p] is still the
    // index in subs where the record went in or came out.
    list.after_insert = [&subs](int p) { subs_inserted(msgs_cfg, subs.at[size_t(p)]); };
    list.remove = [&subs](int p) { remove_subboard(subs, p); };
    list.after_remove = [&subs](int p) { subs_removed(msgs_cfg, subs.at[size_t(p)]); };
    // The whole record is copied, code and pointer slot included; paste_subboard then restores the
    // target's own pointer slot and group.
    list.copy = [&subs](int p) { subboard_clipboard = *msgs_cfg.subs[size_t(subs.at[size_t(p)])]; };
    list.paste = [&subs](int p) { paste_subboard(subs, p); };
    list.clipboard_full = [] { return subboard_clipboard.short_name[0] != 0; };
    run_list(list);
}

// The clipboard counts as full once its short name is non-empty; leaving goes through leave_area
// with write_msgs_cnf.
void message_groups_menu() {
    list_editor groups{.title = "Message Groups",
                       .mode = UI_BACKDROP | UI_STAY_OPEN | UI_KEEP_IF_CHANGED | UI_INACTIVE_ON_DELETE,
                       .width = 45,
                       .cur = &group_list_cur,
                       .bar = &group_list_bar,
                       .key = help("BCONMSG", 1),
                       .limit = int(MAX_MSG_GROUPS),
                       .append_line = true};
    bind_records(groups, msgs_cfg.groups, group_clipboard,
                 [](const msg_group& g) { return g.short_name[0] != 0; });
    groups.line = [](int i) { return format_text("%-25s", msgs_cfg.groups[size_t(i)]->long_name); };
    groups.edit = edit_group;
    groups.insert = insert_group;
    groups.after_insert = [](int at) { groups_inserted(msgs_cfg, at); };
    groups.remove = remove_group;
    groups.after_remove = [](int at) { groups_removed(msgs_cfg, at); };
    groups.leave = [] { return leave_area(write_msgs_cnf); };
    run_list(groups);
}

// ---- Message Options -------------------------------------------------------------------------

namespace {

// The largest offset from Universal Time a plain time zone value may hold.
constexpr int MAX_ZONE_MINUTES = 720;

// Show the zones of a table in the "Time Zone" menu (and "Other..." when
// asked); the item picked, or -1.
int pick_zone(const named_zone* zones, int n, bool other) {
    // With other set, "Other..." is appended at index n, so a result equal to the table's size
    // means "Other...".
    for (int i = 0; i < n; ++i) set_line(i, "%s", zones[i].name);
    if (other) std::strcpy(opt_list[n++], "Other...");
    end_list(n);
    int cur = 0;
    return list_menu(CENTERED_SAVED, 0, 0, 0, &cur, nullptr, "Time Zone", opt_list);
}

// "Other...": a plain offset typed as hours and minutes. A named zone (or a
// value out of range) starts the input at 00:00. ESC, or an offset refused as
// too large, leaves the zone as it was before "Other..." was chosen.
void other_time_zone() {
    const int16_t current = static_cast<int16_t>(main_cfg.time_zone);
    const int16_t start = current > MAX_ZONE_MINUTES || current < -MAX_ZONE_MINUTES ? 0 : current;
    char text[8];
    // The input starts at the current offset in hours and minutes.
    set_field(text, time_zone_offset_text(start).c_str());
    set_help("BCONMSG", 66);
    changes_guard guard;
    // Six characters hold a sign and "HH:MM".
    if (input_field(CENTERED_SAVED, 0, 0, "Time (HH:MM) East (+) or West (-) of Universal Time", text, 6,
                    FIELD_EDIT | FIELD_UPPER) < 0)
        return;
    int16_t minutes;
    // On a refused offset the message is shown and main_cfg keeps its old zone, since *minutes is
    // not written then.
    if (!parse_time_zone(text, &minutes)) {
        show_message("Time zone must be within 12 hours of Universal Time");
        return;
    }
    guard.keep();
    // changes is set even when the typed offset equals the current one.
    changes = 1;
    main_cfg.time_zone = static_cast<uint16_t>(minutes);
}

void select_time_zone() {
    set_help("BCONMSG", 62);
    // 0 is Yes (United States zones), 1 is No; ESC answers neither branch and changes nothing.
    const int us = ask_yes_no("United States Time Zone", 0);
    if (us == 1) {
        set_help("BCONMSG", 63);
        const int picked = pick_zone(non_us_zones, NON_US_ZONES, true);
        if (picked < 0) return;
        // The index just past the table is the "Other..." line added by pick_zone.
        if (picked == NON_US_ZONES) {
            other_time_zone();
            return;
        }
        changes = 1;
        main_cfg.time_zone = non_us_zones[picked].code;
    } else if (us == 0) {
        set_help("BCONMSG", 64);
        const int picked = pick_zone(us_zones, US_ZONES, false);
        if (picked < 0) return;
        changes = 1;
        main_cfg.time_zone = us_zones[picked].code;
        set_help("BCONMSG", 65);
        // Only "Yes" ORs TZ_DST onto the zone code; ESC here keeps the zone already stored,
        // without the flag.
        if (ask_yes_no("Daylight Savings", 1) == 0) main_cfg.time_zone |= TZ_DST;
    }
}

void edit_qwk_id() {
    // The edit works on a copy, so an invalid ID or ESC leaves main_cfg.qwk_id unchanged.
    char id[sizeof main_cfg.qwk_id];
    std::memcpy(id, main_cfg.qwk_id, sizeof id);
    changes_guard guard;
    if (input_field(CENTERED_SAVED, 0, 0, "BBS ID for QWK Packets", id, 8, FIELD_EDIT | FIELD_UPPER) < 0) return;
    if (!code_valid(id)) {
        show_message("Invalid ID");
        return;
    }
    guard.keep();
    std::memcpy(main_cfg.qwk_id, id, sizeof id);
}

void extra_attribute_codes() {
    // Each row toggles one bit of the system toggles in place.
    uint32_t& t = main_cfg.sys_toggles;
    run_menu({.title = "Extra Attribute Codes",
              .mode = UI_SAVE_UNDER | UI_RIGHT_ALIGN | UI_BOTTOM_ALIGN,
              .left = 2,
              .top = 2,
              .label_width = 16,
              .value_width = 3,
              .key = help("BCONMSG", 73)},
             {
                 toggle("WWIV", t, SYS_ATTR_WWIV, {}),
                 toggle("PCBoard", t, SYS_ATTR_PCBOARD, {}),
                 toggle("Wildcat", t, SYS_ATTR_WILDCAT, {}),
                 toggle("Celerity", t, SYS_ATTR_CELERITY, {}),
                 toggle("Renegade", t, SYS_ATTR_RENEGADE, {}),
             });
}

// Yes to "Save Changes": MSGS.CNF, then MAIN.CNF.
bool save_message_options() { return write_msgs_cnf() && write_main_cnf(); }

}  // namespace

// Leading spaces are skipped and an optional sign read; hours and minutes are each capped at
// 100000 before use, so the long cannot overflow. Minutes come after the first ':' in the text and
// are not limited to 59, so "5:90" gives 390. Example: "-05:30" gives 5 * 60 + 30 = 330, then
// -330; "13:00" gives 780, outside plus or minus 720, and returns false.
bool parse_time_zone(const char* text, int16_t* minutes) {
    const char* p = text;
    while (*p == ' ') ++p;
    const bool west = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long total = long(std::min<uint64_t>(leading_number(p), 100000)) * 60;
    if (const char* colon = std::strchr(text, ':')) total += long(std::min<uint64_t>(leading_number(colon + 1), 100000));
    if (west) total = -total;
    if (total > MAX_ZONE_MINUTES || total < -MAX_ZONE_MINUTES) return false;
    *minutes = static_cast<int16_t>(total);
    return true;
}

// Leaving saves through save_message_options: MAIN.CNF is written only when the MSGS.CNF write
// succeeds. The time zone row has no help key of its own; its question sets its own help keys.
void message_options_menu() {
    uint32_t& t = main_cfg.sys_toggles;
    run_menu({.title = "Message Options",
              .mode = UI_BACKDROP | UI_STAY_OPEN | UI_CENTER_X | UI_CENTER_Y | UI_KEEP_IF_CHANGED,
              .width = 60,
              .cur = &options_menu_cur,
              .key = help("BCONMSG", 60),
              .field_mode = CENTERED_SAVED,
              .leave = [] { return leave_area(save_message_options); }},
             {
                 {"BBS ID for QWK Packets", [] { return text_of(main_cfg.qwk_id); }, edit_qwk_id, help("BCONMSG", 61),
                  {}},
                 {"Local Time Zone", [] { return time_zone_text(main_cfg.time_zone); }, select_time_zone, {}, {}},
                 number("Maximum QWK Messages", msgs_cfg.max_qwk_msgs, help("BCONMSG", 67),
                        {.prompt = "Maximum Messages Per QWK Packet (0=No Limit)", .field = "MSGS.CNF max_qwk_msgs",
                         .zero_text = "Unlimited"}),
                 enabled_number("Purge E-mail by Age", msgs_cfg.mail_max_age, "Enabled (%lu days old)",
                                help("BCONMSG", 68), {.prompt = "Maximum Age of Mail (in days)", .field = "MSGS.CNF mail_max_age"}),
                 enabled_number("Duplicate E-mail Checking", msgs_cfg.mail_max_crcs, "Enabled (%lu mail CRCs)",
                                help("BCONMSG", 69), {.prompt = "Maximum Number of Mail CRCs", .field = "MSGS.CNF mail_max_crcs"}),
                 yes_no("Allow Anonymous E-mail", t, SYS_ANONYMOUS_EMAIL, help("BCONMSG", 70), {.first = 1}),
                 yes_no("Allow Quoting in E-mail", t, SYS_EMAIL_QUOTING, help("BCONMSG", 71), {.first = 0}),
                 yes_no("Allow Uploads in E-mail", t, SYS_EMAIL_ATTACHMENTS, help("BCONMSG", 72),
                        {.question = "Allow File Attachment Uploads in E-mail", .first = 0}),
                 submenu("Extra Attribute Codes...", extra_attribute_codes),
             });
}
