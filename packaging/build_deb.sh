#!/usr/bin/env bash
# Builds a release of the client and its Debian package into build-release/
# (or $BUILD_DIR). Arguments go on to CMake, e.g. the site:
#   packaging/build_deb.sh -DCORVANE_SITE_BASE_URL=https://game.example.com
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-release}
# Debian's hardened build flags (read by CMake when it first configures).
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
CFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS CFLAGS LDFLAGS
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build "$BUILD_DIR" -j2
(cd "$BUILD_DIR" && cpack -G DEB)
ls "$BUILD_DIR"/corvane_*.deb
