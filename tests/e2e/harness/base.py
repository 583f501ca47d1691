"""What every part of the harness shares: the source tree's places, the
deadlines, waiting for a condition, and the checks a suite reports."""
import os
import subprocess
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))   # tests/e2e
SITE_ROOT = os.path.join(HERE, "..", "site", "root")
PAGES = os.path.join(HERE, "pages")
SKIN = os.path.join(HERE, "..", "..", "skin")
SKIN_BG = os.path.join(SKIN, "bg.png")

LOAD_DEADLINE = 40.0   # a web process starting on a busy machine takes seconds
STEP_DEADLINE = 10.0


class Failure(Exception):
    pass


def end_process(proc, grace):
    """Asks a program still running to end, and kills it after `grace`
    seconds; returns its exit status."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return proc.returncode


def within(check, deadline):
    """The first true result of `check` before the deadline, else None: for a
    check whose condition is the wait itself."""
    try:
        return wait_until(check, deadline, "")
    except Failure:
        return None


def wait_until(check, deadline, what):
    end = time.monotonic() + deadline
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)



class Checks:
    """Prints PASS or FAIL for each check and remembers whether all passed.

        checks = Checks()
        checks("name", condition, "detail shown on failure")
        checks("name", function)   # passes unless it raises Failure

    A call answers whether the check passed. `on_fail(name)` runs after each
    failure (for example to keep a screenshot)."""

    def __init__(self, on_fail=None):
        self.ok = True
        self.failed = []
        self.on_fail = on_fail

    def __call__(self, name, condition, detail=""):
        if callable(condition):
            try:
                condition()
                passed = True
            except Failure as e:
                passed, detail = False, str(e)
        else:
            passed = bool(condition)
        print("%s %s%s" % ("PASS" if passed else "FAIL", name,
                           (": %s" % detail) if detail and not passed else ""), flush=True)
        if not passed:
            self.ok = False
            self.failed.append(name)
            if self.on_fail:
                self.on_fail(name)
        return passed

