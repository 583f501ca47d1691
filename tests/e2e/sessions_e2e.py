#!/usr/bin/env python3
"""Accounts in the real client, on a site that logs in by cookie (an HttpOnly
"player" cookie, kept for a day):

    sessions_e2e.py --client PATH [--out DIR]

- logins are kept: the login page logs in as A, the game opens; the client
  quits and starts again: the login page is still A (its requests carry the
  cookie); the cookie file is under the data folder, none under the cache;
- each game tab plays as the account that opened it: A in the first tab; the
  add-account dialog's 是 starts a second client whose login page logs in as
  B and hands its game back: the tabs' pages (their requests every half
  second, and their reloads, F5 included) carry A and B; the first login
  page, resting behind the game window, asks the site nothing meanwhile
  (so it cannot log in as C): still A and B;
- with 否 the second client keeps its own window: the two windows stay A and D.

What an account is, is read from the site's log: which cookie each request
carried. Exit status 0 when every check passed.
"""
import argparse
import glob
import os
import signal
import sys
import threading
import time
import urllib.parse

import harness as e2e
from harness import LINKS, LOAD_DEADLINE, STEP_DEADLINE, Failure, geometry, skin_size, wait_until, within

# The login page: the game link at the demo page's place; its address names
# the account the page is logged in as (app://LoadGame:<user>|.../play.php?server=<user>).
LOGIN_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>登录</title>
<style>html, body { margin: 0; width: 595px; height: 370px; overflow: hidden; background: rgb(22, 31, 48); }
a { position: absolute; left: 166px; top: 160px; width: 120px; height: 32px; background: #e9c46a; }</style>
</head><body><a id="enter">进入游戏</a><script>
  // Which login page: the first client's, or one started for another account.
  const who = /bCookie=No/i.test(location.search) ? "extra" : "first";
  function poll() {
    fetch("/acct/poll?who=" + who, {cache: "no-store"}).then(function (r) { return r.text(); }).then(function (user) {
      const a = document.getElementById("enter");
      if (user) a.setAttribute("href", "app://LoadGame:" + user + "|" + location.origin + "/game/play.php?server=" + user);
      else a.removeAttribute("href");
    }).catch(function () {});
  }
  poll();
  setInterval(poll, 300);
</script></body></html>"""

GAME_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>game</title></head><body style="background: #123">
<script>
  const server = new URLSearchParams(location.search).get("server");
  setInterval(function () {
    fetch("/game/ping?server=" + server, {cache: "no-store"}).then(function (r) { return r.text(); })
      .then(function (t) { if (t === "reload") location.reload(); }).catch(function () {});
  }, 500);
</script></body></html>"""


class AccountSite(e2e.SiteHandler):
    """Logs who asked for what as (time, kind, server or login page, player)."""
    seen = []
    logins = {}     # login page ("first", "extra") -> the user it logs in as at its next poll
    reloads = set()  # servers whose game page is to reload itself
    lock = threading.Lock()

    def player(self):
        for part in (self.headers.get("Cookie") or "").split(";"):
            name, _, value = part.strip().partition("=")
            if name == "player":
                return value
        return ""

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(parts.query))
        e2e.SiteHandler.log.append(self.path)
        if parts.path in ("/qtbx/dlqn/index.php", "/qtbx/dlqn/login.php"):
            return self.reply(LOGIN_PAGE, "text/html; charset=utf-8")
        if parts.path == "/acct/poll":
            who, user, cookie = q.get("who", ""), self.player(), []
            with AccountSite.lock:
                AccountSite.seen.append((time.monotonic(), "login", who, user))
                login = AccountSite.logins.pop(who, None)
            if login:
                user = login
                cookie = ["player=%s; Max-Age=86400; Path=/; HttpOnly" % login]
            return self.reply(user, "text/plain", cookie)
        if parts.path in ("/game/play.php", "/game/ping"):
            server = q.get("server", "")
            kind = "page" if parts.path == "/game/play.php" else "ping"
            with AccountSite.lock:
                AccountSite.seen.append((time.monotonic(), kind, server, self.player()))
                reload = kind == "ping" and server in AccountSite.reloads
                if reload:
                    AccountSite.reloads.discard(server)
            if kind == "page":
                return self.reply(GAME_PAGE, "text/html; charset=utf-8")
            return self.reply("reload" if reload else "", "text/plain")
        return super().do_GET()

    def reply(self, text, kind, cookies=()):
        body = text.encode()
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Cache-Control", "no-store")
        for c in cookies:
            self.send_header("Set-Cookie", c)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except BrokenPipeError:
            pass  # a client that quit in the middle


