#!/usr/bin/env python3
"""End-to-end run of the way in: the launcher, the login page over it and
the page's commands, on a private X display with a compositing manager,
against the demo site.

    login_e2e.py --client PATH [--out DIR]
"""
import argparse
import os
import subprocess
import sys

from harness import (LINKS, LOGIN_OFFSET, SKIN_BG, Checks, Client, Failure, LOAD_DEADLINE, STEP_DEADLINE, close,
                     geometry, pixel, read_png, open_game_through_login, suite_main, wait_until)

# A point of the page's see-through background.
KEYED_POINT = (20, 20)
# The launcher's payment link.
PAY_SPOT = (600, 160)


def run_suite(args, desktop, site):
    out = args.out
    base_url = site.base_url
    env = dict(desktop.env)
    opened = desktop.fake_opener(env)
    check = Checks()

    bg = read_png(SKIN_BG)
    desktop_only = desktop.screenshot(os.path.join(out, "login-e2e-desktop.png"))
    client = Client(args.client, env, os.path.join(out, "login-e2e-client.stderr"))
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
                shot = desktop.screenshot(os.path.join(out, "login-e2e-launcher.png"))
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
                shot = desktop.screenshot(os.path.join(out, "login-e2e-login.png"))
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
            desktop.click_at(client.launcher, *PAY_SPOT)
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
            desktop.click_at(client.login, *LINKS["upper"])
            desktop.click_at(client.launcher, *PAY_SPOT)
            wait_until(lambda: os.path.exists(opened), STEP_DEADLINE, "the second click to arrive")
            if desktop.window_state(client.launcher) != "Normal":
                raise Failure("app://MINIMIZE changed the launcher")
            desktop.click_at(client.login, *LINKS["minimize"])
            wait_until(lambda: desktop.window_state(client.launcher) == "Iconic", STEP_DEADLINE,
                       "the launcher to be minimised")
            wait_until(lambda: client.login not in desktop.visible_windows("TFFrmLogin"), STEP_DEADLINE,
                       "the login window to go with it")
            desktop.xdotool("windowactivate", client.launcher, check=False)
            wait_until(lambda: desktop.window_state(client.launcher) == "Normal", STEP_DEADLINE,
                       "the launcher to come back")
            client.wait_placed(desktop)
        check("app://minimize/ minimises the launcher, app://MINIMIZE does nothing", minimize_links)

        def load_game():
            # The shared way in makes the click again if the page, just back
            # from being minimised, was not yet ready for it.
            open_game_through_login(desktop, client, site)
            desktop.screenshot(os.path.join(out, "login-e2e-game.png"))
        check("loadgame opens the game page in the game window and hides the way in", load_game)

        def exit_link():
            nonlocal second
            known = desktop.visible_windows("TFFrmMain") + desktop.visible_windows("TFFrmLogin")
            second = Client(args.client, env, os.path.join(out, "login-e2e-second.stderr"))
            second.find_windows(desktop, known)
            second.wait_placed(desktop)
            # The login window is mapped only once it is in place: a click
            # that comes before its page takes input is lost, and made again.
            code = None
            for _ in range(int(STEP_DEADLINE // 2)):
                try:
                    desktop.click_at(second.login, *LINKS["exit"])
                except Failure:
                    pass  # its window went with it
                try:
                    code = second.proc.wait(timeout=2)
                    break
                except subprocess.TimeoutExpired:
                    continue
            if code is None:
                raise Failure("the client did not end")
            if code != 0:
                raise Failure("exit status %d" % code)
        check("app://exitgame/ ends the client", exit_link)
    finally:
        client.stop()
        if second:
            second.stop()
    return check.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return suite_main("login", run_suite, parser, tools=("scrot", "xprop"),
                      with_tray=False, compositor=True)


if __name__ == "__main__":
    sys.exit(main())
