// SPDX-License-Identifier: MIT
// Putting an extracted file set in place. The archiver extracts a set into
// a staging directory inside the directory the set belongs in; once every
// member is there with its size, each file is moved into place:
//   - a new file is renamed into place (it keeps the mode and time the
//     archive gave), a new directory gets the mode and time of the staged
//     one;
//   - an existing file is replaced through the safe writer: the new contents
//     are written and flushed beside it, and renamed over it only when every
//     file of the set has been prepared, so a set that fails (a full disk)
//     replaces nothing; the old file's owner, group and mode stay, and a
//     symbolic link stays a link to the file it names; a program of the
//     archive is executable afterwards wherever it may be read, and the
//     file gets the time the archive gives;
//   - user data that exists (message bases, users, pointers, logs, door
//     data) is never replaced;
//   - with keep_copies, the old contents of every replaced file are kept
//     under backup_dir first, at the same place relative to the target.
#pragma once

#include <sys/types.h>

#include <string>

// Who a tree belongs to. Where root installs into a tree that belongs to
// another user (the BBS's user), what it makes there (directories, new
// files, the folders of copies) is given to that user and group, so that
// the tree's owner can still change and delete everything in it.
struct tree_owner {
    bool change = false;  // root, and the tree belongs to another user
    uid_t uid = 0;
    gid_t gid = 0;
    std::string host_target;  // the target's host path, links resolved
};

// The owner of the target directory as it is now (nothing to change when it
// does not exist yet, or when the caller is not root or owns it).
tree_owner owner_of_tree(const std::string& target);
// Gives what the installation made at path (a DOS path inside the target)
// to the tree's owner. Nothing below the target is followed when it is a
// link, and only what belongs to the caller changes hands. False when it
// could not be given.
bool give_to_owner(const tree_owner& owner, const std::string& path);
// The same for a directory the installation made and everything in it.
bool give_tree_to_owner(const tree_owner& owner, const std::string& dir);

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
    tree_owner owner;        // who gets what is made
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

// Removes a directory with everything in it (DOS path), never following a
// link: the walk goes by directory handles, a link found (the directory
// itself, or anything in it) is removed as a link. False when something
// stayed, with *why (when asked) saying what and why.
bool remove_tree(const std::string& dir, std::string* why = nullptr);
