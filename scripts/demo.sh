#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up what the demo needs on a fresh Debian machine, builds bcon, mkbbs,
# lineward and bcon-text, makes a ready-made demo BBS in demo/ (once) and
# starts bcon on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh demo
cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/plain -j "$(nproc)" --target bcon mkbbs lineward bcon-text
if [ ! -f demo/CTRL/MAIN.CNF ]; then
    build/plain/tools/mkbbs demo
fi
cd demo/CTRL
exec ../../build/plain/bcon/bcon . "$@"
