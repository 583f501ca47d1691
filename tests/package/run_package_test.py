#!/usr/bin/env python3
"""The Debian package, built and looked at the way a user gets it.

    run_package_test.py build --build-dir B --out O   cpack -G DEB into O, unpacked into O/root
    run_package_test.py check --out O --source S       the unpacked tree: layout, fields, the
                                                       client's --version/--help/OpenKeldo, and
                                                       the validators of the desktop entry and
                                                       the AppStream data
    run_package_test.py lintian --out O                lintian on the package: no errors

Needs no root and no display. Exit status 0 when every check passed.
"""
import argparse
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
EXPECTED_VERSION = "1.00"


def package_path(out):
    debs = glob.glob(os.path.join(out, "corvane_*.deb"))
    if len(debs) != 1:
        raise SystemExit("expected one corvane_*.deb in %s, found %r" % (out, debs))
    return debs[0]


def build(args):
    out = os.path.abspath(args.out)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    config = os.path.join(os.path.abspath(args.build_dir), "CPackConfig.cmake")
    result = subprocess.run(["cpack", "-G", "DEB", "--config", config, "-B", out],
                            capture_output=True, text=True)
    if result.returncode != 0:
        print(result.stdout + result.stderr)
        return 1
    deb = package_path(out)
    subprocess.run(["dpkg-deb", "-x", deb, os.path.join(out, "root")], check=True)
    print("built and unpacked " + deb)
    return 0


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


class Checks:
    def __init__(self):
        self.ok = True

    def __call__(self, name, condition, detail=""):
        print(("PASS " if condition else "FAIL ") + name + ("" if condition else ": " + str(detail)),
              flush=True)
        self.ok = self.ok and bool(condition)


def run(cmd, env=None, **kw):
    return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=60, **kw)


