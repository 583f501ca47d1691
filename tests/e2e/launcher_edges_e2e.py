#!/usr/bin/env python3
"""End-to-end run of the launcher's soft edges where no compositing manager
runs: a half-transparent pixel cannot blend with the desktop there, so it
either shows in the picture's own colour or is cut out of the window (the
desktop shows); never the picture blended with black.

    launcher_edges_e2e.py --client PATH [--out DIR]

The desktop gets a colour of its own (a black one could not tell a cut pixel
from a blackened one).
"""
import argparse
import ctypes
import os
import sys

from harness import (LOAD_DEADLINE, SKIN_BG, Checks, Client, Failure, close, compositor_running,
                     geometry, pixel, read_png, suite_main, wait_until)

DESKTOP = (0x30, 0x70, 0xA0)


def paint_desktop(display, rgb):
    """Sets the root window's background to `rgb` and clears it."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    x11.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open display " + display)
    root = x11.XDefaultRootWindow(dpy)
    x11.XSetWindowBackground(dpy, root, (rgb[0] << 16) | (rgb[1] << 8) | rgb[2])
    x11.XClearWindow(dpy, root)
    x11.XCloseDisplay(dpy)


def run_suite(args, desktop, site):
    out = args.out
    check = Checks()
    if compositor_running(desktop.env):
        print("FAIL setup: a compositing manager runs", flush=True)
        return False
    paint_desktop(desktop.env["DISPLAY"], DESKTOP)
    bg = read_png(SKIN_BG)
    client = Client(args.client, desktop.env, os.path.join(out, "edges-e2e-client.stderr"))
    try:
        if not check("the launcher appears", lambda: client.find_windows(desktop)):
            return False

        def soft_edges():
            lx, ly, w, h = geometry(desktop, client.launcher)
            ox, oy = 556, 303  # an opaque pixel: once it shows, the picture is drawn

            def drawn():
                shot = desktop.screenshot(os.path.join(out, "edges-e2e-launcher.png"))
                return shot if close(pixel(shot, lx + ox, ly + oy), pixel(bg, ox, oy)[:3]) else None
            shot = wait_until(drawn, LOAD_DEADLINE, "the picture to be drawn")
            soft = [(x, y) for y in range(0, h, 5) for x in range(0, w, 3)
                    if 40 <= pixel(bg, x, y)[3] <= 215][:80]
            if len(soft) < 20:
                raise Failure("the picture has too few soft pixels")
            wrong = []
            for x, y in soft:
                r, g, b, a = pixel(bg, x, y)
                got = pixel(shot, lx + x, ly + y)
                if not (close(got, (r, g, b), 6) or close(got, DESKTOP, 2)):
                    wrong.append("%d,%d: %s (picture %s alpha %d)" % (x, y, got, (r, g, b), a))
            if wrong:
                raise Failure("%d of %d soft pixels are neither the picture's colour nor the desktop's: %s"
                              % (len(wrong), len(soft), "; ".join(wrong[:5])))
        check("the launcher's soft edges show no black", soft_edges)
    finally:
        client.stop()
    return check.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return suite_main("launcher_edges", run_suite, parser, tools=("scrot",),
                      with_tray=False, compositor=False)


if __name__ == "__main__":
    sys.exit(main())
