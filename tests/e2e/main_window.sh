#!/usr/bin/env bash
# Starts the real program on a private X server, waits for its main window, takes a screenshot and
# ends the program. Usage: main_window.sh <tarnwick executable> <screenshot folder>
set -uo pipefail
program=$1
shots=$2

for tool in Xvfb xdotool import; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/setup installs it)"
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

# Xvfb picks a free display itself and writes its number to the descriptor we give it.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

# A private home, so the run neither reads nor changes the user's settings.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# A few files for the browser view to show.
mkdir -p "$HOME/Documents" "$HOME/Pictures"
printf 'Shopping list\n' >"$HOME/notes.txt"
printf '# Project\n' >"$HOME/README.md"
if command -v python3 >/dev/null 2>&1; then
  python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("notes.txt", "Shopping list\n" * 50)' "$HOME/backup.zip"
fi
(cd "$HOME" && QT_QPA_PLATFORM=xcb exec "$program") >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name "^Tarnwick 1\.5$" 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "FAIL: the program ended before showing its window"; cat "$work/app.log"; exit 1
  fi
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "FAIL: no window titled \"Tarnwick 1.5\" within 20 s"; cat "$work/app.log"; exit 1
fi
echo "window $window: $(xdotool getwindowname "$window")"

# Let the first paint finish before the picture is taken.
sleep 1
mkdir -p "$shots"
if ! import -window "$window" "$shots/main-window.png"; then
  echo "FAIL: screenshot failed"; exit 1
fi
echo "screenshot: $shots/main-window.png"

if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "FAIL: the program ended while its window was shown"; cat "$work/app.log"; exit 1
fi
kill "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=""
exit 0
