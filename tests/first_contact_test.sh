#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a sysop meets first, in a real terminal (tmux):
#  - a mistyped or missing control directory: one line on standard error,
#    before any screen, from bcon and bcon-text alike;
#  - the wrong user (as root: the programs run as another user through
#    setpriv): a permission refusal named at once, with owner and mode, on
#    standard error or in a box; a read-only MAIN.CNF at save: the error box
#    only, nothing printed over the screen;
#  - a terminal shrunk below 80x24 with edits not saved: ESC does not quit,
#    the keys typed are counted; grown again, Ctrl-C leaves through "Save
#    Changes";
#  - a terminal higher than 50 rows: the screen centred, the mouse still
#    hitting the item under it;
#  - NO_COLOR: no colour in the screen's attributes.
#   first_contact_test.sh BCON MKBBS BCON_TEXT
set -euo pipefail
bcon=$1
mkbbs=$2
bcon_text=$3
source "$(dirname "$0")/tmux/lib.sh"
bbs_setup "$mkbbs"

screen_line() { tmux_screen | sed -n "${1}p"; }
resize() { tmux -L "$TMUX_SOCKET" resize-window -t t -x "$1" -y "$2"; }
exported() { (cd "$ctrl" && "$bcon_text" export .) | sed -n "s/^ *\"$1\": \"\\(.*\\)\",\$/\\1/p" | head -1; }

# ---- a wrong control directory ------------------------------------------------
expect_line() {  # expect_line WANT COMMAND...: one line on stderr, status 1, nothing drawn
    local want=$1 out rc=0
    shift
    out=$("$@" 2>&1 >/dev/null </dev/null) || rc=$?
    [ "$rc" = 1 ] || fail "$*: exit status $rc"
    [ "$out" = "$want" ] || fail "$*: said '$out', want '$want'"
}
mkdir "$WORK/empty"
expect_line "bcon: /nonexistent/CTRL: no such directory" "$bcon" /nonexistent/CTRL
expect_line "bcon: /nonexistent/CTRL: no such directory" "$bcon" /nonexistent/CTRL/
expect_line "bcon: $WORK/empty: no MAIN.CNF here; give the BBS's control directory, e.g. bcon /srv/bbs/CTRL" \
    "$bcon" "$WORK/empty"
expect_line "bcon: $ctrl/MAIN.CNF: not a directory" "$bcon" "$ctrl/MAIN.CNF"
out=$(cd "$WORK/empty" && "$bcon" 2>&1 >/dev/null </dev/null) && fail "bcon in an empty folder went on"
[ "$out" = "bcon: $WORK/empty: no MAIN.CNF here; give the BBS's control directory, e.g. bcon /srv/bbs/CTRL" ] ||
    fail "bcon in an empty folder said '$out'"
expect_line "bcon-text: /nonexistent/CTRL: no such directory" "$bcon_text" check /nonexistent/CTRL
expect_line "bcon-text: /nonexistent/CTRL: no such directory" "$bcon_text" export /nonexistent/CTRL

# ---- the wrong user ------------------------------------------------------------
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
    echo "SKIP: the wrong-user cases need root and setpriv to run as another user"
else
    as_other() { setpriv --reuid=4001 --regid=4001 --clear-groups "$@"; }
    chmod 755 "$WORK"
    wrong=$WORK/wrong
    "$mkbbs" "$wrong" >/dev/null
    chown -R 4000:4000 "$wrong"
    chmod 600 "$wrong/CTRL/MAIN.CNF"
    denied="Permission denied: $wrong/CTRL/MAIN.CNF (owner 4000, mode 0600; you are uid 4001)"
    getent passwd 4000 >/dev/null && denied=${denied/owner 4000/owner $(getent passwd 4000 | cut -d: -f1)}
    expect_line "bcon: $denied" as_other "$bcon" "$wrong/CTRL"
    out=$(as_other "$bcon_text" check "$wrong/CTRL" 2>&1) && fail "bcon-text check as another user passed"
    grep -qF "MAIN.CNF: $denied" <<<"$out" || fail "bcon-text did not name the refusal: $out"
    grep -qF "held by another program" <<<"$out" && fail "bcon-text blamed another program: $out"

    # MAIN.CNF may be read, MSGS.CNF not, the lock file cannot be opened:
    # each is said in a box, the read ends bcon with the reason on stderr.
    chmod 644 "$wrong/CTRL/MAIN.CNF"
    chmod 600 "$wrong/CTRL/MSGS.CNF"
    tmux_new_server
    tmux_start 80 25 "cd '$wrong/CTRL' && setpriv --reuid=4001 --regid=4001 --clear-groups '$bcon' . 2>'$WORK/err'"
    tmux_wait_for "Text File Sections"
    tmux_keys Home M e Enter
    tmux_wait_for "going on without the lock"
    tmux_wait_for "Hit any key"
    tmux_keys Enter
    tmux_wait_for "Permission denied: $wrong/CTRL/MSGS.CNF"
    tmux_wait_for "Hit any key"
    tmux_screen | grep -qF "NOPEN" && fail "NOPEN printed for a permission refusal"
    tmux_keys Enter
    rc=$(tmux_wait_exit) || exit 1
    [ "$rc" = 1 ] || fail "bcon ended with $rc after an unreadable MSGS.CNF"
    grep -qF "bcon: Permission denied: $wrong/CTRL/MSGS.CNF" "$WORK/err" || fail "stderr: $(cat "$WORK/err")"
