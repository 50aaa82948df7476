#!/usr/bin/env bash
# End-to-end: "tarnwick some.zip" on a real X server shows the archive view with the entries of an
# archive made by Info-ZIP zip. Leaves a screenshot of the window in the build folder.
# Usage: archive_window.sh <tarnwick program> <screenshot path> [scale]
# With a scale (QT_SCALE_FACTOR), on a 1280x1024 screen; the window must lie inside the screen.
# Exit 77 (skipped) when a tool it needs is missing.
set -u
program=$1
screenshot=$2
scale=${3:-}
source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/xvfb-lib.sh"

e2e_require_tools Xvfb xdotool import convert zip
e2e_setup

# An archive made by Info-ZIP zip: a few files, one of them an archive (drawn dark blue).
mkdir -p "$work/src/docs" "$work/src/backup"
printf 'Tarnwick end-to-end check\n' >"$work/src/readme.txt"
head -c 20000 /dev/zero | tr '\0' 'x' >"$work/src/docs/manual.txt"
printf 'program' >"$work/src/docs/setup.exe"
(cd "$work/src" && zip -q "$work/src/backup/old.zip" readme.txt)
(cd "$work/src" && zip -qr "$work/some.zip" readme.txt docs backup)

if [ -n "$scale" ]; then
  export QT_SCALE_FACTOR=$scale E2E_SCREEN=1280x1024x24
fi
e2e_start_xvfb

HOME="$work" XDG_CONFIG_HOME="$work/config" "$program" "$work/some.zip" >"$work/app.log" 2>&1 &
app_pid=$!
e2e_track "$app_pid"

if ! window=$(e2e_wait_window "$app_pid" '^Tarnwick 1\.5$'); then
  echo "FAIL: no window titled 'Tarnwick 1.5'"; cat "$work/app.log"; exit 1
fi

# The rows are listed once the window is up: wait until the archive row's dark blue is on screen.
found=0
e2e_shot_until_colour "$window" 'rgb(0,64,128)' "$work/shot.png" && found=1
cp "$work/shot.png" "$screenshot"
if [ "$found" -ne 1 ]; then
  echo "FAIL: the archive view shows no archive row (screenshot: $screenshot)"; cat "$work/app.log"; exit 1
fi
e2e_check_inside_screen "$window" || exit 1
size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
echo "window $window ($size) shows the archive; screenshot: $screenshot"
exit 0
