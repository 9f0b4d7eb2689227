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
# The set-up shared by the end-to-end tests is in common.sh.
set -euo pipefail

PROGRAM=$1
MANUAL=$2
PICTURES=$3
NOTE="Water the plants"
FAILURE_PICTURE=restore-failure.xwd
source "$(dirname "$0")/common.sh"

# The program's settings ask for the project closed last at every start.
copy_program "$PROGRAM" "$MANUAL"
printf '[Application]\nRestoreLastProject=YES\n' >"$WORK/program/Tallowin.INI"
PROJECT="$WORK/data/Garden.QPK"
start_screen

# The note of the view window reads $NOTE: clicked into, selected and copied until the clipboard
# holds it (the view window may come a moment after the main window).
note_shown() {
    click_into_note
    xdotool key --clearmodifiers ctrl+a ctrl+c
    [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$NOTE" ]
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
