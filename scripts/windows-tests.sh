#!/usr/bin/env bash
# The Windows build of the decoder transform DLL (i686, the product, and x86_64)
# with mingw-w64, and its host test program run under Wine for each.
#   scripts/windows-tests.sh build   builds build-win32/ and build-win64/
#   scripts/windows-tests.sh test    builds, then runs the tests under Wine
# Without the cross toolchain (or, for the tests, without Wine) it says so and
# succeeds, so that it never fails a machine that lacks them.
set -uo pipefail
cd "$(dirname "$0")/.."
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
  echo "== windows $dir: host tests under Wine"
  local log="$dir/wintest.log"
  timeout 300 wine "$dir/bin/txw2wintest.exe" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  timeout 60 wineserver -k >/dev/null 2>&1
  local line
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
  summary+=("$dir: ${line:-no closing line} (exit $rc)")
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
