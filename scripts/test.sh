#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs the whole test suite,
# then the unit and component tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer (a second build folder, build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
(cd build && ctest --output-on-failure -j2 --timeout 300)
./scripts/sanitize.sh
