#!/usr/bin/env python3
"""End-to-end run of the way in: the launcher, the login page over it and
the page's commands, on a private X display with a compositing manager,
against the demo site served at the build's site address.

    login_e2e.py --client PATH --site-base http://127.0.0.1:PORT [--out DIR]

The client talks to the site address it was built with, so the site must be
served on that very port. Run as root, the suite re-runs itself in a network
namespace of its own (unshare -n), where that port is always free and no
other run can answer in its place.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run_e2e import (Desktop, Failure, LOAD_DEADLINE, STEP_DEADLINE, SiteHandler,  # noqa: E402
                     SiteServer, geometry, wait_until)

SKIN_BG = os.path.join(HERE, "..", "..", "skin", "bg.png")

# The login window's place on the launcher, and the login page's links
# (tests/site/root/qtbx/dlqn/index.php): centres in the login window.
LOGIN_OFFSET = (435, 198)
LOGIN_SIZE = (595, 370)
PANEL = (140, 20)
LINKS = {name: (PANEL[0] + x, PANEL[1] + y) for name, (x, y) in {
    "enter": (26 + 60, 140 + 16),
    "minimize": (156 + 32, 140 + 16),
    "exit": (230 + 32, 140 + 16),
    "upper": (26 + 61, 230 + 13),
}.items()}
# A point of the page's see-through background.
KEYED_POINT = (20, 20)
# The launcher's payment link.
PAY_SPOT = (600, 160)


# --------------------------------------------------------------- PNG pixels

def read_png(path):
    """(width, height, channels, rows) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("%s is not a PNG" % path)
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color not in (2, 6) or interlace:
                raise Failure("%s: unsupported PNG layout" % path)
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        filt, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if filt == 1:
                line[x] = (line[x] + a) & 255
            elif filt == 2:
                line[x] = (line[x] + b) & 255
            elif filt == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


def pixel(image, x, y):
    width, height, channels, rows = image
    return tuple(rows[y][x * channels:x * channels + channels])


def close(a, b, tolerance=4):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


# --------------------------------------------------------------- the display

def compositor_running(env):
    """Whether a compositing manager owns the screen's _NET_WM_CM_S0."""
    import ctypes
    try:
        x11 = ctypes.CDLL("libX11.so.6")
    except OSError:
        return False
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(env["DISPLAY"].encode())
    if not display:
        return False
    try:
        return x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_NET_WM_CM_S0", 0)) != 0
    finally:
        x11.XCloseDisplay(display)


def screenshot(env, path):
    if os.path.exists(path):
        os.remove(path)
    subprocess.run(["scrot", "--overwrite", path], env=env, check=True, capture_output=True)
    return read_png(path)


def window_state(desktop, window):
    out = subprocess.run(["xprop", "-id", window, "WM_STATE"], env=desktop.env, capture_output=True,
                         text=True).stdout
    match = re.search(r"window state: (\w+)", out)
    return match.group(1) if match else "Withdrawn"


def visible_windows(desktop, cls):
    return desktop.xdotool("search", "--onlyvisible", "--class", "^%s$" % cls, check=False).split()


def click_at(desktop, window, x, y, button="1"):
    desktop.xdotool("mousemove", "--window", window, str(x), str(y))
    desktop.xdotool("click", button)


# --------------------------------------------------------------- the suite

