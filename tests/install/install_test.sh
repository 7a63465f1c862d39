#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs a build into a scratch prefix and checks what a user gets there,
# with the build folder out of sight (an empty folder mounted over it, where
# a mount namespace can be had): the tools make, decode and describe a
# conformance codestream's frame; programs of a user's, in C and C++, build
# against the installed files with pkg-config and with find_package(txw2)
# and decode the same bytes as txw2dec; the plugin loads; the manual pages
# render.
# Usage: install_test.sh BUILD_DIR CONFORMANCE_DIR   (exit 77: skipped)
set -euo pipefail

build=$(cd "$1" && pwd)
codestream=$2/p0_14.j2k
here=$(cd "$(dirname "$0")" && pwd)
if [[ ! -f $codestream ]]; then
  echo "skipped: $codestream is missing"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# The checks run in a process that no longer sees the build folder.
hide=()
if unshare -m true 2>/dev/null; then
  hide=(unshare -m bash -c 'mount -t tmpfs none "$0" && exec "$@"' "$build")
else
  echo "note: no mount namespace here; the build folder stays visible"
fi

cp "$codestream" "$work/"
cat >"$work/checks.sh" <<'CHECKS'
set -euo pipefail
prefix=$1 work=$2 consumer=$3
cd "$work"
fail() { echo "install test: $*" >&2; exit 1; }
bin=$prefix/bin
pc=$(find "$prefix" -name txw2.pc)
libdir=$(dirname "$(dirname "$pc")")

"$bin/txw2mux" -q -o frame.txw2 --descriptor-out frame.desc p0_14.j2k
"$bin/txw2dec" -q frame.txw2 --descriptor frame.desc -o tool.rgb
"$bin/txw2info" frame.txw2 --descriptor frame.desc | grep -q "DEC_OK" || fail "txw2info did not decode the frame"
for tool in txw2dec txw2mux txw2info; do
  "$bin/$tool" --version >/dev/null
  readelf -d "$bin/$tool" | grep -E "R(UN)?PATH" | grep -v '\$ORIGIN' && fail "$tool has a search path that is not relative to it"
done

export PKG_CONFIG_PATH=$(dirname "$pc")
cc -std=c99 -Wall -Wextra -Wpedantic -Werror $(pkg-config --cflags txw2) "$consumer/decode_c.c" \
   $(pkg-config --libs txw2) -Wl,-rpath,"$libdir" -o decode_c
c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror $(pkg-config --cflags txw2) "$consumer/decode_cpp.cpp" \
   $(pkg-config --libs txw2) -Wl,-rpath,"$libdir" -o decode_cpp
./decode_c frame.txw2 frame.desc c.rgb >c.log || { cat c.log; fail "the C program (pkg-config) failed"; }
./decode_cpp frame.txw2 frame.desc cpp.rgb >cpp.log || { cat cpp.log; fail "the C++ program (pkg-config) failed"; }
cat c.log cpp.log
grep -qx "outside: TXW2_ERR_SCOPE" c.log || fail "a region outside the picture was not refused"
grep -qx "short buffer: TXW2_ERR_PARAM" c.log || fail "a buffer too small was not refused"
grep -q "2 threads, 49 x 49 (reduced 25 x 25): TXW2_OK" c.log || fail "the C program's picture is wrong"
cmp c.rgb tool.rgb || fail "the C program's bytes differ from txw2dec's"
cmp cpp.rgb tool.rgb || fail "the C++ program's bytes differ from txw2dec's"

cmake -S "$consumer" -B cmake-build -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$libdir" >cmake.log ||
  { cat cmake.log; fail "find_package(txw2) failed"; }
cmake --build cmake-build >>cmake.log || { cat cmake.log; fail "the find_package build failed"; }
cmake-build/decode_c frame.txw2 frame.desc c2.rgb >/dev/null && cmp c2.rgb tool.rgb ||
  fail "the C program (find_package) decoded other bytes"
cmake-build/decode_cpp frame.txw2 frame.desc cpp2.rgb >/dev/null && cmp cpp2.rgb tool.rgb ||
  fail "the C++ program (find_package) decoded other bytes"

plugins=$(dirname "$(find "$prefix" -name libgsttxw2.so)")
if [[ -n $plugins ]] && command -v gst-inspect-1.0 >/dev/null; then
  GST_REGISTRY=$work/registry.bin GST_PLUGIN_PATH=$plugins gst-inspect-1.0 txw2 | grep -E "License +BSD" >/dev/null ||
    fail "the installed plugin did not load or does not say BSD"
fi
for page in "$prefix"/share/man/man1/txw2{dec,mux,info}.1; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$page: $warnings"
done
echo "installed files: ok"
CHECKS
"${hide[@]}" bash "$work/checks.sh" "$prefix" "$work" "$here/consumer"
