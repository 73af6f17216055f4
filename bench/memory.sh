#!/usr/bin/env bash
# Memory of the real glimra program while it tracks the pointer: starts it on a
# private Xvfb without a window manager, clicks "&Go", moves the pointer every
# 200 ms for SECONDS s, then reads VmRSS, VmHWM (/proc/<pid>/status) and Pss
# (/proc/<pid>/smaps_rollup). Repeats RUNS times with a fresh program; prints
# each run and the medians.
#
#   bench/memory.sh                          RUNS=3, SECONDS=10, 1920x1080x24
#   SCREEN=3840x2160x24 bench/memory.sh
#   NO_BUILD=1 bench/memory.sh
#   NO_CLICK=1 bench/memory.sh               control: the same without tracking
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
RUNS=${RUNS:-3}
TRACK=${SECONDS_TRACKING:-10}
SCREEN=${SCREEN:-1920x1080x24}
TITLE='^Glimra by Quon$'

if [ "${NO_BUILD:-0}" != 1 ]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD" --target glimra -j2 >/dev/null
fi
GLIMRA=$BUILD/src/app/glimra
[ -x "$GLIMRA" ] || { echo "memory.sh: build glimra first" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "memory.sh: needs xdotool" >&2; exit 1; }

runtime=$(mktemp -d)   # a private XDG_RUNTIME_DIR for the program
XVFB_PID=
app=
cleanup() {
    [ -n "$app" ] && { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }
    [ -n "$XVFB_PID" ] && { kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; }
    rm -rf "$runtime"
}
trap cleanup EXIT
. "$ROOT/scripts/xvfb.sh"
start_xvfb "$SCREEN" || exit 1
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$runtime
read -r sw sh < <(xdotool getdisplaygeometry)

kib() { awk -v k="$1" '$1 == k ":" { print $2 }' "$2"; }
cputicks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

rss_all=(); pss_all=(); hwm_all=()
for run in $(seq "$RUNS"); do
    "$GLIMRA" >/dev/null 2>&1 &
    app=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name "$TITLE" | head -n1)
    [ -n "$wid" ] || { echo "memory.sh: the window did not appear" >&2; exit 1; }
    geometry=$(xdotool getwindowgeometry "$wid" | tr '\n' ' ' | sed 's/  */ /g')
    sleep 0.5
    idle_rss=$(kib VmRSS "/proc/$app/status")
    # "&Go" lies at (8, 16) in the client area, 65 × 25.
    if [ "${NO_CLICK:-0}" != 1 ]; then
        xdotool mousemove --window "$wid" 40 28 click 1
    fi
    cpu0=$(cputicks "$app")
    steps=$((TRACK * 5))
    for i in $(seq "$steps"); do
        xdotool mousemove $(( (i * 397) % sw )) $(( (i * 211) % sh ))
        sleep 0.2
    done
    cpu1=$(cputicks "$app")
    rss=$(kib VmRSS "/proc/$app/status")
    hwm=$(kib VmHWM "/proc/$app/status")
    pss=$(kib Pss "/proc/$app/smaps_rollup")
    anon=$(kib Pss_Anon "/proc/$app/smaps_rollup")
    echo "run $run: window $geometry; idle VmRSS ${idle_rss} KiB;" \
         "after ${TRACK} s tracking: VmRSS ${rss} KiB, VmHWM ${hwm} KiB, Pss ${pss} KiB (Pss_Anon ${anon:-?} KiB);" \
         "CPU while tracking $((cpu1 - cpu0)) ticks"
    [ $((cpu1 - cpu0)) -gt 0 ] || echo "memory.sh: warning: no CPU used while tracking: did the click reach &Go?" >&2
    rss_all+=("$rss"); pss_all+=("$pss"); hwm_all+=("$hwm")
    kill "$app"; wait "$app" 2>/dev/null || true; app=
    sleep 0.3
done

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.1f MiB", m / 1024 }'; }
echo "after ${TRACK} s tracking, median of $RUNS runs (screen $SCREEN):" \
     "VmRSS $(median "${rss_all[@]}"), VmHWM $(median "${hwm_all[@]}"), Pss $(median "${pss_all[@]}")"
