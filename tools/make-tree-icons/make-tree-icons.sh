#!/usr/bin/env bash
# Draws the folder trees' icons (the spaces, folders, shares, favourites and
# the expand indicators) with ImageMagick into Launcher/qml/assets/images/icons.
# They are simple drawings of ours; run it again after changing a drawing and
# commit the PNG files.
#
#   tools/make-tree-icons/make-tree-icons.sh [output directory]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../Launcher/qml/assets/images/icons}
mkdir -p "$out/file"
im() { /usr/bin/convert "$@"; }

# A flat folder: the tab and the body, 36x32 (shown at 18x16).
folder() { # colour, output, extra draw commands
  im -size 36x32 xc:none -fill "$1" -stroke none \
    -draw "roundrectangle 1,3 15,10 2,2" \
    -draw "roundrectangle 1,7 34,30 3,3" \
    ${3:+-draw "$3"} "$2"
}
folder "#F2B84B" "$out/file/folder-close.png"
# Open: the back in a darker shade, the front leaning forward.
im -size 36x32 xc:none -stroke none \
  -fill "#D99A2B" -draw "roundrectangle 1,3 15,10 2,2" -draw "roundrectangle 1,7 32,30 3,3" \
  -fill "#F7CB6E" -draw "polygon 6,13 35,13 30,30 1,30" \
  "$out/file/folder-open.png"
# Shared folder: a folder with a white share mark (three joined dots).
folder "#5A9BF0" "$out/file/share_icon.png" \
  "fill white stroke white stroke-width 2 line 13,20 22,15 line 13,20 22,25 stroke none circle 13,20 13,23 circle 22,15 22,18 circle 22,25 22,28"

# A space: a rounded square of its colour with a white glyph, 60x60 (shown
# at 30x30).
space() { # colour, output, glyph draw commands
  im -size 60x60 xc:none -fill "$1" -stroke none -draw "roundrectangle 6,6 53,53 10,10" \
    -fill white -stroke white -draw "$3" "$2"
}
# Whole space: four tiles.
space "#2D7FF0" "$out/tree_all.png" \
  "stroke none rectangle 17,17 28,28 rectangle 32,17 43,28 rectangle 17,32 28,43 rectangle 32,32 43,43"
# Personal space: a person.
space "#2AAE7A" "$out/tree_person.png" \
  "stroke none circle 30,23 30,30 ellipse 30,46 14,9 180,360"
# Public space: a globe.
space "#F0A02D" "$out/tree_public.png" \
  "fill none stroke-width 3 circle 30,30 30,44 ellipse 30,30 6,14 0,360 line 16,30 44,30"
# Project space: two people.
space "#8A63D2" "$out/tree_group.png" \
  "stroke none circle 23,25 23,31 ellipse 23,44 10,7 180,360 circle 38,25 38,31 ellipse 38,44 10,7 180,360"

# The personal folders and the favourites: smaller marks without a tile,
# 36x32 like the folders.
im -size 36x32 xc:none -fill "#2AAE7A" -stroke none \
  -draw "roundrectangle 1,3 15,10 2,2" -draw "roundrectangle 1,7 34,30 3,3" \
  -fill white -draw "circle 18,15 18,19" -draw "ellipse 18,27 7,5 180,360" "$out/tree_userid.png"
im -size 36x32 xc:none -fill "#F0C02D" -stroke none \
  -draw "polygon 18,2 22,12 33,12 24,19 28,30 18,23 8,30 12,19 3,12 14,12" "$out/tree_favorite.png"

# Expand indicators, drawn dark and tinted by the views: a triangle pointing
# right (collapsed) and one pointing down (expanded).
im -size 20x22 xc:none -fill "#333333" -stroke none -draw "polygon 3,1 19,11 3,21" "$out/collapse.png"
im -size 22x20 xc:none -fill "#333333" -stroke none -draw "polygon 1,3 21,3 11,19" "$out/expansion.png"

# The library's folder cards (160x90, each theme's card colour): the tree's
# closed folder, drawn larger, so that a folder reads the same in the tree
# and in the list.
folder_tile() { # background, output
  im -size 160x90 xc:"$1" -fill "#F2B84B" -stroke none \
    -draw "roundrectangle 56,23 79,34 3,3" \
    -draw "roundrectangle 56,29 104,67 5,5" "$2"
}
folder_tile "#F2F4F7" "$out/file/folder-type.png"
folder_tile "#292B2E" "$out/file/folder-type-black.png"

# Keep the files small and free of time stamps, so that a rerun changes nothing.
for f in "$out"/*.png "$out"/file/*.png; do
  im "$f" -define png:exclude-chunks=date,time -strip "$f"
done
ls "$out" "$out/file"
