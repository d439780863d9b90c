# fish completion for kiv: its commands and options, drive letters, and the names of its
# uninstall files, asked of kiv itself so that they are the drives and files of $KIV_PREFIX.

set -l commands save check track forget uninstall drives drive
complete -c kiv -f
complete -c kiv -n "not __fish_seen_subcommand_from $commands" -a save -d 'Save the snapshot of a folder'
complete -c kiv -n "not __fish_seen_subcommand_from $commands" -a check -d 'List the new and the deleted files'
complete -c kiv -n "not __fish_seen_subcommand_from $commands" -a track -d 'Keep what a command installs as an uninstall file'
complete -c kiv -n "not __fish_seen_subcommand_from $commands" -a forget -d 'Delete the snapshots of a folder'
complete -c kiv -n "not __fish_seen_subcommand_from $commands" -a uninstall -d 'List or apply uninstall files'
complete -c kiv -n "not __fish_seen_subcommand_from $commands" -a drives -d 'List the drives'
complete -c kiv -n "not __fish_seen_subcommand_from $commands" -a drive -d 'Add or remove a drive'
complete -c kiv -n "not __fish_seen_subcommand_from $commands" -l help -d 'Usage'
complete -c kiv -n "not __fish_seen_subcommand_from $commands" -l version -d 'Version'

function __kiv_drives
    kiv drives 2>/dev/null | string split -f1 \t
end

# The walks and their paths: drive letters and host folders.
complete -c kiv -n '__fish_seen_subcommand_from save check forget track' -s r -d 'Every folder below it too'
complete -c kiv -n '__fish_seen_subcommand_from save check forget track' -l wait -d 'Wait while another walk runs'
complete -c kiv -n '__fish_seen_subcommand_from save check forget track' -l threads -x -d 'Threads that read folders'
complete -c kiv -n '__fish_seen_subcommand_from save check forget track' -l quiet -d 'No progress line'
complete -c kiv -n '__fish_seen_subcommand_from save check forget' -a '(__kiv_drives; __fish_complete_directories)'
complete -c kiv -n '__fish_seen_subcommand_from check track' -l json -d 'One JSON array'
complete -c kiv -n '__fish_seen_subcommand_from check track forget' -l null -d 'NUL-ended lines'
complete -c kiv -n '__fish_seen_subcommand_from check' -l porcelain -d 'One line per change with its full path'
complete -c kiv -n '__fish_seen_subcommand_from forget uninstall' -l dry-run -d 'List, delete nothing'

complete -c kiv -n '__fish_seen_subcommand_from uninstall' -l folders -d 'The folders too'
complete -c kiv -n '__fish_seen_subcommand_from uninstall' -l prune -d 'The folders left empty'
complete -c kiv -n '__fish_seen_subcommand_from uninstall' -l delete-file -d 'Delete the uninstall file afterwards'
complete -c kiv -n '__fish_seen_subcommand_from uninstall' -a '(kiv uninstall 2>/dev/null)' -d 'Uninstall file'

complete -c kiv -n '__fish_seen_subcommand_from drive; and not __fish_seen_subcommand_from add remove' -a 'add remove'
complete -c kiv -n '__fish_seen_subcommand_from drive; and __fish_seen_subcommand_from remove' -a '(__kiv_drives)' -d Drive
complete -c kiv -n '__fish_seen_subcommand_from drive; and __fish_seen_subcommand_from add' -a '(__fish_complete_directories)'
