#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Windows build of the decoder transform DLL (i686, the product, and x86_64)
# with mingw-w64, and its host test program run under Wine for each.
#   scripts/windows-tests.sh build   builds build-win32/ and build-win64/
#   scripts/windows-tests.sh test    builds, then runs the tests under Wine
# The sample-flow checks compare with the Linux build's decode: LINUX_BUILD
# (default build/) must hold txw2dec and txw2mux for that.
# Without the cross toolchain (or, for the tests, without Wine) it says so and
# succeeds, so that it never fails a machine that lacks them.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
mode=${1:-test}
jobs=${JOBS:-$(nproc)}

for tool in cmake ninja i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix i686-w64-mingw32-widl \
  x86_64-w64-mingw32-widl i686-w64-mingw32-windres x86_64-w64-mingw32-windres; do
  if ! command -v "$tool" >/dev/null; then
    echo "== windows: skipped ($tool is not installed; see scripts/packages.txt)"
    exit 0
  fi
done

build() {  # build folder, toolchain architecture
  mkdir -p "$1"
  cmake -S windows -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/cmake/mingw-$2.cmake" >"$1/configure.log" 2>&1 ||
    { cat "$1/configure.log"; return 1; }
  cmake --build "$1" -j "$jobs"
}

# The streams the sample-flow checks decode, into FOLDER/streams: the bundled
# sample and a lossless stream made from a conversion codestream of the
# conformance set, each with a file of the SHA-256 digests of its frames as the
# Linux build decodes them (txw2dec through the Linux transform module: the
# RGB24 buffers, rows padded to 4 bytes). Prints the test program's arguments;
# a stream the Linux tools cannot make or digest is left out or given no
# digests, with a line on standard error saying so.
prepare_streams() {  # folder
  local out=$1/streams linux=${LINUX_BUILD:-build}
  local conformance=${TXW2_CONFORMANCE_DIR:-../shared/conformance}
  rm -rf "$out" && mkdir -p "$out"
  cp samples/evening_glow.avi "$out/"
  if [[ -x $linux/bin/txw2mux && -f $conformance/p0_14.j2k ]]; then
    "$linux/bin/txw2mux" --fps 25 -o "$out/p0_14.avi" "$conformance/p0_14.j2k" >"$out/mux.log" 2>&1 ||
      echo "== windows $1: the lossless stream could not be made (see $out/mux.log)" >&2
  else
    echo "== windows $1: no lossless stream ($linux/bin/txw2mux or $conformance/p0_14.j2k missing)" >&2
  fi
  local avi size width height
  for avi in "$out"/*.avi; do
    printf ' --stream %s' "$(winepath -w "$PWD/$avi" 2>/dev/null)"
    if [[ -x $linux/bin/txw2dec ]] && command -v ffprobe >/dev/null &&
      size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$avi"); then
      width=${size%,*} height=${size#*,}
      if "$linux/bin/txw2dec" "$avi" -o - 2>"${avi%.avi}.log" |
        split -b $((((width * 3 + 3) / 4) * 4 * height)) --filter=sha256sum >"${avi%.avi}.sha256"; then
        printf ' %s' "$(winepath -w "$PWD/${avi%.avi}.sha256" 2>/dev/null)"
        continue
      fi
    fi
    echo "== windows $1: no Linux digests for $(basename "$avi") ($linux/bin/txw2dec or ffprobe missing or failed)" >&2
  done
}

# Runs the test program of one build under Wine in a prefix of its own inside
# the build folder: headless, no debugger dialog, no add-on installers, no desktop menu entries.
run_tests() {  # build folder, Wine loader that must exist
  local dir=$1 loader=$2
  if [[ ! -x $loader ]] || ! command -v wine >/dev/null; then
    echo "== windows $dir: skipped (Wine for this architecture is not installed)"
    return 0
  fi
  export WINEPREFIX="$PWD/$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  unset DISPLAY WAYLAND_DISPLAY
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "== windows $dir: creating the Wine prefix"
    if ! timeout 300 wine wineboot --init >"$dir/wineboot.log" 2>&1; then
      echo "== windows $dir: skipped (the Wine prefix could not be created; see $dir/wineboot.log)"
      return 0
    fi
    timeout 60 wineserver -w
  fi
  timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  local streams
  streams=$(prepare_streams "$dir")
  echo "== windows $dir: host tests under Wine"
  local log="$dir/wintest.log"
  # shellcheck disable=SC2086  # the stream arguments are Windows paths without spaces
  timeout 300 wine "$dir/bin/txw2wintest.exe" $streams 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  timeout 60 wineserver -k >/dev/null 2>&1
  local line flow replaced
  # Wine's console output ends lines with CR LF; a probe child's messages on
  # standard error may run into a line of the program's.
  line=$(tr -d '\r' <"$log" | grep -E '^[0-9]+ passed, [0-9]+ failed' | tail -n 1)
  replaced=$(tr -d '\r' <"$log" | sed -nE 's/.*[^A-Za-z](MF[A-Za-z]+): the host.s fails its probe .* replaced in [1-9].*/\1/p' |
    paste -sd ' ')
  # Per pass over a stream: "evening_glow.avi 48/48" (frames matching the Linux
  # digests / frames), "evening_glow.avi on 4 worker threads 48/48".
  flow=$(tr -d '\r' <"$log" | sed -nE 's/^stream ([^:]+): ([0-9]+) frames? of .*, ([0-9]+) match the Linux digests$/\1 \3\/\2/p' |
    paste -sd ' ')
  local closing="$dir: ${line:-no closing line} (exit $rc); conversions replaced: ${replaced:-none}"
  summary+=("$closing; frames matching the Linux digests: ${flow:-none}")
  [[ $rc -eq 0 && -n $line ]]
}

status=0
summary=()
build build-win32 i686 || status=1
build build-win64 x86_64 || status=1
if [[ $status -ne 0 ]]; then
  echo "== windows: the build failed"
  exit 1
fi
[[ $mode == build ]] && exit 0

run_tests build-win32 /usr/lib/wine/wine || status=1
run_tests build-win64 /usr/lib/wine/wine64 || status=1
if [[ ${#summary[@]} -gt 0 ]]; then
  echo
  echo "== windows summary"
  printf '%s\n' "${summary[@]}"
fi
exit $status
