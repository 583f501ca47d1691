#!/usr/bin/env python3
"""Tabs that come back by themselves, with WebKit tabs on a private X display.

The strip probe (strip_probe.cpp) holds three tabs, each page in a web
process of its own; the suite plays what a player's machine does to them:

  - the active tab's web process is killed four times in a row, each time
    once its page is back: the tab shows the client's notice, asks the site
    for its page again by itself after a wait that grows (1 s, 2 s, 4 s, 8 s)
    and its page is drawn again; the other two tabs are never asked for again;
  - a page that allocates without end is ended at the web processes' memory
    limit (lowered for the test by CORVANE_TEST_WEB_MEMORY_LIMIT_MB) and comes
    back the same way, while the other tabs' processes live on;
  - a tab whose page runs a script that never ends is marked on its caption
    a few seconds after WebKit finds its process not answering, another tab
    can be shown meanwhile, and F5 (the probe's refresh) brings the page back
    at once, in a new process.

What is checked is read from outside: the site's request log with its
times, pixels of the screen, and the processes. The measured waits are
printed.

    recovery_e2e.py --probe PATH [--out DIR]

Exit status 0 when every check passed.
"""
import os
import signal
import sys
import threading
import time
import urllib.parse

import harness as e2e

RED = (0xD0, 0x30, 0x20)
BLUE = (0x20, 0x40, 0xC0)
GREEN = (0x20, 0xA0, 0x40)
LIMIT_MB = 384
WAITS = (1.0, 2.0, 4.0, 8.0)


class RecoveryHandler(e2e.SiteHandler):
    """The site, with request times, nothing cached (a reload must reach the
    site), and the allocating page served once: asked for again, the site
    answers with a calm page."""
    times = []
    lock = threading.Lock()
    alloc_served = 0

    def do_GET(self):
        with RecoveryHandler.lock:
            RecoveryHandler.times.append((time.monotonic(), urllib.parse.urlsplit(self.path).path))
        super().do_GET()

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def translate_path(self, path):
        if urllib.parse.urlsplit(path).path == "/e2e/recover_alloc.html":
            with RecoveryHandler.lock:
                RecoveryHandler.alloc_served += 1
                if RecoveryHandler.alloc_served > 1:
                    path = "/e2e/recover_calm.html"
        return super().translate_path(path)


def requests(path, since=0.0):
    """Times of the requests for `path` after `since`."""
    with RecoveryHandler.lock:
        return [t for t, p in RecoveryHandler.times if p == path and t > since]


def rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return 0


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def prepare(run):
    run.env["CORVANE_TEST_WEB_MEMORY_LIMIT_MB"] = str(LIMIT_MB)


