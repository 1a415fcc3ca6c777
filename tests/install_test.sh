#!/usr/bin/env bash
# cmake --install into a temporary prefix: the programs, the help files and
# the manual pages land where a Linux admin looks for them, and bcon run
# from the prefix finds its help (F1) in a real terminal.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/tmux/lib.sh"
tmux_setup
prefix=$WORK/prefix
cmake --install "$build" --prefix "$prefix" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; fail "cmake --install failed"; }

for p in bcon lineward installer mkbbs; do
    [ -x "$prefix/bin/$p" ] || fail "bin/$p not installed"
done
for f in share/brindlemar/BCONHELP.IXB share/brindlemar/BCONHELP.DAT \
         share/man/man1/bcon.1 share/man/man1/lineward.1 share/man/man1/installer.1; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
done
man -l "$prefix/share/man/man1/installer.1" 2>/dev/null | grep -q "put a Brindlemar BBS tree" ||
    groff -man -Tascii "$prefix/share/man/man1/installer.1" | grep -q "put a Brindlemar BBS tree" ||
    fail "installer(1) does not format"

"$prefix/bin/mkbbs" "$WORK/bbs" >/dev/null
tmux_start 80 25 "cd '$WORK/bbs/CTRL' && '$prefix/bin/bcon' ."
tmux_wait_for "Text File Sections"
tmux_keys F1
tmux_wait_for "Online Help"
tmux_wait_for "Press ESC to leave the configuration utility."
tmux_keys Escape
tmux_wait_for "Configure"
bcon_exit
echo "install test passed"
