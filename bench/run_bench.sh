#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The benchmark run behind `make bench`: builds the benchmarks, makes the
# codestreams when missing, runs txw2bench against the peer decoders, the
# per-stage benchmarks, one frame on N threads (txw2threadbench) and txw2dec's
# frame threads (thread_scaling.sh), and
# writes bench/RESULTS.md from what they measured.
# Usage: run_bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cd "$root"

targets=(txw2bench txw2threadbench txw2mux txw2dec)
for src in bench/*.cpp; do
  name=$(basename "$src" .cpp)
  [[ "$name" == txw2bench || "$name" == thread_bench || "$name" == tier1_trace ]] || targets+=("bench_$name")
done
cmake --build "$build" -j "${JOBS:-4}" --target "${targets[@]}"

bench/make_codestreams.sh "$build/bench-data" "$build/bin/txw2mux"

results=bench/RESULTS.md
"$build/bin/txw2bench" --data="$build/bench-data" --results="$results" --benchmark_color=false

# Per-stage benchmarks: medians of 5 repetitions, appended as they print.
{
  echo
  echo "## Per-stage benchmarks"
  echo
  echo "Medians of 5 repetitions (\`bench_<stage> --benchmark_repetitions=5\`)."
  for src in bench/*.cpp; do
    name=$(basename "$src" .cpp)
    [[ "$name" == txw2bench || "$name" == thread_bench || "$name" == tier1_trace ]] && continue
    echo
    echo "### bench_$name"
    echo
    echo '```'
    "$build/bin/bench_$name" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_color=false 2>/dev/null | grep -E '^(Benchmark|-+$)|_median' || echo "(no results)"
    echo '```'
  done
} >>"$results"
echo "appended the per-stage benchmarks to $results"

# One frame on N threads against the peers on all processors, paced and back
# to back (a few minutes), and its plot when Debian's matplotlib is there.
"$build/bin/txw2threadbench" --data="$build/bench-data" --results="$results" --csv="$build/threads.csv"
if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
  /usr/bin/python3 bench/plot_threads.py "$build/threads.csv" bench/threads.png
else
  echo "bench/threads.png not drawn: no matplotlib (apt-get install python3-matplotlib)"
fi

# Frame threads: txw2dec's throughput against its thread count (a couple of minutes).
bench/thread_scaling.sh "$build" --results "$results"

# Picture output: PNG, PPM and NUT writing against decode-only time (about a minute).
bench/picture_output.sh "$build" --results "$results"
