// SPDX-License-Identifier: MIT
// "Save Changes" with a review: F2 at the question lists what the save would
// write, field by field, against the files on disk.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The "Save Changes" question (Yes 0, No 1, ESC -1); F2 opens the list of
// what `write` (the area's save) would write, and ESC there comes back to
// the question. Without `write` F2 is not offered.
int ask_save_changes(int mode, const std::function<bool()>& write);

// What `write` would change: it runs with every file it writes held back in
// a set that is then dropped (nothing is written, no directory made, no
// message base touched), and each file it would replace is compared, field
// by field, with that file on disk, both read with the program's readers.
// So the list names exactly the files Yes writes, with the values they
// will hold. One line per changed field, added and removed record, under
// each file's name ("MSGS.CNF:", "..\NODE2\NODE.CNF:").
std::vector<std::string> pending_changes(const std::function<bool()>& write);

// True while pending_changes runs a save that writes nothing: what a save
// function notes about a save it made must wait for the real one.
bool reviewing_save();

// Tests: called with the lines F2 lists each time it opens. Null normally.
extern void (*review_listed)(const std::vector<std::string>& lines);
