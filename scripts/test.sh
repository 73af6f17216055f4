#!/usr/bin/env bash
# Checks the house style, builds Glimra with every test suite (warnings are
# errors) and runs them all: unit, widget (offscreen) and end-to-end (on
# private Xvfb servers the tests start), then the sanitizer build of the units
# that handle raw memory, and the fuzzers for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

# Every C/C++ file git tracks follows .clang-format; clang-format names each
# one that does not, with the first lines it would change.
git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format --dry-run -Werror

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMRA_BUILD_TESTS=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build -j"$(nproc)"

# The tests never write into the tester's home: from here on HOME and the XDG
# folders lie in a temporary folder, removed at the end.
test_home=$(mktemp -d)
trap 'rm -rf "$test_home"' EXIT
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

# The resampler, the inflater, the ELF reader, pixel replication and the
# window's tick once more under AddressSanitizer and UBSan: over-reads and
# undefined arithmetic fail.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGLIMRA_SANITIZE=ON -DGLIMRA_BUILD_BENCH=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-asan --target filter_tests lib_tests build_code_tests platform_tests app_tests -j"$(nproc)"
for suite in filter/filter_tests lib/lib_tests lib/build_code_tests platform/platform_tests \
  app/app_tests; do
  QT_QPA_PLATFORM=offscreen "build-asan/tests/$suite" --gtest_brief=1
done

if [ -f scripts/fuzz.sh ]; then
  bash scripts/fuzz.sh
fi
echo "test: all passed"
