// SPDX-License-Identifier: MIT
// whole_save_driver: one save of bcon, timed in the process, for
// bench/whole_save_bench.sh (which runs it beside cp + sync of the same files).
//
//   whole_save_driver force CTRL_DIR [/s] [/h]
//       what `bcon CTRL_DIR /f` does at its exit: the configuration lock,
//       the five files read and written back (directories checked, message
//       bases brought in line unless /s, /h)
//   whole_save_driver one-area CTRL_DIR [/s] [/h]
//       "Message Areas" with MAIN.CNF and MSGS.CNF read beforehand (not
//       timed): the first sub-board of the first group renamed (the last
//       character of its long name becomes A, or B when it is A), ESC out,
//       "Save Changes" answered Yes, until the group list has been left
//
// Prints the seconds the timed part took. The screen is the headless one,
// so no terminal output is part of the figure.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bcon/bcon.h"
#include "bcon/kit/guarded_save.h"
#include "bcon/kit/reader_messages.h"
#include "bcon/kit/save_review.h"
#include "bcon/message_areas.h"
#include "cnf/cnf_globals.h"
#include "cnf/force_save.h"
#include "cnf/main_cnf.h"
#include "cnf/msgs_cnf.h"
#include "dosfs/dosfs_config_lock.h"
#include "screen/headless.h"
#include "uifc/uifc.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) headless_key(c);
}

int usage() {
    std::fprintf(stderr,
                 "usage: whole_save_driver force CTRL_DIR [/s] [/h]\n"
                 "       whole_save_driver one-area CTRL_DIR [/s] [/h]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    const bool one_area = mode == "one-area";
    if (!one_area && mode != "force") return usage();
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "/s") == 0) skip_dir_checks = true;
        else if (std::strcmp(argv[i], "/h") == 0) skip_status_update = true;
        else return usage();
    }
    if (chdir(argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    set_ctrl_dir(".\\");
    headless_start(25, true);
    headless_set_exhausted_esc_limit(100);
    bcon_setup_screen(argv[0]);

    if (!one_area) {
        const auto start = std::chrono::steady_clock::now();
        dos_config_lock lock;
        if (!lock_for_reading(lock) || !force_save_configs(bcon_reader_messages)) return 1;
        std::printf("%.6f\n", seconds_since(start));
        return 0;
    }

    {
        dos_config_lock lock;
        if (!lock_for_reading(lock)) return 1;
        start_area_reads();
        if (!read_main_cnf(bcon_reader_messages) || !read_msgs_cnf(bcon_reader_messages)) return 1;
    }
    // Group 0, "Message Sub-boards...", its first sub-board, "Long Name".
    keys({KEY_HOME_CODE, KEY_ENTER_CODE, KEY_END_CODE, KEY_ENTER_CODE, KEY_HOME_CODE, KEY_ENTER_CODE,
          KEY_HOME_CODE, KEY_ENTER_CODE});
    // A name that differs from what it is, run after run.
    char letter = 'A';
    for (const subboard* s : msgs_cfg.subs)
        if (s->group == 0) {
            const size_t n = strnlen(s->long_name, sizeof s->long_name);
            if (n > 0 && s->long_name[n - 1] == 'A') letter = 'B';
            break;
        }
    keys({KEY_END_CODE, KEY_BS_CODE});
    headless_type(std::string(1, letter) + "\r");
    // Out of the sub-board menu, the list, the group menu and the group
    // list; "Save Changes": Yes.
    keys({KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_ESC_CODE, KEY_HOME_CODE, KEY_ENTER_CODE});
    changes = 0;
    const auto start = std::chrono::steady_clock::now();
    message_groups_menu();
    const double took = seconds_since(start);
    if (headless_pending() != 0 || changes != 0) {
        std::fprintf(stderr, "whole_save_driver: the key script did not end in a save\n%s\n",
                     headless_dump().c_str());
        return 1;
    }
    std::printf("%.6f\n", took);
    return 0;
}
