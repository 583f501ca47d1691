#!/usr/bin/env python3
"""An idle client sleeps: the real client under GTK, its main window shown and
nothing moving, must use next to no CPU time.

    idle_e2e.py --client PATH

Reads the CPU ticks (user + system) and the read and write system calls of the
client's user-interface thread (/proc/<pid>/task/<pid>/) over a few idle
seconds, once its login page has loaded and lies over the launcher (WebKit's
own threads, such as its memory-pressure monitor, poll on their own and are
not ours to judge). A client that wakes up without cause spends whole seconds of CPU in that time and makes
thousands of calls; one that sleeps on its event sources spends a tick or two
and makes next to none. The call count tells them apart on a busy machine too,
where a spinning client gets only a share of a core.
Exit status 0 when both checks passed.
"""
import argparse
import os
import sys
import time

from harness import Checks, Client, Failure, LOAD_DEADLINE, suite_main, wait_until

IDLE_SECONDS = 4.0
# Ticks (normally 1/100 s) the process may spend in the whole idle span: a
# spinning loop uses about 100 per second, a sleeping one close to none.
ALLOWED_TICKS = 10
# Read and write calls in the idle span: a wake-up loop makes thousands per
# second; sleeping, the client has nothing to read or write.
ALLOWED_CALLS = 100


def cpu_ticks(pid):
    with open("/proc/%d/task/%d/stat" % (pid, pid)) as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2:].split()
    # utime and stime are fields 14 and 15 of the line; the list starts at field 3.
    return int(fields[11]) + int(fields[12])


def io_calls(pid):
    with open("/proc/%d/task/%d/io" % (pid, pid)) as f:
        values = dict(line.split(": ", 1) for line in f.read().splitlines())
    return int(values["syscr"]) + int(values["syscw"])


def run(args, desktop, site):
    started = Client(args.client, desktop.env)
    client = started.proc
    try:
        started.find_windows(desktop)
        # Let the start-up work (first paints, the page loads, the window
        # manager's configure round trips) finish before measuring.
        started.wait_placed(desktop)

        # WebKit keeps the thread busy for some seconds after that, in bursts
        # (first paints of the pages); a client that never calms down fails here.
        quiet = []

        def calm():
            before = io_calls(client.pid)
            time.sleep(1.0)
            quiet.append(io_calls(client.pid) - before <= ALLOWED_CALLS // 4)
            return quiet[-3:] == [True] * 3
        wait_until(calm, LOAD_DEADLINE, "the start-up work to end")
        if client.poll() is not None:
            raise Failure("the client ended with status %d" % client.returncode)
        ticks, calls = cpu_ticks(client.pid), io_calls(client.pid)
        time.sleep(IDLE_SECONDS)  # the span measured
        if client.poll() is not None:
            raise Failure("the client ended with status %d while idle" % client.returncode)
        ticks, calls = cpu_ticks(client.pid) - ticks, io_calls(client.pid) - calls
        hz = os.sysconf("SC_CLK_TCK")
        check = Checks()
        check("an idle client uses next to no CPU: %d ticks (%d per second) in %.0f s, at most %d"
              % (ticks, hz, IDLE_SECONDS, ALLOWED_TICKS), ticks <= ALLOWED_TICKS)
        check("an idle client makes no wake-up calls: %d reads and writes in %.0f s, at most %d"
              % (calls, IDLE_SECONDS, ALLOWED_CALLS), calls <= ALLOWED_CALLS)
        return check.ok
    finally:
        started.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return suite_main("idle", run, parser, with_tray=False)


if __name__ == "__main__":
    sys.exit(main())
