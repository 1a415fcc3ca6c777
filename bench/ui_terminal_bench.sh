#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a sysop feels in a real terminal (tmux, 80x25):
#  1. the CPU time bcon uses while it sits idle in the top menu for 10 seconds;
#  2. the bytes sent to the terminal for one Down key in a long list of
#     40-column items (median of several presses);
#  3. the same in a 132x43 terminal, where the screen is centred.
#   ui_terminal_bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build/plain}" && pwd)
source "$(dirname "$0")/../tests/tmux/lib.sh"
source "$(dirname "$0")/down_key_bytes.sh"
tmux_setup

"$build/tools/mkbbs" "$WORK/bbs" >/dev/null
tmux_start 80 25 "cd '$WORK/bbs/CTRL' && exec '$build/bcon/bcon' ."
tmux_wait_for "Text File Sections"
pid=$(tmux -L "$TMUX_SOCKET" list-panes -t t -F '#{pane_pid}')
sleep 1
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(cpu)
sleep 10
after=$(cpu)
echo "idle_cpu_ms_per_10s $(( (after - before) * 1000 / ticks ))   (target: under 10)"
tmux_new_server
tmux_start 80 25 "exec '$build/bench/list_demo'"
tmux_wait_for "Item 005"
sleep 0.3
echo "bytes_per_down_key median $(down_key_bytes)   (target: at most 120)"
# The same list in a 132x43 terminal, where the 80 columns are centred: the
# differ's relative moves cost what they cost at the left edge.
tmux_new_server
tmux_start 132 43 "exec '$build/bench/list_demo'"
tmux_wait_for "Item 005"
sleep 0.3
echo "bytes_per_down_key_centred_132x43 median $(down_key_bytes)   (target: as at 80x25)"
