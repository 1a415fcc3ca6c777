#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The distribution set is the same byte for byte from every build of the
# same sources: each archive, made again by mklzh from its own members after
# their files got other times and the modes another umask gives, is the
# built one (so every member carries TIME); and the default configuration that CFGS holds comes out the
# same from every run of mkbbs.
#   reproducible_test.sh DIST_DIR MKLZH MKBBS TIME
# TIME is the members' time the build gave them (SOURCE_DATE_EPOCH or the
# last commit's), empty when it had none.
set -euo pipefail
dist=$1 mklzh=$2 mkbbs=$3 time=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "$time" ] || { echo "SKIP: the build had no SOURCE_DATE_EPOCH and no git commit: its archives keep their files' times"; exit 0; }
command -v lhasa >/dev/null || { echo "SKIP: lhasa is not installed (scripts/deps.sh test)"; exit 0; }
mkdir "$work/empty" "$work/again"

for set in EXEC CFGS TEXT DOCS UTIL XTRN XSDK; do
    built=$dist/$set.LZH
    mkdir "$work/$set"
    (cd "$work/$set" && lhasa -xq "$built" >/dev/null) || fail "lhasa cannot extract $set.LZH"
    # Another build: files written now, under umask 002.
    find "$work/$set" -exec touch {} + -exec chmod g+w {} +
    members=()
    while read -r name; do
        case $name in
        */) members+=("${name%/}=$work/empty") ;;
        *) members+=("$name=$work/$set/$name") ;;
        esac
    done < <(lhasa -l "$built" | sed -n '3,$p' | sed '/^----/,$d' | awk '{print $NF}')
    [ ${#members[@]} -gt 0 ] || fail "$set.LZH lists no member"
    (umask 002 && "$mklzh" --mtime "$time" "$work/again/$set.LZH" "${members[@]}") || fail "mklzh failed for $set"
    cmp -s "$built" "$work/again/$set.LZH" || fail "$set.LZH made again differs from the built one"
done

# The configuration files come out of mkbbs the same from run to run.
"$mkbbs" --sample-doors "$work/bbs1" >/dev/null
sleep 1
"$mkbbs" --sample-doors "$work/bbs2" >/dev/null
diff -r "$work/bbs1" "$work/bbs2" >/dev/null || fail "two runs of mkbbs wrote different files"
echo "reproducible distribution set test passed"
