#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every program of the suite answers --help, -h, --version and an unknown
# option the same way: the usage on standard output with status 0, the
# version with its copyright and licence with status 0, the usage (or where
# it is) on standard error with status 2.
#   command_line_test.sh VERSION COPYRIGHT_YEAR NAME=PROGRAM...
set -euo pipefail
version=$1 year=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run PROGRAM ARGS...: status in $rc, streams in $work/out and $work/err.
run() {
    set +e
    (cd "$work" && "$@") >"$work/out" 2>"$work/err" </dev/null
    rc=$?
    set -e
}

for entry in "$@"; do
    name=${entry%%=*}
    program=${entry#*=}
    for help in --help -h; do
        run "$program" "$help"
        [ "$rc" = 0 ] || fail "$name $help: status $rc"
        grep -q "usage: " "$work/out" || fail "$name $help: no usage on standard output"
        [ ! -s "$work/err" ] || fail "$name $help: wrote on standard error: $(cat "$work/err")"
    done
    # --version in the GNU form: the version line, the copyright line, the
    # licence line, then what the licence allows.
    run "$program" --version
    [ "$rc" = 0 ] || fail "$name --version: status $rc"
    expected="$(basename "$program") (Brindlemar configuration suite) $version
Copyright (C) $year The Brindlemar configuration suite authors
License MIT: <https://opensource.org/license/mit>
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law."
    [ "$(cat "$work/out")" = "$expected" ] || fail "$name --version printed '$(cat "$work/out")', not '$expected'"
    [ ! -s "$work/err" ] || fail "$name --version: wrote on standard error"
    for bad in --no-such-option -q; do
        run "$program" "$bad"
        [ "$rc" = 2 ] || fail "$name $bad: status $rc, not 2"
        [ ! -s "$work/out" ] || fail "$name $bad: wrote on standard output: $(cat "$work/out")"
        # The usage itself, or (bcon-text, whose usage is long) one line and
        # where the help is.
        grep -q "usage: \|^Try '$(basename "$program") --help'\.$" "$work/err" ||
            fail "$name $bad: no usage on standard error"
    done
    # Nothing of the above made a file where it ran.
    [ -z "$(ls -A "$work" | grep -v '^out$\|^err$')" ] || fail "$name left files: $(ls -A "$work")"
done

# lineward: its first argument may be a negative watch address, not an option.
for entry in "$@"; do
    [ "${entry%%=*}" = lineward ] || continue
    run "${entry#*=}" -1 /bin/true
    [ "$rc" = 0 ] || fail "lineward -1 /bin/true: status $rc"
done
[ "$failures" = 0 ] || exit 1
echo "command line test passed"
