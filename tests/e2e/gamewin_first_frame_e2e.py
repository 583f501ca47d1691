#!/usr/bin/env python3
"""The first frames of the way in, as the X server shows them: the game
window, from the click on the login page's game link until the game page
shows, never shows a large area of black (an unpainted window, or one drawn
with nothing) or of white (a web view's empty default) where its page goes;
with --login, neither does the login window show a black or white block from
the moment it is shown until its page lies drawn over the launcher.

    gamewin_first_frame_e2e.py --client PATH
                               [--compositor] [--login] [--runs 1] [--hogs 0] [--out DIR]

Each run starts the client and samples the login window's area on the screen
(the root window, which is what the compositing manager paints as well) every
few milliseconds until its page is drawn in place; then clicks the game link
and samples the game window's area from the moment it is mapped until the
game page's own colour covers its page area. A login sample fails when more
than a tenth of it is black or white (the login page's own background is its
window's colour key, so it never shows as white). A game sample fails when,
among the points not covered by the launcher or the login window, more than a
tenth of the title bar is black, or more than a tenth of the page area is
black or white. The desktop gets a colour of its own, so that a window the
server leaves unpainted shows as that colour (also counted) rather than
passing for a dark page.

The login window's samples are always taken (and kept in the timeline);
`--login` makes them a check of their own (the registered runs use it). The
login window waits in its place cloaked until its page has been drawn; a
window shown before its shape is cut shows its page's keyed background as a
white block, one shown before its page is drawn an empty white page.

`--runs` starts the client that many times on one desktop, `--hogs` keeps as
many CPU-bound processes running meanwhile (the flashes were longest on a busy
machine). Each run keeps its samples' timeline (first-frame[-composited]-N
.timeline: per sample, the time and what the windows showed) and the client's
stderr in DIR.
"""
import argparse
import ctypes
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from launcher_edges_e2e import paint_desktop  # noqa: E402
from login_start_loop_e2e import X  # noqa: E402
from harness import (LINKS, LOAD_DEADLINE, LOGIN_OFFSET, LOGIN_SIZE, SKIN_BG, STEP_DEADLINE, Checks, Client,  # noqa: E402
                     Failure, close, compositor_running, pixel, read_png, suite_main, wait_until,
                     within)

DESKTOP = (0x30, 0x70, 0xA0)
PAGE_BACKGROUND = (0x0D, 0x16, 0x26)   # the demo site's game page
SKIN_PAGE = (0x14, 0x23, 0x4A)         # the skin's colour for a page not drawn yet
BAR_HEIGHT = 32                        # the game window's title bar
PAGE_MARGIN = (2, 32, 2, 2)            # the page's inset in the window: left, top, right, bottom
TOO_MUCH = 0.10                        # of a sampled area
SETTLE = 0.5                           # seconds sampled after a page shows in place


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen(X):
    """X plus a picture of a whole rectangle of the screen in one request."""

    def grab(self, x, y, width, height):
        """(bytes_per_line, BGRX bytes) of the root window's rectangle, or None."""
        image = self.lib.XGetImage(self.dpy, self.root, x, y, width, height, 0xFFFFFFFF, 2)
        if not image:
            return None
        record = ctypes.cast(image, ctypes.POINTER(XImage)).contents
        try:
            if record.bits_per_pixel != 32:
                raise Failure("the screen is not 32 bits per pixel")
            return record.bytes_per_line, ctypes.string_at(record.data, record.bytes_per_line * height)
        finally:
            self.lib.XFree(ctypes.c_void_p(record.data))
            self.lib.XFree(ctypes.c_void_p(image))

    def viewable_rect(self, window):
        """(x, y, width, height) on the root when the window is viewable, else None."""
        viewable, _, x, y, width, height = self.state(window)
        return (x, y, width, height) if viewable else None


def kind_of(rgb):
    if max(rgb) <= 8:
        return "black"
    if min(rgb) >= 250:
        return "white"
    if close(rgb, DESKTOP, 6):
        return "desktop"
    if close(rgb, PAGE_BACKGROUND, 10):
        return "page"
    if close(rgb, SKIN_PAGE, 4):
        return "skin"
    return "other"


