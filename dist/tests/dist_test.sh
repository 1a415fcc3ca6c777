#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The distribution set as built: every archive passes lhasa's CRC test and
# extracts to what it was made from (lhasa run by its own name: 'lha' may be
# another archiver).
#   dist_test.sh DIST_DIR BCON LINEWARD MKBBS SOURCE_DIR BCON_TEXT
set -euo pipefail
dist=$1 bcon=$2 lineward=$3 mkbbs=$4 src=$5 bcon_text=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for set in EXEC CFGS TEXT DOCS UTIL XTRN XSDK; do
    archive="$dist/$set.LZH"
    [ -f "$archive" ] || fail "$archive missing"
    out=$(lhasa t "$archive" 2>&1) || fail "lhasa t $set.LZH: $out"
    ! grep -qi fail <<<"$out" || fail "lhasa t $set.LZH: $out"
    mkdir "$work/$set"
    lhasa xqfw="$work/$set" "$archive" >/dev/null 2>&1 || fail "lhasa x $set.LZH"
done

same() { cmp -s "$1" "$2" || fail "$2 differs from $1"; }
executable() { [ -x "$1" ] || fail "$1 is not executable"; }

# EXEC: the programs and the help files.
same "$bcon" "$work/EXEC/bcon"
same "$lineward" "$work/EXEC/lineward"
same "$(dirname "$bcon")/BCONHELP.IXB" "$work/EXEC/BCONHELP.IXB"
same "$(dirname "$bcon")/BCONHELP.DAT" "$work/EXEC/BCONHELP.DAT"
executable "$work/EXEC/bcon"
executable "$work/EXEC/lineward"

# CFGS: what mkbbs makes, file for file (the sample doors listed), except its
# DATA tree: no message base may come with the configuration.
"$mkbbs" --sample-doors "$work/fresh" >/dev/null
rm -rf "$work/fresh/DATA"
(cd "$work/fresh" && find . | sort) > "$work/fresh.list"
(cd "$work/CFGS" && find . | sort) > "$work/cfgs.list"
diff -u "$work/fresh.list" "$work/cfgs.list" || fail "CFGS does not hold the tree mkbbs makes"
while read -r f; do
    [ -f "$work/fresh/$f" ] && same "$work/fresh/$f" "$work/CFGS/$f"
done < "$work/fresh.list"
grep -q "HELLO" "$work/CFGS/CTRL/XTRN.CNF" || fail "XTRN.CNF does not list the sample doors"

# TEXT, XTRN, XSDK: the files of dist/ in the source tree.
(cd "$src/text" && find . -type f) | while read -r f; do same "$src/text/$f" "$work/TEXT/$f"; done
(cd "$src/xtrn" && find . -type f) | while read -r f; do same "$src/xtrn/$f" "$work/XTRN/$f"; done
(cd "$src/xsdk" && find . -type f) | while read -r f; do same "$src/xsdk/$f" "$work/XSDK/$f"; done
executable "$work/XTRN/XTRN/HELLO/hello"
executable "$work/XTRN/XTRN/GUESS/guess"

# DOCS: the README and a page per program.
same "$src/../README.md" "$work/DOCS/README.TXT"
for page in BCON INSTALLER LINEWARD; do
    grep -q "^NAME" "$work/DOCS/$page.TXT" || fail "DOCS/$page.TXT is not a manual page"
done

# UTIL: mkbbs and bcon-text.
same "$mkbbs" "$work/UTIL/mkbbs"
executable "$work/UTIL/mkbbs"
same "$bcon_text" "$work/UTIL/bcon-text"
executable "$work/UTIL/bcon-text"

# The sample doors run: HELLO greets and returns on Enter.
out=$(echo | "$work/XTRN/XTRN/HELLO/hello") || fail "hello failed"
grep -q "Hello from the Brindlemar sample door" <<<"$out" || fail "hello said: $out"
out=$(printf 'q\n' | "$work/XTRN/XTRN/GUESS/guess") || fail "guess failed"
grep -q "Bye" <<<"$out" || fail "guess said: $out"
echo "distribution set test passed"
