#!/usr/bin/env bash
# Without any display the window cannot be seen: the program says so and ends at once with status 1.
# On the offscreen platform, asked for on purpose, it must start and keep running (it does not end by
# itself): it may neither crash nor hang on an invisible question.
# Usage: no_display.sh <tarnwick executable>
set -uo pipefail
program=$1

work=$(mktemp -d)
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home"
(cd "$work/home" && exec timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/.config" "$program") >"$work/none.log" 2>&1
status=$?
if [ "$status" -ne 1 ] || ! grep -q "no display" "$work/none.log"; then
  cat "$work/none.log"
  echo "FAIL: without a display the program ended with status $status (expected 1 and a message)"
  exit 1
fi

(cd "$work/home" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/.config" "$program") >"$work/app.log" 2>&1 &
app_pid=$!

# The shown window's start-up writes the file types into the program's registry file first: wait for
# that (60 s at most, however loaded the machine) rather than for a time that must be long enough.
registry="$work/home/.config/tarnwick/registry.json"
for _ in $(seq 1 600); do
  [ -s "$registry" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
  if [ ! -s "$registry" ]; then
    cat "$work/app.log"
    echo "FAIL: no start-up within 60 s without a display (waiting on an invisible question?)"
    exit 1
  fi
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null
  app_pid=""
  echo "without a display: status 1 and a message; offscreen: running after its start-up"
  exit 0
fi
wait "$app_pid"
status=$?
app_pid=""
cat "$work/app.log"
if [ "$status" -eq 0 ]; then
  echo "ended by itself with status 0"
  exit 0
fi
echo "FAIL: ended with status $status without a display"
exit 1
