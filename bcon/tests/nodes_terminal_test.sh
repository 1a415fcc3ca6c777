#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bcon in a real terminal (tmux) on a default BBS: add a node, open it,
# configure its modem from a modem type, change a control string and save;
# then check MAIN.CNF, the new node's NODE.CNF and its backup NODE.CNB.
#   nodes_terminal_test.sh BCON_EXECUTABLE MKBBS_EXECUTABLE
set -euo pipefail
bcon=$1
mkbbs=$2
source "$(dirname "$0")/../../tests/tmux/lib.sh"
bbs_setup "$mkbbs"
node2=$WORK/bbs/NODE2
main_size=$(stat -c %s "$ctrl/MAIN.CNF")

# down N: N times the Down key.
down() { local i; for ((i = 0; i < $1; i++)); do tmux_keys Down; done; }

bcon_start "$bcon"
tmux_keys Home Enter
tmux_wait_for "Node 1"

# Ins: the path of node 2 is offered; take it. MAIN.CNF and the new
# NODE.CNF are written at once.
tmux_keys IC
tmux_wait_for "Node 2 Path: ..\\NODE2\\"
tmux_keys Enter
tmux_wait_for "Node 2"
for ((i = 0; i < 100; i++)); do [ -f "$node2/NODE.CNF" ] && break; sleep 0.05; done
[ -f "$node2/NODE.CNF" ] || fail "no NODE.CNF in NODE2"
[ "$(stat -c %s "$ctrl/MAIN.CNF")" -eq $((main_size + 64)) ] || fail "MAIN.CNF did not grow by one node"
[ "$(u16_at "$ctrl/MAIN.CNF" 227)" = 2 ] || fail "MAIN.CNF does not count 2 nodes"
[ "$(u16_at "$node2/NODE.CNF" 0)" = 2 ] || fail "the new NODE.CNF is not node 2"
cp "$node2/NODE.CNF" "$WORK/node2.inserted"

# Node 2, Modem Configuration, Auto-Configuration: V.34.
tmux_keys End Enter
tmux_wait_for "Node 2 Configuration"
tmux_keys Home; down 9; tmux_keys Enter
tmux_wait_for "Modem Configuration"
tmux_keys Home; down 12; tmux_keys Enter
tmux_wait_for "V.34 Modem (28800/33600 bps)"
tmux_wait_for "Virtual Modem / Telnet Bridge"
tmux_keys Home; down 2; tmux_keys Enter
tmux_wait_for "Continue with Modem Auto-Configuration"
tmux_keys Home Enter
tmux_wait_for "Modem configured as V.34 Modem (28800/33600 bps)"
tmux_keys Enter
tmux_wait_gone "Modem configured as"
tmux_keys Escape
tmux_wait_gone "Modem Type"
tmux_screen | grep -q "DTE Rate  *115200" || fail "the DTE rate of the type is not shown"

# Control Strings, Dial String: pulse dialling.
tmux_keys Home; down 11; tmux_keys Enter
tmux_wait_for "Modem Control Strings"
tmux_keys Home; down 3; tmux_keys Enter
tmux_wait_for "Dial String: ATDT"
tmux_keys a t d p Enter
tmux_wait_for "ATDP"
tmux_keys Escape
tmux_wait_gone "Modem Control Strings"
tmux_keys Escape
tmux_wait_gone "Auto-Configuration..."
tmux_keys Escape
tmux_wait_for "Save Changes"
tmux_keys Enter
tmux_wait_gone "Save Changes"
for ((i = 0; i < 100; i++)); do cmp -s "$node2/NODE.CNB" "$WORK/node2.inserted" && break; sleep 0.05; done
cmp -s "$node2/NODE.CNB" "$WORK/node2.inserted" || fail "NODE.CNB is not the NODE.CNF from before the save"

# The saved node: V.34's rate, flow control and strings, the typed dial
# string (upper case), and the 16 result codes of the type and its includes.
[ "$(u16_at "$node2/NODE.CNF" 0)" = 2 ] || fail "NODE.CNF is not node 2 any more"
[ "$(u32_at "$node2/NODE.CNF" 3060)" = 115200 ] || fail "DTE rate $(u32_at "$node2/NODE.CNF" 3060), expected 115200"
[ $(( $(u32_at "$node2/NODE.CNF" 3064) & 7 )) = 7 ] || fail "flow control and locked rate not set"
dd if="$node2/NODE.CNF" bs=1 skip=3260 count=4 2>/dev/null | grep -q "ATDP" || fail "the dial string is not ATDP"
grep -q "AT&FE0V0X4&C1&D2&K3S0=0|" "$node2/NODE.CNF" || fail "the init string of the type is missing"
[ "$(u16_at "$node2/NODE.CNF" 3457)" = 16 ] || fail "$(u16_at "$node2/NODE.CNF" 3457) result codes, expected 16"
[ "$(stat -c %s "$node2/NODE.CNF")" -eq $((3459 + 16 * 15)) ] || fail "NODE.CNF has the wrong length"
[ "$(stat -c %s "$ctrl/MAIN.CNF")" -eq $((main_size + 64)) ] || fail "MAIN.CNF changed by the node's save"

tmux_keys Escape
tmux_wait_gone "Node 2"
tmux_keys Escape
tmux_wait_for "Exit BCON"
tmux_keys Enter
rc=$(tmux_wait_exit) || exit 1
[ "$rc" = 0 ] || fail "exit code $rc after Exit BCON"
echo "nodes terminal test passed"
