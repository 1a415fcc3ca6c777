#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: a plain build, a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each
# fuzz target. Build trees go to build/ below the project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-5}

# The tests work in temporary directories and the build trees (ignored by
# git): the source tree must look the same after them as before.
tree_state() { git status --porcelain --untracked-files=all 2>/dev/null || true; }
tree_before=$(tree_state)

echo "== plain build"
cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_WERROR=ON >/dev/null
cmake --build build/plain -j "$jobs"
(cd build/plain && ctest -j "$jobs" --output-on-failure)

echo "== sanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRINDLE_SANITIZE=ON -DBRINDLE_BENCH=OFF -DBRINDLE_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 ctest -j "$jobs" --output-on-failure)

echo "== fuzz targets (${fuzz_seconds}s each)"
bash scripts/fuzz.sh "$fuzz_seconds" build/plain

tree_after=$(tree_state)
if [ "$tree_after" != "$tree_before" ]; then
    echo "FAIL: the tests changed the source tree:" >&2
    diff <(echo "$tree_before") <(echo "$tree_after") >&2 || true
    exit 1
fi
echo "All tests passed."
