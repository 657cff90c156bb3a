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
mkdir sub run1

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

check _brindlemox '-SA1|-SA2|-SA3|-SA4|-SAx|a.lzma|b.lzma|d|e|my list.lst|notes.txt|run1|sub' brindlemox ''
# A word that starts with '-' is taken for an option: no files are offered.
check _brindlemox '-SA1|-SA2|-SA3|-SA4' brindlemox -SA
check _brindlemox 'my list.lst' brindlemox -SA2 m
check _brindlemox 'a.lzma|b.lzma|run1|sub' brindlemox d ''
check _brindlemox '-SAx|a.lzma|b.lzma|my list.lst|notes.txt|run1|sub|x.lzma' brindlemox e x ''
check _brindlemox 'notes.txt|notes.txt.lzma' brindlemox e notes.txt n
check _brindlemox '-SAx|a|a.lzma|b.lzma|my list.lst|notes.txt|run1|sub' brindlemox d a.lzma ''
check _brindlemox '' brindlemox list.lst ''
check _brindlemox_report '--answers|--help|--hits|--log|--no-check|--output|--page-size|--version' brindlemox-report --
check _brindlemox_report 'run1|sub' brindlemox-report run.log -o ''
# brindlemox-cluster: its commands, then each command's arguments in turn.
check _brindlemox_cluster '--help|--version|merge|run|split' brindlemox-cluster ''
check _brindlemox_cluster 'merge' brindlemox-cluster m
check _brindlemox_cluster 'run1|sub' brindlemox-cluster merge ''
check _brindlemox_cluster 'my list.lst' brindlemox-cluster split m
check _brindlemox_cluster '' brindlemox-cluster split list.lst ''
check _brindlemox_cluster 'run1' brindlemox-cluster split list.lst 4 r
check _brindlemox_cluster '--overwrite' brindlemox-cluster split list.lst 4 out ''
check _brindlemox_cluster 'slurm|ssh' brindlemox-cluster run --engine ''
check _brindlemox_cluster 'run1|sub' brindlemox-cluster run --engine slurm --out ''
check _brindlemox_cluster 'notes.txt' brindlemox-cluster run --answers n
check _brindlemox_cluster '' brindlemox-cluster run --shards ''
check _brindlemox_cluster '--out|--overwrite' brindlemox-cluster run --engine ssh --o
check _brindlemox_cluster 'my list.lst' brindlemox-cluster run --out run1 m

[ "$failures" -eq 0 ] && echo "bash completion: all cases pass"
exit "$failures"
