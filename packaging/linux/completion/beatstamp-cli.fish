# SPDX-License-Identifier: GPL-3.0-or-later
# fish completion for beatstamp-cli: commands, each command's options, the
# values --beats, --note, --tempo and -j take, and WAV files and folders.

set -l commands show stamp undo help
complete -c beatstamp-cli -f
complete -c beatstamp-cli -n "not __fish_seen_subcommand_from $commands" -a show -d 'Read the ACID properties of files'
complete -c beatstamp-cli -n "not __fish_seen_subcommand_from $commands" -a stamp -d 'Stamp ACID properties into files'
complete -c beatstamp-cli -n "not __fish_seen_subcommand_from $commands" -a undo -d 'Take back the last stamp run'
complete -c beatstamp-cli -n "not __fish_seen_subcommand_from $commands" -a help -d 'Show the help text'
complete -c beatstamp-cli -s h -l help -d 'Show the help text'
complete -c beatstamp-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the name, version and licence'

# WAV files and folders for show and stamp.
complete -c beatstamp-cli -n '__fish_seen_subcommand_from show stamp' -F
complete -c beatstamp-cli -n '__fish_seen_subcommand_from show stamp' -s r -l recursive -d 'Search subfolders too'
complete -c beatstamp-cli -n '__fish_seen_subcommand_from show' -l json -d 'One JSON object per line'
complete -c beatstamp-cli -n '__fish_seen_subcommand_from stamp undo' -l dry-run -d 'Change nothing'
complete -c beatstamp-cli -n '__fish_seen_subcommand_from stamp' -l keep-existing -d 'Leave files that already carry ACID properties'
complete -c beatstamp-cli -n '__fish_seen_subcommand_from stamp' -l sync -d 'Flush each appended chunk before the size is raised'
complete -c beatstamp-cli -n '__fish_seen_subcommand_from stamp' -s j -l jobs -x -a '1 2 4 8 16' -d 'Files in flight at once (1 to 64)'
complete -c beatstamp-cli -n '__fish_seen_subcommand_from stamp' -l one-shot -d 'Stamp as one-shots'
complete -c beatstamp-cli -n '__fish_seen_subcommand_from stamp' -l loop -d 'Stamp as loops (needs --beats)'
complete -c beatstamp-cli -n '__fish_seen_subcommand_from stamp' -l disk-based -d 'Stamp as disk-based files'
complete -c beatstamp-cli -n '__fish_seen_subcommand_from stamp' -l beats -x -a 'auto 1 2 4 8 16 32' -d 'Beats of a loop (1 to 10000, or auto)'
complete -c beatstamp-cli -n '__fish_seen_subcommand_from stamp' -l note -x -a 'name C C# Db D D# Eb E F F# Gb G G# Ab A A# Bb B' -d 'Root note of a loop'
complete -c beatstamp-cli -n '__fish_seen_subcommand_from stamp' -l tempo -x -a name -d 'Tempo in beats per minute (60 to 240, or name)'
