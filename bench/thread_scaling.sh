#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Frame threads: how txw2dec's throughput grows with --threads. Streams of the
# 9/7 benchmark frames (make_codestreams.sh), one frame repeated, are decoded to
# standard output (thrown away) with --threads N for N = 1, 2, 4, 8, ... below
# the processor count and the count itself; the wall time of each whole command
# is measured REPS times, the thread counts taken in turn within each round so
# that a change of load on the machine spreads over all of them.
# Prints a Markdown section ("## Frame threads"); with --results FILE it replaces
# that section of FILE (or appends it) instead.
# Usage: thread_scaling.sh [BUILD_DIR] [--results FILE]   (default: build)
# Environment: REPS (default 3), FRAMES_1080 (default 8 x processors),
# FRAMES_2160 (default 4 x processors), THREADS (a list instead of the powers of two),
# TXW2DEC (another txw2dec to measure).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build
results=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --results) results=${2:?--results needs a file}; shift 2 ;;
    *) build=$1; shift ;;
  esac
done

dec=${TXW2DEC:-$build/bin/txw2dec}
mux="$build/bin/txw2mux"
data="$build/bench-data"
for tool in "$dec" "$mux"; do
  [[ -x "$tool" ]] || { echo "thread_scaling: $tool is missing (build it first)" >&2; exit 1; }
done
bench/make_codestreams.sh "$data" "$mux" >/dev/null

cores=$(nproc)
reps=${REPS:-3}
if [[ -n "${THREADS:-}" ]]; then
  read -r -a counts <<<"$THREADS"
else
  counts=()
  for ((n = 1; n < cores; n *= 2)); do counts+=("$n"); done
  counts+=("$cores")
fi

# stream NAME FRAMES: an AVI of FRAMES copies of NAME's codestream, made once.
stream() {
  local name=$1 frames=$2
  local avi="$data/threads/${name}_x${frames}.avi"
  if [[ ! -s "$avi" || "$avi" -ot "$data/$name.j2k" ]]; then
    mkdir -p "$data/threads"
    local inputs=()
    for ((i = 0; i < frames; ++i)); do inputs+=("$data/$name.j2k"); done
    "$mux" --ycbcr -o "$avi" "${inputs[@]}" >/dev/null
  fi
  echo "$avi"
}

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

# "WALL CPU": seconds of wall time and of processor time (user + system) of one
# decode of AVI on N threads.
decode_seconds() {
  local avi=$1 n=$2 t TIMEFORMAT='%R %U %S'
  if ! t=$({ time "$dec" -q --threads "$n" "$avi" -o - >/dev/null 2>"$errors"; } 2>&1); then
    cat "$errors" >&2
    exit 1
  fi
  awk '{ printf "%.3f %.3f", $1, $2 + $3 }' <<<"$t"
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# table NAME FRAMES TITLE: measures one stream and prints its table.
table() {
  local name=$1 frames=$2 title=$3
  local avi before after
  avi=$(stream "$name" "$frames")
  declare -A times=() cpus=()
  "$dec" -q --threads 1 --frames 0 "$avi" -o - >/dev/null  # files and libraries in the cache
  before=$(loadavg)
  for ((r = 1; r <= reps; ++r)); do
    for n in "${counts[@]}"; do
      echo "thread_scaling: $name, round $r of $reps, $n thread(s)" >&2
      local run
      run=$(decode_seconds "$avi" "$n")
      times[$n]+="${run% *} "
      cpus[$n]+="${run#* } "
    done
  done
  after=$(loadavg)

  echo
  echo "### $name: $title, $frames frames"
  echo
  echo "Command: \`txw2dec -q --threads N $(basename "$avi") -o - >/dev/null\`;" \
    "load average before $before, after $after."
  echo
  echo "| threads | median s | frames/s | speed-up | speed-up / N | 0.8 x N | stream bound | CPU s | processors busy | runs s |"
  echo "|---:|---:|---:|---:|---:|---|---:|---:|---:|---|"
  local one
  one=$(median <<<"${times[${counts[0]}]}")
  for n in "${counts[@]}"; do
    local m c
    m=$(median <<<"${times[$n]}")
    c=$(median <<<"${cpus[$n]}")
    awk -v n="$n" -v m="$m" -v c="$c" -v one="$one" -v base="${counts[0]}" -v f="$frames" -v runs="${times[$n]% }" 'BEGIN {
      up = one / m * base; per = up / n; rounds = int((f + n - 1) / n)
      printf "| %d | %.3f | %.1f | %.2f | %.2f | %s | %.2f | %.2f | %.1f | %s |\n", n, m, f / m, up, per,
        (per >= 0.8 ? "met" : "missed"), f / (n * rounds), c, c / m, runs
    }'
  done
}

section() {
  local model
  model=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  echo "## Frame threads"
  echo
  echo "Written by \`bench/thread_scaling.sh\` (called by \`bench/run_bench.sh\`); do not edit by hand."
  echo
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- Machine: ${model:-unknown processor}, $cores logical processors, $(uname -sr); shared with other work"
  echo "- Each stream repeats one benchmark frame; txw2dec decodes each frame on one thread"
  echo "  (one transform object per thread, frames delivered in stream order). Times are the wall"
  echo "  time of the whole command (start-up, reading, decoding, writing to /dev/null), median of"
  echo "  $reps runs; speed-up is against the one-thread median; the target is a throughput of at"
  echo "  least 0.8 x N x the one-thread rate. Each frame is decoded once (its result comes with"
  echo "  the transform's output sample). CPU s is the median processor time (user + system) of"
  echo "  the command, and processors busy is CPU s over"
  echo "  median s: below N, the threads waited (for a processor, for memory, or for frames at the"
  echo "  start and the end of the stream). Stream bound is the highest speed-up / N that F frames"
  echo "  allow on N threads when every frame takes as long: F / (N x rounds of N frames)."
  table c1080_420_97 "${FRAMES_1080:-$((8 * cores))}" "1920x1080 2x2 chroma 9/7"
  table c2160_420_97 "${FRAMES_2160:-$((4 * cores))}" "3840x2160 2x2 chroma 9/7"
}

if [[ -z "$results" ]]; then
  section
  exit 0
fi
text=$(section)
if [[ -f "$results" ]]; then
  # Everything but an earlier Frame threads section (up to the next "## " heading).
  kept=$(awk '/^## / { skip = ($0 == "## Frame threads") } !skip' "$results")
  printf '%s\n\n%s\n' "$kept" "$text" >"$results"
else
  printf '%s\n' "$text" >"$results"
fi
echo "wrote the frame-threads section of $results" >&2
