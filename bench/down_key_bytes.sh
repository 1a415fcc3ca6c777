# SPDX-License-Identifier: MIT
# down_key_bytes: the bytes sent to the terminal for one Down key in the
# list shown in the tmux session of tests/tmux/lib.sh, captured with
# pipe-pane around each of 9 presses. Prints the median, then all nine.
down_key_bytes() {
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
    echo "$(printf '%s\n' "${sizes[@]}" | sort -n | sed -n 5p)  all: ${sizes[*]}"
}
