#!/usr/bin/env bash
# End-to-end: "tarnwick some.zip" on a real X server shows the archive view with the entries of an
# archive made by Info-ZIP zip. Leaves a screenshot of the window in the build folder.
# Usage: archive_window.sh <tarnwick program> <screenshot path>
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

# An archive made by Info-ZIP zip: a few files, one of them an archive (drawn dark blue).
mkdir -p "$work/src/docs" "$work/src/backup"
printf 'Tarnwick end-to-end check\n' >"$work/src/readme.txt"
head -c 20000 /dev/zero | tr '\0' 'x' >"$work/src/docs/manual.txt"
printf 'program' >"$work/src/docs/setup.exe"
(cd "$work/src" && zip -q "$work/src/backup/old.zip" readme.txt)
(cd "$work/src" && zip -qr "$work/some.zip" readme.txt docs backup)

# Xvfb tells the display it took once it is ready to accept clients.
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

HOME="$work" XDG_CONFIG_HOME="$work/config" "$program" "$work/some.zip" >"$work/app.log" 2>&1 &
app_pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tarnwick 1\.5$' | head -n 1)
if [ -z "$window" ]; then
  echo "FAIL: no window titled 'Tarnwick 1.5'"; cat "$work/app.log"; exit 1
fi

# The rows are listed once the window is up: wait until the archive row's dark blue is on screen.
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
  echo "FAIL: the archive view shows no archive row (screenshot: $screenshot)"; cat "$work/app.log"; exit 1
fi
size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
echo "window $window ($size) shows the archive; screenshot: $screenshot"
exit 0
