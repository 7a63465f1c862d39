// SPDX-License-Identifier: BSD-2-Clause
// What each SIMD level costs in picture quality, measured, not asserted (a
// report, run on request): irreversible frames from the three Debian encoders
// at five rates, decoded at SIMD levels 1 and 2 and compared with the level-0
// decode (the scalar arithmetic, the reference picture). Prints one line per
// frame and a summary per level:
//   TXW2_QUALITY_REPORT=1 ./build/bin/conformance_level_quality
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/conform_case.h"
#include "tests/support/conform_metrics.h"
#include "tests/support/conform_run.h"
#include "tests/support/test_paths.h"

namespace txw2::test {
namespace {

struct Layout {
  const char* name;
  SourceShape source;
};

// Natural-sized pictures of each layout the converters handle.
const Layout kLayouts[] = {{"rgb", {SourceKind::kRgb, 256, 192, 8, 1, 7}},
                           {"ycc444", {SourceKind::kYcc, 256, 192, 8, 1, 7}},
                           {"ycc420", {SourceKind::kYcc, 256, 192, 8, 2, 7}},
                           {"grey8", {SourceKind::kGrey, 256, 192, 8, 1, 7}}};
constexpr int32_t kRates[] = {5, 10, 20, 40, 80};  // compression ratios

struct LevelFigures {
  std::vector<double> psnr;  // per frame, against level 0
  int32_t peak = 0;          // largest byte difference over all frames
  double meanSigned = 0.0;   // mean of (level - level 0) over all bytes
  int64_t bytes = 0;
};

std::string EncoderOptions(Encoder encoder, int32_t rate) {
  if (encoder == Encoder::kFfmpeg) return "-pred dwt97int -layer_rates " + std::to_string(rate);
  return "-I -n 5 -r " + std::to_string(rate);
}

TEST(LevelQuality, Report) {
  const char* asked = std::getenv("TXW2_QUALITY_REPORT");
  if (asked == nullptr || *asked == '\0' || *asked == '0') GTEST_SKIP() << "report: set TXW2_QUALITY_REPORT=1";
  TXW2_ASSERT_MUX_BUILT();
  LevelFigures levels[3];
  int32_t frames = 0;
  for (Encoder encoder : {Encoder::kOpj, Encoder::kGrk, Encoder::kFfmpeg}) {
    if (EncoderProgram(encoder).empty()) continue;
    for (const Layout& layout : kLayouts) {
      // FFmpeg has no colour transform; Grok reads no subsampled raw pictures.
      if (encoder == Encoder::kFfmpeg && layout.source.kind == SourceKind::kRgb) continue;
      if (encoder == Encoder::kGrk && layout.source.factor > 1) continue;
      for (int32_t rate : kRates) {
        const std::string name = std::string(EncoderName(encoder)) + "_" + layout.name + "_r" + std::to_string(rate);
        PreparedCase prepared;
        bool muxMissing = false;
        std::string error;
        ASSERT_TRUE(PrepareCase(layout.source, encoder, EncoderOptions(encoder, rate), 0, ScratchDir("quality_" + name),
                                &prepared, &muxMissing, &error))
            << name << ": " << error;
        FrameDescriptor d = prepared.muxed.descriptor;
        std::vector<Plane> scalar;
        std::printf("[ %-22s ]", name.c_str());
        for (int32_t simd = 0; simd <= 2; ++simd) {
          d.simdLevel = simd;
          const DecodeOutcome outcome = DecodeOnce(prepared.muxed.frame, d, 0);
          ASSERT_EQ(outcome.result, kDecodeOk) << name << " simd " << simd;
          const std::vector<Plane> got = OutputPlanes(prepared, outcome.output);
          if (simd == 0) {
            scalar = got;
            continue;
          }
          LevelFigures& f = levels[simd];
          const double psnr = Psnr(got, scalar, 255);
          f.psnr.push_back(psnr);
          int32_t peak = 0;
          for (size_t k = 0; k < got.size(); ++k) {
            peak = std::max(peak, ComparePlanes(got[k], scalar[k]).peak);
            for (size_t i = 0; i < got[k].samples.size(); ++i) f.meanSigned += got[k].samples[i] - scalar[k].samples[i];
            f.bytes += static_cast<int64_t>(got[k].samples.size());
          }
          f.peak = std::max(f.peak, peak);
          std::printf("  simd %d: %6.2f dB, peak %d", simd, psnr, peak);
        }
        std::printf("\n");
        ++frames;
      }
    }
  }
  for (int32_t simd = 1; simd <= 2; ++simd) {
    LevelFigures& f = levels[simd];
    if (f.psnr.empty()) continue;
    std::sort(f.psnr.begin(), f.psnr.end());
    std::printf(
        "SIMD level %d against level 0 over %d frames: PSNR min %.2f dB, median %.2f dB, max %.2f dB; "
        "peak byte difference %d; mean difference %+.3f\n",
        simd, frames, f.psnr.front(), f.psnr[f.psnr.size() / 2], f.psnr.back(), f.peak,
        f.meanSigned / static_cast<double>(f.bytes));
  }
}

}  // namespace
}  // namespace txw2::test
