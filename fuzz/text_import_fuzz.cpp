// SPDX-License-Identifier: MIT
// Fuzz target: bcon-text's import of any JSON text into a default BBS. The
// document is checked (nothing may crash, leak or hang); one that passes is
// imported for real and must then be accepted there too (a save may fail: a
// node directory the document names may not exist), the files written must
// read, and their export must be stable: imported, it exports the same
// again. The BBS is put back afterwards.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include <fstream>

#include "cnf/defaults.h"
#include "cnf/cnf_globals.h"
#include "textcfg/bbs_text.h"

namespace {

std::string scratch_dir;

std::string export_text() {
    bbs_images bbs;
    problem_list problems;
    load_bbs(&bbs, &problems, false);
    for (const problem& p : problems)
        if (p.what.compare(0, 7, "damaged") == 0) abort();
    std::string text;
    export_bbs(bbs, false, [&](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return text;
}

// A document written to a file of the scratch directory, for import.
std::string document_file(const std::string& name, const void* data, size_t size) {
    const std::string path = scratch_dir + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(static_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
    return path;
}

// A default BBS in a scratch directory, made once; the current directory is
// its CTRL (the node directory is relative to it).
const std::string& original_export() {
    static const std::string& doc = *new std::string([] {
        const char* base = getenv("TMPDIR");
        static std::string made = std::string(base && *base ? base : "/tmp") + "/textfuzzXXXXXX";
        if (!mkdtemp(made.data())) abort();
        scratch_dir = made;
        std::atexit([] { std::filesystem::remove_all(made); });
        std::string error;
        if (!make_default_bbs(made + "/bbs", &error)) abort();
        std::filesystem::current_path(made + "/bbs/CTRL");
        if (!set_control_dir(".")) abort();
        skip_dir_checks = true;
        skip_status_update = true;
        return export_text();
    }());
    return doc;
}

bool starts_with(const std::string& text, const char* start) {
    return text.compare(0, std::strlen(start), start) == 0;
}

bool only_failed_saves(const problem_list& problems) {
    for (const problem& p : problems)
        if (!starts_with(p.what, "could not be saved")) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& original = original_export();
    const std::string fuzz = document_file("fuzz.json", data, size);
    import_options dry;
    dry.dry_run = true;
    if (any_error(import_documents({fuzz}, dry).problems)) return 0;

    const import_result real = import_documents({fuzz}, {});
    if (!only_failed_saves(real.problems)) abort();
    if (real.problems.empty()) {
        // A node directory the document named may hold no NODE.CNF; anything
        // the import wrote must read, and export the same again.
        const std::string once = export_text();
        const import_result again = import_documents({document_file("again.json", once.data(), once.size())}, {});
        if (again.problems.empty() && export_text() != once) abort();
    }

    import_options all;
    all.write_all = true;
    if (any_error(import_documents({document_file("original.json", original.data(), original.size())}, all).problems))
        abort();
    return 0;
}
