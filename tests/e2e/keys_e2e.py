#!/usr/bin/env python3
"""Keys in a page reach it exactly once, on a private X display.

The page probe (audio_probe.cpp) shows tests/e2e/pages/keys.html in a WebKit
control; xdotool types into its text field as a player would. The page's
title reports the field's text and caret, the focus, form submissions and
how many keydown events its handler saw per key, so each step checks both
the default action (the text, caret, focus, submission) and the count.

    keys_e2e.py --probe PATH [--out DIR]

Exit status 0 when every check passed.
"""
import sys

import harness as e2e


def steps(run):
    desktop, site, probe, check = run.desktop, run.site, run.probe, run.check
    start = probe.mark()
    probe.send("open " + site.base_url + "/e2e/keys.html")
    probe.wait(r"doc .*keys\.html", start, e2e.LOAD_DEADLINE)
    window = desktop.search("--onlyvisible", "--class", "^TCorvaneAudioProbe$")[0]
    desktop.xdotool("windowactivate", "--sync", window)
    # Into the first field, as a player clicks into it.
    start = probe.mark()
    desktop.xdotool("mousemove", "--window", window, "100", "20", "click", "1")
    probe.seen(r"title v=;caret=0;focus=a;.*", start)

    last = {"title": ""}

    def step(name, keys, expected):
        start = probe.mark()
        desktop.xdotool("key", "--delay", "80", *keys)
        m = probe.seen(r"title (%s)" % expected.replace("|", r"\|"), start)
        if m is None:
            # The last title the page showed, for the report.
            for line in reversed(probe.lines[start:]):
                if line and line.startswith("title "):
                    last["title"] = line[6:]
                    break
        check(name, m is not None, "expected %s, last %s" % (expected, last["title"]))

    step("typing reaches the field, each key once", ["a", "b", "c", "d"],
         r"v=abcd;caret=4;focus=a;submit=0;keys=a1,b1,c1,d1")
    step("Backspace deletes one character, once", ["BackSpace"],
         r"v=abc;caret=3;focus=a;submit=0;keys=a1,b1,c1,d1,Backspace1")
    step("Left moves the caret, once per press", ["Left", "Left"],
         r"v=abc;caret=1;focus=a;submit=0;keys=a1,b1,c1,d1,Backspace1,ArrowLeft2")
    step("Delete deletes the character after the caret, once", ["Delete"],
         r"v=ac;caret=1;focus=a;submit=0;keys=a1,b1,c1,d1,Backspace1,ArrowLeft2,Delete1")
    step("Right moves the caret back, once", ["Right"],
         r"v=ac;caret=2;focus=a;submit=0;keys=a1,b1,c1,d1,Backspace1,ArrowLeft2,Delete1,ArrowRight1")
    step("Tab moves the focus to the next field, once", ["Tab"],
         r"v=ac;caret=2;focus=b;submit=0;keys=a1,b1,c1,d1,Backspace1,ArrowLeft2,Delete1,ArrowRight1,Tab1")
    step("Enter submits the form, once", ["Return"],
         r"v=ac;caret=2;focus=b;submit=1;keys=a1,b1,c1,d1,Backspace1,ArrowLeft2,Delete1,ArrowRight1,Tab1,Enter1")


def main():
    return e2e.probe_suite("keys", steps)


if __name__ == "__main__":
    sys.exit(main())
