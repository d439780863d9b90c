# Sourced by the desktop checks: a private X display with a window manager (Xvfb + openbox) and
# Kiv started on a throw-away prefix, all ended when the check's shell exits. Skips (77) where
# Xvfb, openbox or xdotool are missing.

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

fail() {
    echo "FAIL: $*"
    exit 1
}

# startDesktop: Xvfb on a free display, openbox on it, DISPLAY set.
startDesktop() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
    [[ -s $work/display ]] || fail "Xvfb did not start"
    export DISPLAY=:$(head -n 1 "$work/display")
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 0.5
}

# startKiv KIV: Kiv's first start on a new prefix; the greeting is answered, the first save runs,
# and $window is the main window once it shows.
startKiv() {
    export KIV_PREFIX=$work/prefix QT_QPA_PLATFORM=xcb
    "$1" &
    kivpid=$!
    xdotool search --sync --onlyvisible --name "Welcome to kiv." >/dev/null
    xdotool key --clearmodifiers Return
    # The message box is a window of the same class: wait until it is gone before looking for Main.
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "Welcome to kiv." >/dev/null 2>&1 || break
        sleep 0.05
    done
    window=$(xdotool search --sync --onlyvisible --class kiv | head -n 1)
    sleep 0.5
}

# position WINDOW: its left and top on the screen.
position() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y"
}
