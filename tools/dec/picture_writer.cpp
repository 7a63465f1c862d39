// SPDX-License-Identifier: BSD-2-Clause
#include "tools/dec/picture_writer.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "tools/media/output_file.h"

namespace txw2::dec {
namespace {

// The picture written as PNG rows: bytes, big-endian for 16-bit samples.
std::vector<uint8_t> PngBytes(const PictureRows& rows) {
  std::vector<uint8_t> bytes;
  if (rows.sampleBits == 8) {
    bytes.assign(rows.samples.begin(), rows.samples.end());
    return bytes;
  }
  bytes.reserve(rows.samples.size() * 2);
  const int32_t shift = rows.significantBits == 12 ? 4 : 0;
  for (uint16_t v : rows.samples) {
    // 12-bit values spread over 16 bits by bit replication, as PNG scales.
    uint16_t scaled = shift ? static_cast<uint16_t>((v << 4) | (v >> 8)) : v;
    bytes.push_back(static_cast<uint8_t>(scaled >> 8));
    bytes.push_back(static_cast<uint8_t>(scaled));
  }
  return bytes;
}

// Appends libpng's output to the byte vector; out of memory ends the encoding
// through libpng's own error path (no exception crosses its frames).
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    bytes->insert(bytes->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) png_error(png, "out of memory");
}

void PngFlush(png_structp) {}

// libpng's own report goes to standard error; the caller says why in its own words.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; nothing with a destructor lives in here.
bool WritePngRows(std::vector<uint8_t>* bytes, const uint8_t* data, int32_t width, int32_t height, int32_t rowBytes,
                  int colourType, int bitDepth, int significantBits) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, bytes, PngWrite, PngFlush);
  // Speed over size: every row filtered by its left neighbour and deflated as
  // runs (a 1080p frame in about a third of the time zlib level 3 with
  // adaptive filters takes, for a few percent more bytes; flat pictures still
  // shrink to almost nothing).
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (significantBits != bitDepth) {
    png_color_8 bits{};
    bits.gray = static_cast<png_byte>(significantBits);
    png_set_sBIT(png, info, &bits);
  }
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    png_write_row(png, data + static_cast<size_t>(y) * rowBytes);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// `rows` as PNG (12-bit grey scaled to 16 bits with an sBIT chunk of 12).
bool EncodePng(const PictureRows& rows, int32_t width, int32_t height, std::vector<uint8_t>* bytes) {
  std::vector<uint8_t> samples = PngBytes(rows);
  const int32_t rowBytes = width * rows.channels * (rows.sampleBits / 8);
  return WritePngRows(bytes, samples.data(), width, height, rowBytes,
                      rows.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, rows.sampleBits,
                      rows.significantBits);
}

// The header of a binary netpbm file: P6 (colour) or P5 (grey).
std::string NetpbmHeader(int32_t channels, int32_t width, int32_t height, int32_t maxValue) {
  return std::string(channels == 3 ? "P6" : "P5") + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
         std::to_string(maxValue) + "\n";
}

// `rows` as P6/P5 netpbm (12-bit grey with maximum 4095).
void EncodeNetpbm(const PictureRows& rows, int32_t width, int32_t height, std::vector<uint8_t>* bytes) {
  const std::string header = NetpbmHeader(rows.channels, width, height, (1 << rows.significantBits) - 1);
  bytes->assign(header.begin(), header.end());
  bytes->reserve(header.size() + rows.samples.size() * (rows.sampleBits / 8));
  for (uint16_t v : rows.samples) {
    if (rows.sampleBits == 16) bytes->push_back(static_cast<uint8_t>(v >> 8));
    bytes->push_back(static_cast<uint8_t>(v));
  }
}

}  // namespace

bool PictureWritable(const PictureLayout& layout, std::string* why) {
  const int32_t bits = layout.bitsPerPixel;
  if (bits == 24 || (bits >= 1 && bits <= 8) || bits == 12 || bits == 16) return true;
  *why = "the decoder has no picture layout for " + std::to_string(bits) +
         "-bit frames; write its raw output (.rgb or -) instead";
  return false;
}

PictureRows ReadPicture(const uint8_t* buffer, const PictureLayout& layout) {
  PictureRows rows;
  const int32_t bits = layout.bitsPerPixel;
  rows.channels = bits == 24 ? 3 : 1;
  rows.sampleBits = (bits == 12 || bits == 16) ? 16 : 8;
  rows.significantBits = bits == 12 ? 12 : rows.sampleBits;
  rows.samples.resize(static_cast<size_t>(layout.width) * layout.height * rows.channels);
  uint16_t* out = rows.samples.data();
  for (int32_t y = 0; y < layout.height; ++y) {
    const uint8_t* row = buffer + static_cast<size_t>(y) * layout.stride;
    if (bits == 16) {
      for (int32_t x = 0; x < layout.width; ++x) *out++ = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
    } else if (bits == 12) {
      // Two pixels in three bytes; a last odd pixel in a little-endian word.
      for (int32_t x = 0; x + 1 < layout.width; x += 2) {
        const uint8_t* p = row + x / 2 * 3;
        *out++ = static_cast<uint16_t>(p[0] | ((p[1] & 0x0F) << 8));
        *out++ = static_cast<uint16_t>((p[1] >> 4) | (p[2] << 4));
      }
      if (layout.width % 2) {
        const uint8_t* p = row + layout.width / 2 * 3;
        *out++ = static_cast<uint16_t>((p[0] | (p[1] << 8)) & 0x0FFF);
      }
    } else {
      const int32_t count = layout.width * rows.channels;
      for (int32_t i = 0; i < count; ++i) *out++ = row[i];
    }
  }
  return rows;
}

bool EncodePicture(const uint8_t* buffer, const PictureLayout& layout, bool png, std::vector<uint8_t>* bytes) {
  bytes->clear();
  const int32_t bits = layout.bitsPerPixel;
  if (bits == 12 || bits == 16) {
    PictureRows rows = ReadPicture(buffer, layout);
    if (png) return EncodePng(rows, layout.width, layout.height, bytes);
    EncodeNetpbm(rows, layout.width, layout.height, bytes);
    return true;
  }
  // Bytes as they stand in the buffer, one row after the other at its stride.
  const int32_t channels = bits == 24 ? 3 : 1;
  if (png) {
    return WritePngRows(bytes, buffer, layout.width, layout.height, layout.stride,
                        channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, 8, 8);
  }
  const std::string header = NetpbmHeader(channels, layout.width, layout.height, 255);
  const size_t rowBytes = static_cast<size_t>(layout.width) * channels;
  bytes->reserve(header.size() + rowBytes * layout.height);
  bytes->assign(header.begin(), header.end());
  for (int32_t y = 0; y < layout.height; ++y) {
    const uint8_t* row = buffer + static_cast<size_t>(y) * layout.stride;
    bytes->insert(bytes->end(), row, row + rowBytes);
  }
  return true;
}

bool WritePicture(media::OutputFile* file, const uint8_t* buffer, const PictureLayout& layout, bool png) {
  std::vector<uint8_t> bytes;
  if (!EncodePicture(buffer, layout, png, &bytes)) {
    file->WriteFailed(ENOMEM);  // libpng gave up without a failed write: out of memory
    return false;
  }
  return file->Write(bytes.data(), bytes.size());
}

}  // namespace txw2::dec
