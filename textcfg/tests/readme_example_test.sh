#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the worked example of the README's bcon-text section on a new BBS and
# compares what it prints with the output the README shows.
#   readme_example_test.sh README.md BCON_TEXT MKBBS
set -euo pipefail
readme=$1
bcon_text=$2
mkbbs=$3
if ! command -v jq >/dev/null; then
    echo "SKIP: jq is not installed (scripts/deps.sh test installs it)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fenced block after a marker line.
block_after() {
    awk -v marker="<!-- README example: $1 -->" '
        $0 == marker { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$readme"
}
block_after commands >"$work/commands.sh"
block_after output >"$work/expected"
[ -s "$work/commands.sh" ] && [ -s "$work/expected" ] || { echo "FAIL: no example in $readme"; exit 1; }

mkdir "$work/bin"
ln -s "$(realpath "$bcon_text")" "$work/bin/bcon-text"
"$mkbbs" "$work/demo" >/dev/null
(cd "$work/demo/CTRL" && PATH="$work/bin:$PATH" bash "$work/commands.sh") >"$work/printed" 2>&1 || true
if ! diff -u "$work/expected" "$work/printed"; then
    echo "FAIL: the README's example prints otherwise (above: - the README, + the program)"
    exit 1
fi
echo "the README's example prints what the README shows"
