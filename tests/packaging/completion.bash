#!/usr/bin/env bash
# The bash completion's candidates for typical command lines, in a folder of
# known files. Usage: completion.bash COMPLETION_FILE
set -u
# shellcheck source=/dev/null
source "$1"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch -- a.lzma b.lzma notes.txt "my list.lst" -SAx
mkdir sub

failures=0
# check FUNCTION EXPECTED WORD...: completes the last word of the command line.
check() {
    local function=$1 expected=$2
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$function"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [ "$got" != "$expected" ]; then
        echo "FAIL: '$*<TAB>' gave '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

check _brindlemox '-SA1|-SA2|-SA3|-SA4|-SAx|a.lzma|b.lzma|d|e|my list.lst|notes.txt|sub' brindlemox ''
# A word that starts with '-' is taken for an option: no files are offered.
check _brindlemox '-SA1|-SA2|-SA3|-SA4' brindlemox -SA
check _brindlemox 'my list.lst' brindlemox -SA2 m
check _brindlemox 'a.lzma|b.lzma|sub' brindlemox d ''
check _brindlemox '-SAx|a.lzma|b.lzma|my list.lst|notes.txt|sub|x.lzma' brindlemox e x ''
check _brindlemox 'notes.txt|notes.txt.lzma' brindlemox e notes.txt n
check _brindlemox '-SAx|a|a.lzma|b.lzma|my list.lst|notes.txt|sub' brindlemox d a.lzma ''
check _brindlemox '' brindlemox list.lst ''
check _brindlemox_report '--answers|--help|--hits|--log|--no-check|--output|--page-size|--version' brindlemox-report --
check _brindlemox_report 'sub' brindlemox-report run.log -o ''

[ "$failures" -eq 0 ] && echo "bash completion: all cases pass"
exit "$failures"
