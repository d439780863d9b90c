#!/usr/bin/env bash
# The bash completion as an interactive shell uses it: the completion function asked with the
# line typed so far, on a prefix of its own, with the real kiv on the PATH.
#   completion_test.sh KIV COMPLETIONS_FOLDER
set -uo pipefail
kiv=$(realpath "$1") folder=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KIV_PREFIX=$work/prefix PATH=$(dirname "$kiv"):$PATH
mkdir -p "$work/data" "$work/host/games" "$work/host/gadgets"
kiv drive add d: "$work/data" >/dev/null || { echo "FAIL: drive add"; exit 1; }
mkdir -p "$KIV_PREFIX/drive_c/windows/kiv"
printf '%-200s' 'c:\g\' >"$KIV_PREFIX/drive_c/windows/kiv/mygame"
printf '%-200s' 'c:\h\' >"$KIV_PREFIX/drive_c/windows/kiv/myother"
mkdir -p "$work/here/sub"
cd "$work/here" || exit 1 # host folders are offered from here: sub alone
source "$folder/kiv.bash"
failures=0

# expect LINE WORD...: what completing at the end of LINE offers, sorted, one per word.
expect() {
    local line=$1
    shift
    COMP_LINE=$line COMP_POINT=${#line} COMPREPLY=()
    _kiv
    local got want
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
    ((${#COMPREPLY[@]} == 0)) && got=""
    (($# == 0)) && want=""
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line' offers [$got], not [$want]"
        failures=$((failures + 1))
    fi
}

expect "kiv " save check track forget uninstall drives drive --help --version
expect "kiv ch" check
expect "kiv -" --help --version
expect "kiv check --p" --porcelain
expect "kiv check -" -r --wait --threads --json --null --porcelain --quiet --help
expect "kiv forget --d" --dry-run
expect "kiv save --w" --wait
expect "kiv check " c: d: sub
expect "kiv check -r s" sub
expect "kiv check -r d" d:
expect "kiv drive " add remove --help
expect "kiv drive remove " c: d:
expect "kiv drive r" remove
expect "kiv uninstall my" mygame myother
expect "kiv uninstall mygame --d" --dry-run --delete-file
expect "kiv check --threads " 
expect "kiv track game -r " c: d: sub
expect "kiv check $work/host/ga" "$work/host/gadgets" "$work/host/games"
# After "--" the tracked command is the shell's to complete.
COMP_LINE="kiv track game -- kiv" COMP_POINT=${#COMP_LINE} COMPREPLY=()
_kiv
[[ " ${COMPREPLY[*]} " == *" kiv "* ]] || { echo "FAIL: no command offered after --"; failures=$((failures + 1)); }
# A word holding the drive's colon: only the part after it is answered, as bash replaces it.
mkdir -p "$work/data/docs"
expect "kiv drive remove d:" ""

((failures == 0)) && echo "bash completion: all cases pass"
exit $((failures > 0))
