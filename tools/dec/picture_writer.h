// SPDX-License-Identifier: BSD-2-Clause
// Decoded frames as pictures: PNG (libpng) and binary netpbm files, from the
// output buffer layouts of the decoder: RGB24 with byte 0 of each pixel the
// first colour (red for Y, Cb, Cr and R, G, B codestreams), 8-bit grey,
// 12-bit packed grey and 16-bit little-endian grey, rows at the RGB24 stride.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/media/output_file.h"

namespace txw2::dec {

struct PictureLayout {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 24;  // the descriptor's
  int32_t stride = 0;         // bytes from one row to the next
};

// Whether the layout can be written as a picture; a message says why not.
bool PictureWritable(const PictureLayout& layout, std::string* why);

// Samples of one output row: interleaved R, G, B bytes, or grey samples of
// 8 bits (one byte) or 16 bits (host order) for the 12- and 16-bit layouts.
struct PictureRows {
  int32_t channels = 3;
  int32_t sampleBits = 8;         // 8 or 16
  int32_t significantBits = 8;    // 12 for the 12-bit layout
  std::vector<uint16_t> samples;  // width * channels per row, rows top to bottom
};

// The picture held in an output buffer of the layout.
PictureRows ReadPicture(const uint8_t* buffer, const PictureLayout& layout);

// Encodes the picture in `buffer` (an output buffer of the layout) as PNG or
// netpbm into `bytes` (replacing what it held): 8-bit layouts straight from
// the buffer's rows, deeper grey through ReadPicture. False only when libpng
// ran out of memory.
bool EncodePicture(const uint8_t* buffer, const PictureLayout& layout, bool png, std::vector<uint8_t>* bytes);

// EncodePicture into `file` (opened; the caller commits it). False when the
// encoding or a write failed (the file then reports why at Commit).
bool WritePicture(media::OutputFile* file, const uint8_t* buffer, const PictureLayout& layout, bool png);

}  // namespace txw2::dec
