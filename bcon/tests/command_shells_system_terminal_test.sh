#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bcon in a real terminal (tmux) on a default BBS: add a command shell and
# save, change a toggle of the system settings and save, and check MAIN.CNF
# and its backup MAIN.CNB on disk after each save.
#   command_shells_system_terminal_test.sh BCON_EXECUTABLE MKBBS_EXECUTABLE
set -euo pipefail
bcon=$1
mkbbs=$2
source "$(dirname "$0")/../../tests/tmux/lib.sh"
bbs_setup "$mkbbs"
cp "$ctrl/MAIN.CNF" "$WORK/main.original"

bcon_start "$bcon"

# Command Shells: Ins proposes "Menu Shell" with the code MENU; take both.
tmux_keys C o
tmux_keys Enter
tmux_wait_for "Command Shells"
tmux_wait_for "Default"
tmux_keys IC
tmux_wait_for "Command Shell Name: Menu Shell"
tmux_keys Enter
tmux_wait_for "Command Shell Internal Code: MENU"
tmux_keys Enter
tmux_wait_for "Menu Shell   "
tmux_keys Escape
tmux_wait_for "Save Changes"
tmux_keys Enter
tmux_wait_gone "Save Changes"
tmux_wait_for_backup "$ctrl/MAIN.CNB" "$WORK/main.original"

original_size=$(stat -c %s "$WORK/main.original")
size=$(stat -c %s "$ctrl/MAIN.CNF")
[ "$size" -eq $((original_size + 111)) ] || fail "MAIN.CNF is $size bytes, expected $((original_size + 111))"
grep -q "MENU" "$ctrl/MAIN.CNF" || fail "the new shell's code is not in MAIN.CNF"
cp "$ctrl/MAIN.CNF" "$WORK/main.with_shell"

# System, Toggle Options, Allow Aliases: Yes becomes No.
tmux_keys Home S y
tmux_keys Enter
tmux_wait_for "System Configuration"
tmux_keys T
tmux_keys Enter
tmux_wait_for "Toggle Options"
tmux_screen | grep -q "Allow Aliases  *Yes" || fail "Allow Aliases is not Yes in the default BBS"
tmux_keys Enter
tmux_wait_for "Allow Users to Use Aliases"
tmux_keys Down Enter
tmux_wait_for "Allow Aliases                    No"
tmux_keys Escape
tmux_keys Escape
tmux_wait_for "Save Changes"
tmux_keys Enter
tmux_wait_gone "Save Changes"
tmux_wait_for_backup "$ctrl/MAIN.CNB" "$WORK/main.with_shell"
differing=$( (cmp -l "$ctrl/MAIN.CNF" "$WORK/main.with_shell" || true) | wc -l)
[ "$differing" -eq 1 ] || fail "$differing bytes changed for one toggle"
read -r _ new old < <(cmp -l "$ctrl/MAIN.CNF" "$WORK/main.with_shell" || true)
bits=$(( 8#$new ^ 8#$old ))
[ $((bits & (bits - 1))) -eq 0 ] || fail "more than one bit changed for one toggle"

# A pasted line longer than the 40 characters of System, Location, with its
# CR in the same burst: the field takes what fits and the CR closes it.
cp "$ctrl/MAIN.CNF" "$WORK/main.before_paste"
tmux_keys Home S y
tmux_keys Enter
tmux_wait_for "System Configuration"
tmux_keys Home Down Enter
tmux_wait_for "Location:"
tmux_keys -l "$(printf 'Q%.0s' $(seq 1 90))"$'\r'
tmux_wait_for "QQQQQQQQQQQQQQQQQQQQ"
tmux_wait_gone "Location:"
tmux_keys Escape
tmux_wait_for "Save Changes"
tmux_keys Down Enter
tmux_wait_gone "Save Changes"
cmp -s "$ctrl/MAIN.CNF" "$WORK/main.before_paste" || fail "MAIN.CNF changed although No was answered"

tmux_keys Escape
tmux_wait_for "Exit BCON"
tmux_keys Enter
rc=$(tmux_wait_exit) || exit 1
[ "$rc" = 0 ] || fail "exit code $rc after Exit BCON"
echo "command shells and system terminal test passed"
