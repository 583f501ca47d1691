#!/usr/bin/env python3
"""The game window under a real window manager (Xvfb 1280 x 800, openbox, and
trayer as a 32-pixel panel at the bottom), driven with xdotool:

    gamewin_e2e.py --client PATH [--out DIR]

The game is opened the way a player opens it: the login page's game link on
the launcher, against the demo site.
Maximised it covers the work area but not the panel; restored it sizes from
its bottom-right corner and stops at 850 x 560; its title bar drags it; full
screen covers the panel too, the bar shows at the top centre, slides away and
comes back under the pointer, and its button restores the window; F11 twice
gives back the bounds and the state it left (restored, then maximised); and a
maximised window minimised and restored through the window manager comes back
maximised.
Screenshots go to DIR (gamewin-maximised.png, gamewin-restored.png,
gamewin-fullscreen.png). Exit status 0 when every check passed.
"""
import argparse
import os
import sys

from harness import (Checks, Failure, LOAD_DEADLINE, STEP_DEADLINE, geometry, open_game_through_login,
                     pixel, skin_size, start_client, suite_main, wait_until, within)

SCREEN = (1280, 800)
PANEL = 32          # the trayer strip at the bottom
PAGE_BACKGROUND = (0x0D, 0x16, 0x26)   # the demo site's game page


