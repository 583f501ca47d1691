#!/usr/bin/env python3
"""The game mute heard for real: a PulseAudio null sink on a private display.

The audio probe (audio_probe.cpp) shows a page that plays a tone with
<audio>, and switches the game's sound line as the game window does. Another
program (paplay) plays its own tone on the same sink. Each stream is recorded
on its own (parec --monitor-stream) and its RMS measured: the game's stream
is silent while muted and audible while not, the other program's plays on
throughout; a second probe (another instance) switching the state is followed
by the first; a page's new window made while muted stays silent until the
sound comes back. Every measured slice goes to audio-levels.txt beside the
probes' transcript.

    audio_e2e.py --probe PATH [--out DIR]

Exit status 0 when every check passed.
"""
import os
import sys

import harness as e2e

OTHER_CLIENT = "corvane-e2e-other-program"


def prepare(run):
    """The sink, and the other program playing on it, before the game's
    probe starts."""
    levels_log = open(os.path.join(run.args.out, "audio-levels.txt"), "w", encoding="utf-8")
    run.desktop.at_stop(levels_log.close)
    sink = e2e.NullSink(run.desktop.env, levels_log)
    run.check.on_fail = lambda name: levels_log.write("FAIL %s: %s\n" % (name, sink.describe()))
    run.desktop.at_stop(sink.stop)
    sink.start()
    run.sink = sink

    other = sink.play_tone(os.path.join(run.desktop.home, "other.wav"), OTHER_CLIENT)

    def stop_other():
        if other.poll() is None:
            other.terminate()
            other.wait()
    run.desktop.at_stop(stop_other)
    e2e.wait_until(lambda: other_streams(sink), e2e.STEP_DEADLINE, "the other program's stream")


def other_streams(sink):
    return [s[0] for s in sink.streams() if s[1] == OTHER_CLIENT]


def steps(run):
    sink, game, check = run.sink, run.probe, run.check
    base_url = run.site.base_url
    second = None
    try:
        def game_streams():
            return [s[0] for s in sink.streams() if s[1] != OTHER_CLIENT]

        # Each check listens from when it starts: a change still on its way
        # (the other instance's watch, the web process, the sound server) is
        # waited out, and levels are measured on the sound received.
        def heard(count=1):
            with sink.listen(game_streams) as pages:
                return pages.heard(count)

        def silent(at_once=False):
            with sink.listen(game_streams) as pages:
                return pages.silent(at_once=at_once)

        game.ask("mute 0", r"status 0")
        start = game.mark()
        game.send("open " + base_url + "/e2e/tone.html")
        game.wait(r"doc .*tone\.html", start, e2e.LOAD_DEADLINE)
        if not e2e.within(game_streams, e2e.LOAD_DEADLINE):
            check("the page's <audio> reaches PulseAudio", False, "sink inputs: %r" % (sink.streams(),))
            return

        ok, levels = heard()
        check("unmuted, the game's stream is audible", ok, "loudest slices %r" % levels)

        check("muting answers 0", game.ask("mute 1", r"status (-?\d+)").group(1) == "0")
        check("the state reads back muted", game.ask("get", r"muted (\d)").group(1) == "1")
        ok, levels = silent()
        check("muted, the game's stream is silent", ok, "latest slices %r" % levels)
        with sink.listen(lambda: other_streams(sink)) as others:
            ok, levels = others.heard()
        check("muted, the other program's stream keeps playing", ok, "loudest slices %r" % levels)
        with sink.listen() as whole:
            ok, levels = whole.heard()
        check("muted, the sink still carries sound", ok, "loudest slices %r" % levels)

        game.ask("mute 0", r"status 0")
        ok, levels = heard()
        check("unmuted again, the game's stream is audible", ok, "loudest slices %r" % levels)

        # Another instance switches the state: this one follows.
        second = e2e.Probe(run.args.probe, run.env, game.transcript)
        second.wait("ready", deadline=e2e.LOAD_DEADLINE)
        second.ask("mute 1", r"status 0")
        ok, levels = silent()
        check("another instance's mute silences the game", ok, "latest slices %r" % levels)
        second.ask("mute 0", r"status 0")
        ok, levels = heard()
        # On failure, whether this instance followed the file tells its watch
        # from the pages' own mute.
        check("another instance's unmute brings it back", ok,
              "loudest slices %r" % levels if ok else
              "loudest slices %r, %s" % (levels, game.ask("applied", r"applied \d").group(0)))

        # A page's new window, made while muted, starts muted.
        game.ask("mute 1", r"status 0")
        ok, levels = silent()
        check("muted once more, the game's stream is silent", ok, "latest slices %r" % levels)
        start = game.mark()
        game.send("open " + base_url + "/e2e/tone.html?open")
        popup = game.seen(r"popup", start, e2e.LOAD_DEADLINE)
        check("the page opens a new window", popup is not None)
        game.seen(r"doc .*tone\.html", game.mark() - 1, e2e.LOAD_DEADLINE)
        # Let the new window's page load and start its tone (its stream may
        # never appear while muted; that is silence too). Nothing changes the
        # state meanwhile, so any sound at all fails.
        e2e.within(lambda: len(game_streams()) >= 2, 5.0)
        ok, levels = silent(at_once=True)
        check("the new window's page is silent while muted", ok, "latest slices %r" % levels)
        game.ask("mute 0", r"status 0")
        ok, levels = heard(2)
        check("unmuted, both pages are audible", ok,
              "loudest slices %r" % levels if ok else
              "loudest slices %r, %s" % (levels, game.ask("applied", r"applied \d").group(0)))
    finally:
        if second:
            second.finish()


def main():
    return e2e.probe_suite("audio", steps, prepare=prepare, tools=("pulseaudio", "pactl", "parec", "paplay"))


if __name__ == "__main__":
    sys.exit(main())
