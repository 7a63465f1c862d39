#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Prints the summary lines of every `make test` step from its log, last.
set -u
log=${1:?usage: closing-summary.sh LOG}
echo
echo "== make test: closing summary"
grep -E '^(build[^ ]*: [0-9]+% tests passed|build[^ ]*: no tests ran)' "$log"
grep -E '^[a-z_]+: [0-9]+ runs' "$log" | sed 's/; last:.*//; s/^/fuzz /'
grep -E '^== fuzz: clang with libFuzzer not available' "$log"
grep -E '^build-win(32|64): ' "$log"
grep -E '^== windows[^:]*: (skipped|the build failed)' "$log"
grep -E '^packages: ' "$log"
exit 0
