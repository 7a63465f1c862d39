#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Output digests for structural work: decodes every conformance codestream and
# a set of encoder-made ones (each code-block style, both kernels, layers,
# precincts, progression orders, region of interest, markers) at SIMD levels
# 0, 1 and 2, one line per file and level (result code and a hash of the
# whole output buffer). Two builds decode alike when their outputs match:
#   scripts/output-digests.sh build > before.txt; ...; diff before.txt after.txt
# Usage: output-digests.sh BUILD_DIR [CONFORMANCE_DIR]
# The encoder-made set is written once to BUILD_DIR/digest-corpus (needs
# opj_compress and opj_decompress; without them only the conformance set runs).
set -euo pipefail

build=${1:?usage: output-digests.sh BUILD_DIR [CONFORMANCE_DIR]}
conformance=${2:-$(dirname "$0")/../../shared/conformance}
bench="$build/bin/txw2bench"
[[ -x "$bench" ]] || { echo "output-digests: $bench is missing (make build)" >&2; exit 1; }

streams=()
if [[ -d "$conformance" ]]; then
  streams+=("$conformance"/*.j2k)
else
  echo "output-digests: no conformance folder at $conformance" >&2
fi

corpus="$build/digest-corpus"
if command -v opj_compress >/dev/null && command -v opj_decompress >/dev/null && [[ -d "$conformance" ]]; then
  if [[ ! -f "$corpus/done" ]]; then
    mkdir -p "$corpus"
    # Source pictures: decoded conformance streams (natural content, odd sizes).
    opj_decompress -i "$conformance/p0_04.j2k" -o "$corpus/rgb640.ppm" >/dev/null
    opj_decompress -i "$conformance/p0_14.j2k" -o "$corpus/rgb49.ppm" >/dev/null
    opj_decompress -i "$conformance/p0_01.j2k" -o "$corpus/grey128.pgm" >/dev/null
    opj_decompress -i "$conformance/p0_09.j2k" -o "$corpus/grey17.pgm" >/dev/null
    enc() {  # NAME SOURCE OPTIONS...
      local name=$1 src=$2
      shift 2
      opj_compress -i "$corpus/$src" -o "$corpus/$name.j2k" "$@" >/dev/null
    }
    enc rev53 rgb640.ppm
    enc irr97 rgb640.ppm -I -r 20
    enc layers rgb640.ppm -I -r 80,40,20,10 -p LRCP
    for mode in 1 2 4 8 16 32 63; do
      enc mode$mode rgb640.ppm -M $mode -r 30,10 -b 32,32
      enc mode${mode}_rev grey128.pgm -M $mode -b 16,16
    done
    enc prec_rpcl rgb640.ppm -c [128,128],[64,64] -b 16,16 -p RPCL -r 40,10
    enc prec_pcrl rgb640.ppm -I -c [64,64] -b 32,16 -p PCRL
    enc prec_cprl rgb49.ppm -c [32,32],[16,16] -b 8,8 -p CPRL -n 4
    enc roi rgb640.ppm -I -ROI c=0,U=5 -r 20
    enc roi_rev grey128.pgm -ROI c=0,U=3
    enc sop_eph rgb640.ppm -SOP -EPH -r 30,15
    enc tiles rgb640.ppm -t 256,200 -I
    enc tiny_rev grey17.pgm -n 3
    enc tiny_irr grey17.pgm -I -n 5 -b 4,4
    enc levels0 rgb49.ppm -n 1
    enc nomct rgb640.ppm -mct 0 -I -r 25
    touch "$corpus/done"
  fi
  streams+=("$corpus"/*.j2k)
fi

"$bench" --digest "${streams[@]}" | sed "s|^$conformance/|conformance/|; s|^$corpus/|corpus/|"
