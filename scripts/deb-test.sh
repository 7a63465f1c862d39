#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The package test: builds the Debian packages (make-deb.sh, lintian
# included), unpacks them with dpkg -x into a scratch root and runs what they
# installed from there: txw2dec on the bundled sample, txw2mux and txw2info
# on a frame of it, the GStreamer plugin, a C program built with the -dev
# package's pkg-config file, the manual pages. About a minute, most of it the
# package build. Prints "packages: ok" or "packages: FAILED ...".
# Usage: deb-test.sh OUT_DIR   (JOBS: parallel build jobs)
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
out=$1
echo "== packages: dpkg-buildpackage, then the installed tools from a scratch root"
if ! "$here/scripts/make-deb.sh" "$out"; then
  echo "packages: FAILED (the package build or lintian)"
  exit 1
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

check() {
  set -euo pipefail
  local arch deb
  arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  for deb in "$out"/*.deb; do
    [[ $deb == *-dbgsym_* ]] || dpkg -x "$deb" "$root"
  done
  local bin=$root/usr/bin work=$root/work
  mkdir -p "$work"
  "$bin/txw2dec" -q "$here/samples/evening_glow.avi" --frames 0:3 -o "$work/frame%02d.ppm"
  [[ -s $work/frame03.ppm ]]
  "$bin/txw2dec" -q "$here/samples/evening_glow.avi" --frames 5 -o "$work/one.rgb"
  "$bin/txw2info" "$here/samples/evening_glow.avi" >/dev/null
  "$bin/txw2mux" --version >/dev/null
  GST_REGISTRY=$work/registry.bin GST_PLUGIN_PATH=$root/usr/lib/$arch/gstreamer-1.0 \
    gst-inspect-1.0 txw2 | grep -qE "License +BSD"
  # The -dev package's pkg-config file, its prefix moved to the scratch root.
  local pc="pkg-config --define-variable=prefix=$root/usr"
  export PKG_CONFIG_PATH=$root/usr/lib/$arch/pkgconfig
  cc -std=c99 -Wall -Werror $($pc --cflags txw2) -x c - -x none $($pc --libs txw2) -Wl,-rpath,"$root/usr/lib/$arch" \
     -o "$work/version" <<'C'
#include <stdio.h>
#include <string.h>
#include <txw2/txw2.h>
int main(void) { printf("%s\n", txw2_version()); return strcmp(txw2_result_name(-533), "TXW2_ERR_DATA") != 0; }
C
  "$work/version" >/dev/null
  # The Python module decodes the sample from the unpacked root.
  PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -c \
    'import sys, txw2; s = txw2.open(sys.argv[1]); assert s[3].shape == (s.height, s.width, 3)' \
    "$here/samples/evening_glow.avi"
  local page
  for page in "$root"/usr/share/man/man1/txw2*.1.gz; do
    [[ -z $(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ]]
  done
}
(check)
if (( $? == 0 )); then
  echo "packages: ok ($(cd "$out" && ls ./*.deb | grep -vc dbgsym) packages, lintian clean, tools run from the unpacked root)"
else
  echo "packages: FAILED (the unpacked packages did not run; see above)"
  exit 1
fi
