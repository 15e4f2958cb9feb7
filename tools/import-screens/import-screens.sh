#!/usr/bin/env bash
# Renders the import dialog (a grouped list with tags, the folder chooser) in
# both themes to PNG files:
#   tools/import-screens/import-screens.sh [output directory] [build directory]
# Builds the import-screens target first and runs it under Xvfb.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=${1:-$src/build-gallery/import}
build=${2:-$src/build-gallery}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$src" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target import-screens -j3 >/dev/null

runtime=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$runtime" "$home"' EXIT
chmod 700 "$runtime"
HOME=$home XDG_RUNTIME_DIR=$runtime xvfb-run -a -s '-screen 0 1280x1024x24' \
  "$build/tests/import-screens" "$out"
