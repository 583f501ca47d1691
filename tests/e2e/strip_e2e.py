#!/usr/bin/env python3
"""The tab strip with WebKit tabs on a private X display.

The strip probe (strip_probe.cpp) is a game window stand-in: the strip on its
title bar's surface, WebKit tabs below, wired as the game window wires them.
The suite opens two fixture pages in two tabs and checks, as a player sees
it: a press on a tab shows its page and hides the other (screenshots), page
titles reach the right tab, window.open in a page arrives as a new tab right
after the active one, window.close() closes the tab that asked, the next
visit to the site shows its icon, and a page whose iframe navigates after
load starts the loading animation once, for its own navigation only.

    strip_e2e.py --probe PATH [--out DIR]

Exit status 0 when every check passed.
"""
import os
import sys
import urllib.parse

import harness as e2e

RED = (0xD0, 0x30, 0x20)
BLUE = (0x20, 0x40, 0xC0)
GREEN = (0x20, 0xA0, 0x40)


def steps(run):
    desktop, probe, check = run.desktop, run.probe, run.check
    base_url = run.site.base_url
    out_dir = run.args.out

    desktop.search("--onlyvisible", "--class", "^TFFrmBrowser$")

    def box(i):
        m = probe.ask("box %d" % i, r"box %d (-?\d+) (-?\d+) (\d+) (\d+)" % i)
        return tuple(int(v) for v in m.groups())

    def state():
        m = probe.ask("state", r"state (\d+) (-?\d+) (\S+) ?(.*)")
        return int(m.group(1)), int(m.group(2)), m.group(3), m.group(4)

    def page_colour():
        x, y, w, h = box(-1)
        m = probe.ask("pixel %d %d" % (x + w // 2, y + h // 2), r"pixel (\d+) (\d+) (\d+)")
        return tuple(int(v) for v in m.groups())

    def shows(colour):
        return e2e.within(lambda: page_colour() == colour, e2e.STEP_DEADLINE) is not None

    def click(x, y):
        desktop.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    def add(path):
        start = probe.mark()
        probe.send("add " + base_url + path)
        added = probe.wait(r"added (-?\d+)", start)
        index = int(added.group(1))
        loaded = probe.seen(r"doc %d .*%s" % (index, path.split("/")[-1]), start, e2e.LOAD_DEADLINE)
        return index, loaded is not None, start

    red, red_loaded, start = add("/e2e/strip_red.html")
    check("the first page loads in tab 0", red == 0 and red_loaded)
    check("its title reaches tab 0", probe.seen(r"title 0 Strip 甲", start) is not None)
    # The first visit queues the site's icon for the icon thread.
    check("the site's icon is fetched into the cache",
          e2e.within(lambda: "/favicon.ico" in [urllib.parse.urlsplit(p).path for p in e2e.SiteHandler.log]
                     and probe.ask("timer", r"timer \w+ icons \w+ fetched (\d+)").group(1) == "1",
                     e2e.STEP_DEADLINE) is not None)
    blue, blue_loaded, start = add("/e2e/strip_blue.html")
    check("the second page loads in tab 1", blue == 1 and blue_loaded)
    check("its title reaches tab 1", probe.seen(r"title 1 Strip Bee", start) is not None)
    check("the active tab's page shows", shows(BLUE), str(page_colour()))
    check("only the active tab's control is visible", state()[1:3] == (1, "01"), str(state()))
    probe.ask("screenshot " + os.path.join(out_dir, "e2e-strip-second-active.png"), r"screenshot ok")

    # The player presses tab 0 on the strip.
    x, y, w, h = box(0)
    start = probe.mark()
    click(x + w // 2, y + h // 2)
    check("a press on tab 0 activates it", probe.seen(r"activate 0", start) is not None)
    check("tab 0's page shows and tab 1's is hidden", shows(RED) and state()[1:3] == (0, "10"),
          "%s %s" % (page_colour(), state()))
    probe.ask("screenshot " + os.path.join(out_dir, "e2e-strip-first-active.png"), r"screenshot ok")

    m = probe.ask("icon 1", r"icon 1 (\w+) (\d+) (\d+)")
    check("the next visit to the site shows its icon", m.groups() == ("site", "16", "16"), m.group(0))
    m = probe.ask("icon 0", r"icon 0 (\w+).*")
    check("the first visit showed the default icon", m.group(1) == "default", m.group(0))

    # window.open in tab 0's page: a new tab right after the active one.
    px, py, _, _ = box(-1)
    start = probe.mark()
    click(px + 120, py + 40)
    check("window.open arrives as a new tab right after the active tab",
          probe.seen(r"newtab 1", start, e2e.LOAD_DEADLINE) is not None)
    check("the new window's page loads in it",
          probe.seen(r"title 1 Strip popup", start, e2e.LOAD_DEADLINE) is not None and shows(GREEN),
          str(page_colour()))
    n, active, shown, captions = state()
    check("the former tab 1 moved to 2", (n, active, shown, captions) ==
          (3, 1, "010", "Strip 甲|Strip popup|Strip Bee"), str((n, active, shown, captions)))
    probe.ask("screenshot " + os.path.join(out_dir, "e2e-strip-popup-tab.png"), r"screenshot ok")

    # window.close() in the new tab's page.
    start = probe.mark()
    click(px + 120, py + 100)
    check("window.close() raises OnWindowClosing with that tab's index",
          probe.seen(r"closing 1", start, e2e.STEP_DEADLINE) is not None)
    check("the tab closes and the one that moved into its place shows",
          probe.seen(r"closed 1", start) is not None and shows(BLUE)
          and state() == (2, 1, "01", "Strip 甲|Strip Bee"), str(state()))

    # A page whose iframe navigates after load and on a timer.
    start = probe.mark()
    probe.send("add " + base_url + "/e2e/late_frame.html")
    check("the framed page loads in tab 2",
          probe.seen(r"doc 2 .*late_frame\.html", start, e2e.LOAD_DEADLINE) is not None)
    third = probe.seen(r"nav 2 frame .*late_frame_third\.html", start, e2e.LOAD_DEADLINE)
    check("its frame navigates after load, reported as a frame's navigation", third is not None)
    lines = [line for line in probe.lines[start:] if line]
    tops = [line for line in lines if line.startswith("nav 2 top ")]
    starts = [line for line in lines if line == "loading 2"]
    check("only the page's own navigation was top-level", len(tops) == 1, str(tops))
    check("the loading animation started once, for the page only", len(starts) == 1, str(starts))
    done = probe.seen(r"loaded 2", start, e2e.LOAD_DEADLINE)
    check("the animation ends once the page is quiet", done is not None)
    m = e2e.within(lambda: probe.ask("timer", r"timer (\w+) icons (\w+) fetched \d+").groups() == ("off", "asleep"),
                   e2e.STEP_DEADLINE)
    check("with nothing loading the timer is off and the icon thread asleep", m is not None)
    probe.ask("screenshot " + os.path.join(out_dir, "e2e-strip-three-tabs.png"), r"screenshot ok")


def main():
    return e2e.probe_suite("strip", steps)


if __name__ == "__main__":
    sys.exit(main())
