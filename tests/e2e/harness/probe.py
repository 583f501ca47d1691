"""A probe program: a small test program of ours that takes commands on
stdin and reports one event per line on stdout (tests/e2e/probe_commands.h)."""
import re
import subprocess
import threading
import time

from .base import STEP_DEADLINE, Failure


class Probe:
    """The probe program: commands in on stdin, one event per line out."""

    def __init__(self, path, env, transcript, args=()):
        """`transcript` is an open text file, or a path to write it to (closed
        by finish)."""
        self.lines = []
        self.cond = threading.Condition()
        self.own_transcript = isinstance(transcript, str)
        self.transcript = open(transcript, "w", encoding="utf-8") if self.own_transcript else transcript
        self.proc = subprocess.Popen([path] + list(args), env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, encoding="utf-8", bufsize=1)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            self.transcript.write(line + "\n")
            with self.cond:
                self.lines.append(line)
                self.cond.notify_all()
        with self.cond:
            self.lines.append(None)
            self.cond.notify_all()

    def send(self, command):
        self.transcript.write("> " + command + "\n")
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def mark(self):
        with self.cond:
            return len(self.lines)

    def wait(self, pattern, after=0, deadline=STEP_DEADLINE):
        """The first line from index `after` on that matches `pattern` (a regex)."""
        regex = re.compile(pattern)
        end = time.monotonic() + deadline
        with self.cond:
            while True:
                for line in self.lines[after:]:
                    if line is None:
                        raise Failure("the probe ended while waiting for /%s/" % pattern)
                    m = regex.fullmatch(line)
                    if m:
                        return m
                left = end - time.monotonic()
                if left <= 0:
                    raise Failure("timed out waiting for /%s/" % pattern)
                self.cond.wait(left)

    def seen(self, pattern, after=0, deadline=STEP_DEADLINE):
        """Like wait, but a timeout answers None instead of failing the suite."""
        try:
            return self.wait(pattern, after, deadline)
        except Failure:
            return None

    def ask(self, command, pattern, deadline=STEP_DEADLINE):
        start = self.mark()
        self.send(command)
        return self.wait(pattern, start, deadline)

    def finish(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
                self.proc.wait(timeout=STEP_DEADLINE)
            except (subprocess.TimeoutExpired, BrokenPipeError):
                self.proc.kill()
                self.proc.wait()
        if self.own_transcript:
            self.reader.join(STEP_DEADLINE)  # the last lines reach the transcript
            self.transcript.close()
        return self.proc.returncode

