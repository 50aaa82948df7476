#!/usr/bin/env bash
# End-to-end: two entries dragged out of the archive view of the real window on a real X server onto
# another program that takes files as a file manager's folder window does (XDND, text/uri-list).
# The target must be offered a move and get both files with the entries' contents, and the files must
# have left the program's scratch folder.
# Usage: drag_out.sh <tarnwick program> <drop target program> <screenshot path>
# Exit 77 (skipped) when a tool it needs is missing.
set -u
program=$1
target_program=$2
screenshot=$3
source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/xvfb-lib.sh"

e2e_require_tools Xvfb xdotool python3 import

e2e_setup
fail() {
  echo "FAIL: $*"
  import -window root "$screenshot" 2>/dev/null && echo "screenshot: $screenshot"
  echo "--- tarnwick:"; cat "$work/app.log" 2>/dev/null
  echo "--- drop target:"; cat "$work/target.log" 2>/dev/null
  exit 1
}

mkdir -p "$work/home" "$work/tmp" "$work/folder"
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("docs/one file.txt", "first entry\n")
    z.writestr("two.txt", "second entry\n")' "$work/home/out.zip" || fail "python3 could not write the archive"

e2e_start_xvfb
# The scratch folder lands below TMPDIR, inside this run's folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work/tmp"

"$target_program" "$work/folder" >"$work/target.log" 2>&1 &
target_pid=$!
e2e_track "$target_pid"
e2e_wait_window "$target_pid" '^drop target$' >/dev/null || fail "the drop target did not show its window"

(cd "$HOME" && exec "$program" "$work/home/out.zip") >"$work/app.log" 2>&1 &
app_pid=$!
e2e_track "$app_pid"
window=$(e2e_wait_window "$app_pid" '^Tarnwick 1\.5$') || fail "no window titled 'Tarnwick 1.5'"
# No window manager runs: place the window beside the drop target, which takes the top left corner.
xdotool windowmove "$window" 300 0
for _ in $(seq 1 50); do
  case "$(xdotool getwindowgeometry "$window")" in *"Position: 300,0"*) break ;; esac
  sleep 0.1
done

# The listed archive shows its first row selected: find that row by the selection's colour.
find_row='
import sys
data = open(sys.argv[1], "rb").read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
at += 1
width, height = int(fields[1]), int(fields[2])
pixels = data[at:]
rows = []
for y in range(height):
    line = pixels[y * width * 3:(y + 1) * width * 3]
    x = line.find(bytes((48, 140, 198)) * 30)
    if x >= 0 and x % 3 == 0:
        rows.append((y, x // 3))
if not rows:
    sys.exit(1)
top, left = rows[0]
bottom = top
while bottom + 1 - top < len(rows) and rows[bottom + 1 - top][0] == bottom + 1:
    bottom += 1
print(left + 40, (top + bottom) // 2, bottom - top + 1)
'
row=""
for _ in $(seq 1 100); do
  import -window "$window" -depth 8 "$work/window.ppm" 2>/dev/null
  row=$(python3 -c "$find_row" "$work/window.ppm" 2>/dev/null) && break
  sleep 0.2
done
[ -n "$row" ] || fail "no selected row in the archive view"
read -r row_x row_y row_h <<<"$row"
x=$((300 + row_x))
first=$row_y
second=$((row_y + row_h))

# Both rows selected, then a press on the second and a move in steps onto the drop target; the button
# goes up once the target has seen the drag.
xdotool mousemove "$x" "$first" click 1
sleep 0.3
xdotool keydown ctrl mousemove "$x" "$second" click 1 keyup ctrl
sleep 0.3
xdotool mousemove "$x" "$second" mousedown 1
for step in $(seq 1 10); do
  xdotool mousemove $((x + (100 - x) * step / 10)) $((second + (100 - second) * step / 10))
  sleep 0.05
done
xdotool mousemove 103 103
offered=""
for _ in $(seq 1 300); do
  offered=$(grep '^over: ' "$work/target.log" | head -n 1)
  [ -n "$offered" ] && break
  sleep 0.1
done
[ -n "$offered" ] || fail "the drag never reached the drop target"
sleep 0.3
xdotool mouseup 1

[ "$offered" = "over: move " ] || fail "the target was offered '$offered', not a move only"
for _ in $(seq 1 150); do
  [ -f "$work/folder/one file.txt" ] && [ -f "$work/folder/two.txt" ] && break
  sleep 0.2
done
[ "$(cat "$work/folder/one file.txt" 2>/dev/null)" = "first entry" ] || fail "one file.txt did not arrive whole"
[ "$(cat "$work/folder/two.txt" 2>/dev/null)" = "second entry" ] || fail "two.txt did not arrive whole"
grep -qx 'dropped: move' "$work/target.log" || fail "the drop was no move"
left=$(find "$work/tmp" -type f | wc -l)
[ "$left" -eq 0 ] || fail "$left file(s) stayed in the scratch folder"
echo "two entries dragged out of window $window landed in the target's folder"
exit 0
