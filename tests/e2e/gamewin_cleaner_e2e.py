#!/usr/bin/env python3
"""Cleaning the cache and adding an account in the real game window (Xvfb
1280 x 800, openbox, trayer), against the demo site:

    gamewin_cleaner_e2e.py --client PATH [--out DIR]

The game is opened through the login page. In its tab the player goes to the
site's account page and logs in (a cookie the site sets), then opens
"清除缓存" from the toolbar's tools drop-down: the cleaner's dialog shows its
progress over the game window, then the final box. F5 afterwards reloads the
page with the player still logged in, and the site sees the page and its
pictures asked for afresh (not revalidated: the cache really was emptied).
Then the add-account dialog under its toolbar item, and "是" in it: a second
client process comes up through its launcher and login page and hands its
game back to the first game window as a new tab.
Screenshots go to DIR (gamewin-cleaner-progress.png, gamewin-cleaner-box.png,
gamewin-addaccount.png, gamewin-addaccount-tab.png).
Exit status 0 when every check passed.
"""
import argparse
import os
import sys
import threading
import time
import urllib.parse

from harness import (GAME_PAGE, LINKS, LOGIN_OFFSET, LOGIN_SIZE, Checks, Failure, LOAD_DEADLINE,
                     STEP_DEADLINE, SiteHandler, geometry, open_game_through_login, pixel, read_png, skin_size,
                     start_client, suite_main, wait_until, within)

# The tab's page in the game window's client area (below the 32-pixel bar).
PAGE_ORIGIN = (2, 32)
# Link centres in their pages (tests/site/root/game/).
ACCOUNT_LINK = (16 + 41, 40 + 13)      # play.php
LOGIN_LINK = (96 + 60, 48 + 16)        # account.php
PICTURES = ("/game/emblem.png", "/game/state.png")
# Files a player's cache holds besides WebKit's own: enough for the progress
# to show for a moment, and one the cleaner keeps.
EXTRA_FILES = 50000
KEPT = "index.dat"


class GameSiteHandler(SiteHandler):
    """The site, its game pictures cacheable for an hour; every request is
    noted with whether it was a revalidation of a cached copy."""
    requests = []
    lock = threading.Lock()

    def do_GET(self):
        conditional = bool(self.headers.get("If-Modified-Since") or self.headers.get("If-None-Match"))
        with GameSiteHandler.lock:
            GameSiteHandler.requests.append((self.path, conditional))
        super().do_GET()

    def handle(self):
        # The second client hangs up on what it still loads once it has handed
        # its game back.
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def end_headers(self):
        if urllib.parse.urlsplit(self.path).path in PICTURES:
            self.send_header("Cache-Control", "max-age=3600")
        super().end_headers()


def requests_since(mark):
    with GameSiteHandler.lock:
        return GameSiteHandler.requests[mark:]


def mark():
    with GameSiteHandler.lock:
        return len(GameSiteHandler.requests)


def fetched(path_prefix, since, conditional=None):
    """The requests from `since` on whose path starts with `path_prefix`
    (only those with the given revalidation state, unless None)."""
    return [(p, c) for p, c in requests_since(since)
            if p.startswith(path_prefix) and (conditional is None or c == conditional)]


