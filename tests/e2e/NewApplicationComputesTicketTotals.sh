#!/usr/bin/env bash
# The default application end to end, as a new user meets it: on a virtual screen with a window
# manager, the program copied beside its manual and the Applications folder the build writes makes
# a new project with New Application (in single-project mode straight from the support-ticket
# application, otherwise through the template chooser's Corporate page), runs Run Table
# Computations from the tool bar, saves the project under a name typed into the save dialog and
# quits. The saved project is then read by ProjectCells, a reader built on the model, and the
# totals must stand in the notes: a work entry's cost, a ticket's and a customer's totals, a view's
# total and the project's grand total. The template itself must still hold empty totals.
#
# Usage: NewApplicationComputesTicketTotals.sh <program> <manual> <Applications folder>
#            <ProjectCells> <single-project mode 0|1> <folder for failure pictures>
# Needs Xvfb, openbox, xdotool, xprop and xwininfo (x11-utils), xwd (x11-apps).
# The tool bar button is clicked where the program's own layout puts it at its first start on a
# 1280x900 screen; every step waits for what it needs and the result is read back from the file,
# so a button that moved fails the test rather than passing it.
set -euo pipefail

PROGRAM=$1
MANUAL=$2
APPLICATIONS=$3
CELLS=$4
SINGLE_PROJECT=$5
PICTURES=$6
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
    xwd -root -silent >"$PICTURES/tickets-failure.xwd" 2>/dev/null &&
        echo "screen saved in $PICTURES/tickets-failure.xwd"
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

# A copy of the program of its own, with what the build puts beside it: its settings, folders,
# temporary folder and instance socket are this run's alone.
mkdir -p "$WORK/program" "$WORK/home" "$WORK/tmp" "$WORK/run" "$WORK/data"
chmod 700 "$WORK/run"
cp "$PROGRAM" "$WORK/program/Tallowin"
cp "$MANUAL" "$WORK/program/Tallowin.DLL"
cp -r "$APPLICATIONS" "$WORK/program/Applications"
TEMPLATE="$WORK/program/Applications/Corporate/Support Tickets.QPK"
[ -s "$TEMPLATE" ] || fail "the build wrote no $TEMPLATE"
PROJECT="$WORK/data/Tickets.QPK"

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

dialog() {
    xdotool search --onlyvisible --name "^$1\$" | head -n 1 | grep .
}
no_dialog() {
    ! dialog "$1"
}

# Keys go to the window that holds the keyboard focus at the moment they are sent; after a dialog
# the window manager hands the focus back in its own time (see NewProjectNoteSurvivesQuitAndReopen).
main_window_focused() {
    [ "$(xdotool getactivewindow)" = "$WINDOW" ] && [ "$(xdotool getwindowfocus -f)" = "$WINDOW" ]
}

picture() {
    xwd -id "$WINDOW" -silent | md5sum
}
changed() {
    [ "$(picture)" != "$1" ]
}

# The program's windows on the screen: the main window, and a menu while one is open (menus are
# not managed by the window manager, so they are looked for in the window tree).
shown_windows() {
    local id count=0
    for id in $(xwininfo -root -tree | awk '/"Tallowin II": \("Tallowin" "Tallowin II"\)/ {print $1}'); do
        xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable" && count=$((count + 1))
    done
    echo $count
}
menu_open() {
    [ "$(shown_windows)" -ge 2 ]
}
menu_closed() {
    [ "$(shown_windows)" -eq 1 ]
}

# Runs the entries of a menu: opens it with its Alt key, waits for it, then sends the keys.
menu() {
    local letter=$1
    shift
    xdotool key --clearmodifiers "alt+$letter"
    wait_for "the menu of alt+$letter" menu_open
    xdotool key --delay 100 "$@"
}

# The close box of the main window's frame, at the right end of the title bar.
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

