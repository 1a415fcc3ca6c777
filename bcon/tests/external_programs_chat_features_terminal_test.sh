#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bcon in a real terminal (tmux) on a default BBS: add a program section with
# a program and an external editor and save; add a chat channel and save; and
# check XTRN.CNF, CHAT.CNF and their backups on disk after each save.
#   external_programs_chat_features_terminal_test.sh BCON_EXECUTABLE MKBBS_EXECUTABLE
set -euo pipefail
bcon=$1
mkbbs=$2
source "$(dirname "$0")/../../tests/tmux/lib.sh"
bbs_setup "$mkbbs"
cp "$ctrl/XTRN.CNF" "$WORK/xtrn.original"
cp "$ctrl/CHAT.CNF" "$WORK/chat.original"

# expect_size FILE BYTES
expect_size() {
    local size
    size=$(stat -c %s "$1")
    [ "$size" -eq "$2" ] || fail "$1 is $size bytes, expected $2"
}

bcon_start "$bcon"

# External Programs, External Programs: the sections list of the default BBS.
tmux_keys E
tmux_keys Enter
tmux_wait_for "Fixed Events"
tmux_keys Home Down Down Down Down Enter
tmux_wait_for "External Program Sections"
tmux_wait_for "Main"

# A section "Games" appended on the blank line, with the proposed code.
tmux_keys End IC
tmux_wait_for "External Program Section Name:"
tmux_keys -l "Games"
tmux_keys Enter
tmux_wait_for "External Program Section Internal Code: GAMES"
tmux_keys Enter
tmux_wait_for "Games   "

# Its program "Word Game": the code WORD is proposed.
tmux_keys Home Down Enter
tmux_wait_for "Games Program Section"
tmux_keys End Enter
tmux_wait_for "Games External Programs"
tmux_keys IC
tmux_wait_for "External Program Name:"
tmux_keys -l "Word Game"
tmux_keys Enter
tmux_wait_for "Internal Code: WORD"
tmux_keys Enter
tmux_wait_for "Word Game   "
tmux_keys Enter
tmux_wait_for "Execute on Event"
tmux_screen | grep -q "BBS Drop File Type  *None" || fail "a new program has no drop file"
tmux_keys Escape Escape Escape Escape
tmux_wait_gone "External Program Sections"

# An external editor "Fse".
tmux_keys Home Down Down Down Enter
tmux_wait_for "External Editors"
tmux_keys IC
tmux_wait_for "External Editor Name:"
tmux_keys -l "Fse"
tmux_keys Enter
tmux_wait_for "External Editor Internal Code: FSE"
tmux_keys Enter
tmux_wait_for "FSE   "
tmux_keys Escape
tmux_wait_gone "FSE   "
tmux_keys Escape
tmux_wait_for "Save Changes"
tmux_keys Enter
tmux_wait_gone "Save Changes"
tmux_wait_for_backup "$ctrl/XTRN.CNB" "$WORK/xtrn.original"
expect_size "$ctrl/XTRN.CNF" $(( $(stat -c %s "$WORK/xtrn.original") + 239 + 107 + 352 ))
for code in GAMES WORD FSE; do
    grep -q "$code" "$ctrl/XTRN.CNF" || fail "$code is not in XTRN.CNF"
done
# The program belongs to the second section (index 1).
programs_at=$(( $(stat -c %s "$ctrl/XTRN.CNF") - 2 - 352 - 2 ))
section=$(u16_at "$ctrl/XTRN.CNF" "$programs_at")
[ "$section" = 1 ] || fail "the program's section is $section, expected 1"

# Chat Features, Multinode Chat Channels: a channel "Lounge" at the end.
tmux_keys Home Down Down Down Down Down
tmux_keys Enter
tmux_wait_for "Artificial Gurus"
tmux_keys Home Down Down Enter
tmux_wait_for "Multinode Chat Channels"
tmux_wait_for "Open Chat"
tmux_keys End IC
tmux_wait_for "Chat Channel Name: Open"
tmux_keys -l "Lounge"
tmux_keys Enter
tmux_wait_for "Internal Code: LOUNGE"
tmux_keys Enter
tmux_wait_for "Lounge   "
tmux_keys Escape
tmux_wait_gone "Lounge   "
tmux_keys Escape
tmux_wait_for "Save Changes"
tmux_keys Enter
tmux_wait_gone "Save Changes"
tmux_wait_for_backup "$ctrl/CHAT.CNB" "$WORK/chat.original"
expect_size "$ctrl/CHAT.CNF" $(( $(stat -c %s "$WORK/chat.original") + 104 ))
grep -q "LOUNGE" "$ctrl/CHAT.CNF" || fail "the new channel's code is not in CHAT.CNF"
cmp -s "$ctrl/XTRN.CNB" "$WORK/xtrn.original" || fail "saving CHAT.CNF touched XTRN.CNB"

tmux_keys Escape
tmux_wait_for "Exit BCON"
tmux_keys Enter
rc=$(tmux_wait_exit) || exit 1
[ "$rc" = 0 ] || fail "exit code $rc after Exit BCON"
echo "external programs and chat terminal test passed"