def run(args, desktop, site):
    out_dir = args.out

    def screenshot(name):
        desktop.screenshot(os.path.join(out_dir, name), read=False)

    check = Checks(on_fail=lambda name: screenshot("gamewin-cleaner-failed-%d.png" % len(check.failed)))
    visible = desktop.visible_windows
    cache_folder = os.path.join(desktop.env["XDG_CACHE_HOME"], "corvane")

    close_w = skin_size("Btn_FrmClose")[0] // 4
    restore_w = skin_size("Btn_Frmrestore")[0] // 4
    min_w = skin_size("Btn_Frmmin")[0] // 4
    drop_w = (skin_size("img_tb_dropdown")[0] + 2) // 4

    def toolbar_right(width):
        return 1 + width - close_w - restore_w - min_w - 6

    def tools_dropdown(width):
        """Client point on the tools item's drop-down part (the rightmost item)."""
        return toolbar_right(width) - drop_w // 2 - 1, 1 + 2 + 12

    def add_account_item(width):
        """The add-account item's client rectangle: left of full screen,
        voice and minimise (22 pixels each) and the tools item."""
        right = toolbar_right(width) - (16 + 3 + drop_w) - 22 * 3
        return right - 22, 1 + 2, right, 1 + 2 + 24

    client = start_client(desktop, args.client, out_dir, "gamewin-cleaner-client")
    state = {}
    try:
        def open_game():
            state["win"] = open_game_through_login(desktop, client, site).window
        if not check("the login page's game link opens the game window", open_game):
            return False
        win = state["win"]

        def click_page(point, path, since):
            """Clicks a link of the tab's page until the site is asked for `path`
            (a click before the page is ready is lost)."""
            def clicked():
                wx, wy, _, _ = geometry(desktop, win)
                desktop.xdotool("mousemove", str(wx + PAGE_ORIGIN[0] + point[0]),
                                str(wy + PAGE_ORIGIN[1] + point[1]), "click", "1")
                return within(lambda: fetched(path, since), 2.0)
            wait_until(clicked, LOAD_DEADLINE, "the page's link to " + path)

        def log_in():
            since = mark()
            click_page(ACCOUNT_LINK, "/game/account.php", since)
            wait_until(lambda: fetched("/game/state.png?player=", since), LOAD_DEADLINE, "the account page")
            if fetched("/game/state.png?player=player1", since):
                raise Failure("logged in before logging in: %s" % requests_since(since))
            since = mark()
            click_page(LOGIN_LINK, "/game/login.php?user=player1", since)
            wait_until(lambda: fetched("/game/state.png?player=player1", since), LOAD_DEADLINE,
                       "the account page to say the player is logged in (%s)" % requests_since(since))
        check("in the tab the player logs in on the site (its cookie)", log_in)

        # WebKit writes its disk-cache records a little after a load; a
        # player cleans long after that.
        def records():
            return [os.path.join(d, f) for d, _, files in os.walk(cache_folder) for f in files
                    if os.sep + "Records" + os.sep in os.path.join(d, f)]
        check("WebKit's disk cache lies in the cleaner's folder", within(records, LOAD_DEADLINE), cache_folder)

        def reload_account(what):
            since = mark()
            desktop.xdotool("key", "F5")
            wait_until(lambda: fetched("/game/state.png?player=", since), LOAD_DEADLINE, what)
            return since

        # F5 before cleaning: WebKit revalidates or reuses its copies, which
        # is what the check after cleaning must tell apart.
        since = reload_account("the reload before cleaning")
        check("before cleaning, a reload takes the pictures from the cache (revalidated or not asked for)",
              not fetched("/game/emblem.png", since, conditional=False), str(requests_since(since)))

        # A player's cache has more in it than WebKit's records; one kind of
        # file is kept.
        extra = os.path.join(cache_folder, "old-pages")
        for i in range(EXTRA_FILES):
            sub = os.path.join(extra, "%02d" % (i % 40))
            os.makedirs(sub, exist_ok=True)
            with open(os.path.join(sub, "page%d.htm" % i), "w") as f:
                f.write("x" * 64)
        with open(os.path.join(cache_folder, KEPT), "w") as f:
            f.write("kept")
        cached = [os.path.join(d, f) for d, _, files in os.walk(cache_folder) for f in files]

        def clean_from_the_tools_menu():
            wx, wy, ww, _ = geometry(desktop, win)
            desktop.xdotool("mousemove", str(wx + tools_dropdown(ww)[0]), str(wy + tools_dropdown(ww)[1]),
                            "click", "1")
            menu = wait_until(lambda: visible("CorvanePopupMenu"), STEP_DEADLINE, "the tools menu")[0]
            mx, my, mw, mh = geometry(desktop, menu)
            # Six entries of one height and a separator of 9 in a 1-pixel border.
            entry = (mh - 2 - 9) // 6
            desktop.xdotool("mousemove", str(mx + mw // 2), str(my + 1 + 2 * entry + entry // 2), "click", "1")
            # Looked for without a pause: the progress lasts a moment only.
            end, found = time.monotonic() + STEP_DEADLINE, []
            while not found and time.monotonic() < end:
                found = visible("TFFrmDeleteCache")
            if not found:
                raise Failure("no cleaner's dialog")
            state["dialog"] = found[0]
        check("清除缓存 in the tools drop-down opens the cleaner", clean_from_the_tools_menu)

        def box_windows():
            return desktop.xdotool("search", "--onlyvisible", "--name", "^系统提示$", check=False).split()

        if "dialog" in state:
            # While it works, before the box: the progress.
            dialog = state["dialog"]
            in_progress = not box_windows()
            path = desktop.screenshot(os.path.join(out_dir, "gamewin-cleaner-progress.png"), read=False)
            in_progress = in_progress and not box_windows()
            shot = read_png(path)
            gx, gy, gw, gh = geometry(desktop, win)
            dx, dy, dw, dh = geometry(desktop, dialog)
            check("the progress shows centred on the game window, 343 x 126",
                  (dx, dy, dw, dh) == (gx + (gw - 343) // 2, gy + (gh - 126) // 2, 343, 126), str((dx, dy, dw, dh)))
            check("the dialog showed the progress before the final box", in_progress)
            # Its title band and its face round the label and the bar (which
            # redraw all the time) are painted, not left black.
            black = [p for p in ((10, 10), (170, 20), (5, 60), (320, 30), (200, 110))
                     if pixel(shot, dx + p[0], dy + p[1])[:3] == (0, 0, 0)]
            check("the dialog is painted whole while it works", not black, "black at %s" % black)
            box = within(box_windows, LOAD_DEADLINE * 2)
            check("the final box shows over it", bool(box) and dialog in visible("TFFrmDeleteCache"))
            if box:
                screenshot("gamewin-cleaner-box.png")
                desktop.xdotool("windowactivate", "--sync", box[0], check=False)
                desktop.xdotool("key", "Return")
            check("the dialog closes after the box",
                  within(lambda: not visible("TFFrmDeleteCache"), STEP_DEADLINE) is not None)
            left = [f for f in cached if os.path.lexists(f)]
            check("every cached file is gone but the kept kind",
                  left == [os.path.join(cache_folder, KEPT)], "%d left: %s" % (len(left), left[:5]))

        def reload_after_cleaning():
            since = reload_account("the reload after cleaning")
            wait_until(lambda: fetched("/game/emblem.png", since), LOAD_DEADLINE, "the emblem")
            fresh = fetched("/game/account.php", since, conditional=False) and \
                fetched("/game/emblem.png", since, conditional=False)
            if not fresh or fetched("/game/", since, conditional=True):
                raise Failure("not all asked for afresh: %s" % requests_since(since))
            if not fetched("/game/state.png?player=player1", since):
                raise Failure("the player is no longer logged in: %s" % requests_since(since))
        check("after cleaning, F5 fetches the page and its pictures afresh and the player is still logged in",
              reload_after_cleaning)

        # The add-account dialog under its item, and 是.
        def add_account_dialog():
            wx, wy, ww, _ = geometry(desktop, win)
            left, top, right, bottom = add_account_item(ww)
            desktop.xdotool("mousemove", str(wx + (left + right) // 2), str(wy + (top + bottom) // 2), "click", "1")
            dialog = wait_until(lambda: visible("TFFrmAddAccount"), STEP_DEADLINE, "the add-account dialog")[0]
            want = (wx + right - 284, wy + bottom, 284, 150)
            wait_until(lambda: geometry(desktop, dialog) == want, STEP_DEADLINE,
                       "the dialog at %s (now %s)" % (want, geometry(desktop, dialog)))
            state["addaccount"] = dialog
        check("the add-account dialog hangs under its toolbar item, right edges aligned", add_account_dialog)
        screenshot("gamewin-addaccount.png")

        def yes_hands_a_second_game_back():
            dialog = state["addaccount"]
            dx, dy, _, _ = geometry(desktop, dialog)
            since = site.mark()
            desktop.xdotool("mousemove", str(dx + 108 + 36), str(dy + 112 + 11))
            clicked = time.monotonic()
            desktop.xdotool("click", "1")
            # The second process's own launcher and login page (the first one's
            # are hidden). How long its launcher takes to be on the screen is a
            # figure, not a check.
            launcher = None
            while not launcher and time.monotonic() - clicked < LOAD_DEADLINE:
                launcher = (visible("TFFrmMain") or [None])[0]
            if not launcher:
                raise Failure("no second launcher")
            print("figure: 是 to the second launcher mapped: %.0f ms (load %.1f)"
                  % ((time.monotonic() - clicked) * 1000, os.getloadavg()[0]), flush=True)
            login = wait_until(lambda: visible("TFFrmLogin"), LOAD_DEADLINE, "its login window")[0]
            pid = int(desktop.xdotool("getwindowpid", launcher).strip())
            if pid == client.proc.pid:
                raise Failure("the launcher shown is the first client's")

            def placed():
                lx, ly, _, _ = geometry(desktop, launcher)
                gx, gy, gw, gh = geometry(desktop, login)
                return (gx - lx, gy - ly, gw, gh) == LOGIN_OFFSET + LOGIN_SIZE
            try:
                wait_until(placed, LOAD_DEADLINE, "its login page to lie over its launcher")
            except Failure as e:
                raise Failure("%s (the site was asked for %s)" % (e, site.requests_since(since)))

            def handed_back():
                if launcher in visible("TFFrmMain"):
                    desktop.click_at(login, *LINKS["enter"])
                return within(lambda: launcher not in visible("TFFrmMain"), 2.0)
            wait_until(handed_back, LOAD_DEADLINE, "the second launcher to go")

            def ended():
                try:
                    with open("/proc/%d/stat" % pid) as f:
                        return f.read().rsplit(")", 1)[1].split()[0] == "Z"  # not yet reaped
                except OSError:
                    return True
            wait_until(ended, STEP_DEADLINE, "the second process to end")
            # The first game window loads the handed-over game in a new tab.
            wait_until(lambda: site.requested(GAME_PAGE, since), LOAD_DEADLINE, "the game page in the first window")
            if visible("TFFrmBrowser") != [win]:
                raise Failure("game windows: %s" % visible("TFFrmBrowser"))
        check("是 starts a second client whose login hands its game back to this window", yes_hands_a_second_game_back)
        screenshot("gamewin-addaccount-tab.png")
    except Failure as e:
        check("the suite ran to its end", False, str(e))
    finally:
        running = client.proc.poll() is None
        code = client.stop()
    check("the client ran to the end and ends cleanly on SIGTERM", running and code == 0,
          "exit status %s" % code)
    return check.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return suite_main("gamewin_cleaner", run, parser, tools=("scrot",),
                      handler=GameSiteHandler)


if __name__ == "__main__":
    sys.exit(main())
