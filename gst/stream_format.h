// SPDX-License-Identifier: BSD-2-Clause
// What the GStreamer elements know of a TXW2 stream apart from GStreamer: the
// frame descriptor from the stream's 64-byte descriptor block, the raw video
// layout the decoder writes for it, and the AVI probe of the typefinder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/common/picture_geometry.h"
#include "codec/frontend/api/frame_descriptor.h"

namespace txw2::gst {

inline constexpr size_t kDescriptorBlockBytes = 64;
inline constexpr uint32_t kFourccTxw2 = 0x32575854;  // "TXW2" read as a little-endian word

// The descriptor from a descriptor block: the descriptor's 60 little-endian
// bytes, followed in a stream's block by 4 zero bytes. The size field is set,
// the stride, input length and SIMD level are left for the decode to fill in.
// False with the reason in *why when fewer than 60 bytes are given.
bool DescriptorFromBlock(const uint8_t* block, size_t size, FrameDescriptor* descriptor, std::string* why);

// The pixel layouts the decoder writes that raw video has a name for.
enum class OutputLayout { kRgb, kGray8, kGray16 };

// The largest decoded frame the decoder element allocates: the picture limit
// of every picture the tools and elements make.
inline constexpr int64_t kMaxFrameBytes = kMaxPictureBytes;

// The layout of the descriptor's pictures, or false with the reason in *why
// when the decoder cannot make a picture of it that raw video can carry (or
// one larger than kMaxFrameBytes).
bool OutputLayoutOf(const FrameDescriptor& descriptor, OutputLayout* layout, std::string* why);

// True when the first `size` bytes of a file are a RIFF AVI header whose first
// video stream is coded as TXW2 (the stream format's compression word, or the
// stream header's handler when the format is cut off). `*needMore` is set when
// the header runs past the bytes given.
bool ProbeTxw2Avi(const uint8_t* data, size_t size, bool* needMore);

}  // namespace txw2::gst
