#!/usr/bin/env bash
# Bytes sent to the terminal for one Down key (median of 9 presses, tmux
# 80x25), in bcon's list of 500 sub-boards of the largest MSGS.CNF, next to
# the same measurement on the list of security levels (System, "Security
# Level Values...").
#   bconmsg_terminal_bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build/plain}" && pwd)
source "$(dirname "$0")/../tests/tmux/lib.sh"

# down_bytes LABEL: the median bytes of 9 Down keys in the list on screen.
down_bytes() {
    local sizes=() i out
    for i in $(seq 1 9); do
        out="$WORK/down$i"
        tmux -L "$TMUX_SOCKET" pipe-pane -o -t t "cat > '$out'"
        sleep 0.1
        tmux_keys Down
        sleep 0.3
        tmux -L "$TMUX_SOCKET" pipe-pane -t t
        sleep 0.1
        sizes+=("$(wc -c < "$out")")
    done
    echo "$1 bytes_per_down_key median $(printf '%s\n' "${sizes[@]}" | sort -n | sed -n 5p)  all: ${sizes[*]}"
}

tmux_setup
"$build/tools/mkbbs" "$WORK/bbs" >/dev/null
"$build/bench/bconmsg_bench" --write-largest "$WORK/bbs/CTRL"
tmux_start 80 25 "cd '$WORK/bbs/CTRL' && exec '$build/bcon/bcon' ."
tmux_wait_for "Text File Sections"
tmux_keys Home Down Down Down Down Down Down Enter  # "Message Areas"
tmux_wait_for "Message group number 0" 30
tmux_keys Home Enter
tmux_wait_for "Group 0 Group"
tmux_keys End Enter
tmux_wait_for "Group 0 Sub-boards"
sleep 0.3
down_bytes "sub-boards (500)"
tmux -L "$TMUX_SOCKET" kill-server

tmux_setup
"$build/tools/mkbbs" "$WORK/bbs" >/dev/null
tmux_start 80 25 "cd '$WORK/bbs/CTRL' && exec '$build/bcon/bcon' ."
tmux_wait_for "Text File Sections"
tmux_keys Home Down Enter  # "System"
tmux_wait_for "System Configuration"
tmux_keys Home Down Down Down Down Down Down Down Down Down Down Down Enter
tmux_wait_for "Level   T/D"
sleep 0.3
down_bytes "security levels (100)"
