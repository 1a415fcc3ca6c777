#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The terminal backend under tmux, in the situations a sysop meets by
# accident: a burst of keys (a paste), a stop from outside (SIGSTOP, then
# `fg` in the shell), and a window too small for the screen.
# usage: terminal_signals_test.sh SCREEN_DEMO
set -euo pipefail
demo=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/tmux/lib.sh"
tmux_setup

new_session() { tmux_new_server; tmux_start "$@"; }
logged() { grep -c "^$1\$" "$WORK/log" || true; }

# ---- A pasted burst: every key arrives, in order --------------------------
new_session 80 25 "LANG=C.UTF-8 SCREEN_DEMO_LOG=$WORK/log $demo"
tmux_wait_for "screen demo"
burst=$(printf 'abcdefghij%.0s' $(seq 1 30))  # 300 characters
tmux_keys -l "$burst"
tmux_keys Enter
tmux_wait_for "Key 1C0D"
tmux_keys Q
rc=$(tmux_wait_exit)
[ "$rc" = 0 ] || fail "exit code $rc after the burst"
[ "$(logged 1E61)" -eq 30 ] || fail "$(logged 1E61) of 30 'a' keys arrived"
[ "$(grep -c . "$WORK/log")" -eq 302 ] || fail "$(grep -c . "$WORK/log") keys logged, expected 302"
[ "$(sed -n 301p "$WORK/log")" = 1C0D ] || fail "Enter did not come after the burst"

# ---- SIGSTOP from outside, then fg: raw keys again ------------------------
# An interactive shell with job control runs the demo; a SIGSTOP cannot be
# caught, and the shell puts its own (line) modes back when the job stops.
rm -f "$WORK/log"
new_session 80 25 "bash --norc --noprofile -i"
tmux_wait_for "bash-"
tmux_keys -l "sh -c 'echo \$\$ > $WORK/pid; exec env LANG=C.UTF-8 SCREEN_DEMO_LOG=$WORK/log $demo'"
tmux_keys Enter
tmux_wait_for "screen demo"
kill -STOP "$(cat "$WORK/pid")"
tmux_wait_for "Stopped"
tmux_keys -l "fg"
tmux_keys Enter
tmux_wait_for "screen demo"
# Keys without Enter must arrive one by one; Ctrl-C is a key, not a signal.
tmux_keys x
tmux_wait_for "Key 2D78"
tmux_keys C-c
tmux_wait_for "Key 2E03"
kill -0 "$(cat "$WORK/pid")" 2>/dev/null || fail "Ctrl-C ended the program"
tmux_keys Q
for ((i = 0; i < 200; i++)); do kill -0 "$(cat "$WORK/pid")" 2>/dev/null || break; sleep 0.05; done
kill -0 "$(cat "$WORK/pid")" 2>/dev/null && fail "the demo did not end after Q"
tmux_wait_for "screen_demo: "

# ---- Too small: ESC and Ctrl-C leave, with the reason on stderr ----------
for key in Escape C-c; do
    new_session 60 20 "LANG=C.UTF-8 $demo 2>$WORK/err"
    tmux_wait_for "Terminal too small"
    tmux_wait_for "ESC quits"
    tmux_keys a Enter q
    sleep 0.2
    [ -s "$WORK/rc" ] && fail "a key other than ESC or Ctrl-C ended the program"
    tmux_keys "$key"
    rc=$(tmux_wait_exit)
    [ "$rc" = 1 ] || fail "exit code $rc after $key on the too-small screen"
    grep -qx "screen_demo: terminal too small (need 80x24, have 60x20)" "$WORK/err" ||
        fail "reason on stderr: $(cat "$WORK/err")"
done
echo "terminal signals test passed"
