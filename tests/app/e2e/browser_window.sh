#!/usr/bin/env bash
# End-to-end: "tarnwick" started without arguments on a real X server shows the browser view of its
# current folder, whose archives are drawn in the archive colour. Leaves a screenshot of the window.
# Usage: browser_window.sh <tarnwick program> <screenshot path> [scale]
# With a scale (QT_SCALE_FACTOR), on a 1280x1024 screen; the window must lie inside the screen.
# Exit 77 (skipped) when a tool it needs is missing.
set -u
program=$1
screenshot=$2
scale=${3:-}
source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/xvfb-lib.sh"

e2e_require_tools Xvfb xdotool import convert zip
e2e_setup

# The folder the program starts in: folders, a few files and two archives (drawn dark blue).
folder="$work/Projects"
mkdir -p "$folder/docs" "$folder/photos" "$folder/.cache"
printf 'Tarnwick end-to-end check\n' >"$folder/readme.txt"
head -c 20000 /dev/zero | tr '\0' 'x' >"$folder/report.txt"
printf 'program' >"$folder/setup.exe"
(cd "$folder" && zip -q "$folder/backup.zip" readme.txt report.txt)
cp "$folder/backup.zip" "$folder/music.rar"

if [ -n "$scale" ]; then
  export QT_SCALE_FACTOR=$scale E2E_SCREEN=1280x1024x24
fi
e2e_start_xvfb

(cd "$folder" && HOME="$work" XDG_CONFIG_HOME="$work/config" exec "$program") >"$work/app.log" 2>&1 &
app_pid=$!
e2e_track "$app_pid"

if ! window=$(e2e_wait_window "$app_pid" '^Tarnwick 1\.5$'); then
  echo "FAIL: no window titled 'Tarnwick 1.5'"; cat "$work/app.log"; exit 1
fi

# The folder is listed at start: wait until the archive rows' dark blue is on screen.
found=0
e2e_shot_until_colour "$window" 'rgb(0,64,128)' "$work/shot.png" && found=1
cp "$work/shot.png" "$screenshot"
if [ "$found" -ne 1 ]; then
  echo "FAIL: the browser shows no archive row of its folder (screenshot: $screenshot)"; cat "$work/app.log"; exit 1
fi
e2e_check_inside_screen "$window" || exit 1
size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
echo "window $window ($size) shows the browser of its folder; screenshot: $screenshot"
exit 0
