#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bcon and the installer in terminals of every common size (tmux):
#  - 80x24: everything but the bottom key line shows, the title line names
#    F1 and ESC; a menu, an edit, a save;
#    the installer's menu, its target path field and a whole installation;
#  - 132x43: the 80 columns centred, the screen 43 rows high;
#  - 50 rows shrunk to 25 and grown back in the middle of an edit: the edit
#    is kept and saved, the menus follow the terminal;
#  - a two-line bracketed paste into a field: the field holds the text, and a
#    paste while a menu is open drives nothing.
#   terminal_sizes_test.sh BCON MKBBS BCON_TEXT INSTALLER
set -euo pipefail
bcon=$1
mkbbs=$2
bcon_text=$3
installer=$4
source "$(dirname "$0")/tmux/lib.sh"
bbs_setup "$mkbbs"

# The value of a JSON string field in bcon-text's export of the BBS.
exported() { (cd "$ctrl" && "$bcon_text" export .) | sed -n "s/^ *\"$1\": \"\\(.*\\)\",\$/\\1/p" | head -1; }
# Line N (1-based) of the pane.
screen_line() { tmux_screen | sed -n "${1}p"; }
resize() { tmux -L "$TMUX_SOCKET" resize-window -t t -x "$1" -y "$2"; }
# Saves the edits of an area: ESC, then Yes to "Save Changes".
save_area() {
    tmux_keys Escape
    tmux_wait_for "Save Changes"
    tmux_keys Enter
    tmux_wait_gone "Save Changes"
    tmux_wait_for "Configure"
}

# ---- 80x24 ------------------------------------------------------------------
tmux_start 80 24 "cd '$ctrl' && '$bcon' ."
tmux_wait_for "Text File Sections"
[ "$(tmux_screen | wc -l)" -eq 24 ] || fail "the pane is not 24 rows"
screen_line 1 | grep -q "Brindlemar Configuration" || fail "no title line at 80x24"
# The key line is the row left out; the title line names F1 and ESC instead.
screen_line 1 | grep -qF "F1 Help  ESC Exit" || fail "the title line names no key at 80x24: $(screen_line 1)"
[ "$(tmux_screen | grep -cF "F1 Help")" -eq 1 ] || fail "the key line shows at 80x24 (it is the row left out)"
tmux_keys Home S y Enter
tmux_wait_for "System Configuration"
tmux_wait_for "Quick-Validation Values..."
tmux_screen | grep -q "╚═*╝" || fail "the System window's lower border is missing at 80x24"
tmux_keys Enter
tmux_wait_for "BBS Name:"
tmux_keys -l "Small Terminal BBS"
tmux_keys Enter
tmux_wait_for "BBS Name                         Small Terminal BBS"
# The help window is whole at 24 rows.
tmux_keys F1
tmux_wait_for "Online Help"
tmux_wait_for "Hit any key to continue"
tmux_keys Escape
tmux_wait_gone "Online Help"
save_area
[ "$(exported bbs_name)" = "Small Terminal BBS" ] || fail "80x24: BBS name saved as '$(exported bbs_name)'"
bcon_exit

# ---- 132x43: centred ---------------------------------------------------------
tmux_new_server
tmux_start 132 43 "cd '$ctrl' && '$bcon' ."
tmux_wait_for "Text File Sections"
# 26 blank columns left of the screen, 26 right of it.
screen_line 1 | grep -q "^ \{28\}Brindlemar Configuration" || fail "the title line is not centred: $(screen_line 1)"
screen_line 43 | grep -q "^ \{29\}F1 Help" || fail "the key line is not on row 43, centred: $(screen_line 43)"
screen_line 2 | grep -q "^ \{26\}░\{80\}$" || fail "the backdrop is not centred: $(screen_line 2)"
tmux_keys Home S y Enter
tmux_wait_for "System Configuration"
tmux_screen | grep -q "^ \{26\}░░░░║ *System Configuration *║" || fail "the System window is not centred"
tmux_keys Escape
tmux_wait_for "Configure"
bcon_exit

