#!/usr/bin/env bash
# Drags Kiv's main window by its title strip on a real X display with a window manager, as a
# user would: the window follows while the left button is held, stays put after the release, and
# the very next click (on the quit spot) works. Skipped (77) where Xvfb, openbox or xdotool are
# missing.
set -euo pipefail
kiv=$1
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
cleanup() {
    kill "${kivpid:-}" "${wm:-}" "${xvfb:-}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5

export KIV_PREFIX=$work/prefix QT_QPA_PLATFORM=xcb
"$kiv" &
kivpid=$!
# The first start greets; Enter answers it, then the first save runs.
xdotool search --sync --onlyvisible --name "Welcome to kiv." >/dev/null
xdotool key --clearmodifiers Return
# The message box is a window of the same class: wait until it is gone before looking for Main.
for _ in $(seq 100); do
    xdotool search --onlyvisible --name "Welcome to kiv." >/dev/null 2>&1 || break
    sleep 0.05
done
window=$(xdotool search --sync --onlyvisible --class kiv | head -n 1)
sleep 0.5

position() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "$X $Y"
}

fail() {
    echo "FAIL: $*"
    exit 1
}

for round in 1 2 3; do
    read -r x0 y0 < <(position)
    xdotool mousemove $((x0 + 200)) $((y0 + 10))
    sleep 0.2
    xdotool mousedown 1
    sleep 0.1
    for _ in $(seq 6); do
        xdotool mousemove_relative -- 10 8
        sleep 0.05
    done
    sleep 0.2
    read -r x1 y1 < <(position)
    ((x1 > x0 + 20 && y1 > y0 + 15)) || fail "round $round: the window did not follow ($x0,$y0 -> $x1,$y1)"
    xdotool mouseup 1
    sleep 0.3
    read -r x1 y1 < <(position)
    xdotool mousemove_relative -- 120 90
    sleep 0.5
    read -r x2 y2 < <(position)
    [[ $x2 == "$x1" && $y2 == "$y1" ]] || fail "round $round: the window kept following after the release ($x1,$y1 -> $x2,$y2)"
    echo "round $round: dragged from $x0,$y0 to $x1,$y1 and dropped"
done

# The quit spot "Ehmm... quit!" (195, 5160 twips, 630 x 630) right after a drag.
read -r x y < <(position)
xdotool mousemove $((x + 34)) $((y + 365)) click 1
for _ in $(seq 40); do
    kill -0 "$kivpid" 2>/dev/null || { echo "PASS: the click after the drag ended Kiv"; exit 0; }
    sleep 0.05
done
fail "the click on the quit spot after a drag was lost"
