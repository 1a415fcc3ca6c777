// Putting an extracted file set in place. The archiver extracts a set into
// a staging directory inside the directory the set belongs in; once every
// member is there with its size, each file is moved into place:
//   - a new file is renamed into place (it keeps the mode the archive gave);
//   - an existing file is replaced through the safe writer: the new contents
//     are written and flushed beside it, and renamed over it only when every
//     file of the set has been prepared, so a set that fails (a full disk)
//     replaces nothing; the old file's owner, group and mode stay, and a
//     symbolic link stays a link to the file it names;
//   - user data that exists (message bases, users, pointers, logs, door
//     data) is never replaced;
//   - with keep_copies, the old contents of every replaced file are kept
//     under backup_dir first, at the same place relative to the target.
#pragma once

#include <string>

struct placing {
    std::string target;      // the installation's target path (ends in a separator)
    std::string dest;        // where the set belongs (target + the set's directory)
    std::string staging;     // what the archiver extracted (ends in a separator)
    bool keep_copies = false;
    std::string backup_dir;  // target + the dated folder (ends in a separator)
    // When set: each turn of replacements goes through the journal in this
    // directory (the control directory), so that a killed installation is
    // completed or undone by the next program that reads the configuration.
    std::string journal_dir;
    // Results.
    int placed = 0, replaced = 0, kept_user_data = 0, copies_kept = 0;
    std::string problem;     // why it failed
};

// The name of the staging directory inside a set's directory.
inline constexpr const char* STAGING_NAME = "INSTALL.$$$";

// Moves every file of p.staging into p.dest as above. False with
// p.problem set when something could not be prepared (nothing replaced
// then) or a rename failed.
bool place_extracted(placing& p);

// Whether a file (its path relative to the target, components joined by
// '/' or '\') holds user data that an installation never replaces.
bool is_user_data(const std::string& relative);

// Removes a directory with everything in it (DOS path). False when
// something stayed.
bool remove_tree(const std::string& dir);
