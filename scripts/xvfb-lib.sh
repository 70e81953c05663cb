# Shared steps of the virtual-display checks; sourced, never run.
# The caller sets $pid (the program under test) before waiting on it.

# Exit code 77 (skipped) when a tool of the checks is missing.
xvfb_require() {
  local tag=$1 tool
  shift
  for tool in xvfb-run xdotool xwd "$@"; do
    command -v "$tool" >/dev/null || { echo "$tag: $tool non disponibile"; exit 77; }
  done
}

# The id of the visible window titled exactly <title>; fails when the program
# ends or after 30 s.
xvfb_wait_window() {
  local title=$1 w=""
  for _ in $(seq 1 150); do
    w=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# "<x> <y>" of the point the program wrote as "<name> <x> <y>" into
# $TAVO_XVFB_POINTS; fails when the program ends or after 5 s.
xvfb_wait_point() {
  local name=$1 point=""
  for _ in $(seq 1 50); do
    point=$(awk -v n="$name" '$1 == n { print $2, $3; exit }' "$TAVO_XVFB_POINTS" 2>/dev/null)
    [ -n "$point" ] && { echo "$point"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The window grabbed from the X server into <png> through $TAVO_XWD_PNG.
xvfb_grab() {
  local window=$1 png=$2
  xwd -silent -id "$window" -out "$png.xwd" || return 1
  "$TAVO_XWD_PNG" "$png.xwd" "$png" || return 1
  rm -f "$png.xwd"
  [ -s "$png" ]
}
