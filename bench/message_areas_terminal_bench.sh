#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Bytes sent to the terminal for one Down key (median of 9 presses, tmux
# 80x25), in bcon's list of 500 sub-boards of the largest MSGS.CNF, next to
# the same measurement on the list of security levels (System, "Security
# Level Values...").
#   message_areas_terminal_bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build/plain}" && pwd)
source "$(dirname "$0")/../tests/tmux/lib.sh"
source "$(dirname "$0")/down_key_bytes.sh"

tmux_setup
"$build/tools/mkbbs" "$WORK/bbs" >/dev/null
"$build/bench/message_areas_bench" --write-largest "$WORK/bbs/CTRL"
tmux_start 80 25 "cd '$WORK/bbs/CTRL' && exec '$build/bcon/bcon' ."
tmux_wait_for "Text File Sections"
tmux_keys Home Down Down Down Down Down Down Enter  # "Message Areas"
tmux_wait_for "Message group number 0" 30
tmux_keys Home Enter
tmux_wait_for "Group 0 Group"
tmux_keys End Enter
tmux_wait_for "Group 0 Sub-boards"
sleep 0.3
echo "sub-boards (500) bytes_per_down_key median $(down_key_bytes)"
tmux_new_server
rm -rf "$WORK/bbs"
"$build/tools/mkbbs" "$WORK/bbs" >/dev/null
tmux_start 80 25 "cd '$WORK/bbs/CTRL' && exec '$build/bcon/bcon' ."
tmux_wait_for "Text File Sections"
tmux_keys Home Down Enter  # "System"
tmux_wait_for "System Configuration"
tmux_keys Home Down Down Down Down Down Down Down Down Down Down Down Enter
tmux_wait_for "Level   T/D"
sleep 0.3
echo "security levels (100) bytes_per_down_key median $(down_key_bytes)"
