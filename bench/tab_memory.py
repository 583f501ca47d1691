#!/usr/bin/env python3
"""Memory per game tab: a web process per tab, one for all, and a web process
and a session (cookie jar) of its own per tab, as game tabs have.

Brings up a private Xvfb and runs corvane_tab_memory for 1, 3 and 5 tabs
each way (a fresh process per measurement), then prints the process tree's
proportional set size side by side:

    bench/tab_memory.py build/bench/corvane_tab_memory
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import start_xvfb  # noqa: E402


WAYS = {
    "per-control": ["--sharing", "per-control"],
    "one-for-all": ["--sharing", "one-for-all"],
    "own-session": ["--sharing", "per-control", "--sessions", "own"],
}


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program = sys.argv[1]
    screen = {}
    xvfb = start_xvfb(screen, "1280x1024x24")
    display = screen["DISPLAY"]
    home = tempfile.mkdtemp(prefix="corvane-tabmem-")
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_RUNTIME_DIR=home, GDK_BACKEND="x11",
               NO_AT_BRIDGE="1")
    env.pop("WAYLAND_DISPLAY", None)
    results = {}
    try:
        for sharing in WAYS:
            for tabs in (1, 3, 5):
                # Files, not pipes: WebKit's helper processes may hold a pipe
                # open for a moment after the program has ended.
                with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
                    code = subprocess.call([program, "--tabs", str(tabs)] + WAYS[sharing], env=env,
                                           stdout=out, stderr=err, timeout=180)
                    out.seek(0)
                    err.seek(0)
                    m = re.search(r"processes=(\d+) pss_kib=(\d+)", out.read())
                    if code != 0 or not m:
                        print("failed: %s tabs=%d\n%s" % (sharing, tabs, err.read()[-2000:]), file=sys.stderr)
                        return 1
                results[(sharing, tabs)] = (int(m.group(1)), int(m.group(2)) / 1024.0)
    finally:
        xvfb.terminate()
        xvfb.wait()
    print("PSS of the process tree, MiB (processes); the first tab shown, the others hidden")
    print("%-6s %-22s %-22s %-22s" % ("tabs", "process per tab", "one process for all", "process+session per tab"))
    for tabs in (1, 3, 5):
        cells = []
        for sharing in WAYS:
            procs, mib = results[(sharing, tabs)]
            base = results[(sharing, 1)][1]
            extra = "" if tabs == 1 else " +%.0f/tab" % ((mib - base) / (tabs - 1))
            cells.append("%.0f (%d)%s" % (mib, procs, extra))
        print("%-6d %-22s %-22s %-22s" % (tabs, cells[0], cells[1], cells[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
