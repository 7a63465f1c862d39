#!/usr/bin/env bash
# Runs CTest in each build folder given and prints one closing summary.
# An argument DIR:LABEL runs only the tests of that CTest label in DIR.
set -uo pipefail
jobs=$(nproc)
status=0
summary=()
for arg in "$@"; do
  dir=${arg%%:*}
  label=()
  [[ "$arg" == *:* ]] && label=(-L "${arg#*:}")
  echo "== tests in $arg"
  log=$(mktemp)
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" "${label[@]}" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  line=$(grep -E 'tests passed|tests failed' "$log" | tail -n 1)
  summary+=("$arg: ${line:-no tests ran} (exit $rc)")
  [[ $rc -ne 0 ]] && status=1
  rm -f "$log"
done
echo
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
