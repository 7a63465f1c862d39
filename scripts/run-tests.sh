#!/usr/bin/env bash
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
  summary+=("$arg: ${line:-no tests ran} (exit $rc)")
  [[ $rc -ne 0 ]] && status=1
  rm -f "$log"
done
echo
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