def steps(run):
    desktop, probe, check = run.desktop, run.probe, run.check
    base_url = run.site.base_url
    out_dir = run.args.out
    desktop.search("--onlyvisible", "--class", "^TFFrmBrowser$")

    def box(i):
        m = probe.ask("box %d" % i, r"box %d (-?\d+) (-?\d+) (\d+) (\d+)" % i)
        return tuple(int(v) for v in m.groups())

    def page_colour():
        x, y, w, h = box(-1)
        m = probe.ask("pixel %d %d" % (x + w // 2, y + h // 2), r"pixel (\d+) (\d+) (\d+)")
        return tuple(int(v) for v in m.groups())

    def shows(colour, deadline=e2e.LOAD_DEADLINE):
        return e2e.within(lambda: page_colour() == colour, deadline) is not None

    def processes():
        return set(e2e.web_processes(probe.proc.pid))

    owner = {}  # pid -> tab index

    def first_new_process(known):
        """The first web process to appear beside the `known` ones, or None
        (also when two appear at once). A tab's process starts as the tab
        does; a game view kept warm for the next tab starts only a while
        after a page has loaded."""
        new = e2e.within(lambda: (processes() - known) or None, e2e.STEP_DEADLINE)
        return new.pop() if new and len(new) == 1 else None

    def add(path):
        known = processes()
        start = probe.mark()
        probe.send("add " + base_url + path)
        pid = first_new_process(known)
        index = int(probe.wait(r"added (-?\d+)", start).group(1))
        probe.wait(r"doc %d .*%s" % (index, path.split("/")[-1]), start, e2e.LOAD_DEADLINE)
        if pid:
            owner[pid] = index
        return index, pid

    pages = ["/e2e/recover_busy.html", "/e2e/strip_blue.html", "/e2e/recover_green.html"]
    pids = []
    for i, path in enumerate(pages):
        index, pid = add(path)
        check("page %s loads in tab %d, in a web process of its own" % (path, i), index == i and pid, str(pid))
        pids.append(pid)
    if not all(pids):
        return False
    probe.send("activate 1")
    check("the game tab's page shows", shows(BLUE), str(page_colour()))
    settled = time.monotonic()

    # ---- three crashes in a row of the active tab
    delays = []
    notice_seen = False
    for k, wait in enumerate(WAITS, 1):
        start = probe.mark()
        t0 = time.monotonic()
        # Every other process stays (the other tabs', a game view kept warm).
        others = processes() - {pids[1]}
        os.kill(pids[1], signal.SIGKILL)
        # The tab's next process is the first to come: it shows the notice
        # during the wait and then the page again. A game view kept warm
        # for the next tab may start later.
        pids[1] = first_new_process(others | {pids[1]})
        if pids[1]:
            owner[pids[1]] = 1
        if k == len(WAITS):
            # The longest wait leaves time, even on a busy machine, for
            # the notice to show in the page's place.
            notice_seen = e2e.within(lambda: page_colour() not in (BLUE, (0, 0, 0)), wait - 0.5) is not None
        asked = e2e.within(lambda: requests("/e2e/strip_blue.html", t0), e2e.LOAD_DEADLINE)
        if not check("crash %d: the tab asks the site for its page again by itself" % k, asked):
            break
        delays.append(asked[0] - t0)
        back = probe.seen(r"doc 1 .*strip_blue\.html", start, e2e.LOAD_DEADLINE) is not None
        check("crash %d: its page is back and drawn" % k, back and shows(BLUE), str(page_colour()))
        if not check("crash %d: the tab has a new web process" % k, pids[1]):
            break
    print("recovery e2e: kill -> page asked for again after %s s (waits %s)"
          % (", ".join("%.2f" % d for d in delays), ", ".join("%g" % w for w in WAITS)), flush=True)
    # The delay is the wait plus a new web process starting and asking:
    # the machine's load adds to it, never takes from it. So the waits
    # are checked from below, and the whole only against a loose bound
    # (the figures above are the measure).
    if len(delays) == len(WAITS):
        check("each crash in a row waits longer before the reload: %s s after waits of %s s"
              % (["%.2f" % d for d in delays], list(WAITS)),
              all(d >= w - 0.1 for d, w in zip(delays, WAITS)))
        check("each reload comes soon after its wait (%s)" % ["%.2f" % d for d in delays],
              all(d < w + e2e.STEP_DEADLINE for d, w in zip(delays, WAITS)))
    check("the client's notice shows in the page's place during the wait", notice_seen)
    others = {p: len(requests(p, settled)) for p in (pages[0], pages[2])}
    check("the other tabs were never asked for again", not any(others.values()), str(others))
    check("the other tabs keep their processes", alive(pids[0]) and alive(pids[2]))

    # ---- a page that allocates without end
    t0 = time.monotonic()
    index, pid = add("/e2e/recover_alloc.html")
    peak = 0
    if check("the allocating page loads in tab 3, in a process of its own", index == 3 and pid, str(pid)):
        def ended():
            nonlocal peak
            rss = rss_kib(pid)
            if rss is None or not alive(pid):
                return True
            peak = max(peak, rss)
            return False
        gone = e2e.within(ended, 60.0)
        print("recovery e2e: the allocating page's process reached %d MiB and was %s after %.1f s "
              "(limit %d MiB)" % (peak // 1024, "ended" if gone else "NOT ended", time.monotonic() - t0,
                                  LIMIT_MB), flush=True)
        check("the allocating page's process is ended near the limit (peak %d MiB, limit %d MiB)"
              % (peak // 1024, LIMIT_MB), gone and LIMIT_MB * 1024 * 0.5 <= peak <= LIMIT_MB * 1024 * 3)
        back = e2e.within(lambda: len(requests("/e2e/recover_alloc.html", t0)) >= 2, e2e.LOAD_DEADLINE)
        check("it comes back by itself (the site is asked for it again)", back)
        check("and its page is drawn again", shows(GREEN), str(page_colour()))
        check("the other tabs' processes lived on", all(alive(p) for p in pids))

    # ---- a process that stops answering
    probe.send("activate 0")
    check("tab 0's page shows", shows(RED), str(page_colour()))
    m = probe.ask("captionbox 0", r"captionbox 0 (-?\d+) (-?\d+) (\d+) (\d+)")
    x, y, w, h = (int(v) for v in m.groups())

    def caption_pixels():
        """The caption's box as the screen shows it (not the icon, which
        becomes the site's on the next visit)."""
        image = desktop.screenshot(os.path.join(out_dir, "recovery-caption.png"), read=True)
        return [e2e.pixel(image, x + dx, y + dy) for dy in range(h) for dx in range(w)]
    plain = caption_pixels()
    t0 = time.monotonic()
    px, py, pw, ph = box(-1)

    # A click starts the page's endless script; WebKit notices that the
    # process does not answer when it sends it more input.
    def marked():
        desktop.xdotool("mousemove", str(px + pw // 2), str(py + ph // 2), "click", "1", "key", "a")
        return caption_pixels() != plain
    hung = e2e.within(marked, 30.0)
    print("recovery e2e: a page in an endless script was marked on its tab %.1f s after the first click"
          % (time.monotonic() - t0), flush=True)
    check("a tab whose process stopped answering says so on its caption", hung)
    probe.send("activate 2")
    check("another tab can be shown meanwhile", shows(GREEN), str(page_colour()))
    probe.send("activate 0")
    t0 = time.monotonic()
    start = probe.mark()
    probe.send("refresh 0")
    asked = e2e.within(lambda: requests("/e2e/recover_busy.html", t0), e2e.LOAD_DEADLINE)
    check("F5 reloads it at once, in a new process", asked and not alive(pids[0]))
    check("its page is back and drawn", probe.seen(r"doc 0 .*recover_busy\.html", start, e2e.LOAD_DEADLINE)
          is not None and shows(RED), str(page_colour()))
    check("the mark leaves its caption", e2e.within(lambda: caption_pixels() == plain, e2e.STEP_DEADLINE))


def main():
    return e2e.probe_suite("recovery", steps, prepare=prepare, tools=("scrot",), handler=RecoveryHandler)


if __name__ == "__main__":
    sys.exit(main())
