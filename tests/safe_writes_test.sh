#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every whole program writes its files safely: a full standard output, a
# file-size limit, a full file system (a small tmpfs, as root), a file of
# another owner, a file behind a symbolic link, and mkbbs over a BBS.
#   safe_writes_test.sh BCON BCON_TEXT MKBBS
set -euo pipefail
bcon=$(realpath "$1")
bcon_text=$(realpath "$2")
mkbbs=$(realpath "$3")
source "$(dirname "$0")/tmux/lib.sh"
bbs_setup "$mkbbs"

# ---- bcon-text: standard output checked to the end --------------------------
set +e
err=$(cd "$ctrl" && "$bcon_text" export . 2>&1 >/dev/full)
rc=$?
set -e
[ "$rc" = 1 ] || fail "export to a full standard output: exit $rc"
grep -qF "bcon-text: standard output: cannot be written: No space left on device" <<<"$err" ||
    fail "export to a full standard output said: $err"

# ---- bcon-text under a file-size limit: an error with its reason ------------
(cd "$ctrl" && "$bcon_text" export -o "$WORK/export.json" .)
cp "$WORK/export.json" "$WORK/export.before"
set +e
err=$(cd "$ctrl" && ulimit -f 8 && "$bcon_text" export -o "$WORK/export.json" . 2>&1)
rc=$?
set -e
[ "$rc" = 1 ] || fail "export -o under ulimit -f: exit $rc"
grep -qF "File too large" <<<"$err" || fail "export -o under ulimit -f said: $err"
cmp -s "$WORK/export.json" "$WORK/export.before" || fail "a failed export -o changed the previous export"
! ls "$WORK" | grep -q '\$\$\$' || fail "a temporary file was left beside the export"

cp "$ctrl/MAIN.CNF" "$WORK/main.before"
set +e
err=$(cd "$ctrl" && ulimit -f 4 && "$bcon_text" import --all . "$WORK/export.json" 2>&1)
rc=$?
set -e
[ "$rc" = 1 ] || fail "import under ulimit -f: exit $rc"
grep -qF "File too large" <<<"$err" || fail "import under ulimit -f said: $err"
cmp -s "$ctrl/MAIN.CNF" "$WORK/main.before" || fail "a failed import changed MAIN.CNF"
! ls "$ctrl" | grep -q '\$' || fail "a temporary file was left in the control directory: $(ls "$ctrl")"

# ---- mkbbs over a BBS -------------------------------------------------------------
set +e
err=$("$mkbbs" "$WORK/bbs" 2>&1)
rc=$?
set -e
[ "$rc" = 1 ] || fail "mkbbs over a BBS: exit $rc"
grep -qF "already holds a BBS" <<<"$err" || fail "mkbbs over a BBS said: $err"
grep -qF -- "--replace" <<<"$err" || fail "mkbbs does not name --replace: $err"
cmp -s "$ctrl/MAIN.CNF" "$WORK/main.before" || fail "a refused mkbbs changed MAIN.CNF"
"$mkbbs" --replace "$WORK/bbs" >/dev/null || fail "mkbbs --replace failed"
cmp -s "$ctrl/MAIN.CNB" "$WORK/main.before" || fail "mkbbs --replace kept no backup of MAIN.CNF"
[ "$(stat -c %a "$ctrl/MAIN.CNF")" = 600 ] || fail "MAIN.CNF of a new BBS is readable by others"

if [ "$(id -u)" != 0 ]; then
    echo "SKIP: the owner, link and full file system cases need root"
    exit 0
fi

# ---- bcon /f as root: owner, group and mode kept; a link followed ----------------
chown 65534:65534 "$ctrl/MAIN.CNF"
chmod 0640 "$ctrl/MAIN.CNF"
mkdir "$WORK/shared"
mv "$ctrl/MSGS.CNF" "$WORK/shared/msgs-v1.cnf"
ln -s "$WORK/shared/msgs-v1.cnf" "$ctrl/MSGS.CNF"
cp "$WORK/shared/msgs-v1.cnf" "$WORK/msgs.before"
tmux_start 80 25 "cd '$ctrl' && '$bcon' . /f"
tmux_wait_for "Text File Sections"
bcon_exit
[ "$(stat -c '%u:%g %a' "$ctrl/MAIN.CNF")" = "65534:65534 640" ] ||
    fail "bcon /f changed MAIN.CNF to $(stat -c '%u:%g %a' "$ctrl/MAIN.CNF")"
[ -L "$ctrl/MSGS.CNF" ] || fail "bcon /f replaced the link MSGS.CNF by a file"
[ -f "$ctrl/MSGS.CNB" ] && [ ! -L "$ctrl/MSGS.CNB" ] || fail "MSGS.CNB is not a plain backup"
cmp -s "$ctrl/MSGS.CNB" "$WORK/msgs.before" || fail "MSGS.CNB does not hold the file from before the save"
[ "$(ls "$WORK/shared")" = msgs-v1.cnf ] || fail "left beside the link's target: $(ls "$WORK/shared")"
tmux_new_server

# ---- A full file system: bcon /f, bcon-text export -o -----------------------------
mkdir "$WORK/small"
if ! mount -t tmpfs -o size=1m tmpfs "$WORK/small" 2>/dev/null; then
    echo "SKIP: cannot mount a tmpfs here"
    exit 0
fi
trap 'tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null; umount -l "$WORK/small" 2>/dev/null; rm -rf "$WORK"' EXIT
"$mkbbs" "$WORK/small/bbs" >/dev/null
small=$WORK/small/bbs/CTRL
(cd "$small" && "$bcon_text" export -o "$WORK/small/export.json" .)
# Every file grows by what a save puts beside it; fill the disk to the last block.
dd if=/dev/zero of="$WORK/small/FILL" bs=4k 2>/dev/null || true
mkdir "$WORK/before"
cp -p "$small"/*.CN? "$WORK/small/export.json" "$WORK/before/"

set +e
err=$(cd "$small" && "$bcon_text" export -o "$WORK/small/export.json" . 2>&1)
rc=$?
set -e
[ "$rc" = 1 ] || fail "export -o on a full disk: exit $rc"
grep -qF "No space left on device" <<<"$err" || fail "export -o on a full disk said: $err"
cmp -s "$WORK/small/export.json" "$WORK/before/export.json" || fail "export -o on a full disk changed the file"

tmux_start 80 25 "cd '$small' && '$bcon' . /f"
tmux_wait_for "Text File Sections"
tmux_keys Escape
tmux_wait_for "Exit BCON"
tmux_keys Enter
tmux_wait_for "reason: No space left on device"
for _ in 1 2 3 4 5; do
    tmux_screen | grep -qF "<Hit any key>" || break
    tmux_keys Enter
    sleep 0.3
done
rc=$(tmux_wait_exit) || exit 1
for f in "$WORK"/before/*.CN?; do
    cmp -s "$f" "$small/$(basename "$f")" || fail "a failed forced save changed $(basename "$f")"
done
! ls "$small" | grep -q '\$' || fail "a failed forced save left $(ls "$small" | grep '\$')"
echo "PASS"
