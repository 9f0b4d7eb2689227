#!/usr/bin/env bash
# "Restore Last Project Opened" in the real program, on a virtual screen with a window manager:
# with the setting on, a new project gets a note, is saved under a name typed into the save dialog
# and the program is quit through the window's close box. Started again, the program opens the
# project closed last by itself: its view window shows the note (read back through the clipboard)
# and the Views menu lists it. Once more after the project file was lost to a save cut off between
# its two renames: the start takes it back from its ".~" file, says so in a message box, and again
# shows the project's view with the note.
#
# Usage: RestoreLastProjectOpensItsViews.sh <program> <manual> <folder for failure pictures>
# Needs Xvfb, openbox, xdotool, xclip, xprop and xwininfo (x11-utils), xwd (x11-apps).
# Every wait polls for what it waits for and gives up after a bound; nothing here sleeps blindly
# for the program.
set -euo pipefail

PROGRAM=$1
MANUAL=$2
PICTURES=$3
NOTE="Water the plants"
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
    xwd -root -silent >"$PICTURES/restore-failure.xwd" 2>/dev/null &&
        echo "screen saved in $PICTURES/restore-failure.xwd"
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
# are this run's alone. Its settings ask for the project closed last at every start.
mkdir -p "$WORK/program" "$WORK/home" "$WORK/tmp" "$WORK/run" "$WORK/data"
chmod 700 "$WORK/run"
cp "$PROGRAM" "$WORK/program/Tallowin"
cp "$MANUAL" "$WORK/program/Tallowin.DLL"
printf '[Application]\nRestoreLastProject=YES\n' >"$WORK/program/Tallowin.INI"
PROJECT="$WORK/data/Garden.QPK"

# The virtual screen, on a display number it picks itself.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
wait_for "the virtual screen" test -s "$WORK/display"
export DISPLAY=":$(head -n 1 "$WORK/display")"
openbox --sm-disable --config-file "$(dirname "$0")/openbox.xml" >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
wait_for "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

# The windows of the program on the screen titled like its main window: the main window, and a
# message box while one is shown (the boxes carry the application's title too).
titled_windows() {
    xdotool search --onlyvisible --name '^Tallowin II$'
}
# A box stands over the window that owns it; the main window stands over none.
is_box() {
    xprop -id "$1" WM_TRANSIENT_FOR | grep -q "window id"
}
main_window() {
    local id
    for id in $(titled_windows); do
        is_box "$id" || { echo "$id"; return 0; }
    done
    return 1
}
message_box() {
    local id
    for id in $(titled_windows); do
        is_box "$id" && { echo "$id"; return 0; }
    done
    return 1
}
no_message_box() {
    ! message_box
}

dialog() {
    xdotool search --onlyvisible --name "^$1\$" | head -n 1 | grep .
}

# Keys go to the window that holds the keyboard focus at the moment they are sent: the main
# window, once the window manager names it the active one and the focus is there.
main_window_focused() {
    [ "$(xdotool getactivewindow)" = "$WINDOW" ] && [ "$(xdotool getwindowfocus -f)" = "$WINDOW" ]
}

# The X client library reads some of its strings with bounded copies that the sanitizer's strict
# string checks take for overflows: those checks stay off for the program's run on a screen.
launch() {
    (cd "$WORK/program" &&
        exec env HOME="$WORK/home" TMPDIR="$WORK/tmp" XDG_RUNTIME_DIR="$WORK/run" QT_QPA_PLATFORM=xcb \
            ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0" \
            ./Tallowin >"$WORK/program$1.log" 2>&1) &
    PROGRAM_PID=$!
}
take_main_window() {
    wait_for "the main window" main_window
    WINDOW=$(main_window)
    xdotool windowactivate --sync "$WINDOW"
    wait_for "the keyboard focus in the main window" main_window_focused
}

# A checksum of what the main window shows.
picture() {
    xwd -id "$WINDOW" -silent | md5sum
}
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

# Puts the caret into the note of the view window that a project shows at the top left of the
# client area (the note lies right of the outline).
click_into_note() {
    xdotool mousemove --window "$WINDOW" 350 300 click 1
}

# The note of the view window reads $NOTE: clicked into, selected and copied until the clipboard
# holds it (the view window may come a moment after the main window).
note_shown() {
    click_into_note
    xdotool key --clearmodifiers ctrl+a ctrl+c
    [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$NOTE" ]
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

# The restored project is on the screen: its note in its view window, and the Views menu (empty
# while no project is listed) drops down.
restored_project_shown() {
    wait_for "the restored project's note" note_shown
    xdotool key --clearmodifiers alt+v
    wait_for "the Views menu to drop down" menu_dropped_down
    xdotool key --delay 150 Escape Escape
    wait_for "the Views menu to close" no_menu
}

# --- first run: a new project with a note, saved, quit ---------------------------------------------
launch 1
take_main_window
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
grep -qx "LastProjectClosed=$PROJECT" "$WORK/program/Tallowin.INI" ||
    fail "the settings do not name $PROJECT as the project closed last"

# --- second run: the project closed last comes back by itself ----------------------------------------
launch 2
take_main_window
restored_project_shown
close_through_close_box

# --- third run: the project file lost to a cut-off save comes back from its ".~" -------------------
mv "$PROJECT" "${PROJECT%.QPK}.~"
launch 3
wait_for "the message that the project was taken back" message_box
box=$(message_box)
xdotool windowactivate --sync "$box"
xdotool key Return
wait_for "the message box to close" no_message_box
take_main_window
restored_project_shown
test -s "$PROJECT" || fail "the project file was not put back"
close_through_close_box
echo "The project closed last came back with its view: $NOTE"
