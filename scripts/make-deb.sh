#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the Debian packages of the tree (dpkg-buildpackage with debian/):
# libtxw2-0, libtxw2-dev, txw2-tools and gstreamer1.0-txw2, into OUT_DIR, from
# a copy of the tree's files (tracked and new, not ignored) so that nothing is
# written beside the source. Runs lintian on the result when it is installed
# and fails on its errors and warnings.
# Usage: make-deb.sh OUT_DIR   (JOBS: parallel build jobs)
set -euo pipefail

cd "$(dirname "$0")/.."
out=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(dpkg-parsechangelog -S Version)
src=$out/src/txw2-$version
rm -rf "$out/src" "$out"/*.deb "$out"/*.ddeb "$out"/*.changes "$out"/*.buildinfo
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
  [[ -e $file ]] && printf '%s\0' "$file"
done | tar --null -T - -cf - | tar -xf - -C "$src"

(cd "$src" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)} nocheck" dpkg-buildpackage -us -uc -b >"$out/build.log" 2>&1) ||
  { tail -40 "$out/build.log"; echo "make-deb: dpkg-buildpackage failed; the whole log is $out/build.log"; exit 1; }
mv "$out"/src/*.deb "$out"/src/*.changes "$out"/src/*.buildinfo "$out"/
mv "$out"/src/*.ddeb "$out"/ 2>/dev/null || true
rm -rf "$out/src"
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$out"/txw2_"${version}"_*.changes
fi
ls "$out"/*.deb
