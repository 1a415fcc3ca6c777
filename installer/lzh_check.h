// A look at an LZH archive before it is handed to the archiver: every
// member header must be complete, its data must lie inside the file, the
// end mark must be there, and no member may name a path outside the
// directory it is extracted into.
#pragma once

#include <string>
#include <vector>

struct lzh_scan {
    bool ok = false;
    std::string problem;             // why the archive is refused (when !ok)
    std::vector<std::string> paths;  // member paths, components joined by '/'
};

// Scans the archive bytes.
lzh_scan lzh_scan_bytes(const std::string& bytes);
// Reads the archive (a DOS path) and scans it; a file that cannot be read is
// refused with the reason.
lzh_scan lzh_scan_file(const std::string& dos_path);
