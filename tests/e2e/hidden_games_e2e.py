#!/usr/bin/env python3
"""Games that are not on screen keep running: the rate page (its 16 ms
interval and animation frames counted and reported to the site every second)
opened through the login page into the real game window, on a desktop with
openbox and trayer:

    hidden_games_e2e.py --client PATH [--out DIR]

- a tab behind another one, the window hidden to the tray with F10 and the
  window minimised each keep at least 50 interval callbacks a second (the
  page itself sees that it is hidden).

Every figure is the page's own count as the site received it. Exit status 0
when every check passed.
"""
import argparse
import os
import sys

import harness as e2e
from harness import rate_site
from harness import Failure, STEP_DEADLINE, wait_until

MIN_RATE = 50.0


def run(args, desktop, site):
    out = args.out
    checks = e2e.Checks(on_fail=lambda name: desktop.screenshot(
        os.path.join(out, "hidden-failed-%d.png" % len(checks.failed)), read=False))
    client = None
    try:
        client = e2e.start_client(desktop, args.client, out, name="hidden-client")
        win = e2e.open_game_through_login(desktop, client, site).window

        def visible():
            return win in desktop.visible_windows("TFFrmBrowser")

        def full_rate(tab, state):
            interval, raf, vis = rate_site.rates(tab)
            print("%s: tab %s %.1f interval callbacks/s, %.1f frames/s, %s" % (state, tab, interval, raf, vis),
                  flush=True)
            if interval < MIN_RATE:
                raise Failure("tab %s %s: %.1f interval callbacks a second" % (tab, state, interval))
            if vis != ["hidden"]:
                raise Failure("tab %s %s: the page saw itself %s" % (tab, state, vis))
            return True

        # For the record: what the machine gives a page on screen.
        interval, raf, vis = rate_site.rates("1")
        print("active: tab 1 %.1f interval callbacks/s, %.1f frames/s, %s" % (interval, raf, vis), flush=True)

        def background_tab():
            rate_site.order_tab("1", "2")
            # Only a window the player opened becomes a tab.
            rate_site.open_ordered(desktop, win, lambda: rate_site.reported("2"), "the second tab's page")
            return full_rate("1", "background tab")
        checks("a game tab behind another keeps its interval at full rate", background_tab)

        def tray():
            # F10 goes to the page that has the focus.
            desktop.click_at(win, 400, 300)
            desktop.xdotool("key", "F10")
            wait_until(lambda: not visible(), STEP_DEADLINE, "the window to hide on F10")
            return full_rate("2", "tray") and full_rate("1", "tray")
        checks("the window hidden to the tray keeps its games at full rate", tray)

        def minimised():
            rate_site.restore_from_tray(desktop, win)
            desktop.xdotool("windowminimize", win)
            wait_until(lambda: desktop.window_state(win) == "Iconic", STEP_DEADLINE, "the window to minimise")
            return full_rate("2", "minimised")
        checks("the minimised window keeps its game at full rate", minimised)
    finally:
        if client:
            code = client.stop()
            err = client.stderr_text().strip()
            if err and not checks.ok:
                print("client stderr (status %s):\n%s" % (code, err[-3000:]), flush=True)
    return checks.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return e2e.suite_main("hidden_games", run, parser, handler=rate_site.RateHandler,
                          tools=("scrot", "xprop"))


if __name__ == "__main__":
    sys.exit(main())
