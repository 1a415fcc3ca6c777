#!/usr/bin/env bash
# The Debian package: cpack builds it from the build tree into a temporary
# directory; dpkg-deb shows its control fields (name, version, the declared
# dependencies, lhasa among them) and its contents (the programs under their
# installed names, the manual pages, bcon's help files, the distribution
# set, copyright and changelog); the packaged bcon runs. lintian checks it
# where it is installed.
#   deb_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb)
[ "$(echo "$deb" | wc -l)" = 1 ] || fail "not one package: $deb"

dpkg-deb -I "$deb" >"$work/info"
field() { sed -n "s/^ $1: //p" "$work/info"; }
[ "$(field Package)" = brindlemar ] || fail "package name '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "version '$(field Version)', not $version"
depends=$(field Depends)
for dep in lhasa libc6 'libstdc++6' libtinfo6; do
    grep -q "\(^\|, \)$dep\( \|,\|$\)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for f in /usr/bin/bcon /usr/bin/bcon-text /usr/bin/lineward /usr/bin/brindle-install /usr/bin/brindle-mkbbs \
         /usr/share/man/man1/bcon.1.gz /usr/share/man/man1/bcon-text.1.gz /usr/share/man/man1/lineward.1.gz \
         /usr/share/man/man1/brindle-install.1.gz /usr/share/man/man1/brindle-mkbbs.1.gz \
         /usr/share/brindlemar/BCONHELP.IXB /usr/share/brindlemar/BCONHELP.DAT \
         /usr/share/doc/brindlemar/copyright /usr/share/doc/brindlemar/changelog.gz; do
    grep -qx "$f" "$work/contents" || fail "$f is not in the package"
done
for set in EXEC CFGS TEXT DOCS UTIL XTRN XSDK; do
    grep -qx "/usr/share/brindlemar/dist/$set.LZH" "$work/contents" || fail "$set.LZH is not in the package"
done
for f in /usr/bin/installer /usr/bin/mkbbs; do
    ! grep -qx "$f" "$work/contents" || fail "$f: a generic name in /usr/bin"
done
! grep -v '^/usr/' "$work/contents" | grep -qv '^/$' || fail "files outside /usr: $(grep -v '^/usr/' "$work/contents")"

dpkg-deb -x "$deb" "$work/root"
[ "$("$work/root/usr/bin/bcon" --version)" = "bcon (Brindlemar configuration suite) $version" ] ||
    fail "the packaged bcon does not run"

if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" || fail "lintian found errors"
else
    echo "lintian is not installed: the package was not checked with it"
fi
echo "deb test passed"
