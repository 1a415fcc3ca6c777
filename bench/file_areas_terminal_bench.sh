#!/usr/bin/env bash
# Bytes sent to the terminal for one Down key (tmux, 80x25): in the
# directory list of a library with 500 directories of the largest FILE.CNF
# (500 libraries, 20000 directories), beside the same key in the
# security-level list of the System area. Median of nine presses each.
#   file_areas_terminal_bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build/plain}" && pwd)
source "$(dirname "$0")/../tests/tmux/lib.sh"
tmux_setup

"$build/tools/mkbbs" "$WORK/bbs" >/dev/null
"$build/bench/file_areas_bench" --write-file-cnf "$WORK/bbs/CTRL" >/dev/null
tmux_start 80 25 "cd '$WORK/bbs/CTRL' && exec '$build/bcon/bcon' . /s"
tmux_wait_for "Text File Sections"

# down_key_bytes NAME: nine Down keys, each captured on its own.
down_key_bytes() {
    local sizes=() i out
    for i in $(seq 1 9); do
        out="$WORK/$1.$i"
        tmux -L "$TMUX_SOCKET" pipe-pane -o -t t "cat > '$out'"
        sleep 0.1
        tmux_keys Down
        sleep 0.3
        tmux -L "$TMUX_SOCKET" pipe-pane -t t
        sleep 0.1
        sizes+=("$(wc -c < "$out")")
    done
    echo "$1 median $(printf '%s\n' "${sizes[@]}" | sort -n | sed -n 5p)  all: ${sizes[*]}"
}

# System, "Security Level Values..." (third line from the end).
tmux_keys Home Down Enter
tmux_wait_for "System Configuration"
tmux_keys End Up Up Enter
tmux_wait_for "Level   T/D"
tmux_keys Home
sleep 0.3
down_key_bytes security_level_list_bytes_per_down
tmux_keys Escape Escape
tmux_wait_for "Configure"

# File Areas, the first library (500 directories), "File Directories...".
tmux_keys Home Down Down Down Enter
tmux_wait_for "File library number 0" 30
tmux_keys Home Enter
tmux_wait_for "Library 0 Library"
tmux_keys End Enter
tmux_wait_for "Library 0 Directories" 30
tmux_keys Home
sleep 0.3
down_key_bytes directory_list_bytes_per_down
echo "(target: the directory list at most the security-level list)"
