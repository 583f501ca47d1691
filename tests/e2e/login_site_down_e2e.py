#!/usr/bin/env python3
"""The game site is down when the client starts, then comes back:

  - while it is down, the login window asks for its page calmly: the first
    reloads half a second apart, then each wait doubling (the times of the
    requests that reach the site's address show it);
  - the launcher shows the client's own notice in the login area (its panel
    read from the screen, the launcher's picture around it), not the
    engine's error page;
  - once the site is back, the login page loads and lies over the launcher.

    login_site_down_e2e.py --client PATH

"Down" is a server at the site's address that takes each request and closes
the connection without an answer, so every attempt is seen with its time.
Exit status 0 when every check passed.
"""
import argparse
import os
import socket
import sys
import threading
import time

from harness import (LINKS, LOAD_DEADLINE, LOGIN_OFFSET, SKIN_BG, Checks, Failure, Site, close,
                     geometry, pixel, read_png, start_client, suite_main, wait_until)

LOGIN_PAGE = "/qtbx/dlqn/index.php"
DOWN_SECONDS = 30.0
# The notice's panel colour (the client's notice page) and a point of it
# above its line of text, which lies in the middle of the login window.
NOTICE_PANEL = (22, 31, 48)
NOTICE_POINT = (LOGIN_OFFSET[0] + 595 // 2, LOGIN_OFFSET[1] + 370 // 2 - 20)


class DownSite:
    """Takes connections on a free loopback port (`base_url`), notes when each
    request came and for what, and closes it unanswered."""

    def __init__(self):
        self.requests = []  # (monotonic time, path)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.base_url = "http://127.0.0.1:%d" % self.sock.getsockname()[1]
        self.running = True
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while self.running:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                conn.settimeout(2.0)
                try:
                    line = conn.recv(4096).split(b"\r\n", 1)[0].decode("latin-1")
                except OSError:
                    line = ""
                parts = line.split()
                if len(parts) >= 2:
                    self.requests.append((time.monotonic(), parts[1]))

    def times(self, prefix):
        return [t for t, path in self.requests if path.startswith(prefix)]

    def stop(self):
        if not self.running:
            return
        self.running = False
        # Wakes the accepting thread; a plain close would leave it listening.
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


def attempts(times, apart=0.005):
    """Request times grouped into attempts (a connection the HTTP library
    retries at once is one)."""
    out = []
    for t in times:
        if not out or t - out[-1] > apart:
            out.append(t)
    return out


def run(args, desktop, _site):
    check = Checks()
    down = DownSite()
    # The site comes back at the same address later.
    desktop.use_site(down.base_url)
    site = None
    client = start_client(desktop, args.client, args.out, "login_site_down")
    try:
        started = time.monotonic()
        bg = read_png(SKIN_BG)

        def notice_shown():
            client.wait_placed(desktop)

            def panel():
                lx, ly, _, _ = geometry(desktop, client.launcher)
                shot = desktop.screenshot(os.path.join(args.out, "login-site-down.png"))
                # The panel, and around it the launcher's picture.
                kx, ky = LOGIN_OFFSET[0] + 20, LOGIN_OFFSET[1] + 20
                return close(pixel(shot, lx + NOTICE_POINT[0], ly + NOTICE_POINT[1]), NOTICE_PANEL, 8) and \
                    close(pixel(shot, lx + kx, ly + ky), pixel(bg, kx, ky)[:3])
            wait_until(panel, LOAD_DEADLINE, "the client's notice in the login area")
        check("while the site is down the login area shows the client's notice", notice_shown)

        time.sleep(max(0.0, DOWN_SECONDS - (time.monotonic() - started)))
        tried = attempts(down.times(LOGIN_PAGE))
        gaps = [round(b - a, 2) for a, b in zip(tried, tried[1:])]
        print("login page attempts while down, seconds apart: %s" % gaps, flush=True)

        def calm():
            if len(tried) < 8:
                raise Failure("only %d attempts in %.0f s" % (len(tried), DOWN_SECONDS))
            # The first reload comes at once, the next ones half a second
            # apart, then the waits double. A reload's request may reach the
            # server late on a busy machine, so the gaps are judged in pairs.
            if any(a + b < 0.9 for a, b in zip(gaps[1:], gaps[2:])):
                raise Failure("three reloads within a second")
            if sum(gaps[1:5]) > 4 * 1.5:
                raise Failure("the first reloads are not half a second apart")
            last = gaps[-4:]
            if any(b < a * 1.6 for a, b in zip(last, last[1:])):
                raise Failure("the waits do not double: %s" % last)
            if len(tried) > 14:
                raise Failure("%d attempts in %.0f s" % (len(tried), DOWN_SECONDS))
        check("the reloads back off while the site stays down (%d attempts in %.0f s)"
              % (len(tried), DOWN_SECONDS), calm)

        down.stop()
        site = Site(down.base_url)
        mark = site.mark()

        def page_back():
            wait_until(lambda: site.requested(LOGIN_PAGE, mark), LOAD_DEADLINE, "the login page to be asked for")
            client.wait_placed(desktop)
            px, py = LOGIN_OFFSET[0] + LINKS["enter"][0], LOGIN_OFFSET[1] + LINKS["enter"][1]

            def drawn():
                lx, ly, _, _ = geometry(desktop, client.launcher)
                shot = desktop.screenshot(os.path.join(args.out, "login-site-back.png"))
                return not close(pixel(shot, lx + px, ly + py), pixel(bg, px, py)[:3], 40) and \
                    not close(pixel(shot, lx + NOTICE_POINT[0], ly + NOTICE_POINT[1]), NOTICE_PANEL, 8)
            wait_until(drawn, LOAD_DEADLINE, "the login page to be drawn in place")
        check("once the site is back the login page lies over the launcher", page_back)
        check("the client is still running", client.proc.poll() is None)
    finally:
        client.stop()
        down.stop()
        if site:
            site.stop()
    return check.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return suite_main("login_site_down", run, parser, tools=("scrot",),
                      with_tray=False, compositor=True, serve=False)


if __name__ == "__main__":
    sys.exit(main())
