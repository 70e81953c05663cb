# Shared steps of the virtual-display checks; sourced, never run.
# The caller sets $pid (the program under test) before waiting on it.

# Exit code 77 (skipped) when a tool of the checks is missing.
xvfb_require() {
  local tag=$1 tool
  shift
  for tool in Xvfb xdotool xwd "$@"; do
    command -v "$tool" >/dev/null || { echo "$tag: $tool non disponibile"; exit 77; }
  done
}

# Runs a command under a virtual display of its own. The server picks a free
# display number itself (-displayfd), so checks started side by side never
# share one: `xvfb-run -a` can hand the same number to two of them.
xvfb_run() {
  local dir n="" server rc
  dir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
  server=$!
  for _ in $(seq 1 300); do
    n=$(head -1 "$dir/display" 2>/dev/null)
    [ -n "$n" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$n" ]; then
    echo "xvfb: il server virtuale non parte"
    cat "$dir/log"
    kill "$server" 2>/dev/null
    rm -rf "$dir"
    return 1
  fi
  DISPLAY=":$n" "$@"
  rc=$?
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
  return "$rc"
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
