#!/usr/bin/env python3
"""Starts the client again and again on a busy machine and checks, from
outside, that every start brings the login page over the launcher and that
nothing of the login window is seen anywhere else first.

    login_start_loop_e2e.py --client build/corvane
                            [--starts 100] [--hogs 2] [--compositor] [--deadline 60] [--fresh-home] [--out DIR]

Each start counts as good when, within the deadline:
  - the login window lies at the launcher's (+435, +198) in its size
    (geometry from the X server);
  - the page is drawn there (the page's game button is on the screen where the
    launcher's picture would otherwise show);
and, from the moment the login window exists until it is in place, no
sample of the X server shows any of it: it is not viewable, or its
bounding shape is empty, and the screen's top-left corner (where the
window manager puts a window that asks to be off the screen) keeps the
desktop's colour. A failed start is told with the pages the site's request
log shows for it (a start with a warm cache may load the pages without
asking the site; --fresh-home gives every start empty caches, so the log
shows whether the login page was ever asked for).

`--hogs` CPU-bound processes run meanwhile (the way-in faults were seen
under load).
"""
import argparse
import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

from harness import (LINKS, LOGIN_OFFSET, LOGIN_SIZE, SKIN_BG, Desktop, Failure, Site,
                     close, pixel, read_png)

IS_VIEWABLE = 2
SHAPE_BOUNDING = 0
# Where a window that asks for an off-screen place lands under openbox.
CORNER = (8, 8)


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class ClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


