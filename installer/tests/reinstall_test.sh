#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installer run again over the BBS it installed, in a real terminal: it
# says the target holds a BBS and turns the default configuration off; the
# configuration stays, the text files it replaces are copied first, and the
# message bases are not touched. A third run with the default configuration
# turned back on replaces the configuration after copying it.
#   reinstall_test.sh INSTALLER_EXECUTABLE
set -euo pipefail
installer=$1
source "$(dirname "$0")/../../tests/tmux/lib.sh"
tmux_setup
drives="C=$WORK"
run_installer() { tmux_start 80 25 "cd '$WORK' && BRINDLE_DRIVES='$drives' '$installer' 'c:\\bbs'"; }
# Leaves bcon (started by the installer) and waits for the installer's end.
finish_installation() {
    tmux_wait_for "Text File Sections" 60
    tmux_keys Escape
    tmux_wait_for "Exit BCON"
    tmux_keys Enter
    local rc
    rc=$(tmux_wait_exit 20) || exit 1
    [ "$rc" = 0 ] || fail "installer exit code $rc"
}

# 1. A new BBS.
run_installer
tmux_wait_for "Brindlemar Multinode BBS Installation"
tmux_screen | grep -q "already holds a BBS" && fail "a new target was taken for a BBS"
tmux_keys End Enter
finish_installation
bbs=$WORK/bbs
[ -d "$bbs" ] || bbs=$WORK/BBS
[ -f "$bbs/CTRL/MAIN.CNF" ] || fail "no configuration installed"
[ -f "$bbs/DATA/MAIL.XDT" ] || fail "no e-mail base"
ls "$bbs" | grep -q BACKUP- && fail "a new BBS got a folder of copies"

# The sysop's own: a changed text file, messages in the e-mail base.
main_before=$(md5sum < "$bbs/CTRL/MAIN.CNF")
answer=$(ls "$bbs/TEXT/ANSWER.ASC")
printf 'our own answer screen\r\n' > "$answer"
printf 'MARKER: a message of a caller' >> "$bbs/DATA/MAIL.XDT"
mail_before=$(md5sum < "$bbs/DATA/MAIL.XDT")

# 2. Again: warned, the configuration set is off, the configuration stays.
tmux_new_server
run_installer
tmux_wait_for "already holds a BBS"
tmux_screen | grep -q "Default Configuration set (CFGS) is turned off" || fail "no word of the configuration set"
tmux_keys Enter
tmux_wait_for "Brindlemar Multinode BBS Installation"
tmux_screen | grep -q "Install Distribution Disk 1   Selected: EXEC TEXT DOCS" || fail "CFGS not turned off"
tmux_keys End Enter
finish_installation
[ "$(md5sum < "$bbs/CTRL/MAIN.CNF")" = "$main_before" ] || fail "the configuration was replaced"
[ "$(md5sum < "$bbs/DATA/MAIL.XDT")" = "$mail_before" ] || fail "the e-mail base was changed"
grep -q "our own answer screen" "$answer" && fail "the text file was not installed"
copies=$(ls -d "$bbs"/BACKUP-* | head -1)
[ -n "$copies" ] || fail "no folder of copies"
grep -q "our own answer screen" "$copies/TEXT/ANSWER.ASC" || fail "the replaced text file was not kept"
[ -e "$copies/CTRL/MAIN.CNF" ] && fail "a configuration file was copied although none was replaced"
tmux_screen | grep -qF "The files the installation replaced were kept in C:\\BBS\\$(basename "$copies")" ||
    fail "the notice does not name the folder of copies"
tmux_screen | grep -qF "Start the BBS from its node directory: C:\\BBS\\NODE1" || fail "no node directory named"

# 3. With the default configuration turned back on: the configuration is
# replaced after a copy was kept; the e-mail base still is not touched.
sleep 1  # a new dated folder
tmux_new_server
run_installer
tmux_wait_for "already holds a BBS"
tmux_keys Enter
tmux_wait_for "Brindlemar Multinode BBS Installation"
tmux_keys Home Enter
tmux_wait_for "Default Configuration"
tmux_keys Down Enter
tmux_wait_for "Default Configuration         Yes"
tmux_keys Escape
tmux_wait_for "Install Distribution Disk 1   All"
tmux_keys End Enter
finish_installation
newest=$(ls -d "$bbs"/BACKUP-* | sort | tail -1)
[ "$newest" != "$copies" ] || fail "no new folder of copies"
[ "$(md5sum < "$newest/CTRL/MAIN.CNF")" = "$main_before" ] || fail "the configuration replaced was not kept"
grep -q "MARKER: a message of a caller" "$bbs/DATA/MAIL.XDT" || fail "the e-mail base lost its messages"
echo "installer reinstall test passed"