def run(args, desktop, site):
    out_dir = args.out

    def screenshot(name, read=False):
        return desktop.screenshot(os.path.join(out_dir, name), read)

    check = Checks(on_fail=lambda name: screenshot("gamewin-failed-%d.png" % len(check.failed)))
    windows_of_class = desktop.visible_windows

    def panel_and_page(image):
        """The pixel in the panel's corner and one of the window above it."""
        return (pixel(image, SCREEN[0] - 10, SCREEN[1] - 5)[:3],
                pixel(image, SCREEN[0] - 10, SCREEN[1] - PANEL - 60)[:3])

    def drag(win, start, steps, dx, dy):
        """Presses at `start` and moves the pointer in steps. The window
        manager takes over once the press has gone through the client, so
        each step waits a moment for the window to follow; steps made before
        that are lost, which the checks allow for."""
        desktop.xdotool("mousemove", str(start[0]), str(start[1]))
        desktop.xdotool("mousedown", "1")
        for _ in range(steps):
            last = geometry(desktop, win)
            desktop.xdotool("mousemove_relative", "--", str(dx), str(dy))
            try:
                wait_until(lambda: geometry(desktop, win) != last, 1.0, "the window to follow")
            except Failure:
                pass
        desktop.xdotool("mouseup", "1")

    def page_painted(name):
        panel, page = panel_and_page(screenshot(name, read=True))
        return (panel, page) if page == PAGE_BACKGROUND else None

    def geometry_is(win, want, what):
        wait_until(lambda: geometry(desktop, win) == want, STEP_DEADLINE,
                   "%s at %s (now %s)" % (what, want, geometry(desktop, win)))

    close_w = skin_size("Btn_FrmClose")[0] // 4
    restore_w = skin_size("Btn_Frmrestore")[0] // 4
    min_w = skin_size("Btn_Frmmin")[0] // 4
    drop_w = (skin_size("img_tb_dropdown")[0] + 2) // 4
    bar_w, bar_h = skin_size("img_fullscreen")
    work = (0, 0, SCREEN[0], SCREEN[1] - PANEL)

    def restore_button(width):
        """Client point in the middle of the maximise/restore button."""
        return 1 + width - close_w - restore_w // 2, 12

    def fullscreen_item(width):
        """Client point on the toolbar's full-screen item (icon items are
        22 pixels wide, the tools item 22 plus its drop-down part)."""
        right = width - close_w - restore_w - min_w - 6
        return 1 + right - (16 + 3 + drop_w) - 22 * 2 - 11, 1 + 2 + 12

    client = start_client(desktop, args.client, out_dir, "gamewin-client")
    state = {}
    try:
        def game_link_opens_the_game_window():
            state["win"] = open_game_through_login(desktop, client, site).window
        if not check("the login page's game link opens the game window", game_link_opens_the_game_window):
            return False

        def maximised_covers_the_work_area():
            name = desktop.xdotool("getwindowname", state["win"]).strip()
            if name != "Corvane微端":
                raise Failure("title is %r" % name)
            geometry_is(state["win"], work, "the maximised window")
            # The tab's page (its background) has painted above the panel.
            panel, page = wait_until(lambda: page_painted("gamewin-maximised.png"), LOAD_DEADLINE,
                                     "the page to paint")
            if panel == page:
                raise Failure("the panel's corner shows the window's colour %s" % (page,))
        check("maximised, the game window covers the work area and leaves the panel", maximised_covers_the_work_area)

        def restore_and_size():
            win = state["win"]
            desktop.xdotool("mousemove", "--window", win, *map(str, restore_button(work[2])))
            desktop.xdotool("click", "1")
            # 62 % of 1280 x 800 is 794 x 496 at (243, 152), raised to the 850 x 560 minimum.
            geometry_is(win, (243, 152, 850, 560), "the restored window")
            screenshot("gamewin-restored.png")
            # Larger from the bottom-right corner, then as small as it goes.
            # A press reaches the edge only once the client has taken in its
            # own new size; under load a drag can begin before that and is
            # then not a sizing drag at all, so a drag that did not take is
            # made again from the corner where the window is now.
            def drag_corner(dx, dy):
                g = geometry(desktop, win)
                drag(win, (g[0] + g[2] - 2, g[1] + g[3] - 2), 8, dx, dy)
                return geometry(desktop, win)

            def grown():
                g = drag_corner(12, 6)
                return g if g[:2] == (243, 152) and g[2] > 850 and g[3] > 560 else None
            wait_until(grown, LOAD_DEADLINE, "the window sized larger (now %s)" % (geometry(desktop, win),))

            def at_minimum():
                g = drag_corner(-60, -40)
                return g[:2] == (243, 152) and g[2:] == (850, 560)
            wait_until(at_minimum, LOAD_DEADLINE,
                       "the window at its minimum (243, 152, 850, 560) (now %s)" % (geometry(desktop, win),))
        check("restored, it sizes from its bottom-right corner and stops at 850 x 560", restore_and_size)

        def drag_title_bar():
            win = state["win"]
            before = geometry(desktop, win)
            # Between the icon and the tab strip only the title bar's background is hit.
            drag(win, (before[0] + 32, before[1] + 12), 8, 10, 6)
            # The move starts once the press has reached the client, so it may
            # miss the first steps of the pointer, never more than those.
            wait_until(lambda: before[0] < geometry(desktop, win)[0] <= before[0] + 80 and
                       before[1] < geometry(desktop, win)[1] <= before[1] + 48, STEP_DEADLINE,
                       "the window to follow the pointer (now %s)" % (geometry(desktop, win),))
            if geometry(desktop, win)[2:] != before[2:]:
                raise Failure("the size changed: %s" % (geometry(desktop, win),))
        check("dragging the title bar moves the window", drag_title_bar)

        def full_screen():
            win = state["win"]
            state["before"] = geometry(desktop, win)
            desktop.xdotool("mousemove", "--window", win, *map(str, fullscreen_item(state["before"][2])))
            desktop.xdotool("click", "1")
            geometry_is(win, (0, 0) + SCREEN, "the full-screen window")
            # Resting on the bar keeps it down for the picture.
            desktop.xdotool("mousemove", str(SCREEN[0] // 2), "30")
            bars = wait_until(lambda: windows_of_class("TFFrmFullScreen"), STEP_DEADLINE, "the full-screen bar")
            state["bar"] = bars[0]
            geometry_is(state["bar"], ((SCREEN[0] - bar_w) // 2, 0, bar_w, bar_h), "the bar at the top centre")
            # The game page animates: a moving dot may cover either point for a frame.
            seen = []

            def panel_shows_the_page():
                seen[:] = panel_and_page(screenshot("gamewin-fullscreen.png", read=True))
                return seen[0] == seen[1] == PAGE_BACKGROUND
            if not within(panel_shows_the_page, STEP_DEADLINE):
                raise Failure("the panel's corner shows %s, the window %s" % tuple(seen))
        check("full screen covers the whole screen with the panel, the bar at the top centre", full_screen)

        def bar_slides():
            bar = state["bar"]
            desktop.xdotool("mousemove", "640", "500")
            geometry_is(bar, ((SCREEN[0] - bar_w) // 2, 5 - bar_h - 1, bar_w, bar_h), "the bar slid up")
            # Its last rows stay on screen: the pointer at the top brings it back.
            desktop.xdotool("mousemove", str(SCREEN[0] // 2), "1")
            geometry_is(bar, ((SCREEN[0] - bar_w) // 2, 0, bar_w, bar_h), "the bar back down")
        check("the bar slides away and comes back under the pointer", bar_slides)

        def button_restores():
            left = (SCREEN[0] - bar_w) // 2
            desktop.xdotool("mousemove", str(left + 250), "34")
            desktop.xdotool("click", "1")
            geometry_is(state["win"], state["before"], "the window back where it was")
            wait_until(lambda: not windows_of_class("TFFrmFullScreen"), STEP_DEADLINE, "the bar to hide")
        check("the bar's button leaves full screen and restores the window", button_restores)

        def f11_twice(want, what):
            win = state["win"]
            desktop.xdotool("windowactivate", "--sync", win)
            desktop.xdotool("mousemove", "--window", win, "400", "300")
            geometry_is(win, want, what + " before F11")
            desktop.xdotool("key", "F11")
            geometry_is(win, (0, 0) + SCREEN, what + " in full screen after F11")
            desktop.xdotool("key", "F11")
            geometry_is(win, want, what + " back after the second F11")

        def f11_from_restored():
            f11_twice(state["before"], "the restored window")
        check("F11 enters full screen and a second F11 gives the restored window its bounds back", f11_from_restored)

        def f11_from_maximised():
            win = state["win"]
            desktop.xdotool("mousemove", "--window", win, *map(str, restore_button(state["before"][2])))
            desktop.xdotool("click", "1")
            geometry_is(win, work, "the maximised window")
            f11_twice(work, "the maximised window")
        check("F11 twice from maximised comes back maximised on the work area", f11_from_maximised)

        def minimise_and_restore_keep_maximised():
            win = state["win"]
            desktop.xdotool("windowminimize", "--sync", win)
            wait_until(lambda: desktop.window_state(win) == "Iconic", STEP_DEADLINE, "the window minimised")
            desktop.xdotool("windowactivate", "--sync", win)
            wait_until(lambda: desktop.window_state(win) == "Normal", STEP_DEADLINE, "the window back")
            geometry_is(win, work, "the window back from the taskbar, still maximised")
        check("minimised and restored through the window manager, it stays maximised",
              minimise_and_restore_keep_maximised)
    finally:
        client.stop()
        err = client.stderr_text().strip()
        if err:
            print("client stderr:\n" + err, flush=True)
    return check.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return suite_main("gamewin", run, parser, tools=("scrot",), with_tray=True)


if __name__ == "__main__":
    sys.exit(main())
