#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bcon in a real terminal (tmux) on a default BBS: in Networks add a QWK hub
# with one networked sub-board and a FidoNet system address, save, and check
# MSGS.CNF and its backup MSGS.CNB on disk.
#   networks_terminal_test.sh BCON_EXECUTABLE MKBBS_EXECUTABLE
set -euo pipefail
bcon=$1
mkbbs=$2
source "$(dirname "$0")/../../tests/tmux/lib.sh"
bbs_setup "$mkbbs"
cp "$ctrl/MSGS.CNF" "$WORK/msgs.original"


# A key, then a moment for the program to take it (ESC is told from the
# start of a key sequence by a short pause).
key() {
    tmux_keys "$@"
    sleep 0.2
}

bcon_start "$bcon"

# Configure, Networks: the third item.
key Home Down Down Enter
tmux_wait_for "FidoNet EchoMail and NetMail"

# QWK Packet Networks, Network Hubs..., Ins: a hub HUBONE.
key Enter
tmux_wait_for "Default Tagline"
key Enter
tmux_wait_for "QWK Network Hubs"
key IC
tmux_wait_for "System ID:"
tmux_keys hubone Enter
tmux_wait_for "HUBONE"
key Enter
tmux_wait_for "HUBONE Network Hub"
tmux_screen | grep -q "Call-out Command Line      %!qnet" || fail "a new hub calls out with %!qnet"

# Networked Sub-boards..., Ins: group Main, sub-board General, conference
# 12, Ctrl-A codes stripped.
key End Enter
tmux_wait_for "Networked Sub-boards"
key IC
tmux_wait_for "Message Groups"
key Enter
tmux_wait_for "Main Sub-boards"
key Enter
tmux_wait_for "Conference Number on Hub"
tmux_keys 12 Enter
tmux_wait_for "Ctrl-A Codes"
key Enter
tmux_wait_for "Main            General"

# Back to the Networks menu: the list, the hub, the hub list, QWK.
key Escape
key Escape
key Escape
key Escape
tmux_wait_gone "Default Tagline"

# FidoNet EchoMail and NetMail, System Addresses, Ins: 1:234/5.
key Down Enter
tmux_wait_for "Default Outbound Address"
key Home Enter
tmux_wait_for "System Addresses  "
key IC
tmux_wait_for "Address: 1:1/0"
tmux_keys 1:234/5 Enter
tmux_wait_for "Main     1:234/5"
key Escape
tmux_wait_for "System Addresses           1:234/5"
key Escape
key Escape
tmux_wait_for "Save Changes"
key Enter
tmux_wait_gone "Save Changes"
tmux_wait_for "Text File Sections"

cmp -s "$ctrl/MSGS.CNB" "$WORK/msgs.original" || fail "MSGS.CNB is not the file from before the save"
original_size=$(stat -c %s "$WORK/msgs.original")
size=$(stat -c %s "$ctrl/MSGS.CNF")
# One address (8 bytes), one hub (274) with one networked sub-board (5).
[ "$size" -eq $((original_size + 287)) ] || fail "MSGS.CNF is $size bytes, expected $((original_size + 287))"

# The default BBS has one group and one sub-board: the addresses follow
# at 1034 + 2 + 194 + 2 + 697.
addresses=1929
[ "$(hex_at "$ctrl/MSGS.CNF" $addresses 10)" = 01000100ea0005000000 ] || fail "the address is not 1:234/5"
hubs=$((addresses + 2 + 8 + 441 + 128))
[ "$(hex_at "$ctrl/MSGS.CNF" $hubs 2)" = 0100 ] || fail "MSGS.CNF does not hold one hub"
hub=$((hubs + 2))
[ "$(hex_at "$ctrl/MSGS.CNF" $hub 16)" = 4855424f4e4500000000000000ff0100 ] ||
    fail "the hub's ID, time, frequency, days or node are wrong"
[ "$(hex_at "$ctrl/MSGS.CNF" $((hub + 16)) 7)" = 2521716e657400 ] || fail "the hub's call-out command is not %!qnet"
[ "$(hex_at "$ctrl/MSGS.CNF" $((hub + 208)) 7)" = 01000c00000004 ] ||
    fail "the networked sub-board is not conference 12, sub-board 0, Ctrl-A stripped"

key Escape
tmux_wait_for "Exit BCON"
key Enter
rc=$(tmux_wait_exit) || exit 1
[ "$rc" = 0 ] || fail "exit code $rc after Exit BCON"
echo "networks terminal test passed"
