#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kill -9 of real saves, a few hundred times: bcon-text imports one of two
# versions of a BBS's configuration (every file saved through the safe
# writer), is killed at a random moment, then a read of every file (bcon-text
# check, whose readers clean up what a killed save left) runs, and each file is
# checked: it is the version from before the save, or the new one with the
# version from before in its .CNB; no temporary file is left.
#   kill_save_stress.sh [BUILD_DIR] [RUNS]
# Long: run by hand, not part of the test command.
set -euo pipefail
build=$(cd "${1:-build/plain}" && pwd)
runs=${2:-300}
mkbbs=$build/tools/mkbbs
text=$build/textcfg/bcon-text
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$mkbbs" "$work/bbs" >/dev/null
ctrl=$work/bbs/CTRL
node=$work/bbs/NODE1
files=("$ctrl/MAIN.CNF" "$ctrl/MSGS.CNF" "$ctrl/FILE.CNF" "$ctrl/XTRN.CNF" "$ctrl/CHAT.CNF" "$node/NODE.CNF")

# Two versions that differ in every file: A as made, B with other names.
(cd "$ctrl" && "$text" export -o "$work/a.json" .)
python3 - "$work/a.json" "$work/b.json" <<'EOF'
import json, sys
doc = json.load(open(sys.argv[1]))
def rename(value):
    if isinstance(value, dict):
        for k, v in value.items():
            if isinstance(v, str) and k in ("name", "long_name", "sys_name", "bbs_name", "qwk_name", "phone", "node_name", "logon_prompt"):
                value[k] = (v + "B")[:20] if len(v) < 20 else v[:-1] + "B"
            else:
                rename(v)
    elif isinstance(value, list):
        for v in value:
            rename(v)
rename(doc)
json.dump(doc, open(sys.argv[2], "w"), indent=1)
EOF
# The bytes of each version, from a scratch copy.
for v in a b; do
    cp -r "$work/bbs" "$work/scratch"
    (cd "$work/scratch/CTRL" && "$text" import --all --force . "$work/$v.json" >/dev/null)
    mkdir "$work/$v"
    for f in "${files[@]}"; do cp "${f/$work\/bbs/$work/scratch}" "$work/$v/$(basename "$(dirname "$f")")_$(basename "$f")"; done
    rm -rf "$work/scratch"
done
(cd "$ctrl" && "$text" import --all --force . "$work/a.json" >/dev/null)
for f in "${files[@]}"; do
    cmp -s "$f" "$work/a/$(basename "$(dirname "$f")")_$(basename "$f")" || { echo "setup: $f is not version A"; exit 1; }
    cmp -s "$f" "$work/b/$(basename "$(dirname "$f")")_$(basename "$f")" && { echo "setup: $f is the same in both versions"; exit 1; }
done

start=$(date +%s%N)
(cd "$ctrl" && "$text" import --all --force . "$work/b.json" >/dev/null)
(cd "$ctrl" && "$text" import --all --force . "$work/a.json" >/dev/null)
# Most of an import's time is its saves; kills fall within the first 70 %.
window_us=$(( ($(date +%s%N) - start) * 7 / 20000 ))
echo "kills fall at random within the first $((window_us / 1000)) ms of an import"

next=b
killed=0 finished=0 leftovers_seen=0 new_files=0 old_files=0
for ((run = 1; run <= runs; run++)); do
    declare -A before=() backup_before=()
    for f in "${files[@]}"; do
        before[$f]=$(sha1sum < "$f")
        backup_before[$f]=$(sha1sum < "${f%.CNF}.CNB")
    done
    (cd "$ctrl" && exec "$text" import --all --force . "$work/$next.json" >/dev/null 2>&1) &
    pid=$!
    delay=$((RANDOM * 32768 + RANDOM))
    sleep "$(printf '0.%06d' $((delay % window_us)))"
    kill -9 "$pid" 2>/dev/null || true
    status=0
    wait "$pid" 2>/dev/null || status=$?
    if [ "$status" = 137 ]; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
    if ls "$ctrl" "$node" | grep -q '\$'; then leftovers_seen=$((leftovers_seen + 1)); fi
    (cd "$ctrl" && "$text" check -q . >/dev/null) || { echo "run $run: the files do not read back"; exit 1; }
    if ls "$ctrl" "$node" | grep -q '\$'; then
        echo "run $run: left after the clean-up: $(ls "$ctrl" "$node" | grep '\$')"
        exit 1
    fi
    for f in "${files[@]}"; do
        key=$(basename "$(dirname "$f")")_$(basename "$f")
        now=$(sha1sum < "$f")
        backup=${f%.CNF}.CNB
        if [ "$now" = "${before[$f]}" ]; then
            old_files=$((old_files + 1))
            backup_now=$(sha1sum < "$backup")
            [ "$backup_now" = "${backup_before[$f]}" ] || [ "$backup_now" = "${before[$f]}" ] ||
                { echo "run $run: $f is old but its backup is neither the old backup nor the file"; exit 1; }
        elif cmp -s "$f" "$work/$next/$key"; then
            new_files=$((new_files + 1))
            [ "$(sha1sum < "$backup")" = "${before[$f]}" ] ||
                { echo "run $run: $f is new but its backup is not the file from before the save"; exit 1; }
        else
            echo "run $run: $f is neither the old nor the new version"
            exit 1
        fi
    done
    # The next run imports the version most files do not hold yet.
    if cmp -s "$ctrl/MAIN.CNF" "$work/b/CTRL_MAIN.CNF"; then next=a; else next=b; fi
    unset before backup_before
done
echo "runs $runs: killed $killed, finished before the kill $finished, temporaries found after the kill $leftovers_seen"
echo "files found unchanged $old_files, replaced (with the old as backup) $new_files; every check passed"
