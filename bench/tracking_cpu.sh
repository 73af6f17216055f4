#!/usr/bin/env bash
# CPU used by Glimra while tracking at the default window size, and by the X
# server on its behalf: CPU seconds of both over SECONDS (default 60) of
# tracking with the pointer moving, on a private Xvfb.
#   bash bench/tracking_cpu.sh [build-dir] [seconds]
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
start_xvfb 1920x1080x24
xvfb=$XVFB_PID
pids+=($xvfb)
"$xtool" pattern
"$glimra" & glimra_pid=$!
pids+=($glimra_pid)
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Glimra by Quon$' | head -n 1)
[ -n "${NO_CLICK:-}" ] || xdotool mousemove --window "$win" 40 28 click 1
sleep 1

# utime + stime of a process, in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
g0=$(ticks "$glimra_pid"); x0=$(ticks "$xvfb")
# The pointer wanders away from the window, moved by one client through
# XTest, ten times a second.
"$xtool" wander "$seconds"
g1=$(ticks "$glimra_pid"); x1=$(ticks "$xvfb")
awk -v g=$((g1 - g0)) -v x=$((x1 - x0)) -v hz="$hz" -v s="$seconds" 'BEGIN {
  printf "glimra: %.2f CPU s in %d s = %.2f %% of one core\n", g / hz, s, 100 * g / hz / s
  printf "Xvfb:   %.2f CPU s in %d s = %.2f %% of one core (includes serving the pointer moves)\n", x / hz, s, 100 * x / hz / s
}'
