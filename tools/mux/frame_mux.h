// SPDX-License-Identifier: BSD-2-Clause
// Turns a JPEG 2000 Part 1 codestream into a TXW2 frame and its descriptor:
// SOC, the main header and EOC are dropped, and the main header's coding
// segments move into the first tile-part of the tile. Independent of the
// decoder; every read is bounded by the input length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/frontend/api/frame_descriptor.h"

namespace txw2::mux {

struct MuxOutput {
  std::vector<uint8_t> frame;
  FrameDescriptor descriptor{};
  int32_t tileParts = 0;
  int32_t movedSegments = 0;  // main-header segments moved into the tile
  // The COD in force for the tile switches the colour transform on (three
  // components only). Without it the decoder still reads three components as
  // Y, Cb and Cr: right for YCbCr, wrong for RGB coded without the transform.
  bool colourTransform = false;
  // The bytes of the codestream, its EOC included: where the next one of a
  // file that holds several (FFmpeg's rawvideo of jpeg2000 frames) begins.
  size_t codestreamBytes = 0;
};

// Where a JP2 file keeps its codestream: the contiguous codestream box.
struct Jp2Codestream {
  size_t offset = 0, length = 0;
  int32_t colourSpace = -1;  // enumerated colour space of the colr box (16 sRGB, 17 grey, 18 sYCC), -1 none
};

// True when `data` begins with the JP2 signature box; then false in the
// return of FindJp2Codestream with a message when the file has no usable
// codestream box.
bool IsJp2(const uint8_t* data, size_t length);
bool FindJp2Codestream(const uint8_t* data, size_t length, Jp2Codestream* found, std::string* error);

// False with a message in *error when the codestream is malformed or holds
// what a frame cannot carry (PPM, offsets, several tiles, other component
// layouts).
bool MuxCodestream(const uint8_t* data, size_t length, int32_t quantSelector, MuxOutput* out, std::string* error);

// The 64-byte block that follows the VIDEOINFOHEADER2 in the input format block:
// the descriptor's 60 bytes (little-endian) and 4 zero bytes.
std::array<uint8_t, 64> DescriptorBlock(const FrameDescriptor& descriptor);

// One line for people: width, height, bits per pixel, sampling, selector.
std::string Describe(const MuxOutput& output);

}  // namespace txw2::mux
