// SPDX-License-Identifier: MIT
// How the configuration file code reports to its user. The file code never
// draws on the screen itself: bcon installs a reporter that shows pop-up
// notices, console text and error boxes through the interface library; tests
// install one that records everything.
#pragma once

struct cnf_reporter {
    // Pop-up notice ("Reading MAIN.CNF...", "Writing MAIN.CNF..."); null removes it.
    void (*notice)(const char* text);
    // Console text at the cursor (reader messages, "NOPEN: ACCESS DENIED").
    void (*print)(const char* text);
    // The error box: module, line, action ("opening", "writing", ...), object
    // (usually a path), access value.
    void (*error)(const char* module, int line, const char* action, const char* object,
                  unsigned long access);
    // One-button message box (for example "Failed to create %s").
    void (*message)(const char* text);
};

// Install a reporter (null restores the silent default, which drops everything).
void cnf_set_reporter(const cnf_reporter* reporter);
const cnf_reporter& cnf_report();
