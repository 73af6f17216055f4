#!/usr/bin/env bash
# StretchPixels32 on one thread beside libyuv's bilinear ARGBScale: runs bench_filter's
# Vs32 cases ROUNDS times (default 5) pinned to one core (CORE, default 1), each run
# taking ours (the kernels this CPU picks, then the AVX2 ones), libyuv's and the copy
# case by case, and prints the fastest ns per destination pixel of each with the ratios
# to libyuv and the load average before and after.
#
#   bench/filter/vs_libyuv.sh BUILD_DIR [extra bench_filter arguments]
set -euo pipefail

build=${1:?usage: vs_libyuv.sh BUILD_DIR [bench_filter arguments]}
shift
bench="$build/bench/filter/bench_filter"
rounds=${ROUNDS:-5}
core=${CORE:-1}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= rounds; r++)); do
  taskset -c "$core" "$bench" --benchmark_filter='^Vs32/' --benchmark_min_time=0.2 \
    --benchmark_format=csv "$@" >"$out/run$r.csv" 2>/dev/null
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$out" <<'PY'
import csv, glob, sys
best = {}
for path in sorted(glob.glob(sys.argv[1] + "/run*.csv")):
    with open(path) as f:
        lines = [l for l in f if l.startswith('"') or l.startswith("name,")]
    for row in csv.DictReader(lines):
        if row.get("error_occurred") == "true":
            continue
        kind, case = row["name"].split("/")[1:3]
        v = float(row["ns_per_px"])  # CPU ns a pixel (an inverted rate per 1e9 pixels)
        best[(case, kind)] = min(best.get((case, kind), v), v)
cases = []
for case, _ in best:
    if case not in cases:
        cases.append(case)
print("| case | ours ns/px | libyuv ns/px | ours / libyuv | ours AVX2 ns/px | AVX2 / libyuv"
      " | memcpy ns/px |")
print("|---|---:|---:|---:|---:|---:|---:|")
for case in cases:
    o, a, l, m = (best.get((case, k)) for k in ("Ours", "OursAvx2", "Libyuv", "Memcpy"))
    ratio = lambda v: f"{v / l:.2f}" if v and l else "-"
    fmt = lambda v: f"{v:.3f}" if v else "-"
    print(f"| {case} | {fmt(o)} | {fmt(l)} | {ratio(o)} | {fmt(a)} | {ratio(a)} | {fmt(m)} |")
PY
