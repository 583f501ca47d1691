#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Works as root, or as a normal user with sudo; without either it names the
# missing packages and the command that installs them, and fails.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libcairo2-dev libpango1.0-dev
  libcurl4-openssl-dev libasound2-dev libgdk-pixbuf-2.0-dev libx11-dev libxext-dev
  # the UI texts are Chinese
  fonts-noto-cjk
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 procps shellcheck
  # end-to-end runs: a display, a window manager, a tray, input and screenshots
  xvfb xauth openbox xdotool trayer scrot x11-utils
  # translucency as a user sees it: a compositing manager
  xcompmgr
  # the game mute heard for real: a sound server with a null sink, and the
  # engine's way to it
  pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio
  # a private session bus for the StatusNotifier tray
  dbus-daemon
  # the Debian package and its checks
  dpkg-dev lintian appstream desktop-file-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# As root apt-get runs directly; otherwise through sudo, which must pass the
# non-interactive frontend on to apt-get.
run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: these packages are missing: ${missing[*]}" >&2
    echo "setup: install them as root with:" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  run_as_root=(sudo)
fi

echo "setup: installing ${missing[*]}"
run_as_root+=(env DEBIAN_FRONTEND=noninteractive)
"${run_as_root[@]}" apt-get update -qq
"${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
