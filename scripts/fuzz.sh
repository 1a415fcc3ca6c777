#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 5), all at once, each seeded
# with the files of a fresh default BBS.
#   fuzz.sh [SECONDS] [PLAIN_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
plain=${2:-build/plain}

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRINDLE_FUZZ=ON -DBRINDLE_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target fuzz_all

root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$plain/tools/mkbbs" "$work/bbs" >/dev/null
seed() {  # seed TARGET FILE...
    mkdir -p "$work/corpus-$1"
    cp "${@:2}" "$work/corpus-$1/"
}
seed main_cnf_fuzz "$work/bbs/CTRL/MAIN.CNF"
seed node_cnf_fuzz "$work/bbs/NODE1/NODE.CNF"
seed xtrn_cnf_fuzz "$work/bbs/CTRL/XTRN.CNF"
seed chat_cnf_fuzz "$work/bbs/CTRL/CHAT.CNF"
seed msgs_cnf_fuzz "$work/bbs/CTRL/MSGS.CNF"
seed file_cnf_fuzz "$work/bbs/CTRL/FILE.CNF"
seed xmb_open_fuzz "$work/bbs/DATA/SUBS/GENERAL.XHD" "$work/bbs/DATA/MAIL.XHD"
# bcon-text's import: the whole default BBS as one document and one per file.
bcon_text=$(cd "$plain" && pwd)/textcfg/bcon-text
(cd "$work/bbs/CTRL" && "$bcon_text" export -o "$work/ALL.json" . &&
    "$bcon_text" export --split "$work/split" .)
seed text_import_fuzz "$work/ALL.json" "$work"/split/*.json

# The targets save files and flush them; keep that off the disk.
export TMPDIR=/dev/shm
pids=()
targets="main_cnf_fuzz node_cnf_fuzz xtrn_cnf_fuzz chat_cnf_fuzz msgs_cnf_fuzz file_cnf_fuzz
         xmb_open_fuzz text_import_fuzz"
for target in $targets; do
    # Corpus and findings by their full names: a target may change its
    # current directory.
    (cd "$work" && "$root/build/fuzz/fuzz/$target" -max_total_time="$seconds" \
        -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus-$target" \
        >"$work/$target.log" 2>&1) &
    pids+=($!)
done
status=0
i=0
for target in $targets; do
    if wait "${pids[$i]}"; then
        runs=$(grep -m1 'stat::number_of_executed_units' "$work/$target.log" | awk '{print $2}')
        echo "fuzz $target: ${seconds}s, ${runs:-?} runs, no finding"
    else
        echo "fuzz $target: FINDING"
        tail -n 40 "$work/$target.log"
        cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* . 2>/dev/null || true
        status=1
    fi
    i=$((i + 1))
done
exit $status
