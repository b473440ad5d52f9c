#!/usr/bin/env bash
# Runs the AT-SPI checks of the window: a session bus of their own, the
# accessibility bus on it, a virtual display with a window manager, and the
# checking script (which starts Reelshelf itself).
#   run-atspi.sh PROGRAM SCRIPT PYTHON
set -u
program=$1 script=$2 python=$3
if [ -z "${IN_RS_SESSION:-}" ]; then
  for tool in dbus-run-session Xvfb openbox xdotool ffmpeg /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "run-atspi: $tool is missing (see ./dev)" >&2; exit 1; }
  done
  "$python" -c 'import pyatspi' 2>/dev/null || { echo "run-atspi: python3-pyatspi is missing (see ./dev)" >&2; exit 1; }
  IN_RS_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
display=$(head -n 1 "$work/display")
[ -n "$display" ] || { echo "run-atspi: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
openbox >/dev/null 2>&1 &
pids+=($!)
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
# Screen readers find programs only with the toolkit's bridge on.
unset NO_AT_BRIDGE
"$python" "$script" "$program" "$work"
