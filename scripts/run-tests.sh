#!/usr/bin/env bash
# Runs CTest in each build folder given and prints one closing summary.
set -uo pipefail
jobs=$(nproc)
status=0
summary=()
for dir in "$@"; do
  echo "== tests in $dir"
  log=$(mktemp)
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  line=$(grep -E 'tests passed|tests failed' "$log" | tail -n 1)
  summary+=("$dir: ${line:-no tests ran} (exit $rc)")
  [[ $rc -ne 0 ]] && status=1
  rm -f "$log"
done
echo
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
