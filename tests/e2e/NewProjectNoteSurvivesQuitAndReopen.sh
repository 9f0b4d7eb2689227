#!/usr/bin/env bash
# The real program end to end, as a person uses it: on a virtual screen with a window manager, it
# makes a new project, types a note into its first item, saves it under a name typed into the
# save dialog and quits through the window's close box; started again, it opens that project and
# the note is there (read back through the clipboard).
#
# Usage: NewProjectNoteSurvivesQuitAndReopen.sh <program> <manual> <folder for failure pictures>
# The set-up shared by the end-to-end tests is in common.sh.
set -euo pipefail

PROGRAM=$1
MANUAL=$2
PICTURES=$3
NOTE="Remember the milk"
FAILURE_PICTURE=failure.xwd
source "$(dirname "$0")/common.sh"

copy_program "$PROGRAM" "$MANUAL"
PROJECT="$WORK/data/Errands.QPK"
start_screen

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

# --- second run: the project opened, its note read back ------------------------------------------
launch 2
take_main_window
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
