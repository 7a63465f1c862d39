#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks the layering of the whole tree. Its folders form a stack, from the
# bottom up:
#   codec/common -> codec/params -> codec/codestream
#     -> codec/blockdec/entropy -> codec/blockdec/wavelet -> codec/blockdec/dequant
#     -> codec/blockdec/engine -> codec/frontend/colour -> codec/frontend/api
#   -> platform -> support -> transform -> tools/media -> tools | gst | python
#   -> tests/support -> bench | fuzz | tests
# The codec core is the decode order from the bottom up (a stage's x86/ folder
# belongs to the stage); platform is our stand-in for the Windows interfaces,
# support what the transform, the tools and the plugin share, tools/media the
# AVI and NUT files that the tools and the Python module share, tests/support
# what the suites, the benchmarks and the fuzz targets share. A file may
# include from its own layer or a lower one, never a higher one, nor a layer
# beside its own (tools, gst and python do not include each other). The codec
# includes nothing from outside codec/, and the include graph of the tree's
# files has no cycle. Prints every offending include as file:line and exits 1
# when there is one.
# Usage: check-layering.sh [SOURCE_DIR]
set -euo pipefail

cd "${1:-$(dirname "$0")/..}"
# One entry a rank; layers beside each other share a rank, separated by '|'.
ranks=(codec/common codec/params codec/codestream
       codec/blockdec/entropy codec/blockdec/wavelet codec/blockdec/dequant codec/blockdec/engine
       codec/frontend/colour codec/frontend/api
       platform support transform tools/media 'tools|gst|python' tests/support 'bench|fuzz|tests')
declare -A rankOf=()
for i in "${!ranks[@]}"; do
  IFS='|' read -ra beside <<<"${ranks[$i]}"
  for layer in "${beside[@]}"; do rankOf[$layer]=$i; done
done
folders=()
for layer in "${!rankOf[@]}"; do [[ $layer != codec/* && $layer != */* ]] && folders+=("$layer"); done

# The layer of a path: its top folder, tests/support, tools/media, or for the codec its
# folder below codec/ and, for the folders split into stages, the stage.
layer_of() {
  local path=$1
  local top=${path%%/*}
  [[ $path == tests/support/* ]] && { echo tests/support; return; }
  [[ $path == tools/media/* ]] && { echo tools/media; return; }
  [[ $top != codec ]] && { echo "$top"; return; }
  local rest=${path#codec/}
  local folder=${rest%%/*}
  case $folder in
    blockdec | frontend)
      rest=${rest#*/}
      [[ $rest == */* ]] && echo "codec/$folder/${rest%%/*}" || echo "codec/$folder"
      ;;
    *) echo "codec/$folder" ;;
  esac
}

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
  own=$(layer_of "$file")
  if [[ -z ${rankOf[$own]+x} ]]; then
    echo "layering: $file is in $own, which is not one of the layers (${ranks[*]})"
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    to=$(layer_of "$target")
    # A quoted include that names no layer is a header of the build (a
    # generated one) or of the system: not the tree's to order.
    [[ -z ${rankOf[$to]+x} ]] && continue
    if [[ $own == codec/* && $to != codec/* ]]; then
      echo "layering: $file:$line includes \"$target\" from outside the codec"
      status=1
    elif (( rankOf[$to] > rankOf[$own] )); then
      echo "layering: $file:$line includes \"$target\" from a higher layer ($to above $own)"
      status=1
    elif (( rankOf[$to] == rankOf[$own] )) && [[ $to != "$own" ]]; then
      echo "layering: $file:$line includes \"$target\" from a layer beside its own ($to)"
      status=1
    fi
    [[ $target != "$file" ]] && echo "$file $target" >>"$edges"
  done < <(grep -n '' "$file" |
           sed -n 's/^\([0-9]*\):[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1:\2/p')
done < <(find codec "${folders[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) 2>/dev/null | sort)

# tsort names the files of a cycle on stderr.
if ! cycles=$(tsort "$edges" 2>&1 >/dev/null) || [[ -n $cycles ]]; then
  echo "layering: include cycle:"
  echo "$cycles" | sed 's/^tsort: /  /'
  status=1
fi
(( status == 0 )) && echo "layering: ok ($(wc -l <"$edges") includes; ${ranks[*]})"
exit $status