class X:
    """What the loop reads from the X server, through Xlib directly (fast
    enough to sample a window every few milliseconds)."""

    def __init__(self, display):
        lib = self.lib = ctypes.CDLL("libX11.so.6")
        self.ext = ctypes.CDLL("libXext.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ClassHint)]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
        lib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                              ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                              ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        lib.XGetImage.restype = ctypes.c_void_p
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XGetPixel.restype = ctypes.c_ulong
        lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.ext.XShapeGetRectangles.restype = ctypes.POINTER(XRectangle)
        self.ext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        # A window that goes while we look at it is no reason to stop.
        self.handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        lib.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        lib.XSetErrorHandler(ctypes.cast(self.handler, ctypes.c_void_p))
        self.dpy = lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure("cannot open display " + display)
        self.root = lib.XDefaultRootWindow(self.dpy)

    def children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.lib.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                                   ctypes.byref(count)):
            return []
        out = [kids[i] for i in range(count.value)]
        if kids:
            self.lib.XFree(kids)
        return out

    def class_of(self, window):
        hint = ClassHint()
        if not self.lib.XGetClassHint(self.dpy, window, ctypes.byref(hint)):
            return ""
        return (hint.res_class or b"").decode()

    def windows_of_class(self, cls):
        # Top-level client windows sit at most two levels down (openbox's frame).
        found, level = [], [self.root]
        for _ in range(3):
            below = []
            for w in level:
                for child in self.children(w):
                    if self.class_of(child) == cls:
                        found.append(child)
                    else:
                        below.append(child)
            level = below
        return found

    def first_of_class(self, cls):
        """The first top-level window of the class, or None."""
        found = self.windows_of_class(cls)
        return found[0] if found else None

    def state(self, window):
        """(viewable, shown area in pixels, x, y, width, height) in root coordinates."""
        attrs = WindowAttributes()
        if not self.lib.XGetWindowAttributes(self.dpy, window, ctypes.byref(attrs)):
            return False, 0, 0, 0, 0, 0
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.lib.XTranslateCoordinates(self.dpy, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                       ctypes.byref(child))
        viewable = attrs.map_state == IS_VIEWABLE
        area = 0
        if viewable:
            count, ordering = ctypes.c_int(), ctypes.c_int()
            rects = self.ext.XShapeGetRectangles(self.dpy, window, SHAPE_BOUNDING, ctypes.byref(count),
                                                 ctypes.byref(ordering))
            area = sum(rects[i].width * rects[i].height for i in range(count.value))
            if rects:
                self.lib.XFree(rects)
        return viewable, area, x.value, y.value, attrs.width, attrs.height

    def rgb_at(self, x, y, window=None):
        """The screen's colour at (x, y); with `window`, the window's own
        picture there (its pixmap under a compositor)."""
        image = self.lib.XGetImage(self.dpy, window or self.root, x, y, 1, 1, 0xFFFFFFFF, 2)
        value = self.lib.XGetPixel(image, 0, 0) if image else 0
        if image:
            self.lib.XFree(image)  # the record; its one pixel of data is left
        return (value >> 16) & 255, (value >> 8) & 255, value & 255


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def one_start(args, x, desktop, site, bg, stderr_path):
    """None when the start was good, else what went wrong. The client's
    stderr (with its start-up trace) goes to `stderr_path`."""
    mark = site.mark()
    corner = x.rgb_at(*CORNER)
    env = dict(desktop.env, CORVANE_TRACE_STARTUP="1")
    if args.fresh_home:
        # A user whose caches and data this start is the first to see.
        home = tempfile.mkdtemp(prefix="start-", dir=desktop.home)
        env.update(XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"))
    with open(stderr_path, "w") as stderr:
        proc = subprocess.Popen([args.client], env=env, stdout=subprocess.DEVNULL, stderr=stderr,
                                start_new_session=True)
    try:
        end = time.monotonic() + args.deadline
        launcher = login = None
        seen_early = None
        placed_at = None
        while time.monotonic() < end:
            if proc.poll() is not None:
                return "the client ended with status %d" % proc.returncode
            if not launcher:
                launcher = x.first_of_class("TFFrmMain")
            if not login:
                login = x.first_of_class("TFFrmLogin")
            if login and launcher:
                viewable, area, gx, gy, gw, gh = x.state(login)
                _, _, lx, ly, _, _ = x.state(launcher)
                in_place = viewable and (gx - lx, gy - ly, gw, gh) == LOGIN_OFFSET + LOGIN_SIZE
                if in_place:
                    placed_at = placed_at or time.monotonic()
                elif viewable and area and not seen_early:
                    seen_early = "login window seen at (%d, %d) %dx%d (%d pixels shaped in)" % (
                        gx, gy, gw, gh, area)
                # Nothing of it may show at the corner, mapped or not.
                if not placed_at and not seen_early and not close(x.rgb_at(*CORNER), corner, 8):
                    seen_early = "the screen's corner turned %s (was %s)" % (x.rgb_at(*CORNER), corner)
                if placed_at:
                    px, py = LOGIN_OFFSET[0] + LINKS["enter"][0], LOGIN_OFFSET[1] + LINKS["enter"][1]
                    drawn = not close(x.rgb_at(lx + px, ly + py), pixel(bg, px, py)[:3], 40)
                    if drawn:
                        return seen_early
            time.sleep(0.003)
        # What the client's processes were doing, for the failed start's record.
        with open(stderr_path, "a") as record:
            if login and launcher:
                # The window's own picture against the screen's tells a page
                # never drawn from one drawn but not shown.
                viewable, area, gx, gy, gw, gh = x.state(login)
                record.write("--- the login window at the deadline: viewable %s, %d pixels shaped in, at %d,%d %dx%d;"
                             " its own picture at the game link %s, the screen there %s\n" % (
                                 viewable, area, gx, gy, gw, gh, x.rgb_at(*LINKS["enter"], window=login),
                                 x.rgb_at(gx + LINKS["enter"][0], gy + LINKS["enter"][1])))
            listing = subprocess.run(["ps", "-o", "pid=,stat=,etime=,pcpu=,args=", "-g", str(proc.pid)],
                                     capture_output=True, text=True).stdout
            record.write("--- the client's processes at the deadline\n" + listing)
            if args.stacks:
                for line in listing.splitlines():
                    pid = line.split()[0]
                    record.write("--- stacks of %s\n" % pid)
                    record.write(subprocess.run(["gdb", "-p", pid, "-batch", "-ex", "thread apply all bt 30"],
                                                capture_output=True, text=True, timeout=120).stdout)
        asked = "site saw %s" % (", ".join(p.split("?")[0] for p in site.requests_since(mark)) or "nothing")
        if not placed_at:
            what = "the login window never lay over the launcher (%s)" % asked
        else:
            what = "the login page was never drawn in place (%s)" % asked
        return what + ("; " + seen_early if seen_early else "")
    finally:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        # WebKit's processes end by themselves once the client has gone; any
        # still there after a while are ended.
        end = time.monotonic() + 10
        while time.monotonic() < end and group_alive(proc.pid):
            time.sleep(0.05)
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        end = time.monotonic() + 10
        while time.monotonic() < end and (x.windows_of_class("TFFrmMain") or x.windows_of_class("TFFrmLogin")):
            time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--client", required=True)
    parser.add_argument("--starts", type=int, default=100)
    parser.add_argument("--hogs", type=int, default=2, help="CPU-bound processes running meanwhile")
    parser.add_argument("--compositor", action="store_true", help="run xcompmgr")
    parser.add_argument("--deadline", type=float, default=60.0,
                        help="seconds one start may take (the stuck starts stayed stuck for a minute and more)")
    parser.add_argument("--fresh-home", action="store_true", help="new cache and data folders for every start")
    parser.add_argument("--stacks", action="store_true", help="record the stacks of a failed start's processes (gdb)")
    parser.add_argument("--out", default=os.path.join(os.getcwd(), "e2e-output"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    bg = read_png(SKIN_BG)
    hogs = []
    site = desktop = None
    failures = []
    try:
        site = Site()
        desktop = Desktop()
        desktop.use_site(site.base_url)
        desktop.start(with_tray=False, compositor=args.compositor)
        x = X(desktop.env["DISPLAY"])
        for _ in range(args.hogs):
            hogs.append(subprocess.Popen([sys.executable, "-c", "while True: pass"]))
        for i in range(1, args.starts + 1):
            # The runs with and without a compositor share the output folder
            # and may run at once: each keeps files of its own.
            stderr_path = os.path.join(args.out, "start-loop%s-%d.stderr" %
                                       ("-composited" if args.compositor else "", i))
            began = time.monotonic()
            problem = one_start(args, x, desktop, site, bg, stderr_path)
            print("start %d: %s (%.1f s)" % (i, problem or "good", time.monotonic() - began), flush=True)
            if problem:
                failures.append((i, problem))
            else:
                os.remove(stderr_path)  # only failed starts are kept
    except Failure as e:
        print("FAIL setup: %s" % e, flush=True)
        return 1
    finally:
        for hog in hogs:
            hog.kill()
            hog.wait()
        if desktop:
            desktop.stop()
        if site:
            site.stop()
    good = args.starts - len(failures)
    print("login start loop%s, %d hog(s): %d/%d good" % (" with xcompmgr" if args.compositor else "", args.hogs,
                                                         good, args.starts), flush=True)
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
