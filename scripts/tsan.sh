#!/usr/bin/env bash
# The resampler's tests under ThreadSanitizer, in build-tsan, with every
# resampling of two rows or more split over two threads
# (GLIMRA_FILTER_FORCE_SPLIT): a race between the two halves, or between them
# and the caller, fails the run. Exits non-zero on any report.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tsan"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMRA_BUILD_TESTS=ON \
  -DGLIMRA_BUILD_BENCH=OFF -DGLIMRA_TSAN=ON -DGLIMRA_FILTER_FORCE_SPLIT=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" --target filter_tests -j"${TSAN_JOBS:-4}"

export TSAN_OPTIONS="halt_on_error=1:abort_on_error=0:second_deadlock_stack=1:exitcode=66"
QT_QPA_PLATFORM=offscreen "$build/tests/filter/filter_tests" --gtest_brief=1
echo "tsan: filter_tests passed"