# The named cells of a project file, one "path: NAME=text" line each.
cells() {
    "$CELLS" "$1" 2>"$WORK/cells.log" || fail "ProjectCells could not read $1: $(cat "$WORK/cells.log")"
}

# expect_cell <listing> <path> <NAME> <text>
expect_cell() {
    grep -qxF "$2: $3=$4" <<<"$1" ||
        fail "$2 does not hold $3=$4; it holds: $(grep -F "$2: $3=" <<<"$1" || echo nothing)"
}

template_cells=$(cells "$TEMPLATE")
expect_cell "$template_cells" "Customers - Totals" GRANDTOTAL ""

(cd "$WORK/program" &&
    exec env HOME="$WORK/home" TMPDIR="$WORK/tmp" XDG_RUNTIME_DIR="$WORK/run" QT_QPA_PLATFORM=xcb \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0" \
        ./Tallowin >"$WORK/program.log" 2>&1) &
PROGRAM_PID=$!
wait_for "the main window" main_window
WINDOW=$(main_window)
xdotool windowactivate --sync "$WINDOW"
wait_for "the keyboard focus in the main window" main_window_focused

# The tool bar's Run Table Computations button, in the main window's coordinates.
CALCULATE_X=611
CALCULATE_Y=37

before=$(picture)
menu f n a # File > New > Application
if [ "$SINGLE_PROJECT" = 0 ]; then
    # The template chooser opens on its Corporate page, the first template there current: Space
    # selects it and Enter chooses it.
    wait_for "the template chooser" dialog Applications
    xdotool windowactivate --sync "$(dialog Applications)"
    xdotool key space Return
    wait_for "the template chooser to close" no_dialog Applications
    wait_for "the keyboard focus back in the main window" main_window_focused
fi
wait_for "the new application's window" changed "$before"
# A failed New Application says so in a message box of the program's title beside the main window.
[ "$(xdotool search --onlyvisible --name '^Tallowin II$' | wc -l)" -eq 1 ] ||
    fail "New Application showed a message"

before=$(picture)
xdotool mousemove --window "$WINDOW" $CALCULATE_X $CALCULATE_Y click 1
wait_for "the computed totals" changed "$before"

menu f s Return # File > Save Project: the untitled project goes through Save As
wait_for "the Save As dialog" dialog "Save As"
xdotool windowactivate --sync "$(dialog "Save As")"
xdotool type --delay 20 "$PROJECT"
xdotool key Return
wait_for "the Save As dialog to close" no_dialog "Save As"
wait_for "the project file" test -s "$PROJECT"
wait_for "the keyboard focus back in the main window" main_window_focused
close_through_close_box

saved=$(cells "$PROJECT")
expect_cell "$saved" "Open Tickets - Acme Ltd - 1001 Printer offline on the second floor - 2024-03-05 On-site visit" \
    COST 220.00
expect_cell "$saved" "Open Tickets - Acme Ltd - 1001 Printer offline on the second floor" TICKETHOURS 2.75
expect_cell "$saved" "Open Tickets - Acme Ltd - 1001 Printer offline on the second floor" TICKETCOST 283.75
expect_cell "$saved" "Open Tickets - Acme Ltd" CUSTOMERCOST 411.25
expect_cell "$saved" "Open Tickets - Open Tickets Summary" VIEWCOST 676.25
expect_cell "$saved" "Closed Tickets - Closed Tickets Summary" VIEWCOST 466.25
expect_cell "$saved" "Customers - Acme Ltd" BILLEDCOST 517.50
expect_cell "$saved" "Customers - Totals" TOTALHOURS 11.75
expect_cell "$saved" "Customers - Totals" GRANDTOTAL 1142.50
# The template is left as it was: its totals wait for the next new project.
expect_cell "$(cells "$TEMPLATE")" "Customers - Totals" GRANDTOTAL ""
echo "The new application's totals were computed and saved: $(grep -F GRANDTOTAL <<<"$saved")"
