#!/usr/bin/env python3
"""The logout question while pages change the tabs (Xvfb 1280 x 800, openbox,
trayer), driven with xdotool:

    gamewin_logout_race_e2e.py --client PATH [--out DIR]

Every page here is one of ours (served for the game page and for its
popups): it asks the site every 150 ms what to do and sends a beacon with its
tag when it goes, so the site's log tells, from outside, which pages are
alive and which went. "close" calls window.close(); "open TAG MS" is kept
until the player's next click into the page, which opens popup TAG MS
milliseconds later (only a window the player opened becomes a tab, and
WebKit lets a click's timer of up to about a second open it). A popup goes
in right after the active tab and becomes the active one.

The game is opened through the login page (tab s1); the player's clicks
open p1 from s1 and p1b from p1, and a second account is handed back from a
second instance (tab s2): tabs s1, p1, p1b, s2. The player clicks into s2's
page and at once on s2's close button; while the logout question is up the
click's popup p2 comes and p1 closes itself; Cancel keeps s2. Then the same
with p2 opening p3 and p1b closing itself; OK closes s2 and nothing else.
Exit status 0 when every check passed.
"""
import argparse
import os
import sys
import threading
import time
import urllib.parse

from harness import (GAME_PAGE, LOAD_DEADLINE, SECOND_SERVER, STEP_DEADLINE, YES_IN_DIALOG, Checks, ExtraInstance,
                     Failure, SiteHandler, add_account_item, geometry, open_game_through_login, skin_size,
                     start_client, suite_main, wait_until)

