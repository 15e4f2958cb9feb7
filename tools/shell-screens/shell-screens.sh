#!/usr/bin/env bash
# Renders the client's shell (main window on each tab, the production library
# in list view as well, the settings dialog's four pages, a toast queue, the
# desktop widget, the library's edit dialogs) in both themes to PNG files:
#   tools/shell-screens/shell-screens.sh [output directory] [build directory]
# Builds the shell-screens target first and runs it under Xvfb.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=${1:-$src/build-gallery/shell}
build=${2:-$src/build-gallery}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$src" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target shell-screens -j3 >/dev/null

runtime=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$runtime" "$home"' EXIT
chmod 700 "$runtime"
# The cropper page's web engine refuses its sandbox when run as root.
HOME=$home XDG_RUNTIME_DIR=$runtime QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a -s '-screen 0 1280x1024x24' \
  "$build/tests/shell-screens" "$out"
