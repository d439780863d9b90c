# bash completion for kiv: its commands and options, drive letters, and the names of its
# uninstall files, asked of kiv itself so that they are the drives and files of $KIV_PREFIX.

_kiv_drives() {
    kiv drives 2>/dev/null | while IFS=$'\t' read -r letter _; do printf '%s\n' "$letter"; done
}

_kiv() {
    # The words up to the cursor, split on blanks only: "d:" and "c:\games" stay one word.
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words
    read -r -a words <<<"$line"
    [[ -z $line || $line == *[[:space:]] ]] && words+=("")
    local n=${#words[@]} cur=${words[${#words[@]}-1]} prev=""
    ((n > 1)) && prev=${words[n - 2]}
    local verb=${words[1]:-} options="" wantPath="" wantDrive="" wantName=""
    local -a candidates=()

    if ((n == 2)); then
        options="save check track forget uninstall drives drive --help --version"
    else
        case $verb in
        save) options="-r --wait --threads --quiet --help" wantPath=1 ;;
        check) options="-r --wait --threads --json --null --porcelain --quiet --help" wantPath=1 ;;
        forget) options="-r --dry-run --null --wait --threads --quiet --help" wantPath=1 ;;
        track)
            options="-r --wait --threads --json --null --quiet --help --"
            [[ $prev == -r ]] && options="" wantPath=1
            local word
            for word in "${words[@]:2:n-3}"; do
                # After "--" comes the command being tracked: the shell's own completion.
                [[ $word == -- ]] && { COMPREPLY=($(compgen -c -- "$cur")); return; }
            done
            ;;
        uninstall) options="--folders --prune --dry-run --delete-file --help" wantName=1 ;;
        drives) options="--help" ;;
        drive)
            if ((n == 3)); then
                options="add remove --help"
            elif [[ ${words[2]} == remove && $n == 4 ]]; then
                wantDrive=1
            elif [[ ${words[2]} == add && $n == 5 ]]; then
                COMPREPLY=($(compgen -d -- "$cur"))
                compopt -o filenames 2>/dev/null
                return
            fi
            ;;
        esac
        [[ $prev == --threads ]] && return
    fi

    local IFS=$'\n'
    if [[ $cur == -* || -n $options && -z $wantPath$wantDrive$wantName ]]; then
        candidates=($(compgen -W "${options// /$'\n'}" -- "$cur"))
    fi
    if [[ -n $wantPath && $cur != -* ]]; then
        candidates+=($(compgen -W "$(_kiv_drives)" -- "$cur"))
        # A host path: the folders below the one typed.
        [[ $cur != [a-zA-Z]:* ]] && candidates+=($(compgen -d -- "$cur")) &&
            compopt -o filenames 2>/dev/null
    fi
    [[ -n $wantDrive ]] && candidates+=($(compgen -W "$(_kiv_drives)" -- "$cur"))
    if [[ -n $wantName && $cur != -* ]]; then
        candidates+=($(compgen -W "$(kiv uninstall 2>/dev/null)" -- "$cur"))
    fi
    # Bash replaces only what follows the last ':' of the word: answer that part.
    if [[ $cur == *:* ]]; then
        local typed=${cur%"${cur##*:}"} i
        for i in "${!candidates[@]}"; do candidates[i]=${candidates[i]#"$typed"}; done
    fi
    COMPREPLY=("${candidates[@]}")
}

complete -F _kiv kiv
