#!/usr/bin/env python3
"""Which tray the icon goes to, on a private display and session bus.

The tray probe (tray_probe.cpp) asks whether a tray is available and adds its
icon; a StatusNotifier watcher stand-in (sni_watcher.cpp) plays the panel. With
neither a StatusNotifier host nor an XEmbed tray no tray is available; with a
host the icon registers as a StatusNotifierItem, shows its tip, and the
panel's Activate / ContextMenu / SecondaryActivate reach the window as left
and right clicks; removing the icon takes the item off the bus; a watcher
without a host does not count, and an XEmbed tray (trayer) then gets the icon.

    run_tray_e2e.py --probe PATH --watcher PATH [--out DIR]

Exit status 0 when every check passed.
"""
import argparse
import os
import shutil
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_e2e as e2e  # noqa: E402  (the desktop and the probe driver)

TIP = "点击打开Corvane微端"
LBUTTONDOWN, LBUTTONUP, RBUTTONDOWN, RBUTTONUP = 0x201, 0x202, 0x204, 0x205


def run(args, desktop, out_dir):
    results = []

    def check(name, ok, detail=""):
        results.append(bool(ok))
        print("%s %s%s" % ("PASS" if ok else "FAIL", name, (": " + detail) if detail and not ok else ""),
              flush=True)

    transcript = open(os.path.join(out_dir, "tray-transcript.txt"), "w", encoding="utf-8")
    probe = e2e.Probe(args.probe, desktop.env, transcript)
    watchers = []
    try:
        probe.wait("ready", deadline=e2e.LOAD_DEADLINE)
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
        bare = subprocess_probe([args.watcher, "--no-host"], desktop.env, transcript)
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
        probe.finish()
        for w in watchers:
            w.finish()
        transcript.close()
    return all(results)


def subprocess_probe(argv, env, transcript):
    """A Probe running argv (Probe itself takes a bare path)."""
    wrapper = e2e.Probe.__new__(e2e.Probe)
    wrapper.lines = []
    wrapper.cond = threading.Condition()
    wrapper.transcript = transcript
    wrapper.proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, encoding="utf-8", bufsize=1)
    threading.Thread(target=wrapper._read, daemon=True).start()
    return wrapper


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--watcher", required=True)
    parser.add_argument("--out", default=os.path.join(os.getcwd(), "e2e-output"))
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "trayer", "dbus-daemon"):
        if not shutil.which(tool):
            print("missing %s (scripts/setup.sh installs it)" % tool, file=sys.stderr)
            return 1
    os.makedirs(args.out, exist_ok=True)
    desktop = e2e.Desktop()
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
    try:
        desktop.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        desktop.start(with_tray=False)
        ok = run(args, desktop, args.out)
    except e2e.Failure as e:
        print("FAIL setup: %s" % e, flush=True)
        ok = False
    finally:
        desktop.stop()
        bus.terminate()
        bus.wait()
    print("e2e tray: %s" % ("passed" if ok else "FAILED"), flush=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
