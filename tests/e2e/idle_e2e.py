#!/usr/bin/env python3
"""An idle client sleeps: the real client under GTK, its main window shown and
nothing moving, must use next to no CPU time.

    idle_e2e.py --client PATH

Reads the client's own CPU ticks (user + system, /proc/<pid>/stat) and its
read and write system calls (/proc/<pid>/io) over a few idle seconds. A client
that wakes up without cause spends whole seconds of CPU in that time and makes
thousands of calls; one that sleeps on its event sources spends a tick or two
and makes next to none. The call count tells them apart on a busy machine too,
where a spinning client gets only a share of a core.
Exit status 0 when both checks passed.
"""
import argparse
import os
import subprocess
import sys
import time

from run_e2e import Desktop, Failure, LOAD_DEADLINE, STEP_DEADLINE, wait_until

IDLE_SECONDS = 4.0
# Ticks (normally 1/100 s) the process may spend in the whole idle span: a
# spinning loop uses about 100 per second, a sleeping one close to none.
ALLOWED_TICKS = 10
# Read and write calls in the idle span: a wake-up loop makes thousands per
# second; sleeping, the client has nothing to read or write.
ALLOWED_CALLS = 100


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2:].split()
    # utime and stime are fields 14 and 15 of the line; the list starts at field 3.
    return int(fields[11]) + int(fields[12])


def io_calls(pid):
    with open("/proc/%d/io" % pid) as f:
        values = dict(line.split(": ", 1) for line in f.read().splitlines())
    return int(values["syscr"]) + int(values["syscw"])


def run(client_path):
    desktop = Desktop()
    client = None
    try:
        desktop.start(with_tray=False)
        client = subprocess.Popen([client_path], env=desktop.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        windows = wait_until(
            lambda: desktop.xdotool("search", "--onlyvisible", "--class", "^TFFrmMain$",
                                    check=False).split(),
            LOAD_DEADLINE, "the main window")
        # Let the start-up work (first paints, the window manager's configure
        # round trips) finish before measuring.
        wait_until(lambda: desktop.xdotool("getwindowname", windows[0], check=False).strip(),
                   STEP_DEADLINE, "the main window's title")
        time.sleep(1.0)  # settle, not synchronisation: the check below is over a span
        if client.poll() is not None:
            raise Failure("the client ended with status %d" % client.returncode)
        ticks, calls = cpu_ticks(client.pid), io_calls(client.pid)
        time.sleep(IDLE_SECONDS)  # the span measured
        if client.poll() is not None:
            raise Failure("the client ended with status %d while idle" % client.returncode)
        ticks, calls = cpu_ticks(client.pid) - ticks, io_calls(client.pid) - calls
        hz = os.sysconf("SC_CLK_TCK")
        ticks_ok = ticks <= ALLOWED_TICKS
        calls_ok = calls <= ALLOWED_CALLS
        print("%s an idle client uses next to no CPU: %d ticks (%d per second) in %.0f s, at most %d"
              % ("PASS" if ticks_ok else "FAIL", ticks, hz, IDLE_SECONDS, ALLOWED_TICKS), flush=True)
        print("%s an idle client makes no wake-up calls: %d reads and writes in %.0f s, at most %d"
              % ("PASS" if calls_ok else "FAIL", calls, IDLE_SECONDS, ALLOWED_CALLS), flush=True)
        return ticks_ok and calls_ok
    finally:
        if client is not None and client.poll() is None:
            client.terminate()
            try:
                client.wait(timeout=STEP_DEADLINE)
            except subprocess.TimeoutExpired:
                client.kill()
                client.wait()
        desktop.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    args = parser.parse_args()
    try:
        ok = run(args.client)
    except Failure as e:
        print("FAIL setup: %s" % e, flush=True)
        ok = False
    print("e2e idle: %s" % ("passed" if ok else "FAILED"), flush=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
