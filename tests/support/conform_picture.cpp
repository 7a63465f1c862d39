// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/conform_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/test_paths.h"

namespace txw2::test {
namespace {

// xorshift32: the same noise on every platform and standard library.
uint32_t NextRandom(uint32_t* state) {
  // The state must not be 0: shifts and XORs keep it there, and the noise would become a constant.
  uint32_t x = *state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *state = x;
  return x;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

Plane MakePlane(int32_t width, int32_t height, int32_t bits) {
  Plane plane;
  plane.width = width;
  plane.height = height;
  plane.bits = bits;
  // Samples are stored row by row without padding, and start at 0.
  plane.samples.assign(static_cast<size_t>(width) * height, 0);
  return plane;
}

// Sums a gradient, a slow wave, a brighter disc, fine texture and a little noise, all on a 0 to 1
// scale, then scales to the depth. The same arguments give the same noise sequence; flavour varies
// the shapes so that planes of one picture differ.
Plane MakeNaturalPlane(int32_t width, int32_t height, int32_t bits, uint32_t seed, int32_t flavour) {
  Plane plane = MakePlane(width, height, bits);
  // Unsigned arithmetic wraps by definition here. The multiplier is odd, so for one flavour
  // different seeds give different states.
  uint32_t state = seed * 2654435761u + 0x9E3779B9u + static_cast<uint32_t>(flavour);
  if (state == 0) state = 1;
  const double maxValue = static_cast<double>((1 << bits) - 1);
  const double cx = width * (0.35 + 0.1 * flavour);
  const double cy = height * (0.55 - 0.05 * flavour);
  const double radius = 0.3 * std::min(width, height) + 0.5;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // A picture one pixel wide or high would divide by zero, so it takes the middle of the
      // gradient.
      const double u = width > 1 ? static_cast<double>(x) / (width - 1) : 0.5;
      const double v = height > 1 ? static_cast<double>(y) / (height - 1) : 0.5;
      double value = 0.25 + 0.35 * u + 0.15 * v * (flavour == 1 ? -1.0 : 1.0);
      value += 0.08 * std::sin(6.0 * u + 2.0 * flavour) * std::cos(4.0 * v);
      const double dx = x - cx;
      const double dy = y - cy;
      if (dx * dx + dy * dy < radius * radius) value += 0.18 - 0.05 * flavour;
      value += 0.03 * std::sin(1.7 * x + 0.9 * y + flavour) * std::sin(0.8 * x - 1.3 * y);
      // Gives a value from -1 to 1 in steps of 1/500. One number is drawn per pixel in row order,
      // so changing the loops changes the picture.
      const double noise = (static_cast<double>(NextRandom(&state) % 1001) - 500.0) / 500.0;
      value += 0.015 * noise;
      // Keeps samples off the ends of the range: at 8 bits they lie between 5 and 250.
      const double scaled = std::clamp(value, 0.02, 0.98) * maxValue;
      plane.At(x, y) = Clamp(static_cast<int32_t>(std::lround(scaled)), 0, (1 << bits) - 1);
    }
  }
  return plane;
}

std::vector<Plane> MakeRgbPicture(int32_t width, int32_t height, uint32_t seed) {
  std::vector<Plane> rgb;
  const Plane base = MakeNaturalPlane(width, height, 8, seed, 0);
  for (int32_t c = 0; c < 3; ++c) {
    const Plane detail = MakeNaturalPlane(width, height, 8, seed + 17 * (c + 1), c);
    Plane plane = MakePlane(width, height, 8);
    for (size_t i = 0; i < plane.samples.size(); ++i) {
      // Three quarters of each plane come from the shared base, so the colours are strongly
      // correlated. A base of 100 and a detail of 140 average to 110, and the offset makes that
      // 98, 110 or 122 depending on the plane.
      plane.samples[i] = Clamp((3 * base.samples[i] + detail.samples[i]) / 4 + 12 * (c - 1), 0, 255);
    }
    rgb.push_back(plane);
  }
  return rgb;
}

std::vector<Plane> MakeYccPicture(int32_t width, int32_t height, int32_t factor, uint32_t seed) {
  std::vector<Plane> ycc;
  ycc.push_back(MakeNaturalPlane(width, height, 8, seed, 0));
  // Rounds up so that the last odd column or row still has chroma: a 5x5 picture with factor 2
  // gets 3x3 planes. ExpectedYccOutput relies on this when it indexes by x / factor.
  const int32_t cw = (width + factor - 1) / factor;
  const int32_t ch = (height + factor - 1) / factor;
  for (int32_t c = 1; c < 3; ++c) {
    const Plane wide = MakeNaturalPlane(cw, ch, 8, seed + 31 * c, c);
    Plane plane = MakePlane(cw, ch, 8);
    for (size_t i = 0; i < plane.samples.size(); ++i) {
      // Cuts the contrast around the neutral value 128 to a third, so 5 becomes 87 and 250 becomes
      // 168.
      plane.samples[i] = Clamp(128 + (wide.samples[i] - 128) / 3, 0, 255);
    }
    ycc.push_back(plane);
  }
  return ycc;
}

bool WritePgx(const std::string& path, const Plane& plane) {
  std::ostringstream header;
  // Declares unsigned samples with the most significant byte first, which the order of the pushes
  // below must match.
  header << "PG ML + " << plane.bits << ' ' << plane.width << ' ' << plane.height << '\n';
  const std::string text = header.str();
  std::vector<uint8_t> bytes(text.begin(), text.end());
  for (int32_t value : plane.samples) {
    if (plane.bits > 8) bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return WriteFile(path, bytes);
}

bool ReadPgx(const std::string& path, Plane* plane, std::string* error) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  // The first newline ends the header; later bytes of that value are sample data.
  const auto newline = std::find(bytes.begin(), bytes.end(), uint8_t{'\n'});
  if (bytes.empty() || newline == bytes.end()) {
    *error = "cannot read PGX " + path;
    return false;
  }
  std::istringstream header(std::string(bytes.begin(), newline));
  std::string magic, order, sign;
  int32_t bits = 0, width = 0, height = 0;
  header >> magic >> order;
  // The sign may stand apart ("+ 8") or be glued to the depth ("+8", "8").
  std::string token;
  header >> token;
  if (token == "+" || token == "-") {
    sign = token;
    header >> bits;
  } else {
    // For a glued token such as "-8" the sign is split off here, and a bare "8" counts as
    // unsigned.
    sign = token[0] == '-' ? "-" : "+";
    bits = std::stoi(token[0] == '+' || token[0] == '-' ? token.substr(1) : token);
  }
  header >> width >> height;
  // A sample takes one or two bytes in this reader, hence the limit of 16 bits.
  if (magic != "PG" || (order != "ML" && order != "LM") || bits < 1 || bits > 16 || width < 1 || height < 1) {
    *error = "bad PGX header in " + path;
    return false;
  }
  const size_t bytesPerSample = bits > 8 ? 2 : 1;
  const size_t offset = static_cast<size_t>(newline - bytes.begin()) + 1;
  const size_t count = static_cast<size_t>(width) * height;
  // Surplus bytes after the last sample are accepted; too few are an error.
  if (bytes.size() < offset + count * bytesPerSample) {
    *error = "short PGX " + path;
    return false;
  }
  *plane = MakePlane(width, height, bits);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &bytes[offset + i * bytesPerSample];
    int32_t value = p[0];
    if (bytesPerSample == 2) value = order == "ML" ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
    // Extends the sign from the declared depth, not from the byte width: at 8 bits, 240 becomes
    // -16.
    if (sign == "-" && value >= (1 << (bits - 1))) value -= 1 << bits;
    plane->samples[i] = value;
  }
  return true;
}

