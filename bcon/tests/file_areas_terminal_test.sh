#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bcon in a real terminal (tmux) on a default BBS: add a file library with a
# directory, a viewable file type and a text file section, saving after each,
# and check FILE.CNF, its backup FILE.CNB and the directories made on disk.
#   file_areas_terminal_test.sh BCON_EXECUTABLE MKBBS_EXECUTABLE
set -euo pipefail
bcon=$1
mkbbs=$2
source "$(dirname "$0")/../../tests/tmux/lib.sh"
bbs_setup "$mkbbs"
data=$WORK/bbs/DATA

# save_and_check BEFORE GROWTH: after "Save Changes", FILE.CNB holds BEFORE's
# bytes and FILE.CNF is GROWTH bytes longer.
save_and_check() {
    local before=$1 growth=$2 i
    tmux_wait_for "Save Changes"
    tmux_keys Enter
    tmux_wait_gone "Save Changes"
    for ((i = 0; i < 200; i++)); do
        if cmp -s "$ctrl/FILE.CNB" "$before" && ! ls "$ctrl" | grep -q '\$\$\$'; then break; fi
        sleep 0.05
    done
    cmp -s "$ctrl/FILE.CNB" "$before" || fail "FILE.CNB is not the file from before the save"
    local size expected
    size=$(stat -c %s "$ctrl/FILE.CNF")
    expected=$(($(stat -c %s "$before") + growth))
    [ "$size" -eq "$expected" ] || fail "FILE.CNF is $size bytes, expected $expected"
}

cp "$ctrl/FILE.CNF" "$WORK/file.0"
bcon_start "$bcon"

# File Areas: a library "Games" (Ins on the blank line, names proposed from
# "Games"), and in it a directory with the proposed names, code and path.
tmux_keys Home Down Down Down Enter
tmux_wait_for "File Libraries"
tmux_keys End IC
tmux_wait_for "Library Long Name: Main"
tmux_keys G a m e s Enter
tmux_wait_for "Library Short Name: Games"
tmux_keys Enter
tmux_wait_for "Games    "
tmux_keys Enter
tmux_wait_for "Games Library"
tmux_keys End Enter
tmux_wait_for "Games Directories"
tmux_keys IC
tmux_wait_for "Directory Long Name: Games"
tmux_keys Enter
tmux_wait_for "Directory Short Name: Games"
tmux_keys Enter
tmux_wait_for "Directory Internal Code: GAMES"
tmux_keys Enter
tmux_wait_for 'Directory File Path: ..\DATA\DIRS\GAMES'
tmux_keys Enter
tmux_wait_gone "Directory File Path"
tmux_keys Escape Escape
tmux_wait_for "File Libraries"
tmux_keys Escape
save_and_check "$WORK/file.0" $((194 + 579))
[ -d "$data/DIRS/GAMES" ] || fail "the transfer directory DATA/DIRS/GAMES was not made"
grep -q 'GAMES' "$ctrl/FILE.CNF" || fail "the new directory's code is not in FILE.CNF"
cp "$ctrl/FILE.CNF" "$WORK/file.1"

# File Options: a viewable file type GIF, made as a copy of ZIP and edited.
tmux_wait_for "Configure"
tmux_keys Home Down Down Down Down Enter
tmux_wait_for "File Transfer Configuration"
tmux_keys Home Down Down Down Down Down Down Down Enter
tmux_wait_for "Viewable File Types"
tmux_keys Home IC
tmux_keys Home Enter
tmux_wait_for "Command Line"
tmux_keys Home Enter
tmux_wait_for "Viewable File Type Extension: ZIP"
tmux_keys G I F Enter
tmux_keys Down Enter
tmux_wait_for "Command Line:"
tmux_keys -l '%!gifview %f'
tmux_keys Enter
tmux_wait_for "%!gifview %f"
tmux_keys Escape
tmux_wait_for "GIF  %!gifview %f"
tmux_keys Escape Escape
save_and_check "$WORK/file.1" 125
grep -q 'gifview' "$ctrl/FILE.CNF" || fail "the command line is not in FILE.CNF"
cp "$ctrl/FILE.CNF" "$WORK/file.2"

# Text File Sections: "ANSI Artwork" with the code ANSI.
tmux_wait_for "Configure"
tmux_keys End Enter
tmux_wait_for "General Text Files"
tmux_keys End IC
tmux_wait_for "Text Section Name: ANSI Artwork"
tmux_keys Enter
tmux_wait_for "Text Section Internal Code: ANSI"
tmux_keys Enter
tmux_wait_for "ANSI Artwork   "
tmux_keys Escape
save_and_check "$WORK/file.2" 107
[ -d "$data/TEXT/ANSI" ] || fail "the section directory DATA/TEXT/ANSI was not made"

tmux_wait_for "Configure"
tmux_keys Escape
tmux_wait_for "Exit BCON"
tmux_keys Enter
rc=$(tmux_wait_exit) || exit 1
[ "$rc" = 0 ] || fail "exit code $rc after Exit BCON"
echo "file areas terminal test passed"
