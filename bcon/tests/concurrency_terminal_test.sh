#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two editors at once, in real terminals (tmux): two bcon sessions on one BBS
# that save the same area, and bcon open while bcon-text import changes the
# file. The second saver is told which file changed and chooses.
#   concurrency_terminal_test.sh BCON MKBBS BCON_TEXT
set -euo pipefail
bcon=$1
mkbbs=$2
bcon_text=$3
source "$(dirname "$0")/../../tests/tmux/lib.sh"
bbs_setup "$mkbbs"
main=$ctrl/MAIN.CNF

# Sessions A and B, each on its own tmux server.
tmux_new_server; sock_a=$TMUX_SOCKET
bcon_start "$bcon"
tmux_new_server_keep() { TMUX_SERVERS=$((TMUX_SERVERS + 1)); TMUX_SOCKET="${TMUX_SOCKET_BASE}_${TMUX_SERVERS}"; }
tmux_new_server_keep; sock_b=$TMUX_SOCKET
bcon_start "$bcon"
trap 'tmux -L "$sock_a" kill-server 2>/dev/null; tmux -L "$sock_b" kill-server 2>/dev/null; rm -rf "$WORK"' EXIT
on() { TMUX_SOCKET=$1; }

has() { grep -qF -- "$1" "$main"; }
wait_file_has() {
    local i
    for ((i = 0; i < 100; i++)); do has "$1" && return 0; sleep 0.05; done
    fail "MAIN.CNF does not hold $1"
}

# open_system: from "Configure", the System area.
open_system() { tmux_keys Home Down Enter; tmux_wait_for "System Configuration"; }
# set_field ROW TEXT: types TEXT into the ROW-th field (0 = BBS Name).
set_field() {
    local i
    tmux_keys Home
    for ((i = 0; i < $1; i++)); do tmux_keys Down; done
    tmux_keys Enter
    sleep 0.2
    tmux_keys -l "$2"
    tmux_keys Enter
    tmux_wait_for "$2"
}
# leave_saving: ESC, "Save Changes" Yes.
leave_saving() { tmux_keys Escape; tmux_wait_for "Save Changes"; tmux_keys Home Enter; }

# ---- Two sessions: both open System; A saves a name, B a location -------------
on "$sock_a"; open_system
on "$sock_b"; open_system
on "$sock_a"; set_field 0 "Name From A"; leave_saving; tmux_wait_for "Configure"
wait_file_has "Name From A"

on "$sock_b"; set_field 1 "Town From B"; leave_saving
tmux_wait_for "MAIN.CNF was changed by another program since this area was opened"
tmux_keys F1
tmux_wait_for "Changed by Another Program"
tmux_keys Escape
tmux_wait_gone "Changed by Another Program"
tmux_keys Enter
tmux_wait_for "Save Anyway"
tmux_screen | grep -q "No" || fail "no Yes/No question"
# No (the highlight starts there): B's edit is dropped, A's name stays.
tmux_keys Enter
tmux_wait_for "Configure"
sleep 0.3
has "Name From A" || fail "A's name was lost"
has "Town From B" && fail "B's dropped edit was written"

# B opens System again: it shows A's name; the location is saved without a word.
open_system
tmux_wait_for "Name From A"
set_field 1 "Town From B"; leave_saving; tmux_wait_for "Configure"
wait_file_has "Town From B"
has "Name From A" || fail "A's name was lost by B's second save"

# ---- Save anyway: the other change is overwritten and kept in MAIN.CNB ---------
on "$sock_a"; open_system
on "$sock_b"; open_system
on "$sock_a"; set_field 0 "Second From A"; leave_saving; tmux_wait_for "Configure"
wait_file_has "Second From A"
on "$sock_b"; set_field 0 "Second From B"; leave_saving
tmux_wait_for "MAIN.CNF was changed by another program"
tmux_keys Enter
tmux_wait_for "Save Anyway"
tmux_keys Home Enter
tmux_wait_for "Configure"
wait_file_has "Second From B"
grep -qF "Second From A" "$ctrl/MAIN.CNB" || fail "the overwritten change is not in MAIN.CNB"

# ---- bcon open while bcon-text import changes the file ------------------------
on "$sock_a"; open_system
(cd "$ctrl" && "$bcon_text" export -o "$WORK/doc.json" . 2>/dev/null)
sed -i 's/"location": "[^"]*"/"location": "Town From Import"/' "$WORK/doc.json"
(cd "$ctrl" && "$bcon_text" import . "$WORK/doc.json") | grep -q "MAIN.CNF: written" || fail "import did not write"
set_field 0 "Name After Import"; leave_saving
tmux_wait_for "MAIN.CNF was changed by another program since this area was opened"
tmux_keys Enter
tmux_wait_for "Save Anyway"
tmux_keys Escape                       # back to the area, edits kept
tmux_wait_for "System Configuration"
tmux_wait_for "Name After Import"
has "Name After Import" && fail "ESC on Save Anyway wrote the file"
leave_saving
tmux_wait_for "MAIN.CNF was changed by another program"
tmux_keys Enter; tmux_wait_for "Save Anyway"; tmux_keys Home Enter
tmux_wait_for "Configure"
wait_file_has "Name After Import"

# ---- An import while bcon holds the lock waits, then says who holds it ---------
# (bcon holds it only for a moment while reading or saving; here a holder
# started from the test keeps it, as a long save would.)
cat > "$WORK/hold.py" <<'PY'
import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT)
F_OFD_SETLK = 37  # Linux
fcntl.fcntl(fd, F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0))
os.ftruncate(fd, 0)
os.write(fd, b"test holder (pid %d, user test)\n" % os.getpid())
time.sleep(8)
PY
python3 "$WORK/hold.py" "$ctrl/CONFIG.LCK" &
flock_pid=$!
for ((i = 0; i < 100; i++)); do grep -q "test holder" "$ctrl/CONFIG.LCK" && break; sleep 0.05; done
on "$sock_a"; tmux_keys Home Down Enter
tmux_wait_for "In use by test holder (pid $flock_pid, user test)" 8
tmux_keys Enter
tmux_wait_for "Configure"
kill "$flock_pid" 2>/dev/null || true
wait "$flock_pid" 2>/dev/null || true
open_system
tmux_keys Escape
tmux_wait_for "Configure"
echo "concurrency terminal test passed"
