"""Sound heard for real: a private PulseAudio server with a null sink whose
streams are recorded and measured."""
import array
import math
import re
import struct
import subprocess
import threading
import time

from .base import LOAD_DEADLINE, STEP_DEADLINE, wait_until


AUDIBLE = 300.0   # RMS; the test tones play in the thousands
SLICE = 0.25      # seconds of sound per measured slice


def rms(data):
    samples = array.array("h")
    samples.frombytes(data[: len(data) // 2 * 2])
    if not samples:
        return 0.0
    return math.sqrt(sum(s * s for s in samples) / len(samples))


class Recorder:
    """parec on one sink input (or on the whole sink when `stream` is None),
    from the moment it is made. Levels are measured on the sound received,
    counted in samples, never in wall time: a parec that starts late on a busy
    machine measures as much sound as one that starts at once."""

    def __init__(self, env, stream=None, rate=8000):
        self.bytes_per_second = rate * 2
        source = ["--monitor-stream=%d" % stream] if stream is not None else ["--device=nullsink.monitor"]
        self.proc = subprocess.Popen(["parec", "--raw", "--format=s16le", "--rate=%d" % rate, "--channels=1",
                                      "--latency-msec=50"] + source,
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.data = bytearray()
        self.ended = False
        self.cond = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            chunk = self.proc.stdout.read1(65536)
            with self.cond:
                if not chunk:
                    self.ended = True
                    self.cond.notify_all()
                    return
                self.data += chunk
                self.cond.notify_all()

    def take(self, seconds, deadline=STEP_DEADLINE):
        """The RMS of the next `seconds` of sound, waiting for it to arrive;
        None when the stream ended or nothing came before the deadline."""
        need = int(seconds * self.bytes_per_second) // 2 * 2
        end = time.monotonic() + deadline
        with self.cond:
            while len(self.data) < need:
                left = end - time.monotonic()
                if self.ended or left <= 0:
                    return None
                self.cond.wait(left)
            level = rms(bytes(self.data[:need]))
            del self.data[:need]
            return level

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()
        self.reader.join(STEP_DEADLINE)


class Listening:
    """Recorders on the streams `pick()` names (sink input indexes), each from
    the moment it is first seen; streams that appear later are added as they
    appear, streams that end are dropped. A with-statement stops them."""

    def __init__(self, sink, pick):
        self.sink = sink
        self.pick = pick
        self.recorders = {}
        self.refresh()

    def refresh(self):
        for stream in self.pick():
            if stream not in self.recorders:
                self.recorders[stream] = Recorder(self.sink.env, stream)

    def slices(self, seconds=SLICE):
        """One slice from each stream: {stream: RMS}, the ended ones left out."""
        self.refresh()
        levels = {}
        for stream, recorder in list(self.recorders.items()):
            level = recorder.take(seconds)
            if level is None:
                recorder.stop()
                del self.recorders[stream]
            else:
                levels[stream] = level
        if self.sink.log:
            self.sink.log.write("%.2f %s\n" % (time.monotonic(), " ".join(
                "%s:%.0f" % (s, v) for s, v in sorted(levels.items(), key=lambda i: str(i[0])))))
            self.sink.log.flush()
        return levels

    def heard(self, count=1, deadline=LOAD_DEADLINE):
        """Whether at least `count` streams each played a slice louder than
        AUDIBLE before the deadline; and the loudest slice of each stream."""
        loudest = {}
        end = time.monotonic() + deadline
        while True:
            for stream, level in self.slices().items():
                loudest[stream] = max(level, loudest.get(stream, 0.0))
            if len([v for v in loudest.values() if v > AUDIBLE]) >= count:
                return True, loudest
            if time.monotonic() > end:
                return False, loudest
            if not self.recorders:
                time.sleep(0.05)  # no stream yet: wait for one to appear

    def silent(self, window=1.0, deadline=LOAD_DEADLINE, at_once=False):
        """Whether every stream played `window` seconds of pure silence (RMS
        0: every sample zero) in a row before the deadline, with at least one
        stream there; and each stream's latest slice. Sound before the silence
        is waited out (a change still on its way), unless `at_once`: then any
        sound recorded fails."""
        quiet = {}
        last = {}
        end = time.monotonic() + deadline
        while True:
            levels = self.slices()
            for stream, level in levels.items():
                quiet[stream] = quiet.get(stream, 0.0) + SLICE if level == 0.0 else 0.0
                last[stream] = level
            if at_once and any(level != 0.0 for level in levels.values()):
                return False, last
            if levels and all(quiet.get(s, 0.0) >= window for s in self.recorders):
                return True, last
            if time.monotonic() > end:
                return False, last
            if not self.recorders:
                time.sleep(0.05)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for recorder in self.recorders.values():
            recorder.stop()
        self.recorders = {}


class NullSink:
    """A private PulseAudio server (as root PulseAudio warns and runs all the
    same) with one null sink, "nullsink", the default: what programs play on
    it can be recorded stream by stream from its monitor. Needs pulseaudio,
    pactl and parec (scripts/setup.sh)."""

    def __init__(self, env, log=None):
        """`log`: an open text file that gets each round of measured slices."""
        self.env = env
        self.log = log

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, check=check)

    def start(self):
        # -n: only the modules named here.
        self.run("pulseaudio", "-D", "-n", "--exit-idle-time=-1",
                 "--load=module-null-sink sink_name=nullsink",
                 "--load=module-native-protocol-unix", "--load=module-always-sink")
        wait_until(lambda: self.run("pactl", "info", check=False).returncode == 0, STEP_DEADLINE, "pulseaudio")
        self.run("pactl", "set-default-sink", "nullsink")

    def stop(self):
        self.run("pulseaudio", "--kill", check=False)

    def streams(self):
        """Sink inputs as (index, application name, process id)."""
        out = self.run("pactl", "list", "sink-inputs").stdout
        found = []
        for block in re.split(r"\n(?=Sink Input #)", out):
            m = re.search(r"Sink Input #(\d+)", block)
            if not m:
                continue
            name = re.search(r'application\.name = "([^"]*)"', block)
            pid = re.search(r'application\.process\.id = "(\d+)"', block)
            found.append((int(m.group(1)), name.group(1) if name else "", int(pid.group(1)) if pid else 0))
        return found

    def describe(self):
        """Each sink input's index, name, and whether it is corked and muted:
        what a failed check leaves in the log."""
        out = self.run("pactl", "list", "sink-inputs", check=False).stdout
        keep = re.compile(r"(Sink Input #|\s+(Corked|Mute):|\s+(application\.name|media\.name) =)")
        return " ".join(line.strip() for line in out.splitlines() if keep.match(line))

    def listen(self, pick=None):
        """A Listening on the streams `pick()` names, or on the whole sink."""
        if pick is None:
            return Listening(self, lambda: [None])
        return Listening(self, pick)

    def play_tone(self, path, client_name, hz=660, seconds=120):
        """paplay playing a sine tone (written to `path`) as `client_name`."""
        rate, n = 8000, 8000 * seconds
        with open(path, "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", 36 + n * 2) + b"WAVEfmt " +
                    struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", n * 2))
            f.write(array.array("h", (int(9000 * math.sin(2 * math.pi * hz * i / rate))
                                      for i in range(n))).tobytes())
        return subprocess.Popen(["paplay", "--client-name=" + client_name, "--device=nullsink", path],
                                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

