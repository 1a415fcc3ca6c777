// SPDX-License-Identifier: MIT
// The JSON Schema (draft 2020-12) of the document bcon-text exports, made
// from the same walks of the files that export, import and check use, so
// that it names exactly the keys they do, with the editors' rules.
#pragma once

#include <string>

// The schema as indented JSON text, ending in a newline.
std::string document_schema();
