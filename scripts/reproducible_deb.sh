#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package twice from the same sources, in two directories
# of different names, and compares the results byte for byte. Run by hand
# (two whole builds): bash scripts/reproducible_deb.sh
# Prints the size and checksum of each package; on a difference, the files
# that differ. Exit status 0 when both builds give the same packages.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in dpkg-buildpackage dh; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/deps.sh test)" >&2; exit 2; }
done

build() {
    local dir=$work/$1
    mkdir -p "$dir/src"
    (cd "$source" && git ls-files -co --exclude-standard -z | tar -cf - --null -T -) | tar -xf - -C "$dir/src"
    echo "building in $dir/src"
    local start=$SECONDS
    (cd "$dir/src" && DEB_BUILD_OPTIONS=parallel=${JOBS:-4} dpkg-buildpackage -us -uc -b) >"$dir/build.log" 2>&1 ||
        { tail -30 "$dir/build.log"; echo "the build in $dir failed" >&2; exit 1; }
    echo "  $((SECONDS - start)) s"
}
build first
build second-build

status=0
for first in "$work"/first/*.deb; do
    name=$(basename "$first")
    second=$work/second-build/$name
    printf '%-40s %9s bytes  %s\n' "$name" "$(stat -c %s "$first")" "$(sha256sum <"$first" | cut -c1-16)"
    if [ ! -f "$second" ]; then
        echo "  the second build made no $name"; status=1
    elif cmp -s "$first" "$second"; then
        echo "  identical in both builds"
    else
        echo "  DIFFERS: $(stat -c %s "$second") bytes  $(sha256sum <"$second" | cut -c1-16)"
        dpkg-deb -R "$first" "$work/a-$name" && dpkg-deb -R "$second" "$work/b-$name"
        diff -rq "$work/a-$name" "$work/b-$name" | sed 's/^/  /' || true
        status=1
    fi
done
exit $status
