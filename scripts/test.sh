#!/usr/bin/env bash
# Checks the house style, builds Glimra with every test suite (warnings are
# errors) and runs them all: unit, widget (offscreen) and end-to-end (on
# private Xvfb servers the tests start), then the sanitizer build of the units
# that handle raw memory, and the fuzzers for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

# The stages in their order; at the end one line for each says whether it
# passed, failed or did not run.
stages=(style build tests sanitizers fuzzing)
passed=()
current=
test_home=
stage() { current=$1; }
stage_passed() {
  passed+=("$current")
  current=
}
summary() {
  local s
  for s in "${stages[@]}"; do
    if [[ " ${passed[*]} " == *" $s "* ]]; then
      echo "test: $s passed"
    elif [ "$s" = "$current" ]; then
      echo "test: $s FAILED"
    else
      echo "test: $s not run"
    fi
  done
}
on_exit() {
  local rc=$?
  [ -n "$test_home" ] && rm -rf "$test_home"
  [ $rc -eq 0 ] || summary >&2
}
trap on_exit EXIT

bash scripts/deps.sh

stage style
# Every C/C++ file git tracks follows .clang-format; clang-format names each
# one that does not, with the first lines it would change.
git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format --dry-run -Werror
# Every CMake file git tracks follows .cmake-format.yaml; cmake-format names
# each one that does not ("cmake-format -i FILE" formats it).
git ls-files -z -- '*CMakeLists.txt' '*.cmake' | xargs -0 cmake-format --check
stage_passed

stage build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMRA_BUILD_TESTS=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build -j"$(nproc)"
stage_passed

stage tests
# The tests never write into the tester's home: from here on HOME and the XDG
# folders lie in a temporary folder, removed at the end.
test_home=$(mktemp -d)
export HOME=$test_home/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share \
  XDG_STATE_HOME=$HOME/.local/state
mkdir -p "$HOME"

ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600

# Glimra on a real GNOME compositor (mutter headless and its portal backend),
# only when asked for: GLIMRA_TEST_MUTTER=1. Those packages are installed then.
if [ "${GLIMRA_TEST_MUTTER:-0}" = 1 ]; then
  bash scripts/deps.sh mutter xdg-desktop-portal-gnome
  bash tests/wayland/mutter-run.sh
fi
stage_passed

stage sanitizers
# The resampler, the inflater, the ELF reader, pixel replication, the view's
# colour kernels and marks, and the window's tick once more under
# AddressSanitizer and UBSan: over-reads and undefined arithmetic fail.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGLIMRA_SANITIZE=ON -DGLIMRA_BUILD_BENCH=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-asan --target filter_tests lib_tests build_code_tests platform_tests app_tests \
  view_tests viewmarks_tests -j"$(nproc)"
for suite in filter/filter_tests lib/lib_tests lib/build_code_tests platform/platform_tests \
  app/app_tests view/view_tests view/viewmarks_tests; do
  QT_QPA_PLATFORM=offscreen "build-asan/tests/$suite" --gtest_brief=1
done
# The resampler's two-thread split under ThreadSanitizer.
TSAN_JOBS=$(nproc) bash scripts/tsan.sh

stage_passed

stage fuzzing
bash scripts/fuzz.sh
stage_passed

summary
echo "test: all passed"
