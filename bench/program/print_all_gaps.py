#!/usr/bin/env python3
# The longest gaps of the program's event loop while Print All Items in View runs on a large view:
# from the command until the note editor window is shown with its first page drawn, and then while
# the rest of its document is laid out. Under a display (xvfb-run -a -s "-screen 0 1280x900x24"),
# with LoopProbe.cpp built beside this file as libloopprobe.so (g++ -O2 -shared -fPIC LoopProbe.cpp
# $(pkg-config --cflags --libs Qt6Core)) and preloaded into the program, it starts a window manager
# (openbox with tests/e2e/openbox.xml, so that the window is maximised as on a desktop), opens the
# project, waits until it has settled, records the idle floor (two seconds of the idle program),
# and chooses File > Print... > Print All Items in View with xdotool. The window counts as shown
# once it is mapped (xdotool finds "Audit: ..." visible), its first page as drawn once a picture of
# the window (xwd) has text in its page area. Then it waits <seconds to lay out> while the rest is
# laid out, takes the screenshot, closes the window (Escape, answering No if asked to save the
# changes) and leaves the program (File > Exit, answering No). The projects come from
# bench_WriteProject <file.QPK> <items> (bench/BenchProject.h: an outline of random depth, a note of
# 1 KiB of RTF an item).
# The screenshot is made with xwd and netpbm (xwdtopnm, pnmtopng).
# Usage: print_all_gaps.py <program> <project> <seconds to open the project, at most>
#        <screenshot.png or ""> <seconds to lay out> [<seconds to the window shown, at most>]
# Printed: per phase the longest interval of the probe's 1 ms timer that ended in it, with the
# processor time the user-interface thread had in it (the rest it waited, on a busy machine mostly
# for a processor); a phase without a gap longer than the probe's 4 ms shows 4.0. Then the times
# from the command to the window shown and to its first page drawn, and the processor time the
# process and its user-interface thread had from the command to the window shown. The program's
# own output (its warnings) is kept in <sandbox>/out.log and its lines that name a thread are
# printed. With PRINT_GAPS_KEEP=<path> the probe's log, the marks (CLOCK_MONOTONIC, ms) and the
# program's output are kept as <path>.log, <path>.marks and <path>.out; with PRINT_GAPS_PERF=<file>
# the program runs under perf record -g -k CLOCK_MONOTONIC from the idle phase to the window closed,
# so that the samples of a gap can be picked by its time.
import loopprobe_log, os, shutil, struct, subprocess, sys, time
program, project, waitproject, shot, waitlayout = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4], float(sys.argv[5])
waitwindow = float(sys.argv[6]) if len(sys.argv) > 6 else 600.0
here = os.path.dirname(os.path.abspath(__file__))
sandbox = os.path.join("/tmp", "print-real-%d" % os.getpid())
for d in ("home", "tmp", "run"):
    os.makedirs(os.path.join(sandbox, d), exist_ok=True)
os.chmod(os.path.join(sandbox, "run"), 0o700)
log = sandbox + "/loop.log"
out = sandbox + "/out.log"

def xdo(*a):
    return subprocess.run(["xdotool", *a], capture_output=True, text=True).stdout.strip()

wm = None
config = os.path.join(here, "..", "..", "tests", "e2e", "openbox.xml")
if shutil.which("openbox"):
    wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", config],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                                         text=True).stdout:
            break
        time.sleep(0.1)

env = dict(os.environ, HOME=sandbox + "/home", TMPDIR=sandbox + "/tmp", XDG_RUNTIME_DIR=sandbox + "/run",
           QT_QPA_PLATFORM="xcb", LD_PRELOAD=here + "/libloopprobe.so", LOOPPROBE_LOG=log)
proc = subprocess.Popen([program, project], env=env, stdout=open(out, "w"), stderr=subprocess.STDOUT)

def finish(code=0, message=None):
    for p in (proc, wm):
        if p and p.poll() is None:
            p.terminate()
            try: p.wait(10)
            except subprocess.TimeoutExpired: p.kill()
    for line in open(out, errors="replace"):
        if "thread" in line.lower():
            print("program output: " + line.rstrip())
    if os.environ.get("PRINT_GAPS_KEEP"):
        keep = os.environ["PRINT_GAPS_KEEP"]
        shutil.copy(log, keep + ".log")
        shutil.copy(out, keep + ".out")
        with open(keep + ".marks", "w") as f:
            for name, at in marks:
                f.write("%.3f %s\n" % (at * 1000, name))
    shutil.rmtree(sandbox, ignore_errors=True)
    if message:
        sys.exit(message)
    sys.exit(code)

marks = []
def mark(name, at=None): marks.append((name, time.monotonic() if at is None else at))

def main_window():
    for w in xdo("search", "--onlyvisible", "--pid", str(proc.pid)).split():
        if xdo("getwindowname", w).startswith("Audit:"):
            continue
        if "window id" not in subprocess.run(["xprop", "-id", w, "WM_TRANSIENT_FOR"], capture_output=True,
                                             text=True).stdout:
            return w
    return None

win = None
for _ in range(600):
    win = main_window()
    if win: break
    time.sleep(0.1)
if not win:
    finish(message="the program showed no window")

