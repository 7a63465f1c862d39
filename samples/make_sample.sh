#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Makes samples/evening_glow.avi: 48 frames of 320 x 180, a slow pan across a
# photograph, as full-range YCbCr with chroma halved in both directions, each
# frame coded with the irreversible 9/7 wavelet by opj_compress and muxed into
# a TXW2 stream by txw2mux.
#
#   samples/make_sample.sh [path/to/txw2mux]   (default: build/bin/txw2mux)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mux=${1:-$here/../build/bin/txw2mux}
photo=/usr/share/wallpapers/EveningGlow/contents/images/2560x1600.jpg
frames=48
width=320
height=180

if [[ ! -f $photo ]]; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing $photo: install plasma-workspace-wallpapers (as root)" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends plasma-workspace-wallpapers
fi
for tool in ffmpeg opj_compress "$mux"; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 1280 x 720 window sliding 12 pixels a frame to the right across the lower
# middle of the picture, scaled down to 320 x 180.
ffmpeg -v error -loop 1 -framerate 24 -i "$photo" \
  -vf "crop=1280:720:'200+12*n':560,scale=${width}:${height}:flags=lanczos" \
  -frames:v $frames -pix_fmt yuvj420p -f rawvideo "$work/all.yuv"

frame_bytes=$((width * height * 3 / 2))
for ((i = 0; i < frames; i++)); do
  name=$(printf 'f%03d' "$i")
  dd if="$work/all.yuv" of="$work/$name.raw" bs=$frame_bytes skip=$i count=1 status=none
  # Three planes as they are (no colour transform): Y at full size, Cb and Cr
  # halved; 9/7 wavelet, 4 levels, about 1.5 bits per pixel.
  opj_compress -i "$work/$name.raw" -F ${width},${height},3,8,u@1x1:2x2:2x2 -mct 0 -I -n 4 -r 16 \
    -o "$work/$name.j2k" >"$work/opj.log" 2>&1 || { cat "$work/opj.log" >    -o "$work/$name.j2k" >/dev/null2; exit 1; }
done
"$mux" --fps 24 -o "$here/evening_glow.avi" "$work/f%03d.j2k"
ls -l "$here/evening_glow.avi"
