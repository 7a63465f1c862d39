#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs CTest in each build folder given and prints one closing summary.
# An argument DIR:LABEL runs only the tests of that CTest label (a regular
# expression) in DIR; DIR:LABEL:MASK runs them with TXW2_CPU_MASK=MASK, the
# vector forms limited to that processor feature set.
set -uo pipefail
jobs=$(nproc)
status=0
summary=()
for arg in "$@"; do
  dir=${arg%%:*}
  label=()
  mask=()
  rest=${arg#*:}
  if [[ "$arg" == *:*:* ]]; then
    mask=(TXW2_CPU_MASK="${rest#*:}")
    rest=${rest%%:*}
  fi
  [[ "$arg" == *:* ]] && label=(-L "$rest")
  echo "== tests in $arg"
  log=$(mktemp)
  env "${mask[@]}" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" "${label[@]}" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  line=$(grep -E 'tests passed|tests failed' "$log" | tail -n 1)
  # Skips: whole test executables CTest reports as skipped (every case
  # skipped, exit code 77), and single GoogleTest cases that skipped inside
  # executables that passed (from CTest's log of every test's output).
  skippedTests=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log")
  skippedCases=$(grep -cE '^\[  SKIPPED \] .* \([0-9]+ ms\)$' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null)
  if (( ${skippedCases:-0} > 0 )); then
    echo "skipped cases in $arg:"
    grep -E '^\[  SKIPPED \] .* \([0-9]+ ms\)$' "$dir/Testing/Temporary/LastTest.log" | sed 's/^\[  SKIPPED \] /  /'
  fi
  summary+=("$arg: ${line:-no tests ran}; skipped tests: ${skippedTests:-0}, skipped cases: ${skippedCases:-0} (exit $rc)")
  [[ $rc -ne 0 ]] && status=1
  rm -f "$log"
done
echo
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
