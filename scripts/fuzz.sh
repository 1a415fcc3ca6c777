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
seed mdm_file_fuzz "$work"/bbs/CTRL/*.MDM "$work/bbs/CTRL/MDMS.IXT"
# Files that include each other: TEST.MDM, A.MDM, B.MDM and C.MDM in one input.
printf 'INIT_STR X\nINCLUDE A\n#--\nRESULT 1 2 3 A\nINCLUDE B\n#--\nINCLUDE A\nINCLUDE C\n#--\nINCLUDE TEST\n' \
    >"$work/corpus-mdm_file_fuzz/chain"

# The targets save files and flush them; keep that off the disk.
export TMPDIR=/dev/shm
pids=()
for target in main_cnf_fuzz node_cnf_fuzz xtrn_cnf_fuzz chat_cnf_fuzz msgs_cnf_fuzz \
              file_cnf_fuzz xmb_open_fuzz mdm_file_fuzz; do
    dict=()
    [ -f "fuzz/${target%_fuzz}.dict" ] && dict=(-dict="$root/fuzz/${target%_fuzz}.dict")
    (cd "$work" && "$root/build/fuzz/fuzz/$target" -max_total_time="$seconds" "${dict[@]}" \
        -print_final_stats=1 "corpus-$target" >"$work/$target.log" 2>&1) &
    pids+=($!)
done
status=0
i=0
for target in main_cnf_fuzz node_cnf_fuzz xtrn_cnf_fuzz chat_cnf_fuzz msgs_cnf_fuzz \
              file_cnf_fuzz xmb_open_fuzz mdm_file_fuzz; do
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
