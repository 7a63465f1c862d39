#!/usr/bin/env bash
# Checks the layering of the codec core: its folders form a stack, in decode
# order from the bottom up,
#   common -> params -> codestream
#     -> blockdec/entropy -> blockdec/wavelet -> blockdec/dequant -> blockdec/engine
#     -> frontend/colour -> frontend/api
# and a file may include only from its own folder or one below it (a stage's
# x86/ folder belongs to the stage). Also checks
# that no quoted include names anything outside codec/ and that the include
# graph of the codec's files has no cycle. Prints every offending include and
# exits 1 when there is one.
# Usage: check-layering.sh [SOURCE_DIR]
set -euo pipefail

cd "${1:-$(dirname "$0")/..}"
layers=(common params codestream blockdec/entropy blockdec/wavelet blockdec/dequant blockdec/engine
        frontend/colour frontend/api)
rank() {
  local i
  for i in "${!layers[@]}"; do
    [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }
  done
  echo -1
}

# The layer of codec/<layer>/file or, for the folders split into stages,
# codec/<folder>/<stage>/...
layer_of() {
  local rest=${1#codec/}
  local top=${rest%%/*}
  case $top in
    blockdec | frontend)
      rest=${rest#*/}
      [[ $rest == */* ]] && echo "$top/${rest%%/*}" || echo "$top"
      ;;
    *) echo "$top" ;;
  esac
}

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
  folder=$(layer_of "$file")
  own=$(rank "$folder")
  if (( own < 0 )); then
    echo "layering: $file is in codec/$folder, which is not one of the layers (${layers[*]})"
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    if [[ $target != codec/* ]]; then
      echo "layering: $file:$line includes \"$target\" from outside the codec"
      status=1
      continue
    fi
    to=$(rank "$(layer_of "$target")")
    if (( to > own )); then
      echo "layering: $file:$line includes \"$target\" from a higher layer"
      status=1
    fi
    [[ $target != "$file" ]] && echo "$file $target" >>"$edges"
  done < <(grep -n '' "$file" |
           sed -n 's/^\([0-9]*\):[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1:\2/p')
done < <(find codec -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# tsort names the files of a cycle on stderr.
if ! cycles=$(tsort "$edges" 2>&1 >/dev/null) || [[ -n $cycles ]]; then
  echo "layering: include cycle:"
  echo "$cycles" | sed 's/^tsort: /  /'
  status=1
fi
(( status == 0 )) && echo "layering: ok ($(wc -l <"$edges") includes, ${layers[*]})"
exit $status
