#!/usr/bin/env python3
"""CPU per frame of the animating game page, pages drawn by WebKit's own
acceleration policy (CORVANE_SOFTWARE_RENDERING=0, GL even without a graphics
device) against software only (CORVANE_SOFTWARE_RENDERING=1).

    bench/frame_cpu.py build/corvane [--rounds N] [--seconds S]

For each round and policy (interleaved) a fresh client on a private Xvfb
(1280 x 800, openbox) opens the demo site's game page through the login page;
the page counts its own animation frames and reports them to the site. Over
S seconds the bench takes the frames drawn and the CPU time of the client's
process tree (the client and its web processes) and of the X server, and
prints the medians: CPU ms per frame (client tree, and with the X server),
frames per second, and in how many runs WebKit said it drew without GL
(it says so when GTK has no GL). The site is served on a free port, which the
client is told through its environment, as in the e2e suites.
"""
import argparse
import os
import statistics
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from login_bench import tree_pids  # noqa: E402
from harness import (LOAD_DEADLINE, SITE_ROOT, Desktop, Site, SiteHandler,  # noqa: E402
                     open_game_through_login, start_client, wait_until)

COUNTER = b"""<script>
(() => { let frames = 0;
  const tick = () => { frames++; requestAnimationFrame(tick); }; requestAnimationFrame(tick);
  setInterval(() => fetch("/bench/frames?n=" + frames, {cache: "no-store"}), 250); })();
</script></body>"""
TICK = os.sysconf("SC_CLK_TCK")


class BenchSite(SiteHandler):
    """The demo site; its game page counts its frames and says how many."""
    lock = threading.Lock()
    frames = (0, 0.0)   # the last count reported and when it came

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        if parts.path == "/bench/frames":
            with BenchSite.lock:
                BenchSite.frames = (int(urllib.parse.parse_qs(parts.query)["n"][0]), time.monotonic())
            return self.reply(b"", "text/plain")
        if parts.path == "/game/play.php":
            SiteHandler.log.append(self.path)
            with open(os.path.join(SITE_ROOT, "game", "play.php"), "rb") as f:
                page = f.read().replace(b"</body>", COUNTER, 1)
            return self.reply(page, "text/html; charset=utf-8")
        return super().do_GET()

    def log_message(self, fmt, *args):
        pass


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])   # utime, stime
        except OSError:
            pass
    return total / TICK


def frames_now():
    with BenchSite.lock:
        return BenchSite.frames


def measure(client_path, desktop, site, software, seconds):
    env = dict(desktop.env)
    env["CORVANE_SOFTWARE_RENDERING"] = "1" if software else "0"
    client = start_client(desktop, client_path, desktop.home, "frame-cpu", env=env)
    xvfb = desktop.procs[0].pid
    try:
        open_game_through_login(desktop, client, site)
        # Animating, and settled after the first frames.
        since = time.monotonic()
        wait_until(lambda: frames_now()[1] > since and frames_now()[0] > 30, LOAD_DEADLINE,
                   "the page to animate (last report %s, software %s)" % (frames_now(), software))
        time.sleep(2.0)
        pids = tree_pids(client.proc.pid)
        f0, t0 = frames_now()
        c0, x0 = cpu_seconds(pids), cpu_seconds([xvfb])
        time.sleep(seconds)
        pids = tree_pids(client.proc.pid)
        f1, t1 = frames_now()
        c1, x1 = cpu_seconds(pids), cpu_seconds([xvfb])
        frames = max(f1 - f0, 1)
        return {"client_ms": (c1 - c0) * 1000 / frames, "with_x_ms": (c1 - c0 + x1 - x0) * 1000 / frames,
                "fps": frames / max(t1 - t0, 1e-3),
                "fell_back": "Disabled hardware acceleration" in client.stderr_text()}
    finally:
        client.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("client")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=5.0)
    args = parser.parse_args()
    site = Site(handler=BenchSite)
    desktop = Desktop()
    desktop.use_site(site.base_url)
    results = {False: [], True: []}
    try:
        desktop.start(with_tray=False)
        for _ in range(args.rounds):
            for software in (False, True):
                results[software].append(measure(os.path.abspath(args.client), desktop, site, software,
                                                 args.seconds))
    finally:
        desktop.stop()
        site.stop()
    print("%-34s %15s %14s %6s  %s" % ("policy", "client ms/frame", "+ X server ms", "fps",
                                       "WebKit drew without GL"))
    for software, name in ((False, "engine's GL policy (=0)"), (True, "software, NEVER (=1)")):
        rows = results[software]
        med = lambda key: statistics.median(r[key] for r in rows)  # noqa: E731
        fell = sum(r["fell_back"] for r in rows)
        print("%-34s %15.1f %14.1f %6.1f  %d of %d runs" % (name, med("client_ms"), med("with_x_ms"), med("fps"),
                                                             fell, len(rows)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
