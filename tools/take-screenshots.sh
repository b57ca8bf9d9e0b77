#!/usr/bin/env bash
# Screenshots of every look on every page, at normal scale and at 1.5x, taken
# in an X server of their own (tests/support/run-in-x.sh) and driven with
# xdotool as a user drives the program.
#
#   tools/take-screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR is a build with the tests and tools (default build/test); the
# pictures go to OUT_DIR (default BUILD_DIR/screenshots), named
#   <scale>/<look index>-<look name>-<what>.png
# where <what> is page1, page1-tooltip, set-view, message (the exit
# question), folder-dialog (Browse), page2, page3 and, when the conversion
# page shows one, page3-message, then page3-done once it is answered (the
# run folder's link shows).
#
# For each look: Set View on the first page, the look chosen with the keys,
# then the first page, a tooltip, the Set View dialog in the new look, the
# exit question (answered No), the folder chooser (cancelled), Next to the
# second page, Next to the third (which runs a conversion of sample images),
# and Back twice to the first page again. The program is tools/zephyra-tour,
# the real window with its first page already filled.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/test}" && pwd)
out=${2:-$build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for tool in "$build/tools/zephyra-tour" "$build/tools/grab-screen"; do
  [ -x "$tool" ] || { echo "take-screenshots: $tool is missing; build the tests first" >&2; exit 1; }
done
command -v xdotool >/dev/null || { echo "take-screenshots: xdotool is missing" >&2; exit 1; }

if [ "${ZEPHYRA_IN_X:-}" != 1 ]; then
  # A screen a little larger than the window, so that the pictures show
  # the window rather than the desktop.
  for scale_size in 1:960x640 1.5:1480x980; do
    scale=${scale_size%%:*}
    mkdir -p "$out/$scale"
    ZEPHYRA_IN_X=1 SCALE=$scale "$top/tests/support/run-in-x.sh" --size "${scale_size#*:}" \
      "$0" "$build" "$out/$scale"
  done
  echo "take-screenshots: pictures in $out"
  exit 0
fi

# From here on inside the X server, for one scale.
names=("Pacific Blue" "Beach Sand Blue" "Beach Sand Black" "Night Haunt Black"
       "Ivory Silver" "Aqua Cruise" "Tropical Flora")
work=$(mktemp -d "${TMPDIR:-/tmp}/zephyra-shots.XXXXXX")
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
tour_pid=""
cleanup() {
  [ -n "$tour_pid" ] && kill "$tour_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Gives the program time to finish drawing what a key or click started.
settle() { sleep "${1:-0.6}"; }
# The program's windows titled exactly so, newest last.
windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
wait_for_window() {
  for _ in $(seq 1 200); do
    [ -n "$(windows "$1")" ] && return 0
    sleep 0.05
  done
  echo "take-screenshots: no window \"$1\"" >&2
  return 1
}
wait_for_no_window() {
  for _ in $(seq 1 200); do
    [ -z "$(windows "$1")" ] && return 0
    sleep 0.05
  done
  echo "take-screenshots: window \"$1\" stays open" >&2
  return 1
}
key() { xdotool key --clearmodifiers "$@"; }
shot() { "$build/tools/grab-screen" "$out/$1.png"; }

QT_SCALE_FACTOR=$SCALE "$build/tools/zephyra-tour" "$work" >"$work/tour.log" 2>&1 &
tour_pid=$!
wait_for_window Zephyra
for _ in $(seq 1 200); do [ -s "$work/places" ] && break; sleep 0.05; done
sheet=$(windows Zephyra | head -n 1)
place() { awk -v name="$1" '$1 == name { print $2, $3 }' "$work/places"; }
read -r button_x button_y <<<"$(place set-view-button)"
read -r row_x row_y <<<"$(place second-row)"
xdotool windowactivate --sync "$sheet" || true
settle 1
# A selected row shows the highlight colours in every picture.
xdotool mousemove --window "$sheet" "$row_x" "$row_y" click 1
xdotool mousemove 0 0

# Shoots a message box of the program if one is open, and answers it with
# the key given.
message_shot() {
  if [ "$(windows Zephyra | wc -l)" -gt 1 ]; then
    settle 0.3
    shot "$1"
    key "$2"
    settle
  fi
}

for look in "${!names[@]}"; do
  stem="$look-${names[$look]// /-}"
  # Set View, the look chosen with Down from the first name, OK.
  key alt+s
  wait_for_window "Set View"
  settle 0.3
  for _ in $(seq 1 "$look"); do key Down; done
  key Return
  wait_for_no_window "Set View"
  settle
  shot "$stem-page1"

  # Into the window, then onto the button: a pointer that only enters a
  # window brings no motion, and no tooltip.
  xdotool mousemove --window "$sheet" $((button_x - 8)) "$button_y"
  settle 0.2
  xdotool mousemove --window "$sheet" "$button_x" "$button_y"
  settle 1.8
  shot "$stem-page1-tooltip"
  xdotool mousemove 0 0

  key alt+s
  wait_for_window "Set View"
  settle
  shot "$stem-set-view"
  key Escape
  wait_for_no_window "Set View"

  # The exit question (Esc is Cancel), answered No.
  key Escape
  settle
  message_shot "$stem-message" Escape

  # The folder chooser of Browse.
  key alt+b
  settle 1.5
  shot "$stem-folder-dialog"
  key Escape
  settle

  key alt+n
  settle
  shot "$stem-page2"
  key alt+n
  settle 2
  shot "$stem-page3"
  # The end of a run is reported in a message box over the sheet.
  message_shot "$stem-page3-message" Return
  shot "$stem-page3-done"
  key alt+b
  settle 0.3
  key alt+b
  settle
done
