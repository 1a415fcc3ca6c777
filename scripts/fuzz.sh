#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target for SECONDS (default 5), each seeded with the files
# of a fresh default BBS; FUZZ_JOBS targets at once (default: all of them).
# An input that takes longer than 10 seconds (a reader that waits or reads
# without end) counts as a finding.
#   fuzz.sh [SECONDS] [PLAIN_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
plain=${2:-build/plain}

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRINDLE_FUZZ=ON -DBRINDLE_BENCH=OFF >/dev/null
targets=(main_cnf_fuzz node_cnf_fuzz xtrn_cnf_fuzz chat_cnf_fuzz msgs_cnf_fuzz file_cnf_fuzz xmb_open_fuzz
         text_import_fuzz mdm_file_fuzz)
jobs=${FUZZ_JOBS:-${#targets[@]}}
cmake --build build/fuzz -j "$(( jobs < $(nproc) ? jobs : $(nproc) ))" --target fuzz_all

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
seed mdm_file_fuzz "$work"/bbs/CTRL/*.MDM "$work/bbs/CTRL/MDMS.IXT"
# Files that include each other: TEST.MDM, A.MDM, B.MDM and C.MDM in one input.
printf 'INIT_STR X\nINCLUDE A\n#--\nRESULT 1 2 3 A\nINCLUDE B\n#--\nINCLUDE A\nINCLUDE C\n#--\nINCLUDE TEST\n' \
    >"$work/corpus-mdm_file_fuzz/chain"

# The targets save files and flush them; keep that off the disk.
export TMPDIR=/dev/shm
status=0
report() {  # report TARGET EXIT_STATUS
    if [ "$2" -eq 0 ]; then
        runs=$(grep -m1 'stat::number_of_executed_units' "$work/$1.log" | awk '{print $2}')
        echo "fuzz $1: ${seconds}s, ${runs:-?} runs, no finding"
    else
        echo "fuzz $1: FINDING"
        tail -n 40 "$work/$1.log"
        cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* . 2>/dev/null || true
        status=1
    fi
}
# Batches of $jobs targets; each batch is reported when all of it is done.
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
    batch=("${targets[@]:first:jobs}")
    pids=()
    for target in "${batch[@]}"; do
        # A target with a dictionary (fuzz/<name>.dict) gets it.
        dict=()
        [ -f "fuzz/${target%_fuzz}.dict" ] && dict=(-dict="$root/fuzz/${target%_fuzz}.dict")
        # Corpus and findings by their full names: a target may change its
        # current directory.
        (cd "$work" && "$root/build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 "${dict[@]}" \
            -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus-$target" \
            >"$work/$target.log" 2>&1) &
        pids+=($!)
    done
    for i in "${!batch[@]}"; do
        rc=0
        wait "${pids[$i]}" || rc=$?
        report "${batch[$i]}" "$rc"
    done
done
exit $status
