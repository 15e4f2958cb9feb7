#!/usr/bin/env bash
# Renders the player window (video, upright video, audio, picture, full
# screen, the basic-information panels, the face panel read-only and
# editing with a group menu open, the voice panel with a search, its plain
# text and an editor, the on-screen-text pages of a video and a picture, the
# error dialog, a notice and a confirmation) in both themes to PNG files:
#   tools/player-screens/player-screens.sh [output directory] [build directory]
# Builds the player-screens target first and runs it under Xvfb on a
# 1440x900 screen.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=${1:-$src/build-gallery/player}
build=${2:-$src/build-gallery}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$src" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target player-screens -j3 >/dev/null

runtime=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$runtime" "$home"' EXIT
chmod 700 "$runtime"
HOME=$home XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1440x900x24' \
  "$build/tests/player/player-screens/player-screens" "$out"
