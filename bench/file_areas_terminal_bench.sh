#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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

# System, "Security Level Values..." (third line from the end).
tmux_keys Home Down Enter
tmux_wait_for "System Configuration"
tmux_keys End Up Up Enter
tmux_wait_for "Level   T/D"
tmux_keys Home
sleep 0.3
echo "security_level_list_bytes_per_down median $(tmux_key_bytes Down)"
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
echo "directory_list_bytes_per_down median $(tmux_key_bytes Down)"
echo "(target: the directory list at most the security-level list)"
