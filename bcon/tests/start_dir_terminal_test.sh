#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bcon started away from the BBS, in a real terminal (tmux):
# - from a home directory on the BBS's control directory by its host path:
#   bcon works from where the node directories are found (and says so in
#   the title line), opens Nodes and a node, and its forced save creates the
#   data tree inside the BBS, nothing where it was started;
# - on a control directory of more than 100 characters;
# - on a BBS whose node directory is found nowhere: the first directory a
#   save would create is asked first, and answered No, nothing is created.
#   start_dir_terminal_test.sh BCON_EXECUTABLE MKBBS_EXECUTABLE
set -euo pipefail
bcon=$1
mkbbs=$2
source "$(dirname "$0")/../../tests/tmux/lib.sh"
bbs_setup "$mkbbs"
home=$WORK/home
mkdir "$home"

# Everything under $WORK but the BBS tree itself.
outside_bbs() { (cd "$WORK" && find . -path ./bbs -prune -o -path ./long -prune -o -path ./rc -prune -o -print | sort); }

# ---- Started in the home directory ----------------------------------------------
rm -rf "$WORK/bbs/DATA"
before=$(outside_bbs)
tmux_start 80 25 "cd '$home' && '$bcon' '$ctrl' /f"
tmux_wait_for "Text File Sections"
tmux_screen | head -1 | grep -qF " - in " || fail "the title line does not say where bcon works"
tmux_keys Home Enter
tmux_wait_for "Node 1"
tmux_keys Enter
tmux_wait_for "Node 1 Configuration"
tmux_keys Escape
tmux_wait_gone "Node 1 Configuration"
tmux_keys Escape
tmux_wait_for "Configure"
bcon_exit
[ -d "$WORK/bbs/DATA" ] || fail "the forced save did not create the data directory in the BBS"
[ "$(outside_bbs)" = "$before" ] || fail "bcon created outside the BBS: $(diff <(echo "$before") <(outside_bbs))"
[ -z "$(ls -A "$home")" ] || fail "bcon created in the directory it was started in: $(ls -A "$home")"

# ---- A control directory of more than 100 characters ----------------------------
long=$WORK/long/a-directory-with-a-rather-long-name/and-another-one-below-it/$(printf 'x%.0s' {1..40})
mkdir -p "$long"
"$mkbbs" "$long/bbs" >/dev/null
[ ${#long} -gt 100 ] || fail "the test's path is too short"
tmux_new_server
tmux_start 80 25 "cd '$home' && '$bcon' '$long/bbs/CTRL'"
tmux_wait_for "Text File Sections"
tmux_keys Home Enter
tmux_wait_for "Node 1"
tmux_keys Enter
tmux_wait_for "Node 1 Configuration"
tmux_keys Escape
tmux_wait_gone "Node 1 Configuration"
tmux_keys Escape
tmux_wait_for "Configure"
bcon_exit
[ -z "$(ls -A "$home")" ] || fail "bcon created in the directory it was started in: $(ls -A "$home")"

# ---- No node directory anywhere: asked before any directory is made ------------
mv "$WORK/bbs/NODE1" "$WORK/bbs/NODE1.away"
rm -rf "$WORK/bbs/DATA"
tmux_new_server
tmux_start 80 25 "cd '$home' && '$bcon' '$ctrl' /f"
tmux_wait_for "Text File Sections"
tmux_screen | head -1 | grep -qF " - in " && fail "the title line names a directory bcon did not change to"
tmux_keys Escape
tmux_wait_for "Exit BCON"
tmux_keys Enter
tmux_wait_for "is not found from $home"
tmux_keys Enter
tmux_wait_for "Create Directories Relative to Here"
tmux_keys Enter   # No is offered first
# Without its data directory the e-mail base cannot be made: each error
# box that says so takes a key.
for ((i = 0; i < 20; i++)); do
    [ -s "$WORK/rc" ] && break
    if tmux_screen | grep -qF "<Hit any key>"; then tmux_keys Enter; fi
    sleep 0.2
done
rc=$(tmux_wait_exit) || exit 1
[ "$rc" = 0 ] || fail "bcon exit code $rc"
[ -z "$(ls -A "$home")" ] || fail "bcon created in the directory it was started in: $(ls -A "$home")"
[ ! -e "$WORK/DATA" ] || fail "bcon created $WORK/DATA"
echo "start directory test passed"
