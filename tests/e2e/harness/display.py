"""The private X display: Xvfb, the openbox window manager, optionally the
trayer tray, a compositing manager and a session bus, and the X queries and
input the suites make on it (xdotool, xprop, scrot)."""
import os
import re
import shutil
import subprocess
import tempfile

from .base import LOAD_DEADLINE, STEP_DEADLINE, Failure, end_process, wait_until
from .pixels import read_png


def start_xvfb(env, screen="1280x800x24"):
    """Starts Xvfb (1280 x 800 unless told) on a display number it picks
    itself, sets env["DISPLAY"] to it and returns the process."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp"],
        pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                xvfb.kill()
                xvfb.wait()
                raise Failure("Xvfb did not start")
            number += chunk
    env["DISPLAY"] = ":" + number.decode().strip()
    return xvfb


class Desktop:
    """Xvfb (1280 x 800) + openbox, optionally trayer (a 32-pixel panel at the
    bottom) and a compositing manager, and a private home for the programs."""

    def __init__(self):
        self.procs = []
        self.home = tempfile.mkdtemp(prefix="corvane-e2e-")
        self.env = dict(os.environ)
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env.update({
            "HOME": self.home,
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_RUNTIME_DIR": runtime,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "CORVANE_PLATFORM": "gtk",
            # Pages drawn in software, so their pixels do not depend on a GL driver.
            "CORVANE_SOFTWARE_RENDERING": "1",
        })
        # Nothing of the session the suite runs in: its Wayland display, its
        # D-Bus session bus (the tray would show in the user's own panel) and
        # its sound server (NullSink starts one of its own).
        for name in list(self.env):
            if name in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS") or name.startswith("PULSE_") \
                    or name in ("CORVANE_SITE_BASE_URL", "CORVANE_STATS_BASE_URL"):
                del self.env[name]
        self.cleanups = []

    def use_site(self, base_url):
        """Points the client started on this desktop at the site served at
        `base_url` (its login pages, version service and statistics page)."""
        self.env["CORVANE_SITE_BASE_URL"] = base_url
        self.env["CORVANE_STATS_BASE_URL"] = base_url

    def at_stop(self, cleanup):
        """Runs `cleanup()` when the desktop stops, before its programs end."""
        self.cleanups.append(cleanup)

    def start(self, with_tray=True, compositor=False, session_bus=False):
        """Starts the display and its programs; `session_bus` gives them a
        private D-Bus session bus of their own."""
        if session_bus:
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   stdout=subprocess.PIPE, text=True)
            self.procs.append(bus)
            address = bus.stdout.readline().strip()
            if not address:
                raise Failure("dbus-daemon did not start")
            self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.procs.append(start_xvfb(self.env))

        ready = os.path.join(self.home, "openbox-ready")
        self.procs.append(subprocess.Popen(
            ["openbox", "--sm-disable", "--startup", "touch " + ready],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_until(lambda: os.path.exists(ready), STEP_DEADLINE, "openbox")
        if with_tray and shutil.which("trayer"):
            self.procs.append(subprocess.Popen(
                ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                 "--height", "32", "--SetDockType", "true", "--SetPartialStrut", "true",
                 "--transparent", "false", "--tint", "0x303030"],
                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            wait_until(lambda: self.xdotool("search", "--classname", "trayer", check=False).strip(),
                       STEP_DEADLINE, "trayer")
        if compositor:
            self.procs.append(subprocess.Popen(["xcompmgr"], env=self.env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
            wait_until(lambda: compositor_running(self.env), STEP_DEADLINE, "the compositing manager")

    def find(self, *args):
        """The ids `xdotool search ARGS` finds now (none is an answer too). A
        window that goes away while xdotool walks the tree makes it fail with
        an X error; that search is made again, so that a failed search never
        reads as "no such window"."""
        for _ in range(50):
            result = subprocess.run(["xdotool", "search"] + list(args), env=self.env, capture_output=True,
                                    text=True)
            if "X Error" not in result.stderr:
                return result.stdout.split()
        raise Failure("xdotool search %s keeps failing: %s" % (" ".join(args), result.stderr.strip()))

    def search(self, *args, deadline=LOAD_DEADLINE):
        """The ids `xdotool search ARGS` finds, once it finds any."""
        return wait_until(lambda: self.find(*args), deadline, "a window (xdotool search %s)" % " ".join(args))

    def visible_windows(self, cls):
        """Ids of the mapped windows of WM_CLASS class `cls`."""
        return self.find("--onlyvisible", "--class", "^%s$" % cls)

    def click_at(self, window, x, y, button="1"):
        """Clicks at a point of `window`'s client area."""
        self.xdotool("mousemove", "--window", window, str(x), str(y))
        self.xdotool("click", button)

    def window_state(self, window):
        """"Normal", "Iconic" or "Withdrawn", from the window's WM_STATE."""
        out = subprocess.run(["xprop", "-id", window, "WM_STATE"], env=self.env, capture_output=True,
                             text=True).stdout
        match = re.search(r"window state: (\w+)", out)
        return match.group(1) if match else "Withdrawn"

    def screenshot(self, path, read=True):
        """The whole screen into the PNG at `path`, read back (see read_png)
        unless not `read`."""
        if os.path.exists(path):
            os.remove(path)
        subprocess.run(["scrot", "--overwrite", path], env=self.env, check=True, capture_output=True)
        return read_png(path) if read else path

    def fake_opener(self, env=None):
        """Puts an xdg-open on the PATH of `env` (default: the desktop's) that
        only writes its argument as a line to a file; returns that file's path."""
        env = self.env if env is None else env
        bin_dir = os.path.join(self.home, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        opened = os.path.join(self.home, "opened.txt")
        fake = os.path.join(bin_dir, "xdg-open")
        with open(fake, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % opened)
        os.chmod(fake, 0o755)
        if bin_dir not in env.get("PATH", "").split(os.pathsep):
            env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
        return opened

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def stop(self):
        for cleanup in reversed(self.cleanups):
            cleanup()
        for p in reversed(self.procs):
            end_process(p, 5)
        shutil.rmtree(self.home, ignore_errors=True)



def geometry(desktop, window):
    out = desktop.xdotool("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def cloaked(desktop, window):
    """Whether the X server shows nothing of the window: its bounding shape
    is empty (how the client keeps a window it is preparing out of sight)."""
    out = subprocess.run(["xwininfo", "-shape", "-id", str(window)], env=desktop.env,
                         capture_output=True, text=True).stdout
    return "Window shape extents:  0x0+" in out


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

