#!/usr/bin/env python3
# The longest gaps of the program's event loop while Turbo Search is used, per phase. Under a
# display (xvfb-run -a -s "-screen 0 1280x900x24"), with LoopProbe.cpp built beside this file as
# libloopprobe.so (g++ -O2 -shared -fPIC LoopProbe.cpp $(pkg-config --cflags --libs Qt6Core)) and
# preloaded into the program, it opens the project, drives the dialog with xdotool and prints the
# longest interval of the probe's 1 ms timer that ended in each phase. The projects come from
# bench_TurboSearchDialogBench --write-projects=<folder>; the note keys it prints are the keys.
# The screenshot is made with xwd and netpbm (xwdtopnm, pnmtopng).
# Usage: turbo_search_gaps.py <program> <project> <key1,key2> <seconds to open the project, at most>
#        <screenshot.png or ""> <seconds to wait per dialog step>
# The screenshot is of the new dialog after its first key. A phase without a gap longer than the
# probe's 4 ms shows 4.0. Beside each gap: the processor time the user-interface thread had in it;
# the rest it waited, on a busy machine mostly for a processor. With TURBO_GAPS_KEEP=<path> the
# probe's log and the phases' starts are kept as <path>.log and <path>.marks (CLOCK_MONOTONIC, ms);
# with TURBO_GAPS_PERF=<file> the program runs under perf record -g -k CLOCK_MONOTONIC from the idle
# phase on, so that the samples of a gap can be picked by its time.
import loopprobe_log, os, subprocess, sys, time, shutil
program, project, keys, waitproject, shot, waitopen = sys.argv[1], sys.argv[2], sys.argv[3].split(","), float(sys.argv[4]), sys.argv[5], float(sys.argv[6])
here = os.path.dirname(os.path.abspath(__file__))
sandbox = os.path.join("/tmp", "turbo-real-%d" % os.getpid())
for d in ("home", "tmp", "run"):
    os.makedirs(os.path.join(sandbox, d), exist_ok=True)
os.chmod(os.path.join(sandbox, "run"), 0o700)
env = dict(os.environ, HOME=sandbox + "/home", TMPDIR=sandbox + "/tmp", XDG_RUNTIME_DIR=sandbox + "/run",
           QT_QPA_PLATFORM="xcb", LD_PRELOAD=here + "/libloopprobe.so", LOOPPROBE_LOG=sandbox + "/loop.log")
proc = subprocess.Popen([program, project], env=env, stdout=open(sandbox + "/out.log", "w"), stderr=subprocess.STDOUT)
def xdo(*a):
    return subprocess.run(["xdotool", *a], capture_output=True, text=True).stdout.strip()
win = ""
for _ in range(600):
    win = xdo("search", "--onlyvisible", "--pid", str(proc.pid))
    if win: break
    time.sleep(0.1)
if not win:
    proc.kill()
    sys.exit("the program showed no window")
win = win.split()[0]
log = sandbox + "/loop.log"
# Let the project open and the window settle, <seconds to open the project> at most.
loopprobe_log.wait_until_settled(log, waitproject)
perf = None
if os.environ.get("TURBO_GAPS_PERF"):
    perf = subprocess.Popen(["perf", "record", "-q", "-k", "CLOCK_MONOTONIC", "-F", "1999", "-g", "-p", str(proc.pid),
                             "-o", os.environ["TURBO_GAPS_PERF"]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
t0 = time.monotonic()
time.sleep(0.5)
marks = []
def mark(name): marks.append((name, time.monotonic()))
def settle(s): time.sleep(s)
def snap(name, window=None):
    target = "-id %s" % window if window else "-root"
    subprocess.run("xwd %s -silent | xwdtopnm 2>/dev/null | pnmtopng > %s" % (target, name), shell=True)
def focus_dialog():
    d = xdo("search", "--onlyvisible", "--name", "^Turbo Search$").split()
    if d:
        xdo("windowfocus", d[0])
    return d[0] if d else None
mark("idle"); settle(2)
xdo("mousemove", "--sync", "60", "200"); xdo("click", "1"); time.sleep(0.5)

mark("opening the dialog"); xdo("key", "ctrl+t"); settle(waitopen)
dlg = focus_dialog(); time.sleep(0.2)
mark("first key that reads notes"); xdo("type", "--delay", "0", keys[0][0]); settle(waitopen)
mark("typing the rest of the key"); xdo("type", "--delay", "200", keys[0][1:]); settle(2)
mark("later keys")
for i in range(3):
    xdo("key", "ctrl+a", "BackSpace"); settle(1.5)
    xdo("type", "--delay", "200", keys[(i + 1) % 2]); settle(2)
mark("closing"); xdo("key", "Escape"); settle(2)

xdo("mousemove", "--sync", "60", "200"); xdo("click", "1"); time.sleep(0.5)
mark("opening a new dialog"); xdo("key", "ctrl+t"); settle(waitopen)
dlg = focus_dialog(); time.sleep(0.2)
mark("a new dialog's first key"); xdo("type", "--delay", "0", keys[0][0]); settle(2)
# The picture of the list after the new dialog's first key.
if shot: snap(shot, dlg)
mark("its later keys"); xdo("type", "--delay", "200", keys[0][1:]); settle(2)
mark("end")
settle(0.3)
if perf:
    perf.send_signal(2); perf.wait(30)
proc.terminate()
try: proc.wait(10)
except subprocess.TimeoutExpired: proc.kill()
# Per gap: its start, its length and the processor time the thread had in it (ms).
rows = [(f[0], f[1], f[2] if len(f) > 2 else f[1]) for f in (tuple(map(float, l.split())) for l in open(log))]
for (name, start), (_, end) in zip(marks, marks[1:]):
    # an answer counts for the phase in which it came
    gaps = [(lat, cpu) for sent, lat, cpu in rows if start * 1000 <= sent + lat < end * 1000]
    lat, cpu = max(gaps) if gaps else (4.0, 4.0)
    print("%-28s longest gap %8.1f ms (thread working %.1f ms of it)" % (name, lat, cpu))
if os.environ.get("TURBO_GAPS_KEEP"):
    keep = os.environ["TURBO_GAPS_KEEP"]
    shutil.copy(log, keep + ".log")
    with open(keep + ".marks", "w") as f:
        for name, at in marks:
            f.write("%.3f %s\n" % (at * 1000, name))
shutil.rmtree(sandbox, ignore_errors=True)
