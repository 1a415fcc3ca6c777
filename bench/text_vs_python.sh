#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bcon-text beside Python's json.load on the largest configuration, in one
# run: time and peak resident memory (from /usr/bin/time) of export, check
# and import (checking only, and writing every file), and of json.load of the
# same document, next to the size of the binary files.
#
#   bash bench/text_vs_python.sh [build dir] [other bcon-text to compare]
#
# The tree is the largest MSGS.CNF and FILE.CNF the editors allow in a
# default BBS (bench/make_largest_bbs); with FULL=1 every list of every file
# at its limit and every text at its full width (the largest document).
set -euo pipefail

build=${1:-build/plain}
other=${2:-}
tool=$(realpath "$build/textcfg/bcon-text")
maker=$(realpath "$build/bench/make_largest_bbs")
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)"; exit 1; }
work=$(mktemp -d /tmp/text_vs_python.XXXXXX)
trap 'rm -rf "$work"' EXIT

if [ "${FULL:-0}" = 1 ]; then "$maker" --full "$work/bbs"; else "$maker" "$work/bbs"; fi
cd "$work/bbs/CTRL"
cnf_bytes=$(cat ./*.CNF ../NODE*/NODE.CNF | wc -c)
"$tool" export -o "$work/bbs.json" .
json_bytes=$(wc -c < "$work/bbs.json")
printf 'configuration files: %d bytes (%.1f MB); document: %.1f MB\n' \
    "$cnf_bytes" "$(echo "$cnf_bytes / 1000000" | bc -l)" "$(echo "$json_bytes / 1000000" | bc -l)"
printf '%-44s %9s %10s %8s\n' "command" "seconds" "peak MB" "peak/cnf"

measure() {  # label, command...
    local label=$1
    shift
    local out
    /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>&1 || echo "($label failed)"
    out=$(tail -1 "$work/time")
    local secs=${out% *} kb=${out#* }
    printf '%-44s %9s %10.1f %8.2f\n' "$label" "$secs" "$(echo "$kb / 1024" | bc -l)" \
        "$(echo "$kb * 1024 / $cnf_bytes" | bc -l)"
}

run_tool() {  # name, binary
    local name=$1 bin=$2
    measure "$name export" "$bin" export -o "$work/out.json" .
    measure "$name check" "$bin" check -q .
    measure "$name import --dry-run --all" "$bin" import --dry-run --all . "$work/bbs.json"
    measure "$name import --all (writes every file)" "$bin" import --all --no-dirs --no-status . "$work/bbs.json"
}

measure "python3 json.load" python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/bbs.json"
run_tool "bcon-text" "$tool"
if [ -n "$other" ]; then
    # The other program may want its own export (an older layout).
    "$other" export -o "$work/other.json" . 2>/dev/null || true
    [ -s "$work/other.json" ] && cp "$work/other.json" "$work/bbs.json"
    measure "python3 json.load (other's document)" python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/bbs.json"
    run_tool "other" "$(realpath "$other")"
fi
