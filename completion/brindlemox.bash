# bash completion for brindlemox, brindlemox-report and brindlemox-cluster
# Installed as share/bash-completion/completions/brindlemox; stands alone, so
# it can also be sourced by hand without the bash-completion package.

# COMPREPLY from the lines compgen prints, one candidate a line, so that file
# names holding blanks stay whole.
_brindlemox_reply()
{
    local line
    while IFS= read -r line; do
        COMPREPLY+=("$line")
    done
}

_brindlemox()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local first=${COMP_WORDS[1]}
    COMPREPLY=()
    compopt -o filenames 2>/dev/null
    case $COMP_CWORD in
    1)
        # A command, an option for the exact search, or the list file itself.
        _brindlemox_reply < <(compgen -W 'e d -SA1 -SA2 -SA3 -SA4' -- "$cur")
        [[ $cur == -* ]] || _brindlemox_reply < <(compgen -f -- "$cur")
        ;;
    2)
        case $first in
        e | E | -SA[1-4]) _brindlemox_reply < <(compgen -f -- "$cur") ;;
        d | D)
            _brindlemox_reply < <(compgen -f -X '!*.lzma' -- "$cur")
            _brindlemox_reply < <(compgen -d -- "$cur")
            ;;
        esac
        ;;
    3)
        # The output of e is usually the input with .lzma added, that of d
        # the input without it; any file name is offered as well.
        local input=${COMP_WORDS[2]}
        case $first in
        e | E) _brindlemox_reply < <(compgen -W "${input:+$input.lzma}" -- "$cur") ;;
        d | D) [[ $input == *.lzma ]] && _brindlemox_reply < <(compgen -W "${input%.lzma}" -- "$cur") ;;
        *) return 0 ;;
        esac
        _brindlemox_reply < <(compgen -f -- "$cur")
        ;;
    esac
    return 0
}
complete -F _brindlemox brindlemox

_brindlemox_report()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    compopt -o filenames 2>/dev/null
    case $previous in
    -o | --output | --hits)
        _brindlemox_reply < <(compgen -d -- "$cur")
        return 0
        ;;
    -a | --answers | -l | --log)
        _brindlemox_reply < <(compgen -f -- "$cur")
        return 0
        ;;
    --page-size) return 0 ;;
    esac
    if [[ $cur == -* ]]; then
        _brindlemox_reply < <(compgen -W '--log --answers --hits --output --page-size --no-check --help --version' -- "$cur")
    else
        _brindlemox_reply < <(compgen -f -- "$cur")
    fi
    return 0
}
complete -F _brindlemox_report brindlemox-report

_brindlemox_cluster()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    local command=${COMP_WORDS[1]}
    COMPREPLY=()
    compopt -o filenames 2>/dev/null
    if [[ $COMP_CWORD -eq 1 ]]; then
        _brindlemox_reply < <(compgen -W 'split run merge --help --version' -- "$cur")
        return 0
    fi
    case $command in
    split)
        # split LISTFILE SHARDS DIR [--overwrite]
        case $COMP_CWORD in
        2) _brindlemox_reply < <(compgen -f -- "$cur") ;;
        4) _brindlemox_reply < <(compgen -d -- "$cur") ;;
        5) _brindlemox_reply < <(compgen -W '--overwrite' -- "$cur") ;;
        esac
        ;;
    merge)
        [[ $COMP_CWORD -eq 2 ]] && _brindlemox_reply < <(compgen -d -- "$cur")
        ;;
    run)
        case $previous in
        --engine)
            _brindlemox_reply < <(compgen -W 'slurm ssh' -- "$cur")
            return 0
            ;;
        --hosts | --answers | --brindlemox)
            _brindlemox_reply < <(compgen -f -- "$cur")
            return 0
            ;;
        --out)
            _brindlemox_reply < <(compgen -d -- "$cur")
            return 0
            ;;
        --shards | --retries | --ssh | --sbatch-option) return 0 ;;
        esac
        if [[ $cur == -* ]]; then
            _brindlemox_reply < <(compgen -W '--engine --hosts --shards --answers --out --retries
                --brindlemox --ssh --sbatch-option --overwrite' -- "$cur")
        else
            _brindlemox_reply < <(compgen -f -- "$cur")
        fi
        ;;
    esac
    return 0
}
complete -F _brindlemox_cluster brindlemox-cluster
