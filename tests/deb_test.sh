#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package: dpkg-buildpackage builds it from a copy of the source
# tree, as a packager does (dpkg-buildpackage -us -uc -b); lintian --pedantic
# finds nothing in it; its control fields, its contents (the programs under
# their installed names, stripped, with their debug symbols in the -dbgsym
# package, manual pages, help files, the schema, the distribution set, the
# tmpfiles.d entry, bash completion, copyright, compressed README and
# changelog), and the distribution set, whose programs are scripts that run
# the package's own.
#   deb_test.sh SOURCE_DIR VERSION
# Slow (a whole build of the suite); skipped where the tools are missing.
set -euo pipefail
source=$1 version=$2
skip() { echo "SKIP: $* (scripts/deps.sh test installs them)"; exit 0; }
for tool in dpkg-buildpackage dh lintian lhasa; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
(cd "$source" && dpkg-checkbuilddeps) >/dev/null 2>&1 || skip "the build dependencies of debian/control are missing"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The source tree as it is (a git checkout: its files, committed or not).
mkdir "$work/src"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -co --exclude-standard -z | tar -cf - --null -T -) | tar -xf - -C "$work/src"
else
    tar -C "$source" --exclude='./build*' --exclude=./demo -cf - . | tar -xf - -C "$work/src"
fi
# Compiled through ccache where there is one: the build directory changes
# from run to run, which ccache is told to see past.
if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR=$work/src CCACHE_IGNOREOPTIONS='-ffile-prefix-map=*'
fi
(cd "$work/src" && DEB_BUILD_OPTIONS=parallel=4 dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log"; fail "dpkg-buildpackage failed"; }
deb=$work/brindlemar_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb: $(ls "$work")"
ls "$work"/brindlemar-dbgsym_"${version}"_*.deb >/dev/null 2>&1 || fail "no -dbgsym package"
# The build honoured dpkg-buildflags: fortified, bound now.
grep -q -- '-D_FORTIFY_SOURCE=2' "$work/build.log" || fail "the compiler was not given -D_FORTIFY_SOURCE=2"
grep -q -- '-Wl,-z,now' "$work/build.log" || fail "the linker was not given -z now"
! grep -q 'Building CXX object .*/tests/' "$work/build.log" || fail "the package build built the tests"

lintian --pedantic -I -E "$work"/brindlemar_"${version}"_*.changes >"$work/lintian" 2>&1 || true
grep -v '^running with root privileges' "$work/lintian" >"$work/lintian.tags" || true
[ ! -s "$work/lintian.tags" ] || { cat "$work/lintian.tags"; fail "lintian found the tags above"; }

dpkg-deb -I "$deb" >"$work/info"
field() { sed -n "s/^ $1: //p" "$work/info"; }
[ "$(field Package)" = brindlemar ] || fail "package name '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "version '$(field Version)', not $version"
depends=$(field Depends)
for dep in lhasa libc6 'libstdc++6' libtinfo6; do
    grep -q "\(^\|, \)$dep\( \|,\|$\)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
programs="/usr/bin/bcon /usr/bin/bcon-text /usr/bin/lineward /usr/bin/brindle-install /usr/bin/brindle-mkbbs"
for f in $programs \
         /usr/share/man/man1/bcon.1.gz /usr/share/man/man1/bcon-text.1.gz /usr/share/man/man1/lineward.1.gz \
         /usr/share/man/man1/brindle-install.1.gz /usr/share/man/man1/brindle-mkbbs.1.gz \
         /usr/share/brindlemar/BCONHELP.IXB /usr/share/brindlemar/BCONHELP.DAT \
         /usr/share/brindlemar/bcon-text.schema.json /usr/lib/tmpfiles.d/brindlemar.conf \
         /usr/share/bash-completion/completions/bcon /usr/share/bash-completion/completions/bcon-text \
         /usr/share/bash-completion/completions/lineward /usr/share/bash-completion/completions/brindle-install \
         /usr/share/bash-completion/completions/brindle-mkbbs \
         /usr/share/doc/brindlemar/copyright /usr/share/doc/brindlemar/changelog.gz \
         /usr/share/doc/brindlemar/README.md.gz; do
    grep -qx "$f" "$work/contents" || fail "$f is not in the package"
done
for set in EXEC CFGS TEXT DOCS UTIL XTRN XSDK; do
    grep -qx "/usr/share/brindlemar/dist/$set.LZH" "$work/contents" || fail "$set.LZH is not in the package"
done
for f in /usr/bin/installer /usr/bin/mkbbs /usr/share/doc/brindlemar/LICENSE; do
    ! grep -qx "$f" "$work/contents" || fail "$f is in the package"
done
! grep -v '^/usr/' "$work/contents" | grep -qv '^/$' || fail "files outside /usr: $(grep -v '^/usr/' "$work/contents")"

root=$work/root
dpkg-deb -x "$deb" "$root"
grep -q '^License: MIT$' "$root/usr/share/doc/brindlemar/copyright" || fail "the copyright file names no MIT licence"
[ "$("$root/usr/bin/bcon" --version | head -1)" = "bcon (Brindlemar configuration suite) $version" ] ||
    fail "the packaged bcon does not run"
grep -q '^d /run/brindlemar ' "$root/usr/lib/tmpfiles.d/brindlemar.conf" || fail "the tmpfiles.d entry makes no /run/brindlemar"
for p in $programs; do
    [ -z "$(readelf -S "$root$p" | grep -w '\.symtab\|\.comment')" ] || fail "$p is not stripped"
done
# The distribution set holds no program of its own, only scripts that run
# the package's: nothing under /usr/share depends on the architecture.
for set in EXEC UTIL; do
    mkdir -p "$work/sets/$set"
    (cd "$work/sets/$set" && lhasa -xq "$root/usr/share/brindlemar/dist/$set.LZH" >/dev/null) || fail "lhasa cannot read $set.LZH"
done
elf=$(find "$root/usr/share" "$work/sets" -type f -exec sh -c 'head -c4 "$1" | grep -q "^.ELF"' _ {} \; -print)
[ -z "$elf" ] || fail "programs under /usr/share: $elf"
for member in EXEC/bcon:bcon EXEC/lineward:lineward UTIL/mkbbs:brindle-mkbbs UTIL/bcon-text:bcon-text; do
    script=$work/sets/${member%%:*}
    [ -x "$script" ] || fail "${member%%:*} is not in the set as a program"
    grep -qx "exec '/usr/bin/${member#*:}' \"\$@\"" "$script" || fail "${member%%:*} does not run /usr/bin/${member#*:}: $(cat "$script")"
done
echo "deb test passed"
