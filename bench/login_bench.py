#!/usr/bin/env python3
"""Timings and memory of the way in, on a private X display (Xvfb without a
window manager, so our windows are the root's own children):

  - exec -> the launcher window mapped, and -> its picture on the screen,
    with the client's own start-up steps (CORVANE_TRACE_STARTUP) between;
  - a click on the login page's game link -> the game window mapped (every run);
  - "是" in the add-account dialog -> the extra instance's launcher mapped and
    its picture on the screen (every run);
  - exec -> the login page shown over the launcher (placed and its game
    link drawn), beside the minimal WebKitGTK shell showing the same page;
  - the game link's click -> the game page's own first painted frame, and a
    hand-off ("是", then the extra instance's game link) -> the handed tab's
    first painted frame (the page reports the wall-clock time of its second
    animation frame to the site);
  - PSS of the client's process tree (login page shown; game open), beside
    a minimal WebKitGTK program (corvane_webkit_shell) showing the same page,
    alone, with an extra hidden view in its own web process, and with one
    sharing the first view's, and each tree's resident pages counted once
    (as root: steady when other programs share the libraries); with
    --breakdown, per process and by mapping.

  - with 1, 3 and 5 game tabs (the further tabs handed off from extra
    instances), the client tree's PSS and resident pages counted once, beside
    the shell with as many tabs, each in a session of its own;
  - CPU per animated frame under each drawing policy (bench/frame_cpu.py,
    unless --frame-rounds 0).

    login_bench.py --client build/corvane --shell build/bench/corvane_webkit_shell
                   [--runs 5] [--timings-only]
                   [--frame-rounds 2]

The site is served on a free port, which the client is told through its
environment.
"""
import argparse
import ctypes
import os
import select
import statistics
import struct
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import (LINKS, LOGIN_OFFSET, SITE_ROOT, SKIN_BG, YES_IN_DIALOG, Site, SiteHandler,  # noqa: E402
                     add_account_item, end_process, pixel, read_png, start_xvfb)

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class ClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]


class X:
    """Just enough Xlib: map notifications on the root, a pixel, a click."""

    def __init__(self, display):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.tst = ctypes.CDLL("libXtst.so.6")
        lib = self.lib
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        lib.XPending.argtypes = [ctypes.c_void_p]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        lib.XConnectionNumber.argtypes = [ctypes.c_void_p]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ClassHint)]
        lib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        lib.XGetImage.restype = ctypes.c_void_p
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XGetPixel.restype = ctypes.c_ulong
        lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.tst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                  ctypes.c_ulong]
        self.tst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.name = display
        self.dpy = lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = lib.XDefaultRootWindow(self.dpy)
        lib.XSelectInput(self.dpy, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        lib.XSync(self.dpy, 0)
        self.fd = lib.XConnectionNumber(self.dpy)
        self.event = (ctypes.c_long * 24)()

    def class_of(self, window):
        hint = ClassHint()
        if not self.lib.XGetClassHint(self.dpy, window, ctypes.byref(hint)):
            return ""
        return (hint.res_class or b"").decode()

    def drain(self):
        while self.lib.XPending(self.dpy):
            self.lib.XNextEvent(self.dpy, self.event)

    def wait_map(self, cls, deadline=30.0):
        """Monotonic time at which a window of that class was mapped."""
        return self.wait_map_window(cls, deadline)[0]

    def wait_map_window(self, cls, deadline=30.0, pid=None):
        """(monotonic time, window) of the next map of a window of that class
        (of that process, when given: an instance ended a moment ago may
        still be mapping its windows)."""
        end = time.monotonic() + deadline
        while time.monotonic() < end:
            while self.lib.XPending(self.dpy):
                self.lib.XNextEvent(self.dpy, self.event)
                stamp = time.monotonic()
                window = self.event[5]
                if self.event[0] & 0xFFFFFFFF == MAP_NOTIFY and self.class_of(window).lower() == cls.lower() \
                        and (pid is None or self.pid_of(window) == pid):
                    return stamp, window
            select.select([self.fd], [], [], 0.05)
        raise RuntimeError("no %s window was mapped" % cls)

    def pid_of(self, window):
        """The process that owns a window (_NET_WM_PID), or None."""
        out = subprocess.run(["xprop", "-id", str(window), "_NET_WM_PID"], env=dict(os.environ, DISPLAY=self.name),
                             capture_output=True, text=True).stdout
        value = out.rsplit("=", 1)[-1].strip()
        return int(value) if value.isdigit() else None

    def wait_rgb(self, x, y, want, since, deadline=30.0):
        """Monotonic time at which the screen shows `want` at (x, y)."""
        while self.rgb_at(x, y) != want:
            if time.monotonic() - since > deadline:
                raise RuntimeError("the picture never showed")
            time.sleep(0.0005)
        return time.monotonic()

    def geometry(self, window):
        """(x, y, width, height) of a child of the root."""
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        self.lib.XGetGeometry(self.dpy, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y), ctypes.byref(w),
                              ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth))
        return x.value, y.value, w.value, h.value

    def rgb_at(self, x, y):
        image = self.lib.XGetImage(self.dpy, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)
        value = self.lib.XGetPixel(image, 0, 0) if image else 0
        return (value >> 16) & 255, (value >> 8) & 255, value & 255

    def click(self, x, y):
        self.tst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.tst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.tst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.lib.XFlush(self.dpy)


