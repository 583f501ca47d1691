#!/usr/bin/env python3
"""The game mute heard for real: a PulseAudio null sink on a private display.

The audio probe (audio_probe.cpp) shows a page that plays a tone with
<audio>, and switches the game's sound line as the game window does. Another
program (paplay) plays its own tone on the same sink. Each stream is recorded
on its own (parec --monitor-stream) and its RMS measured: the game's stream
is silent while muted and audible while not, the other program's plays on
throughout; a second probe (another instance) switching the state is followed
by the first; a page's new window made while muted stays silent until the
sound comes back.

    run_audio_e2e.py --probe PATH [--out DIR]

Exit status 0 when every check passed.
"""
import argparse
import array
import math
import os
import re
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_e2e as e2e  # noqa: E402  (the desktop, the site and the probe driver)

AUDIBLE = 300.0     # the tones play at an RMS in the thousands
OTHER_CLIENT = "corvane-e2e-other-program"


def rms(data):
    samples = array.array("h")
    samples.frombytes(data[: len(data) // 2 * 2])
    if not samples:
        return 0.0
    return math.sqrt(sum(s * s for s in samples) / len(samples))


class Sound:
    def __init__(self, env, home):
        self.env = env
        self.home = home

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, check=check)

    def start(self):
        # As root PulseAudio warns and runs all the same; -n: only the modules named here.
        self.run("pulseaudio", "-D", "-n", "--exit-idle-time=-1",
                 "--load=module-null-sink sink_name=nullsink",
                 "--load=module-native-protocol-unix", "--load=module-always-sink")
        e2e.wait_until(lambda: self.run("pactl", "info", check=False).returncode == 0, e2e.STEP_DEADLINE,
                       "pulseaudio")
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

    def game_streams(self):
        return [s[0] for s in self.streams() if s[1] != OTHER_CLIENT]

    def other_streams(self):
        return [s[0] for s in self.streams() if s[1] == OTHER_CLIENT]

    def record(self, stream=None, seconds=1.0):
        """The RMS of one stream (or of the whole sink) over `seconds`."""
        source = ["--monitor-stream=%d" % stream] if stream is not None else ["--device=nullsink.monitor"]
        p = subprocess.Popen(["parec", "--raw", "--format=s16le", "--rate=8000", "--channels=1",
                              "--latency-msec=50"] + source,
                             env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        chunks = []
        reader = threading.Thread(target=lambda: chunks.append(p.stdout.read()), daemon=True)
        reader.start()
        time.sleep(seconds)
        p.terminate()
        p.wait()
        reader.join(5)
        return rms(b"".join(chunks))

    def play_other(self, path, hz=660):
        rate, n = 8000, 8000 * 120
        with open(path, "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", 36 + n * 2) + b"WAVEfmt " +
                    struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", n * 2))
            f.write(array.array("h", (int(9000 * math.sin(2 * math.pi * hz * i / rate))
                                      for i in range(n))).tobytes())
        return subprocess.Popen(["paplay", "--client-name=" + OTHER_CLIENT, "--device=nullsink", path],
                                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run(args, desktop, site):
    check = e2e.Checks()
    base_url = site.base_url
    out_dir = args.out

    sound = Sound(desktop.env, desktop.home)
    sound.start()
    transcript = open(os.path.join(out_dir, "audio-transcript.txt"), "w", encoding="utf-8")
    other = None
    probes = []
    try:
        other = sound.play_other(os.path.join(desktop.home, "other.wav"))
        e2e.wait_until(lambda: sound.other_streams(), e2e.STEP_DEADLINE, "the other program's stream")

        game = e2e.Probe(args.probe, desktop.env, transcript)
        probes.append(game)
        game.wait("ready", deadline=e2e.LOAD_DEADLINE)
        game.ask("mute 0", r"status 0")
        start = game.mark()
        game.send("open " + base_url + "/e2e/tone.html")
        game.wait(r"doc .*tone\.html", start, e2e.LOAD_DEADLINE)
        streams = e2e.within(lambda: sound.game_streams(), e2e.LOAD_DEADLINE)
        if not streams:
            check("the page's <audio> reaches PulseAudio", False,
                  "sink inputs: %r" % (sound.streams(),))
            return False

        def game_levels():
            return [sound.record(s) for s in sound.game_streams()]

        def other_level():
            return max([sound.record(s) for s in sound.other_streams()] or [0.0])

        def heard(levels_ok, deadline=e2e.STEP_DEADLINE):
            return e2e.within(lambda: levels_ok(game_levels()), deadline)

        def silent(levels):
            return all(v == 0.0 for v in levels)

        def audible(levels, count=1):
            return len([v for v in levels if v > AUDIBLE]) >= count

        levels = heard(audible)
        check("unmuted, the game's stream is audible", levels, "levels %r" % (game_levels(),))

        check("muting answers 0", game.ask("mute 1", r"status (-?\d+)").group(1) == "0")
        check("the state reads back muted", game.ask("get", r"muted (\d)").group(1) == "1")
        levels = heard(silent)
        check("muted, the game's stream is silent", levels is not None, "levels %r" % (game_levels(),))
        level = other_level()
        check("muted, the other program's stream keeps playing", level > AUDIBLE, "RMS %.1f" % level)
        level = sound.record()
        check("muted, the sink still carries sound", level > AUDIBLE, "RMS %.1f" % level)

        game.ask("mute 0", r"status 0")
        check("unmuted again, the game's stream is audible", heard(audible), "levels %r" % (game_levels(),))

        # Another instance switches the state: this one follows.
        second = e2e.Probe(args.probe, desktop.env, transcript)
        probes.append(second)
        second.wait("ready", deadline=e2e.LOAD_DEADLINE)
        check("another instance's mute silences the game", second.ask("mute 1", r"status 0") and heard(silent),
              "levels %r" % (game_levels(),))
        check("another instance's unmute brings it back", second.ask("mute 0", r"status 0") and heard(audible),
              "levels %r" % (game_levels(),))

        # A page's new window, made while muted, starts muted.
        game.ask("mute 1", r"status 0")
        heard(silent)
        start = game.mark()
        game.send("open " + base_url + "/e2e/tone.html?open")
        popup = game.seen(r"popup", start, e2e.LOAD_DEADLINE)
        check("the page opens a new window", popup is not None)
        game.seen(r"doc .*tone\.html", game.mark() - 1, e2e.LOAD_DEADLINE)
        # Let the new window's page load and start its tone (its stream may
        # never appear while muted; that is silence too).
        e2e.within(lambda: len(sound.game_streams()) >= 2, 5.0)
        levels = game_levels()
        check("the new window's page is silent while muted", silent(levels), "levels %r" % (levels,))
        game.ask("mute 0", r"status 0")
        check("unmuted, both pages are audible", heard(lambda v: audible(v, 2), e2e.LOAD_DEADLINE),
              "levels %r" % (game_levels(),))
    finally:
        for p in probes:
            p.finish()
        if other and other.poll() is None:
            other.terminate()
            other.wait()
        sound.stop()
        transcript.close()
    return check.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    return e2e.suite_main("audio", run, parser, tools=("pulseaudio", "pactl", "parec", "paplay"), with_tray=False)


if __name__ == "__main__":
    sys.exit(main())