bool WriteOpjRaw(const std::string& path, std::vector<Plane>* planes, const std::vector<int32_t>& factors,
                 int32_t width, int32_t height) {
  std::vector<uint8_t> bytes;
  for (size_t c = 0; c < planes->size(); ++c) {
    Plane& plane = (*planes)[c];
    // The sample count comes from the whole area divided by the squared factor, rounded down,
    // while the plane's sides were rounded up. For 5x5 with factor 2 that is 25 / 4 = 6 of the
    // plane's 9 samples.
    const size_t read = static_cast<size_t>(width) * height / (static_cast<size_t>(factors[c]) * factors[c]);
    for (size_t i = 0; i < plane.samples.size(); ++i) {
      if (i < read) {
        bytes.push_back(static_cast<uint8_t>(plane.samples[i]));
      } else {
        // Samples beyond that count are not written. Clearing them in the caller's plane keeps the
        // source in step with what the encoder was given.
        plane.samples[i] = 0;
      }
    }
  }
  return WriteFile(path, bytes);
}

// Planes follow one another without headers or row padding, one byte a sample, so the reader must
// know size and format from elsewhere.
bool WritePlanarYuv(const std::string& path, const std::vector<Plane>& planes) {
  std::vector<uint8_t> bytes;
  for (const Plane& plane : planes) {
    for (int32_t value : plane.samples) bytes.push_back(static_cast<uint8_t>(value));
  }
  return WriteFile(path, bytes);
}

}  // namespace txw2::test
