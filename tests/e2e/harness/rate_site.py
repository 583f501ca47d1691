"""The game site with a rate page for game tabs that are not on screen: the
game address (/game/play.php) serves tests/e2e/pages/rate.html, whose 16 ms
interval and animation frames count themselves and report every second to
/e2e/rate-report. The site keeps the reports and answers a tab with "open ADDRESS"
when asked to (the page then opens that address in a new window, which is a
new tab of the game window).

Shared by hidden_games_e2e.py and bench/hidden_games_bench.py (import harness.rate_site)."""
import collections
import os
import threading
import time
import urllib.parse

from .base import LOAD_DEADLINE, PAGES, STEP_DEADLINE, Failure, wait_until
from .display import geometry
from .site import SiteHandler

Report = collections.namedtuple("Report", "at tab interval raf ms vis")


class RateHandler(SiteHandler):
    reports = []
    orders = {}  # tab -> the address it is to open next
    lock = threading.Lock()

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        if parts.path == "/game/play.php":
            SiteHandler.log.append(self.path)
            with open(os.path.join(PAGES, "rate.html"), "rb") as f:
                return self.reply(f.read(), "text/html; charset=utf-8")
        if parts.path == "/e2e/rate-report":
            q = dict(urllib.parse.parse_qsl(parts.query))
            try:
                report = Report(time.monotonic(), q["tab"], int(q["interval"]), int(q["raf"]), int(q["ms"]),
                                q["vis"])
            except (KeyError, ValueError):
                return self.reply(b"", "text/plain")
            with RateHandler.lock:
                RateHandler.reports.append(report)
                order = RateHandler.orders.pop(report.tab, None)
            return self.reply(("open " + order).encode() if order else b"", "text/plain")
        return super().do_GET()


def order_tab(opener, tab=None, address=None):
    """Tab `opener` opens the rate page as tab `tab` (or `address`) in a new
    window at the player's first click after its next report."""
    with RateHandler.lock:
        RateHandler.orders[opener] = address or "/e2e/rate.html?tab=" + tab


def open_ordered(desktop, win, done, what, deadline=LOAD_DEADLINE):
    """Clicks into the active tab's page, about once a second, until `done()`:
    an ordered window opens at the player's click."""
    end = time.monotonic() + deadline
    while not done():
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        desktop.click_at(win, 400, 300)
        step = time.monotonic() + 1.0
        while time.monotonic() < step and not done():
            time.sleep(0.05)
    return True


def reported(tab, since=0.0):
    with RateHandler.lock:
        return [r for r in RateHandler.reports if r.tab == tab and r.at >= since]


def rates(tab, settle=2.0, seconds=4.0, deadline=LOAD_DEADLINE):
    """Interval callbacks and animation frames per second of `tab`, over the
    reports that arrive in `seconds` after `settle` seconds (the state just
    entered); with the visibility the page saw. A throttled page reports once
    a second or less, so the window waits up to `deadline` for two reports."""
    time.sleep(settle)
    start = time.monotonic()
    time.sleep(seconds)
    wait_until(lambda: len(reported(tab, start)) >= 2, deadline, "two reports of tab %s" % tab)
    got = reported(tab, start)
    ms = sum(r.ms for r in got)
    return (1000.0 * sum(r.interval for r in got) / ms, 1000.0 * sum(r.raf for r in got) / ms,
            sorted({r.vis for r in got}))


TRAY_TIP = "点击打开Corvane微端"


def restore_from_tray(desktop, win):
    """A left click on the client's tray icon; waits for `win` to show."""
    icon = wait_until(lambda: desktop.find("--onlyvisible", "--name", "^%s$" % TRAY_TIP), STEP_DEADLINE,
                          "the tray icon")[0]
    x, y, w, h = geometry(desktop, icon)
    desktop.xdotool("mousemove", str(x + w // 2), str(y + h // 2))
    desktop.xdotool("click", "1")
    wait_until(lambda: win in desktop.visible_windows("TFFrmBrowser"), STEP_DEADLINE,
                   "the window to come back")
