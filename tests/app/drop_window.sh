#!/usr/bin/env bash
# End-to-end: two files dragged from another program onto the real window on a real X server, the way
# a file manager drags them (XDND, text/uri-list, copy or move offered). With no archive open the
# window asks for the new archive's name in "Create archive"; the name is typed, and the archive that
# comes out must hold both files (checked with Python's zipfile). The drag source must see a copy.
# Usage: drop_window.sh <tarnwick program> <drag source program> <screenshot path>
# Exit 77 (skipped) when a tool it needs is missing.
set -u
program=$1
source_program=$2
screenshot=$3
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/xvfb-lib.sh"

e2e_require_tools Xvfb xdotool python3
have_import=0
command -v import >/dev/null 2>&1 && have_import=1

e2e_setup
fail() {
  echo "FAIL: $*"
  [ "$have_import" -eq 1 ] && import -window root "$screenshot" 2>/dev/null && echo "screenshot: $screenshot"
  echo "--- tarnwick:"; cat "$work/app.log" 2>/dev/null
  echo "--- drag source:"; cat "$work/source.log" 2>/dev/null
  exit 1
}

mkdir -p "$work/files" "$work/made"
printf 'first dropped file\n' >"$work/files/one.txt"
printf 'second dropped file\n' >"$work/files/two.txt"

e2e_start_xvfb
export HOME="$work" XDG_CONFIG_HOME="$work/config"

"$program" >"$work/app.log" 2>&1 &
app_pid=$!
e2e_track "$app_pid"
window=$(e2e_wait_window "$app_pid" '^Tarnwick 1\.5$') || fail "no window titled 'Tarnwick 1.5'"
# No window manager runs: place the window beside the drag source, which takes the top left corner.
xdotool windowmove "$window" 300 50
for _ in $(seq 1 50); do
  geometry=$(xdotool getwindowgeometry "$window")
  case "$geometry" in *"Position: 300,50"*) break ;; esac
  sleep 0.1
done
size=$(echo "$geometry" | sed -n 's/.*Geometry: //p')
width=${size%x*}
height=${size#*x}
target_x=$((300 + width / 2))
target_y=$((50 + height / 2))

"$source_program" "$work/files/one.txt" "$work/files/two.txt" >"$work/source.log" 2>&1 &
source_pid=$!
e2e_track "$source_pid"
e2e_wait_window "$source_pid" '^drag source$' >/dev/null || fail "the drag source did not show its window"

# Press on the source, move in steps onto the window and release there once the window has answered
# the last position with a copy (the drag source prints each answer that changes the action).
xdotool mousemove 100 100 mousedown 1
for step in $(seq 1 10); do
  xdotool mousemove $((100 + (target_x - 100) * step / 10)) $((100 + (target_y - 100) * step / 10))
  sleep 0.05
done
xdotool mousemove $((target_x + 3)) $((target_y + 3))
answered=""
for _ in $(seq 1 300); do
  answered=$(grep '^over: ' "$work/source.log" | tail -n 1)
  [ "$answered" = "over: copy" ] && break
  sleep 0.1
done
[ "$answered" = "over: copy" ] || fail "the window did not take the dragged files (last answer: '$answered')"
xdotool mouseup 1

dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Create archive$' | head -n 1)
[ -n "$dialog" ] || fail "no 'Create archive' dialog after the drop"
xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
# The name field has the focus and proposes NewArchive.ZIP: replace it with a full path.
xdotool key --window "$dialog" ctrl+a
xdotool type --delay 5 "$work/made/dropped.zip"
xdotool key Return

check='
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    got = {n.rsplit("/", 1)[-1]: z.read(n).decode() for n in z.namelist() if not n.endswith("/")}
assert got == {"one.txt": "first dropped file\n", "two.txt": "second dropped file\n"}, got
'
ok=0
for _ in $(seq 1 150); do
  if [ -f "$work/made/dropped.zip" ] && python3 -c "$check" "$work/made/dropped.zip" 2>/dev/null; then
    ok=1; break
  fi
  sleep 0.2
done
[ "$ok" -eq 1 ] || fail "the dropped files did not end up in $work/made/dropped.zip"
[ "$have_import" -eq 1 ] && import -window "$window" "$screenshot" 2>/dev/null

action=$(grep -E '^(copy|move|ignored)$' "$work/source.log" | head -n 1)
[ "$action" = "copy" ] || fail "the drag source saw '$action', not a copy"
[ -f "$work/files/one.txt" ] && [ -f "$work/files/two.txt" ] || fail "the dragged files are gone"
echo "two files dragged from another program onto window $window ($size) went into a new archive"
exit 0
