#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The terminal backend in a real terminal (tmux): keys sent the way tmux and
# other terminals send them must arrive as the right BIOS codes, mouse
# reports as releases and drags (also on a centred screen in a wider terminal),
# and the program must leave cleanly.
# usage: terminal_keys_test.sh SCREEN_DEMO TERM
set -euo pipefail
demo=$1
export TEST_TERM=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/tmux/lib.sh"
tmux_setup

tmux_start 80 25 "LANG=C.UTF-8 SCREEN_DEMO_LOG=$WORK/log $demo"
tmux_wait_for "screen demo"

# Named keys, as tmux sends them.
tmux_keys Home End PgUp PgDn IC DC F1 F5 F10 F11 F12 Up Down Left Right BSpace Tab Enter C-a BTab a Z 1
# The other terminals' forms, as raw bytes: ESC[1~ ESC[4~ ESC[H ESC[F ESC OH
# ESC OF ESC[[A ESC[11~ ESC OP ESC[7~ ESC[8~, DEL and ^H as BS, e-acute in
# UTF-8, then an SGR left press, drag, release and a right release.
hex() { printf '%s' "$1" | od -An -tx1 | tr -s ' \n' ' '; }
for seq in $'\e[1~' $'\e[4~' $'\e[H' $'\e[F' $'\eOH' $'\eOF' $'\e[[A' $'\e[11~' $'\eOP' \
           $'\e[7~' $'\e[8~' $'\x7f' $'\x08' 'é' \
           $'\e[<0;10;5M' $'\e[<32;12;6M' $'\e[<0;12;6m' $'\e[<2;3;4m'; do
    # shellcheck disable=SC2046
    tmux_keys -H $(hex "$seq")
done
tmux_keys Escape
tmux_wait_for "Key 011B"
tmux_keys Q
rc=$(tmux_wait_exit)
[ "$rc" = 0 ] || fail "exit code $rc"

expected="4700 4F00 4900 5100 5200 5300 3B00 3F00 4400 8500 8600 4800 5000 4B00 4D00 0E08 0F09 1C0D 1E01 0F00 1E61 2C5A 0231
4700 4F00 4700 4F00 4700 4F00 3B00 3B00 3B00 4700 4F00 0E08 0E08 0082
D 9 4 D 11 5 L 1 11 5 R 1 2 3 011B 1051"
# Keys, drags (D col row) and releases (L/R count col row) in order, without
# repeated drag lines (the demo logs the held button on every round).
got=$(awk '!(/^D/ && $0 == prev) { print } { prev = $0 }' "$WORK/log" | tr '\n' ' ' | sed 's/ $//')
want=$(echo "$expected" | tr '\n' ' ' | sed 's/ $//')
if [ "$got" != "$want" ]; then
    echo "FAIL: key log differs" >&2
    echo " got: $got" >&2
    echo "want: $want" >&2
    exit 1
fi

# A 132-column terminal shows the 80 columns centred (26 columns each side),
# and mouse positions are taken back to the screen's cells; a click left of
# the screen counts at its first column.
tmux_new_server
rm -f "$WORK/log"
tmux_start 132 25 "LANG=C.UTF-8 SCREEN_DEMO_LOG=$WORK/log $demo"
tmux_wait_for "screen demo"
tmux_screen | head -1 | grep -q "^ \{26\}[^ ]" || fail "the screen is not centred: $(tmux_screen | head -1)"
for seq in $'\e[<0;36;5M' $'\e[<32;38;6M' $'\e[<0;38;6m' $'\e[<2;3;4m'; do
    # shellcheck disable=SC2046
    tmux_keys -H $(hex "$seq")
done
tmux_keys Escape
tmux_wait_for "Key 011B"
tmux_keys Q
rc=$(tmux_wait_exit)
[ "$rc" = 0 ] || fail "exit code $rc (132 columns)"
got=$(awk '!(/^D/ && $0 == prev) { print } { prev = $0 }' "$WORK/log" | tr '\n' ' ' | sed 's/ $//')
want="D 9 4 D 11 5 L 1 11 5 R 1 0 3 011B 1051"
if [ "$got" != "$want" ]; then
    echo "FAIL: key log differs at 132 columns" >&2
    echo " got: $got" >&2
    echo "want: $want" >&2
    exit 1
fi
echo "ok: $TEST_TERM"
