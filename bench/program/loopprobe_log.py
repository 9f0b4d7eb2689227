# The log LoopProbe.cpp writes: a line per gap of the program's event loop, "<start ms> <length ms>
# <thread's processor ms>" on CLOCK_MONOTONIC. Shared by the scripts that drive the program.
import time

def rows(log):
    """The gaps logged so far (none while the log is missing or being written)."""
    try:
        return [tuple(map(float, line.split())) for line in open(log)]
    except (OSError, ValueError):
        return []

def wait_until_settled(log, seconds):
    """Waits until the program's loop goes (the probe wrote in the last second) and no gap longer
    than 50 ms has ended for three seconds, or `seconds` at most. A gap is written only once it
    ends: a load that still holds the loop shows as silence."""
    def settled():
        lines = rows(log)
        if not lines:
            return False
        now = time.monotonic() * 1000
        last = max(f[0] + f[1] for f in lines)
        long_end = max([f[0] + f[1] for f in lines if f[1] > 50] or [0.0])
        return now - last < 1000 and now - long_end > 3000
    deadline = time.monotonic() + seconds
    time.sleep(1)
    while time.monotonic() < deadline and not settled():
        time.sleep(0.5)
