// SPDX-License-Identifier: MIT
// The file areas of FILE.CNF: "File Areas" (file libraries, each with its
// directories) and "File Options" (transfer limits, leech detection, the
// file type lists, the transfer protocols and the alternate file paths).
#pragma once

#include "cnf/file_cnf.h"

// "File Libraries": runs the library editor until the operator leaves it;
// on leaving asks "Save Changes" and writes FILE.CNF for Yes (which creates
// the directories the records name, unless /s). main_cfg and file_cfg are
// loaded by the caller.
void file_libraries_menu();

// The directory list of library lib ("<short name> Directories").
void file_dirs_menu(int lib);

// "File Transfer Configuration": runs the editor; on leaving asks "Save
// Changes" and writes FILE.CNF for Yes.
void file_options_menu();

// The records held by Get Item for Put Item, one per list; zeroed at start
// and kept for the whole run.
struct xfer_clipboards {
    file_lib lib;
    file_dir dir;
    file_type viewable;
    file_action testable;
    file_action download_event;
    file_type extractable;
    file_type compressable;
    xfer_protocol protocol;
    alt_path path;
};
extern xfer_clipboards xfer_clipboard;
