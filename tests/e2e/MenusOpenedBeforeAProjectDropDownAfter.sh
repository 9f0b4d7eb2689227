#!/usr/bin/env bash
# The Views and Items menus of the real program, on a virtual screen with a window manager: both
# are opened with their Alt keys and closed with Escape while no project is open (they are empty
# then); once a new project shows its window, both drop down again with their entries.
#
# Usage: MenusOpenedBeforeAProjectDropDownAfter.sh <program> <manual> <folder for failure pictures>
# Needs Xvfb, openbox, xdotool, xprop and xwininfo (x11-utils), xwd (x11-apps).
# Every wait polls for what it waits for and gives up after a bound; nothing here sleeps blindly
# for the program.
set -euo pipefail

PROGRAM=$1
MANUAL=$2
PICTURES=$3
WAIT=60 # seconds any one step may take (the test build runs under the sanitizers)

for tool in Xvfb openbox xdotool xprop xwininfo xwd; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/test installs it)"; exit 1; }
done

WORK=$(mktemp -d)
XVFB_PID="" WM_PID="" PROGRAM_PID=""
cleanup() {
    for pid in $PROGRAM_PID $WM_PID $XVFB_PID; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    mkdir -p "$PICTURES"
    xwd -root -silent >"$PICTURES/menus-failure.xwd" 2>/dev/null && echo "screen saved in $PICTURES/menus-failure.xwd"
    [ -s "$WORK/program.log" ] && { echo "--- program log"; tail -n 40 "$WORK/program.log"; }
    exit 1
}

# wait_for <what> <command...>: runs the command until it succeeds, at most WAIT seconds.
wait_for() {
    local what=$1
    shift
    local deadline=$((SECONDS + WAIT))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "waiting for $what"
        sleep 0.1
    done
}

# A copy of the program of its own: its settings, folders, temporary folder and instance socket
# are this run's alone.
mkdir -p "$WORK/program" "$WORK/home" "$WORK/tmp" "$WORK/run"
chmod 700 "$WORK/run"
cp "$PROGRAM" "$WORK/program/Tallowin"
cp "$MANUAL" "$WORK/program/Tallowin.DLL"

# The virtual screen, on a display number it picks itself.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
wait_for "the virtual screen" test -s "$WORK/display"
export DISPLAY=":$(head -n 1 "$WORK/display")"
openbox --sm-disable --config-file "$(dirname "$0")/openbox.xml" >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
wait_for "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

main_window() {
    xdotool search --onlyvisible --name '^Tallowin II$' | head -n 1 | grep .
}

# Keys go to the window that holds the keyboard focus at the moment they are sent: the main
# window, once the window manager names it the active one and the focus is there.
main_window_focused() {
    [ "$(xdotool getactivewindow)" = "$WINDOW" ] && [ "$(xdotool getwindowfocus -f)" = "$WINDOW" ]
}

picture() {
    xwd -id "$WINDOW" -silent | md5sum
}
changed() {
    [ "$(picture)" != "$1" ]
}

# A menu of the program that has dropped down: a window of the program besides the main window,
# on the screen and large enough to show an entry. Menus are not managed by the window manager,
# so they are looked for in the window tree.
menu_dropped_down() {
    local id width
    for id in $(xwininfo -root -tree | awk '/"Tallowin II": \("Tallowin" "Tallowin II"\)/ {print $1}'); do
        [ $((id)) -eq $((WINDOW)) ] && continue
        xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable" || continue
        width=$(xwininfo -id "$id" | awk '/Width:/ {print $NF}')
        [ "$width" -gt 10 ] && return 0
    done
    return 1
}
no_menu() {
    ! menu_dropped_down
}

(cd "$WORK/program" &&
    exec env HOME="$WORK/home" TMPDIR="$WORK/tmp" XDG_RUNTIME_DIR="$WORK/run" QT_QPA_PLATFORM=xcb \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0" \
        ./Tallowin >"$WORK/program.log" 2>&1) &
PROGRAM_PID=$!
wait_for "the main window" main_window
WINDOW=$(main_window)
xdotool windowactivate --sync "$WINDOW"
wait_for "the keyboard focus in the main window" main_window_focused

# Views and Items while they are empty: opened and closed again (the second Escape leaves the
# menu bar). The keys are handled in the order sent, so by the time the new project's window
# shows, both were opened and closed.
xdotool key --clearmodifiers --delay 150 alt+v Escape Escape alt+i Escape Escape
before=$(picture)
xdotool key --clearmodifiers --delay 150 alt+f n p # File > New > Project
wait_for "the new project's window" changed "$before"
wait_for "the File menu to close" no_menu

# Now the Views menu lists the project and the Items menu holds the window's commands.
for letter in v i; do
    xdotool key --clearmodifiers "alt+$letter"
    wait_for "the menu of alt+$letter to drop down" menu_dropped_down
    xdotool key --delay 150 Escape Escape
    wait_for "the menu of alt+$letter to close" no_menu
done
kill -0 "$PROGRAM_PID" || fail "the program ended"
echo "The Views and Items menus drop down once a project is open"
