#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Puts the licence's SPDX identifier at the head of every source file of the
# tree that has none: C and C++ sources and headers, CMake files, shell
# scripts, Python, the Makefile (after a #! line when there is one).
# With --check it changes nothing, lists the files without it and exits 1
# when there is one.
# Usage: spdx-headers.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
tag="SPDX-License-Identifier: BSD-2-Clause"
missing=0
while IFS= read -r -d '' file; do
  [[ -f $file ]] || continue
  head -n 5 "$file" | grep -q "SPDX-License-Identifier" && continue
  case $file in
    *.c | *.cc | *.cpp | *.h | *.hpp) line="// $tag" ;;
    *.sh | *.cmake | *.py | *CMakeLists.txt | Makefile | *.bash) line="# $tag" ;;
    *) continue ;;
  esac
  if [[ ${1:-} == --check ]]; then
    echo "no SPDX identifier: $file"
    missing=1
    continue
  fi
  if [[ $(head -c 2 "$file") == "#!" ]]; then
    sed -i "1a $line" "$file"
  else
    sed -i "1i $line" "$file"
  fi
done < <(git ls-files -z --cached --others --exclude-standard)
exit $missing
