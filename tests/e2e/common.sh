# What every end-to-end test needs to drive the real program on a virtual screen: a work folder
# removed on exit, bounded waits, a failure that leaves a picture of the screen and the program's
# logs, a copy of the program of its own, the screen with a window manager, and the ways to find
# the program's windows, menus and dialogs and to act on them.
#
# Sourced by a test after it has set PICTURES (the folder a failure leaves its picture in) and
# FAILURE_PICTURE (that picture's file name). Needs Xvfb, openbox, xdotool, xclip, xprop and
# xwininfo (x11-utils), xwd (x11-apps); scripts/test installs them. Every wait polls for what it
# waits for and gives up after a bound; nothing here sleeps blindly for the program.
set -euo pipefail

WAIT=60 # seconds any one step may take (the test build runs under the sanitizers)

for tool in Xvfb openbox xdotool xclip xprop xwininfo xwd; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/test installs it)"; exit 1; }
done

WORK=$(mktemp -d)
XVFB_PID="" WM_PID="" PROGRAM_PID="" WINDOW=""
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
    xwd -root -silent >"$PICTURES/$FAILURE_PICTURE" 2>/dev/null &&
        echo "screen saved in $PICTURES/$FAILURE_PICTURE"
    local log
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

# copy_program <program> <manual>: a copy of the program of its own, beside its manual, in
# $WORK/program. Its settings, folders, temporary folder and instance socket are this run's alone;
# $WORK/data is there for the projects a test saves.
copy_program() {
    mkdir -p "$WORK/program" "$WORK/home" "$WORK/tmp" "$WORK/run" "$WORK/data"
    chmod 700 "$WORK/run"
    cp "$1" "$WORK/program/Tallowin"
    cp "$2" "$WORK/program/Tallowin.DLL"
}

# The virtual screen, on a display number it picks itself, with a window manager on it.
start_screen() {
    Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_for "the virtual screen" test -s "$WORK/display"
    export DISPLAY=":$(head -n 1 "$WORK/display")"
    openbox --sm-disable --config-file "$(dirname "${BASH_SOURCE[0]}")/openbox.xml" >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    wait_for "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

# launch [run]: starts the copy of the program; its output goes to $WORK/program<run>.log. The X
# client library reads some of its strings with bounded copies that the sanitizer's strict string
# checks take for overflows: those checks stay off for the program's run on a screen.
launch() {
    (cd "$WORK/program" &&
        exec env HOME="$WORK/home" TMPDIR="$WORK/tmp" XDG_RUNTIME_DIR="$WORK/run" QT_QPA_PLATFORM=xcb \
            ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0" \
            ./Tallowin >"$WORK/program${1:-}.log" 2>&1) &
    PROGRAM_PID=$!
}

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

# Keys go to the window that holds the keyboard focus at the moment they are sent. When a dialog
# closes, the window manager hands the focus back to the main window in its own time, and may
# pass it through a window of its own first: keys sent before it is done are lost. It is done
# when it names the main window the active one and the focus is there.
main_window_focused() {
    [ "$(xdotool getactivewindow)" = "$WINDOW" ] && [ "$(xdotool getwindowfocus -f)" = "$WINDOW" ]
}

# Waits for the main window of the program just launched and gives it the keyboard.
take_main_window() {
    wait_for "the main window" main_window
    WINDOW=$(main_window)
    xdotool windowactivate --sync "$WINDOW"
    wait_for "the keyboard focus in the main window" main_window_focused
}

dialog() {
    xdotool search --onlyvisible --name "^$1\$" | head -n 1 | grep .
}
no_dialog() {
    ! dialog "$1"
}

# Waits until the dialog of the title is gone and the main window has the keyboard again.
dialog_closed() {
    wait_for "the $1 dialog to close" no_dialog "$1"
    wait_for "the keyboard focus back in the main window" main_window_focused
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

# The menu is gone, or the command run from it shows a message box (which a test then reads).
menu_left() {
    no_menu || message_box
}

# menu <letter> <keys...>: opens the menu with its Alt key, waits for it to drop down, sends the
# keys and waits for it to close.
menu() {
    local letter=$1
    shift
    xdotool key --clearmodifiers "alt+$letter"
    wait_for "the menu of alt+$letter" menu_dropped_down
    xdotool key --delay 100 "$@"
    wait_for "the menu of alt+$letter to close" menu_left
}

# Types the text into the named file dialog and accepts it; waits until the dialog is gone and the
# main window has the keyboard focus again.
answer_file_dialog() {
    wait_for "the $1 dialog" dialog "$1"
    xdotool windowactivate --sync "$(dialog "$1")"
    xdotool type --delay 20 "$2"
    xdotool key Return
    local deadline=$((SECONDS + WAIT))
    while dialog "$1" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "the $1 dialog did not take $2"
        sleep 0.2
    done
    wait_for "the keyboard focus back in the main window" main_window_focused
}

# Clicks the close box of the main window's frame, at the right end of the title bar the window
# manager draws, and waits for the program to end well.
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
