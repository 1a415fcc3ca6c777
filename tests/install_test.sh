#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake --install into a temporary prefix: the programs (the generic names
# with the suite's prefix), the help files, the manual pages and the
# distribution set land where a Linux admin looks for them; bcon run from
# the prefix finds its help (F1) in a real terminal; and the installed
# installer, with no source path given, installs a BBS from the installed
# distribution set, whose programs are the installed ones: when an upgrade
# replaces a program in bin/, the BBS runs the new one.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/tmux/lib.sh"
tmux_setup
prefix=$WORK/prefix
cmake --install "$build" --prefix "$prefix" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; fail "cmake --install failed"; }

for p in bcon bcon-text lineward brindle-install brindle-mkbbs; do
    [ -x "$prefix/bin/$p" ] || fail "bin/$p not installed"
done
for p in installer mkbbs; do
    [ ! -e "$prefix/bin/$p" ] || fail "bin/$p installed under its generic name"
done
for f in share/brindlemar/BCONHELP.IXB share/brindlemar/BCONHELP.DAT \
         share/man/man1/bcon.1.gz share/man/man1/bcon-text.1.gz share/man/man1/lineward.1.gz \
         share/man/man1/brindle-install.1.gz share/man/man1/brindle-mkbbs.1.gz; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
done
for set in CFGS TEXT DOCS XTRN XSDK; do
    cmp -s "$prefix/share/brindlemar/dist/$set.LZH" "$build/installer/$set.LZH" ||
        fail "share/brindlemar/dist/$set.LZH is not the built archive"
done
for f in share/brindlemar/bcon-text.schema.json lib/tmpfiles.d/brindlemar.conf share/doc/brindlemar/README.md \
         share/doc/brindlemar/LICENSE; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
done
"$build/textcfg/bcon-text" schema | cmp -s - "$prefix/share/brindlemar/bcon-text.schema.json" ||
    fail "the installed schema is not the one bcon-text prints"
for p in bcon bcon-text lineward brindle-install brindle-mkbbs; do
    [ -f "$prefix/share/bash-completion/completions/$p" ] || fail "no bash completion for $p"
done
# Nothing that depends on the machine's architecture lies under share/: the
# installed distribution set holds no program, inside its archives neither.
mkdir "$WORK/sets"
for set in EXEC UTIL; do
    (cd "$WORK/sets" && lhasa -xq "$prefix/share/brindlemar/dist/$set.LZH" >/dev/null) || fail "lhasa cannot read $set.LZH"
done
elf=$(find "$prefix/share" "$WORK/sets" -type f -exec sh -c 'head -c4 "$1" | grep -q "^.ELF"' _ {} \; -print)
[ -z "$elf" ] || fail "programs under share/: $elf"
for page in brindle-install brindle-mkbbs; do
    zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -Tascii -P-cbou 2>/dev/null > "$WORK/$page.txt"
    grep -q "^NAME" "$WORK/$page.txt" || fail "$page(1) does not format"
    grep -q "^ *$page  *- " "$WORK/$page.txt" || fail "$page(1) names another program"
done

"$prefix/bin/brindle-mkbbs" "$WORK/bbs" >/dev/null
tmux_start 80 25 "cd '$WORK/bbs/CTRL' && '$prefix/bin/bcon' ."
tmux_wait_for "Text File Sections"
tmux_keys F1
tmux_wait_for "Online Help"
tmux_wait_for "Press ESC to leave the configuration utility."
tmux_keys Escape
tmux_wait_for "Configure"
bcon_exit

# The installed installer, started from elsewhere, its target on a mapped
# drive.
mkdir "$WORK/home" "$WORK/srv"
tmux_new_server
tmux_start 80 25 "cd '$WORK/home' && BRINDLE_DRIVES='C=$WORK/srv' '$prefix/bin/brindle-install' 'c:\\newbbs'"
tmux_wait_for "Brindlemar Multinode BBS Installation"
tmux_screen | grep -q "Source Path  *.*share/brindlemar/dist/" ||
    fail "the source path is not the installed distribution set"
tmux_keys End Enter
tmux_wait_for "Text File Sections" 60
tmux_wait_for "Configure"
tmux_keys Escape
tmux_wait_for "Exit BCON"
tmux_keys Enter
rc=$(tmux_wait_exit 20) || exit 1
[ "$rc" = 0 ] || fail "installer exit code $rc"
tmux_screen | grep -qF "Start the BBS from its node directory:" || fail "no closing notice"
target=$WORK/srv/newbbs
[ -d "$target" ] || target=$WORK/srv/NEWBBS
for f in EXEC/bcon EXEC/lineward EXEC/bcon-text CTRL/MAIN.CNF NODE1/NODE.CNF TEXT/MENU/MAIN.ASC \
         DOCS/README.TXT XTRN/SDK/statdemo.c; do
    [ -f "$target/$f" ] || fail "$f was not installed from the installed distribution set"
done
[ -z "$(ls -A "$WORK/home")" ] || fail "the installer left files where it was started: $(ls -A "$WORK/home")"

# The BBS's programs are the installed ones: it runs what bin/ holds now.
for p in bcon:bcon lineward:lineward mkbbs:brindle-mkbbs bcon-text:bcon-text; do
    out=$(cd "$target" && "EXEC/${p%%:*}" --version | head -1)
    [ "$out" = "$("$prefix/bin/${p#*:}" --version | head -1)" ] || fail "EXEC/${p%%:*} --version printed '$out'"
done
# An upgrade writes the new bcon beside the old one and renames it over it.
printf '#!/bin/sh\necho "bcon of the upgrade $*"\n' >"$prefix/bin/bcon.new"
chmod 755 "$prefix/bin/bcon.new"
mv "$prefix/bin/bcon.new" "$prefix/bin/bcon"
out=$(cd "$target/NODE1" && ../EXEC/bcon ../CTRL)
[ "$out" = "bcon of the upgrade ../CTRL" ] || fail "after the upgrade the BBS's bcon printed '$out'"
echo "install test passed"
