// SPDX-License-Identifier: MIT
// A node's serial port and modem: the "Modem Configuration" menu over
// node_cfg with its result codes, toggles and control strings, and the
// modem definition files (*.MDM in the control directory) with their index
// MDMS.IXT, from which a node's modem is configured, imported and exported.
//
// Definition file format, one setting per line:
//   # comment                  (and empty lines)
//   COM_RATE      38400        the DTE rate
//   INIT_STR      AT&F|        INIT_STR DIAL_STR HANGUP_STR ANSWER_STR
//                              OFFHOOK_STR SPEC_INIT TERM_INIT: the strings
//   LOCKED_RATE   YES          CALLER_ID YES, DROP_DTR NO: the option bits
//   FLOW_CONTROL  BOTH         RTS/CTS, SEND (CTS), RECEIVE (RTS), NONE
//   RESULT 12 950 9600 V.32    numeric code, cps, connect rate, description
//   INCLUDE GENERIC            reads GENERIC.MDM at this point
// Keywords are matched without regard to case; a later line overrides an
// earlier one, and a RESULT line replaces the entry with the same code.
//
// The menus set help keys of module "BCONNODE" (texts in bcon/help/bconnode.hlp).
// The file routines report through the configuration files' reporter
// (cnf/report.h), so that they run without a screen.
#pragma once

#include <string>
#include <vector>

// ---- The modem type index -----------------------------------------------------------

struct modem_type {
    std::string name;  // shown in the "Modem Type" list
    char file[9];      // base name of the definition file
};

// The index, in the order of MDMS.IXT; loaded once at start-up.
extern std::vector<modem_type> modem_types;

// Reads MDMS.IXT from the control directory (pairs of lines: the type's
// name, then its file's base name). A missing index is reported in the
// error box and leaves the list empty.
void load_modem_types();

// ---- Definition files --------------------------------------------------------------

// INCLUDE goes at most this deep; a file that includes itself (directly or
// through others) is reported and not read again; and one import reads at
// most MODEM_FILES_PER_READ files in all.
constexpr int MODEM_INCLUDE_DEPTH = 8;
constexpr int MODEM_FILES_PER_READ = 64;
// Result codes a node holds at most.
constexpr int MAX_RESULT_CODES = 500;
// Lines without a known keyword: the first UNKNOWN_LINES_SHOWN are shown one
// by one, the rest counted; a file with UNKNOWN_LINES_MAX of them is no
// definition file.
constexpr int UNKNOWN_LINES_SHOWN = 3;
constexpr int UNKNOWN_LINES_MAX = 50;

// Reads <ctrl_dir><name>.MDM into node_cfg on top of what it holds. False
// when the file cannot be opened or is no definition file (nothing changed
// then). name is a plain file name without ".MDM".
bool read_modem_file(const char* name);
// The same after emptying the result codes and the seven modem strings;
// when the file cannot be opened, or is no definition file, nothing
// changes and false is returned.
bool import_modem_file(const char* name);
// Why the last read_modem_file or import_modem_file failed: "File Not
// Found", or what stands there instead ("X.MDM is a directory"); empty when
// the file was read but was no definition file: after a few unknown lines
// shown one by one the rest are counted, and at UNKNOWN_LINES_MAX of them
// reading stops, is reported with the count, and nothing of the file is
// kept.
std::string modem_file_open_failure();
// Configure node_cfg's modem as type index of modem_types (result codes and
// strings emptied, then the type's file read).
void apply_modem_type(int index);
// Writes node_cfg's modem settings to <ctrl_dir><name>.MDM through the
// suite's writer; a file that was there is kept as <name>.MDB. False (after
// the error box with the reason) when the file cannot be written; then the
// file that was there and its .MDB are as they were.
bool export_modem_file(const char* name);

// ---- Menus ---------------------------------------------------------------------------

// "Modem Configuration"; runs until ESC. Changes are saved with the node.
void edit_modem();
// "COM Port Type": 1 when it filled in the standard IRQ and address of
// COM1 to COM4, else 0.
int choose_port_type();
// "Result Code": the menu of result code index.
void edit_result_code(int index);
void edit_result_codes();
void edit_modem_toggles();
void edit_modem_strings();
void auto_configure_modem();
void import_modem_configuration();
void export_modem_configuration();
