#!/usr/bin/env python3
"""End-to-end runs on a private X display.

Starts Xvfb, the openbox window manager and the trayer system tray, serves
the demo game site (tests/site/root) and the end-to-end pages
(tests/e2e/pages, under /e2e/) on loopback, then runs one suite:

    run_e2e.py contract --gtk-tests PATH      the browser contract on WebKit
    run_e2e.py window --probe PATH [--out DIR] the probe window driven with xdotool
    run_e2e.py client --client PATH [--out DIR] the corvane binary itself: its main
                                               window, start modes and the shell

The other suites (tests/e2e/*_e2e.py) build on the helpers here: `suite_main`
(arguments, tools, the private network, the site, the desktop), `Checks`,
`Desktop`, `Site`, `Probe`, `start_client`, `open_game_through_login`, and
`NullSink` (a private PulseAudio sink whose streams are recorded and measured).

Every wait is for a condition with a deadline; nothing sleeps to synchronise.
Exit status 0 when every check passed.
"""
import argparse
import array
import collections
import http.server
import math
import os
import re
import shutil
import struct
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SITE_ROOT = os.path.join(HERE, "..", "site", "root")
PAGES = os.path.join(HERE, "pages")
SKIN = os.path.join(HERE, "..", "..", "skin")
SKIN_BG = os.path.join(SKIN, "bg.png")

LOAD_DEADLINE = 40.0   # a web process starting on a busy machine takes seconds
STEP_DEADLINE = 10.0
# The probe's skinned button, in its window's client coordinates (probe.cpp).
PROBE_BUTTON = (40, 60, 200, 100)

# The login window's place on the launcher, and the login page's links
# (tests/site/root/qtbx/dlqn/index.php): centres in the login window.
LOGIN_OFFSET = (435, 198)
LOGIN_SIZE = (595, 370)
LOGIN_PANEL = (140, 20)
LINKS = {name: (LOGIN_PANEL[0] + x, LOGIN_PANEL[1] + y) for name, (x, y) in {
    "enter": (26 + 60, 140 + 16),
    "minimize": (156 + 32, 140 + 16),
    "exit": (230 + 32, 140 + 16),
    "upper": (26 + 61, 230 + 13),
}.items()}
# What LINKS["enter"] asks the site for.
GAME_PAGE = "/game/play.php?server=1"


class Failure(Exception):
    pass


def within(check, deadline):
    """The first true result of `check` before the deadline, else None: for a
    check whose condition is the wait itself."""
    try:
        return wait_until(check, deadline, "")
    except Failure:
        return None


def wait_until(check, deadline, what):
    end = time.monotonic() + deadline
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


# --------------------------------------------------------------- the site

class SiteHandler(http.server.SimpleHTTPRequestHandler):
    log = []

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=SITE_ROOT, **kwargs)

    def translate_path(self, path):
        parsed = urllib.parse.urlsplit(path).path
        if parsed.startswith("/e2e/"):
            name = os.path.basename(parsed)
            return os.path.join(PAGES, name)
        return super().translate_path(path)

    def guess_type(self, path):
        if path.endswith(".php"):
            return "text/html; charset=utf-8"
        if path.endswith(".html"):
            return "text/html; charset=utf-8"
        return super().guess_type(path)

    def do_GET(self):
        SiteHandler.log.append(self.path)
        super().do_GET()

    def reply(self, body, kind):
        """Answers 200 with `body`, never cached: a page's poll or report
        must reach the site each time."""
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        pass


class SiteServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


