// SPDX-License-Identifier: BSD-2-Clause
// Component planes for the end-to-end suite: deterministic source pictures,
// the files the encoders read and the PGX pictures the reference decoder writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace txw2::test {

// One component plane of unsigned samples, row by row.
struct Plane {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 8;
  std::vector<int32_t> samples;

  int32_t At(int32_t x, int32_t y) const { return samples[static_cast<size_t>(y) * width + x]; }
  int32_t& At(int32_t x, int32_t y) { return samples[static_cast<size_t>(y) * width + x]; }
};

Plane MakePlane(int32_t width, int32_t height, int32_t bits);

// A natural-looking plane: a smooth gradient, a soft disc with a hard edge, a
// fine texture and a little noise, all from `seed`; samples span most of the
// range of `bits` without sitting on its ends. `flavour` varies the layout so
// that planes of one picture differ but stay correlated.
Plane MakeNaturalPlane(int32_t width, int32_t height, int32_t bits, uint32_t seed, int32_t flavour);

// Three planes of an RGB picture whose colours are correlated like a photograph's.
std::vector<Plane> MakeRgbPicture(int32_t width, int32_t height, uint32_t seed);
// Luma at full size and two chroma planes subsampled by `factor` (size rounded up),
// chroma near the middle of the range.
std::vector<Plane> MakeYccPicture(int32_t width, int32_t height, int32_t factor, uint32_t seed);

// PGX: "PG ML + depth width height\n", then big-endian samples of 1 or 2 bytes.
bool WritePgx(const std::string& path, const Plane& plane);
// Reads a PGX written by opj_decompress (ML or LM, unsigned or signed, 1..16 bits).
bool ReadPgx(const std::string& path, Plane* plane, std::string* error);

// Raw planar file for `opj_compress -F`. That reader fills a plane of
// ceil(w / dx) x ceil(h / dy) samples with only floor(w * h / (dx * dy)) values
// from the file and zeros the rest, so the planes given are cut the same way
// first (`planes` is updated to what the encoder will really see).
bool WriteOpjRaw(const std::string& path, std::vector<Plane>* planes, const std::vector<int32_t>& factors,
                 int32_t width, int32_t height);
// Raw planar YUV for FFmpeg's rawvideo reader (8-bit planes, no cutting).
bool WritePlanarYuv(const std::string& path, const std::vector<Plane>& planes);

}  // namespace txw2::test
