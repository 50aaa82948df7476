#!/usr/bin/env bash
# Starts the real program on a private X server, waits for its main window, takes a screenshot and
# ends the program. Usage: main_window.sh <tarnwick executable> <screenshot folder>
set -uo pipefail
program=$1
shots=$2
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-lib.sh"

e2e_require_tools Xvfb xdotool import
e2e_setup
e2e_start_xvfb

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
e2e_track "$app_pid"

if ! window=$(e2e_wait_window "$app_pid" '^Tarnwick 1\.5$'); then
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "FAIL: the program ended before showing its window"; cat "$work/app.log"; exit 1
  fi
  echo "FAIL: no window titled \"Tarnwick 1.5\" within 30 s"; cat "$work/app.log"; exit 1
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
exit 0