class Client:
    """One client process and its two windows."""

    def __init__(self, args, env, name):
        self.proc = subprocess.Popen([args.client], env=env, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(args.out, name + ".stderr"), "w"))
        self.launcher = None
        self.login = None

    def find_windows(self, desktop, known=()):
        def fresh(cls):
            return [w for w in visible_windows(desktop, cls) if w not in known]
        self.launcher = wait_until(lambda: fresh("TFFrmMain"), LOAD_DEADLINE, "the launcher")[0]
        self.login = wait_until(lambda: fresh("TFFrmLogin"), LOAD_DEADLINE, "the login window")[0]

    def wait_placed(self, desktop):
        """Waits until the login window lies over the launcher at its offset."""
        def placed():
            lx, ly, _, _ = geometry(desktop, self.launcher)
            gx, gy, gw, gh = geometry(desktop, self.login)
            return (gx - lx, gy - ly, gw, gh) == LOGIN_OFFSET + LOGIN_SIZE
        wait_until(placed, LOAD_DEADLINE, "the login page to lie over the launcher")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=STEP_DEADLINE)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def run_suite(args, desktop, base_url):
    ok = True
    out = args.out
    env = dict(desktop.env)
    bin_dir = os.path.join(desktop.home, "bin")
    os.makedirs(bin_dir)
    opened = os.path.join(desktop.home, "opened.txt")
    with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % opened)
    os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")

    def check(name, fn):
        nonlocal ok
        try:
            fn()
            print("PASS " + name, flush=True)
        except Failure as e:
            ok = False
            print("FAIL %s: %s" % (name, e), flush=True)
            return False
        return True

    bg = read_png(SKIN_BG)
    desktop_only = screenshot(env, os.path.join(out, "login-e2e-desktop.png"))
    client = Client(args, env, "login-e2e-client")
    second = None
    try:
        if not check("the launcher and the login window appear", lambda: client.find_windows(desktop)):
            return False

        def translucent_edges():
            lx, ly, w, h = geometry(desktop, client.launcher)
            if (w, h) != (bg[0], bg[1]):
                raise Failure("launcher is %dx%d" % (w, h))
            # Once an opaque pixel of the picture is on the screen, it has been drawn.
            ox, oy = 556, 303

            def drawn():
                shot = screenshot(env, os.path.join(out, "login-e2e-launcher.png"))
                return shot if close(pixel(shot, lx + ox, ly + oy), pixel(bg, ox, oy)[:3]) else None
            shot = wait_until(drawn, LOAD_DEADLINE, "the picture to be drawn")
            # Soft pixels of the picture's edge on the screen: each one is the
            # picture's colour blended over what the desktop showed there.
            soft = [(x, y) for y in range(0, h, 7) for x in range(0, w, 3)
                    if 40 <= pixel(bg, x, y)[3] <= 215][:40]
            if not soft:
                raise Failure("the picture has no soft edge")
            blended = 0
            for x, y in soft:
                r, g, b, a = pixel(bg, x, y)
                under = pixel(desktop_only, lx + x, ly + y)
                want = tuple(round((c * a + u * (255 - a)) / 255) for c, u in zip((r, g, b), under))
                got = pixel(shot, lx + x, ly + y)
                if close(got, want):
                    blended += 1
                elif close(got, (r, g, b)) or close(got, under):
                    raise Failure("at %d,%d: %s is not %s blended over %s" % (x, y, got, (r, g, b, a), under))
            if blended < len(soft) * 9 // 10:
                raise Failure("only %d of %d soft pixels blend" % (blended, len(soft)))
        check("the launcher's soft edges blend over the desktop", translucent_edges)

        def login_placed_and_keyed():
            client.wait_placed(desktop)
            lx, ly, _, _ = geometry(desktop, client.launcher)
            # The page shows once it has been drawn: its gold button is not the picture.
            px, py = LOGIN_OFFSET[0] + LINKS["enter"][0], LOGIN_OFFSET[1] + LINKS["enter"][1]

            def drawn():
                shot = screenshot(env, os.path.join(out, "login-e2e-login.png"))
                return shot if not close(pixel(shot, lx + px, ly + py), pixel(bg, px, py)[:3], 40) else None
            shot = wait_until(drawn, LOAD_DEADLINE, "the login page to be drawn")
            kx, ky = LOGIN_OFFSET[0] + KEYED_POINT[0], LOGIN_OFFSET[1] + KEYED_POINT[1]
            got, want = pixel(shot, lx + kx, ly + ky), pixel(bg, kx, ky)
            if want[3] != 255:
                raise Failure("the picture is not opaque under the keyed point")
            if not close(got, want[:3]) or close(got, (254, 254, 254), 1):
                raise Failure("the page's background shows %s, the picture there is %s" % (got, want[:3]))
        check("the login page lies over the launcher, its background see-through", login_placed_and_keyed)

        def link_opens():
            click_at(desktop, client.launcher, *PAY_SPOT)
            text = wait_until(lambda: os.path.exists(opened) and open(opened).read(), STEP_DEADLINE,
                              "xdg-open to be called")
            if text != base_url + "/pay.php?gamecode=qtbx\n":
                raise Failure("xdg-open got %r" % text)
        check("the payment link opens through the desktop's handler", link_opens)

        def drag_keeps_offset():
            before = geometry(desktop, client.launcher)
            desktop.xdotool("mousemove", "--window", client.launcher, "300", "520")
            desktop.xdotool("mousedown", "1")
            for _ in range(8):
                desktop.xdotool("mousemove_relative", "--", "-6", "-4")
            desktop.xdotool("mouseup", "1")
            wait_until(lambda: geometry(desktop, client.launcher)[:2] != before[:2], STEP_DEADLINE,
                       "the launcher to move")
            client.wait_placed(desktop)
        check("dragging the launcher keeps the login window at its offset", drag_keeps_offset)

        def minimize_links():
            # The word in capitals is no command; the exact one minimises.
            os.remove(opened)
            click_at(desktop, client.login, *LINKS["upper"])
            click_at(desktop, client.launcher, *PAY_SPOT)
            wait_until(lambda: os.path.exists(opened), STEP_DEADLINE, "the second click to arrive")
            if window_state(desktop, client.launcher) != "Normal":
                raise Failure("app://MINIMIZE changed the launcher")
            click_at(desktop, client.login, *LINKS["minimize"])
            wait_until(lambda: window_state(desktop, client.launcher) == "Iconic", STEP_DEADLINE,
                       "the launcher to be minimised")
            wait_until(lambda: client.login not in visible_windows(desktop, "TFFrmLogin"), STEP_DEADLINE,
                       "the login window to go with it")
            desktop.xdotool("windowactivate", client.launcher, check=False)
            wait_until(lambda: window_state(desktop, client.launcher) == "Normal", STEP_DEADLINE,
                       "the launcher to come back")
            client.wait_placed(desktop)
        check("app://minimize/ minimises the launcher, app://MINIMIZE does nothing", minimize_links)

        def load_game():
            SiteHandler.log.clear()
            click_at(desktop, client.login, *LINKS["enter"])
            wait_until(lambda: visible_windows(desktop, "TFFrmBrowser"), STEP_DEADLINE, "the game window")
            wait_until(lambda: not visible_windows(desktop, "TFFrmMain"), STEP_DEADLINE, "the launcher to hide")
            wait_until(lambda: not visible_windows(desktop, "TFFrmLogin"), STEP_DEADLINE, "the login to hide")
            wait_until(lambda: any(p.startswith("/game/play.php?server=1") for p in SiteHandler.log),
                       LOAD_DEADLINE, "the game page to be requested")
            subprocess.run(["scrot", "--overwrite", os.path.join(out, "login-e2e-game.png")], env=env,
                           check=False, capture_output=True)
        check("loadgame opens the game page in the game window and hides the way in", load_game)

        def exit_link():
            nonlocal second
            known = visible_windows(desktop, "TFFrmMain") + visible_windows(desktop, "TFFrmLogin")
            second = Client(args, env, "login-e2e-second")
            second.find_windows(desktop, known)
            second.wait_placed(desktop)
            click_at(desktop, second.login, *LINKS["exit"])
            try:
                code = second.proc.wait(timeout=STEP_DEADLINE)
            except subprocess.TimeoutExpired:
                raise Failure("the client did not end")
            if code != 0:
                raise Failure("exit status %d" % code)
        check("app://exitgame/ ends the client", exit_link)
    finally:
        client.stop()
        if second:
            second.stop()
    return ok


