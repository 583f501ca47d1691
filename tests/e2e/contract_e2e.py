#!/usr/bin/env python3
"""A GoogleTest program that needs a display (the browser contract on WebKit,
the core's loop on GTK), run on a private X display with the site served.

    contract_e2e.py --gtk-tests PATH [--out DIR]

Exit status: the program's.
"""
import argparse
import subprocess
import sys

from harness import suite_main


def run(args, desktop, site):
    result = subprocess.run([args.gtk_tests, "--gtest_brief=1"], env=desktop.env,
                            stdout=sys.stdout, stderr=sys.stderr, timeout=600)
    return result.returncode == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gtk-tests", required=True)
    return suite_main("contract", run, parser, with_tray=False)


if __name__ == "__main__":
    sys.exit(main())
