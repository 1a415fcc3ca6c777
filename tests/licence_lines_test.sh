#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of the suite carries the licence's SPDX line near its top
# (C++ and C sources, headers, scripts, CMake files, man pages, help sources).
#   licence_lines_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
missing=0
while IFS= read -r -d '' f; do
    if ! head -n 3 "$f" | grep -q 'SPDX-License-Identifier: MIT'; then
        echo "FAIL: $f has no SPDX-License-Identifier line" >&2
        missing=$((missing + 1))
    fi
done < <(find . \( -path ./build -o -path ./.git -o -path './dist/text' -o -path './dist/xtrn' \) -prune -o \
              -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.sh' -o -name '*.1' \
                         -o -name '*.hlp' -o -name CMakeLists.txt -o -name '*.cmake' \) -print0)
[ "$missing" -eq 0 ] || exit 1
echo "every source file names its licence"
