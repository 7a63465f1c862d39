// SPDX-License-Identifier: BSD-2-Clause
// DecodeCodeBlock on the code-blocks of a real picture (the green plane of a
// 640 x 480 conformance reference) after a five-level 9/7 analysis and
// uniform quantisation tuned to about 2 bits per pixel, 64 x 64 blocks,
// encoded by the test block encoder. Reports coded bytes per second.
// TXW2_CONFORMANCE_DIR overrides the folder of the picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codec/blockdec/entropy/code_block_decoder.h"
#include "tests/support/block_encoder.h"

namespace txw2 {
namespace {

// Builds the coded blocks of one picture and times DecodeCodeBlock over them. The picture is read
// from disk or synthesised, transformed in place, quantised and encoded into jobs, and the
// benchmark then decodes the same jobs in every iteration. PictureBlocks does the preparation and
// keeps the result in function statics, so the costly search for a quantiser step is not repeated
// for a style already built. Samples are row-major with the picture width as stride, and after
// Transform the same array holds coefficients that EncodeAll reads through the band rectangles.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<float> samples;
};

// PGX: "PG ML|LM +|- depth width height" then 8-bit samples.
bool ReadPgx(const std::string& path, Picture* picture) {
  std::ifstream file(path, std::ios::binary);
  std::string line;
  if (!std::getline(file, line)) return false;
  // Dropping the two characters "PG" leaves the byte order as the first token.
  std::istringstream header(line.substr(2));
  std::string order, depth;
  header >> order >> depth;
  // The sign may stand apart from the depth: "+ 8" yields "+" first and needs a second extraction,
  // while "+8" arrives as one token and is matched as such below.
  if (depth == "+" || depth == "-") header >> depth;
  header >> picture->width >> picture->height;
  if (depth != "8" && depth != "+8") return false;
  std::vector<char> bytes(static_cast<size_t>(picture->width * picture->height));
  // A short file fails here before a sample is appended, so SyntheticPicture can fill the same
  // Picture; it overwrites the size stored above.
  if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
  // Going through uint8_t keeps byte 0xFF at 255 where char is signed. Subtracting 128 centres the
  // samples, giving -128 to 127.
  for (char b : bytes) picture->samples.push_back(static_cast<float>(static_cast<uint8_t>(b)) - 128);
  return true;
}

// A stand-in when the conformance folder is absent: smooth shapes and noise.
void SyntheticPicture(Picture* picture) {
  picture->width = 640;
  picture->height = 480;
  uint32_t noise = 1;
  for (int32_t y = 0; y < 480; ++y) {
    for (int32_t x = 0; x < 640; ++x) {
      // A fixed seed and unsigned wraparound give the same noise on every run.
      noise = noise * 1103515245u + 12345u;
      // A smooth wave of amplitude 60, a checkerboard of 80 x 60 cells adding 0 or 40, and noise
      // from -4 to 4.
      const float v = 60.0f * std::sin(x * 0.03f) * std::cos(y * 0.05f) + ((x / 80 + y / 60) % 2) * 40.0f +
                      static_cast<float>((noise >> 16) % 9) - 4.0f;
      picture->samples.push_back(v);
    }
  }
}

// One level of the 9/7 analysis (ISO/IEC 15444-1 F.4.8.2 lifting, symmetric
// extension) on n samples spaced by step, low-pass first.
void Analyse(float* x, int32_t n, int32_t step, std::vector<float>* scratch) {
  // A single sample has no neighbour to mirror: for n = 1, at(1) would turn into index -1. It
  // passes through unscaled.
  if (n < 2) return;
  const float a = -1.586134342f, b = -0.052980118f, c = 0.882911075f, d = 0.443506852f;
  const float k = 1.230174105f;
  std::vector<float>& s = *scratch;
  s.resize(static_cast<size_t>(n));
  // Work happens on a copy because the write-back separates lows from highs and would otherwise
  // overwrite samples still to be read.
  for (int32_t i = 0; i < n; ++i) s[i] = x[i * step];
  auto at = [&](int32_t i) -> float& {
    // Mirrors about the end samples without repeating them: at(-1) is s[1], and for n = 8, at(8)
    // is s[6].
    if (i < 0) i = -i;
    if (i >= n) i = 2 * (n - 1) - i;
    return s[i];
  };
  // Each lifting pass changes one parity and reads only the other, so it can run in place. The
  // four passes depend on each other's results and must keep this order.
  for (int32_t i = 1; i < n; i += 2) s[i] += a * (at(i - 1) + at(i + 1));
  for (int32_t i = 0; i < n; i += 2) s[i] += b * (at(i - 1) + at(i + 1));
  for (int32_t i = 1; i < n; i += 2) s[i] += c * (at(i - 1) + at(i + 1));
  for (int32_t i = 0; i < n; i += 2) s[i] += d * (at(i - 1) + at(i + 1));
  // Even positions are the lows and take the extra sample of an odd length: for n = 5, positions
  // 0, 2, 4 go to 0, 1, 2 and positions 1, 3 go to 3, 4.
  const int32_t lows = (n + 1) / 2;
  for (int32_t i = 0; i < n; ++i) {
    const float v = (i & 1) != 0 ? s[i] * (k / 2) : s[i] / k;
    x[((i & 1) != 0 ? lows + i / 2 : i / 2) * step] = v;
  }
}

struct BandRect {
  int32_t band, y0, x0, height, width;
};

// Five levels in place (Mallat layout); returns the band rectangles.
std::vector<BandRect> Transform(Picture* p) {
  std::vector<BandRect> bands;
  std::vector<float> scratch;
  int32_t h = p->height, w = p->width;
  for (int32_t level = 0; level < 5; ++level) {
    // The region shrinks to h x w with each level, but rows stay p->width apart, so both the row
    // start and the column step use the full width.
    for (int32_t y = 0; y < h; ++y) Analyse(&p->samples[static_cast<size_t>(y * p->width)], w, 1, &scratch);
    for (int32_t x = 0; x < w; ++x) Analyse(&p->samples[static_cast<size_t>(x)], h, p->width, &scratch);
    const int32_t lh = (h + 1) / 2, lw = (w + 1) / 2;
    // Band 1 is high-pass horizontally, 2 vertically and 3 both ways. For 640 x 480 the first
    // level puts band 1 at column 320, 240 rows by 320 columns.
    bands.push_back({1, 0, lw, lh, w - lw});
    bands.push_back({2, lh, 0, h - lh, lw});
    bands.push_back({3, lh, lw, h - lh, w - lw});
    h = lh;
    w = lw;
  }
  // What remains after the last level is the low-pass band, 20 x 15 for a 640 x 480 picture.
  bands.push_back({0, 0, 0, h, w});
  return bands;
}

struct Blocks {
  std::vector<std::unique_ptr<CodeBlockJob>> jobs;
  int64_t codedBytes = 0;
  int64_t samples = 0;
};

void EncodeAll(const Picture& p, const std::vector<BandRect>& bands, float step, uint32_t style, Blocks* out) {
  for (const BandRect& band : bands) {
    for (int32_t by = 0; by < band.height; by += 64) {
      for (int32_t bx = 0; bx < band.width; bx += 64) {
        test::BlockShape blockShape;
        blockShape.band = band.band;
        blockShape.style = style;
        blockShape.height = std::min(64, band.height - by);
        blockShape.width = std::min(64, band.width - bx);
        std::vector<int32_t> values;
        int32_t largest = 0;
        for (int32_t y = 0; y < blockShape.height; ++y) {
          for (int32_t x = 0; x < blockShape.width; ++x) {
            const float v = p.samples[static_cast<size_t>((band.y0 + by + y) * p.width + band.x0 + bx + x)];
            // Truncation gives a dead zone around zero: with step 2, -5.0 becomes -2 and anything
            // between -2 and 2 becomes 0. The same step serves all bands.
            const int32_t q = static_cast<int32_t>(std::fabs(v) / step);
            values.push_back(v < 0 ? -q : q);
            largest = std::max(largest, q);
          }
        }
        // Counts the bits of the largest magnitude: 5 needs 3 planes. A block of zeros still gets
        // one plane.
        blockShape.codedPlanes = 1;
        while ((largest >> blockShape.codedPlanes) != 0) ++blockShape.codedPlanes;
        const test::EncodedBlock block = test::EncodeCodeBlock(values, blockShape);
        auto job = std::make_unique<CodeBlockJob>();
        test::LoadJob(block, blockShape, job.get());
        out->codedBytes += static_cast<int64_t>(block.data.size());
        out->samples += blockShape.height * blockShape.width;
        out->jobs.push_back(std::move(job));
      }
    }
  }
}

// The picture's blocks at the step whose coded size is nearest 2 bits per pixel.
const Blocks& PictureBlocks(uint32_t style, std::string* label) {
  static Blocks cache[2];
  static std::string labels[2];
  Blocks& blocks = cache[style != 0 ? 1 : 0];
  // An empty job list marks a slot that has not been built yet.
  if (blocks.jobs.empty()) {
    Picture picture;
    const char* folder = std::getenv("TXW2_CONFORMANCE_DIR");
    const std::string path = folder != nullptr ? std::string(folder) + "/c1p0_04-1.pgx" : TXW2_BENCH_PICTURE;
    const bool real = ReadPgx(path, &picture);
    if (!real) SyntheticPicture(&picture);
    const std::vector<BandRect> bands = Transform(&picture);
    // Two bits per pixel in bytes: 640 x 480 gives 76800.
    const double target = 2.0 * picture.width * picture.height / 8;
    float best = 1.0f;
    double bestError = 1e300;
    for (float step = 0.25f; step < 64.0f; step *= 1.25f) {
      Blocks trial;
      EncodeAll(picture, bands, step, style, &trial);
      const double error = std::fabs(static_cast<double>(trial.codedBytes) - target);
      if (error < bestError) {
        bestError = error;
        best = step;
      }
      // Coarser steps are expected to shrink the output further, so the search ends at the first
      // trial below the target. That trial has already been compared, so the sizes on both sides
      // of the target were considered.
      if (static_cast<double>(trial.codedBytes) < target) break;
    }
    // Trial blocks are discarded, and only the chosen step is encoded into the cached slot.
    EncodeAll(picture, bands, best, style, &blocks);
    char text[128];
    std::snprintf(text, sizeof(text), "%s, %.2f bpp, %zu blocks", real ? "real picture" : "synthetic",
                  8.0 * static_cast<double>(blocks.codedBytes) / (picture.width * picture.height), blocks.jobs.size());
    labels[style != 0 ? 1 : 0] = text;
  }
  *label = labels[style != 0 ? 1 : 0];
  return blocks;
}

void BM_DecodeCodeBlocks(benchmark::State& state) {
  std::string label;
  const Blocks& blocks = PictureBlocks(static_cast<uint32_t>(state.range(0)), &label);
  // One decoder serves all jobs and iterations, so its construction stays outside the timed loop.
  MqDecoder decoder;
  for (auto _ : state) {
    for (const auto& job : blocks.jobs) DecodeCodeBlock(job.get(), &decoder);
    // Makes the compiler treat the decoded results as observed, so the stores are not optimised
    // away.
    benchmark::ClobberMemory();
  }
  // Bytes are coded input, not decoded samples; the counter below gives the sample rate.
  state.SetBytesProcessed(state.iterations() * blocks.codedBytes);
  state.counters["samples/s"] = benchmark::Counter(
      static_cast<double>(blocks.samples) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(label);
}
BENCHMARK(BM_DecodeCodeBlocks)->Arg(0)->Arg(kStyleBypass)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace txw2