def grid(rect, step_x, step_y):
    x0, y0, x1, y1 = rect
    return [(x, y) for y in range(y0 + step_y // 2, y1, step_y) for x in range(x0 + step_x // 2, x1, step_x)]


def share(counts, *kinds):
    total = sum(counts.values())
    return sum(counts.get(k, 0) for k in kinds) / total if total else 0.0


def login_first_frames(x, client, bg, timeline):
    """Samples the login window from the moment it is shown until its page is
    drawn over the launcher; None when no sample showed a large black or white
    area, else what showed. Sets the client's launcher and login ids."""
    problem = None
    launcher = login = None
    settled = None
    px, py = LOGIN_OFFSET[0] + LINKS["enter"][0], LOGIN_OFFSET[1] + LINKS["enter"][1]
    end = time.monotonic() + LOAD_DEADLINE
    began = time.monotonic()
    while time.monotonic() < end:
        if client.proc.poll() is not None:
            raise Failure("the client ended with status %d" % client.proc.returncode)
        if not launcher:
            launcher = x.first_of_class("TFFrmMain")
        if not login:
            login = x.first_of_class("TFFrmLogin")
        viewable, area, gx, gy, gw, gh = x.state(login) if login else (False, 0, 0, 0, 0, 0)
        if not (launcher and viewable and area):
            time.sleep(0.002)
            continue
        picture = x.grab(gx, gy, gw, gh)
        if not picture:
            continue
        stride, data = picture
        seen = {}
        for cx, cy in grid((0, 0, gw, gh), 12, 12):
            i = cy * stride + cx * 4
            kind = kind_of((data[i + 2], data[i + 1], data[i]))
            seen[kind] = seen.get(kind, 0) + 1
        at = time.monotonic() - began
        timeline.append("login %.3f s  at %d,%d %dx%d  %s" % (at, gx, gy, gw, gh, sorted(seen.items())))
        if not problem and share(seen, "black", "white") > TOO_MUCH:
            problem = "%.3f s after the start the login window showed %s" % (at, sorted(seen.items()))
        _, _, lx, ly, _, _ = x.state(launcher)
        in_place = (gx - lx, gy - ly, gw, gh) == LOGIN_OFFSET + LOGIN_SIZE
        if in_place and not close(x.rgb_at(lx + px, ly + py), pixel(bg, px, py)[:3], 40):
            # Drawn in place; what shows for a moment longer counts too.
            settled = settled or time.monotonic() + SETTLE
            if time.monotonic() >= settled:
                client.launcher, client.login = str(launcher), str(login)
                return problem
    raise Failure("the login page was never drawn over the launcher")


LOGIN_CHECK = "the login window shows no black or white block before its page"
GAME_CHECK = "the game window opens with no black or white area"


def game_first_frames(x, desktop, client, timeline):
    """Clicks the login page's game link and samples the game window from
    the moment it is mapped until the game page covers its page area; None
    when no sample showed a large black, white or desktop-coloured area, else
    what showed."""
    launcher, login = int(client.launcher), int(client.login)
    problem = None
    game = None
    clicked = time.monotonic()
    desktop.click_at(client.login, *LINKS["enter"])
    end = clicked + LOAD_DEADLINE
    while time.monotonic() < end:
        if client.proc.poll() is not None:
            raise Failure("the client ended with status %d" % client.proc.returncode)
        if not game:
            game = x.first_of_class("TFFrmBrowser")
        rect = x.viewable_rect(game) if game else None
        if not rect:
            if time.monotonic() - clicked > STEP_DEADLINE and not game:
                # A click the page was not ready for is lost: once more.
                desktop.click_at(client.login, *LINKS["enter"])
                clicked = time.monotonic()
            time.sleep(0.002)
            continue
        gx, gy, gw, gh = rect
        picture = x.grab(gx, gy, gw, gh)
        if not picture:
            continue
        stride, data = picture
        # The launcher and the login window may still lie over it.
        covering = [r for r in (x.viewable_rect(launcher), x.viewable_rect(login)) if r]

        def counts(points):
            seen = {}
            for cx, cy in points:
                if any(r[0] <= gx + cx < r[0] + r[2] and r[1] <= gy + cy < r[1] + r[3] for r in covering):
                    continue
                i = cy * stride + cx * 4
                kind = kind_of((data[i + 2], data[i + 1], data[i]))
                seen[kind] = seen.get(kind, 0) + 1
            return seen

        bar = counts(grid((0, 0, gw, BAR_HEIGHT), 16, 6))
        page = counts(grid((PAGE_MARGIN[0], PAGE_MARGIN[1], gw - PAGE_MARGIN[2], gh - PAGE_MARGIN[3]), 24, 24))
        at = time.monotonic() - clicked
        timeline.append("%.3f s  %dx%d  bar %s  page %s  covered by %d" % (
            at, gw, gh, sorted(bar.items()), sorted(page.items()), len(covering)))
        if not problem:
            if share(bar, "black", "desktop") > TOO_MUCH:
                problem = "%.3f s after the click the title bar showed %s" % (at, sorted(bar.items()))
            elif share(page, "black", "white", "desktop") > TOO_MUCH:
                problem = "%.3f s after the click the page area showed %s" % (at, sorted(page.items()))
        if share(page, "page") >= 0.9 and not covering:
            return problem
    return problem or "the game page never showed in the game window"


def one_run(x, desktop, args, bg, number):
    """[(check, problem)] for the login window's and the game window's first
    frames, problem None when they were clean. The client's stderr and the
    samples' timeline go to the output folder (the runs with and without a
    compositor may run at once: each keeps files of its own)."""
    timeline = []
    name = os.path.join(args.out, "first-frame%s-%d" % ("-composited" if args.compositor else "", number))
    client = Client(args.client, desktop.env, name + ".stderr")
    try:
        try:
            problem = login_first_frames(x, client, bg, timeline)
            results = [(LOGIN_CHECK, problem)] if args.login else []
        except Failure as e:
            return [(LOGIN_CHECK if args.login else GAME_CHECK, str(e))]
        try:
            results.append((GAME_CHECK, game_first_frames(x, desktop, client, timeline)))
        except Failure as e:
            results.append((GAME_CHECK, str(e)))
        return results
    finally:
        client.stop()
        with open(name + ".timeline", "w") as f:
            f.write("\n".join(timeline) + "\n")
        # The next run's windows must not be taken for this one's.
        within(lambda: not x.windows_of_class("TFFrmMain") and not x.windows_of_class("TFFrmBrowser"),
               STEP_DEADLINE)


def run(args, desktop, site):
    check = Checks()
    if args.compositor != compositor_running(desktop.env):
        print("FAIL setup: the compositing manager %s" % ("did not start" if args.compositor else "runs"))
        return False
    paint_desktop(desktop.env["DISPLAY"], DESKTOP)
    x = Screen(desktop.env["DISPLAY"])
    bg = read_png(SKIN_BG)
    hogs = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(args.hogs)]
    what = "with xcompmgr" if args.compositor else "without a compositor"
    try:
        for number in range(1, args.runs + 1):
            for what_is_checked, problem in one_run(x, desktop, args, bg, number):
                check("run %d %s: %s" % (number, what, what_is_checked), problem is None, problem or "")
    finally:
        for hog in hogs:
            hog.kill()
            hog.wait()
    return check.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--compositor", action="store_true", help="run xcompmgr")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--hogs", type=int, default=0, help="CPU-bound processes running meanwhile")
    parser.add_argument("--login", action="store_true",
                        help="check the login window's first frames too (no white block of an uncut colour "
                             "key or an undrawn page)")
    args = parser.parse_known_args()[0]
    return suite_main("gamewin_first_frame" + ("_composited" if args.compositor else ""), run, parser,
                      compositor=args.compositor)


if __name__ == "__main__":
    sys.exit(main())
