// SPDX-License-Identifier: MIT
// The error box: where an operation failed (source line, module, action,
// object, access value), over the work area, until a key is pressed.
#pragma once

// Draw the lines of the error box at columns 5-75 from row 5 (no saving, no
// waiting). Lines longer than the box are cut at its right edge. A reason
// (the operating system's word for the failure) gets a line of its own
// after the access value.
void draw_error_report(int line, const char* module, const char* action, const char* object,
                       unsigned long access, const char* reason = nullptr);

// Save the screen under the box (in the next free save slot), draw it, wait
// for a key, then bring the screen back. Never ends the program.
void error_report_text(int line, const char* module, const char* action, const char* object,
                       unsigned long access, const char* reason = nullptr);
