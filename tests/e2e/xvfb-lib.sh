# Sourced by the real-window checks: a private X server on a free display, waiting for a window, a
# screenshot that waits for a colour, and the cleanup. Each check keeps its own steps and messages.
#
#   e2e_require_tools TOOL...       exits 77 (skipped) when one of them is missing
#   e2e_setup                       makes the scratch folder $work and ends everything at exit
#   e2e_track PID                   a process the cleanup ends (last started, first ended)
#   e2e_start_xvfb                  starts Xvfb (screen E2E_SCREEN, 1024x768x24 unless set), exports
#                                   DISPLAY; exits 1 when it does not come up
#   e2e_check_inside_screen WINDOW  fails when WINDOW reaches past the edges of the screen
#   e2e_wait_window PID NAME        prints the first visible window whose name matches NAME, while
#                                   PID runs (30 s at most); fails when there is none
#   e2e_shot_until_colour WINDOW COLOUR FILE
#                                   screenshots WINDOW into FILE until COLOUR shows (20 s at most)

e2e_require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (scripts/setup installs it)"
      exit 77
    fi
  done
}

e2e_pids=()
e2e_xvfb_pid=""

e2e_cleanup() {
  local i
  for ((i = ${#e2e_pids[@]} - 1; i >= 0; i--)); do
    kill "${e2e_pids[i]}" 2>/dev/null && wait "${e2e_pids[i]}" 2>/dev/null
  done
  [ -n "$e2e_xvfb_pid" ] && kill "$e2e_xvfb_pid" 2>/dev/null && wait "$e2e_xvfb_pid" 2>/dev/null
  rm -rf "$work"
}

e2e_setup() {
  work=$(mktemp -d)
  trap e2e_cleanup EXIT
}

e2e_track() {
  e2e_pids+=("$1")
}

e2e_start_xvfb() {
  # Xvfb picks a free display itself and tells its number once it accepts clients.
  mkfifo "$work/displayfd"
  Xvfb -displayfd 5 -screen 0 "${E2E_SCREEN:-1024x768x24}" -nolisten tcp 5>"$work/displayfd" 2>"$work/xvfb.log" &
  e2e_xvfb_pid=$!
  local display=""
  read -r -t 30 display <"$work/displayfd" || true
  if [ -z "$display" ]; then
    echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1
  fi
  export DISPLAY=":$display"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

e2e_wait_window() {
  local pid=$1 name=$2 window="" _
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    # A program that ended shows no window: stop waiting at once.
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$window" ] || return 1
  echo "$window"
}

e2e_shot_until_colour() {
  local window=$1 colour=$2 file=$3 count _
  for _ in $(seq 1 100); do
    import -window "$window" "$file" 2>/dev/null
    count=$(convert "$file" -fill white +opaque "$colour" -fill black -opaque "$colour" \
            -negate -format '%[fx:mean*w*h]' info: 2>/dev/null | cut -d. -f1)
    [ "${count:-0}" -gt 3 ] && return 0
    sleep 0.2
  done
  return 1
}

e2e_check_inside_screen() {
  local window=$1 x y w h sw sh
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$X y=$Y w=$WIDTH h=$HEIGHT
  read -r sw sh < <(xdotool getdisplaygeometry)
  if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt "$sw" ] || [ $((y + h)) -gt "$sh" ]; then
    echo "FAIL: the window (${w}x${h} at $x,$y) reaches past the screen (${sw}x${sh})"
    return 1
  fi
}
