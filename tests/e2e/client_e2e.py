#!/usr/bin/env python3
"""The real client on the GTK backend, on a private X display: its main window
as the window manager sees it, the single-instance start, the shell open of
OpenKeldo through xdg-open on PATH, dragging, and closing.

    client_e2e.py --client PATH [--out DIR]

Exit status 0 when every check passed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

from harness import (LOAD_DEADLINE, STEP_DEADLINE, Checks, Failure, geometry, pixel, suite_main, wait_until,
                     within)


def run(args, desktop, site):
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



def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return suite_main("client", run, parser, with_tray=False)


if __name__ == "__main__":
    sys.exit(main())
