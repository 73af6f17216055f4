#!/usr/bin/env bash
# Rebuilds the hidden picture resource: res/oei.jpg (the JPEG picture) and
# res/oei.z (its zlib stream, the resource FILE/OEI). Both are committed, so
# the build never needs this script. Needs g++, libjpeg62-turbo-dev, zlib1g-dev.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -Wall -Wextra -o "$work/oei_make" "$root/res/oei_make.cpp" -ljpeg -lz
"$work/oei_make" "$root/res/oei.jpg" "$root/res/oei.z"
