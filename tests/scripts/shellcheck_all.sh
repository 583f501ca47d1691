#!/usr/bin/env bash
# Runs shellcheck over .ci/run and every shell script in the tree (build
# folders and git metadata left out).
set -euo pipefail
root=${1:-$(dirname "$0")/../..}
cd "$root"
mapfile -t scripts < <(find . -type d \( -name .git -o -name 'build*' \) -prune -o -type f -name '*.sh' -print | sort)
scripts+=(.ci/run)
shellcheck "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts clean"
