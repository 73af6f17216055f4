#!/usr/bin/env bash
# Glimra against a real GNOME compositor, end to end: a private session bus,
# PipeWire and WirePlumber, mutter headless (one virtual 1280x800 monitor,
# no X11), GNOME's portal backend behind the real portal frontend, and a
# full-screen window of the test pattern; then mutter_run_tests answers
# GNOME's share question once through mutter's remote-desktop interface,
# moves the pointer through it and checks Glimra's readout, and starts again
# with the restore token, without a question.
#
# Run by scripts/test.sh when GLIMRA_TEST_MUTTER=1 (it installs mutter and
# xdg-desktop-portal-gnome first); by hand after a build of the tests:
#   bash tests/wayland/mutter-run.sh        (BUILD_DIR picks the build folder)
# Every wait has a deadline; everything started is stopped at the end. On a
# failure the logs (and a picture of the screen) are kept and named.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
tests="$build/tests/wayland/mutter_run_tests"
pattern="$build/tests/wayland/glimra-pattern-window"

for f in "$tests" "$pattern"; do
  [ -x "$f" ] || { echo "mutter-run: $f is missing: build the tests first" >&2; exit 1; }
done
for p in dbus-daemon dbus-send pipewire wireplumber mutter /usr/libexec/xdg-desktop-portal \
         /usr/libexec/xdg-desktop-portal-gnome /usr/libexec/xdg-permission-store; do
  command -v "$p" >/dev/null || {
    echo "mutter-run: $p is missing: bash scripts/deps.sh mutter xdg-desktop-portal-gnome" >&2
    exit 1
  }
done
[ -f /usr/share/xdg-desktop-portal/portals/gnome.portal ] || {
  echo "mutter-run: GNOME's portal backend is not installed" >&2; exit 1; }

dir="$(mktemp -d "${TMPDIR:-/tmp}/glimra-mutter-XXXXXX")"
mkdir -p "$dir"/{run,home,config,data,state,glimra-state,portals,logs}
chmod 700 "$dir/run"
cp /usr/share/xdg-desktop-portal/portals/gnome.portal "$dir/portals/"
display=glimra-wayland
pids=()
ok=0

stop() {
  local pid i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM -- "-${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ "$ok" = 1 ]; then
    rm -rf "$dir"
  else
    echo "mutter-run: FAILED; logs in $dir/logs" >&2
  fi
}
trap stop EXIT
trap 'exit 1' INT TERM

cat > "$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/run/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

# Nothing of the caller's session leaks in.
base_env=(
  PATH="$PATH"
  HOME="$dir/home"
  XDG_RUNTIME_DIR="$dir/run"
  XDG_CONFIG_HOME="$dir/config"
  XDG_DATA_HOME="$dir/data"
  XDG_STATE_HOME="$dir/state"
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/run/bus"
  XDG_CURRENT_DESKTOP=GNOME
  XDG_SESSION_TYPE=wayland
  XDG_DESKTOP_PORTAL_DIR="$dir/portals"
  GSETTINGS_BACKEND=memory
  GIO_USE_VFS=local
  GTK_A11Y=none
  LC_ALL=C.UTF-8
)
# The Wayland clients on mutter: GNOME's share question and the pattern.
wayland_env=(WAYLAND_DISPLAY="$display" GDK_BACKEND=wayland GSK_RENDERER=cairo
             LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=wayland)

start() {
  local name="$1"; shift
  setsid env -i "${base_env[@]}" "$@" >"$dir/logs/$name.log" 2>&1 &
  pids+=("$!")
}

# Waits up to $2 seconds for the command after it to succeed.
wait_for() {
  local what="$1" seconds="$2"; shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "mutter-run: $what not ready within $seconds s" >&2
      tail -n 20 "$dir"/logs/*.log >&2 || true
      exit 1
    fi
    sleep 0.05
  done
}
has_name() {
  env -i "${base_env[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

t0=$(date +%s%N)
start dbus-daemon dbus-daemon --nofork --config-file="$dir/bus.conf"
wait_for "the session bus" 10 test -S "$dir/run/bus"
start xdg-permission-store /usr/libexec/xdg-permission-store
start pipewire pipewire
wait_for "PipeWire" 10 test -S "$dir/run/pipewire-0"
start wireplumber wireplumber
start mutter mutter --headless --wayland --no-x11 --wayland-display "$display" \
  --virtual-monitor 1280x800 --sm-disable
wait_for "mutter" 30 test -S "$dir/run/$display"
wait_for "mutter's screen-cast interface" 30 has_name org.gnome.Mutter.ScreenCast
wait_for "mutter's remote-desktop interface" 30 has_name org.gnome.Mutter.RemoteDesktop
start pattern-window "${wayland_env[@]}" "$pattern"
start xdg-desktop-portal-gnome "${wayland_env[@]}" /usr/libexec/xdg-desktop-portal-gnome
wait_for "the permission store" 10 has_name org.freedesktop.impl.portal.PermissionStore
wait_for "GNOME's portal backend" 30 has_name org.freedesktop.impl.portal.desktop.gnome
# The frontend looks for its backends once, when it starts.
start xdg-desktop-portal /usr/libexec/xdg-desktop-portal
wait_for "the portal frontend" 30 has_name org.freedesktop.portal.Desktop
echo "mutter-run: desktop up in $(( ($(date +%s%N) - t0) / 1000000 )) ms" >&2

# Glimra's own state folder: no restore token before the first start.
env -i "${base_env[@]}" XDG_STATE_HOME="$dir/glimra-state" QT_QPA_PLATFORM=offscreen \
  GLIMRA_MUTTER_LOGS="$dir/logs" timeout 300 "$tests" "$@"
ok=1
