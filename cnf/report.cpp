// SPDX-License-Identifier: MIT
// The reporter of the configuration file code: silent until bcon (or a test)
// installs one.
#include "cnf/report.h"

namespace {

void silent_notice(const char*) {}
void silent_print(const char*) {}
void silent_error(const char*, int, const char*, const char*, unsigned long) {}
void silent_message(const char*) {}

const cnf_reporter silent_reporter = {silent_notice, silent_print, silent_error, silent_message};
const cnf_reporter* current = &silent_reporter;

}  // namespace

void cnf_set_reporter(const cnf_reporter* reporter) {
    current = reporter ? reporter : &silent_reporter;
}

const cnf_reporter& cnf_report() {
    return *current;
}
