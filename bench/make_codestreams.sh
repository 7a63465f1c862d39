#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Makes the benchmark codestreams from natural photographs and turns each into
# a TXW2 frame with its descriptor block:
#   c1080_444_97   1920 x 1080, Y Cb Cr at full size, 9/7, about 2 bits per pixel
#   c1080_420_97   1920 x 1080, chroma halved both ways, 9/7, about 1 bit per pixel
#   c1080_grey_53  1920 x 1080 grey, 5/3 lossless
#   c2160_420_97   3840 x 2160, chroma halved both ways, 9/7, about 1 bit per pixel
# Usage: make_codestreams.sh OUT_DIR TXW2MUX
# The photographs come from Debian's plasma-workspace-wallpapers (installed when
# missing and running as root); ffmpeg scales and crops them to full-range
# (JPEG) Y Cb Cr planes, since the decoder's colour equation is the full-range one.
# Files are made only when missing or older than this script.
set -euo pipefail

out=${1:?usage: make_codestreams.sh OUT_DIR TXW2MUX}
mux=${2:?usage: make_codestreams.sh OUT_DIR TXW2MUX}
walls=/usr/share/wallpapers
script="$0"

need_package() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" && return 0
  if [[ $(id -u) -ne 0 ]]; then
    echo "make_codestreams: package $1 is missing (install it as root)" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$1" >/dev/null
}
need_package plasma-workspace-wallpapers
need_package ffmpeg
need_package libopenjp2-tools

mkdir -p "$out"

# fresh FILE: true when FILE exists and is newer than this script.
fresh() { [[ -s "$1" && "$1" -nt "$script" ]]; }

# planes NAME PHOTO WIDTH HEIGHT PIXFMT: raw planar picture NAME.raw.
planes() {
  local name=$1 photo=$2 width=$3 height=$4 pixfmt=$5
  local src="$walls/$photo/contents/images/2560x1600.jpg"
  [[ -f "$src" ]] || { echo "make_codestreams: $src missing" >&2; exit 1; }
  ffmpeg -loglevel error -y -i "$src" \
    -vf "scale=${width}:-1:flags=lanczos,crop=${width}:${height},format=${pixfmt}" \
    -color_range pc -f rawvideo -pix_fmt "$pixfmt" "$out/$name.raw"
}

# encode NAME LAYOUT OPTIONS...: NAME.j2k from NAME.raw, then NAME.frame and NAME.desc
# (the raw pictures are full-range YCbCr: --ycbcr).
encode() {
  local name=$1 layout=$2
  shift 2
  if ! fresh "$out/$name.frame"; then
    opj_compress -i "$out/$name.raw" -F "$layout" -o "$out/$name.j2k" "$@" >"$out/$name.log" 2>&1 ||
      { cat "$out/$name.log" >&2; exit 1; }
    "$mux" --ycbcr -o "$out/$name.frame" --descriptor-out "$out/$name.desc" "$out/$name.j2k" >/dev/null
  fi
  local bytes pixels
  bytes=$(stat -c %s "$out/$name.j2k")
  pixels=$(( ${layout%%,*} * $(cut -d, -f2 <<<"$layout") ))
  printf '%-14s %9d bytes  %.2f bits per pixel\n' "$name" "$bytes" "$(awk -v b="$bytes" -v p="$pixels" 'BEGIN { print b * 8 / p }')"
}

# 4:4:4 at 2 bits per pixel: 24 raw bits per pixel, ratio 12.
fresh "$out/c1080_444_97.frame" || planes c1080_444_97 EveningGlow 1920 1080 yuvj444p
encode c1080_444_97 1920,1080,3,8,u@1x1:1x1:1x1 -I -mct 0 -r 12

# 2x2 chroma at 1 bit per pixel: opj_compress takes its ratio against 24 bits
# per pixel whatever the sampling, so ratio 24.
fresh "$out/c1080_420_97.frame" || planes c1080_420_97 BytheWater 1920 1080 yuvj420p
encode c1080_420_97 1920,1080,3,8,u@1x1:2x2:2x2 -I -mct 0 -r 24

fresh "$out/c1080_grey_53.frame" || planes c1080_grey_53 FallenLeaf 1920 1080 gray
encode c1080_grey_53 1920,1080,1,8,u

fresh "$out/c2160_420_97.frame" || planes c2160_420_97 ColorfulCups 3840 2160 yuvj420p
encode c2160_420_97 3840,2160,3,8,u@1x1:2x2:2x2 -I -mct 0 -r 24

rm -f "$out"/*.raw "$out"/*.log
