#!/usr/bin/env bash
# Builds Glimra and starts it. With no X display it shows what the magnifier
# does instead: a virtual X server with a test picture, the magnifier tracking
# over it for a few seconds, and a screenshot of its window.
set -euo pipefail
cd "$(dirname "$0")/.."

# The program's own packages only; the tests' tools are scripts/test.sh's.
bash scripts/deps.sh --build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMRA_BUILD_TESTS=OFF -DGLIMRA_BUILD_BENCH=OFF >/dev/null
cmake --build build --target glimra glimra-xtool -j"$(nproc)"

glimra=build/src/app/glimra
xtool=build/tests/support/glimra-xtool

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$glimra"
fi

echo "run: no X display; showing the magnifier on a virtual one" >&2
mkdir -p out
shot="$PWD/out/glimra-demo.png"
pids=()
# Stopped in the reverse order of their start, each waited for before the
# next: Glimra and the window manager leave before their X server goes, so
# none of them sees its connection break.
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT

. scripts/xvfb.sh
start_xvfb 1280x800x24
pids+=($XVFB_PID)

"$xtool" pattern
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 & pids+=($!)
  sleep 0.5
fi
"$glimra" & pids+=($!)
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Glimra by Quon$' | head -n 1)
sleep 0.3

# "&Go" starts tracking; then the pointer wanders over the test picture.
xdotool mousemove --window "$win" 40 28 click 1
for p in "700 300" "760 340" "830 420" "900 470" "905 476"; do
  xdotool mousemove $p
  sleep 0.6
done
sleep 0.5
"$xtool" shot 'Glimra by Quon' "$shot"
echo "$shot"
