#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it without installing
# it on this machine: its control fields and dependencies, its files and their
# places, a stripped program that keeps its version note, lintian without
# errors or warnings; then the unpacked program answers --version without a
# display and, on a private X server, opens its installed help page through
# the desktop's opener (an xdg-open of ours first on PATH) and shows its
# window under the desktop entry's class.
set -u
build=$1 source=$2 version=$3

fail=0
problem() { echo "FAIL: $*"; fail=1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

arch=$(dpkg --print-architecture)
deb=$work/glimra_${version}_${arch}.deb
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || [ ! -f "$deb" ]; then
  cat "$work/cpack.log"
  echo "FAIL: cpack did not make $(basename "$deb")"
  exit 1
fi
echo "package: $(basename "$deb")"

# Control fields; the dependencies come from the program's libraries.
info=$(dpkg-deb --info "$deb")
field() { printf '%s\n' "$info" | sed -n "s/^ $1: //p"; }
[ "$(field Package)" = glimra ] || problem "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || problem "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || problem "Architecture: $(field Architecture)"
[[ ", $(field Recommends)," == *", xdg-utils,"* ]] || problem "Recommends: $(field Recommends)"
[ -n "$(field Section)" ] || problem "no Section"
[ -n "$(field Maintainer)" ] || problem "no Maintainer"
[ "$(field Homepage)" = "https://quon.example.com/glimra/" ] || problem "Homepage: $(field Homepage)"
depends=$(field Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libxcb1 libxcb-shm0 \
           libxcb-keysyms1 libjpeg62-turbo libelf1 zlib1g libqt6dbus6 libpipewire-0.3-0; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || problem "Depends lacks $lib"
done

# Every file at its place, and nothing of the build or test tree.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
expected=(
  /usr/bin/glimra
  /usr/share/glimra/help/index.htm
  /usr/share/applications/org.quon.Glimra.desktop
  /usr/share/metainfo/org.quon.Glimra.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/org.quon.Glimra.svg
  /usr/share/man/man1/glimra.1.gz
  /usr/share/doc/glimra/LICENSE
  /usr/share/doc/glimra/copyright
  /usr/share/doc/glimra/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/org.quon.Glimra.png")
done
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
if ! diff -u "$work/expected" "$work/files"; then
  problem "the package's files differ from the list above (- expected, + packed)"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/glimra

# Stripped, with its debug information left out, but with its version note.
sections=$(readelf -SW "$program")
for section in .symtab .debug_info .debug_line; do
  [[ "$sections" != *" $section "* ]] || problem "the program keeps $section"
done
readelf -n "$program" | grep -q "\"name\":\"glimra\",\"version\":\"$version\"" ||
  problem "the program's version note is not the package's"
for icon in 16 256; do
  [ "$(file -b "$root/usr/share/icons/hicolor/${icon}x${icon}/apps/org.quon.Glimra.png" | cut -d, -f2)" = " $icon x $icon" ] ||
    problem "the ${icon} px icon is not ${icon} x ${icon}"
done

# lintian, run by root here: that note is no finding about the package.
lintian --tag-display-limit 0 -I "$deb" >"$work/lintian" 2>&1
grep -v 'running with root privileges' "$work/lintian" | sed 's/^/lintian: /'
if grep -q '^[EW]: ' "$work/lintian"; then
  problem "lintian reports errors or warnings"
fi

# The unpacked program answers without a display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>&1)
[ "$out" = "glimra $version" ] || problem "unpacked --version says '$out'"

# The unpacked program's Help command: the installed page goes to the opener.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<OPENER
#!/bin/sh
printf '%s\n' "\$*" >>"$work/opened"
OPENER
chmod +x "$work/bin/xdg-open"
# A browser in the user's applications: the page is an HTML page the desktop
# can open. The system's MIME database stays where it is.
mkdir -p "$work/data/applications"
printf '[Desktop Entry]\nType=Application\nName=Browser\nExec=browser %%u\nMimeType=text/html;\n' \
  >"$work/data/applications/browser.desktop"

. "$source/scripts/xvfb.sh"
start_xvfb 1024x768x24 || exit 1
pids+=("$XVFB_PID")
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY PATH="$work/bin:$PATH" XDG_DATA_HOME="$work/data" \
  "$program" >"$work/glimra.log" 2>&1 &
pids+=($!)
first=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Glimra by Quon$' | head -n1)
if [ -z "$win" ]; then
  cat "$work/glimra.log"
  problem "the unpacked program shows no window"
  exit 1
fi
class=$(xprop -id "$win" WM_CLASS | sed 's/^WM_CLASS(STRING) = //')
[ "$class" = '"glimra", "org.quon.Glimra"' ] || problem "window class $class"
icons=$(xprop -id "$win" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
[[ "$icons" == *"(16 x 16)"* && "$icons" == *"(128 x 128)"* ]] || problem "window icon sizes: $icons"

# The Help button, at the middle of its place in the window.
xdotool mousemove --window "$win" 172 28 click 1
for _ in $(seq 100); do [ -s "$work/opened" ] && break; sleep 0.1; done
opened=$(cat "$work/opened" 2>/dev/null)
[ "$opened" = "file://$root/usr/share/glimra/help/index.htm" ] ||
  problem "the opener was given '$opened', not the installed help page"

# Without a browser the desktop cannot open the page: Glimra shows it in a
# window of its own, and the opener is not asked.
kill "$first" 2>/dev/null
wait "$first" 2>/dev/null
rm -f "$work/opened"
# Only the system's MIME database in sight, none of its applications.
mkdir -p "$work/mime-only"
ln -s /usr/share/mime "$work/mime-only/mime"
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY PATH="$work/bin:$PATH" XDG_DATA_HOME="$work/none" \
  XDG_DATA_DIRS="$work/mime-only" XDG_CONFIG_HOME="$work/none" XDG_CONFIG_DIRS="$work/none" \
  "$program" >"$work/glimra2.log" 2>&1 &
pids+=($!)
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Glimra by Quon$' | head -n1)
if [ -n "$win" ]; then
  xdotool mousemove --window "$win" 172 28 click 1
  help=$(timeout 10 xdotool search --sync --onlyvisible --name '^Glimra Help$' | head -n1)
  [ -n "$help" ] || problem "without a browser the help page shows in no window of Glimra's"
  [ ! -s "$work/opened" ] || problem "without a browser the opener was asked: $(cat "$work/opened")"
else
  problem "the unpacked program shows no window the second time"
fi

[ $fail -eq 0 ] && echo "package: all checks passed"
exit $fail