def check(args):
    out = os.path.abspath(args.out)
    root = os.path.join(out, "root")
    deb = package_path(out)
    c = Checks()

    # Control fields: the dependencies are computed from the binary.
    fields = {k: run(["dpkg-deb", "-f", deb, k]).stdout.strip()
              for k in ("Package", "Version", "Architecture", "Depends", "Installed-Size", "Section")}
    c("package name, version and section",
      (fields["Package"], fields["Version"], fields["Section"]) == ("corvane", EXPECTED_VERSION, "web"),
      fields)
    print("Installed-Size: %s KiB" % fields["Installed-Size"])

    # Layout: everything under /usr, the executable in lib/corvane, a relative link in bin.
    exe = os.path.join(root, "usr/lib/corvane/corvane")
    link = os.path.join(root, "usr/bin/corvane")
    c("every file is under /usr", sorted(os.listdir(root)) == ["usr"], os.listdir(root))
    c("the executable is usr/lib/corvane/corvane", os.access(exe, os.X_OK))
    c("usr/bin/corvane links to ../lib/corvane/corvane",
      os.path.islink(link) and os.readlink(link) == "../lib/corvane/corvane",
      os.path.islink(link) and os.readlink(link))
    webext = os.path.join(root, "usr/lib/corvane/webkit-extensions/libcorvane-webext.so")
    c("WebKit's web-process extension is beside the executable", os.path.isfile(webext))
    webkit_module = os.path.join(root, "usr/lib/corvane/libcorvane-webkit.so")
    c("the WebKit module is beside the executable", os.path.isfile(webkit_module))
    for size in ICON_SIZES:
        icon = os.path.join(root, "usr/share/icons/hicolor/%dx%d/apps/corvane.png" % (size, size))
        c("theme icon %dx%d" % (size, size), os.path.exists(icon) and png_size(icon) == (size, size),
          os.path.exists(icon) and png_size(icon))
    for path in ("usr/share/man/man6/corvane.6.gz", "usr/share/doc/corvane/copyright",
                 "usr/share/doc/corvane/changelog.gz"):
        c(path, os.path.isfile(os.path.join(root, path)))
    # Every library the binary needs comes from a package named in Depends
    # (dpkg-shlibdeps adds a version floor where the library's package gives one).
    depends = {d.split()[0]: d for d in fields["Depends"].split(", ")}
    needed = re.findall(r"^\s*NEEDED\s+(\S+)$", run(["objdump", "-p", exe]).stdout, re.M)
    c("the binary needs the GUI libraries", "libgtk-3.so.0" in needed, needed)
    # WebKit is the module's and curl the HTTP helper's: the program starts
    # without loading WebKit and never maps curl.
    c("the binary does not need WebKit", not [n for n in needed if "webkit" in n], needed)
    c("the binary does not need curl", not [n for n in needed if "curl" in n], needed)
    module_needed = re.findall(r"^\s*NEEDED\s+(\S+)$", run(["objdump", "-p", webkit_module]).stdout, re.M)
    c("the WebKit module needs WebKit", "libwebkit2gtk-4.1.so.0" in module_needed, module_needed)
    helper = os.path.join(root, "usr/lib/corvane/corvane-http")
    c("the HTTP helper is beside the executable", os.access(helper, os.X_OK))
    helper_needed = re.findall(r"^\s*NEEDED\s+(\S+)$", run(["objdump", "-p", helper]).stdout, re.M)
    c("the HTTP helper needs curl", "libcurl.so.4" in helper_needed, helper_needed)
    needed = needed + [n for n in module_needed + helper_needed if n not in needed]
    c("the C library dependency has its version floor", re.match(r"libc6 \(>= ", depends.get("libc6", "")),
      fields["Depends"])
    owners = {}
    for line in run(["dpkg-query", "-S"] + ["*/" + n for n in needed]).stdout.splitlines():
        packages, path = line.split(": ", 1)
        for package in packages.split(", "):
            owners.setdefault(os.path.basename(path), set()).add(package.split(":")[0])
    for soname in needed:
        named = [depends[p] for p in owners.get(soname, ()) if p in depends]
        c("depends on the package of %s" % soname, named, (owners.get(soname), fields["Depends"]))
    with open(exe, "rb") as f:
        binary = f.read()
    # Nothing is read from the source tree's data at run time (skins are built in).
    source = os.path.abspath(args.source)
    stray = [d for d in ("skin", "packaging", "tests") if os.path.join(source, d).encode() in binary]
    c("the binary names no data folder of the source tree", not stray, stray)

    # The unpacked client, with no display: the conventions answer at once.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    version = run([link, "--version"], env=env)
    c("--version prints the version and exits 0",
      version.returncode == 0 and version.stdout == "Corvane %s\n" % EXPECTED_VERSION,
      (version.returncode, version.stdout, version.stderr))
    usage = run([link, "--help"], env=env)
    c("--help prints the usage and exits 0",
      usage.returncode == 0 and usage.stdout.startswith("Usage: corvane")
      and "|Type=OpenKeldo|" in usage.stdout and "CORVANE_PLATFORM" in usage.stdout,
      (usage.returncode, usage.stdout[:200], usage.stderr))
    # AppDir follows the link to the executable's own folder.
    c("Config.ini is read from the executable's folder",
      os.path.join(root, "usr/lib/corvane/Config.ini") in usage.stdout, usage.stdout)
    with tempfile.TemporaryDirectory(prefix="corvane-pkg-") as home:
        record = os.path.join(home, "record.txt")
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        headless = dict(env, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CACHE_HOME=os.path.join(home, "cache"),
                        CORVANE_PLATFORM="headless", CORVANE_HEADLESS_RECORD=record)
        keldo = run([link, "|type=OpenKeldo|"], env=headless)
        opened = open(record).read() if os.path.exists(record) else ""
        c("|type=OpenKeldo| opens the site page and ends",
          keldo.returncode == 0 and re.search(r"^open http://\S+/client/qtbx/tn\.php\?k=1$", opened, re.M),
          (keldo.returncode, opened, keldo.stderr))

    # The validators.
    desktop = os.path.join(root, "usr/share/applications/corvane.desktop")
    result = run(["desktop-file-validate", desktop])
    c("desktop-file-validate passes", result.returncode == 0 and not result.stdout.strip(),
      result.stdout + result.stderr)
    entry = open(desktop, encoding="utf-8").read() if os.path.exists(desktop) else ""
    for line in ("Name=Corvane微端", "Icon=corvane", "Exec=corvane", "Categories=Game;",
                 "StartupWMClass=TFFrmMain", "StartupNotify=true"):
        c("the desktop entry has " + line, re.search("^" + re.escape(line) + "$", entry, re.M))
    metainfo = glob.glob(os.path.join(root, "usr/share/metainfo/*.metainfo.xml"))
    c("one AppStream metainfo file", len(metainfo) == 1, metainfo)
    if metainfo:
        result = run(["appstreamcli", "validate", "--no-net", "--explain", metainfo[0]])
        c("appstreamcli validate passes", result.returncode == 0, result.stdout + result.stderr)
        text = open(metainfo[0], encoding="utf-8").read()
        c("the metainfo has a screenshot and the release 1.00",
          re.search(r"<screenshot[^>]*>.*<image>https://\S+</image>", text, re.S)
          and '<release version="%s"' % EXPECTED_VERSION in text
          and "<launchable type=\"desktop-id\">corvane.desktop</launchable>" in text)
        result = run(["appstreamcli", "validate-tree", "--no-net", root])
        c("appstreamcli validate-tree passes (entry, icon and metainfo agree)", result.returncode == 0,
          result.stdout + result.stderr)
    print("package check: %s" % ("passed" if c.ok else "FAILED"), flush=True)
    return 0 if c.ok else 1


def lintian(args):
    deb = package_path(os.path.abspath(args.out))
    result = run(["lintian", "--no-tag-display-limit", "--info", deb])
    print(result.stdout + result.stderr, flush=True)
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    print("lintian: %d error(s)" % len(errors))
    return 1 if errors or result.returncode not in (0, 1) else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=["build", "check", "lintian"])
    parser.add_argument("--build-dir")
    parser.add_argument("--out", required=True)
    parser.add_argument("--source", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    args = parser.parse_args()
    return {"build": build, "check": check, "lintian": lintian}[args.step](args)


if __name__ == "__main__":
    sys.exit(main())