def log_in(page, user):
    """The login page `page` ("first" or "extra") logs in as `user` at its next poll."""
    with AccountSite.lock:
        AccountSite.logins[page] = user


def seen(kind, key, since):
    with AccountSite.lock:
        return [s[3] for s in AccountSite.seen if s[0] >= since and s[1] == kind and s[2] == key]


def players(kind, key, since, count=3, deadline=LOAD_DEADLINE):
    """The players of the first `count` requests of that kind from `since` on."""
    wait_until(lambda: len(seen(kind, key, since)) >= count, deadline,
               "%d %s requests of %s" % (count, kind, key))
    return seen(kind, key, since)[:count]


def expect_players(kind, key, since, want, count=3):
    got = players(kind, key, since, count)
    if set(got) != {want}:
        raise Failure("%s requests of %s carried %s, not only %s" % (kind, key, got, want))


def run(args, desktop, site):
    out = args.out
    checks = e2e.Checks(on_fail=lambda name: desktop.screenshot(
        os.path.join(out, "sessions-failed-%d.png" % len(checks.failed)), read=False))
    visible = desktop.visible_windows
    close_w = skin_size("Btn_FrmClose")[0] // 4
    restore_w = skin_size("Btn_Frmrestore")[0] // 4
    min_w = skin_size("Btn_Frmmin")[0] // 4
    drop_w = (skin_size("img_tb_dropdown")[0] + 2) // 4
    clients, others = [], []

    def start(name):
        client = e2e.start_client(desktop, args.client, out, name=name)
        clients.append(client)
        return client

    def logged_in_as(page, user, since):
        wait_until(lambda: user in seen("login", page, since), LOAD_DEADLINE,
                   "the %s login page to be logged in as %s" % (page, user))

    try:
        # ------------------------------------------------ logins are kept
        since = time.monotonic()
        log_in("first", "A")
        first = start("sessions-first")
        logged_in_as("first", "A", since)

        def kept_over_a_restart():
            first.stop()
            again = time.monotonic()
            start("sessions-again")
            expect_players("login", "first", again, "A")
            data = os.path.join(desktop.env["XDG_DATA_HOME"], "corvane")
            cache = os.path.join(desktop.env["XDG_CACHE_HOME"], "corvane")
            kept = glob.glob(os.path.join(data, "**", "cookies*"), recursive=True)
            cached = glob.glob(os.path.join(cache, "**", "cookies*"), recursive=True)
            if not kept or cached:
                raise Failure("cookie files under the data folder %s, under the cache %s" % (kept, cached))
            mode = os.stat(os.path.dirname(kept[0])).st_mode & 0o777
            if mode != 0o700:
                raise Failure("the folder of the logins has mode %o" % mode)
        checks("a login the site keeps for a day is there after a restart", kept_over_a_restart)
        first = clients[-1]
        # A as well when the login was lost: the tabs' checks stand on their own.
        since = time.monotonic()
        log_in("first", "A")
        logged_in_as("first", "A", since)

        # ------------------------------------------------ a session per game tab
        since = time.monotonic()
        first.wait_placed(desktop)

        def game_window():
            desktop.click_at(first.login, *LINKS["enter"])
            return within(lambda: visible("TFFrmBrowser"), 2.0)
        win = wait_until(game_window, LOAD_DEADLINE, "the game window")[0]
        checks("the first tab plays as A", lambda: expect_players("page", "A", since, "A", 1))

        def add_account(answer):
            """The toolbar's add-account item, then 是 or 否; the new client's
            launcher and login window."""
            wx, wy, ww, _ = geometry(desktop, win)
            right = 1 + ww - close_w - restore_w - min_w - 6 - (16 + 3 + drop_w) - 22 * 3
            desktop.xdotool("mousemove", str(wx + right - 11), str(wy + 1 + 2 + 12), "click", "1")
            dialog = wait_until(lambda: visible("TFFrmAddAccount"), STEP_DEADLINE, "the add-account dialog")[0]
            dx, dy, _, _ = geometry(desktop, dialog)
            x = {"是": 108, "否": 196}[answer] + 36
            known = set(visible("TFFrmMain"))
            desktop.xdotool("mousemove", str(dx + x), str(dy + 112 + 11), "click", "1")
            launcher = wait_until(lambda: [w for w in visible("TFFrmMain") if w not in known], LOAD_DEADLINE,
                                  "the new client's launcher")[0]
            login = wait_until(lambda: visible("TFFrmLogin"), LOAD_DEADLINE, "its login window")[0]
            return launcher, login

        def open_from(launcher, login):
            def opened():
                if launcher in visible("TFFrmMain"):
                    desktop.click_at(login, *LINKS["enter"])
                return within(lambda: launcher not in visible("TFFrmMain"), 2.0)
            wait_until(opened, LOAD_DEADLINE, "the new client's game to open")

        def yes_hands_b_back():
            since = time.monotonic()
            log_in("extra", "B")
            launcher, login = add_account("是")
            logged_in_as("extra", "B", since)
            open_from(launcher, login)
            expect_players("page", "B", since, "B", 1)
            if visible("TFFrmBrowser") != [win]:
                raise Failure("game windows: %s" % visible("TFFrmBrowser"))
        checks("是: the second client logs in as B and hands its game back as a tab of the first window",
               yes_hands_b_back)

        def tabs_stay(why):
            now = time.monotonic()
            expect_players("ping", "A", now, "A")
            expect_players("ping", "B", now, "B")
            print("%s: tab A pings as %s, tab B as %s" % (why, seen("ping", "A", now)[:3], seen("ping", "B", now)[:3]),
                  flush=True)
        checks("each tab plays as its own account", lambda: tabs_stay("after the hand-off"))

        def reloads():
            # F5 in the active tab (B's), and the page of A's tab reloading itself.
            now = time.monotonic()
            desktop.click_at(win, 400, 300)
            desktop.xdotool("key", "F5")
            with AccountSite.lock:
                AccountSite.reloads.add("A")
            expect_players("page", "B", now, "B", 1)
            expect_players("page", "A", now, "A", 1)
            tabs_stay("after the reloads")
        checks("after reloads (F5 included) each tab still plays as its own account", reloads)

        def login_page_rests():
            # Behind the game window the login page rests: it asks the site
            # nothing, so no login can happen there meanwhile, and neither
            # tab changes, before or after F5.
            now = time.monotonic()
            log_in("first", "C")
            time.sleep(2.0)  # several of its polls, were it running
            polled = seen("login", "first", now)
            if polled:
                raise Failure("the login page behind the game window polled the site as %s" % polled)
            tabs_stay("while the login page rests")
            now = time.monotonic()
            desktop.click_at(win, 400, 300)
            desktop.xdotool("key", "F5")
            expect_players("page", "B", now, "B", 1)
            with AccountSite.lock:
                AccountSite.logins.pop("first", None)
        checks("the login page rests behind the game window; neither tab changes, before or after F5",
               login_page_rests)

        # ------------------------------------------------ 否: a window of its own
        def no_keeps_two_windows():
            since = time.monotonic()
            log_in("extra", "D")
            launcher, login = add_account("否")
            logged_in_as("extra", "D", since)
            others.append(int(desktop.xdotool("getwindowpid", launcher).strip()))
            open_from(launcher, login)
            wait_until(lambda: len(visible("TFFrmBrowser")) == 2, LOAD_DEADLINE, "a second game window")
            expect_players("page", "D", since, "D", 1)
            now = time.monotonic()
            expect_players("ping", "D", now, "D")
            expect_players("ping", "A", now, "A")
            expect_players("ping", "B", now, "B")
        checks("否: the second client keeps its own window as D; the first window's tabs stay A and B",
               no_keeps_two_windows)
    finally:
        for client in clients:
            code = client.stop()
            err = client.stderr_text().strip()
            if err and not checks.ok:
                print("client stderr (status %s):\n%s" % (code, err[-2000:]), flush=True)
        # A client the dialog started for 否 is no child of ours.
        for pid in others:
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
    return checks.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return e2e.suite_main("sessions", run, parser, handler=AccountSite, tools=("scrot",))


if __name__ == "__main__":
    sys.exit(main())
