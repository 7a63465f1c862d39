#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Picture output: what writing the frames costs on top of decoding them. A
# stream of FRAMES copies of the 1080p 9/7 benchmark frame (make_codestreams.sh)
# is decoded by txw2dec with no output, to /dev/null (raw buffers), to PNG files
# (one per frame, encoded by worker threads while decoding goes on), to PPM
# files and to NUT; the wall time of each whole command is measured REPS
# times, the outputs taken in turn within each round so that a change of load
# spreads over all of them. The target: PNG output at most twice the
# decode-only time.
# Prints a Markdown section ("## Picture output"); with --results FILE it
# replaces that section of FILE (or appends it) instead.
# Usage: picture_output.sh [BUILD_DIR] [--results FILE]   (default: build)
# Environment: REPS (default 3), FRAMES (default 100), TXW2DEC (another txw2dec).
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
  [[ -x "$tool" ]] || { echo "picture_output: $tool is missing (build it first)" >&2; exit 1; }
done
bench/make_codestreams.sh "$data" "$mux" >/dev/null

reps=${REPS:-3}
frames=${FRAMES:-100}
name=c1080_420_97
avi="$data/output/${name}_x${frames}.avi"
out="$data/output/pictures"
if [[ ! -s "$avi" || "$avi" -ot "$data/$name.j2k" ]]; then
  mkdir -p "$data/output"
  inputs=()
  for ((i = 0; i < frames; ++i)); do inputs+=("$data/$name.j2k"); done
  "$mux" -q --ycbcr -o "$avi" "${inputs[@]}"
fi
errors=$(mktemp)
trap 'rm -f "$errors"; rm -rf "$out"' EXIT

# The txw2dec arguments of each output kind.
declare -A outputs=(
  [none]=""
  [raw]="-o -"
  [png]="-o $out/f%04d.png"
  [ppm]="-o $out/f%04d.ppm"
  [nut]="-o $out/s.nut"
)
kinds=(none raw png ppm nut)

# "WALL CPU" of one run.
run_seconds() {
  local kind=$1 t TIMEFORMAT='%R %U %S'
  rm -rf "$out" && mkdir -p "$out"
  # shellcheck disable=SC2086
  if ! t=$({ time "$dec" -q "$avi" ${outputs[$kind]} >/dev/null 2>"$errors"; } 2>&1); then
    cat "$errors" >&2
    exit 1
  fi
  awk '{ printf "%.3f %.3f", $1, $2 + $3 }' <<<"$t"
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

section() {
  local model before after
  model=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  declare -A times=() cpus=()
  "$dec" -q --frames 0 "$avi" -o - >/dev/null  # files and libraries in the cache
  before=$(loadavg)
  for ((r = 1; r <= reps; ++r)); do
    for kind in "${kinds[@]}"; do
      echo "picture_output: round $r of $reps, $kind" >&2
      local run
      run=$(run_seconds "$kind")
      times[$kind]+="${run% *} "
      cpus[$kind]+="${run#* } "
    done
  done
  after=$(loadavg)
  echo "## Picture output"
  echo
  echo "Written by \`bench/picture_output.sh\` (called by \`bench/run_bench.sh\`); do not edit by hand."
  echo
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- Machine: ${model:-unknown processor}, $(nproc) logical processors, $(uname -sr); shared with other work;"
  echo "  load average before $before, after $after"
  echo "- Stream: $frames copies of $name (1920x1080, chroma halved, 9/7), decoded by"
  echo "  \`txw2dec -q $(basename "$avi") OUTPUT\` with the default threads (one per processor);"
  echo "  pictures are encoded and written by worker threads while decoding goes on (PNG: libpng,"
  echo "  rows filtered by the left neighbour, deflated as runs at zlib level 1). Times are the wall"
  echo "  time of the whole command, median of $reps runs; the target is PNG output at most 2 x the decode-only time."
  echo
  echo "| output | median s | frames/s | x decode only | CPU s | runs s |"
  echo "|---|---:|---:|---:|---:|---|"
  local none
  none=$(median <<<"${times[none]}")
  for kind in "${kinds[@]}"; do
    local m c
    m=$(median <<<"${times[$kind]}")
    c=$(median <<<"${cpus[$kind]}")
    awk -v k="$kind" -v args="${outputs[$kind]//$out\//}" -v m="$m" -v c="$c" -v none="$none" -v f="$frames" \
      -v runs="${times[$kind]% }" 'BEGIN {
      label = args == "" ? "none (decode only)" : "`" args "`"
      printf "| %s | %.3f | %.1f | %.2f | %.2f | %s |\n", label, m, f / m, m / none, c, runs
    }'
  done
  local png pngcpu nonecpu
  png=$(median <<<"${times[png]}")
  pngcpu=$(median <<<"${cpus[png]}")
  nonecpu=$(median <<<"${cpus[none]}")
  awk -v png="$png" -v none="$none" -v pc="$pngcpu" -v nc="$nonecpu" -v f="$frames" -v p="$(nproc)" 'BEGIN {
    printf "\nPNG output takes %.2f x the decode-only time: target (at most 2 x) %s.\n", png / none,
      (png <= 2 * none ? "met" : "missed")
    printf "Processor time per frame: decoding %.0f ms, PNG encoding and writing %.0f ms more; on %d idle\n",
      1000 * nc / f, 1000 * (pc - nc) / f, p
    printf "processors the PNG run cannot take less than %.2f s (all its processor time spread evenly).\n", pc / p }'
}

if [[ -z "$results" ]]; then
  section
  exit 0
fi
text=$(section)
if [[ -f "$results" ]]; then
  kept=$(awk '/^## / { skip = ($0 == "## Picture output") } !skip' "$results")
  printf '%s\n\n%s\n' "$kept" "$text" >"$results"
else
  printf '%s\n' "$text" >"$results"
fi
echo "wrote the picture-output section of $results" >&2
