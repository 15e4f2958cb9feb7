#!/usr/bin/env bash
# Renders the transfer page's upload lists (running uploads mid-transfer to
# the fake server, a failed one, the finished list, the ingest tool's
# exchange lists) in both themes to PNG files:
#   tools/upload-screens/upload-screens.sh [output directory] [build directory]
# Builds the upload-screens target first and runs it under Xvfb.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=${1:-$src/build-gallery/uploads}
build=${2:-$src/build-gallery}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$src" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target upload-screens -j3 >/dev/null

runtime=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$runtime" "$home"' EXIT
chmod 700 "$runtime"
HOME=$home XDG_RUNTIME_DIR=$runtime xvfb-run -a -s '-screen 0 1280x1024x24' \
  "$build/tests/upload-screens" "$out"
