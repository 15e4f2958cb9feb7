#!/usr/bin/env bash
# Renders the client's component gallery in both themes to PNG files:
#   tools/qml-gallery/qml-gallery.sh [output directory] [build directory]
# Builds the qml-gallery target first and runs it under Xvfb.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=${1:-$src/build-gallery/png}
build=${2:-$src/build-gallery}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$src" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target qml-gallery -j3 >/dev/null

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime xvfb-run -a -s '-screen 0 1280x800x24' \
  "$build/tests/qml/qml-gallery" "$here/Gallery.qml" "$out"
