# SPDX-License-Identifier: MIT
# Helpers for tests that drive a program in a real terminal under tmux.
# Each test gets its own tmux server (socket) so tests can run in parallel.

tmux_setup() {
    TMUX_SOCKET_BASE="bt$$_${RANDOM}"
    TMUX_SERVERS=0
    TMUX_SOCKET="${TMUX_SOCKET_BASE}_0"
    WORK=$(mktemp -d)
    trap 'tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null; rm -rf "$WORK"' EXIT
}

# bbs_setup MKBBS: tmux_setup, then a default BBS made by MKBBS in
# $WORK/bbs; $ctrl is its control directory.
bbs_setup() {
    tmux_setup
    "$1" "$WORK/bbs" >/dev/null
    ctrl=$WORK/bbs/CTRL
}

# bcon_start BCON: BCON on $ctrl in an 80x25 terminal, up to its top menu.
bcon_start() {
    tmux_start 80 25 "cd '$ctrl' && '$1' ."
    tmux_wait_for "Text File Sections"
}

# u16_at / u32_at FILE OFFSET: the little-endian number at OFFSET;
# hex_at FILE OFFSET COUNT: the bytes as one run of hex digits.
u16_at() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u32_at() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
hex_at() { od -An -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'; }

# tmux_new_server: ends the current tmux server and moves to a fresh socket
# for the next tmux_start. A server that has been told to exit may still own
# its socket for a moment; a new session started on that socket can reach the
# dying server and fail with "server exited unexpectedly".
tmux_new_server() {
    tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null || true
    TMUX_SERVERS=$((TMUX_SERVERS + 1))
    TMUX_SOCKET="${TMUX_SOCKET_BASE}_${TMUX_SERVERS}"
    rm -f "$WORK/rc"
}

# tmux_start WIDTH HEIGHT COMMAND...: runs COMMAND in a new session; when it
# ends, its exit code is written to $WORK/rc.
tmux_start() {
    local w=$1 h=$2; shift 2
    local cmd="$*"
    tmux -L "$TMUX_SOCKET" -f /dev/null new-session -d -s t -x "$w" -y "$h" \
        "TERM=${TEST_TERM:-screen-256color}; export TERM; $cmd; echo \$? > $WORK/rc; sleep 30"
    tmux -L "$TMUX_SOCKET" set-option -g status off >/dev/null
}

tmux_keys() { tmux -L "$TMUX_SOCKET" send-keys -t t "$@"; }

tmux_screen() { tmux -L "$TMUX_SOCKET" capture-pane -p -t t; }

# tmux_wait_for TEXT [SECONDS]: waits until TEXT shows on the screen.
tmux_wait_for() {
    local text=$1 limit=${2:-10} i
    for ((i = 0; i < limit * 20; i++)); do
        if tmux_screen | grep -qF -- "$text"; then return 0; fi
        sleep 0.05
    done
    echo "FAIL: '$text' did not appear; the screen was:" >&2
    tmux_screen >&2
    return 1
}

tmux_wait_exit() {
    local limit=${1:-10} i
    for ((i = 0; i < limit * 20; i++)); do
        if [ -s "$WORK/rc" ]; then cat "$WORK/rc"; return 0; fi
        sleep 0.05
    done
    echo "FAIL: the program did not exit; the screen was:" >&2
    tmux_screen >&2
    return 1
}

fail() { echo "FAIL: $*" >&2; tmux_screen >&2; exit 1; }

# tmux_wait_gone TEXT [SECONDS]: waits until TEXT no longer shows.
tmux_wait_gone() {
    local text=$1 limit=${2:-10} i
    for ((i = 0; i < limit * 20; i++)); do
        if ! tmux_screen | grep -qF -- "$text"; then return 0; fi
        sleep 0.05
    done
    echo "FAIL: '$text' did not go away; the screen was:" >&2
    tmux_screen >&2
    return 1
}

# bcon_exit: from bcon's top menu "Configure", ESC and "Exit BCON", then
# checks that bcon ended with status 0.
bcon_exit() {
    local rc
    tmux_keys Escape
    tmux_wait_for "Exit BCON" || exit 1
    tmux_keys Enter
    rc=$(tmux_wait_exit) || exit 1
    [ "$rc" = 0 ] || fail "bcon exit code $rc"
}

# tmux_wait_for_backup BACKUP ORIGINAL: waits until a configuration file's
# save is complete: its backup BACKUP (the .CNB file) holds ORIGINAL's bytes
# and no temporary file is left in its directory.
tmux_wait_for_backup() {
    local dir i
    dir=$(dirname "$1")
    for ((i = 0; i < 200; i++)); do
        if cmp -s "$1" "$2" && ! ls "$dir" | grep -q '\$\$\$'; then return 0; fi
        sleep 0.05
    done
    fail "$(basename "$1") is not the file from before the save"
}

# tmux_key_bytes KEY: presses KEY nine times, capturing what the program sends
# to the terminal for each press on its own; prints the median byte count,
# then all nine.
tmux_key_bytes() {
    local key=$1 sizes=() i out
    for i in $(seq 1 9); do
        out="$WORK/key_bytes.$i"
        tmux -L "$TMUX_SOCKET" pipe-pane -o -t t "cat > '$out'"
        sleep 0.1
        tmux_keys "$key"
        sleep 0.3
        tmux -L "$TMUX_SOCKET" pipe-pane -t t
        sleep 0.1
        sizes+=("$(wc -c < "$out")")
    done
    echo "$(printf '%s\n' "${sizes[@]}" | sort -n | sed -n 5p)  all: ${sizes[*]}"
}
