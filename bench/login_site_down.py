#!/usr/bin/env python3
"""What a client costs while the game site is unreachable: CPU ticks of the
client's process tree (the client, its network and web processes) and
wake-ups of its user-interface thread, over a span with the launcher idle.

    login_site_down.py --client build/corvane [--settle 20] [--span 10]

The client is pointed at a loopback port where nothing listens (connections
are refused, as for a site that is down); the run starts measuring `--settle`
seconds after the client started, for `--span` seconds. Wake-ups are the
thread's context switches (voluntary and not).
"""
import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import Client, Desktop, unused_base_url  # noqa: E402


def stat_of(pid, task=None):
    path = "/proc/%d/task/%d/stat" % (pid, task) if task else "/proc/%d/stat" % pid
    with open(path) as f:
        text = f.read()
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    # ppid is field 4, utime and stime 14 and 15; the list starts at field 3.
    return name, int(fields[1]), int(fields[11]) + int(fields[12])


def tree(root):
    """The pids of `root` and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                _, ppid, _ = stat_of(int(entry))
            except (OSError, ValueError):
                continue
            children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def ticks_by_process(root):
    got = {}
    for pid in tree(root):
        try:
            name, _, ticks = stat_of(pid)
        except OSError:
            continue
        got[(pid, name)] = ticks
    return got


def wakeups(pid):
    values = {}
    with open("/proc/%d/task/%d/status" % (pid, pid)) as f:
        for line in f:
            key, _, value = line.partition(":")
            values[key] = value.strip()
    return int(values["voluntary_ctxt_switches"]) + int(values["nonvoluntary_ctxt_switches"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--settle", type=float, default=20.0)
    parser.add_argument("--span", type=float, default=10.0)
    args = parser.parse_args()
    desktop = Desktop()
    desktop.use_site(unused_base_url())
    client = None
    try:
        desktop.start(with_tray=False)
        client = Client(args.client, desktop.env)
        time.sleep(args.settle)
        if client.proc.poll() is not None:
            print("the client ended with status %d" % client.proc.returncode)
            return 1
        pid = client.proc.pid
        before, woke = ticks_by_process(pid), wakeups(pid)
        time.sleep(args.span)
        after, woke = ticks_by_process(pid), wakeups(pid) - woke
        hz = os.sysconf("SC_CLK_TCK")
        print("site unreachable, %.0f s after start, over %.0f s (%d ticks a second):" % (args.settle, args.span, hz))
        total = 0
        for key in sorted(after, key=lambda k: k[0]):
            used = after[key] - before.get(key, 0)
            total += used
            print("  %-20s %4d ticks" % (key[1], used))
        print("  %-20s %4d ticks" % ("client tree", total))
        print("  user-interface thread: %d wake-ups" % woke)
        return 0
    finally:
        if client:
            client.stop()
        desktop.stop()


if __name__ == "__main__":
    sys.exit(main())
