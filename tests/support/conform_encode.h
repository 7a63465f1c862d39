// SPDX-License-Identifier: BSD-2-Clause
// Making codestreams for the end-to-end suite: a source picture of a given
// kind, written for one of the Debian encoders and compressed with its options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/conform_picture.h"

namespace txw2::test {

enum class SourceKind {
  kGrey,  // one component of `bits` bits
  kRgb,   // three 8-bit colour planes, coded with the colour transform
  kYcc,   // luma and two chroma planes coded as they are, chroma subsampled by `factor`
};

enum class Encoder { kOpj, kGrk, kFfmpeg };

struct SourceShape {
  SourceKind kind = SourceKind::kGrey;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 8;
  int32_t factor = 1;
  uint32_t seed = 1;
};

// The planes an encoder is given (for opj's raw reader, already cut to what it reads).
struct EncodedPicture {
  std::vector<Plane> source;
  std::string codestream;  // path of the .j2k file
};

// Name of an encoder's program, empty when it is not installed.
std::string EncoderProgram(Encoder encoder);
const char* EncoderName(Encoder encoder);

// Writes the source picture into `dir` and compresses it with `options`
// (whitespace-separated encoder arguments). The colour transform is switched on
// for kRgb and off for kYcc by the harness itself.
bool EncodePicture(const SourceShape& sourceShape, Encoder encoder, const std::string& options, const std::string& dir,
                   EncodedPicture* encoded, std::string* error);

// Whether the codestream's main-header COD asks for the multiple component transform.
bool CodestreamUsesColourTransform(const std::vector<uint8_t>& codestream);

// Splits whitespace-separated arguments.
std::vector<std::string> SplitArguments(const std::string& options);

}  // namespace txw2::test
