#!/usr/bin/env python3
"""The game window's commands in the real game window, the game opened through
the login page as a player does, on a desktop with openbox, trayer (an XEmbed
tray) and a PulseAudio null sink:

    gamewin_commands_e2e.py --client PATH --watcher PATH [--out DIR]

- the chat field of the game page takes keys; F5 with the focus in it reloads
  the page once, and typing there still works afterwards;
- the voice item mutes and unmutes the page's music, heard on the sink (the
  game's stream recorded from the monitor), while another program's stream
  plays on;
- the minimise-to-tray item and F10 hide the window with the tray icon shown
  only then; the game is silent while hidden; a left click on the icon
  restores the window (and its sound), a right click pops the menu at the
  pointer, whose "隐藏/恢复" entry restores it;
- the tools item drops the same menu down from its bottom-left corner, its
  "刷新" reloads the page and its "检查更新" asks the site's version service
  and shows the box;
- with a StatusNotifier host on the session bus (the watcher stand-in), the
  hidden window's icon is an item there with the tip, whose context menu and
  activation work.

Screenshots in DIR: gamecmd-*.png. Exit status 0 when every check passed.
"""
import argparse
import os
import sys
import urllib.parse

import harness as e2e
from harness import Failure, LOAD_DEADLINE, STEP_DEADLINE, geometry, wait_until, within

GAME = "/game/play.php?server=1"
# What the game page tells the site (tests/site/root/game/play.php).
CHAT = "/game/chat?server=1&"
TIP = "点击打开Corvane微端"
OTHER = "corvane-e2e-other-program"
# The menu's entries, top to bottom (platform/menu.cpp: a 1-pixel border,
# entries at least 20 pixels high, a 9-pixel separator).
MENU = ["refresh", "hide", "cache", "-", "update", "version", "exit"]
MENU_BORDER, SEPARATOR = 1, 9
VERSION_REQUEST = "/client/qtbx/version.php?game=qtbx&version=1.00"


class Handler(e2e.SiteHandler):
    """The demo site with its version service, which names this client's own
    version as the newest."""

    def do_GET(self):
        if urllib.parse.urlsplit(self.path).path == "/client/qtbx/version.php":
            e2e.SiteHandler.log.append(self.path)
            body = b"version=1.00\r\nurl=http://127.0.0.1:9/download/"
            self.send_response(200)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()