fi

# ---- a read-only MAIN.CNF at save: the error box only ----------------------------
chmod 444 "$ctrl/MAIN.CNF"
before=$(md5sum < "$ctrl/MAIN.CNF")
tmux_new_server
bcon_start "$bcon"
tmux_keys Home S y Enter
tmux_wait_for "System Configuration"
tmux_keys Enter
tmux_wait_for "BBS Name:"
tmux_keys -l "Read Only"
tmux_keys Enter Escape
tmux_wait_for "Save Changes"
tmux_keys Enter
tmux_wait_for "read-only"
tmux_screen | grep -qF "NOPEN" && fail "NOPEN printed at a read-only MAIN.CNF"
tmux_keys Enter
tmux_wait_gone "read-only"
tmux_screen | grep -qF "NOPEN" && fail "NOPEN left on the screen"
[ "$(md5sum < "$ctrl/MAIN.CNF")" = "$before" ] || fail "the read-only MAIN.CNF changed"
chmod 644 "$ctrl/MAIN.CNF"
tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null || true

# ---- too small with edits not saved ------------------------------------------------
tmux_new_server
bcon_start "$bcon"
tmux_keys Home S y Enter
tmux_wait_for "System Configuration"
tmux_keys Enter
tmux_wait_for "BBS Name:"
tmux_keys -l "Kept Edit"
tmux_keys Enter
tmux_wait_for "BBS Name                         Kept Edit"
resize 70 20
tmux_wait_for "Edits not saved yet are kept"
tmux_keys Escape
sleep 0.3
[ -s "$WORK/rc" ] && fail "ESC on the too-small screen quit with edits not saved"
tmux_keys x
tmux_wait_for "(2 so far)"
resize 80 25
tmux_wait_for "System Configuration"
tmux_screen | grep -qF "BBS Name                         Kept Edit" || fail "the edit is gone after growing back"
# Ctrl-C leaves as ESC does: through "Save Changes".
tmux_keys C-c
tmux_wait_for "Save Changes"
tmux_keys Enter
tmux_wait_for "Configure"
[ "$(exported bbs_name)" = "Kept Edit" ] || fail "saved as '$(exported bbs_name)'"
# Nothing unsaved: ESC quits from the message.
resize 70 20
tmux_wait_for "ESC quits"
tmux_keys Escape
rc=$(tmux_wait_exit) || exit 1
[ "$rc" = 1 ] || fail "ESC on the too-small screen with nothing unsaved: exit $rc"

# ---- higher than 50 rows: centred ----------------------------------------------------
tmux_new_server
tmux_start 100 60 "cd '$ctrl' && '$bcon' ."
tmux_wait_for "Text File Sections"
# 5 blank rows above the screen and 5 below; 10 columns left of it.
screen_line 6 | grep -q "^ \{12\}Brindlemar Configuration" || fail "the title is not on row 6: $(screen_line 6)"
screen_line 55 | grep -qF "F1 Help" || fail "the key line is not on row 55: $(screen_line 55)"
[ -z "$(screen_line 5 | tr -d ' ')" ] || fail "row 5 is not blank: $(screen_line 5)"
[ -z "$(screen_line 56 | tr -d ' ')" ] || fail "row 56 is not blank: $(screen_line 56)"
# A click on "System": its terminal row maps back to the model's.
row=$(tmux_screen | grep -n "System    " | head -1 | cut -d: -f1) || true
[ -n "$row" ] || fail "no System item on the screen"
line=$(screen_line "$row")
col=$(LC_ALL=C.UTF-8 bash -c 'prefix=${1%%System*}; echo $((${#prefix} + 1))' _ "$line")
tmux_keys -l $'\e[<0;'"$col;$row"'M'$'\e[<0;'"$col;$row"'m'
tmux_wait_for "System Configuration"
tmux_keys Escape
tmux_wait_for "Configure"
bcon_exit

# ---- NO_COLOR ----------------------------------------------------------------------
colours() { tmux -L "$TMUX_SOCKET" capture-pane -e -p -t t | grep -c $'\e\[[0-9;]*4[0-7][;m]' || true; }
tmux_new_server
tmux_start 80 25 "cd '$ctrl' && '$bcon' ."
tmux_wait_for "Text File Sections"
[ "$(colours)" -gt 0 ] || fail "no background colour without NO_COLOR (the check sees nothing)"
bcon_exit
tmux_new_server
tmux_start 80 25 "cd '$ctrl' && NO_COLOR=1 '$bcon' ."
tmux_wait_for "Text File Sections"
[ "$(colours)" -eq 0 ] || fail "colours with NO_COLOR set"
bcon_exit
echo "first contact test passed"
