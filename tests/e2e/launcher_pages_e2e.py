#!/usr/bin/env python3
"""The launcher's two pages in one web process, on the real client under GTK:

  - with the login page over the launcher, the client has two web processes
    (the statistics page shares the login page's; the game view kept warm
    for the next game has one of its own);
  - when they die, the login page is loaded again (it may come from the
    cache), the two pages share one process again and a new warm view comes;
  - the login page then opens the game (a page left dead, or WebKit's notice
    in its place, would not): the game plays in the warm view's process, the
    launcher's goes while the login page rests, and no next warm view is
    made while the game plays (one comes when another instance is started).

    launcher_pages_e2e.py --client PATH

Exit status 0 when every check passed.
"""
import argparse
import sys
import time

from harness import (Checks, Failure, LOAD_DEADLINE, STEP_DEADLINE, kill_web_processes, open_game_through_login,
                     start_client, suite_main, wait_until, web_processes)

STATS_PAGE = "/CNZZ/qtbx.html"
WARM_VIEW_AFTER = 1.5   # a warm view is made this long after a launcher page (kWarmViewAfterPageMs)


def settled_count(pid, wanted):
    """The number of web processes once it has been `wanted` for a moment
    (a process that is going away may still be listed), or the last seen."""
    seen = []

    def steady():
        seen.append(len(web_processes(pid)))
        return seen[-3:] == [wanted] * 3
    try:
        wait_until(steady, STEP_DEADLINE, "%d web process(es)" % wanted)
    except Failure:
        pass  # the check reports the count
    return seen[-1]


def run(args, desktop, site):
    check = Checks()
    client = start_client(desktop, args.client, args.out, "launcher_pages")
    try:
        client.wait_placed(desktop)
        wait_until(lambda: site.requested(STATS_PAGE), LOAD_DEADLINE, "the statistics page")
        # Beside the launcher's pages, once they have loaded, the game view
        # kept warm for the next game has a web process of its own.
        count = settled_count(client.proc.pid, 2)
        check("the login page and the statistics page share one web process, the warm game view has one (%d)"
              % count, count == 2)

        # A process killed while WebKit is still starting it (before it has
        # told its pid) makes WebKit end the program: the warm view's has a
        # moment to finish starting first.
        time.sleep(1.0)
        killed = kill_web_processes(client.proc.pid)
        check("their processes are killed, as a crash would end them (%d)" % killed, killed >= 2)
        check("the login window still lies over the launcher", lambda: client.wait_placed(desktop))
        count = settled_count(client.proc.pid, 2)
        check("after the crash the two pages share one web process again, beside a new warm view (%d)" % count,
              count == 2)

        def game_opens():
            open_game_through_login(desktop, client, site)
        if check("the login page still opens the game", game_opens):
            # The game plays in the warm view's process; the login page rests
            # behind the game window, so the launcher's process goes; no
            # warm view is made meanwhile (longer than a launcher page's wait).
            time.sleep(WARM_VIEW_AFTER + 1.5)
            count = settled_count(client.proc.pid, 1)
            check("the game's tab has a web process, the launcher and a next warm view none (%d in all)"
                  % count, count == 1)
        check("the client is still running", client.proc.poll() is None)
    finally:
        client.stop()
    return check.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    return suite_main("launcher_pages", run, parser, with_tray=False)


if __name__ == "__main__":
    sys.exit(main())
