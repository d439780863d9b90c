#!/usr/bin/env bash
# Opens the Uninstaller (a modal window) over Kiv's main window on a real X display with a window
# manager, makes it smaller, and checks that the main window draws again what it uncovered: the
# screen there shows what it showed before the Uninstaller opened, not a blank area. Skipped (77)
# where Xvfb, openbox or xdotool are missing.
set -euo pipefail
kiv=$1 grab=$2 differing=$3
source "$(dirname "$0")/session.sh"
startDesktop
startKiv "$kiv"

# A part of the main window that the Uninstaller, centred over it, covers (the right half of the
# folder list, parts of both result lists), away from the corner where the shrunk one stays.
region=(170 150 290 180)
area=$((region[2] * region[3]))
differs() { "$differing" "$work/before.png" "$work/$1.png" "${region[@]}"; }

"$grab" "$window" "$work/before.png"
read -r x y < <(position "$window")
# "Other hot stuff" (195, 3405 twips), then its second item, "Uninstaller".
xdotool mousemove $((x + 34)) $((y + 249)) click 1
sleep 0.5
xdotool key Down Down Return
uninstaller=$(xdotool search --sync --onlyvisible --name "^Kiv Uninstaller$" | head -n 1)
sleep 0.5
"$grab" "$window" "$work/covered.png"
covered=$(differs covered)
# Else the check below could not tell a blank area from the main window's own.
((covered * 2 > area)) || fail "the Uninstaller does not cover the region ($covered of $area pixels changed)"

xdotool windowsize "$uninstaller" 120 80
for _ in $(seq 40); do
    sleep 0.1
    "$grab" "$window" "$work/uncovered.png"
    left=$(differs uncovered)
    ((left * 100 < area)) && { echo "PASS: the uncovered part is drawn again ($left of $area pixels differ)"; exit 0; }
done
fail "the uncovered part stays blank: $left of $area pixels differ from the main window before"
