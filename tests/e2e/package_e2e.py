#!/usr/bin/env python3
"""The unpacked Debian package under Xvfb (the harness's display, window
manager and site):

    package_e2e.py --root DIR [--out DIR]    DIR: the package unpacked with dpkg-deb -x

- |type=OpenKeldo| opens the site page through xdg-open found on PATH;
- on a Wayland session with XWayland (WAYLAND_DISPLAY and DISPLAY set) the
  client runs on X: its launcher window appears and carries the application
  icon in the window manager's icon property (_NET_WM_ICON, 48 x 48 or larger);
- on a Wayland session without XWayland it says so on stderr.

Exit status 0 when every check passed.
"""
import argparse
import os
import re
import shutil
import socket
import subprocess
import sys

from harness import LOAD_DEADLINE, STEP_DEADLINE, Checks, Failure, end_process, suite_main, wait_until


def icon_sizes(desktop, window):
    """The (width, height) of every image in the window's _NET_WM_ICON."""
    result = subprocess.run(["xprop", "-id", window, "_NET_WM_ICON"], env=desktop.env,
                            capture_output=True, text=True)
    return [(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", result.stdout)]


def run_suite(args, desktop, site):
    client = os.path.join(os.path.abspath(args.root), "usr", "bin", "corvane")
    if not os.access(client, os.X_OK):
        raise Failure("no client at %s (the package_build test unpacks it)" % client)
    env = dict(desktop.env)
    opened = desktop.fake_opener(env)
    check = Checks()

    def keldo_opens():
        keldo = subprocess.run([client, "|type=OpenKeldo|"], env=env, timeout=STEP_DEADLINE,
                               capture_output=True)
        if keldo.returncode != 0:
            raise Failure("OpenKeldo exited with %d: %s" % (keldo.returncode, keldo.stderr))
        text = wait_until(lambda: os.path.exists(opened) and open(opened).read(), STEP_DEADLINE,
                          "xdg-open to be called")
        if not re.fullmatch(r"http://[^/]+/client/qtbx/tn\.php\?k=1\n", text):
            raise Failure("xdg-open got %r" % text)
    check("the packaged client opens OpenKeldo's page through xdg-open", keldo_opens)

    # A Wayland compositor that accepts and never answers: a client that
    # tried GDK's Wayland backend would wait on it for ever.
    silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    silent.bind(os.path.join(env["XDG_RUNTIME_DIR"], "wayland-silent"))
    silent.listen(4)
    wayland_env = dict(env, WAYLAND_DISPLAY="wayland-silent")
    wayland_env.pop("GDK_BACKEND", None)
    client_proc = subprocess.Popen([client], env=wayland_env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
    try:
        state = {}

        def launcher_on_x():
            found = wait_until(
                lambda: desktop.find("--onlyvisible", "--class", "^TFFrmMain$"),
                LOAD_DEADLINE, "the launcher window on X")
            state["win"] = found[0]
        check("on a Wayland session with XWayland the client's windows are X windows", launcher_on_x)

        def carries_icon():
            if "win" not in state:
                raise Failure("no launcher window")
            sizes = wait_until(lambda: icon_sizes(desktop, state["win"]), STEP_DEADLINE,
                               "_NET_WM_ICON on the launcher")
            if max(w for w, h in sizes) < 48 or any(w != h for w, h in sizes):
                raise Failure("icon sizes %r" % sizes)
            print("  _NET_WM_ICON sizes: %s" % ", ".join("%dx%d" % s for s in sizes), flush=True)
            if shutil.which("scrot"):
                subprocess.run(["scrot", os.path.join(args.out, "e2e-package.png")], env=env,
                               check=False, capture_output=True)
        check("the launcher window carries the application icon (48 x 48 or larger)", carries_icon)
    finally:
        end_process(client_proc, STEP_DEADLINE)
        silent.close()

    def says_no_xwayland():
        alone = dict(env, WAYLAND_DISPLAY="wayland-absent", CORVANE_PLATFORM="gtk")
        alone.pop("DISPLAY", None)
        alone.pop("GDK_BACKEND", None)
        result = subprocess.run([client], env=alone, timeout=STEP_DEADLINE, capture_output=True,
                                text=True)
        if "no XWayland" not in result.stderr:
            raise Failure("stderr: %r" % result.stderr)
    check("without XWayland the client says so on stderr", says_no_xwayland)
    return check.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    return suite_main("package", run_suite, parser, tools=("xprop",), with_tray=False, serve=False)


if __name__ == "__main__":
    sys.exit(main())
