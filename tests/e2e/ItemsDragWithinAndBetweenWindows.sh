#!/usr/bin/env bash
# Dragging items with the mouse in the real program, on a virtual screen with a window manager: a
# new project's item is renamed "Alpha" and an item "Beta" added after it through the caption
# dialog; a second window of the view is opened and the two are tiled; with "Allow Drag & Drop"
# down, Alpha is dragged onto Beta's label in the left window (a move within one outline: Beta,
# Alpha), then Beta is dragged from the right window onto the empty space of the left one (a copy
# between windows, appended at the top level). The left window's captions are read back in order
# through the caption dialog and the clipboard: Beta, Alpha, Beta.
#
# Usage: ItemsDragWithinAndBetweenWindows.sh <program> <manual> <folder for failure pictures>
# The set-up shared by the end-to-end tests is in common.sh.
# The places clicked are those of the program's own layout at its first start on a 1280x900
# screen; every step waits for what it needs and the result is read back, so a place that moved
# fails the test rather than passing it.
set -euo pipefail

PROGRAM=$1
MANUAL=$2
PICTURES=$3
FAILURE_PICTURE=drag-failure.xwd
source "$(dirname "$0")/common.sh"

copy_program "$PROGRAM" "$MANUAL"
start_screen

# Answers the caption dialog of the title with the text.
caption_dialog() {
    wait_for "the $1 dialog" dialog "$1"
    xdotool windowactivate --sync "$(dialog "$1")"
    xdotool key ctrl+a
    xdotool type --delay 20 "$2"
    xdotool key Return
    dialog_closed "$1"
}

# The caption of the outline's selected node, read from the caption dialog (closed unchanged).
selected_caption() {
    printf '' | xclip -selection clipboard
    xdotool key F2
    wait_for "the Rename Item dialog" dialog "Rename Item"
    xdotool windowactivate --sync "$(dialog "Rename Item")"
    xdotool key ctrl+a ctrl+c
    local deadline=$((SECONDS + WAIT))
    until [ -n "$(xclip -o -selection clipboard 2>/dev/null)" ]; do
        [ $SECONDS -lt $deadline ] || fail "reading the caption"
        sleep 0.1
    done
    xdotool key Escape
    dialog_closed "Rename Item"
    xclip -o -selection clipboard
}

# drag <from x> <from y> <to x> <to y>, in the main window's coordinates, with the left button.
drag() {
    xdotool mousemove --window "$WINDOW" "$1" "$2" mousedown 1
    local step
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove --window "$WINDOW" $(($1 + ($3 - $1) * step / 8)) $(($2 + ($4 - $2) * step / 8))
        sleep 0.05
    done
    sleep 0.3
    xdotool mouseup 1
}

launch
take_main_window

# Places in the main window (its client area, 853x600 at the first start): the first outline
# row of a view window at the top left of the client area, and the tool bar's drag button.
ROW1_Y=114
ROW_HEIGHT=14
LEFT_ROW_X=60
RIGHT_ROW_X=490
EMPTY_Y=300
DRAG_BUTTON_X=543
DRAG_BUTTON_Y=37

before=$(picture)
menu f n p # File > New > Project
wait_for "the new project's window" changed "$before"

# The project's one item becomes Alpha. Renaming leaves the caret in the note, where Shift+Ins
# pastes (the clipboard has no owner: nothing changes) instead of adding an item; in the outline
# it adds Beta after Alpha.
xdotool mousemove --window "$WINDOW" $LEFT_ROW_X $ROW1_Y click 1
xdotool key F2
caption_dialog "Rename Item" Alpha
# F2 after it is handled after it: its dialog shows that Shift+Ins opened none and ended nothing.
# On the fresh screen nobody owns the clipboard yet.
xdotool key shift+Insert F2
wait_for "the Rename Item dialog after Shift+Ins in the note" dialog "Rename Item"
kill -0 "$PROGRAM_PID" || fail "the program ended on a paste from an empty clipboard"
no_dialog "New Item" || fail "Shift+Ins in the note added an item"
xdotool key Escape
dialog_closed "Rename Item"
xdotool mousemove --window "$WINDOW" $LEFT_ROW_X $ROW1_Y click 1
xdotool key shift+Insert
caption_dialog "New Item" Beta

# A second window of the view (Items > Clone View), the two side by side.
menu i Down Down Down Down Return
before=$(picture)
menu w h # Window > Tile Horizontally
wait_for "the tiled windows" changed "$before"

before=$(picture)
xdotool mousemove --window "$WINDOW" $DRAG_BUTTON_X $DRAG_BUTTON_Y click 1
wait_for "Allow Drag & Drop" changed "$before"

# Within the left window: Alpha onto Beta's label moves it after Beta.
xdotool mousemove --window "$WINDOW" $LEFT_ROW_X $ROW1_Y click 1
before=$(picture)
drag $LEFT_ROW_X $ROW1_Y $LEFT_ROW_X $((ROW1_Y + ROW_HEIGHT))
wait_for "the move" changed "$before"

# From the right window, whose outline follows the view when it is activated (Beta, Alpha), Beta
# onto the left window's empty space: a copy at the end.
xdotool mousemove --window "$WINDOW" $RIGHT_ROW_X $EMPTY_Y click 1
before=$(picture)
drag $RIGHT_ROW_X $ROW1_Y $LEFT_ROW_X $EMPTY_Y
wait_for "the copy" changed "$before"

# Each row is clicked: the caption dialog leaves the focus in the note.
captions=""
for row in 0 1 2; do
    xdotool mousemove --window "$WINDOW" $LEFT_ROW_X $((ROW1_Y + row * ROW_HEIGHT)) click 1
    captions="$captions${captions:+,}$(selected_caption)"
done
[ "$captions" = "Beta,Alpha,Beta" ] || fail "the left window shows $captions, not Beta,Alpha,Beta"
echo "The items were dragged: $captions"
