#!/usr/bin/env bash
# CPU used by Glimra while tracking at the default window size, and by the X
# server on its behalf: CPU seconds of both over SECONDS (default 60) of
# tracking on a private Xvfb, with the pointer moving, or with REST=1 resting
# on an unchanging part of the screen, away from the window. INSPECTOR=1 opens
# the Inspector (Ctrl+I) once tracking runs; SETTLE=N lets the pointer rest N
# seconds on the test picture before the measured part begins. RATE=N moves
# the pointer N times a second (default 10); EVERY_MOVE=1 switches on "Follow
# every move" (the picture's View menu, by keys) and SMOOTH=1 clicks Smooth
# before tracking starts. SCREEN=WxHxD gives the Xvfb another screen (default
# 1920x1080x24); MAXIMISED=1 makes the window as large as that screen, its
# picture then under the wandering pointer.
#   bash bench/tracking_cpu.sh [build-dir] [seconds]
#   RATE=60 EVERY_MOVE=1 SMOOTH=1 bash bench/tracking_cpu.sh [build-dir] [seconds]
#   REST=1 bash bench/tracking_cpu.sh [build-dir] [seconds]
#   INSPECTOR=1 SETTLE=60 bash bench/tracking_cpu.sh [build-dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-60}
glimra=$build/src/app/glimra
xtool=$build/tests/support/glimra-xtool
[ -x "$glimra" ] && [ -x "$xtool" ] || { echo "build glimra and glimra-xtool in $build first" >&2; exit 1; }

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

. scripts/xvfb.sh
start_xvfb "${SCREEN:-1920x1080x24}"
xvfb=$XVFB_PID
pids+=($xvfb)
"$xtool" pattern
"$glimra" & glimra_pid=$!
pids+=($glimra_pid)
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Glimra by Quon$' | head -n 1)
if [ -n "${EVERY_MOVE:-}" ]; then
  # Before Smooth, which greys Grid. The picture's menu, its View submenu
  # (Grid chosen as it opens), and its entries in order: Grid, Mark the
  # pixel, Crosshair, Colours:, (Severity: greyed, passed over), Follow:,
  # Follow every move.
  xdotool mousemove --window "$win" 100 120 click 3
  sleep 0.5
  xdotool key Down Right
  sleep 0.3
  xdotool key Down Down Down Down Down Return
  sleep 0.3
fi
if [ -n "${SMOOTH:-}" ]; then
  # The check box at the bottom right of the designed 273 x 250 client area.
  xdotool mousemove --window "$win" 230 216 click 1
  sleep 0.3
fi
if [ -n "${MAXIMISED:-}" ]; then
  # No window manager: the window is placed and sized by hand; after the
  # menu and Smooth, whose places are the designed size's; Go stays where it
  # is.
  xdotool windowmove "$win" 0 0 windowsize "$win" 100% 100%
  sleep 0.5
fi
[ -n "${NO_CLICK:-}" ] || xdotool mousemove --window "$win" 40 28 click 1
sleep 1
if [ -n "${INSPECTOR:-}" ]; then
  # The pointer is over the window: the key goes to it.
  xdotool key ctrl+i
  inspector=$(timeout 20 xdotool search --sync --onlyvisible --name '^Glimra Inspector$' | head -n 1)
  xdotool getwindowgeometry "$inspector" | sed 's/^/Inspector: /'
fi
if [ -n "${SETTLE:-}" ]; then
  xdotool mousemove 1200 700
  sleep "$SETTLE"
fi

# CPU time of a process in ns, from the scheduler's per-thread accounts
# (exact, where utime + stime count 10 ms clock ticks).
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {printf "%d\n", s}'; }
hz=1000000000  # ns a second
g0=$(cpu_ns "$glimra_pid"); x0=$(cpu_ns "$xvfb")
if [ -n "${REST:-}" ]; then
  # The pointer rests on the test picture, away from the window.
  xdotool mousemove 1200 700
  sleep 1
  g0=$(cpu_ns "$glimra_pid"); x0=$(cpu_ns "$xvfb")
  sleep "$seconds"
else
  # The pointer wanders away from the window, moved by one client through
  # XTest, ten times a second.
  "$xtool" wander "$seconds" "${RATE:-10}"
fi
g1=$(cpu_ns "$glimra_pid"); x1=$(cpu_ns "$xvfb")
awk -v g=$((g1 - g0)) -v x=$((x1 - x0)) -v hz="$hz" -v s="$seconds" 'BEGIN {
  printf "glimra: %.3f CPU s in %d s = %.3f %% of one core\n", g / hz, s, 100 * g / hz / s
  printf "Xvfb:   %.3f CPU s in %d s = %.3f %% of one core (includes serving the pointer moves)\n", x / hz, s, 100 * x / hz / s
}'
