#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bcon in a real terminal (tmux) on a default BBS: in "Message Areas" add a
# group and a sub-board in it, lower the sub-board's maximum number of
# messages and save; then check MSGS.CNF, its backup MSGS.CNB, the new
# sub-board's message base files and the status record in its header.
#   message_areas_terminal_test.sh BCON_EXECUTABLE MKBBS_EXECUTABLE
set -euo pipefail
bcon=$1
mkbbs=$2
source "$(dirname "$0")/../../tests/tmux/lib.sh"
bbs_setup "$mkbbs"
subs=$WORK/bbs/DATA/SUBS
cp "$ctrl/MSGS.CNF" "$WORK/msgs.original"


bcon_start "$bcon"

tmux_keys Home Down Down Down Down Down Down  # "Message Areas"
tmux_keys Enter
tmux_wait_for "Message Groups"
tmux_wait_for "Main"

# A new group at the end: "Local Areas", short name as proposed.
tmux_keys End IC
tmux_wait_for "Group Long Name: Main"
tmux_keys "Local Areas" Enter
tmux_wait_for "Group Short Name: Local Areas"
tmux_keys Enter
tmux_wait_for "Local Areas   "

tmux_keys End Up Enter
tmux_wait_for "Local Areas Group"
tmux_keys End Enter
tmux_wait_for "Local Areas Sub-boards"

# A new sub-board "Chatter": names as proposed, code CHATTER.
tmux_keys IC
tmux_wait_for "Sub-board Long Name: General"
tmux_keys "Chatter" Enter
tmux_wait_for "Sub-board Short Name: Chatter"
tmux_keys Enter
tmux_wait_for "Sub-board QWK Name: Chatter"
tmux_keys Enter
tmux_wait_for "Sub-board Internal Code: CHATTER"
tmux_keys Enter
tmux_wait_gone "Sub-board Internal Code"

tmux_keys Home Enter
tmux_wait_for "Chatter Sub-board"
tmux_wait_for "Maximum Messages           500"
tmux_keys Home Down Down Down Down Down Down Down Down Down Enter
tmux_wait_for "Maximum Number of Messages"
tmux_keys 2 5 0 Enter
tmux_wait_for "Maximum Messages           250"

tmux_keys Escape
tmux_wait_gone "Chatter Sub-board"
tmux_keys Escape
tmux_wait_gone "Local Areas Sub-boards"
tmux_keys Escape
tmux_wait_gone "Local Areas Group"
tmux_keys Escape
tmux_wait_for "Save Changes"
tmux_keys Enter
tmux_wait_for "Text File Sections"
tmux_wait_gone "Message Groups"

cmp -s "$ctrl/MSGS.CNB" "$WORK/msgs.original" || fail "MSGS.CNB is not the file from before the save"
original_size=$(stat -c %s "$WORK/msgs.original")
size=$(stat -c %s "$ctrl/MSGS.CNF")
[ "$size" -eq $((original_size + 194 + 697)) ] ||
    fail "MSGS.CNF is $size bytes, expected $((original_size + 194 + 697))"
grep -q "Local Areas" "$ctrl/MSGS.CNF" || fail "the new group is not in MSGS.CNF"
grep -q "CHATTER" "$ctrl/MSGS.CNF" || fail "the new sub-board is not in MSGS.CNF"
# The second sub-board (after the settings, two groups and one sub-board):
# its group 1, maximum messages 250 and pointer slot 1.
second=$((1034 + 2 + 2 * 194 + 2 + 697))
[ "$(u16_at "$ctrl/MSGS.CNF" $second)" = 1 ] || fail "the sub-board is not in group 1"
[ "$(u32_at "$ctrl/MSGS.CNF" $((second + 589)))" = 250 ] || fail "maximum messages not stored as 250"
[ "$(u16_at "$ctrl/MSGS.CNF" $((second + 599)))" = 1 ] || fail "pointer slot is not 1"

# The new base: a 32-byte header with the limits, empty data and index files.
for ext in XHD XDT XID; do
    [ -f "$subs/CHATTER.$ext" ] || fail "CHATTER.$ext was not created"
done
[ "$(stat -c %s "$subs/CHATTER.XHD")" = 32 ] || fail "CHATTER.XHD is not 32 bytes"
[ "$(stat -c %s "$subs/CHATTER.XDT")" = 0 ] || fail "CHATTER.XDT is not empty"
[ "$(head -c 3 "$subs/CHATTER.XHD")" = XMB ] || fail "CHATTER.XHD has no signature"
[ "$(u32_at "$subs/CHATTER.XHD" $((8 + 16)))" = 250 ] || fail "the status record does not hold 250 messages"
[ -f "$WORK/bbs/DATA/MAIL.XHD" ] || fail "the e-mail base was not brought in line"

tmux_keys Escape
tmux_wait_for "Exit BCON"
tmux_keys Enter
rc=$(tmux_wait_exit) || exit 1
[ "$rc" = 0 ] || fail "exit code $rc after Exit BCON"
echo "message areas terminal test passed"
