#!/usr/bin/env bash
# Drags Kiv's main window by its title strip on a real X display with a window manager, as a
# user would: the window follows while the left button is held, stays put after the release, and
# the very next click (on the quit spot) works. Skipped (77) where Xvfb, openbox or xdotool are
# missing.
set -euo pipefail
kiv=$1
source "$(dirname "$0")/session.sh"
startDesktop
startKiv "$kiv"

for round in 1 2 3; do
    read -r x0 y0 < <(position "$window")
    xdotool mousemove $((x0 + 200)) $((y0 + 10))
    sleep 0.2
    xdotool mousedown 1
    sleep 0.1
    for _ in $(seq 6); do
        xdotool mousemove_relative -- 10 8
        sleep 0.05
    done
    sleep 0.2
    read -r x1 y1 < <(position "$window")
    ((x1 > x0 + 20 && y1 > y0 + 15)) || fail "round $round: the window did not follow ($x0,$y0 -> $x1,$y1)"
    xdotool mouseup 1
    sleep 0.3
    read -r x1 y1 < <(position "$window")
    xdotool mousemove_relative -- 120 90
    sleep 0.5
    read -r x2 y2 < <(position "$window")
    [[ $x2 == "$x1" && $y2 == "$y1" ]] || fail "round $round: the window kept following after the release ($x1,$y1 -> $x2,$y2)"
    echo "round $round: dragged from $x0,$y0 to $x1,$y1 and dropped"
done

# The quit spot "Ehmm... quit!" (195, 5160 twips, 630 x 630) right after a drag.
read -r x y < <(position "$window")
xdotool mousemove $((x + 34)) $((y + 365)) click 1
for _ in $(seq 40); do
    kill -0 "$kivpid" 2>/dev/null || { echo "PASS: the click after the drag ended Kiv"; exit 0; }
    sleep 0.05
done
fail "the click on the quit spot after a drag was lost"