def tree_pids(pid):
    """A process and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            children.setdefault(int(stat[stat.rindex(")") + 2:].split()[1]), []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def tree_pss_kib(pid):
    """PSS of a process and all its descendants, in KiB."""
    total = 0
    for p in tree_pids(pid):
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def tree_resident_kib(pid):
    """Resident pages mapped by any process of the tree, each counted once by
    its physical frame, in KiB; None when the frames cannot be read (not
    root). Unlike PSS it does not move with what other programs on the
    machine map, so two trees compare steadily on a busy machine."""
    page = os.sysconf("SC_PAGE_SIZE")
    frames = set()
    for p in tree_pids(pid):
        try:
            with open("/proc/%d/maps" % p) as f:
                ranges = [line.split()[0] for line in f if not line.rstrip().endswith("[vsyscall]")]
            pagemap = open("/proc/%d/pagemap" % p, "rb")
        except OSError:
            continue
        with pagemap:
            for r in ranges:
                start, end = (int(v, 16) for v in r.split("-"))
                try:
                    pagemap.seek(start // page * 8)
                    data = pagemap.read((end - start) // page * 8)
                except OSError:
                    continue
                for (entry,) in struct.iter_unpack("<Q", data):
                    if entry >> 63 and entry & ((1 << 55) - 1):
                        frames.add(entry & ((1 << 55) - 1))
    return len(frames) * page // 1024 if frames else None


def rollup(pid):
    """smaps_rollup's fields of one process, in KiB."""
    fields = {}
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and parts[2] == "kB":
                    fields[parts[0].rstrip(":")] = int(parts[1])
    except OSError:
        pass
    return fields


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def tree_breakdown(pid):
    """One line per process of the tree: name, PSS and its anonymous, file
    and shared-memory parts (KiB)."""
    rows = []
    for p in tree_pids(pid):
        r = rollup(p)
        if r:
            rows.append((process_name(p), r.get("Pss", 0), r.get("Pss_Anon", 0), r.get("Pss_File", 0),
                         r.get("Pss_Shmem", 0)))
    return sorted(rows, key=lambda row: -row[1])


def top_mappings(pid, count=12):
    """The mappings of one process with the most PSS, grouped by what they
    map (a library, [heap], anonymous memory), in KiB."""
    totals, name = {}, None
    try:
        with open("/proc/%d/smaps" % pid) as f:
            for line in f:
                parts = line.split()
                if parts and "-" in parts[0] and len(parts) >= 5 and not parts[0].endswith(":"):
                    name = os.path.basename(parts[5]) if len(parts) > 5 else "[anon]"
                elif parts and parts[0] == "Pss:":
                    totals[name] = totals.get(name, 0) + int(parts[1])
    except OSError:
        pass
    return sorted(totals.items(), key=lambda item: -item[1])[:count]


