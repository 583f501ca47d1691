#!/usr/bin/env python3
"""The web-process extension found in an installed layout.

Installs the build into a temporary prefix (the extension goes to
lib/corvane/webkit-extensions/), puts the WebKit test program beside it as
lib/corvane/<program>, outside the build tree, and runs the cases that need
the extension (the page bridge, frames told apart) through contract_e2e.py.

    installed_layout_e2e.py BUILD_DIR GTK_TESTS
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    build, gtk_tests = sys.argv[1], sys.argv[2]
    prefix = tempfile.mkdtemp(prefix="corvane-installed-")
    try:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        module = os.path.join(prefix, "lib", "corvane", "webkit-extensions", "libcorvane-webext.so")
        if not os.path.isfile(module):
            print("FAIL: the install put no extension at " + module, flush=True)
            return 1
        program = os.path.join(prefix, "lib", "corvane", os.path.basename(gtk_tests))
        shutil.copy2(gtk_tests, program)
        env = dict(os.environ, GTEST_FILTER="*AppLinkClickArrivesAsTheRawAddress*:*AFrameNavigatingAfterTheLoad*")
        env.pop("CORVANE_WEBKIT_EXTENSIONS_DIR", None)
        return subprocess.call([sys.executable, os.path.join(HERE, "contract_e2e.py"), "--gtk-tests", program],
                               env=env)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