class Site:
    """The demo site and the end-to-end pages, served in a thread.

    `base` is the address to serve at, as "http://127.0.0.1:PORT": the client
    asks for the site address it was built with, so its suites serve there
    (inside `enter_private_network`, where that port is always free). Without
    it the site takes a free loopback port. `handler` may be a subclass of
    SiteHandler. `log` is the list of request paths, shared by every Site."""

    def __init__(self, base=None, handler=SiteHandler):
        if base:
            parts = urllib.parse.urlsplit(base)
            address = (parts.hostname, parts.port or 80)
        else:
            address = ("127.0.0.1", 0)
        try:
            self.server = SiteServer(address, handler)
        except OSError as e:
            raise Failure("cannot serve the site at %s:%d: %s" % (address[0], address[1], e))
        self.base_url = "http://%s:%d" % (address[0], self.server.server_address[1])
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    @property
    def log(self):
        return SiteHandler.log

    def mark(self):
        """A place in the log, for `requests_since`."""
        return len(SiteHandler.log)

    def requests_since(self, mark=0):
        return SiteHandler.log[mark:]

    def requested(self, prefix, mark=0):
        """The first path from `mark` on that starts with `prefix`, else None."""
        return next((p for p in SiteHandler.log[mark:] if p.startswith(prefix)), None)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def enter_private_network(argv=None):
    """Re-runs this script in a network namespace of its own when run as root,
    so that the build's site port is free and no other run answers on it; the
    namespace's own run then goes on past this call. `argv` defaults to this
    run's script and arguments."""
    if os.environ.get("CORVANE_E2E_NETNS") or os.geteuid() != 0 or not shutil.which("unshare"):
        return
    if argv is None:
        argv = [os.path.abspath(sys.argv[0])] + sys.argv[1:]
    env = dict(os.environ, CORVANE_E2E_NETNS="1")
    script = "ip link set lo up && exec \"$0\" \"$@\""
    result = subprocess.run(["unshare", "-n", "--", "sh", "-c", script, sys.executable] + argv, env=env)
    sys.exit(result.returncode)


# --------------------------------------------------------------- the desktop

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
        self.env.pop("WAYLAND_DISPLAY", None)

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
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.home, ignore_errors=True)


# --------------------------------------------------------------- the probe

