// "Save Changes" with a review: F2 at the question lists what the save would
// write, field by field, against the files on disk.
#pragma once

#include <string>
#include <vector>

#include "cnf/cnf_io.h"

// The shared files the current area read, which F2 compares (and NODE.CNF
// while a node is held). The top menu notes each file it reads.
enum review_file : unsigned {
    REVIEW_MAIN = 1,
    REVIEW_MSGS = 2,
    REVIEW_FILE = 4,
    REVIEW_XTRN = 8,
    REVIEW_CHAT = 16,
};
extern unsigned review_files;
void note_file_read(bool (*read)(const reader_messages&));

// The "Save Changes" question (Yes 0, No 1, ESC -1); F2 opens the list of
// what would be saved, and ESC there comes back to the question.
int ask_save_changes(int mode);

// What the save would change: one line per changed field, added and removed
// record, each file's lines under its name ("MSGS.CNF"). The file on disk is
// read again for the comparison.
std::vector<std::string> pending_changes();
