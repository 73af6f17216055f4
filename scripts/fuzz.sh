#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz and runs each
# for FUZZ_SECONDS (30 by default) on a copy of its committed seed corpus,
# with AddressSanitizer, UBSan and leak detection. Exits non-zero when any
# target finds a crash, a leak, a timeout or an out-of-memory input; the
# reproducer is left in build-fuzz/artifacts/<target>/.
#
#   scripts/fuzz.sh [target...]     targets: decompress jpeg buildcode frame
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-30}"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(decompress jpeg buildcode frame)

cxx="$(command -v clang++ || command -v clang++-14)"
cc="$(command -v clang || command -v clang-14)"
cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" -j2 --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

failed=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  cp -n "$root/fuzz/corpus/$target/"* "$corpus/" 2>/dev/null || true
  log="$build/$target.log"
  # Inputs that failed before must not fail again.
  if compgen -G "$artifacts/*" >/dev/null; then
    echo "== fuzz_$target: replaying earlier findings"
    if ! "$build/fuzz_$target" -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 \
        "$artifacts"/* >"$log.replay" 2>&1; then
      echo "fuzz_$target FAILED on an earlier finding; see $log.replay"
      failed=1
    fi
  fi
  echo "== fuzz_$target for ${seconds} s"
  if "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$corpus" >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
  else
    echo "fuzz_$target FAILED; see $log"
    grep -E 'ERROR:|SUMMARY:|Test unit written' "$log" | head -5 || true
    failed=1
  fi
done
exit "$failed"
