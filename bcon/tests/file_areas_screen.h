// SPDX-License-Identifier: MIT
// The fixture of the file area editors: the area fixture (which loads
// FILE.CNF beside MAIN.CNF) with empty clipboards and directories made on
// save.
#pragma once

#include <sys/stat.h>

#include <initializer_list>
#include <string>

#include "bcon/file_areas.h"
#include "bcon/tests/area_screen.h"
#include "bcon/text_sections.h"
#include "cnf/file_cnf.h"

class XferScreen : public AreaScreen {
protected:
    void SetUp() override {
        AreaScreen::SetUp();
        xfer_clipboard = xfer_clipboards{};
        text_section_clipboard = text_section{};
        skip_dir_checks = false;
    }
    void TearDown() override {
        skip_dir_checks = false;
        AreaScreen::TearDown();
    }
    void reread() {
        free_file_cfg();
        ASSERT_TRUE(read_file_cnf(bcon_reader_messages));
    }
    // A directory of the BBS's tree (relative to the temporary directory).
    bool is_dir(const std::string& path) const {
        struct stat st;
        return stat(dir.file(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // The recorded screen n (checked to exist).
    std::string shot(size_t n) const {
        const auto& all = script_screen::shots();
        return n < all.size() ? all[n] : std::string("(no screen recorded)");
    }
};

// Leave depth menus with ESC and answer "Save Changes" with Yes.
inline void leave_saving(int depth) {
    for (int i = 0; i < depth; ++i) keys({KEY_ESC_CODE});
    keys({KEY_HOME_CODE, KEY_ENTER_CODE});
}
