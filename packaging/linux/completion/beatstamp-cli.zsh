#compdef beatstamp-cli
# SPDX-License-Identifier: GPL-3.0-or-later
# zsh completion for beatstamp-cli: commands, each command's options, the
# values --beats, --note, --tempo and -j take, and WAV files and folders.

local -a paths=('*:WAV file or folder:_files -g "*.(#i)wav(-.)"')

_beatstamp_cli_notes() {
    local -a notes=(name C 'C#' Db D 'D#' Eb E F 'F#' Gb G 'G#' Ab A 'A#' Bb B)
    _describe -t notes 'root note' notes
}

_beatstamp_cli_show() {
    _arguments -s \
        '(-r --recursive)'{-r,--recursive}'[search subfolders too]' \
        '--json[one JSON object per line]' \
        '(- *)'{-h,--help}'[show the help text]' \
        $paths
}

_beatstamp_cli_stamp() {
    _arguments -s \
        '(-r --recursive)'{-r,--recursive}'[search subfolders too]' \
        '--dry-run[change nothing, say what would be written]' \
        '--keep-existing[leave files that already carry ACID properties]' \
        '--sync[flush each appended chunk before the size is raised]' \
        '(-j --jobs)'{-j+,--jobs=}'[files in flight at once]:files (1 to 64):(1 2 4 8 16)' \
        '(--loop --disk-based)--one-shot[stamp as one-shots]' \
        '(--one-shot --disk-based)--loop[stamp as loops (needs --beats)]' \
        '(--one-shot --loop)--disk-based[stamp as disk-based files]' \
        '--beats=[beats of a loop]:beats (1 to 10000, or auto):(auto 1 2 4 8 16 32)' \
        '--note=[root note of a loop]:note:_beatstamp_cli_notes' \
        '--tempo=[tempo in beats per minute]:tempo (60 to 240, or name):(name)' \
        '(- *)'{-h,--help}'[show the help text]' \
        $paths
}

_beatstamp_cli_undo() {
    _arguments -s \
        '--dry-run[change nothing, say what would be restored]' \
        '(- *)'{-h,--help}'[show the help text]'
}

_beatstamp_cli() {
    local curcontext=$curcontext state line
    _arguments -C \
        '(- *)'{-h,--help}'[show the help text]' \
        '(- *)--version[show the name, version and licence]' \
        '1:command:((show\:"read the ACID properties of files" stamp\:"stamp ACID properties into files" undo\:"take back the last stamp run" help\:"show the help text"))' \
        '*::argument:->argument'
    case $state in
        argument)
            case $words[1] in
                show) _beatstamp_cli_show ;;
                stamp) _beatstamp_cli_stamp ;;
                undo) _beatstamp_cli_undo ;;
            esac
            ;;
    esac
}

_beatstamp_cli "$@"
