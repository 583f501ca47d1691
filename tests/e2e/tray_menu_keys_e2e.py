#!/usr/bin/env python3
"""Menus answer the keyboard as desktop menus do, in the real game window (the
game opened through the login page) on a desktop with openbox and trayer:

    tray_menu_keys_e2e.py --client PATH [--out DIR]

- the game window hidden to the tray, no window of ours has the focus: the tray
  icon's menu closes on Escape (its window unmapped, the game still hidden),
  and Down, Down, Return run its second entry, "隐藏/恢复", which brings the
  window back (mapped per the X server, the tray icon gone);
- with the game window active, the tools menu takes Down, Return and its first
  entry "刷新" reloads the page (the site is asked for it again), so taking
  the keyboard does not cost the menu the window's activation.

Every step is repeated a few times: a grab that races the menu's mapping
shows up as a lost key. Screenshots in DIR: traykeys-*.png. Exit status 0
when every check passed.
"""
import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness as e2e  # noqa: E402
from harness import Failure, STEP_DEADLINE, geometry, wait_until, within  # noqa: E402

GAME = "/game/play.php?server=1"
TIP = "点击打开Corvane微端"
ROUNDS = 3


def run(args, desktop, site):
    out = args.out

    def shot(name):
        return desktop.screenshot(os.path.join(out, name))

    checks = e2e.Checks(on_fail=lambda name: shot("traykeys-failed-%d.png" % len(checks.failed)))

    client = None
    try:
        client = e2e.start_client(desktop, args.client, out, name="traykeys-client")
        game = e2e.open_game_through_login(desktop, client, site)
        win = game.window

        def item(name):
            return e2e.toolbar_item(geometry(desktop, win)[2], name)

        def visible():
            return win in desktop.visible_windows("TFFrmBrowser")

        def menus():
            return desktop.visible_windows("CorvanePopupMenu")

        def tray_icons():
            return desktop.find("--onlyvisible", "--name", "^%s$" % TIP)

        def focused_ours():
            """Whether X's input focus is on one of the client's windows."""
            focus = desktop.xdotool("getwindowfocus", check=False).strip()
            return focus in desktop.visible_windows("TFFrmBrowser") + desktop.visible_windows("TFFrmMain")

        def hide_to_tray():
            desktop.click_at(win, *item("tb_minimize"))
            wait_until(lambda: not visible(), STEP_DEADLINE, "the window to hide")
            wait_until(tray_icons, STEP_DEADLINE, "the tray icon")
            # Nothing of ours has the keys now; the desktop's own window may.
            if focused_ours():
                raise Failure("a window of the client still has the focus")

        def open_tray_menu():
            icon = wait_until(tray_icons, STEP_DEADLINE, "the tray icon with the tip %s" % TIP)[0]
            x, y, w, h = geometry(desktop, icon)
            desktop.xdotool("mousemove", str(x + w // 2), str(y + h // 2))
            desktop.xdotool("click", "3")
            return wait_until(menus, STEP_DEADLINE, "the tray menu")[0]

        def escape_closes():
            hide_to_tray()
            for _ in range(ROUNDS):
                open_tray_menu()
                desktop.xdotool("key", "Escape")
                wait_until(lambda: not menus(), STEP_DEADLINE, "the menu to close on Escape")
                time.sleep(0.3)
                if visible():
                    raise Failure("the window came back on Escape")
                if not tray_icons():
                    raise Failure("the tray icon went on Escape")
        checks("the game window hidden, the tray menu closes on Escape and nothing else happens", escape_closes)

        def arrows_and_return_restore():
            for i in range(ROUNDS):
                if visible():
                    hide_to_tray()
                open_tray_menu()
                shot("traykeys-tray-menu-%d.png" % i)
                desktop.xdotool("key", "Down")
                desktop.xdotool("key", "Down")
                desktop.xdotool("key", "Return")
                wait_until(lambda: not menus(), STEP_DEADLINE, "the menu to close on Return")
                wait_until(visible, STEP_DEADLINE, "the window to come back from the menu's second entry")
                wait_until(lambda: not tray_icons(), STEP_DEADLINE, "the tray icon to go")
        checks("the game window hidden, Down, Down and Return in the tray menu restore it", arrows_and_return_restore)

        def tools_menu_takes_keys():
            for _ in range(ROUNDS):
                mark = site.mark()
                desktop.click_at(win, *item("tb_tool"))
                wait_until(menus, STEP_DEADLINE, "the tools menu")
                # A menu that lost the activation to its own grab would be gone by now.
                time.sleep(0.3)
                if not menus():
                    raise Failure("the tools menu closed by itself")
                desktop.xdotool("key", "Down")
                desktop.xdotool("key", "Return")
                wait_until(lambda: not menus(), STEP_DEADLINE, "the menu to close on Return")
                wait_until(lambda: site.requested(GAME, mark), STEP_DEADLINE, "the game page to be reloaded")
                if not visible():
                    raise Failure("the game window went")
        checks("with the game window active, the tools menu takes Down and Return: its refresh reloads",
               tools_menu_takes_keys)
    finally:
        if client:
            client.stop()
    return checks.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return e2e.suite_main("tray_menu_keys", run, parser)


if __name__ == "__main__":
    sys.exit(main())
