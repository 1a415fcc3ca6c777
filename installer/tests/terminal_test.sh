#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole installation in a real terminal (tmux): the installer from the
# build tree with the distribution set beside it, a target on a mapped drive
# under a temporary directory, bcon on the new tree and back, the closing
# notice; then the installed tree, and bcon run on it with two areas opened.
#   terminal_test.sh INSTALLER_EXECUTABLE
set -euo pipefail
installer=$1
source "$(dirname "$0")/../../tests/tmux/lib.sh"
tmux_setup
for set in EXEC CFGS TEXT DOCS UTIL XTRN XSDK; do
    [ -f "$(dirname "$installer")/$set.LZH" ] || fail "$set.LZH is not beside the installer"
done
drives="C=$WORK"

tmux_start 80 25 "cd '$WORK' && BRINDLE_DRIVES='$drives' '$installer' 'c:\\bbs'"
tmux_wait_for "Brindlemar Multinode BBS Installation"
tmux_screen | grep -q "Target Path  *C:\\\\BBS\\\\" || fail "target path not shown as C:\\BBS\\"
tmux_screen | grep -q "Install Distribution Disk 2  *All" || fail "disk 2 not All"
tmux_keys End Enter
# bcon runs on the new control directory once every set is in place.
tmux_wait_for "Text File Sections" 60
tmux_wait_for "Configure"
tmux_keys Escape
tmux_wait_for "Exit BCON"
tmux_keys Enter
rc=$(tmux_wait_exit 20) || exit 1
[ "$rc" = 0 ] || fail "installer exit code $rc"
tmux_screen | grep -qF "Start the BBS from its node directory: C:\\BBS\\NODE1" || fail "no closing notice"
tmux_screen | grep -qF "there is no sharing driver to load" || fail "no closing notice"

bbs=$WORK/bbs
[ -d "$bbs" ] || bbs=$WORK/BBS
for f in EXEC/bcon EXEC/lineward EXEC/mkbbs; do
    [ -x "$bbs/$f" ] || fail "$f is not an executable"
done
for f in EXEC/bcon EXEC/lineward; do
    [ -z "$(find "$bbs/$f" -perm /222)" ] || fail "$f is not read-only"
done
for f in EXEC/BCONHELP.IXB EXEC/BCONHELP.DAT CTRL/MAIN.CNF CTRL/MSGS.CNF CTRL/FILE.CNF CTRL/XTRN.CNF \
         CTRL/CHAT.CNF NODE1/NODE.CNF DATA/MAIL.XHD TEXT/MENU/MAIN.ASC \
         DOCS/README.TXT DOCS/BCON.TXT DOCS/INSTALLER.TXT DOCS/LINEWARD.TXT XTRN/HELLO/hello \
         XTRN/GUESS/guess XTRN/SDK/brstatus.h XTRN/SDK/statdemo.c; do
    [ -f "$bbs/$f" ] || fail "$f was not installed"
done
for d in NODE1/TEMP DATA/USER/PTRS DATA/DIRS/UPLOADS; do
    [ -d "$bbs/$d" ] || fail "$d was not installed"
done
# bcon ran with /F after the default configuration: it wrote the five files
# back, keeping the extracted ones as backups.
[ -f "$bbs/CTRL/MAIN.CNB" ] || fail "bcon did not write the configuration back (/F)"
leftover=$(find "$bbs" -iname '*.LZH')
[ -z "$leftover" ] || fail "archive copies left behind: $leftover"

# bcon on the installed tree, as the sysop runs it later: two areas.
tmux_new_server
tmux_start 80 25 "cd '$bbs/NODE1' && BRINDLE_DRIVES='$drives' ../EXEC/bcon ../CTRL"
tmux_wait_for "Text File Sections"
tmux_keys Home S y
tmux_keys Enter
tmux_wait_for "System Configuration"
tmux_wait_for "New Brindlemar BBS"
tmux_keys Escape
tmux_wait_for "Configure"
tmux_keys Home C o
tmux_keys Enter
tmux_wait_for "Command Shells"
tmux_wait_for "Default"
tmux_keys Escape
tmux_wait_for "Configure"
bcon_exit
echo "installer terminal test passed"
