#!/usr/bin/env bash
# Starts the portal rig of the Wayland tests by hand: a private session bus,
# PipeWire, WirePlumber, the fake portal backend and the real portal frontend.
#
#   tests/support/portal-rig.sh [--no-shortcuts] [--no-cursor-metadata]
#       prints the client environment (eval it in another shell) and runs
#       until Ctrl-C.
#   tests/support/portal-rig.sh [options] COMMAND [ARGS...]
#       runs COMMAND in the client environment, then stops the rig.
#
# The rig is built with the tests (target glimra-portal-rig); BUILD_DIR
# names the build folder (default: build at the top of the tree).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
rig="$build/tests/support/portal/glimra-portal-rig"
if [ ! -x "$rig" ]; then
  echo "portal-rig: $rig is missing; build it with: cmake --build $build --target glimra-portal-rig" >&2
  exit 1
fi
exec "$rig" "$@"
