#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two editors at once, by hand: runs bcon-text imports against one BBS
#   1. two imports at once, RUNS times (each changes all six files, --force so
#      that both go through): every end state must be one document or the other;
#   2. one import killed with SIGKILL at a random moment, KILLS times: after the
#      next program of the suite (bcon-text check) the configuration must be the
#      old one or the new one.
# Prints the figures; exit status 1 when any end state was a mix.
#
# usage: scripts/import_stress.sh BCON_TEXT MKBBS [RUNS] [KILLS]
set -euo pipefail
tool=$(realpath "$1")
mkbbs=$(realpath "$2")
runs=${3:-200}
kills=${4:-400}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkbbs" "$work/base" >/dev/null
(cd "$work/base/CTRL" && "$tool" export -o "$work/orig.json" .)

# Two documents that change every one of the six files.
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
doc = json.load(open(work + "/orig.json"))
for tag in ("A", "B"):
    d = json.loads(json.dumps(doc))
    d["MAIN.CNF"]["bbs_name"] = "Stress BBS " + tag
    d["MSGS.CNF"]["subs"][0]["long_name"] = "Sub of document " + tag
    d["FILE.CNF"]["libs"][0]["long_name"] = "Library of document " + tag
    d["XTRN.CNF"]["sections"][0]["name"] = "Section " + tag
    d["CHAT.CNF"]["gurus"][0]["name"] = "Guru " + tag
    d["NODE.CNF"][0]["node_name"] = "Node of " + tag
    json.dump(d, open(work + "/" + tag + ".json", "w"), indent=1)
PY

files="CTRL/MAIN.CNF CTRL/MSGS.CNF CTRL/FILE.CNF CTRL/XTRN.CNF CTRL/CHAT.CNF NODE1/NODE.CNF"
state_of() { (cd "$1" && cat $files | sha256sum | cut -c1-16); }

fresh() { rm -rf "$work/bbs"; cp -a "$work/base" "$work/bbs"; }

fresh
orig=$(state_of "$work/bbs")
for tag in A B; do
    fresh
    (cd "$work/bbs/CTRL" && "$tool" import --force . "$work/$tag.json" >/dev/null)
    eval "state_$tag=\$(state_of \"\$work/bbs\")"
done
echo "states: old $orig, A $state_A, B $state_B"

# ---- 1. two imports at once --------------------------------------------------
a_won=0; b_won=0; mixed=0; failed=0
for ((i = 0; i < runs; i++)); do
    fresh
    (cd "$work/bbs/CTRL" && "$tool" import --force . "$work/A.json" >/dev/null 2>&1) & pa=$!
    (cd "$work/bbs/CTRL" && "$tool" import --force . "$work/B.json" >/dev/null 2>&1) & pb=$!
    wait $pa || failed=$((failed + 1))
    wait $pb || failed=$((failed + 1))
    s=$(state_of "$work/bbs")
    if [ "$s" = "$state_A" ]; then a_won=$((a_won + 1))
    elif [ "$s" = "$state_B" ]; then b_won=$((b_won + 1))
    else mixed=$((mixed + 1)); fi
done
echo "two imports at once, $runs runs: ended as A $a_won, as B $b_won, mixed $mixed; imports failed $failed"

# The same without --force: the second import sees the first one's change.
refused=0; mixed_nf=0
for ((i = 0; i < runs / 4; i++)); do
    fresh
    (cd "$work/bbs/CTRL" && "$tool" import . "$work/A.json" >/dev/null 2>&1) & pa=$!
    (cd "$work/bbs/CTRL" && "$tool" import . "$work/B.json" >/dev/null 2>&1) & pb=$!
    ra=0; rb=0
    wait $pa || ra=$?
    wait $pb || rb=$?
    [ $ra -ne 0 ] && refused=$((refused + 1))
    [ $rb -ne 0 ] && refused=$((refused + 1))
    s=$(state_of "$work/bbs")
    if ! { [ "$s" = "$state_A" ] && [ $ra -eq 0 ] && [ $rb -ne 0 ]; } &&
       ! { [ "$s" = "$state_B" ] && [ $rb -eq 0 ] && [ $ra -ne 0 ]; }; then
        mixed_nf=$((mixed_nf + 1))
    fi
done
echo "two imports at once without --force, $((runs / 4)) runs: one refused in each run ($refused refusals); wrong outcomes $mixed_nf"

# ---- 2. killed at a random moment ---------------------------------------------
# How long one import takes here, to spread the kills over it.
fresh
start=$(date +%s%N)
(cd "$work/bbs/CTRL" && "$tool" import --force . "$work/A.json" >/dev/null)
span_us=$((($(date +%s%N) - start) / 1000))
old=0; new=0; mix=0; completed=0; undone=0
for ((i = 0; i < kills; i++)); do
    fresh
    delay_us=$((RANDOM * RANDOM % (span_us * 12 / 10 + 1)))
    (cd "$work/bbs/CTRL" && exec "$tool" import --force . "$work/A.json" >/dev/null 2>&1) & p=$!
    sleep "$(printf '0.%06d' "$delay_us")"
    kill -9 $p 2>/dev/null || true
    wait $p 2>/dev/null || true
    said=$(cd "$work/bbs/CTRL" && "$tool" check -q . 2>&1 || true)
    case "$said" in *"was completed"*) completed=$((completed + 1)) ;; *"was undone"*) undone=$((undone + 1)) ;; esac
    s=$(state_of "$work/bbs")
    if [ "$s" = "$orig" ]; then old=$((old + 1))
    elif [ "$s" = "$state_A" ]; then new=$((new + 1))
    else mix=$((mix + 1)); echo "mixed after a kill at ${delay_us}us: $said"; fi
    stray=$(find "$work/bbs" -name '*.$$$' -o -name 'CONFIG.JN*' | head -1)
    [ -z "$stray" ] || { echo "left behind: $stray"; mix=$((mix + 1)); }
done
echo "killed at a random moment (0..$((span_us * 12 / 10))us of a ${span_us}us import), $kills runs:" \
     "old $old, new $new, mixed $mix; journals completed $completed, undone $undone"
[ $mixed -eq 0 ] && [ $mixed_nf -eq 0 ] && [ $mix -eq 0 ]
