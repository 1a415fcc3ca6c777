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

#include "cnf/defaults.h"
#include "cnf/cnf_globals.h"
#include "textcfg/bbs_text.h"

namespace {

// A default BBS in a scratch directory, made once; the current directory is
// its CTRL (the node directory is relative to it).
const json& original_export() {
    static const json& doc = *new json([] {
        const char* base = getenv("TMPDIR");
        static std::string made = std::string(base && *base ? base : "/tmp") + "/textfuzzXXXXXX";
        if (!mkdtemp(made.data())) abort();
        std::atexit([] { std::filesystem::remove_all(made); });
        std::string error;
        if (!make_default_bbs(made + "/bbs", &error)) abort();
        std::filesystem::current_path(made + "/bbs/CTRL");
        if (!set_control_dir(".")) abort();
        skip_dir_checks = true;
        skip_status_update = true;
        bbs_images bbs;
        problem_list problems;
        load_bbs(&bbs, &problems, false);
        if (!problems.empty()) abort();
        return export_bbs(bbs, false);
    }());
    return doc;
}

bool starts_with(const std::string& text, const char* start) {
    return text.compare(0, std::strlen(start), start) == 0;
}

// A node directory the document named may hold no NODE.CNF; anything the
// import wrote must read.
json export_now() {
    bbs_images bbs;
    problem_list problems;
    load_bbs(&bbs, &problems, false);
    for (const problem& p : problems)
        if (starts_with(p.what, "damaged")) abort();
    return export_bbs(bbs, false);
}

bool only_failed_saves(const problem_list& problems) {
    for (const problem& p : problems)
        if (!starts_with(p.what, "could not be saved")) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const json& original = original_export();
    json doc;
    try {
        doc = json::parse(data, data + size);
    } catch (const json::exception&) {  // as bcon-text: syntax, or a number out of every range
        return 0;
    }
    import_options dry;
    dry.dry_run = true;
    if (any_error(import_documents({{"fuzz", doc}}, dry).problems)) return 0;

    const import_result real = import_documents({{"fuzz", doc}}, {});
    if (!only_failed_saves(real.problems)) abort();
    if (real.problems.empty()) {
        const json once = export_now();
        const import_result again = import_documents({{"again", once}}, {});
        if (again.problems.empty() && export_now() != once) abort();
    }

    import_options all;
    all.write_all = true;
    if (any_error(import_documents({{"original", original}}, all).problems)) abort();
    return 0;
}
