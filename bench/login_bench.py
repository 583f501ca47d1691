#!/usr/bin/env python3
"""Timings and memory of the way in, on a private X display (Xvfb without a
window manager, so our windows are the root's own children):

  - exec -> the launcher window mapped, and -> its picture on the screen,
    with the client's own start-up steps (CORVANE_TRACE_STARTUP) between;
  - a click on the login page's game link -> the game window mapped (every run);
  - "是" in the add-account dialog -> the extra instance's launcher mapped and
    its picture on the screen (every run);
  - PSS of the client's process tree (login page shown; game open), beside
    a minimal WebKitGTK program (corvane_webkit_shell) showing the same page,
    alone, with an extra hidden view in its own web process, and with one
    sharing the first view's, and each tree's resident pages counted once
    (as root: steady when other programs share the libraries); with
    --breakdown, per process and by mapping.

    login_bench.py --client build/corvane --shell build/bench/corvane_webkit_shell
                   [--runs 5] [--timings-only]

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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import (LINKS, LOGIN_OFFSET, SKIN_BG, YES_IN_DIALOG, Site, add_account_item, pixel, read_png,  # noqa: E402
                     start_xvfb)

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
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--shell", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=5.0, help="seconds before reading memory")
    parser.add_argument("--breakdown", action="store_true", help="PSS per process and the UI process's mappings")
    parser.add_argument("--timings-only", action="store_true", help="no memory figures and no shell")
    args = parser.parse_args()

    site = Site()
    env = dict(os.environ, GDK_BACKEND="x11", NO_AT_BRIDGE="1", CORVANE_PLATFORM="gtk",
               CORVANE_SITE_BASE_URL=site.base_url, CORVANE_STATS_BASE_URL=site.base_url)
    home = subprocess.run(["mktemp", "-d"], capture_output=True, text=True).stdout.strip()
    env.update(HOME=home, XDG_CACHE_HOME=home + "/cache", XDG_RUNTIME_DIR=home)
    os.chmod(home, 0o700)
    xvfb = start_xvfb(env)
    bg = read_png(SKIN_BG)
    pss_login = pss_game = None
    resident = {}
    try:
        x = X(env["DISPLAY"])
        # The launcher is centred on the 1280 x 800 screen; a fully opaque
        # pixel of its picture tells when the picture is on the screen.
        left, top = (1280 - bg[0]) // 2, (800 - bg[1]) // 2
        px, py = 556, 303
        want = pixel(bg, px, py)[:3]

        maps, draws, games, extra_maps, extra_draws = [], [], [], [], []
        steps = {}  # step -> [ms after exec]
        breakdown, mappings = {}, {}
        for run in range(args.runs):
            x.drain()
            t0 = time.monotonic()
            client = subprocess.Popen([args.client], env=dict(env, CORVANE_TRACE_STARTUP="1"),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            trace = Trace(client.stderr)
            extra_pids = []
            try:
                mapped, _ = x.wait_map_window("TFFrmMain")
                drawn = x.wait_rgb(left + px, top + py, want, t0)
                maps.append((mapped - t0) * 1000)
                draws.append((drawn - t0) * 1000)

                # The login page placed over the launcher.
                _, login = x.wait_map_window("TFFrmLogin", pid=client.pid)
                end = time.monotonic() + 30
                while x.geometry(login)[:2] != (left + LOGIN_OFFSET[0], top + LOGIN_OFFSET[1]):
                    if time.monotonic() > end:
                        raise RuntimeError("the login page was never placed over the launcher")
                    time.sleep(0.01)
                seen = set()
                for stamp, step in trace.of(client.pid):
                    if step not in seen:  # the first time each step happens
                        seen.add(step)
                        steps.setdefault(step, []).append(stamp - t0 * 1000)
                if run == 0 and not args.timings_only:
                    time.sleep(args.settle)
                    pss_login = tree_pss_kib(client.pid)
                    resident["client"] = tree_resident_kib(client.pid)
                    breakdown["client, login page shown"] = tree_breakdown(client.pid)
                    mappings["client UI process, login page shown"] = top_mappings(client.pid)

                x.drain()
                ex, ey = left + LOGIN_OFFSET[0] + LINKS["enter"][0], top + LOGIN_OFFSET[1] + LINKS["enter"][1]
                clicked = time.monotonic()
                x.click(ex, ey)
                game_mapped, game = x.wait_map_window("TFFrmBrowser", 10)
                games.append((game_mapped - clicked) * 1000)
                if run == 0 and not args.timings_only:
                    time.sleep(args.settle)
                    pss_game = tree_pss_kib(client.pid)
                    breakdown["client, game open in a tab"] = tree_breakdown(client.pid)
                else:
                    time.sleep(1.0)  # the game window drawn and its page loading

                # Another account: the dialog under its toolbar item, then "是".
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
                extra_drawn = x.wait_rgb(left + px, top + py, want, clicked)
                extra_maps.append((extra_mapped - clicked) * 1000)
                extra_draws.append((extra_drawn - clicked) * 1000)
                time.sleep(0.2)
                extra_pids = trace.others(client.pid)
            except RuntimeError as error:
                # One run that went wrong under load costs its samples, not the others'.
                print("run %d: %s (the client's steps: %s)" % (run + 1, error, ", ".join(
                    "%s %.0f ms" % (step, stamp - t0 * 1000) for stamp, step in trace.of(client.pid))), flush=True)
                extra_pids = trace.others(client.pid)
            finally:
                for pid in extra_pids:
                    try:
                        os.kill(pid, 15)
                    except OSError:
                        pass
                stop(client)

        print("exec -> launcher mapped:            " + ms(maps))
        print("exec -> launcher picture on screen: " + ms(draws))
        print("  the client's own steps after exec (CORVANE_TRACE_STARTUP), medians:")
        for step, values in sorted(steps.items(), key=lambda item: statistics.median(item[1])):
            print("    %-24s %7.1f ms" % (step, statistics.median(values)))
        print("loadgame click -> game window mapped: " + ms(games))
        print("是 -> extra instance's launcher mapped:  " + ms(extra_maps))
        print("是 -> extra instance's launcher picture: " + ms(extra_draws))
        if not args.timings_only and pss_login is None:
            print("no memory figures: the first run went wrong")
        elif not args.timings_only:
            login_url = site.base_url + "/qtbx/dlqn/index.php?srcid="
            stats_url = site.base_url + "/CNZZ/qtbx.html"
            shells, shell_maps = {}, []
            for name, extra in (("shell", []), ("shell + hidden view", [stats_url]),
                                ("shell + related hidden view", [stats_url, "related"])):
                x.drain()
                t0 = time.monotonic()
                shell = subprocess.Popen([args.shell, login_url] + extra, env=env, stdout=subprocess.PIPE,
                                         text=True)
                try:
                    shell_maps.append((x.wait_map(os.path.basename(args.shell)) - t0) * 1000)
                    shell.stdout.readline()
                    time.sleep(args.settle)
                    shells[name] = tree_pss_kib(shell.pid)
                    if name == "shell":
                        resident["shell"] = tree_resident_kib(shell.pid)
                    breakdown[name] = tree_breakdown(shell.pid)
                    if name == "shell":
                        mappings["shell UI process"] = top_mappings(shell.pid)
                finally:
                    stop(shell)

            print("exec -> shell window mapped (GTK and WebKit start-up alone): " + ms(shell_maps))
            mib = lambda kib: kib / 1024.0  # noqa: E731
            print("PSS client, login page shown:     %.1f MiB" % mib(pss_login))
            if pss_game is not None:
                print("PSS client, game open in a tab:   %.1f MiB" % mib(pss_game))
            for name, kib in shells.items():
                print("PSS %-30s %.1f MiB" % (name + ":", mib(kib)))
            print("client (login) - shell:           %+.1f MiB" % mib(pss_login - shells["shell"]))
            # File-backed pages count in PSS shared with every other process
            # mapping the same libraries, so on a busy machine the anonymous
            # memory alone compares more steadily.
            anon = {name: sum(row[2] for row in rows) for name, rows in breakdown.items()}
            print("client (login) - shell, anonymous memory only: %+.1f MiB" %
                  mib(anon["client, login page shown"] - anon["shell"]))
            if resident.get("client") and resident.get("shell"):
                print("client (login) - shell, each tree's resident pages counted once: %+.1f MiB" %
                      mib(resident["client"] - resident["shell"]))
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
    return 0


if __name__ == "__main__":
    sys.exit(main())
