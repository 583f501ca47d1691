#!/usr/bin/env python3
"""An idle client sleeps: the real client under GTK, its main window shown and
nothing moving, must use next to no CPU time.

    idle_e2e.py --client PATH

Reads the CPU ticks (user + system) and the read and write system calls of the
client's user-interface thread (/proc/<pid>/task/<pid>/) over a few idle
seconds, once its login page has loaded and lies over the launcher (WebKit's
own threads, such as its memory-pressure monitor, poll on their own and are
not ours to judge). The site is served at the build's address, in a network
namespace of the run's own when run as root. A client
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

import threading
import urllib.parse

from login_e2e import Client, enter_private_network
from run_e2e import Desktop, Failure, LOAD_DEADLINE, STEP_DEADLINE, SiteHandler, SiteServer, wait_until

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


def run(client_path, site_base):
    site = urllib.parse.urlsplit(site_base)
    server = SiteServer((site.hostname, site.port or 80), SiteHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    desktop = Desktop()
    client = None
    try:
        desktop.start(with_tray=False)
        started = Client(argparse.Namespace(client=client_path, out=desktop.home), desktop.env, "idle-client")
        client = started.proc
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
        server.shutdown()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--site-base", required=True)
    args = parser.parse_args()
    enter_private_network([os.path.abspath(__file__)] + sys.argv[1:])
    try:
        ok = run(args.client, args.site_base)
    except Failure as e:
        print("FAIL setup: %s" % e, flush=True)
        ok = False
    print("e2e idle: %s" % ("passed" if ok else "FAILED"), flush=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
