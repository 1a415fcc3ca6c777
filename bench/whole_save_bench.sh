#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole saves and imports of the largest configuration (20000 sub-boards,
# 20000 directories, 500 hubs of 500 entries; bench/make_largest_bbs) beside
# cp + sync of the files each writes, in one run: every pair is run
# interleaved, the figures are medians, the ratio is work / reference.
#
#   forced save     what `bcon CTRL /f` does at exit (bench/whole_save_driver
#                   force): the five files read and written, directories
#                   checked (or not, /s)               vs cp + sync of the five
#   one-area save   Message Areas: one sub-board renamed, Save Changes, Yes
#                   (whole_save_driver one-area)        vs cp + sync of MSGS.CNF
#   import          bcon-text import --all --force of the tree's own export
#                   (--no-dirs for the /s figure)       vs cp + sync of the six
#
# Then the peak memory of the import beside the binary files, and the cost
# per record of the forced save and the import at 1000, 5000 and 20000
# records (RECORDS="1000 5000 20000" to change; 0 skips it).
#
#   bash bench/whole_save_bench.sh [build dir] [runs]
set -euo pipefail

build=$(realpath "${1:-build/plain}")
runs=${2:-7}
driver=$build/bench/whole_save_driver
tool=$build/textcfg/bcon-text
maker=$build/bench/make_largest_bbs
records=${RECORDS-1000 5000 20000}
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)"; exit 1; }
work=$(mktemp -d /tmp/whole_save_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A BBS tree of n records in $1, its directories present, its export beside.
make_tree() {  # dir, records
    local dir=$1 n=$2
    "$maker" --records "$n" "$dir/bbs" >/dev/null
    mkdir -p "$dir/c/BBS/MSGS" "$dir/c/BBS/FILES" "$dir/copy"
    (cd "$dir/bbs/CTRL" && BRINDLE_DRIVES="C=$dir/c" "$driver" force . >/dev/null &&
        BRINDLE_DRIVES="C=$dir/c" "$tool" export -o "$dir/bbs.json" .)
}

# Seconds of cp of the files into $work/copy, then sync of the copies.
cp_sync() {  # files...
    local start copies=()
    start=$(now_ns)
    for f; do
        cp "$f" "$work/copy/$(basename "$f")"
        copies+=("$work/copy/$(basename "$f")")
    done
    sync "${copies[@]}"
    echo "scale=6; ($(now_ns) - $start) / 1000000000" | bc
}

# Seconds a command takes as a whole process.
timed() {
    local start
    start=$(now_ns)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    echo "scale=6; ($(now_ns) - $start) / 1000000000" | bc
}

# Runs the work (a command printing its seconds, or "timed ...") and the
# reference runs times, interleaved; prints label, medians and ratio.
pair() {  # label, reference files (space separated), work command...
    local label=$1 files=$2
    shift 2
    local w=() r=()
    for ((i = 0; i < runs; ++i)); do
        w+=("$("$@")")
        # shellcheck disable=SC2086
        r+=("$(cp_sync $files)")
    done
    local wm rm
    wm=$(printf '%s\n' "${w[@]}" | median)
    rm=$(printf '%s\n' "${r[@]}" | median)
    printf '%-46s %9.3f %9.3f %7.2fx\n' "$label" "$wm" "$rm" "$(echo "$wm / $rm" | bc -l)"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $runs runs per pair"
make_tree "$work" 20000
cd "$work/bbs/CTRL"
export BRINDLE_DRIVES="C=$work/c"
five="MAIN.CNF MSGS.CNF FILE.CNF XTRN.CNF CHAT.CNF"
six="$five ../NODE1/NODE.CNF"
cnf_bytes=$(cat $six | wc -c)
printf 'configuration files: %d bytes (%.1f MB)\n\n' "$cnf_bytes" "$(echo "$cnf_bytes / 1000000" | bc -l)"
printf '%-46s %9s %9s %8s\n' "work (reference: cp + sync of its files)" "work s" "cp+sync s" "ratio"
pair "forced save (bcon . /f)" "$five" "$driver" force .
pair "forced save, /s" "$five" "$driver" force . /s
pair "one-area save (rename, Save, Yes)" "MSGS.CNF" "$driver" one-area .
pair "one-area save, /s" "MSGS.CNF" "$driver" one-area . /s
pair "bcon-text import --all --force" "$six" timed "$tool" import --all --force . "$work/bbs.json"
pair "bcon-text import --all --force --no-dirs" "$six" timed "$tool" import --all --force --no-dirs . "$work/bbs.json"

/usr/bin/time -o "$work/time" -f '%M' "$tool" import --all --force . "$work/bbs.json" >/dev/null 2>&1
peak_kb=$(tail -1 "$work/time")
printf '\nimport peak memory: %.1f MB, %.2fx the binary files\n' "$(echo "$peak_kb / 1024" | bc -l)" \
    "$(echo "$peak_kb * 1024 / $cnf_bytes" | bc -l)"

if [ "$records" != 0 ]; then
    printf '\n%-10s %22s %22s\n' "records" "forced save us/record" "import us/record"
    for n in $records; do
        sized="$work/n$n"
        mkdir -p "$sized"
        make_tree "$sized" "$n"
        f=() m=()
        for ((i = 0; i < runs; ++i)); do
            f+=("$(cd "$sized/bbs/CTRL" && BRINDLE_DRIVES="C=$sized/c" "$driver" force .)")
            m+=("$(cd "$sized/bbs/CTRL" && BRINDLE_DRIVES="C=$sized/c" timed "$tool" import --all --force . "$sized/bbs.json")")
        done
        printf '%-10s %22.1f %22.1f\n' "$n" \
            "$(echo "$(printf '%s\n' "${f[@]}" | median) * 1000000 / $n" | bc -l)" \
            "$(echo "$(printf '%s\n' "${m[@]}" | median) * 1000000 / $n" | bc -l)"
        rm -rf "$sized"
    done
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