class Probe:
    """The probe program: commands in on stdin, one event per line out."""

    def __init__(self, path, env, transcript, args=()):
        """`transcript` is an open text file, or a path to write it to (closed
        by finish)."""
        self.lines = []
        self.cond = threading.Condition()
        self.own_transcript = isinstance(transcript, str)
        self.transcript = open(transcript, "w", encoding="utf-8") if self.own_transcript else transcript
        self.proc = subprocess.Popen([path] + list(args), env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, encoding="utf-8", bufsize=1)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            self.transcript.write(line + "\n")
            with self.cond:
                self.lines.append(line)
                self.cond.notify_all()
        with self.cond:
            self.lines.append(None)
            self.cond.notify_all()

    def send(self, command):
        self.transcript.write("> " + command + "\n")
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def mark(self):
        with self.cond:
            return len(self.lines)

    def wait(self, pattern, after=0, deadline=STEP_DEADLINE):
        """The first line from index `after` on that matches `pattern` (a regex)."""
        regex = re.compile(pattern)
        end = time.monotonic() + deadline
        with self.cond:
            while True:
                for line in self.lines[after:]:
                    if line is None:
                        raise Failure("the probe ended while waiting for /%s/" % pattern)
                    m = regex.fullmatch(line)
                    if m:
                        return m
                left = end - time.monotonic()
                if left <= 0:
                    raise Failure("timed out waiting for /%s/" % pattern)
                self.cond.wait(left)

    def seen(self, pattern, after=0, deadline=STEP_DEADLINE):
        """Like wait, but a timeout answers None instead of failing the suite."""
        try:
            return self.wait(pattern, after, deadline)
        except Failure:
            return None

    def ask(self, command, pattern, deadline=STEP_DEADLINE):
        start = self.mark()
        self.send(command)
        return self.wait(pattern, start, deadline)

    def finish(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
                self.proc.wait(timeout=STEP_DEADLINE)
            except (subprocess.TimeoutExpired, BrokenPipeError):
                self.proc.kill()
                self.proc.wait()
        if self.own_transcript:
            self.reader.join(STEP_DEADLINE)  # the last lines reach the transcript
            self.transcript.close()
        return self.proc.returncode


def web_processes(parent):
    """Pids of a program's web content processes (its children)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        if ppid == parent and name.startswith("WebKitWebProces"):
            found.append(int(entry))
    return found


def kill_web_processes(parent):
    """Kills a program's web content processes, as a crash would."""
    killed = 0
    for pid in web_processes(parent):
        try:
            os.kill(pid, 9)
            killed += 1
        except ProcessLookupError:
            pass
    return killed


def geometry(desktop, window):
    out = desktop.xdotool("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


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


# --------------------------------------------------------------- PNG pixels

def read_png(path):
    """(width, height, channels, rows) of an 8-bit RGB or RGBA PNG; `pixel`
    reads it."""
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
    """The pixel at x, y of a read_png image: RGB or RGBA as the file has it."""
    width, height, channels, rows = image
    return tuple(rows[y][x * channels:x * channels + channels])


def close(a, b, tolerance=4):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def skin_size(name):
    """Width and height of a skin image (case-insensitive name), from its PNG header."""
    for entry in os.listdir(SKIN):
        if entry.lower() == name.lower() + ".png":
            with open(os.path.join(SKIN, entry), "rb") as f:
                return struct.unpack(">II", f.read(24)[16:24])
    raise Failure("no skin image " + name)


# --------------------------------------------------------------- sound

AUDIBLE = 300.0   # RMS; the test tones play in the thousands
SLICE = 0.25      # seconds of sound per measured slice


def rms(data):
    samples = array.array("h")
    samples.frombytes(data[: len(data) // 2 * 2])
    if not samples:
        return 0.0
    return math.sqrt(sum(s * s for s in samples) / len(samples))


class Recorder:
    """parec on one sink input (or on the whole sink when `stream` is None),
    from the moment it is made. Levels are measured on the sound received,
    counted in samples, never in wall time: a parec that starts late on a busy
    machine measures as much sound as one that starts at once."""

    def __init__(self, env, stream=None, rate=8000):
        self.bytes_per_second = rate * 2
        source = ["--monitor-stream=%d" % stream] if stream is not None else ["--device=nullsink.monitor"]
        self.proc = subprocess.Popen(["parec", "--raw", "--format=s16le", "--rate=%d" % rate, "--channels=1",
                                      "--latency-msec=50"] + source,
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.data = bytearray()
        self.ended = False
        self.cond = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            chunk = self.proc.stdout.read1(65536)
            with self.cond:
                if not chunk:
                    self.ended = True
                    self.cond.notify_all()
                    return
                self.data += chunk
                self.cond.notify_all()

    def take(self, seconds, deadline=STEP_DEADLINE):
        """The RMS of the next `seconds` of sound, waiting for it to arrive;
        None when the stream ended or nothing came before the deadline."""
        need = int(seconds * self.bytes_per_second) // 2 * 2
        end = time.monotonic() + deadline
        with self.cond:
            while len(self.data) < need:
                left = end - time.monotonic()
                if self.ended or left <= 0:
                    return None
                self.cond.wait(left)
            level = rms(bytes(self.data[:need]))
            del self.data[:need]
            return level

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()
        self.reader.join(STEP_DEADLINE)


class Listening:
    """Recorders on the streams `pick()` names (sink input indexes), each from
    the moment it is first seen; streams that appear later are added as they
    appear, streams that end are dropped. A with-statement stops them."""

    def __init__(self, sink, pick):
        self.sink = sink
        self.pick = pick
        self.recorders = {}
        self.refresh()

    def refresh(self):
        for stream in self.pick():
            if stream not in self.recorders:
                self.recorders[stream] = Recorder(self.sink.env, stream)

    def slices(self, seconds=SLICE):
        """One slice from each stream: {stream: RMS}, the ended ones left out."""
        self.refresh()
        levels = {}
        for stream, recorder in list(self.recorders.items()):
            level = recorder.take(seconds)
            if level is None:
                recorder.stop()
                del self.recorders[stream]
            else:
                levels[stream] = level
        if self.sink.log:
            self.sink.log.write("%.2f %s\n" % (time.monotonic(), " ".join(
                "%s:%.0f" % (s, v) for s, v in sorted(levels.items(), key=lambda i: str(i[0])))))
            self.sink.log.flush()
        return levels

    def heard(self, count=1, deadline=LOAD_DEADLINE):
        """Whether at least `count` streams each played a slice louder than
        AUDIBLE before the deadline; and the loudest slice of each stream."""
        loudest = {}
        end = time.monotonic() + deadline
        while True:
            for stream, level in self.slices().items():
                loudest[stream] = max(level, loudest.get(stream, 0.0))
            if len([v for v in loudest.values() if v > AUDIBLE]) >= count:
                return True, loudest
            if time.monotonic() > end:
                return False, loudest
            if not self.recorders:
                time.sleep(0.05)  # no stream yet: wait for one to appear

    def silent(self, window=1.0, deadline=LOAD_DEADLINE, at_once=False):
        """Whether every stream played `window` seconds of pure silence (RMS
        0: every sample zero) in a row before the deadline, with at least one
        stream there; and each stream's latest slice. Sound before the silence
        is waited out (a change still on its way), unless `at_once`: then any
        sound recorded fails."""
        quiet = {}
        last = {}
        end = time.monotonic() + deadline
        while True:
            levels = self.slices()
            for stream, level in levels.items():
                quiet[stream] = quiet.get(stream, 0.0) + SLICE if level == 0.0 else 0.0
                last[stream] = level
            if at_once and any(level != 0.0 for level in levels.values()):
                return False, last
            if levels and all(quiet.get(s, 0.0) >= window for s in self.recorders):
                return True, last
            if time.monotonic() > end:
                return False, last
            if not self.recorders:
                time.sleep(0.05)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for recorder in self.recorders.values():
            recorder.stop()
        self.recorders = {}


class NullSink:
    """A private PulseAudio server (as root PulseAudio warns and runs all the
    same) with one null sink, "nullsink", the default: what programs play on
    it can be recorded stream by stream from its monitor. Needs pulseaudio,
    pactl and parec (scripts/setup.sh)."""

    def __init__(self, env, log=None):
        """`log`: an open text file that gets each round of measured slices."""
        self.env = env
        self.log = log

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, check=check)

    def start(self):
        # -n: only the modules named here.
        self.run("pulseaudio", "-D", "-n", "--exit-idle-time=-1",
                 "--load=module-null-sink sink_name=nullsink",
                 "--load=module-native-protocol-unix", "--load=module-always-sink")
        wait_until(lambda: self.run("pactl", "info", check=False).returncode == 0, STEP_DEADLINE, "pulseaudio")
        self.run("pactl", "set-default-sink", "nullsink")

    def stop(self):
        self.run("pulseaudio", "--kill", check=False)

    def streams(self):
        """Sink inputs as (index, application name, process id)."""
        out = self.run("pactl", "list", "sink-inputs").stdout
        found = []
        for block in re.split(r"\n(?=Sink Input #)", out):
            m = re.search(r"Sink Input #(\d+)", block)
            if not m:
                continue
            name = re.search(r'application\.name = "([^"]*)"', block)
            pid = re.search(r'application\.process\.id = "(\d+)"', block)
            found.append((int(m.group(1)), name.group(1) if name else "", int(pid.group(1)) if pid else 0))
        return found

    def describe(self):
        """Each sink input's index, name, and whether it is corked and muted:
        what a failed check leaves in the log."""
        out = self.run("pactl", "list", "sink-inputs", check=False).stdout
        keep = re.compile(r"(Sink Input #|\s+(Corked|Mute):|\s+(application\.name|media\.name) =)")
        return " ".join(line.strip() for line in out.splitlines() if keep.match(line))

    def listen(self, pick=None):
        """A Listening on the streams `pick()` names, or on the whole sink."""
        if pick is None:
            return Listening(self, lambda: [None])
        return Listening(self, pick)

    def play_tone(self, path, client_name, hz=660, seconds=120):
        """paplay playing a sine tone (written to `path`) as `client_name`."""
        rate, n = 8000, 8000 * seconds
        with open(path, "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", 36 + n * 2) + b"WAVEfmt " +
                    struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", n * 2))
            f.write(array.array("h", (int(9000 * math.sin(2 * math.pi * hz * i / rate))
                                      for i in range(n))).tobytes())
        return subprocess.Popen(["paplay", "--client-name=" + client_name, "--device=nullsink", path],
                                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# --------------------------------------------------------------- checks

class Checks:
    """Prints PASS or FAIL for each check and remembers whether all passed.

        checks = Checks()
        checks("name", condition, "detail shown on failure")
        checks("name", function)   # passes unless it raises Failure

    A call answers whether the check passed. `on_fail(name)` runs after each
    failure (for example to keep a screenshot)."""

    def __init__(self, on_fail=None):
        self.ok = True
        self.failed = []
        self.on_fail = on_fail

    def __call__(self, name, condition, detail=""):
        if callable(condition):
            try:
                condition()
                passed = True
            except Failure as e:
                passed, detail = False, str(e)
        else:
            passed = bool(condition)
        print("%s %s%s" % ("PASS" if passed else "FAIL", name,
                           (": %s" % detail) if detail and not passed else ""), flush=True)
        if not passed:
            self.ok = False
            self.failed.append(name)
            if self.on_fail:
                self.on_fail(name)
        return passed


# --------------------------------------------------------------- the client

class Client:
    """One corvane process on the desktop: `proc`, and once `find_windows` has
    run, its launcher ("TFFrmMain") and login ("TFFrmLogin") window ids."""

    def __init__(self, path, env, stderr_path=None, args=()):
        self.stderr_path = stderr_path
        stderr = open(stderr_path, "w") if stderr_path else subprocess.DEVNULL
        self.proc = subprocess.Popen([path] + list(args), env=env, stdout=subprocess.DEVNULL, stderr=stderr)
        if stderr_path:
            stderr.close()
        self.launcher = None
        self.login = None

    def find_windows(self, desktop, known=()):
        """Waits for the launcher and the login window; windows in `known`
        (another client's) do not count."""
        def fresh(cls):
            if self.proc.poll() is not None:
                raise Failure("the client ended with status %d" % self.proc.returncode)
            return [w for w in desktop.visible_windows(cls) if w not in known]
        self.launcher = wait_until(lambda: fresh("TFFrmMain"), LOAD_DEADLINE, "the launcher")[0]
        self.login = wait_until(lambda: fresh("TFFrmLogin"), LOAD_DEADLINE, "the login window")[0]

    def wait_placed(self, desktop):
        """Waits until the login window lies over the launcher at its offset
        (it is placed there once its page has loaded)."""
        def placed():
            lx, ly, _, _ = geometry(desktop, self.launcher)
            gx, gy, gw, gh = geometry(desktop, self.login)
            return (gx - lx, gy - ly, gw, gh) == LOGIN_OFFSET + LOGIN_SIZE
        wait_until(placed, LOAD_DEADLINE, "the login page to lie over the launcher")

    def stderr_text(self):
        if not self.stderr_path or not os.path.exists(self.stderr_path):
            return ""
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=STEP_DEADLINE)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode


def start_client(desktop, path, out_dir=None, name="client", env=None, args=()):
    """Starts the corvane binary at `path` on the desktop and returns its
    Client, its launcher and login windows found. Its stderr goes to
    `out_dir`/`name`.stderr (nowhere without `out_dir`); `env` defaults to the
    desktop's. The site must already be served at the build's address."""
    stderr_path = os.path.join(out_dir, name + ".stderr") if out_dir else None
    client = Client(path, desktop.env if env is None else env, stderr_path, args)
    try:
        client.find_windows(desktop)
    except Failure:
        client.stop()
        raise
    return client


GameWindow = collections.namedtuple("GameWindow", "client window site mark")
GameWindow.__doc__ = """What open_game_through_login gives: the Client, the id of its
"TFFrmBrowser" window, the Site, and the place in the site's log from just
before the click (site.requests_since(mark) are the game's requests)."""


def open_game_through_login(desktop, client, site, link="enter"):
    """Opens the game the real way: waits for `client`'s login page to lie
    over its launcher, clicks the page's game link (LINKS[link]), and waits
    until the game window ("TFFrmBrowser") is mapped, the launcher and the
    login window are hidden, and the site has been asked for the game page
    (GAME_PAGE). Returns a GameWindow; raises Failure when any of that does
    not happen in time.

        site = Site(args.site_base)
        client = start_client(desktop, args.client, args.out)
        game = open_game_through_login(desktop, client, site)
        geometry(desktop, game.window)
    """
    client.wait_placed(desktop)
    mark = site.mark()
    deadline = time.monotonic() + LOAD_DEADLINE
    while True:
        desktop.click_at(client.login, *LINKS[link])
        # A click the page was not yet ready for is lost; it is made again
        # only while the way in still shows and the game window does not.
        shown = within(lambda: desktop.visible_windows("TFFrmBrowser"), STEP_DEADLINE)
        if shown or time.monotonic() > deadline:
            break
        if client.proc.poll() is not None:
            raise Failure("the client ended with status %d" % client.proc.returncode)
        if client.login not in desktop.visible_windows("TFFrmLogin"):
            break
    window = wait_until(lambda: desktop.visible_windows("TFFrmBrowser"), STEP_DEADLINE, "the game window")[0]
    wait_until(lambda: not desktop.visible_windows("TFFrmMain"), STEP_DEADLINE, "the launcher to hide")
    wait_until(lambda: not desktop.visible_windows("TFFrmLogin"), STEP_DEADLINE, "the login to hide")
    wait_until(lambda: site.requested(GAME_PAGE, mark), LOAD_DEADLINE, "the game page to be requested")
    return GameWindow(client, window, site, mark)


# --------------------------------------------------------------- a suite's main

def suite_main(name, run, parser=None, tools=(), site_base=None, with_tray=True, compositor=False,
               session_bus=False, serve=True, handler=SiteHandler):
    """The frame of a suite's main(): parses the arguments (`parser`, to which
    --out is added), checks that the programs in `tools` exist, re-runs in a
    private network when the site must be served at the build's address,
    serves the site (unless not `serve`; with `handler`; at the address given
    by the argument named `site_base`, e.g. "site_base", else on a free port),
    starts the desktop (see Desktop.start), and calls run(args, desktop, site)
    -> bool, site None when not served. Prints "e2e NAME: passed" or "FAILED"
    and returns the exit status."""
    parser = parser or argparse.ArgumentParser()
    parser.add_argument("--out", default=os.path.join(os.getcwd(), "e2e-output"))
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xdotool") + tuple(tools) + (("trayer",) if with_tray else ()) \
            + (("xcompmgr",) if compositor else ()) + (("dbus-daemon",) if session_bus else ()):
        if not shutil.which(tool):
            print("missing %s (scripts/setup.sh installs it)" % tool, file=sys.stderr)
            return 1
    base = getattr(args, site_base) if site_base else None
    if base:
        enter_private_network()
    os.makedirs(args.out, exist_ok=True)
    site = desktop = None
    try:
        site = Site(base, handler) if serve else None
        desktop = Desktop()
        desktop.start(with_tray=with_tray, compositor=compositor, session_bus=session_bus)
        ok = run(args, desktop, site)
    except Failure as e:
        print("FAIL setup: %s" % e, flush=True)
        ok = False
    finally:
        if desktop:
            desktop.stop()
        if site:
            site.stop()
    print("e2e %s: %s" % (name, "passed" if ok else "FAILED"), flush=True)
    return 0 if ok else 1


def run_window_suite(args, desktop, site):
    base_url, out_dir = site.base_url, args.out
    check = Checks()

    # The desktop's font comes from GTK's settings file (no settings daemon
    # runs here); the probe's font setting must follow it.
    gtk_config = os.path.join(desktop.env["XDG_CONFIG_HOME"], "gtk-3.0")
    os.makedirs(gtk_config, exist_ok=True)
    with open(os.path.join(gtk_config, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-font-name=DejaVu Sans 15\ngtk-xft-dpi=98304\n")

    transcript = open(os.path.join(out_dir, "probe-transcript.txt"), "w", encoding="utf-8")
    probe = Probe(args.probe, desktop.env, transcript)
    try:
        ready = probe.wait(r"ready \d+ screen (\d+)x(\d+) work (\d+)", deadline=LOAD_DEADLINE)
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
    except Failure as e:
        check("window suite", False, str(e))
    finally:
        code = probe.finish()
        transcript.close()
    check("the probe exits cleanly", code == 0, "exit status %s" % code)
    return check.ok


def run_contract_suite(args, desktop, site):
    result = subprocess.run([args.gtk_tests, "--gtest_brief=1"], env=desktop.env,
                            stdout=sys.stdout, stderr=sys.stderr, timeout=600)
    return result.returncode == 0


def run_client_suite(args, desktop, site):
    """The real client on the GTK backend: its main window as the window
    manager sees it, the single-instance start, the shell open of OpenKeldo
    through xdg-open on PATH, dragging, and closing."""
    out_dir = args.out
    env = dict(desktop.env)
    opened = desktop.fake_opener(env)
    check = Checks()
    windows_of_class = desktop.visible_windows

    client = subprocess.Popen([args.client], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        state = {}

        def main_window_appears():
            found = wait_until(lambda: windows_of_class("TFFrmMain"), LOAD_DEADLINE, "the main window")
            state["win"] = found[0]
            title = desktop.xdotool("getwindowname", state["win"]).strip()
            if title != "Corvane微端":
                raise Failure("title is %r" % title)
            geometry = desktop.xdotool("getwindowgeometry", state["win"])
            if "1113x606" not in geometry:
                raise Failure("geometry: " + geometry.strip())
            if shutil.which("scrot"):
                subprocess.run(["scrot", os.path.join(out_dir, "e2e-client.png")], env=env,
                               check=False, capture_output=True)
        check("the client's main window appears with its class, title and size", main_window_appears)

        def autostart_ends():
            second = subprocess.run([args.client, "|type=AutoStart|"], env=env, timeout=STEP_DEADLINE,
                                    capture_output=True)
            if second.returncode != 0:
                raise Failure("AutoStart exited with %d" % second.returncode)
            if len(windows_of_class("TFFrmMain")) != 1:
                raise Failure("a second main window appeared")
        check("a second start with |type=AutoStart| ends at once", autostart_ends)

        def keldo_opens():
            keldo = subprocess.run([args.client, "|Type=OpenKeldo|"], env=env, timeout=STEP_DEADLINE,
                                   capture_output=True)
            if keldo.returncode != 0:
                raise Failure("OpenKeldo exited with %d" % keldo.returncode)
            text = wait_until(lambda: os.path.exists(opened) and open(opened).read(), STEP_DEADLINE,
                              "xdg-open to be called")
            if not re.fullmatch(r"http://[^/]+/client/qtbx/tn\.php\?k=1\n", text):
                raise Failure("xdg-open got %r" % text)
        check("OpenKeldo opens the site page through xdg-open and ends", keldo_opens)

        def drags():
            win = state["win"]
            before = desktop.xdotool("getwindowgeometry", win)
            desktop.xdotool("mousemove", "--window", win, "300", "500")
            desktop.xdotool("mousedown", "1")

            # The window manager takes the pointer over once the client has
            # seen the press; keep the button down and the pointer moving
            # until the window follows.
            def moved_by_pointer():
                desktop.xdotool("mousemove_relative", "--", "10", "5")
                return desktop.xdotool("getwindowgeometry", win) != before
            followed = within(moved_by_pointer, STEP_DEADLINE)
            desktop.xdotool("mouseup", "1")
            if not followed:
                raise Failure("the window did not follow the pointer")
        check("dragging the picture moves the window", drags)

        def closes():
            # The launcher's close spot asks first; OK ends the client.
            desktop.xdotool("mousemove", "--window", state["win"], "1058", "114")
            desktop.xdotool("click", "1")
            box = wait_until(lambda: desktop.find("--onlyvisible", "--name", "^系统提示$"), STEP_DEADLINE,
                             "the question")[0]
            desktop.xdotool("windowactivate", "--sync", box, check=False)
            wait_until(lambda: desktop.xdotool("getactivewindow", check=False).strip() == box, STEP_DEADLINE,
                       "the question to have the focus")
            # The box cannot be maximised, and shows its information icon left of the text (under
            # the single line of text, where nothing else is drawn).
            actions = subprocess.run(["xprop", "-id", box, "_NET_WM_ALLOWED_ACTIONS"], env=desktop.env,
                                     capture_output=True, text=True).stdout
            if "_NET_WM_ACTION_MAXIMIZE" in actions or "_NET_WM_ACTION_CLOSE" not in actions:
                raise Failure("the box's window manager actions: %s" % actions.strip())
            bx, by, bw, bh = geometry(desktop, box)
            # A double click on its title bar (the window manager's maximise) leaves it as it is.
            desktop.xdotool("mousemove", str(bx + bw // 2), str(by - 8), "click", "--repeat", "2", "1")
            if within(lambda: geometry(desktop, box) != (bx, by, bw, bh), 1.0):
                raise Failure("the box changed to %s on a double click on its title bar" %
                              (geometry(desktop, box),))
            shot = desktop.screenshot(os.path.join(out_dir, "e2e-question-box.png"))
            ground = pixel(shot, bx + bw - 5, by + 40)[:3]
            drawn = sum(1 for x in range(bx, bx + min(bw, 90)) for y in range(by + 35, by + min(bh, 65))
                        if max(abs(a - b) for a, b in zip(pixel(shot, x, y)[:3], ground)) > 40)
            if drawn < 40:
                raise Failure("no icon in the box (%d pixels drawn left of the text)" % drawn)
            desktop.xdotool("key", "Return")
            code = client.wait(timeout=STEP_DEADLINE)
            if code != 0:
                raise Failure("exit status %d" % code)
        check("closing the main window ends the client cleanly", closes)
    finally:
        if client.poll() is None:
            client.kill()
            client.wait()
    return check.ok


SUITES = {"window": run_window_suite, "contract": run_contract_suite, "client": run_client_suite}


def main():
    which = argparse.ArgumentParser(add_help=False)
    which.add_argument("suite", choices=SUITES)
    suite = which.parse_known_args()[0].suite
    parser = argparse.ArgumentParser()
    parser.add_argument("suite", choices=SUITES)
    parser.add_argument("--probe")
    parser.add_argument("--client")
    parser.add_argument("--gtk-tests")
    return suite_main(suite, SUITES[suite], parser, with_tray=suite == "window")


if __name__ == "__main__":
    sys.exit(main())
