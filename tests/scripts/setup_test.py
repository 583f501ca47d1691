#!/usr/bin/env python3
"""scripts/setup.sh against stand-ins for the package tools.

The real install cannot run here (the machine already has every package), so
dpkg-query, apt-get, sudo and id are replaced by small scripts first on a PATH
that holds nothing else the script could reach, and each case checks the exact
commands they received.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SETUP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "setup.sh")

STAND_INS = {
    # Installed unless named in $FAKE_MISSING.
    "dpkg-query": """#!/bin/bash
pkg="${@: -1}"
for m in $FAKE_MISSING; do
  if [ "$m" = "$pkg" ]; then echo "dpkg-query: no packages found matching $pkg" >&2; exit 1; fi
done
printf 'install ok installed'
""",
    "apt-get": """#!/bin/bash
echo "apt-get $* [DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}]" >> "$FAKE_LOG"
""",
    "sudo": """#!/bin/bash
echo "sudo $*" >> "$FAKE_LOG"
exec "$@"
""",
    "id": """#!/bin/bash
[ "$1" = "-u" ] && echo "$FAKE_UID"
""",
}

# What the script itself needs besides the stand-ins.
TOOLS = ["bash", "grep", "env"]


class SetupScript(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane-setup-")
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.bin)
        for tool in TOOLS:
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        self.log = os.path.join(self.dir, "log")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_setup(self, uid, missing, with_sudo):
        for name, text in STAND_INS.items():
            if name == "sudo" and not with_sudo:
                continue
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        env = {"PATH": self.bin, "FAKE_LOG": self.log, "FAKE_UID": str(uid),
               "FAKE_MISSING": " ".join(missing), "HOME": self.dir}
        proc = subprocess.run([shutil.which("bash"), SETUP], env=env,
                              capture_output=True, text=True, timeout=60)
        commands = []
        if os.path.exists(self.log):
            with open(self.log) as f:
                commands = f.read().splitlines()
        return proc, commands

    def test_everything_present_runs_no_package_tool(self):
        for uid, with_sudo in ((0, False), (1000, True), (1000, False)):
            with self.subTest(uid=uid, sudo=with_sudo):
                proc, commands = self.run_setup(uid, [], with_sudo)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(commands, [])

    def test_missing_as_root_installs_without_sudo(self):
        proc, commands = self.run_setup(0, ["trayer", "xdotool"], with_sudo=False)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(commands, [
            "apt-get update -qq [DEBIAN_FRONTEND=noninteractive]",
            "apt-get install -y -qq --no-install-recommends xdotool trayer [DEBIAN_FRONTEND=noninteractive]",
        ])

    def test_missing_as_user_with_sudo_installs_through_sudo(self):
        proc, commands = self.run_setup(1000, ["shellcheck"], with_sudo=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(commands, [
            "sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq",
            "apt-get update -qq [DEBIAN_FRONTEND=noninteractive]",
            "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends shellcheck",
            "apt-get install -y -qq --no-install-recommends shellcheck [DEBIAN_FRONTEND=noninteractive]",
        ])

    def test_missing_as_user_without_sudo_fails_and_says_what_to_install(self):
        proc, commands = self.run_setup(1000, ["cmake", "scrot"], with_sudo=False)
        self.assertNotEqual(proc.returncode, 0)
        self.assertEqual(commands, [])
        self.assertIn("cmake scrot", proc.stderr)
        self.assertIn("apt-get install --no-install-recommends cmake scrot", proc.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
