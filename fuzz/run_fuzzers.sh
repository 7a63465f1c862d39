#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the libFuzzer targets in a clang build folder and runs each of them for
# a set time, all at once, from seeds made at set-up time (fuzz/make_seeds.cpp)
# and the committed findings (tests/fixtures/fuzz/).
#
#   fuzz/run_fuzzers.sh [--if-available] BUILD SECONDS [TARGET...]
#
# --if-available: without clang and libFuzzer, say so and succeed (CI's guard).
# FUZZ_WORKERS: processes per target (default 1). FUZZ_JOBS: build jobs.
# FUZZ_TIMEOUT: seconds (wall clock) one input may take (default 10; raise it
# on a machine with more processes than cores).
# Findings land in BUILD/findings/; the exit status is 1 when there is one.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
optional=0
if [[ ${1:-} == --if-available ]]; then optional=1; shift; fi
build=${1:?usage: run_fuzzers.sh [--if-available] BUILD SECONDS [TARGET...]}
seconds=${2:?usage: run_fuzzers.sh [--if-available] BUILD SECONDS [TARGET...]}
shift 2
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(decode_frame scoped_decode mux transform info)
workers=${FUZZ_WORKERS:-1}
timeout=${FUZZ_TIMEOUT:-10}
jobs=${FUZZ_JOBS:-$(nproc)}

have_libfuzzer() {
  command -v clang++ >/dev/null || return 1
  local probe
  probe=$(mktemp -d)
  printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' >"$probe/p.cpp"
  clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null
  local rc=$?
  rm -rf "$probe"
  return $rc
}
if ! have_libfuzzer; then
  echo "== fuzz: clang with libFuzzer not available (packages clang, libclang-rt-14-dev)"
  [[ $optional -eq 1 ]] && exit 0
  exit 1
fi

echo "== fuzz: building in $build"
mkdir -p "$build" && build=$(cd "$build" && pwd)  # the targets run in folders of their own
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTXW2_SANITIZE=ON -DTXW2_FUZZ=ON >/dev/null || exit 1
cmake --build "$build" --target fuzzers -j "$jobs" >/dev/null || exit 1

seeds="$build/seeds"
# Made again whenever the seed maker is newer than the seeds.
if [[ ! -f $seeds/.made || $build/bin/make_seeds -nt $seeds/.made ]]; then
  rm -rf "$seeds"
  conformance=${TXW2_CONFORMANCE_DIR:-$root/../shared/conformance}
  hostile=${TXW2_HOSTILE_DIR:-$root/../shared/hostile-geometry}
  shopt -s nullglob
  codestreams=("$conformance"/*.j2k)
  shopt -u nullglob
  [[ ${#codestreams[@]} -eq 0 ]] && echo "== fuzz: no conformance codestreams in $conformance"
  hostileArgs=()
  if [[ -d $hostile ]]; then hostileArgs=(--hostile "$hostile"); else echo "== fuzz: no hostile-geometry reproducers in $hostile"; fi
  "$build/bin/make_seeds" "$seeds" "${hostileArgs[@]}" "${codestreams[@]}" || exit 1
  touch "$seeds/.made"
fi
# The committed findings seed their target too: decode_*, scoped_*, mux_* and info_* fixtures.
for t in decode_frame scoped_decode mux transform info; do mkdir -p "$seeds/$t" "$build/corpus/$t"; done
for f in "$root"/tests/fixtures/fuzz/decode_*; do [[ -f $f ]] && cp "$f" "$seeds/decode_frame/"; done
for f in "$root"/tests/fixtures/fuzz/scoped_*; do [[ -f $f ]] && cp "$f" "$seeds/scoped_decode/"; done
for f in "$root"/tests/fixtures/fuzz/mux_*; do [[ -f $f ]] && cp "$f" "$seeds/mux/"; done
for f in "$root"/tests/fixtures/fuzz/info_*; do [[ -f $f ]] && cp "$f" "$seeds/info/"; done
# txw2info's target also starts from the hostile streams, frames and codestreams.
hostileInputs=${TXW2_HOSTILE_INPUTS_DIR:-$root/../shared/hostile-inputs}
for f in "$hostileInputs"/*.avi "$hostileInputs"/*.j2k "$hostileInputs"/*.txw2 "$hostileInputs"/*.frame; do
  [[ -f $f ]] && cp "$f" "$seeds/info/"
done

rm -rf "$build/findings"
mkdir -p "$build/findings"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# One target, in a folder of its own: with several workers libFuzzer writes its
# job logs (fuzz-N.log) into the current folder. Its CPU seconds (workers
# included) go to BUILD/findings/TARGET.cpu when /usr/bin/time is there.
run_target() {
  local t=$1 extra=() timer=()
  [[ $workers -gt 1 ]] && extra=(-jobs="$workers" -workers="$workers")
  [[ -x /usr/bin/time ]] && timer=(/usr/bin/time -f '%U %S' -o "$build/findings/$t.cpu")
  mkdir -p "$build/findings/$t.jobs" && cd "$build/findings/$t.jobs" || return 1
  exec "${timer[@]}" "$build/bin/${t}_fuzzer" "$build/corpus/$t" "$seeds/$t" -dict="$root/fuzz/j2k.dict" \
    -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t-" "${extra[@]}" >"$build/findings/$t.log" 2>&1
}
pids=()
for t in "${targets[@]}"; do
  run_target "$t" &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || status=1
done

echo "== fuzz: ${seconds} s per target"
for t in "${targets[@]}"; do
  log="$build/findings/$t.log"
  # With several workers libFuzzer writes one log per job (fuzz-N.log).
  [[ $workers -gt 1 ]] && cat "$build/findings/$t.jobs"/fuzz-*.log >>"$log" 2>/dev/null
  rm -rf "$build/findings/$t.jobs"
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  runs=$(grep -E 'stat::number_of_executed_units' "$log" | awk '{s += $2} END {print s + 0}')
  speed=$(grep -E 'stat::average_exec_per_sec' "$log" | awk '{s += $2} END {print s + 0}')
  cpu=$(tail -n 1 "$build/findings/$t.cpu" 2>/dev/null | awk 'NF == 2 {printf "%.0f CPU s, ", $1 + $2}')
  echo "$t: $runs runs, ${cpu}$speed exec/s; last: ${last:-none}"
done
found=$(find "$build/findings" -name '*-crash-*' -o -name '*-timeout-*' -o -name '*-oom-*' -o -name '*-leak-*' | sort)
if [[ -n $found ]]; then
  echo "== fuzz: findings"
  echo "$found"
  status=1
fi
exit $status
