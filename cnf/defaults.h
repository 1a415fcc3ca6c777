// SPDX-License-Identifier: MIT
// A fresh BBS to start from: the directory tree and the six configuration
// files with the settings a new sysop would begin with.
//
//   CTRL    MAIN.CNF MSGS.CNF FILE.CNF XTRN.CNF CHAT.CNF, and the modem type
//           index MDMS.IXT with the modem definition files (.MDM) it names
//   NODE1   NODE.CNF and the TEMP directory
//   DATA    SUBS DIRS TEXT MSGS USER USER\PTRS LOGS QNET FILE, the message
//           bases of the general sub-board and of e-mail, the upload directory
//   EXEC, TEXT
//
// Every path stored in the files is relative ("..\CTRL\", "..\DATA\",
// "..\NODE1\"), so the tree works wherever it lies, without a drive map, for
// programs started in any of its first-level directories (the BBS runs in the
// node directory, bcon in CTRL: "bcon ." or "bcon ..\CTRL").
#pragma once

#include <string>

// When set (mkbbs --sample-doors), the default XTRN.CNF also lists the
// sample doors of the distribution set, XTRN\HELLO and XTRN\GUESS.
extern bool default_sample_doors;

// Fill the images with the defaults (the previous images are freed first).
void default_main_cfg();
void default_node_cfg();
void default_msgs_cfg();
void default_file_cfg();
void default_xtrn_cfg();
void default_chat_cfg();

// Creates the tree under target_dir (a DOS or host path; created when
// missing) and writes the six files. Existing files are replaced, with their
// previous contents kept as the .CNB backups. Changes the current directory
// for the duration and restores it. Returns false after the error report
// when a directory or file could not be made; *error gets a short text.
bool make_default_bbs(const std::string& target_dir, std::string* error);

// Writes MDMS.IXT and the modem definition files of a new BBS into dir (a
// directory path ending in a separator, or empty for the current one).
bool write_default_modem_files(const std::string& dir, std::string* error);
