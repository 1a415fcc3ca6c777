#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages: mandoc -Tlint finds nothing to say about any of them;
# each has EXAMPLES, FILES and SEE ALSO, whose SEE ALSO names every other
# program of the suite; the pages of the programs that take the
# configuration lock name it and its journal in FILES.
#   man_test.sh NAME=PAGE...   (NAME: the installed program's name)
set -euo pipefail
command -v mandoc >/dev/null || { echo "SKIP: mandoc is not installed (scripts/deps.sh test installs it)"; exit 0; }
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
names=()
for entry in "$@"; do names+=("${entry%%=*}"); done

# section PAGE TITLE: the source lines of one section.
section() { sed -n "/^\.SH \"\{0,1\}$2\"\{0,1\}\$/,/^\.SH /p" "$1" | sed '1d;/^\.SH /d'; }

for entry in "$@"; do
    name=${entry%%=*} page=${entry#*=}
    lint=$(mandoc -Tlint "$page" 2>&1) || true
    [ -z "$lint" ] || fail "$name: mandoc -Tlint: $lint"
    for title in EXAMPLES FILES "SEE ALSO"; do
        [ -n "$(section "$page" "$title")" ] || fail "$name: no $title section"
    done
    see_also=$(section "$page" "SEE ALSO" | sed 's/\\-/-/g')
    for other in "${names[@]}"; do
        [ "$other" = "$name" ] && continue
        grep -q "^\.BR $other (1)" <<<"$see_also" || fail "$name: SEE ALSO does not name $other(1)"
    done
    case $name in
    bcon | bcon-text | brindle-install)
        files=$(section "$page" FILES)
        for f in CONFIG.LCK CONFIG.JNL; do
            grep -q "$f" <<<"$files" || fail "$name: FILES does not name $f"
        done
        ;;
    esac
    case $name in
    bcon | bcon-text | brindle-mkbbs)
        grep -q 'CNB' <<<"$(section "$page" FILES)" || fail "$name: FILES does not name the .CNB backups"
        ;;
    esac
done

# brindle-mkbbs(1) documents every option the program takes.
for entry in "$@"; do
    [ "${entry%%=*}" = brindle-mkbbs ] || continue
    for option in replace sample-doors; do
        grep -q "^\.B \\\\-\\\\-${option//-/\\\\-}\$" <(section "${entry#*=}" OPTIONS) ||
            fail "brindle-mkbbs: OPTIONS does not document --$option"
    done
done
[ "$failures" = 0 ] || exit 1
echo "man page test passed"
