#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Bash completion of the five programs, as bash-completion runs it: the
# verbs and options each program's usage names, switches, control
# directories where a directory is wanted, the door's command for lineward.
#   completion_test.sh COMPLETION_SCRIPT NAME=PROGRAM...
set -euo pipefail
script=$(realpath "$1")
shift
framework=/usr/share/bash-completion/bash_completion
[ -f "$framework" ] || { echo "SKIP: bash-completion is not installed (scripts/deps.sh test installs it)"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The programs under their installed names, in a tree with a control
# directory and a document.
mkdir -p "$work/bin" "$work/here/CTRL" "$work/here/Cdir"
for entry in "$@"; do ln -s "$(realpath "${entry#*=}")" "$work/bin/${entry%%=*}"; done
touch "$work/here/CTRL.json" "$work/here/Cfile"

# complete LINE: the completions bash-completion offers at the end of LINE,
# one a line.
complete_line() {
    (
        cd "$work/here"
        PATH=$work/bin:/usr/bin:/bin
        # shellcheck disable=SC1090
        source "$framework"
        # shellcheck disable=SC1090
        source "$script"
        COMP_LINE=$1
        COMP_POINT=${#1}
        read -r -a COMP_WORDS <<<"$1"
        [[ $1 == *' ' ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        local function
        function=$(complete -p "${COMP_WORDS[0]}" | sed 's/.*-F \([^ ]*\) .*/\1/')
        COMPREPLY=()
        "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
        printf '%s\n' "${COMPREPLY[@]}"
    )
}

# offers LINE WORD...: every WORD is offered; lacks LINE WORD...: none is.
offers() {
    local line=$1 got
    shift
    got=$(complete_line "$line")
    for word in "$@"; do
        grep -qx -- "$word" <<<"$got" || fail "'$line<TAB>' does not offer $word (offers: $(echo $got))"
    done
}
lacks() {
    local line=$1 got
    shift
    got=$(complete_line "$line")
    for word in "$@"; do
        ! grep -qx -- "$word" <<<"$got" || fail "'$line<TAB>' offers $word"
    done
}

offers "bcon-text " export check import schema --help --version
offers "bcon-text ex" export
offers "bcon-text export -" --redact --split -o
offers "bcon-text import --" --dry-run --all --force --no-dirs --no-status
offers "bcon-text export --split C" CTRL Cdir
lacks "bcon-text export --split C" Cfile
offers "bcon-text check C" CTRL Cdir
lacks "bcon-text check C" CTRL.json Cfile
offers "bcon-text import CTRL C" CTRL.json
offers "bcon /" /m /n /s /h /t /f
offers "bcon C" CTRL Cdir
lacks "bcon C" Cfile
offers "bcon --" --help --version
offers "brindle-mkbbs --" --replace --sample-doors --help --version
offers "brindle-mkbbs C" CTRL
offers "brindle-install --" --help --version
offers "lineward --" --help --version
offers "lineward 0 bcon-t" bcon-text
[ "$failures" = 0 ] || exit 1
echo "completion test passed"
