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
# The set-up shared by the end-to-end tests is in common.sh.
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
FAILURE_PICTURE=tickets-failure.xwd
source "$(dirname "$0")/common.sh"

# The program with what the build puts beside it.
copy_program "$PROGRAM" "$MANUAL"
cp -r "$APPLICATIONS" "$WORK/program/Applications"
TEMPLATE="$WORK/program/Applications/Corporate/Support Tickets.QPK"
[ -s "$TEMPLATE" ] || fail "the build wrote no $TEMPLATE"
PROJECT="$WORK/data/Tickets.QPK"
start_screen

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

launch
take_main_window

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
no_message_box || fail "New Application showed a message"

before=$(picture)
xdotool mousemove --window "$WINDOW" $CALCULATE_X $CALCULATE_Y click 1
wait_for "the computed totals" changed "$before"

menu f s Return # File > Save Project: the untitled project goes through Save As
answer_file_dialog "Save As" "$PROJECT"
wait_for "the project file" test -s "$PROJECT"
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