def print_breakdown(title, rows):
    print("  %s (MiB: PSS = anon + file + shmem)" % title)
    for name, pss, anon, file_, shmem in rows:
        print("    %-22s %7.1f = %6.1f + %6.1f + %6.1f" % (name, pss / 1024.0, anon / 1024.0, file_ / 1024.0,
                                                           shmem / 1024.0))


def stop(proc):
    end_process(proc, 10)


# The game page tells the site the wall-clock time of its first painted
# frame: the second animation frame starts once the first has been drawn.
PAINT_REPORT = b"""<script>
requestAnimationFrame(() => requestAnimationFrame(() => {
  new Image().src = "/bench/paint?t=" + Date.now(); }));
</script>"""


class BenchSite(SiteHandler):
    """The demo site, its game page reporting its first painted frame."""
    paints = []  # wall-clock seconds
    lock = threading.Lock()

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path)
        if path.path == "/bench/paint":
            t = float(urllib.parse.parse_qs(path.query)["t"][0]) / 1000.0
            with BenchSite.lock:
                BenchSite.paints.append(t)
            return self.reply(b"", "image/gif")
        if path.path == "/game/play.php":
            SiteHandler.log.append(self.path)
            with open(os.path.join(SITE_ROOT, "game", "play.php"), "rb") as f:
                body = f.read().replace(b"<body>", b"<body>" + PAINT_REPORT, 1)
            return self.reply(body, "text/html; charset=utf-8")
        return super().do_GET()


def wait_paint(since, deadline=20.0):
    """Wall-clock seconds of the first page paint reported at or after `since`."""
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        with BenchSite.lock:
            later = [t for t in BenchSite.paints if t >= since - 0.002]
        if later:
            return min(later)
        time.sleep(0.002)
    raise RuntimeError("no game page reported its first paint")


