#!/usr/bin/env bash
# End-to-end: "tarnwick" started without arguments on a real X server shows the browser view of its
# current folder, whose archives are drawn in the archive colour. Leaves a screenshot of the window.
# Usage: browser_window.sh <tarnwick program> <screenshot path>
# Exit 77 (skipped) when a tool it needs is missing.
set -u
program=$1
screenshot=$2

for tool in Xvfb xdotool import convert zip; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The folder the program starts in: folders, a few files and two archives (drawn dark blue).
folder="$work/Projects"
mkdir -p "$folder/docs" "$folder/photos" "$folder/.cache"
printf 'Tarnwick end-to-end check\n' >"$folder/readme.txt"
head -c 20000 /dev/zero | tr '\0' 'x' >"$folder/report.txt"
printf 'program' >"$folder/setup.exe"
(cd "$folder" && zip -q "$folder/backup.zip" readme.txt report.txt)
cp "$folder/backup.zip" "$folder/music.rar"

mkfifo "$work/displayfd"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/displayfd" 2>"$work/xvfb.log" &
xvfb_pid=$!
display=""
read -r -t 30 display <"$work/displayfd" || true
if [ -z "$display" ]; then
  echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi
export DISPLAY=":$display"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

(cd "$folder" && HOME="$work" XDG_CONFIG_HOME="$work/config" exec "$program") >"$work/app.log" 2>&1 &
app_pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tarnwick 1\.5$' | head -n 1)
if [ -z "$window" ]; then
  echo "FAIL: no window titled 'Tarnwick 1.5'"; cat "$work/app.log"; exit 1
fi

# The folder is listed at start: wait until the archive rows' dark blue is on screen.
found=0
for _ in $(seq 1 100); do
  import -window "$window" "$work/shot.png" 2>/dev/null
  blue=$(convert "$work/shot.png" -fill white +opaque 'rgb(0,64,128)' -fill black -opaque 'rgb(0,64,128)' \
         -negate -format '%[fx:mean*w*h]' info: 2>/dev/null | cut -d. -f1)
  if [ "${blue:-0}" -gt 3 ]; then found=1; break; fi
  sleep 0.2
done
cp "$work/shot.png" "$screenshot"
if [ "$found" -ne 1 ]; then
  echo "FAIL: the browser shows no archive row of its folder (screenshot: $screenshot)"; cat "$work/app.log"; exit 1
fi
size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
echo "window $window ($size) shows the browser of its folder; screenshot: $screenshot"
exit 0
