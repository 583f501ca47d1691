#!/usr/bin/env python3
"""Hand-offs between two real processes, on both backends.

Runs corvane_handoff_bench on the headless backend and on the GTK backend
under a private Xvfb (real WebKit views), each in a scratch home, and prints
what it reports: the send -> answer 1 times and the receiver's memory,
descriptors, threads and child processes at 0, 100, 500 and N hand-offs.

    bench/handoff_bench.py build/bench/corvane_handoff_bench [--count 1000] [--at-rest 50] [--tab-life MS]

--tab-life keeps each handed-off tab open that long before it is closed (by
default it is closed as soon as the answer comes, before its page loads).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import start_xvfb  # noqa: E402


def run(program, backend, count, at_rest, tab_life, display):
    home = tempfile.mkdtemp(prefix="corvane-handoff-")
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_STATE_HOME=os.path.join(home, "state"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=home, NO_AT_BRIDGE="1",
               CORVANE_PLATFORM=backend)
    env.pop("WAYLAND_DISPLAY", None)
    if display:
        env.update(DISPLAY=display, GDK_BACKEND="x11")
    else:
        env.pop("DISPLAY", None)
    try:
        # A file, not a pipe: WebKit's helpers may hold a pipe open a moment.
        with tempfile.TemporaryFile("w+") as out:
            code = subprocess.call([program, "--backend", backend, "--count", str(count), "--at-rest", str(at_rest),
                                   "--tab-life", str(tab_life)], env=env, stdout=out,
                                   timeout=3600)
            out.seek(0)
            sys.stdout.write(out.read())
        return code
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--at-rest", type=int, default=50)
    parser.add_argument("--backend", choices=["headless", "gtk", "both"], default="both")
    parser.add_argument("--tab-life", type=int, default=0, help="milliseconds each handed-off tab stays open")
    args = parser.parse_args()
    code = 0
    if args.backend in ("headless", "both"):
        code |= run(args.program, "headless", args.count, args.at_rest, args.tab_life, None)
        print()
    if args.backend in ("gtk", "both"):
        screen = {}
        xvfb = start_xvfb(screen, "1280x1024x24")
        display = screen["DISPLAY"]
        try:
            code |= run(args.program, "gtk", args.count, args.at_rest, args.tab_life, display)
        finally:
            xvfb.terminate()
            xvfb.wait()
    return code


if __name__ == "__main__":
    sys.exit(main())
