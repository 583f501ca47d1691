#!/usr/bin/env python3
"""Game tabs that are not on screen: interval callbacks and animation frames a
second of the rate page (tests/e2e/pages/rate.html) in the real game window,
opened through the login page, in four states (the active tab, a tab behind
another, the window in the tray, the window minimised); then the CPU that
five background game tabs cost (the client's whole process tree, with a
plain page in the active tab, against the same window with that page only).

    bench/hidden_games_bench.py --client build/corvane

Runs on a display of its own, with the site on a free port, as the e2e suites do.
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness as e2e  # noqa: E402
from harness import STEP_DEADLINE, rate_site, wait_until  # noqa: E402

CPU_SECONDS = 10.0


def tree_cpu_seconds(root):
    """User + system CPU seconds of `root` and every process below it."""
    parents, times = {}, {}
    tick = os.sysconf("SC_CLK_TCK")
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parents[int(pid)] = int(fields[1])
        times[int(pid)] = (int(fields[11]) + int(fields[12])) / tick
    total, todo = 0.0, [root]
    while todo:
        pid = todo.pop()
        total += times.get(pid, 0.0)
        todo += [p for p, parent in parents.items() if parent == pid]
    return total


def cpu_share(root):
    """Share of one core the tree takes over CPU_SECONDS (processes that
    end meanwhile drop out, so the figure is a lower bound)."""
    before, start = tree_cpu_seconds(root), time.monotonic()
    time.sleep(CPU_SECONDS)
    return (tree_cpu_seconds(root) - before) / (time.monotonic() - start)


def run(args, desktop, site):
    client = e2e.start_client(desktop, args.client, args.out, name="hidden-bench-client")
    rows = []
    try:
        win = e2e.open_game_through_login(desktop, client, site).window

        def measure(state, tab):
            interval, raf, vis = rate_site.rates(tab)
            rows.append((state, interval, raf, "/".join(vis)))

        measure("active tab", "1")
        rate_site.order_tab("1", "2")
        rate_site.open_ordered(desktop, win, lambda: rate_site.reported("2"), "tab 2")
        measure("background tab", "1")
        desktop.click_at(win, 400, 300)
        desktop.xdotool("key", "F10")
        wait_until(lambda: win not in desktop.visible_windows("TFFrmBrowser"), STEP_DEADLINE, "the tray")
        measure("tray (F10)", "2")
        rate_site.restore_from_tray(desktop, win)
        desktop.xdotool("windowminimize", win)
        wait_until(lambda: desktop.window_state(win) == "Iconic", STEP_DEADLINE, "the minimised window")
        measure("minimised", "2")
        desktop.xdotool("windowactivate", win, check=False)
        wait_until(lambda: desktop.window_state(win) == "Normal", STEP_DEADLINE, "the window")

        # Five game tabs behind a plain page.
        for n in range(3, 6):
            rate_site.order_tab(str(n - 1), str(n))
            rate_site.open_ordered(desktop, win, lambda: rate_site.reported(str(n)), "tab %d" % n)
        rate_site.order_tab("5", address="/e2e/page.html")
        time.sleep(1.5)
        desktop.click_at(win, 400, 300)
        time.sleep(3.0)
        five = cpu_share(client.proc.pid)
        running = [t for t in "12345" if rate_site.reported(t, time.monotonic() - 3)]
    finally:
        client.stop()

    # The same window with the plain page only.
    client = e2e.start_client(desktop, args.client, args.out, name="hidden-bench-client-plain")
    try:
        win = e2e.open_game_through_login(desktop, client, site).window
        rate_site.order_tab("1", address="/e2e/page.html")
        time.sleep(1.5)
        desktop.click_at(win, 400, 300)
        time.sleep(3.0)
        # The rate page is the game address: its tab stays, in the background.
        one = cpu_share(client.proc.pid)
    finally:
        client.stop()

    print("%-16s %12s %10s  %s" % ("state", "interval/s", "frames/s", "visibility"))
    for state, interval, raf, vis in rows:
        print("%-16s %12.1f %10.1f  %s" % (state, interval, raf, vis))
    print("CPU of the client's process tree, share of one core over %.0f s:" % CPU_SECONDS)
    print("  five rate tabs in the background, a plain page in front: %.1f%% (tabs still reporting: %s)"
          % (100 * five, ",".join(running)))
    print("  one rate tab in the background, a plain page in front:   %.1f%%" % (100 * one))
    print("  so about %.1f%% of a core per background game tab" % (100 * (five - one) / 4))
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return e2e.suite_main("hidden_games_bench", run, parser, handler=rate_site.RateHandler, tools=("xprop",))


if __name__ == "__main__":
    sys.exit(main())
