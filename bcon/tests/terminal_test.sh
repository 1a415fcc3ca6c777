#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bcon in a real terminal (tmux): start-up screen, context help, the exit
# prompt and its exit code; then the exits that happen before the screen is
# set up (usage text, no terminal).
#   terminal_test.sh BCON_EXECUTABLE MKBBS_EXECUTABLE
set -euo pipefail
bcon=$1
mkbbs=$2
source "$(dirname "$0")/../../tests/tmux/lib.sh"
tmux_setup
"$mkbbs" "$WORK/bbs" >/dev/null
ln -s "$WORK/bbs/CTRL" "$WORK/ctrl"

# Usage: an unknown switch prints the usage text and ends with code 0.
out=$("$bcon" "$WORK/ctrl" /x) || fail "usage exit code $?"
grep -qF "usage: bcon <ctrl_dir> [/m] [/n] [/s] [/h] [/t#]" <<<"$out" || fail "no usage text: $out"
grep -qF "Brindlemar Configuration Utility  v2.00C" <<<"$out" || fail "no banner: $out"

# No terminal: one line on standard error, exit code 1.
set +e
err=$("$bcon" "$WORK/ctrl" </dev/null 2>&1 >/dev/null)
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "without a terminal the exit code was $rc"
grep -q "^bcon: cannot use the terminal: " <<<"$err" || fail "unexpected error text: $err"

tmux_start 80 25 "cd '$WORK/bbs/CTRL' && '$bcon' ."
tmux_wait_for "Brindlemar Configuration v2.00"
tmux_wait_for "Text File Sections"
for item in Nodes System Networks "File Areas" "File Options" "Chat Features" \
            "Message Areas" "Message Options" "Command Shells" "External Programs"; do
    tmux_screen | grep -qF "$item" || fail "top menu item '$item' missing"
done

# Cursor keys: five down from the top is Chat Features, whose sub-menu opens.
tmux_keys Home Down Down Down Down Down Enter
tmux_wait_for "Artificial Gurus"
tmux_keys Escape
tmux_wait_for "Configure"

# Typed search: "Sy" jumps to System, which opens the system settings.
tmux_keys Home S y Enter
tmux_wait_for "System Configuration"
tmux_keys Escape
tmux_wait_for "Configure"

tmux_keys F1
tmux_wait_for "Online Help"
tmux_wait_for "Press ESC to leave the configuration utility."
tmux_keys Escape
tmux_keys Escape
tmux_wait_for "Exit BCON"
tmux_keys Enter
rc=$(tmux_wait_exit) || exit 1
[ "$rc" = 0 ] || fail "exit code $rc after Exit BCON"
# A window too small for the screen: ESC leaves from there, exit code 1,
# the reason on standard error.
tmux_new_server
tmux_start 70 20 "cd '$WORK/bbs/CTRL' && '$bcon' . 2>'$WORK/err'"
tmux_wait_for "Terminal too small"
tmux_keys Escape
rc=$(tmux_wait_exit) || exit 1
[ "$rc" = 1 ] || fail "exit code $rc after ESC on the too-small screen"
grep -qx "bcon: terminal too small (need 80x24, have 70x20)" "$WORK/err" || fail "stderr: $(cat "$WORK/err")"
echo "terminal test passed"