# Let the project open and the window settle, <seconds to open the project> at most.
loopprobe_log.wait_until_settled(log, waitproject)
xdo("windowactivate", "--sync", win)
perf = None
if os.environ.get("PRINT_GAPS_PERF"):
    perf = subprocess.Popen(["perf", "record", "-q", "-k", "CLOCK_MONOTONIC", "-F", "999", "-g", "-p", str(proc.pid),
                             "-o", os.environ["PRINT_GAPS_PERF"]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(0.5)

def snap(name, window=None):
    target = "-id %s" % window if window else "-root"
    subprocess.run("xwd %s -silent | xwdtopnm 2>/dev/null | pnmtopng > %s" % (target, name), shell=True)

# The dark pixels of the middle of a window (below its menu, tool and format bars and the ruler,
# above its status bar), from a picture of it taken with xwd: text on the first page.
def dark_pixels(window):
    data = subprocess.run(["xwd", "-id", window, "-silent"], capture_output=True).stdout
    if len(data) < 100:
        return 0
    h = struct.unpack(">25I", data[:100])
    header, width, height, order, bpp, stride, ncolors = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
    if bpp != 32:
        return 0
    pixels = data[header + ncolors * 12:]
    dark = 0
    for y in range(int(height * 0.35), int(height * 0.9), 2):
        row = pixels[y * stride:y * stride + width * 4]
        for x in range(0, len(row) - 3, 8):
            b0, b1, b2 = (row[x], row[x + 1], row[x + 2]) if order == 0 else (row[x + 3], row[x + 2], row[x + 1])
            if b0 + b1 + b2 < 250:
                dark += 1
    return dark

# The processor time (ms) the program's process and its user-interface thread have had so far.
def cpu_ms():
    def ticks(path):
        try:
            fields = open(path).read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")
        except (OSError, IndexError, ValueError):
            return 0.0
    return ticks("/proc/%d/stat" % proc.pid), ticks("/proc/%d/task/%d/stat" % (proc.pid, proc.pid))

def editor():
    w = xdo("search", "--onlyvisible", "--name", "^Audit: ").split()
    return w[0] if w else None

mark("idle"); time.sleep(2)
# The menu opened, the command chosen by its key.
mark("opening the menu"); xdo("key", "--clearmodifiers", "alt+f"); time.sleep(0.4)
xdo("key", "--clearmodifiers", "p"); time.sleep(0.4)
mark("command to the window shown"); xdo("key", "--clearmodifiers", "v")
command = time.monotonic()
cpu_command = cpu_ms()
deadline = command + waitwindow
ed = None
while time.monotonic() < deadline and proc.poll() is None:
    ed = editor()
    if ed: break
    time.sleep(0.05)
if not ed:
    mark("end")
    finish(message="no note editor window after %.0f s" % (time.monotonic() - command))
shown = time.monotonic()
cpu_shown = cpu_ms()
mark("window shown to first page drawn", shown)
# The first picture of the window may be of its frame before its first paint.
first_page = None
while time.monotonic() < shown + 60:
    if dark_pixels(ed) > 2000:
        first_page = time.monotonic()
        break
    time.sleep(0.05)
mark("rest laid out", first_page or time.monotonic())
time.sleep(waitlayout)
if shot: snap(shot)
mark("closing the window"); xdo("windowactivate", "--sync", ed); xdo("key", "--clearmodifiers", "Escape")
asked = False
for _ in range(100):
    time.sleep(0.2)
    if not editor(): break
    others = [w for w in xdo("search", "--onlyvisible", "--pid", str(proc.pid)).split()
              if w != ed and w != win and not asked]
    if others:
        time.sleep(0.3); xdo("key", "--clearmodifiers", "n"); asked = True
time.sleep(2)
mark("end")
if perf:
    perf.send_signal(2); perf.wait(60)
# Leaving the program: File > Exit, No to any question.
xdo("windowactivate", "--sync", win); xdo("key", "--clearmodifiers", "alt+f"); time.sleep(0.4)
xdo("key", "--clearmodifiers", "x")
for i in range(100):
    if proc.poll() is not None: break
    time.sleep(0.2)
    if i == 10: xdo("key", "--clearmodifiers", "n")

# Per gap: its start, its length and the processor time the thread had in it (ms).
lines = [(f[0], f[1], f[2] if len(f) > 2 else f[1]) for f in loopprobe_log.rows(log)]
for (name, start), (_, end) in zip(marks, marks[1:]):
    # a gap counts for the phase in which it ended
    # (the probe's lines of no length only tell that the loop went)
    gaps = [(lat, cpu) for sent, lat, cpu in lines if start * 1000 <= sent + lat < end * 1000 and lat > 0]
    lat, cpu = max(gaps) if gaps else (4.0, 4.0)
    print("%-34s longest gap %8.1f ms (thread working %.1f ms of it)" % (name, lat, cpu))
print("command to the window shown %.0f ms, to its first page drawn %s; window closed %s"
      % ((shown - command) * 1000, "%.0f ms" % ((first_page - command) * 1000) if first_page else "not seen",
         "after a No to saving" if asked else "without a question"))
print("processor time from the command to the window shown: %.0f ms in all, %.0f ms of the user-interface thread"
      % (cpu_shown[0] - cpu_command[0], cpu_shown[1] - cpu_command[1]))
print("program %s" % ("left by File > Exit" if proc.poll() is not None else "still running: ended"))
finish()
