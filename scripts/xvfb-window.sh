#!/usr/bin/env bash
# Runs a test program under a virtual X display, waits for its window by
# title, sends keys to it, grabs the window from the X server into a PNG and,
# with --check, lets the program judge the picture.
#   xvfb-window.sh [--check] <title> "<keys>" <out.png> <program> [args...]
# <keys> are xdotool key names separated by blanks ("Tab", "ctrl+F9"), or
# "click:<name>": a click where the program wrote "<name> <x> <y>" (window
# coordinates) into the file $TAVO_XVFB_POINTS names, or "wait:<name>": wait
# (up to 60 s) until the program wrote a line "<name> ..." there; the
# check runs "<program> --check <out.png>" and its exit code is the result.
# The dump becomes a PNG through $TAVO_XWD_PNG (the build's tavo-xwd-png).
# Exit code 77 (skipped) without Xvfb, xdotool or xwd.
set -u
. "$(dirname "$0")/xvfb-lib.sh"
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
if [ "${TAVO_XVFB_INNER:-}" != 1 ]; then
  [ -x "${TAVO_XWD_PNG:-}" ] || { echo "xvfb-window: TAVO_XWD_PNG non indicato"; exit 1; }
  xvfb_require xvfb-window
  export TAVO_XVFB_INNER=1 TAVO_XVFB_CHECK=$check
  xvfb_run bash "$0" "$@"
  exit $?
fi

title=$1 keys=$2 out=$3
shift 3
unset QT_QPA_PLATFORM
export TAVO_XVFB_POINTS="$out.points"
rm -f "$TAVO_XVFB_POINTS"
"$@" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

window=$(xvfb_wait_window "$title") || { echo "xvfb-window: la finestra \"$title\" non compare"; exit 1; }
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.3
for key in $keys; do
  case $key in
    click:*)
      name=${key#click:}
      point=$(xvfb_wait_point "$name") || { echo "xvfb-window: punto \"$name\" non indicato dal programma"; exit 1; }
      # shellcheck disable=SC2086
      xdotool mousemove --window "$window" $point click 1
      sleep 0.4
      ;;
    wait:*)
      name=${key#wait:} found=0
      for _ in $(seq 1 600); do
        awk -v n="$name" '$1 == n { f = 1 } END { exit !f }' "$TAVO_XVFB_POINTS" 2>/dev/null && { found=1; break; }
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      [ "$found" = 1 ] || { echo "xvfb-window: il programma non ha indicato \"$name\""; exit 1; }
      ;;
    *) xdotool key --window "$window" "$key" ;;
  esac
done
# On a busy machine the program may repaint after the first grab: the
# picture is grabbed again, a little later each time, before the check fails.
rc=1
for wait in 0.5 1 2 3 4; do
  sleep "$wait"
  xvfb_grab "$window" "$out" || exit 1
  [ "${TAVO_XVFB_CHECK:-0}" = 1 ] || { rc=0; break; }
  "$1" --check "$out" && { rc=0; break; }
done
rm -f "$TAVO_XVFB_POINTS"
echo "xvfb-window: $out"
exit "$rc"