def close_rgb(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def process_count(pid):
    return len(tree_pids(pid))


class Trace:
    """The client's start-up steps (CORVANE_TRACE_STARTUP) from its stderr,
    per process: [(monotonic ms, step)]."""

    def __init__(self, stream):
        self.steps = {}
        self.lock = threading.Lock()
        threading.Thread(target=self.read, args=(stream,), daemon=True).start()

    def read(self, stream):
        for line in stream:
            parts = line.split(None, 3)
            if len(parts) == 4 and parts[0] == "corvane-startup":
                with self.lock:
                    self.steps.setdefault(int(parts[1]), []).append((float(parts[2]), parts[3].strip()))

    def of(self, pid):
        with self.lock:
            return list(self.steps.get(pid, []))

    def others(self, pid):
        with self.lock:
            return [p for p in self.steps if p != pid]


def ms(values):
    if not values:
        return "no samples"
    return "median %.1f ms (min %.1f, max %.1f, %d runs)" % (statistics.median(values), min(values), max(values),
                                                            len(values))


def hand_off(x, client, trace, game, left, top, want, seen_pids):
    """Another account through the game window: "登陆其他账号", "是", the extra
    instance's launcher and login page, its game link, which hands the game
    to `client`'s window. Returns (是 -> extra launcher mapped ms, -> its
    picture ms, game link click -> handed tab's first paint ms)."""
    gx, gy, gw, _ = x.geometry(game)
    ix, iy = add_account_item(gw)
    x.drain()
    x.click(gx + ix, gy + iy)
    _, dialog = x.wait_map_window("TFFrmAddAccount", 10)
    time.sleep(0.3)  # drawn
    dx, dy, _, _ = x.geometry(dialog)
    x.drain()
    clicked = time.monotonic()
    x.click(dx + YES_IN_DIALOG[0], dy + YES_IN_DIALOG[1])
    extra_mapped, _ = x.wait_map_window("TFFrmMain", 10)
    extra_drawn = x.wait_rgb(left + 556, top + 303, want, clicked)
    end = time.monotonic() + 10
    extra = None
    while extra is None:
        fresh = [p for p in trace.others(client.pid) if p not in seen_pids]
        extra = fresh[0] if fresh else None
        if extra is None and time.monotonic() > end:
            raise RuntimeError("the extra instance was not seen")
        time.sleep(0.01)
    seen_pids.add(extra)
    shown = wait_login_shown(x, left, top, 40, pid=extra)
    del shown
    ex, ey = left + LOGIN_OFFSET[0] + LINKS["enter"][0], top + LOGIN_OFFSET[1] + LINKS["enter"][1]
    wall = time.time()
    x.click(ex, ey)
    paint = wait_paint(wall)
    # The extra instance ends once the tab has opened here.
    end = time.monotonic() + 10
    while os.path.exists("/proc/%d" % extra) and time.monotonic() < end:
        with open("/proc/%d/stat" % extra) as f:
            if f.read().split(") ")[1].startswith("Z"):
                break
        time.sleep(0.02)
    return (extra_mapped - clicked) * 1000, (extra_drawn - clicked) * 1000, (paint - wall) * 1000


def wait_login_shown(x, left, top, deadline, pid=None):
    """Monotonic time at which a login window (of `pid`, when given) lies
    over the launcher with its page's game link drawn."""
    _, login = x.wait_map_window("TFFrmLogin", deadline, pid=pid)
    bg = read_png(SKIN_BG)
    px, py = LOGIN_OFFSET[0] + LINKS["enter"][0], LOGIN_OFFSET[1] + LINKS["enter"][1]
    end = time.monotonic() + deadline
    while True:
        placed = x.geometry(login)[:2] == (left + LOGIN_OFFSET[0], top + LOGIN_OFFSET[1])
        if placed and not close_rgb(x.rgb_at(left + px, top + py), pixel(bg, px, py)[:3], 40):
            return time.monotonic()
        if time.monotonic() > end:
            raise RuntimeError("the login page was never shown over the launcher")
        time.sleep(0.001)


def shell_login_shown(x, shell_path, login_url, env, reference):
    """exec -> the shell's window mapped and -> the login page's game link
    drawn in it (ms)."""
    x.drain()
    t0 = time.monotonic()
    shell = subprocess.Popen([shell_path, login_url], env=env, stdout=subprocess.DEVNULL)
    try:
        mapped, window = x.wait_map_window(os.path.basename(shell_path))
        wx, wy, _, _ = x.geometry(window)
        end = time.monotonic() + 30
        while not close_rgb(x.rgb_at(wx + LINKS["enter"][0], wy + LINKS["enter"][1]), reference, 24):
            if time.monotonic() > end:
                raise RuntimeError("the shell never drew the login page")
            time.sleep(0.001)
        return (mapped - t0) * 1000, (time.monotonic() - t0) * 1000
    finally:
        stop(shell)


def tree_memory(pid):
    return tree_pss_kib(pid), tree_resident_kib(pid)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--shell", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=5.0, help="seconds before reading memory")
    parser.add_argument("--breakdown", action="store_true", help="PSS per process and the UI process's mappings")
    parser.add_argument("--timings-only", action="store_true", help="no memory figures and no shell")
    parser.add_argument("--frame-rounds", type=int, default=2,
                        help="rounds of bench/frame_cpu.py after the rest (0: not run)")
    args = parser.parse_args()

    site = Site(handler=BenchSite)
    site_base = site.base_url
    env = dict(os.environ, GDK_BACKEND="x11", NO_AT_BRIDGE="1", CORVANE_PLATFORM="gtk",
               CORVANE_SITE_BASE_URL=site_base, CORVANE_STATS_BASE_URL=site_base)
    home = subprocess.run(["mktemp", "-d"], capture_output=True, text=True).stdout.strip()
    env.update(HOME=home, XDG_CACHE_HOME=home + "/cache", XDG_RUNTIME_DIR=home)
    os.chmod(home, 0o700)
    xvfb = start_xvfb(env)
    bg = read_png(SKIN_BG)
    login_url = site_base + "/qtbx/dlqn/index.php?srcid="
    game_url = site_base + "/game/play.php?server=1"
    memory = {}  # (who, state) -> (pss KiB, resident-once KiB)
    try:
        x = X(env["DISPLAY"])
        # The launcher is centred on the 1280 x 800 screen; a fully opaque
        # pixel of its picture tells when the picture is on the screen.
        left, top = (1280 - bg[0]) // 2, (800 - bg[1]) // 2
        px, py = 556, 303
        want = pixel(bg, px, py)[:3]
        enter = (left + LOGIN_OFFSET[0] + LINKS["enter"][0], top + LOGIN_OFFSET[1] + LINKS["enter"][1])

        maps, draws, logins, games, game_paints, game_procs = [], [], [], [], [], []
        extra_maps, extra_draws, handoff_paints = [], [], []
        shell_maps, shell_logins = [], []
        steps = {}  # step -> [ms after exec]
        breakdown, mappings = {}, {}
        reference = None  # the login page's game link, as the client showed it
        for run in range(args.runs):
            x.drain()
            t0 = time.monotonic()
            client = subprocess.Popen([args.client], env=dict(env, CORVANE_TRACE_STARTUP="1"),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            trace = Trace(client.stderr)
            seen_pids = set()
            try:
                mapped, _ = x.wait_map_window("TFFrmMain")
                drawn = x.wait_rgb(left + px, top + py, want, t0)
                maps.append((mapped - t0) * 1000)
                draws.append((drawn - t0) * 1000)
                logins.append((wait_login_shown(x, left, top, 30, pid=client.pid) - t0) * 1000)
                reference = reference or x.rgb_at(*enter)
                seen = set()
                for stamp, step in trace.of(client.pid):
                    if step not in seen:  # the first time each step happens
                        seen.add(step)
                        steps.setdefault(step, []).append(stamp - t0 * 1000)
                # The game view made ahead has its moment while the login page shows.
                time.sleep(args.settle if run == 0 and not args.timings_only else 3.0)
                if run == 0 and not args.timings_only:
                    memory[("client", "login")] = tree_memory(client.pid)
                    breakdown["client, login page shown"] = tree_breakdown(client.pid)
                    mappings["client UI process, login page shown"] = top_mappings(client.pid)
                game_procs.append(process_count(client.pid))

                x.drain()
                wall = time.time()
                clicked = time.monotonic()
                x.click(*enter)
                game_mapped, game = x.wait_map_window("TFFrmBrowser", 10)
                games.append((game_mapped - clicked) * 1000)
                game_paints.append((wait_paint(wall) - wall) * 1000)
                if run == 0 and not args.timings_only:
                    time.sleep(args.settle)
                    memory[("client", 1)] = tree_memory(client.pid)
                    breakdown["client, game open in a tab"] = tree_breakdown(client.pid)
                else:
                    time.sleep(3.0)  # the next game's view made ahead
                seen_pids.update(trace.others(client.pid))
                for tabs in ((2, 3, 4, 5) if run == 0 and not args.timings_only else (2,)):
                    em, ed, paint = hand_off(x, client, trace, game, left, top, want, seen_pids)
                    extra_maps.append(em)
                    extra_draws.append(ed)
                    handoff_paints.append(paint)
                    if tabs in (3, 5):
                        time.sleep(args.settle)
                        memory[("client", tabs)] = tree_memory(client.pid)
                    else:
                        time.sleep(3.0)
            except RuntimeError as error:
                # One run that went wrong under load costs its samples, not the others'.
                print("run %d: %s (the client's steps: %s)" % (run + 1, error, ", ".join(
                    "%s %.0f ms" % (step, stamp - t0 * 1000) for stamp, step in trace.of(client.pid))), flush=True)
            finally:
                for pid in trace.others(client.pid):
                    try:
                        os.kill(pid, 15)
                    except OSError:
                        pass
                stop(client)
            if reference:
                try:
                    sm, sl = shell_login_shown(x, args.shell, login_url, env, reference)
                    shell_maps.append(sm)
                    shell_logins.append(sl)
                except RuntimeError as error:
                    print("shell run %d: %s" % (run + 1, error), flush=True)

        print("exec -> launcher mapped:            " + ms(maps))
        print("exec -> launcher picture on screen: " + ms(draws))
        print("exec -> login page shown:           " + ms(logins))
        print("  shell: exec -> window mapped:     " + ms(shell_maps))
        print("  shell: exec -> login page shown:  " + ms(shell_logins))
        print("  the client's own steps after exec (CORVANE_TRACE_STARTUP), medians:")
        for step, values in sorted(steps.items(), key=lambda item: statistics.median(item[1])):
            print("    %-24s %7.1f ms" % (step, statistics.median(values)))
        print("processes of the client's tree before the game link's click: %s" % game_procs)
        print("loadgame click -> game window mapped:     " + ms(games))
        print("loadgame click -> game page first paint:  " + ms(game_paints))
        print("是 -> extra instance's launcher mapped:   " + ms(extra_maps))
        print("是 -> extra instance's launcher picture:  " + ms(extra_draws))
        print("hand-off (extra's game link) -> tab first paint: " + ms(handoff_paints))
        if not args.timings_only and ("client", "login") not in memory:
            print("no memory figures: the first run went wrong")
        elif not args.timings_only:
            stats_url = site_base + "/CNZZ/qtbx.html"
            for name, argv in (("shell", [login_url]), ("shell + hidden view", [login_url, stats_url]),
                               ("shell + related hidden view", [login_url, stats_url, "related"])) + tuple(
                    (("tabbed shell", n), ["--tabs", str(n), game_url]) for n in (1, 3, 5)):
                shell = subprocess.Popen([args.shell] + argv, env=env, stdout=subprocess.PIPE, text=True)
                try:
                    shell.stdout.readline()
                    time.sleep(args.settle)
                    memory[name] = tree_memory(shell.pid)
                    if name == "shell":
                        breakdown[name] = tree_breakdown(shell.pid)
                        mappings["shell UI process"] = top_mappings(shell.pid)
                finally:
                    stop(shell)

            mib = lambda kib: kib / 1024.0 if kib else float("nan")  # noqa: E731
            print("Tree memory, MiB: PSS / resident pages counted once (each physical page once)")
            rows = [("login page shown", ("client", "login"), "shell")] + [
                ("%d game tab%s" % (n, "" if n == 1 else "s"), ("client", n), ("tabbed shell", n)) for n in (1, 3, 5)]
            print("  %-18s %-16s %-16s %s" % ("", "client", "shell", "client - shell (once)"))
            for label, mine, theirs in rows:
                if mine not in memory or theirs not in memory:
                    continue
                (cp, cr), (sp, sr) = memory[mine], memory[theirs]
                print("  %-18s %6.1f / %6.1f  %6.1f / %6.1f  %+.1f" % (label, mib(cp), mib(cr), mib(sp), mib(sr),
                                                                    mib(cr) - mib(sr) if cr and sr else float("nan")))
            for name in ("shell + hidden view", "shell + related hidden view"):
                print("  %-34s %6.1f / %6.1f" % (name, mib(memory[name][0]), mib(memory[name][1])))
            if args.breakdown:
                print("Per process:")
                for title, rows in breakdown.items():
                    print_breakdown(title, rows)
                print("Largest mappings of the UI process (MiB):")
                for title, rows in mappings.items():
                    print("  " + title + ": " + ", ".join("%s %.1f" % (n, k / 1024.0) for n, k in rows))
        with open("/proc/loadavg") as f:
            print("load average: " + " ".join(f.read().split()[:3]))
    finally:
        stop(xvfb)
        site.stop()
        subprocess.run(["rm", "-rf", home])
    if args.frame_rounds > 0 and not args.timings_only:
        # In a network of its own: it serves the site on the same port.
        print("CPU per animated frame under each drawing policy (bench/frame_cpu.py):", flush=True)
        frame_env = {k: v for k, v in os.environ.items() if k != "CORVANE_E2E_NETNS"}
        subprocess.run([sys.executable, os.path.join(HERE, "frame_cpu.py"), args.client,
                        "--rounds", str(args.frame_rounds)], env=frame_env)
    return 0


if __name__ == "__main__":
    sys.exit(main())
