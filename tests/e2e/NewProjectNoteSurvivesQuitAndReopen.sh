#!/usr/bin/env bash
# The real program end to end, as a person uses it: on a virtual screen with a window manager, it
# makes a new project, types a note into its first item, saves it under a name typed into the
# save dialog and quits through the window's close box; started again, it opens that project and
# the note is there (read back through the clipboard).
#
# Usage: NewProjectNoteSurvivesQuitAndReopen.sh <program> <manual> <folder for failure pictures>
# Needs Xvfb, openbox, xdotool, xclip, xprop and xwininfo (x11-utils), xwd (x11-apps).
# Every wait polls for what it waits for and gives up after a bound; nothing here sleeps blindly
# for the program.
set -euo pipefail

PROGRAM=$1
MANUAL=$2
PICTURES=$3
NOTE="Remember the milk"
WAIT=60 # seconds any one step may take (the test build runs under the sanitizers)

for tool in Xvfb openbox xdotool xclip xprop xwininfo xwd; do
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
    xwd -root -silent >"$PICTURES/failure.xwd" 2>/dev/null && echo "screen saved in $PICTURES/failure.xwd"
    for log in "$WORK"/program*.log; do
        [ -s "$log" ] && { echo "--- $log"; tail -n 40 "$log"; }
    done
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
mkdir -p "$WORK/program" "$WORK/home" "$WORK/tmp" "$WORK/run" "$WORK/data"
chmod 700 "$WORK/run"
cp "$PROGRAM" "$WORK/program/Tallowin"
cp "$MANUAL" "$WORK/program/Tallowin.DLL"
PROJECT="$WORK/data/Errands.QPK"

# The virtual screen, on a display number it picks itself.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
wait_for "the virtual screen" test -s "$WORK/display"
export DISPLAY=":$(head -n 1 "$WORK/display")"
openbox --sm-disable --config-file "$(dirname "$0")/openbox.xml" >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
wait_for "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

# The X client library reads some of its strings with bounded copies that the sanitizer's strict
# string checks take for overflows: those checks stay off for the program's run on a screen.
start_program() {
    (cd "$WORK/program" &&
        exec env HOME="$WORK/home" TMPDIR="$WORK/tmp" XDG_RUNTIME_DIR="$WORK/run" QT_QPA_PLATFORM=xcb \
            ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0" \
            ./Tallowin >"$WORK/program$1.log" 2>&1) &
    PROGRAM_PID=$!
    wait_for "the main window" main_window
    WINDOW=$(main_window)
    xdotool windowactivate --sync "$WINDOW"
    wait_for "the keyboard focus in the main window" main_window_focused
}

main_window() {
    xdotool search --onlyvisible --name '^Tallowin II$' | head -n 1 | grep .
}

dialog() {
    xdotool search --onlyvisible --name "^$1\$" | head -n 1 | grep .
}

# Keys go to the window that holds the keyboard focus at the moment they are sent. When a dialog
# closes, the window manager hands the focus back to the main window in its own time, and may
# pass it through a window of its own first: keys sent before it is done are lost. It is done
# when it names the main window the active one and the focus is there.
main_window_focused() {
    [ "$(xdotool getactivewindow)" = "$WINDOW" ] && [ "$(xdotool getwindowfocus -f)" = "$WINDOW" ]
}

# A checksum of what the main window shows.
picture() {
    xwd -id "$WINDOW" -silent | md5sum
}

# The main window shows something else than the picture $1. Input that follows is queued behind
# what the program is doing, so this only needs to see the program respond (a blinking caret
# keeps the window from ever holding still).
changed() {
    [ "$(picture)" != "$1" ]
}

# Types the text into the named file dialog and accepts it; waits until the dialog is gone and the
# main window has the keyboard focus again.
answer_file_dialog() {
    wait_for "the $1 dialog" dialog "$1"
    local box
    box=$(dialog "$1")
    xdotool windowactivate --sync "$box"
    xdotool type --delay 20 "$2"
    xdotool key Return
    local deadline=$((SECONDS + WAIT))
    while dialog "$1" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "the $1 dialog did not take $2"
        sleep 0.2
    done
    wait_for "the keyboard focus back in the main window" main_window_focused
}

# The close box of the main window's frame, at the right end of the title bar the window
# manager draws.
close_through_close_box() {
    local x y width extents left right top
    eval "$(xwininfo -id "$WINDOW" | awk '/Absolute upper-left X/ {print "x=" $NF}
                                        /Absolute upper-left Y/ {print "y=" $NF}
                                        /Width:/ {print "width=" $NF}')"
    extents=$(xprop -id "$WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    read -r left right top _ <<<"$extents"
    xdotool mousemove $((x + width + right - 11)) $((y - top / 2)) click 1
    local deadline=$((SECONDS + WAIT))
    while kill -0 "$PROGRAM_PID" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "the program did not end through its close box"
        sleep 0.2
    done
    local status=0
    wait "$PROGRAM_PID" || status=$?
    PROGRAM_PID=""
    [ $status -eq 0 ] || fail "the program ended with status $status"
}

# Puts the caret into the note of the view window that a new or opened project shows at the top
# left of the client area (the note lies right of the outline).
click_into_note() {
    xdotool mousemove --window "$WINDOW" 350 300 click 1
}

# --- first run: a new project with a note, saved, quit ---------------------------------------------
start_program 1
before=$(picture)
xdotool key --clearmodifiers --delay 150 alt+f n p # File > New > Project
wait_for "the new project's window" changed "$before"
click_into_note
before=$(picture)
xdotool type --delay 20 "$NOTE"
wait_for "the note" changed "$before"
xdotool key --clearmodifiers --delay 150 alt+f s Return # File > Save Project
answer_file_dialog "Save As" "$PROJECT"
wait_for "the project file" test -s "$PROJECT"
close_through_close_box

# --- second run: the project opened, its note read back ------------------------------------------
start_program 2
before=$(picture)
xdotool key --clearmodifiers --delay 150 alt+f o Return # File > Open Project
answer_file_dialog "Open" "$PROJECT"
wait_for "the opened project's window" changed "$before"
click_into_note
xdotool key --clearmodifiers ctrl+a ctrl+c
deadline=$((SECONDS + WAIT))
until [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$NOTE" ]; do
    [ $SECONDS -lt $deadline ] || fail "the note reads \"$(xclip -o -selection clipboard 2>/dev/null)\", not \"$NOTE\""
    sleep 0.2
done
close_through_close_box
echo "The note came back: $NOTE"
