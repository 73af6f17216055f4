#!/usr/bin/env bash
# Builds Glimra with every test suite and runs them all: unit, widget
# (offscreen) and end-to-end (on private Xvfb servers the tests start), then
# the fuzzers for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMRA_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600

if [ -f scripts/fuzz.sh ]; then
  bash scripts/fuzz.sh
fi
echo "test: all passed"