def enter_private_network(argv):
    """Re-runs this script in a network namespace of its own (as root)."""
    if os.environ.get("CORVANE_E2E_NETNS") or os.geteuid() != 0 or not shutil.which("unshare"):
        return
    env = dict(os.environ, CORVANE_E2E_NETNS="1")
    script = "ip link set lo up && exec \"$0\" \"$@\""
    result = subprocess.run(["unshare", "-n", "--", "sh", "-c", script, sys.executable] + argv, env=env)
    sys.exit(result.returncode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--site-base", required=True)
    parser.add_argument("--out", default=os.path.join(os.getcwd(), "e2e-output"))
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xdotool", "xcompmgr", "scrot", "xprop"):
        if not shutil.which(tool):
            print("missing %s (scripts/setup.sh installs it)" % tool, file=sys.stderr)
            return 1
    enter_private_network([os.path.abspath(__file__)] + sys.argv[1:])
    os.makedirs(args.out, exist_ok=True)

    site = urllib.parse.urlsplit(args.site_base)
    try:
        server = SiteServer((site.hostname, site.port or 80), SiteHandler)
    except OSError as e:
        print("FAIL setup: cannot serve the site at %s: %s" % (args.site_base, e), flush=True)
        return 1
    threading.Thread(target=server.serve_forever, daemon=True).start()

    desktop = Desktop()
    try:
        desktop.start(with_tray=False)
        desktop.procs.append(subprocess.Popen(["xcompmgr"], env=desktop.env, stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL))
        wait_until(lambda: compositor_running(desktop.env), STEP_DEADLINE, "the compositing manager")
        ok = run_suite(args, desktop, args.site_base.rstrip("/"))
    except Failure as e:
        print("FAIL setup: %s" % e, flush=True)
        ok = False
    finally:
        desktop.stop()
        server.shutdown()
    print("e2e login: %s" % ("passed" if ok else "FAILED"), flush=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
