#!/usr/bin/env python3
"""The add-account dialog and the cache cleaner on a private X display.

The dialogs probe (cleaner_probe.cpp) shows a stand-in game window holding a
WebKit page of the e2e site, with the two dialogs owned by it. The suite
checks the dialogs' places, the real processes "是" and "否" start, closing
on deactivation, and a cleaning as a player sees it: the cleaner's box, the
page's pictures fetched again afterwards (the cache really was emptied,
WebKit's own memory included) and the login cookie still there.

    cleaner_e2e.py --probe PATH [--out DIR]

Exit status 0 when every check passed.
"""
import os
import re
import sys
import urllib.parse

import harness as e2e

PICTURE = "/e2e/cleaner-pic.png"


class CachingSiteHandler(e2e.SiteHandler):
    """The site, with the cleaner page's picture and style cacheable for an
    hour, so a second visit is served from the cache unless it was cleared."""

    def end_headers(self):
        if urllib.parse.urlsplit(self.path).path.startswith("/e2e/cleaner-"):
            self.send_header("Cache-Control", "max-age=3600")
        super().end_headers()


def requests_since(mark):
    return [urllib.parse.urlsplit(p).path for p in e2e.SiteHandler.log[mark:]]


def steps(run):
    desktop, probe, check = run.desktop, run.probe, run.check
    base_url = run.site.base_url
    out_dir = run.args.out

    def screenshot(name):
        desktop.screenshot(os.path.join(out_dir, name), read=False)

    visible = desktop.visible_windows

    started = run.env["CORVANE_E2E_STARTED"]
    ready = run.ready
    game_handle, cache_folder = ready.group(1), ready.group(2)
    game = desktop.search("--onlyvisible", "--class", "^TFFrmBrowser$")[0]
    gx, gy, gw, gh = e2e.geometry(desktop, game)

    def load(url):
        start = probe.mark()
        probe.send("navigate " + url)
        return probe.seen(r"loaded " + re.escape(url), start, e2e.LOAD_DEADLINE) is not None

    def cookie():
        start = probe.mark()
        probe.send("script document.title = 'cookie:' + document.cookie")
        m = probe.seen(r"title cookie:(.*)", start)
        return m.group(1) if m else None

    # A player's page: logged in (a cookie), its picture in the cache.
    page = base_url + "/e2e/cleaner.html"
    mark = len(e2e.SiteHandler.log)
    check("the page loads with its picture", load(page) and PICTURE in requests_since(mark))
    value = cookie()
    check("the page logs the player in (a cookie)", value == "login=player1", str(value))
    mark = len(e2e.SiteHandler.log)
    check("a second visit takes the picture from the cache",
          load(page + "?visit=2") and PICTURE not in requests_since(mark), str(requests_since(mark)))
    # WebKit writes its disk-cache records a little after a load; a
    # player cleans long after that.
    def records():
        return [os.path.join(d, f) for d, _, files in os.walk(cache_folder) for f in files
                if os.sep + "Records" + os.sep in os.path.join(d, f)]
    check("WebKit's disk cache lies in the cleaner's folder",
          e2e.within(records, e2e.LOAD_DEADLINE) is not None, cache_folder)
    cached = [os.path.join(d, f) for d, _, files in os.walk(cache_folder) for f in files]

    # Cleaning: the dialog over the game window, then its box.
    start = probe.mark()
    probe.send("clean")
    probe.wait(r"cleaning", start)
    box = e2e.within(lambda: desktop.find("--onlyvisible", "--name", "^系统提示$"), e2e.STEP_DEADLINE)
    check("the final box shows", bool(box))
    cleaner = visible("TFFrmDeleteCache")
    check("the cleaner dialog shows centred on the game window, 343 x 126",
          len(cleaner) == 1 and e2e.geometry(desktop, cleaner[0]) ==
          (gx + (gw - 343) // 2, gy + (gh - 126) // 2, 343, 126),
          str([e2e.geometry(desktop, w) for w in cleaner]))
    if box:  # moved aside, so the picture shows the dialog's last state too
        desktop.xdotool("windowmove", "--sync", box[0], str(gx + 20), str(gy + gh - 200), check=False)
        for _ in range(2):  # the probe's loop turns, and with it the repaint of what the box uncovered
            probe.ask("state", r"state .*")
    screenshot("e2e-cleaner.png")
    if box:
        desktop.xdotool("windowactivate", "--sync", box[0], check=False)
        desktop.xdotool("key", "Return")
    done = probe.seen(r"cleaned 正在清除缓存\.\.\.\((\d+)/(\d+)\) (\d+)/(\d+)", start)
    check("the run went through every file it found with the bar full",
          done is not None and done.group(1) == done.group(2) and int(done.group(1)) > 0
          and done.group(3) == done.group(4) == "100", done.group(0) if done else "")
    check("the dialog closes after the box",
          e2e.within(lambda: not visible("TFFrmDeleteCache"), e2e.STEP_DEADLINE) is not None)
    gone = [f for f in cached if not os.path.lexists(f)]
    check("the files cached before are gone", len(gone) > 0 and all(
        not os.path.lexists(f) for f in cached if not re.search(r"\.(txt|dat|ini)$", f, re.I)),
        "%d of %d gone" % (len(gone), len(cached)))

    mark = len(e2e.SiteHandler.log)
    check("after cleaning the picture is fetched again",
          load(page + "?visit=3") and PICTURE in requests_since(mark), str(requests_since(mark)))
    value = cookie()
    check("the player is still logged in", value == "login=player1", str(value))

    # The add-account dialog under its toolbar item.
    def show_add_account():
        # A player clicks the game window's toolbar item: the dialog opens
        # on the back of that click (the window manager gives the focus
        # only to a window shown in answer to the latest input).
        desktop.xdotool("mousemove", "--sync", str(gx + 40), str(gy + 40), "click", "1")
        e2e.within(lambda: probe.ask("state", r"state .* active (\d+)").group(1) == game_handle,
                   e2e.STEP_DEADLINE)
        m = probe.ask("addaccount", r"addaccount (-?\d+) (-?\d+) (\d+) (\d+)")
        found = e2e.within(lambda: visible("TFFrmAddAccount"), e2e.STEP_DEADLINE)
        return tuple(int(v) for v in m.groups()), (found or [None])[0]

    reported, dialog = show_add_account()
    check("the add-account dialog hangs under the item, 284 x 150",
          dialog is not None and reported == (gx + gw - 20 - 284, gy + 70, 284, 150)
          and e2e.geometry(desktop, dialog) == reported,
          str((reported, dialog and e2e.geometry(desktop, dialog))))
    screenshot("e2e-addaccount.png")

    def click_in_dialog(x, y):
        dx, dy = reported[0], reported[1]
        desktop.xdotool("mousemove", "--sync", str(dx + x), str(dy + y), "click", "1")

    def started_lines(count):
        def read():
            if not os.path.exists(started):
                return None
            lines = open(started, encoding="utf-8").read().splitlines()
            return lines if len(lines) >= count else None
        return e2e.within(read, e2e.STEP_DEADLINE) or []

    click_in_dialog(108 + 36, 112 + 11)  # 是
    yes = "|Type=NewAccount|FromHandle=%s|" % game_handle
    lines = started_lines(1)
    check("是 starts this program with |Type=NewAccount|FromHandle=<game window>|",
          lines == [yes], str(lines))
    check("是 closes the dialog", e2e.within(lambda: not visible("TFFrmAddAccount"), e2e.STEP_DEADLINE)
          is not None)

    reported, dialog = show_add_account()
    check("the dialog stays open while it has the focus",
          probe.ask("state", r"state addaccount (\w+) .*").group(1) == "shown")
    desktop.xdotool("mousemove", "--sync", str(gx + 40), str(gy + 40), "click", "1")
    check("clicking the game window closes the dialog",
          e2e.within(lambda: not visible("TFFrmAddAccount"), e2e.STEP_DEADLINE) is not None)
    check("... without starting anything", started_lines(1) == [yes])

    reported, dialog = show_add_account()
    click_in_dialog(196 + 36, 112 + 11)  # 否
    lines = started_lines(2)
    check("否 starts this program with |Type=NewAccount|FromHandle=0",
          lines == [yes, "|Type=NewAccount|FromHandle=0"], str(lines))


def prepare(run):
    # The probe's "this program started again" goes to a file.
    run.env["CORVANE_E2E_STARTED"] = os.path.join(run.desktop.home, "started.txt")


def main():
    return e2e.probe_suite("cleaner", steps, prepare=prepare, ready=r"ready (\d+) cache (.*)", tools=("scrot",),
                           handler=CachingSiteHandler)


if __name__ == "__main__":
    sys.exit(main())
