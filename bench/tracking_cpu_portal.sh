#!/usr/bin/env bash
# CPU used while Glimra tracks on a Wayland desktop, through the portal test
# rig: Glimra itself and the desktop's services that serve it (the fake portal
# backend that renders and streams the screen, PipeWire, WirePlumber, the
# portal frontend, the bus), first with the pointer at rest, then with the
# pointer moving ten times a second, SECONDS each (default 30). The window
# lives on a private Xvfb, as on XWayland; the streamed monitor is 1920 × 1080.
# Each move is one dbus-send call to the fake backend: a new bus client each
# time, so the bus and the portal frontend (which watches clients come and
# go) show that cost too; Glimra's own part is the glimra, pipewire and
# backend rows. The backend streams as GNOME and KDE do: a frame only when
# something changed (the pointer, here), none on a still screen.
#   bash bench/tracking_cpu_portal.sh [build-dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-30}
glimra=$build/src/app/glimra
[ -x "$glimra" ] || { echo "build glimra and glimra-portal-rig in $build first" >&2; exit 1; }

if [ -z "${GLIMRA_IN_RIG:-}" ]; then
  GLIMRA_IN_RIG=1 BUILD_DIR=$build exec bash tests/support/portal-rig.sh \
    bash "$0" "$build" "$seconds"
fi

# Inside the rig: its services are this shell's siblings.
rig_pid=$PPID
pids=()
# Glimra first (it closes its portal sessions and its window), then its X
# server.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT

control() {
  dbus-send --bus="$DBUS_SESSION_BUS_ADDRESS" --print-reply=literal \
    --dest=org.freedesktop.impl.portal.desktop.glimratest /org/quon/GlimraTest \
    "org.quon.GlimraTest.$@" >/dev/null
}
# dbus-send cannot write an array of structures; gdbus can.
gdbus call --address "$DBUS_SESSION_BUS_ADDRESS" \
  --dest org.freedesktop.impl.portal.desktop.glimratest --object-path /org/quon/GlimraTest \
  --method org.quon.GlimraTest.SetMonitors '[(0, 0, 1920, 1080)]' >/dev/null

. scripts/xvfb.sh
start_xvfb 1280x800x24
pids+=($XVFB_PID)
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
"$glimra" & glimra_pid=$!
pids+=($glimra_pid)
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Glimra by Quon$' | head -n 1)
xdotool mousemove --window "$win" 40 28 click 1
control SetPointer int32:960 int32:540
sleep 2

services=$(ps -o pid=,comm= --ppid "$rig_pid" | awk -v self=$$ '$1 != self {print $1 ":" $2}')
# CPU time in nanoseconds. Glimra and its X server: the scheduler's own count
# over their threads, far finer than utime + stime in clock ticks (10 ms each,
# 0.017 % of a core over 60 s, the size of the figure at rest); their threads
# live as long as they do. The services: utime + stime, which also keeps the
# time of threads that have ended (some come and go).
precise_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{t += $1} END {printf "%d\n", t}'
}
hz=$(getconf CLK_TCK)
ticks_ns() {
  awk -v hz="$hz" '{printf "%d\n", ($14 + $15) * 1e9 / hz}' "/proc/$1/stat" 2>/dev/null || echo 0
}
snapshot() {
  echo "glimra:$(precise_ns "$glimra_pid")"
  echo "Xvfb:$(precise_ns "$XVFB_PID")"
  for s in $services; do echo "${s#*:}:$(ticks_ns "${s%%:*}")"; done
}
report() {  # label, before, after
  echo "$1 ($seconds s):"
  paste -d' ' <(echo "$2") <(echo "$3") | awk -v s="$seconds" '{
    split($1, a, ":"); split($2, b, ":"); d = b[2] - a[2]; total += d
    printf "  %-22s %7.3f %% of one core\n", a[1], 100 * d / 1e9 / s
  } END { printf "  %-22s %7.3f %% of one core\n", "all", 100 * total / 1e9 / s }'
}

before=$(snapshot); sleep "$seconds"; after=$(snapshot)
report "at rest" "$before" "$after"

before=$(snapshot)
end=$((SECONDS + seconds)); i=0
while [ $SECONDS -lt $end ]; do
  i=$((i + 1))
  control SetPointer int32:$((200 + (i * 37) % 1500)) int32:$((150 + (i * 23) % 800))
  sleep 0.1
done
after=$(snapshot)
report "pointer moving, 10 moves a second" "$before" "$after"
