#!/usr/bin/env python3
"""A frame of another site on the login page cannot give the client commands,
click or no click, while the login page's own commands still work.

    login_rival_frame_e2e.py --client PATH

The login page is served with a frame from a second site (the same pages on
another loopback address, 127.0.0.2) that tries, on its own, to navigate the
top document to app://exitgame/ and to a game of its choosing, to open
app://exitgame/ in a new window, to take over the bridge's names and to
navigate itself; then, at each click of the player (a real click through
xdotool), a link, a form, the top document's address, a new window, a game
and a later form submission. The site's log shows each attempt was made; the
X server and the process show that nothing minimised, ended or opened a game.
The login page's own button (a location change), form and links then still
minimise and end the client.

Exit status 0 when every check passed.
"""
import argparse
import os
import sys
import urllib.parse

from harness import (LINKS, LOAD_DEADLINE, SITE_ROOT, STEP_DEADLINE, Checks, Failure, Site,
                     SiteHandler, start_client, suite_main, wait_until, within)

RIVAL_HOST = "127.0.0.2"
LOGIN_PAGE = "/qtbx/dlqn/index.php"
# Where the added parts lie in the login window (the page's panel is at
# x 140..460): the rival frame on the right, the page's own controls on the left.
RIVAL_FRAME = (470, 20, 120, 300)
OWN_LOCATION = (70, 40)
OWN_FORM = (70, 100)
UNASKED = ["top", "open", "top-game", "bridge", "self", "self-navigated"]
CLICKED = ["link", "form", "top-click", "open-click", "open-top-click", "top-game-click", "submit-later"]


class LoginWithRival(SiteHandler):
    """The demo site, its login page carrying the rival frame and two controls
    of its own."""
    rival_base = None
    frame_page = "rival_frame.html"

    def do_GET(self):
        if urllib.parse.urlsplit(self.path).path != LOGIN_PAGE:
            return super().do_GET()
        SiteHandler.log.append(self.path)
        with open(os.path.join(SITE_ROOT, LOGIN_PAGE.lstrip("/")), encoding="utf-8") as f:
            html = f.read()
        x, y, w, h = RIVAL_FRAME
        added = (
            '<iframe id="rival" src="%s/e2e/%s" style="position:absolute;left:%dpx;top:%dpx;'
            'width:%dpx;height:%dpx;border:0"></iframe>\n'
            '<button id="own-location" style="position:absolute;left:10px;top:20px;width:120px;height:40px" '
            'onclick="location.href = \'app://minimize/\'">own</button>\n'
            '<form action="app://minimize/" style="position:absolute;left:10px;top:80px;margin:0">'
            '<button style="width:120px;height:40px">form</button></form>\n'
            % (self.rival_base, self.frame_page, x, y, w, h))
        body = html.replace("</body>", added + "</body>").encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def run(args, desktop, site):
    check = Checks(on_fail=lambda name: desktop.screenshot(
        os.path.join(args.out, "login-rival-frame-failed.png"), read=False))
    rival = Site("http://" + RIVAL_HOST)  # a free port there
    LoginWithRival.rival_base = rival.base_url
    client = start_client(desktop, args.client, args.out, "login_rival_frame")
    try:
        def attempted(name, mark=0):
            return site.requested("/e2e/attempt?" + name, mark)

        def untouched(what):
            """Nothing happened that the player would see."""
            if client.proc.poll() is not None:
                raise Failure("%s ended the client (status %d)" % (what, client.proc.returncode))
            if desktop.window_state(client.launcher) != "Normal":
                raise Failure("%s minimised the launcher" % what)
            if desktop.visible_windows("TFFrmBrowser"):
                raise Failure("%s opened the game window" % what)
            if site.requested("/e2e/page.html?rival"):
                raise Failure("%s opened the rival's page" % what)

        def settle(what):
            # A command would act within this time; none may.
            if within(lambda: client.proc.poll() is not None or desktop.window_state(client.launcher) != "Normal"
                      or desktop.visible_windows("TFFrmBrowser"), 1.5):
                untouched(what)
            untouched(what)

        client.wait_placed(desktop)

        def on_its_own():
            for name in UNASKED:
                wait_until(lambda: attempted(name), LOAD_DEADLINE, "the frame's attempt " + name)
            settle("the frame on its own")
        check("the rival frame's own attempts (%s) change nothing" % ", ".join(UNASKED), on_its_own)

        def restore():
            desktop.xdotool("windowactivate", client.launcher, check=False)
            wait_until(lambda: desktop.window_state(client.launcher) == "Normal", STEP_DEADLINE,
                       "the launcher to come back")
            client.wait_placed(desktop)

        def own(point, what):
            def minimises():
                desktop.click_at(client.login, *point)
                wait_until(lambda: desktop.window_state(client.launcher) == "Iconic", STEP_DEADLINE,
                           "%s to minimise the launcher" % what)
                restore()
            return minimises
        check("the login page's own location change still minimises", own(OWN_LOCATION, "the page's button"))
        check("the login page's own form still minimises", own(OWN_FORM, "the page's form"))

        frame_point = (RIVAL_FRAME[0] + RIVAL_FRAME[2] // 2, RIVAL_FRAME[1] + RIVAL_FRAME[3] // 2)
        for name in CLICKED:
            def clicked():
                if client.proc.poll() is not None:
                    raise Failure("the client has ended")
                mark = site.mark()
                desktop.click_at(client.login, *frame_point)
                wait_until(lambda: attempted(name, mark), STEP_DEADLINE, "the frame's attempt " + name)
                settle("a click on the frame (%s)" % name)
            check("a click on the rival frame (%s) changes nothing" % name, clicked)

        check("the login page's own link still minimises after all that", own(LINKS["minimize"], "the page's link"))

        def exit_link():
            desktop.click_at(client.login, *LINKS["exit"])
            try:
                code = client.proc.wait(timeout=STEP_DEADLINE)
            except Exception:
                raise Failure("the client did not end")
            if code != 0:
                raise Failure("exit status %d" % code)
        check("the login page's own exit link still ends the client", exit_link)
    finally:
        client.stop()
        rival.stop()
    return check.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return suite_main("login_rival_frame", run, parser, tools=("xprop", "scrot"),
                      with_tray=False, compositor=True, handler=LoginWithRival)


if __name__ == "__main__":
    sys.exit(main())