def run(args, desktop, site):
    out = args.out

    def shot(name):
        return desktop.screenshot(os.path.join(out, name))

    checks = e2e.Checks(on_fail=lambda name: shot("gamecmd-failed-%d.png" % len(checks.failed)))
    close_w = e2e.skin_size("Btn_FrmClose")[0] // 4
    restore_w = e2e.skin_size("Btn_Frmrestore")[0] // 4
    min_w = e2e.skin_size("Btn_Frmmin")[0] // 4
    drop_w = (e2e.skin_size("img_tb_dropdown")[0] + 2) // 4
    tool_w = 16 + 3 + drop_w

    sink = e2e.NullSink(desktop.env)
    sink.start()

    def game_streams():
        return [st[0] for st in sink.streams() if st[1] != OTHER]

    def other_streams():
        return [st[0] for st in sink.streams() if st[1] == OTHER]

    other = client = None
    try:
        other = sink.play_tone(os.path.join(desktop.home, "other.wav"), OTHER)
        wait_until(lambda: other_streams(), STEP_DEADLINE, "the other program's stream")
        client = e2e.start_client(desktop, args.client, out, name="gamecmd-client")
        game = e2e.open_game_through_login(desktop, client, site)
        win = game.window

        def size():
            return geometry(desktop, win)[2:]

        def item(name):
            """Client point on a toolbar item (icon items are 22 pixels wide,
            the tools item 16 + 3 plus its drop-down part, right-aligned
            before the caption buttons)."""
            right = 1 + size()[0] - close_w - restore_w - min_w - 6
            x = {"tb_tool": right - tool_w + 9, "tb_minimize": right - tool_w - 11,
                 "tb_voice": right - tool_w - 33}[name]
            return x, 1 + 2 + 12

        def page_point(left, width):
            """Client point of a control of the game page placed `left` pixels
            from the page's left edge and 16 above its bottom, 28 high."""
            return 2 + left + width // 2, size()[1] - 2 - 16 - 14

        def visible():
            return win in desktop.visible_windows("TFFrmBrowser")

        def menus():
            return desktop.visible_windows("CorvanePopupMenu")

        def menu_entry(menu, entry):
            """Screen point of a menu entry, from the menu's height."""
            x, y, w, h = geometry(desktop, menu)
            texts = len([e for e in MENU if e != "-"])
            entry_h = (h - 2 * MENU_BORDER - SEPARATOR) // texts
            top = y + MENU_BORDER
            for e in MENU:
                height = SEPARATOR if e == "-" else entry_h
                if e == entry:
                    return x + w // 2, top + height // 2
                top += height
            raise Failure("no menu entry " + entry)

        def choose(menu, entry):
            desktop.xdotool("mousemove", *map(str, menu_entry(menu, entry)))
            desktop.xdotool("click", "1")
            wait_until(lambda: not menus(), STEP_DEADLINE, "the menu to close")

        def game_heard():
            """Whether the game's streams are heard; raises with their levels."""
            with sink.listen(game_streams) as game:
                ok, loudest = game.heard(deadline=STEP_DEADLINE)
            if not ok:
                raise Failure("the game is not heard: loudest %r" % (loudest,))

        def game_silent():
            with sink.listen(game_streams) as game:
                ok, last = game.silent(deadline=STEP_DEADLINE)
            if not ok:
                raise Failure("the game is heard: %r" % (last,))

        # ------------------------------------------------ keys in the page
        def focus_chat():
            """Clicks into the page's chat line until the page says it has the
            focus (a click before the page is ready is lost)."""
            def focused():
                # First away from it (the page's background), so that the
                # click on it is a focus change the page reports.
                desktop.click_at(win, *page_point(600, 0))
                mark = site.mark()
                desktop.click_at(win, *page_point(16, 240))
                return within(lambda: site.requested(CHAT + "focus", mark), 2.0)
            wait_until(focused, LOAD_DEADLINE, "the chat line to take the focus")

        def chat_lines(mark):
            return [p[len(CHAT + "msg="):] for p in site.requests_since(mark) if p.startswith(CHAT + "msg=")]

        def chat_takes_keys():
            focus_chat()
            mark = site.mark()
            desktop.xdotool("type", "--delay", "60", "hello")
            desktop.xdotool("key", "Return")
            wait_until(lambda: chat_lines(mark), STEP_DEADLINE, "the chat line to be sent")
            if chat_lines(mark) != ["hello"]:
                raise Failure("the page sent %r" % chat_lines(mark))
        checks("keys typed in the game page's text field reach it", chat_takes_keys)

        def f5_reloads():
            focus_chat()
            desktop.xdotool("type", "--delay", "60", "ab")
            mark = site.mark()
            desktop.xdotool("key", "F5")
            wait_until(lambda: site.requested(GAME, mark), LOAD_DEADLINE, "the game page to be requested again")
            # The new page's field takes keys as before.
            focus_chat()
            desktop.xdotool("type", "--delay", "60", "after")
            desktop.xdotool("key", "Return")
            wait_until(lambda: chat_lines(mark), STEP_DEADLINE, "the chat line to be sent")
            reloads = [p for p in site.requests_since(mark) if p == GAME]
            if len(reloads) != 1 or chat_lines(mark) != ["after"]:
                raise Failure("requests after F5: %r" % site.requests_since(mark))
        checks("F5 with the focus in the page's text field reloads the page once, and typing there still works",
               f5_reloads)

        # ------------------------------------------------ the voice item
        def music_plays():
            mark = site.mark()
            desktop.click_at(win, *page_point(272, 80))
            wait_until(lambda: site.requested(CHAT + "music=", mark), STEP_DEADLINE, "the music to start")
            if not site.requested(CHAT + "music=on", mark):
                raise Failure("the page says %r" % site.requests_since(mark))
            wait_until(game_streams, LOAD_DEADLINE, "the game's stream")
            game_heard()
        checks("the game page's music is heard", music_plays)

        def voice_mutes():
            desktop.click_at(win, *item("tb_voice"))
            game_silent()
            with sink.listen(other_streams) as others:
                ok, loudest = others.heard(deadline=STEP_DEADLINE)
            if not ok:
                raise Failure("the other program's stream is silent too: %r" % (loudest,))
            shot("gamecmd-muted.png")
        checks("the voice item mutes the game, not the other program", voice_mutes)

        def voice_unmutes():
            desktop.click_at(win, *item("tb_voice"))
            game_heard()
        checks("the voice item again brings the game's sound back", voice_unmutes)

        # ------------------------------------------------ the tray
        def tray_icons():
            """Our icons in the tray: the embedded status icon is a window of
            ours named after its tip."""
            return desktop.find("--onlyvisible", "--name", "^%s$" % TIP)

        def icon_point():
            icon = wait_until(tray_icons, STEP_DEADLINE, "the tray icon with the tip %s" % TIP)[0]
            x, y, w, h = geometry(desktop, icon)
            return x + w // 2, y + h // 2

        checks("no tray icon while the window is shown", not tray_icons(), "icons %r" % (tray_icons(),))

        def minimise_hides():
            desktop.click_at(win, *item("tb_minimize"))
            wait_until(lambda: not visible(), STEP_DEADLINE, "the window to hide")
            icon_point()
            shot("gamecmd-tray-icon.png")
            game_silent()
        checks("the minimise-to-tray item hides the window, shows the tray icon and silences the game",
               minimise_hides)

        def left_click_restores():
            desktop.xdotool("mousemove", *map(str, icon_point()))
            desktop.xdotool("click", "1")
            wait_until(visible, STEP_DEADLINE, "the window to come back")
            wait_until(lambda: not tray_icons(), STEP_DEADLINE, "the tray icon to go")
            game_heard()
        checks("a left click on the tray icon restores the window, removes the icon and the sound is back",
               left_click_restores)

        def f10_hides_and_menu_restores():
            focus_chat()
            desktop.xdotool("key", "F10")
            wait_until(lambda: not visible(), STEP_DEADLINE, "the window to hide on F10")
            point = icon_point()
            desktop.xdotool("mousemove", *map(str, point))
            desktop.xdotool("click", "3")
            menu = wait_until(menus, STEP_DEADLINE, "the tray menu")[0]
            x, y, w, h = geometry(desktop, menu)
            # At the pointer: below and right of it, or flipped where the screen ends.
            if x not in (point[0], point[0] - w) or y not in (point[1], point[1] - h):
                raise Failure("menu at %s, pointer at %s" % ((x, y, w, h), point))
            if (h - 2 * MENU_BORDER - SEPARATOR) % 6 or h < 2 * MENU_BORDER + SEPARATOR + 6 * 20:
                raise Failure("the menu's height %d is not six entries and a separator" % h)
            shot("gamecmd-tray-menu.png")
            choose(menu, "hide")
            wait_until(visible, STEP_DEADLINE, "the window to come back")
            wait_until(lambda: not tray_icons(), STEP_DEADLINE, "the tray icon to go")
        checks("F10 hides the window; a right click on the icon pops the menu at the pointer, "
               "whose hide/restore entry restores it", f10_hides_and_menu_restores)

        # ------------------------------------------------ the tools drop-down
        def open_tools():
            desktop.click_at(win, *item("tb_tool"))
            return wait_until(menus, STEP_DEADLINE, "the tools menu")[0]

        def tools_menu():
            menu = open_tools()
            wx, wy, ww, _ = geometry(desktop, win)
            right = 1 + ww - close_w - restore_w - min_w - 6
            x, y, w, _ = geometry(desktop, menu)
            # Below the item from its left edge, or ending there where the
            # screen ends on the right (as menus do).
            left, bottom = wx + right - tool_w, wy + 1 + 2 + 24
            if min(abs(x - left), abs(x + w - left)) > 2 or abs(y - bottom) > 2:
                raise Failure("menu at %s, the item's bottom-left at about %s" % ((x, y, w), (left, bottom)))
            shot("gamecmd-tools-menu.png")
            mark = site.mark()
            choose(menu, "refresh")
            wait_until(lambda: site.requested(GAME, mark), LOAD_DEADLINE, "the game page to be requested again")
        checks("the tools item drops the menu down from its bottom-left corner; its refresh entry reloads",
               tools_menu)

        def check_for_updates():
            menu = open_tools()
            mark = site.mark()
            choose(menu, "update")
            wait_until(lambda: site.requested(VERSION_REQUEST, mark), STEP_DEADLINE, "the version request")
            box = wait_until(lambda: desktop.find("--onlyvisible", "--name", "^系统提示$"), STEP_DEADLINE,
                             "the box")[0]
            shot("gamecmd-version-box.png")
            desktop.xdotool("windowactivate", "--sync", box, check=False)
            desktop.xdotool("key", "Return")
            wait_until(lambda: not desktop.find("--onlyvisible", "--name", "^系统提示$"), STEP_DEADLINE,
                       "the box to close")
        checks("the menu's check for updates asks the version service and shows the box", check_for_updates)

        # ------------------------------------------------ a StatusNotifier host
        # Where a panel hosts StatusNotifierItems the icon is one of those (the
        # watcher stand-in plays the panel); an icon stays with the tray it
        # first went to, so this is another client from its start.
        client.stop()
        watcher = e2e.Probe(args.watcher, desktop.env, os.path.join(out, "gamecmd-watcher.txt"))
        try:
            watcher.wait("watching")
            # A cache of its own: the way in asks the site for the game page.
            env = dict(desktop.env, XDG_CACHE_HOME=os.path.join(desktop.home, "cache-sni"))
            client = e2e.start_client(desktop, args.client, out, name="gamecmd-client-sni", env=env)
            win = e2e.open_game_through_login(desktop, client, site).window

            def sni_icon():
                mark = watcher.mark()
                desktop.click_at(win, *item("tb_minimize"))
                wait_until(lambda: not visible(), STEP_DEADLINE, "the window to hide")
                if watcher.seen(r"registered (/\S+)", mark) is None:
                    raise Failure("no item registered with the watcher")
                tip = watcher.ask("get ToolTip", r"(prop|error) (.*)").group(2)
                if TIP not in tip:
                    raise Failure("the item's tooltip is %s" % tip)
                if tray_icons():
                    raise Failure("an XEmbed icon shows as well")
                watcher.ask("call ContextMenu", r"called|error .*")
                wait_until(menus, STEP_DEADLINE, "the menu")
                shot("gamecmd-sni-menu.png")
                # No window of ours has the keyboard: a click elsewhere closes it.
                desktop.xdotool("mousemove", "100", "100")
                desktop.xdotool("click", "1")
                wait_until(lambda: not menus(), STEP_DEADLINE, "the menu to close")
                mark = watcher.mark()
                watcher.ask("call Activate", r"called|error .*")
                wait_until(visible, STEP_DEADLINE, "the window to come back")
                if watcher.seen(r"vanished .*", mark) is None:
                    raise Failure("the item stays on the bus after restoring")
            checks("with a StatusNotifier host the hidden window's icon is an item with the tip; the panel's "
                   "context menu pops the menu, its activation restores the window and the item goes",
                   sni_icon)
        finally:
            watcher.finish()
    finally:
        if client:
            code = client.stop()
            err = client.stderr_text().strip()
            if err and not checks.ok:
                print("client stderr (status %s):\n%s" % (code, err[-3000:]), flush=True)
        if other and other.poll() is None:
            other.terminate()
            other.wait()
        sink.stop()
    return checks.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--watcher", required=True, help="the StatusNotifierWatcher stand-in (sni_watcher.cpp)")
    return e2e.suite_main("gamewin_commands", run, parser, handler=Handler,
                          session_bus=True, tools=("scrot", "pulseaudio", "pactl", "parec", "paplay"))


if __name__ == "__main__":
    sys.exit(main())