QUESTION = "^系统提示$"
STRIP_LEFT = 5 + 24 + 6     # the tab strip starts right of the window's icon
TAB_WIDTH = 230
IN_PAGE = (400, 300)        # a client point in the active tab's page
POPUP_DELAY = 700           # ms from the click to its popup: the question is up by then

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>race</title></head>
<body style="margin:0;background:#0d1626;color:#f2e3c0">race
<script>
const q = new URLSearchParams(location.search);
const tag = q.get("tag") || "s" + (q.get("server") || "1");
document.title = "race " + tag;
addEventListener("pagehide", () => navigator.sendBeacon("/e2e/race-bye?" + tag));
let n = 0, pending = null;
addEventListener("pointerdown", e => {
  if (!e.isTrusted || !pending) return;
  const [popup, ms] = pending;
  pending = null;
  setTimeout(() => window.open("/e2e/race-page?tag=" + popup), ms);
});
async function poll() {
  try {
    const r = await fetch("/e2e/race-cmd?tag=" + tag + "&n=" + n++, {cache: "no-store"});
    const cmd = (await r.text()).trim().split(" ");
    if (cmd[0] === "open") pending = [cmd[1], Number(cmd[2] || 0)];
    else if (cmd[0] === "close") window.close();
  } catch (e) {}
  setTimeout(poll, 150);
}
poll();
</script></body></html>
""".encode()


class RaceSite(SiteHandler):
    """Serves PAGE for the game page and the popups, hands each page its
    queued commands, and notes every poll and goodbye by tag."""
    lock = threading.Lock()
    commands = {}     # tag -> [command]
    polls = {}        # tag -> [monotonic time of each poll]
    served = {}       # tag -> monotonic time its page was first asked for
    byes = []         # tags, in the order their beacons came

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        if parts.path == "/game/play.php" or parts.path == "/e2e/race-page":
            SiteHandler.log.append(self.path)
            query = urllib.parse.parse_qs(parts.query)
            tag = query.get("tag", ["s" + query.get("server", ["1"])[0]])[0]
            with RaceSite.lock:
                RaceSite.served.setdefault(tag, time.monotonic())
            return self.reply(PAGE, "text/html; charset=utf-8")
        if parts.path == "/e2e/race-cmd":
            tag = urllib.parse.parse_qs(parts.query).get("tag", [""])[0]
            with RaceSite.lock:
                RaceSite.polls.setdefault(tag, []).append(time.monotonic())
                queue = RaceSite.commands.get(tag, [])
                cmd = queue.pop(0) if queue else ""
            return self.reply(cmd.encode(), "text/plain")
        return super().do_GET()

    def do_POST(self):
        # sendBeacon posts.
        parts = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        if parts.path == "/e2e/race-bye":
            with RaceSite.lock:
                RaceSite.byes.append(parts.query.split("&")[0])
        self.reply(b"", "text/plain")

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass


def command(tag, cmd):
    with RaceSite.lock:
        RaceSite.commands.setdefault(tag, []).append(cmd)


def delivered(tag):
    with RaceSite.lock:
        return not RaceSite.commands.get(tag)


def served_at(tag):
    with RaceSite.lock:
        return RaceSite.served.get(tag)


def polled_since(tag, since):
    with RaceSite.lock:
        return any(t > since for t in RaceSite.polls.get(tag, []))


def byes():
    with RaceSite.lock:
        return list(RaceSite.byes)


def run(args, desktop, site):
    out_dir = args.out
    check = Checks(on_fail=lambda name: desktop.screenshot(
        os.path.join(out_dir, "logout-race-failed-%d.png" % len(check.failed)), False))
    close_w = skin_size("img_tab_close")[0] // 3
    tab_h = skin_size("img_tab_item")[1]

    def close_button(index):
        """Client point on tab `index`'s close button (tabs at full width)."""
        left = STRIP_LEFT + index * TAB_WIDTH
        return 1 + left + TAB_WIDTH - 12 - close_w // 2, tab_h // 2

    def alive(tag, deadline=LOAD_DEADLINE):
        since = time.monotonic()
        wait_until(lambda: polled_since(tag, since), deadline, "page %s to ask the site" % tag)

    def click_open(opener, tag):
        """The player opens popup `tag` from the active tab `opener` by
        clicking into its page (again while the page has not yet taken the
        order or the click came too early)."""
        command(opener, "open %s 0" % tag)
        end = time.monotonic() + LOAD_DEADLINE
        while served_at(tag) is None:
            if time.monotonic() > end:
                raise Failure("timed out waiting for page %s to open %s at a click" % (opener, tag))
            if delivered(opener):
                desktop.click_at(state["win"], *IN_PAGE)
            step = time.monotonic() + 1.0
            while time.monotonic() < step and served_at(tag) is None:
                time.sleep(0.05)
        alive(tag)

    def close_itself(tag):
        command(tag, "close")
        wait_until(lambda: tag in byes(), LOAD_DEADLINE, "page %s to close itself" % tag)

    def ask_to_close(index, opener=None, popup=None):
        """The player asks to close tab `index`. With `popup`, the player
        first clicks into the active tab `opener`'s page, whose click opens
        `popup` POPUP_DELAY ms later: once the question is up."""
        win = state["win"]
        desktop.xdotool("windowactivate", "--sync", win, check=False)
        if popup:
            command(opener, "open %s %d" % (popup, POPUP_DELAY))
            wait_until(lambda: delivered(opener), LOAD_DEADLINE, "page %s to take 'open %s'" % (opener, popup))
            desktop.click_at(win, *IN_PAGE)
        desktop.click_at(win, *close_button(index))
        box = wait_until(lambda: desktop.find("--onlyvisible", "--name", QUESTION), STEP_DEADLINE,
                         "the logout question")[0]
        asked = time.monotonic()
        if popup:
            alive(popup)
            if served_at(popup) < asked:
                raise Failure("popup %s came before the question" % popup)
            if not desktop.find("--onlyvisible", "--name", QUESTION):
                raise Failure("the question went when popup %s came" % popup)
        return box

    def answer(box, key):
        desktop.xdotool("windowactivate", "--sync", box, check=False)
        wait_until(lambda: desktop.xdotool("getactivewindow", check=False).strip() == box, STEP_DEADLINE,
                   "the question to have the focus")
        desktop.xdotool("key", key)
        wait_until(lambda: not desktop.find("--onlyvisible", "--name", QUESTION), STEP_DEADLINE,
                   "the question to close")

    def settled(want_gone, want_alive):
        """After an answer: exactly `want_gone` said goodbye, and every page of
        `want_alive` still asks the site."""
        try:
            wait_until(lambda: set(want_gone) <= set(byes()), LOAD_DEADLINE, "pages %s to go" % sorted(want_gone))
        except Failure as e:
            raise Failure("%s (went: %s)" % (e, byes()))
        time.sleep(1.5)   # a wrong tab's goodbye would have come by now
        gone = byes()
        if sorted(gone) != sorted(want_gone) or len(gone) != len(set(gone)):
            raise Failure("pages that went: %s, expected %s" % (gone, sorted(want_gone)))
        for tag in want_alive:
            alive(tag, STEP_DEADLINE)
        if not desktop.visible_windows("TFFrmBrowser"):
            raise Failure("the game window is gone")

    client = start_client(desktop, args.client, out_dir, "logout-race-client")
    state = {}
    try:
        def four_tabs():
            game = open_game_through_login(desktop, client, site)
            if not site.requested(GAME_PAGE, game.mark):
                raise Failure("the game page was not asked for")
            state["win"] = win = game.window
            alive("s1")
            click_open("s1", "p1")
            click_open("p1", "p1b")
            # A second account, handed back to this window as a fourth tab.
            known = desktop.visible_windows("TFFrmMain") + desktop.visible_windows("TFFrmLogin") + \
                [client.launcher, client.login]
            desktop.click_at(win, *add_account_item(geometry(desktop, win)[2]))
            dialog = wait_until(lambda: desktop.visible_windows("TFFrmAddAccount"), STEP_DEADLINE,
                                "the add-account dialog")[0]
            time.sleep(0.3)  # drawn
            desktop.click_at(dialog, *YES_IN_DIALOG)
            extra = ExtraInstance(desktop, known)
            extra.wait_placed(desktop)
            desktop.click_at(extra.login, *SECOND_SERVER)
            alive("s2")
            if desktop.visible_windows("TFFrmBrowser") != [win]:
                raise Failure("game windows: %s" % desktop.visible_windows("TFFrmBrowser"))
            desktop.screenshot(os.path.join(out_dir, "logout-race-tabs.png"), False)
        if not check("the game, two popups and a second account's game make four tabs", four_tabs):
            return False

        # In both cases the asked tab's place changes under the question, so
        # an answer that went by the place asked about would hit another tab.
        def cancel_keeps_the_asked_tab():
            # Tabs s1, p1, p1b, s2 (s2 active): the player asks about s2 at
            # index 3. Its click's popup p2 goes after the active s2 (s1, p1,
            # p1b, s2, p2) and p1 goes (s1, p1b, s2, p2): s2 is at index 2,
            # index 3 is p2.
            box = ask_to_close(3, "s2", "p2")
            close_itself("p1")
            answer(box, "Escape")
            settled(["p1"], ["s1", "p1b", "s2", "p2"])
        check("Cancel keeps the tab asked about while a popup opens and another tab closes itself",
              cancel_keeps_the_asked_tab)

        def ok_closes_the_asked_tab():
            # Tabs s1, p1b, s2, p2 (p2 active): the player asks about s2 at
            # index 2. p2's click's popup p3 goes after p2 (s1, p1b, s2, p2,
            # p3) and p1b goes (s1, s2, p2, p3): s2 is at index 1, index 2 is
            # p2.
            box = ask_to_close(2, "p2", "p3")
            close_itself("p1b")
            desktop.screenshot(os.path.join(out_dir, "logout-race-question.png"), False)
            answer(box, "Return")
            settled(["p1", "p1b", "s2"], ["s1", "p2", "p3"])
        check("OK closes the tab asked about while a popup opens and another tab closes itself",
              ok_closes_the_asked_tab)
    finally:
        client.stop()
        err = client.stderr_text().strip()
        if err:
            print("client stderr:\n" + err, flush=True)
    return check.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return suite_main("gamewin_logout_race", run, parser, tools=("scrot",),
                      with_tray=True, handler=RaceSite)


if __name__ == "__main__":
    sys.exit(main())
