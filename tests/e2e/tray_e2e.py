#!/usr/bin/env python3
"""Which tray the icon goes to, on a private display and session bus.

The tray probe (tray_probe.cpp) asks whether a tray is available and adds its
icon; a StatusNotifier watcher stand-in (sni_watcher.cpp) plays the panel. With
neither a StatusNotifier host nor an XEmbed tray no tray is available; with a
host the icon registers as a StatusNotifierItem, shows its tip, and the
panel's Activate / ContextMenu / SecondaryActivate reach the window as left
and right clicks; removing the icon takes the item off the bus; a watcher
without a host does not count, and an XEmbed tray (trayer) then gets the icon.

    tray_e2e.py --probe PATH --watcher PATH [--out DIR]

Exit status 0 when every check passed.
"""
import subprocess
import sys

import harness as e2e

TIP = "点击打开Corvane微端"
LBUTTONDOWN, LBUTTONUP, RBUTTONDOWN, RBUTTONUP = 0x201, 0x202, 0x204, 0x205


def steps(run):
    desktop, probe, check, args = run.desktop, run.probe, run.check, run.args
    transcript = probe.transcript
    watchers = []
    try:
        check("no host and no XEmbed tray: no tray available", probe.ask("avail", r"avail (\d)").group(1) == "0")

        watcher = e2e.Probe(args.watcher, desktop.env, transcript)
        watchers.append(watcher)
        watcher.wait("watching")
        check("a StatusNotifier host: a tray is available", probe.ask("avail", r"avail (\d)").group(1) == "1")
        start = watcher.mark()
        check("the icon is added", probe.ask("add", r"added (\d)").group(1) == "1")
        check("it registers as a StatusNotifierItem", watcher.seen(r"registered (/\S+)", start) is not None)
        tip = watcher.ask("get ToolTip", r"(prop|error) (.*)").group(2)
        check("the item's tooltip is the icon's tip", TIP in tip, tip)
        status = watcher.ask("get Status", r"(prop|error) (.*)").group(2)
        check("the item is active", "'Active'" in status, status)
        pixmap = watcher.ask("get IconPixmap", r"(prop|error) (.*)").group(2)
        name = watcher.ask("get IconName", r"(prop|error) (.*)").group(2)
        check("the item has an icon", "[(" in pixmap or "'application-x-executable'" in name, pixmap + " " + name)
        for method, down, up in (("Activate", LBUTTONDOWN, LBUTTONUP), ("ContextMenu", RBUTTONDOWN, RBUTTONUP),
                                 ("SecondaryActivate", RBUTTONDOWN, RBUTTONUP)):
            start = probe.mark()
            watcher.ask("call " + method, r"called|error .*")
            ok = probe.seen(r"callback 0 %d" % down, start) and probe.seen(r"callback 0 %d" % up, start)
            check("the panel's %s reaches the window as button %d then %d" % (method, down, up), ok)
        start = watcher.mark()
        probe.ask("del", r"deleted")
        check("removing the icon takes the item off the bus", watcher.seen(r"vanished .*", start) is not None)
        watcher.finish()

        # A watcher that no panel registered with shows nothing: XEmbed it is.
        bare = e2e.Probe(args.watcher, desktop.env, transcript, ["--no-host"])
        watchers.append(bare)
        bare.wait("watching")
        check("a watcher without a host: no tray available", probe.ask("avail", r"avail (\d)").group(1) == "0")
        trayer = subprocess.Popen(
            ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32"],
            env=desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desktop.procs.append(trayer)
        check("an XEmbed tray: a tray is available",
              e2e.within(lambda: probe.ask("avail", r"avail (\d)").group(1) == "1", e2e.STEP_DEADLINE))
        start = bare.mark()
        probe.ask("add", r"added 1")
        check("the icon goes to the XEmbed tray, not to the watcher",
              bare.seen(r"registered .*", start, deadline=3.0) is None)
    finally:
        for w in watchers:
            w.finish()


def main():
    return e2e.probe_suite("tray", steps, arguments=("--watcher",), tools=("trayer",), session_bus=True, serve=False)


if __name__ == "__main__":
    sys.exit(main())
