#!/usr/bin/env python3
"""Start-up time and memory of the client (a benchmark, not a test).

    scripts/bench_startup.py [--binary build/corvane] [--runs 20]

Prints: the time of a start that ends at the mode decision (OpenKeldo,
headless: process start, platform, instance registry, config) and the resident
memory of a running headless instance (and of a GTK one when a display is
available). The time until a normal start's main window can be found is the
Google Benchmark BM_StartToFindableMainWindow in bench/.
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time


def run_env(runtime_dir, platform="headless", record=None):
    env = dict(os.environ, CORVANE_PLATFORM=platform, XDG_RUNTIME_DIR=runtime_dir)
    if record:
        env["CORVANE_HEADLESS_RECORD"] = record
    return env


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(os.path.dirname(__file__), "..", "build", "corvane"))
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    with tempfile.TemporaryDirectory() as runtime:
        env = run_env(runtime, record=os.path.join(runtime, "record.txt"))
        times = []
        for _ in range(args.runs):
            t = time.monotonic()
            subprocess.run([binary, "|Type=OpenKeldo|"], env=env, check=True)
            times.append(time.monotonic() - t)
        print("mode start (OpenKeldo, headless): median %.1f ms, min %.1f ms over %d runs"
              % (statistics.median(times) * 1000, min(times) * 1000, args.runs))

        proc = subprocess.Popen([binary], env=run_env(runtime))
        time.sleep(1.5)
        print("resident memory, headless instance: %d KiB" % rss_kib(proc.pid))
        proc.terminate()
        proc.wait(timeout=10)

        if os.environ.get("DISPLAY"):
            proc = subprocess.Popen([binary], env=run_env(runtime, platform="gtk"))
            time.sleep(2.0)
            print("resident memory, GTK instance: %d KiB" % rss_kib(proc.pid))
            proc.terminate()
            proc.wait(timeout=10)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
