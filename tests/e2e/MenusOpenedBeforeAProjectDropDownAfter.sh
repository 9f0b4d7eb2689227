#!/usr/bin/env bash
# The Views and Items menus of the real program, on a virtual screen with a window manager: both
# are opened with their Alt keys and closed with Escape while no project is open (they are empty
# then); once a new project shows its window, both drop down again with their entries.
#
# Usage: MenusOpenedBeforeAProjectDropDownAfter.sh <program> <manual> <folder for failure pictures>
# The set-up shared by the end-to-end tests is in common.sh.
set -euo pipefail

PROGRAM=$1
MANUAL=$2
PICTURES=$3
FAILURE_PICTURE=menus-failure.xwd
source "$(dirname "$0")/common.sh"

copy_program "$PROGRAM" "$MANUAL"
start_screen
launch
take_main_window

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
