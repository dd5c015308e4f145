# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for beatstamp-cli: commands, each command's options, the
# values --beats, --note, --tempo and -j take, and WAV files and folders.

_beatstamp_cli()
{
    local cur prev words cword
    _init_completion -s || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            show | stamp | undo | help) command=${words[i]}; break ;;
        esac
    done

    case $prev in
        --beats) COMPREPLY=($(compgen -W 'auto 1 2 4 8 16 32' -- "$cur")); return ;;
        --note) COMPREPLY=($(compgen -W 'name C C# Db D D# Eb E F F# Gb G G# Ab A A# Bb B' -- "$cur")); return ;;
        --tempo) COMPREPLY=($(compgen -W 'name' -- "$cur")); return ;;
        -j | --jobs) COMPREPLY=($(compgen -W '1 2 4 8 16' -- "$cur")); return ;;
    esac
    $split && return

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W 'show stamp undo help --help --version' -- "$cur"))
        return
    fi

    local options
    case $command in
        show) options='-r --recursive --json --help --' ;;
        stamp) options='-r --recursive --dry-run --keep-existing --sync -j --jobs --one-shot --loop --disk-based
                        --beats --note --tempo --help --' ;;
        undo) options='--dry-run --help' ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    [[ $command == undo ]] && return
    _filedir wav
}
complete -F _beatstamp_cli beatstamp-cli
