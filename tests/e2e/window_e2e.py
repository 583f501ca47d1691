#!/usr/bin/env python3
"""The platform layer's window on a private X display, driven with xdotool.

The probe (probe.cpp) is a window of our own with a skinned button, a child
browser control, a tooltip, a tray icon and a layered window; the suite checks
what the window manager and the screen show of them: class, title, geometry,
the caption font, clicks and double clicks, the tooltip, app:// links, popups
and window.close in the page, keys, dragging and sizing, the tray icon,
WindowFromPoint, colour keys, a web process that dies, and a message box
from a worker thread.

    window_e2e.py --probe PATH [--out DIR]

Exit status 0 when every check passed.
"""
import os
import re
import sys

from harness import (LOAD_DEADLINE, STEP_DEADLINE, geometry, kill_web_processes, probe_suite, wait_until,
                     within)

# The probe's skinned button, in its window's client coordinates (probe.cpp).
PROBE_BUTTON = (40, 60, 200, 100)


def prepare(run):
    # The desktop's font comes from GTK's settings file (no settings daemon
    # runs here); the probe's font setting must follow it.
    gtk_config = os.path.join(run.desktop.env["XDG_CONFIG_HOME"], "gtk-3.0")
    os.makedirs(gtk_config, exist_ok=True)
    with open(os.path.join(gtk_config, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-font-name=DejaVu Sans 15\ngtk-xft-dpi=98304\n")


def steps(run):
    desktop, probe, check = run.desktop, run.probe, run.check
    base_url, out_dir = run.site.base_url, run.args.out
    ready = run.ready
    check("screen size and the work area without the tray's strut",
          ready.groups() == ("1280", "800", "768"), str(ready.groups()))
    window = desktop.search("--classname", "^TCorvaneProbe$")[0]
    by_class = desktop.find("--class", "^TCorvaneProbe$")
    check("window class (WM_CLASS instance and class)", window in by_class)
    name = desktop.xdotool("getwindowname", window).strip()
    check("window title", name == "Corvane E2E 探针", name)
    x, y, w, h = geometry(desktop, window)
    check("window geometry", (x, y, w, h) == (100, 100, 640, 520), str((x, y, w, h)))

    # The caption font is GTK's font setting: 15 points at 96 dpi.
    face, height = probe.ask("font", r"font (.*)\|(-?\d+)").groups()
    check("the icon-title font has a face and a positive height", face != "" and int(height) > 0,
          str((face, height)))
    check("the icon-title font follows gtk-font-name", (face, int(height)) == ("DejaVu Sans", 20),
          str((face, height)))

    # The page in the child browser.
    start = probe.mark()
    probe.send("navigate %s/e2e/page.html" % base_url)
    check("child browser loads the page and reports its title",
          probe.seen(r"document-complete %s/e2e/page\.html" % re.escape(base_url), start, LOAD_DEADLINE)
          and probe.seen(r"title E2E 页面", start, LOAD_DEADLINE))
    check("the page's frame navigates as a frame",
          probe.seen(r"navigate-begin frame %s/e2e/frame\.html" % re.escape(base_url), start))
    probe.ask("screenshot " + os.path.join(out_dir, "e2e-window.png"), r"screenshot ok")

    # A click on the skinned button.
    start = probe.mark()
    desktop.xdotool("mousemove", "--sync", str(x + 120), str(y + 80), "click", "1")
    check("button click reaches the window as a click",
          probe.seen(r"click button", start))

    # A tooltip over the button: shown below the pointer with its text
    # drawn, above the window, and the pointer goes through it.
    px, py = x + 44, y + 40
    desktop.xdotool("mousemove", "--sync", str(px), str(py))
    m = probe.ask("tooltip 提示 Tip", r"tooltip (\w+) (-?\d+) (-?\d+) (\d+) (\d+) pointer (-?\d+) (-?\d+)")
    tx, ty, tw, th, cx, cy = (int(v) for v in m.groups()[1:])
    check("the tooltip shows at the pointer", m.group(1) == "shown" and (cx, cy) == (px, py)
          and (tx, ty) == (px, py + 20) and tw > 20 and th > 10, str(m.groups()))
    tip = desktop.search("--onlyvisible", "--classname", "^tooltips_class32$")[0]
    check("the tooltip is a visible X window with the reported geometry",
          within(lambda: geometry(desktop, tip) == (tx, ty, tw, th), STEP_DEADLINE),
          str(geometry(desktop, tip)))
    # Inside the border: mostly the tip's background (light yellow), with
    # dark ink where the text is.
    inner = "region %d %d %d %d 255 255 225" % (tx + 2, ty + 2, tw - 4, th - 4)

    def tip_drawn():
        same, dark, total = (int(v) for v in probe.ask(inner, r"region (\d+) (\d+) (\d+)").groups())
        return (same, dark) if same * 2 > total and dark >= 10 else None
    check("the tooltip is painted with its text", within(tip_drawn, STEP_DEADLINE))
    probe.ask("screenshot " + os.path.join(out_dir, "e2e-tooltip.png"), r"screenshot ok")
    button = (x + PROBE_BUTTON[0], y + PROBE_BUTTON[1], x + PROBE_BUTTON[2], y + PROBE_BUTTON[3])
    check("the tooltip lies over the button", button[0] <= tx and button[1] <= ty and
          tx + tw <= button[2] and ty + th <= button[3], str(((tx, ty, tw, th), button)))
    start = probe.mark()
    desktop.xdotool("mousemove", "--sync", str(tx + tw // 2), str(ty + th // 2), "click", "1")
    check("a click on the tooltip reaches the button below as a click",
          probe.seen(r"click button", start))
    # The click raised and activated the window: the tip is still on top.
    desktop.xdotool("windowactivate", "--sync", window)
    check("the tooltip stays above the window it covers", within(tip_drawn, STEP_DEADLINE), "covered")
    probe.ask("tooltip-hide", r"tooltip hidden")
    check("the tooltip hides",
          within(lambda: not desktop.find("--onlyvisible", "--classname", "^tooltips_class32$"),
                 STEP_DEADLINE))

    # A double click on the window becomes a double-click message.
    start = probe.mark()
    desktop.xdotool("mousemove", "--sync", str(x + 500), str(y + 100), "click", "--repeat", "2", "--delay", "80", "1")
    check("a double click reaches the window as a double click",
          probe.seen(r"double click.*", start))

    # app:// link, popup, window.close in the page.
    def click_element(selector):
        m = probe.ask("locate " + selector, r"located (-?\d+) (-?\d+)", LOAD_DEADLINE)
        mark = probe.mark()
        desktop.xdotool("mousemove", "--sync", m.group(1), m.group(2), "click", "1")
        return mark

    start = click_element("#app")
    raw = "app://LoadGame:%E6%B5%8B%E8%AF%95|http://127.0.0.1/game"
    check("app:// link click reaches BeforeNavigate2 as the raw text and is cancelled",
          probe.seen(r"navigate-cancelled " + re.escape(raw), start))
    start = click_element("#popup")
    probe.wait(r"new-window", start)
    check("a popup opened by the page arrives as NewWindow2 and opens in the control handed back",
          probe.seen(r"popup-complete %s/e2e/popup\.html" % re.escape(base_url), start, LOAD_DEADLINE))
    start = click_element("#close")
    check("window.close() in the page raises WindowClosing",
          probe.seen(r"window-closing", start))

    # Keys typed into the page reach the control's window.
    start = probe.mark()
    desktop.xdotool("key", "F5")
    check("F5 in the page arrives as a key message of the control",
          probe.seen(r"browser-key 116", start))

    # The demo site's login page.
    start = probe.mark()
    probe.send("navigate %s/qtbx/dlqn/index.php" % base_url)
    probe.wait(r"title Corvane 登录", start, LOAD_DEADLINE)
    probe.wait(r"document-complete .*/qtbx/dlqn/index\.php", start, LOAD_DEADLINE)
    start = click_element("#enter")
    # The page points its links at the site it is served from.
    raw = "app://LoadGame:%E6%B5%8B%E8%AF%95%E8%B4%A6%E5%8F%B7|" + base_url + "/game/play.php?server=1"
    check("the login page's app:// link arrives raw",
          probe.seen(r"navigate-cancelled " + re.escape(raw), start))
    probe.ask("screenshot " + os.path.join(out_dir, "e2e-login.png"), r"screenshot ok")

    # A drag on the drag area moves the window (the window manager's move).
    with probe.cond:
        early = [l for l in probe.lines if l and l.startswith("moved ")]
    check("the window is not reported moved before anyone moved it", not early, str(early))
    start = probe.mark()
    desktop.xdotool("mousemove", "--sync", str(x + 300), str(y + 15), "mousedown", "1")
    probe.wait(r"drag start", start)
    dx, dy = 150, 90
    for step in range(1, 11):
        desktop.xdotool("mousemove", "--sync", str(x + 300 + dx * step // 10), str(y + 15 + dy * step // 10))
    desktop.xdotool("mouseup", "1")
    probe.wait(r"moved %d %d" % (x + dx, y + dy), start)
    nx, ny, _, _ = geometry(desktop, window)
    check("a drag on the drag area moves the window", (nx, ny) == (x + dx, y + dy), str((nx, ny)))
    x, y = nx, ny

    # A drag on the edge sizes it (the non-client hit test, then the
    # window manager's resize).
    start = probe.mark()
    desktop.xdotool("mousemove", "--sync", str(x + w - 2), str(y + h - 2), "mousedown", "1")
    for step in range(1, 11):
        desktop.xdotool("mousemove", "--sync", str(x + w - 2 + 60 * step // 10), str(y + h - 2 + 40 * step // 10))
    desktop.xdotool("mouseup", "1")
    probe.wait(r"sized %d %d" % (w + 60, h + 40), start)
    _, _, nw, nh = geometry(desktop, window)
    check("a drag on the bottom-right edge sizes the window", (nw, nh) == (w + 60, h + 40), str((nw, nh)))

    # The tray icon shows in the tray and reports left and right clicks.
    probe.ask("tray", r"tray added")
    def tray_rect():
        # Embedded, and given its size by the tray.
        m = probe.ask("trayrect", r"tray-rect (?:(-?\d+) (-?\d+) (\d+) (\d+)|none)")
        return tuple(int(v) for v in m.groups()) if m.group(3) and int(m.group(3)) > 4 else None
    rx, ry, rw, rh = wait_until(tray_rect, STEP_DEADLINE, "the tray icon to embed")
    tx, ty = rx + rw // 2, ry + rh // 2
    for button, message, name in (("1", 513, "left"), ("3", 516, "right")):
        start = probe.mark()
        desktop.xdotool("mousemove", "--sync", str(tx), str(ty), "click", button)
        check("the tray icon embeds in the tray and reports a %s click" % name,
              probe.seen(r"tray-callback 0 %d" % message, start))
    probe.ask("screenshot " + os.path.join(out_dir, "e2e-tray.png"), r"screenshot ok")

    # Window under the pointer: ours, our child control, nobody's.
    bx, by = x + 30, y + 150
    def under(px, py):
        return probe.ask("wfp %d %d" % (px, py), r"wfp (\S+)").group(1)
    found = (under(x + 5, y + 60), under(bx, by), under(1200, 50))
    check("WindowFromPoint finds the window, its child control, and nothing on the desktop",
          found == ("main", "browser", "none"), str(found))

    # A layered window with a colour key: the keyed half shows the window
    # below and lets the pointer through to it.
    m = probe.ask("layered", r"layered (-?\d+) (-?\d+)")
    lx, ly = int(m.group(1)), int(m.group(2))
    desktop.search("--classname", "^TCorvaneLayered$")

    def pixel(px, py):
        return tuple(int(v) for v in probe.ask("pixel %d %d" % (px, py), r"pixel (\d+) (\d+) (\d+)").groups())
    wait_until(lambda: pixel(lx + 150, ly + 40) == (0, 200, 0), STEP_DEADLINE, "the layered window to paint")
    keyed = pixel(lx + 50, ly + 40)
    check("the colour key is transparent", keyed == (236, 240, 246), str(keyed))
    found = (under(lx + 50, ly + 40), under(lx + 150, ly + 40))
    check("the pointer goes through the keyed part only", found == ("main", "layered"), str(found))

    # The colour key applies to a page filling a layered window too.
    start = probe.mark()
    probe.send("layered-page %s/e2e/keyed.html" % base_url)
    probe.wait(r"keyed-complete .*/e2e/keyed\.html", start, LOAD_DEADLINE)
    wait_until(lambda: pixel(lx + 140, ly + 40) == (0, 160, 0), LOAD_DEADLINE, "the keyed page to paint")
    keyed = wait_until(lambda: pixel(lx + 50, ly + 40) == (236, 240, 246) or None, STEP_DEADLINE,
                       "the page's key colour to turn see-through")
    check("the page's pixels of the key colour are see-through", bool(keyed))
    found = (under(lx + 50, ly + 40), under(lx + 140, ly + 40))
    check("the pointer goes through the page's key colour only", found == ("main", "keyed-page"), str(found))
    probe.ask("screenshot " + os.path.join(out_dir, "e2e-keyed-page.png"), r"screenshot ok")

    # A web process that dies takes only its page; a refresh brings it back.
    start = probe.mark()
    killed = kill_web_processes(probe.proc.pid)
    check("the page's process can be found and killed", killed > 0, "none found")
    probe.wait(r"process-gone crashed", start, LOAD_DEADLINE)
    # The dark login panel gives way to the white "stopped responding" notice.
    check("the lost page gives way to the notice",
          within(lambda: pixel(x + 340, y + 330) == (255, 255, 255), LOAD_DEADLINE))
    probe.ask("screenshot " + os.path.join(out_dir, "e2e-web-process-gone.png"), r"screenshot ok")
    start = probe.mark()
    probe.send("refresh")
    check("a crashed web process is reported and a refresh reloads the page",
          probe.seen(r"document-complete .*/qtbx/dlqn/index\.php", start, LOAD_DEADLINE))

    # A message box from a worker thread while the window keeps painting.
    ticks_before = int(probe.ask("ticks", r"ticks (\d+)").group(1))
    start = probe.mark()
    probe.send("msgbox")
    probe.wait(r"msgbox shown", start)
    box = desktop.search("--name", "^系统提示$")[0]
    check("the window's timer keeps running while a worker's message box is shown",
          within(lambda: int(probe.ask("ticks", r"ticks (\d+)").group(1)) > ticks_before + 5,
                 STEP_DEADLINE))
    probe.ask("screenshot " + os.path.join(out_dir, "e2e-msgbox.png"), r"screenshot ok")
    desktop.xdotool("windowactivate", "--sync", box)
    desktop.xdotool("key", "Return")
    check("a worker's message box is answered",
          probe.seen(r"msgbox 1", start))

def main():
    return probe_suite("window", steps, prepare=prepare, ready=r"ready \d+ screen (\d+)x(\d+) work (\d+)",
                       with_tray=True)


if __name__ == "__main__":
    sys.exit(main())
