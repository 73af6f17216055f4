#!/usr/bin/env bash
# Installs what Glimra needs on Debian 12. Only packages that are missing are
# installed; apt-get runs as root, through sudo otherwise.
#
#   deps.sh --build [PACKAGE...]   what building and running the program needs
#                                  (scripts/run.sh, also its demo on a virtual
#                                  X server)
#   deps.sh [PACKAGE...]           that and the tools of the tests, fuzzing,
#                                  benchmarks and package checks (scripts/test.sh)
#
# Extra package names may be passed as arguments. Lists: one package a line.
set -euo pipefail

# Building and running the program.
build_packages=(
  build-essential
  cmake
  pkg-config
  qt6-base-dev
  libgl-dev
  libxcb1-dev
  libxcb-shm0-dev
  libxcb-keysyms1-dev
  libxcb-xtest0-dev
  libxcb-xkb-dev
  libxcb-damage0-dev
  libxcb-xinput-dev
  zlib1g-dev
  libjpeg62-turbo-dev
  libelf-dev
  libpipewire-0.3-dev
  librsvg2-bin
  fonts-liberation
  xvfb
  xauth
  xdotool
  x11-utils
  openbox
  qt6-wayland
)

# Tests, fuzzing, benchmarks and the package checks, on top of the above.
test_packages=(
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libyuv-dev
  clang
  libclang-rt-dev
  dbus-daemon
  pipewire
  pipewire-bin
  wireplumber
  xdg-desktop-portal
  at-spi2-core
  python3-gi
  gir1.2-gtk-3.0
  gir1.2-atspi-2.0
  libglib2.0-bin
  desktop-file-utils
  appstream
  mandoc
  groff-base
  man-db
  file
  lintian
  clang-format
  cmake-format
)

packages=("${build_packages[@]}")
if [ "${1:-}" = --build ]; then
  shift
else
  packages+=("${test_packages[@]}")
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "deps: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi

echo "deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
