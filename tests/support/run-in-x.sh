#!/usr/bin/env bash
# Runs a command in an X server of its own (Xvfb) with a window manager
# (openbox), so that windows are mapped, placed, activated and given the
# keyboard focus as on a desktop. The server picks a free display number
# itself and reports it (-displayfd), so runs side by side never race for
# one. The command's exit code is the script's.
#
#   run-in-x.sh [--size WxH] COMMAND [ARG...]
set -euo pipefail

size=1600x1200
if [ "${1:-}" = "--size" ]; then
  size=$2
  shift 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zephyra-x.XXXXXX")
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until the check succeeds; gives up only if the server or window
# manager died, or after a generous bound for a badly overloaded machine.
wait_for() {
  local what=$1 pid=$2
  shift 2
  for _ in $(seq 1 1200); do
    if "$@"; then return 0; fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "run-in-x: $what ended before it was ready" >&2
      return 1
    fi
    sleep 0.05
  done
  echo "run-in-x: $what did not get ready" >&2
  return 1
}

Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for Xvfb "$xvfb_pid" grep -q '[0-9]' "$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(tr -dc '0-9' <"$work/display")"

# A home of its own, so that no settings of the machine's user leak in.
mkdir -p "$work/home/.config"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  openbox --sm-disable >"$work/wm.log" 2>&1 &
wm_pid=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for openbox "$wm_pid" wm_ready || { cat "$work/wm.log" >&2; exit 1; }

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
set +e
"$@"
rc=$?
set -e
exit $rc
