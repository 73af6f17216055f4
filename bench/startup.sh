#!/usr/bin/env bash
# Start-up time of the real glimra program: from its launch until the server
# maps its window, on a private Xvfb without a window manager. One warm-up run
# (reported, not counted), then RUNS timed runs; prints each and the median.
#
#   bench/startup.sh                 RUNS=11, screen 1920x1080x24
#   RUNS=21 SCREEN=3840x2160x24 bench/startup.sh
#   NO_BUILD=1 bench/startup.sh      use what build-bench already holds
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
RUNS=${RUNS:-11}
SCREEN=${SCREEN:-1920x1080x24}
TITLE='Glimra by Quon'

if [ "${NO_BUILD:-0}" != 1 ]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD" --target glimra glimra-mapwait -j2 >/dev/null
fi
GLIMRA=$BUILD/src/app/glimra
PROBE=$BUILD/bench/app/glimra-mapwait
[ -x "$GLIMRA" ] && [ -x "$PROBE" ] || { echo "startup.sh: build glimra and glimra-mapwait first" >&2; exit 1; }

runtime=$(mktemp -d)   # a private XDG_RUNTIME_DIR for the program
XVFB_PID=
cleanup() {
    [ -n "$XVFB_PID" ] && { kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; }
    rm -rf "$runtime"
}
trap cleanup EXIT
. "$ROOT/scripts/xvfb.sh"
start_xvfb "$SCREEN" || exit 1
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$runtime

first=$("$PROBE" "$TITLE" 10000 "$GLIMRA")
echo "warm-up run: $first ms"
times=()
for i in $(seq "$RUNS"); do
    t=$("$PROBE" "$TITLE" 10000 "$GLIMRA")
    times+=("$t")
    echo "run $i: $t ms"
    sleep 0.2
done
sorted=$(printf '%s\n' "${times[@]}" | sort -g)
median=$(printf '%s\n' "$sorted" | awk -v n="$RUNS" 'NR == int((n + 1) / 2) { a = $1 } NR == int(n / 2) + 1 { b = $1 } END { printf "%.1f", (a + b) / 2 }')
echo "launch to window mapped: median $median ms, min $(head -n1 <<<"$sorted") ms, max $(tail -n1 <<<"$sorted") ms over $RUNS runs (screen $SCREEN)"
