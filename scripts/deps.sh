#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages a command needs, when any of them is missing.
# Safe to run again: it does nothing when all are there.
#   deps.sh demo   what scripts/demo.sh needs: a plain build of the programs
#   deps.sh test   what scripts/test.sh needs (the default): the sanitizer and
#                  fuzzing tool chain, benchmarks, tmux, lhasa, groff, the
#                  Debian packaging tools (debhelper, lintian), mandoc,
#                  bash-completion, jq and jlha-utils (a second, Java LHA
#                  archiver that a test writes archives with) as well
#
# What the command `lha` means is the machine's affair: lhasa and jlha-utils
# both offer /usr/bin/lha through the alternatives system, with the same
# priority, and Debian then points it at jlha. Where this script installs
# jlha-utils, jlha is therefore taken out of the candidates for `lha` again,
# so that `lha` means what it meant before (lhasa, or whatever the sysop
# chose). The programs and the tests run `lhasa` and `jlha` by those names.
set -euo pipefail
what=${1:-test}

# A plain build: compiler, CMake, Ninja and the libraries the programs use
# (GoogleTest as well: the build describes its tests even when they are not
# built).
build=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libncurses-dev nlohmann-json3-dev)
case "$what" in
demo) packages=("${build[@]}" jq) ;;
test) packages=("${build[@]}" clang libclang-rt-dev libbenchmark-dev tmux git lhasa groff-base
                dpkg-dev file jlha-utils debhelper lintian fakeroot mandoc bash-completion
                python3-jsonschema jq) ;;
*) echo "usage: deps.sh [demo|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
    for p in "${missing[@]}"; do
        if [ "$p" = jlha-utils ] && [ -x /usr/bin/jlha ]; then
            $sudo_cmd update-alternatives --quiet --remove lha /usr/bin/jlha || true
        fi
    done
fi
