#!/bin/bash
# GTK 3's Adwaita widgets for bench_spacing: installs what the capture needs
# (Xvfb, Python's GTK 3 bindings) when missing, then captures the widgets at
# device pixel ratio 1 and 2 on a private Xvfb into OUTDIR.
#
#   bench/spacing/gtk.sh OUTDIR
#   build/bench/spacing/bench_spacing --walks OUTDIR/gtk-1x.tsv --walks OUTDIR/gtk-2x.tsv
#
# Only this measurement needs these packages; the project's own scripts do not
# install them.
set -euo pipefail

out=${1:?usage: gtk.sh OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
rm -f "$out"/gtk-*.tsv "$out"/gtk-*.png

need=()
command -v Xvfb > /dev/null || need+=(xvfb)
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2> /dev/null \
    || need+=(python3-gi gir1.2-gtk-3.0)
if [ ${#need[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get install -y --no-install-recommends "${need[@]}"
fi

# A display number no other server holds.
display=77
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp &
xvfb=$!
trap 'kill "$xvfb" 2> /dev/null || true' EXIT
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.05
done

runtime=$(mktemp -d)
for scale in 1 2; do
    env -u GTK_THEME DISPLAY=":$display" GDK_SCALE=$scale GDK_BACKEND=x11 \
        XDG_RUNTIME_DIR="$runtime" NO_AT_BRIDGE=1 \
        /usr/bin/python3 "$here/gtk_capture.py" "$out"
done
rm -rf "$runtime"
