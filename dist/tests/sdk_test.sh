#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The door programmer's kit: its example publishes node 1's carrier bit and
# clears it a second later; a door run meanwhile through lineward with the
# address the example printed is ended then, and lineward exits with 0.
#   sdk_test.sh STATDEMO LINEWARD
set -euo pipefail
statdemo=$1 lineward=$2
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export BRINDLE_STATUS_FILE=$work/status.shm
# lineward takes (and deletes) an INTRBRBS.DAT of its current directory:
# it runs in the test's own.
cd "$work"

"$statdemo" 1 >"$work/address" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/address" ] && break; sleep 0.02; done
address=$(head -n 1 "$work/address")
[ "$address" = 4194322 ] || fail "statdemo printed '$address', expected 4194322"

start=$(date +%s)
set +e
timeout 20 "$lineward" "$address" /bin/sh -c 'sleep 30'
rc=$?
set -e
elapsed=$(( $(date +%s) - start ))
[ "$rc" -eq 0 ] || fail "lineward exit status $rc (124: the door was not ended)"
[ "$elapsed" -lt 10 ] || fail "the door ran $elapsed s"
wait "${pids[0]}" || fail "statdemo failed"
echo "sdk test passed"
