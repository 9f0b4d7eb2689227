#!/usr/bin/env bash
# The Save command in the real program on a virtual screen, after one character typed into a note,
# for projects of the sizes given: how long the window stops answering while it saves.
#
# For each size the benchmarks' shared project (BenchProject.h, written by bench_WriteProject) is
# opened at start-up (the project closed last, restored), one character is typed into the note of
# the item its view window shows and copied, so that the program holds the clipboard. Then File >
# Save runs while a probe asks the program for the clipboard's text over and over (xclip): the
# program answers such a request from its event loop, so the longest time between two answers is
# the longest the window could not repaint either. The same probe over the idle program before the
# save gives the floor that the machine and the probe make by themselves.
#
# Each xclip answer costs a process start, so that probe sees a gap only to within its own period
# (its idle floor, 30-60 ms). The program also runs with bench/program/LoopProbe.cpp preloaded: a
# 1 ms timer on the user-interface thread that logs every interval longer than 4 ms, whose longest
# interval ending in the save (and its idle floor) is the event loop's own gap, without the xclip
# probe's cost. The LoopProbe figures are those to hold against the goal.
#
# Usage: SaveFreezeUnderXvfb.sh <Tallowin> <Tallowin.DLL> <bench_WriteProject> <items>...
# (release build; needs Xvfb, openbox, xdotool, xclip, xprop, xwininfo)
set -euo pipefail

PROGRAM=$1
MANUAL=$2
WRITER=$3
shift 3
WAIT=600 # seconds any one step may take (a project of 300,000 items takes a while to write)
OPENBOX_CONFIG="$(cd "$(dirname "$0")/.." && pwd)/tests/e2e/openbox.xml"