# ---- 50 rows to 25 and back in the middle of an edit -------------------------
tmux_new_server
tmux_start 80 50 "cd '$ctrl' && '$bcon' ."
tmux_wait_for "Text File Sections"
screen_line 50 | grep -qF "F1 Help" || fail "the key line is not on row 50"
tmux_keys Home S y Enter
tmux_wait_for "System Configuration"
tmux_keys Down Enter
tmux_wait_for "Location:"
tmux_keys -l "Resized"
tmux_wait_for "Location: Resized"
resize 80 25
sleep 0.3
tmux_wait_for "Location: Resized"
tmux_keys -l " Mid"
tmux_wait_for "Location: Resized Mid"
resize 80 50
sleep 0.3
tmux_keys -l " Edit"
tmux_wait_for "Location: Resized Mid Edit"
tmux_keys Enter
tmux_wait_for "Location                         Resized Mid Edit"
screen_line 50 | grep -qF "F1 Help" || fail "the key line is not on row 50 after growing back"
# A menu follows the terminal at once: shrunk, the key line is on row 25
# and the window whole.
resize 80 25
tmux_wait_for "F1 Help"
screen_line 25 | grep -qF "F1 Help" || fail "the key line did not follow to row 25: $(screen_line 25)"
tmux_screen | grep -q "╚═*╝" || fail "the System window's lower border is missing after shrinking"
resize 80 50
save_area
[ "$(exported location)" = "Resized Mid Edit" ] || fail "resize: location saved as '$(exported location)'"
bcon_exit

# ---- bracketed paste ---------------------------------------------------------
tmux_new_server
tmux_start 80 25 "cd '$ctrl' && '$bcon' ."
tmux_wait_for "Text File Sections"
tmux_keys Home S y Enter
tmux_wait_for "System Configuration"
# A paste while the menu is open: "Expired" would find "Expired Account
# Values..." and the line break would open it, were it typed.
before=$(tmux_screen | sed 1d)
tmux -L "$TMUX_SOCKET" set-buffer -b p $'Expired\n'
tmux -L "$TMUX_SOCKET" paste-buffer -p -b p -t t
sleep 0.5
[ "$(tmux_screen | sed 1d)" = "$before" ] || fail "a paste into the menu changed the screen"
tmux_keys Enter
tmux_wait_for "BBS Name:"
tmux -L "$TMUX_SOCKET" set-buffer -b p $'Pasted Name\nSecond Line\n'
tmux -L "$TMUX_SOCKET" paste-buffer -p -b p -t t
tmux_wait_for "BBS Name: Pasted Name Second Line"
tmux_keys Enter
tmux_wait_for "BBS Name                         Pasted Name Second Line"
tmux_screen | grep -qF "Expired Account Values  " && fail "the paste opened a menu"
save_area
[ "$(exported bbs_name)" = "Pasted Name Second Line" ] || fail "paste: BBS name saved as '$(exported bbs_name)'"
bcon_exit

# ---- the installer at 80x24 ----------------------------------------------------
tmux_new_server
inst=$WORK/inst
mkdir "$inst"
tmux_start 80 24 "cd '$inst' && BRINDLE_DRIVES='C=$inst' '$installer' 'c:\\bbs'"
tmux_wait_for "Brindlemar Multinode BBS Installation"
tmux_wait_for "Start Installation"
tmux_keys Home Down Down Down Enter
tmux_wait_for "Target Path:"
tmux_keys -l 'c:\small'
tmux_keys Enter
tmux_wait_for "C:\\SMALL\\"
tmux_keys End Enter
tmux_wait_for "Text File Sections" 60
tmux_keys Escape
tmux_wait_for "Exit BCON"
tmux_keys Enter
rc=$(tmux_wait_exit 20) || exit 1
[ "$rc" = 0 ] || fail "installer exit code $rc at 80x24"
tmux_screen | grep -qF "Start the BBS from its node directory: C:\\SMALL\\NODE1" ||
    fail "the closing notice does not show at 80x24"
small=$inst/small
[ -d "$small" ] || small=$inst/SMALL
[ -f "$small/CTRL/MAIN.CNF" ] || fail "nothing was installed into the edited target path"
echo "terminal sizes test passed"
