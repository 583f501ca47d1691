"""The frame of a suite: its arguments, the tools it needs, the site on a
free port, the desktop, and the report. `probe_suite` adds the probe program
that most suites drive."""
import argparse
import os
import shutil
import sys

from .base import LOAD_DEADLINE, Checks, Failure
from .display import Desktop
from .probe import Probe
from .site import Site, SiteHandler, unused_base_url


def suite_main(name, run, parser=None, tools=(), with_tray=True, compositor=False, session_bus=False,
               serve=True, handler=SiteHandler):
    """The frame of a suite's main(): parses the arguments (`parser`, to which
    --out is added), checks that the programs in `tools` exist, serves the
    site on a free port (unless not `serve`; with `handler`), starts the
    desktop (see Desktop.start) pointed at the site (or, unserved, at an
    address where nothing answers), and calls
    run(args, desktop, site) -> bool, site None when not served. Prints
    "e2e NAME: passed" or "FAILED" and returns the exit status."""
    parser = parser or argparse.ArgumentParser()
    parser.add_argument("--out", default=os.path.join(os.getcwd(), "e2e-output"))
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xdotool") + tuple(tools) + (("trayer",) if with_tray else ()) \
            + (("xcompmgr",) if compositor else ()) + (("dbus-daemon",) if session_bus else ()):
        if not shutil.which(tool):
            print("missing %s (scripts/setup.sh installs it)" % tool, file=sys.stderr)
            return 1
    os.makedirs(args.out, exist_ok=True)
    site = desktop = None
    try:
        site = Site(handler=handler) if serve else None
        desktop = Desktop()
        # Without a site of its own the client is pointed where nothing
        # answers, never at whatever serves the built-in address.
        desktop.use_site(site.base_url if site else unused_base_url())
        desktop.start(with_tray=with_tray, compositor=compositor, session_bus=session_bus)
        ok = run(args, desktop, site)
    except Failure as e:
        print("FAIL setup: %s" % e, flush=True)
        ok = False
    finally:
        if desktop:
            desktop.stop()
        if site:
            site.stop()
    print("e2e %s: %s" % (name, "passed" if ok else "FAILED"), flush=True)
    return 0 if ok else 1


class ProbeRun:
    """What a probe suite's steps work with: `args`, `desktop`, `site`,
    `check` (its Checks), `env` (the probe's environment, a copy of the
    desktop's that `prepare` may add to), and once started `probe` and
    `ready` (the match of the probe's ready line)."""

    def __init__(self, args, desktop, site, check):
        self.args, self.desktop, self.site, self.check = args, desktop, site, check
        self.env = dict(desktop.env)
        self.probe = self.ready = None


def probe_suite(name, steps, prepare=None, ready=r"ready", arguments=(), **options):
    """main() of a suite that drives the probe program given as --probe PATH.

    Starts the probe with its transcript in OUT/NAME-transcript.txt, waits for
    its line matching `ready`, and calls steps(run) with a ProbeRun. A Failure
    raised by the steps fails the suite (its text is the report); the probe is
    asked to quit in any case and must end cleanly. `prepare(run)` runs before
    the probe starts (files, environment, other programs; their cleanup goes to
    run.desktop.at_stop). `arguments` are further required options (e.g.
    "--watcher", read back as run.args.watcher); `options` go to suite_main."""
    parser = argparse.ArgumentParser()
    for option in ("--probe",) + tuple(arguments):
        parser.add_argument(option, required=True)

    def run(args, desktop, site):
        state = ProbeRun(args, desktop, site, Checks())
        check = state.check
        if prepare:
            prepare(state)
        state.probe = Probe(args.probe, state.env, os.path.join(args.out, name + "-transcript.txt"))
        try:
            state.ready = state.probe.wait(ready, deadline=LOAD_DEADLINE)
            steps(state)
        except Failure as e:
            check("the %s suite ran to its end" % name, False, str(e))
        finally:
            code = state.probe.finish()
        check("the probe ends cleanly", code == 0, "exit status %s" % code)
        return check.ok

    options.setdefault("with_tray", False)
    return suite_main(name, run, parser, **options)