WORK=$(mktemp -d)
LOOPPROBE="$WORK/libloopprobe.so"
XVFB_PID="" WM_PID="" PROGRAM_PID="" PROBE_PID=""
cleanup() {
    for pid in $PROBE_PID $PROGRAM_PID $WM_PID $XVFB_PID; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

g++ -O2 -shared -fPIC "$(dirname "$0")/program/LoopProbe.cpp" $(pkg-config --cflags --libs Qt6Core) \
    -o "$LOOPPROBE" || { echo "FAILED: building LoopProbe"; exit 1; }

fail() {
    echo "FAILED: $*"
    for log in "$WORK"/program*.log; do
        [ -s "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
    done
    exit 1
}

wait_for() {
    local what=$1
    shift
    local deadline=$((SECONDS + WAIT))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "waiting for $what"
        sleep 0.1
    done
}

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
wait_for "the virtual screen" test -s "$WORK/display"
export DISPLAY=":$(head -n 1 "$WORK/display")"
openbox --sm-disable --config-file "$OPENBOX_CONFIG" >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
wait_for "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

main_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Tallowin II$'); do
        xprop -id "$id" WM_TRANSIENT_FOR | grep -q "window id" || { echo "$id"; return 0; }
    done
    return 1
}
main_window_focused() {
    [ "$(xdotool getactivewindow)" = "$WINDOW" ] && [ "$(xdotool getwindowfocus -f)" = "$WINDOW" ]
}
clipboard_is() {
    [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]
}

# Asks for the clipboard until the file names stops; one line per answer: nanoseconds.
probe() {
    while [ ! -e "$1.stop" ]; do
        xclip -o -selection clipboard >/dev/null 2>&1 || true
        date +%s%N
    done >"$1"
}
# CLOCK_MONOTONIC in ms, the clock of LoopProbe's log.
monotonic() { python3 -c 'import time; print("%.3f" % (time.monotonic() * 1000))'; }
# The longest interval of LoopProbe's log that ended between two monotonic times, in ms (4 when
# none was logged: the probe logs only intervals longer than that).
loop_gap() {
    awk -v start="$2" -v end="$3" '
        BEGIN { worst = 4 }
        { e = $1 + $2; if (e >= start && e <= end && $2 > worst) worst = $2 }
        END { printf "%.0f", worst }' "$1"
}
# The longest time between two answers of the probe's file (and the start and end), in ms.
longest_gap() {
    awk -v start="$2" -v end="$3" '
        { t = $1; if (t < start) next; if (t > end) t = end
          if (t - last > worst) worst = t - last; last = t }
        BEGIN { last = start; worst = 0 }
        END { if (end - last > worst) worst = end - last; printf "%.0f", worst / 1e6 }' "$1"
}

for items in "$@"; do
    project="$WORK/data/Bench$items.QPK"
    mkdir -p "$WORK/data" "$WORK/program" "$WORK/home" "$WORK/tmp" "$WORK/run"
    chmod 700 "$WORK/run"
    "$WRITER" "$project" "$items" || fail "writing the project of $items items"
    cp "$PROGRAM" "$WORK/program/Tallowin"
    cp "$MANUAL" "$WORK/program/Tallowin.DLL"
    printf '[Application]\nRestoreLastProject=YES\n[FileSpecs]\nLastProjectClosed=%s\n' "$project" \
        >"$WORK/program/Tallowin.INI"
    (cd "$WORK/program" &&
        exec env LD_PRELOAD="$LOOPPROBE" LOOPPROBE_LOG="$WORK/loop$items.log" HOME="$WORK/home" TMPDIR="$WORK/tmp" XDG_RUNTIME_DIR="$WORK/run" QT_QPA_PLATFORM=xcb \
            ./Tallowin >"$WORK/program$items.log" 2>&1) &
    PROGRAM_PID=$!
    wait_for "the main window" main_window
    WINDOW=$(main_window)
    xdotool windowactivate --sync "$WINDOW"
    wait_for "the keyboard focus in the main window" main_window_focused

    # One character typed at the end of the shown note, then selected and copied.
    typed() {
        xdotool mousemove --window "$WINDOW" 350 300 click 1
        xdotool key --clearmodifiers ctrl+End
        xdotool type --delay 50 "q"
        xdotool key --clearmodifiers shift+Left ctrl+c End
        clipboard_is q
    }
    wait_for "the character typed and copied" typed

    # The floor: the probe over the idle program for three seconds.
    rm -f "$WORK/idle.stop"
    probe "$WORK/idle" &
    PROBE_PID=$!
    idle_start=$(date +%s%N) idle_from=$(monotonic)
    sleep 3
    idle_end=$(date +%s%N) idle_to=$(monotonic)
    touch "$WORK/idle.stop"
    wait "$PROBE_PID" || true
    PROBE_PID=""

    # The Save command, from the menu, with the probe running; it has ended once the file changed
    # and the program answers again.
    before=$(stat -c %y "$project")
    rm -f "$WORK/save.stop"
    probe "$WORK/save" &
    PROBE_PID=$!
    save_start=$(date +%s%N) save_from=$(monotonic)
    xdotool key --clearmodifiers --delay 150 alt+f s Return
    saved() { [ "$(stat -c %y "$project")" != "$before" ] && clipboard_is q; }
    wait_for "the save of $items items" saved
    save_end=$(date +%s%N) save_to=$(monotonic)
    sleep 0.5
    touch "$WORK/save.stop"
    wait "$PROBE_PID" || true
    PROBE_PID=""

    printf 'Save command in the program under Xvfb, %d items: longest gap = %s ms, whole command %.0f ms; idle floor %s ms\n' \
        "$items" "$(longest_gap "$WORK/save" "$save_start" "$save_end")" \
        "$(echo "($save_end - $save_start) / 1000000" | bc -l)" \
        "$(longest_gap "$WORK/idle" "$idle_start" "$idle_end")"
    printf 'Save command in the program under Xvfb, %d items, event loop (LoopProbe): longest gap = %s ms (goal <= 100); idle floor %s ms\n' \
        "$items" "$(loop_gap "$WORK/loop$items.log" "$save_from" "$save_to")" \
        "$(loop_gap "$WORK/loop$items.log" "$idle_from" "$idle_to")"

    kill "$PROGRAM_PID" 2>/dev/null || true
    wait "$PROGRAM_PID" 2>/dev/null || true
    PROGRAM_PID=""
    rm -rf "$WORK/program" "$WORK/home" "$WORK/tmp" "$WORK/data"
done
