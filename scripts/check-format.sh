#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks that every C and C++ file of the tree is as clang-format (.clang-format
# at the root) writes it; prints each file that is not and exits 1 then.
# Fix with: git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i
# Usage: check-format.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
command -v clang-format >/dev/null || { echo "format: clang-format is not installed"; exit 1; }
status=0
while IFS= read -r file; do
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "format: $file differs from clang-format's layout"
    status=1
  fi
done < <(git ls-files '*.cpp' '*.h' '*.c' 2>/dev/null || find codec support platform transform tools gst python libtxw2 tests bench fuzz -name '*.cpp' -o -name '*.h' -o -name '*.c')
(( status == 0 )) && echo "format: ok ($(clang-format --version | grep -o 'version [0-9.]*'))"
exit $status
