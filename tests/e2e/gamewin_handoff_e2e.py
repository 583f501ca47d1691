#!/usr/bin/env python3
"""A game handed to a first instance that does not answer (Xvfb 1280 x 800,
openbox), driven with xdotool:

    gamewin_handoff_e2e.py --client PATH [--out DIR]

The first instance opens the game through its login page; "登陆其他账号" and
"是" start a second instance for another account, which runs no web process
but its launcher pages' (it makes no game page ready ahead: its game goes to
the first instance), while the first makes one ready for that game. The first instance is then
stopped (SIGSTOP) and the second one's game link clicked: the second instance
waits for the hand-off's time limit and opens the game in a game window of
its own (read from the X server and the site's log). Once the first instance
runs again it does not open the game a second time (its tab strip on the
screen is as it was). Exit status 0 when every
check passed.
"""
import argparse
import os
import signal
import sys
import time

from harness import (LOAD_DEADLINE, SECOND_SERVER, STEP_DEADLINE, YES_IN_DIALOG, Checks, ExtraInstance, Failure,
                     add_account_item, geometry, open_game_through_login, pixel, start_client,
                     suite_main, wait_until, web_processes)

HANDOFF_LIMIT = 3.0          # the sender's wait (kHandOffTimeoutMs)
WARM_VIEW_AFTER = 1.5        # a game view is made ready this long after pages load (kWarmViewAfterPageMs)
SECOND_GAME_PAGE = "/game/play.php?server=2"


def run(args, desktop, site):
    check = Checks(on_fail=lambda name: desktop.screenshot(
        os.path.join(args.out, "handoff-failed-%d.png" % len(check.failed)), False))
    first = start_client(desktop, args.client, args.out, "handoff-first")
    state = {}
    try:
        def first_opens_the_game():
            state["game"] = open_game_through_login(desktop, first, site).window
        if not check("the first instance opens the game", first_opens_the_game):
            return False

        def second_instance_starts():
            game = state["game"]
            known = desktop.visible_windows("TFFrmMain") + desktop.visible_windows("TFFrmLogin") + \
                [first.launcher, first.login]
            _, _, width, _ = geometry(desktop, game)
            desktop.click_at(game, *add_account_item(width))
            dialog = wait_until(lambda: desktop.visible_windows("TFFrmAddAccount"), STEP_DEADLINE,
                                "the add-account dialog")[0]
            time.sleep(0.3)  # drawn
            desktop.click_at(dialog, *YES_IN_DIALOG)
            state["extra"] = ExtraInstance(desktop, known)
        if not check("登陆其他账号 and 是 start a second instance", second_instance_starts):
            return False

        def extra_makes_no_game_view_ahead():
            extra = state["extra"]
            extra.wait_placed(desktop)
            time.sleep(WARM_VIEW_AFTER + 1.5)
            count = len(web_processes(extra.pid))
            if count != 1:
                raise Failure("the second instance runs %d web processes, not only its launcher pages' one" % count)
        check("the second instance, whose game goes to the first, makes no game page ready ahead",
              extra_makes_no_game_view_ahead)

        def first_makes_a_game_view_ready():
            # Its game tab's process and the one made ready for the game to come.
            wait_until(lambda: len(web_processes(first.proc.pid)) == 2, STEP_DEADLINE,
                       "the first instance's game page made ready (2 web processes)")
        check("the first instance makes a game page ready for the game the second will hand it",
              first_makes_a_game_view_ready)

        def strip_of(win):
            """The first instance's tab strip as the screen shows it (a second
            tab would be drawn there), with the window in front."""
            desktop.xdotool("windowactivate", "--sync", win)
            desktop.xdotool("mousemove", "640", "500")
            time.sleep(1.0)  # drawn
            x, y, _, _ = geometry(desktop, win)
            image = desktop.screenshot(os.path.join(args.out, "handoff-strip.png"))
            return [pixel(image, x + sx, y + sy) for sx in range(40, 900, 3) for sy in range(4, 28, 3)]

        def stopped_first_leaves_the_game_here():
            extra = state["extra"]
            extra.wait_placed(desktop)
            state["strip"] = strip_of(state["game"])
            desktop.xdotool("windowactivate", "--sync", extra.launcher)
            before = set(desktop.visible_windows("TFFrmBrowser"))
            os.kill(first.proc.pid, signal.SIGSTOP)
            state["stopped"] = True
            mark = site.mark()
            clicked = time.monotonic()
            # A server the first instance has not loaded: its page is not in the shared cache.
            desktop.click_at(extra.login, *SECOND_SERVER)
            mine = wait_until(lambda: [w for w in desktop.visible_windows("TFFrmBrowser") if w not in before],
                              HANDOFF_LIMIT + LOAD_DEADLINE, "the second instance's game window")[0]
            waited = time.monotonic() - clicked
            pid = int(desktop.xdotool("getwindowpid", mine).strip())
            if pid != extra.pid:
                raise Failure("the new game window belongs to process %d, not %d" % (pid, extra.pid))
            # It waited for the first instance before giving up on it.
            if waited < HANDOFF_LIMIT - 0.2:
                raise Failure("the game window came after %.1f s, before the hand-off's limit" % waited)
            wait_until(lambda: site.requested(SECOND_GAME_PAGE, mark), LOAD_DEADLINE,
                       "the game page to be requested")
            print("hand-off to a stopped instance: its own game window after %.1f s" % waited, flush=True)
        check("with the first instance stopped, the second opens the game itself after the hand-off's limit",
              stopped_first_leaves_the_game_here)

        def woken_first_does_not_open_it_again():
            os.kill(first.proc.pid, signal.SIGCONT)
            state["stopped"] = False
            time.sleep(3.0)  # the first instance handles what waited for it
            if strip_of(state["game"]) != state["strip"]:
                raise Failure("the first instance's tab strip changed (see handoff-strip.png)")
        check("the first instance, running again, does not open the game a second time",
              woken_first_does_not_open_it_again)
    finally:
        if state.get("stopped"):
            os.kill(first.proc.pid, signal.SIGCONT)
        if "extra" in state:
            state["extra"].stop()
        first.stop()
    return check.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return suite_main("gamewin_handoff", run, parser, with_tray=False)


if __name__ == "__main__":
    sys.exit(main())
